/*
 * Implements the instance administration calls over two text files in the root's vrd folder:
 * databases.txt lists database names and catalog.txt lists alias-tab-name lines, both written
 * upper case. A process-wide attachment, set by sqleatin_api and guarded by g_mutex together with
 * the files, decides whether sqlecrea_api may run. The administrative calls report through Fill,
 * which rewrites the whole status block, and return 0. Creating, cataloguing and dropping read the
 * files whole, edit the lines in memory and rewrite them. sqlaintp_api and sqlogstt turn a status
 * block or a SQLSTATE into wrapped text from the two tables.
 */
#include "runtime/vrdcli/vrdcli.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/file.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace {

constexpr size_t kMaxNameLength = 8;

std::mutex g_mutex;
// One attachment for the whole process; a failed logon clears it, while a refused instance name
// leaves it as it was.
std::string g_attachedUser;  // empty: not attached

std::string Folder() { return (platform::LocalRoot() / "vrd").string(); }
std::string DatabasesFile() { return Folder() + "/databases.txt"; }
std::string CatalogFile() { return Folder() + "/catalog.txt"; }

std::string InstanceName() { return platform::RootSetting(platform::LocalRoot(), "vrd", "instance", "VRD"); }

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  platform::ReadTextLines(file, lines);
  return lines;
}

// Creates the folder first so that the first write succeeds on a fresh root; true only when the
// rewrite reports ERROR_SUCCESS.
bool Save(const std::string& file, const std::vector<std::string>& lines) {
  platform::CreateDirectoryTree(Folder());
  return platform::RewriteTextFile(file, lines) == ERROR_SUCCESS;
}

// Compares the text before the first tab, or the whole line when it has none, without case, so one
// helper serves both catalog lines (keyed by alias) and database lines (a bare name).
bool Holds(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& l : lines)
    if (platform::EqualsNoCase(l.substr(0, l.find('\t')), name)) return true;
  return false;
}

// Clears the block, then sets the id, its length of 136, the code, the state and the token. A
// token longer than the 70-byte field is cut to 70 and then has no terminator, which is why
// readers go by sqlerrml. A null block is ignored.
void Fill(sqlca* ca, int32_t code, const char* state, const std::string& token = {}) {
  if (!ca) return;
  std::memset(ca, 0, sizeof *ca);
  std::memcpy(ca->sqlcaid, "SQLCA   ", 8);
  ca->sqlcabc = sizeof(sqlca);
  ca->sqlcode = code;
  size_t n = std::min(token.size(), sizeof ca->sqlerrmc);
  std::memcpy(ca->sqlerrmc, token.data(), n);
  ca->sqlerrml = int16_t(n);
  std::memcpy(ca->sqlstate, state, 5);
}

// A database name: 1 to 8 letters, digits, @, # or $, not starting with a digit.
bool ValidName(const char* name) {
  if (!name) return false;
  size_t n = std::strlen(name);
  // For example, "9ABC" fails on its leading digit and "LONGNAME1" on its length of 9.
  if (n == 0 || n > kMaxNameLength || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '@' && c != '#' && c != '$') return false;
  }
  return true;
}

// Membership is looked up on each call, in the group named by the sysadm setting, compared without
// case.
bool IsAdministrator(const std::string& user) {
  std::string group = platform::RootSetting(platform::LocalRoot(), "vrd", "sysadm", "Administrators");
  for (const std::string& g : platform::AccountGroups(user))
    if (platform::EqualsNoCase(g, group)) return true;
  return false;
}

// Attached as an administrator of the instance; fills the status block when not.
bool Authorised(sqlca* ca) {
  if (g_attachedUser.empty()) {
    Fill(ca, SQLE_RC_NO_ATTACH, "08003");
    return false;
  }
  if (!IsAdministrator(g_attachedUser)) {
    Fill(ca, SQLE_RC_NO_AUTHORITY, "42502", g_attachedUser);
    return false;
  }
  return true;
}

struct Message {
  int32_t code;
  const char* text;  // %s: the first token
};
// Looked up by sqlcode in sqlaintp_api; "%s" receives the token taken from sqlerrmc.
const Message kMessages[] = {
    {SQLE_RC_ALIAS_EXISTS, "SQL1005N  The database alias \"%s\" already exists in either the local database directory or system database directory."},
    {SQLE_RC_DB_NOT_FOUND, "SQL1013N  The database alias name or database name \"%s\" could not be found."},
    {SQLE_RC_NO_ATTACH, "SQL1427N  An instance attachment does not exist."},
    {SQLE_RC_BAD_LOGON, "SQL30082N  Security processing failed with reason \"24\" (\"USERNAME AND/OR PASSWORD INVALID\")."},
    {SQLE_RC_NO_AUTHORITY, "SQL1092N  \"%s\" does not have the authority to perform the requested command."},
    {SQLE_RC_BAD_NAME, "SQL1001N  \"%s\" is not a valid database name."},
};

struct StateText {
  const char* state;
  const char* text;
};
const StateText kStates[] = {
    {"00000", "SQLSTATE 00000: Execution of the SQL statement was successful and did not result in any type of warning or exception condition."},
    {"08001", "SQLSTATE 08001: The application requester is unable to establish the connection."},
    {"08003", "SQLSTATE 08003: The connection does not exist."},
    {"08004", "SQLSTATE 08004: The application server rejected establishment of the connection."},
    {"2E000", "SQLSTATE 2E000: Connection name is invalid."},
    {"42502", "SQLSTATE 42502: The authorization ID does not have the privilege to perform the operation."},
    {"42705", "SQLSTATE 42705: An undefined server-name was detected."},
    {"42710", "SQLSTATE 42710: A duplicate object or constraint name was detected."},
};

// Greedy word wrap: words split at single spaces stay on a line while column + 1 + word length
// fits in width. For width 10, "aaa bbb ccc" keeps "aaa bbb" (7), then "ccc" would reach 11,
// giving "aaa bbb\nccc\n". A word longer than width sits alone, unbroken, and width 0 or less
// keeps one line. The result is cut to size - 1 bytes plus the terminator; returns the length
// written, or -1 without a buffer.
int16_t Wrap(const std::string& text, char* buffer, int16_t size, int16_t width) {
  if (!buffer || size <= 0) return -1;
  std::string out;
  if (width <= 0) {
    out = text;
  } else {
    size_t column = 0;
    size_t at = 0;
    while (at < text.size()) {
      size_t space = text.find(' ', at);
      std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
      if (column > 0 && column + 1 + word.size() > size_t(width)) {
        out += '\n';
        column = 0;
      } else if (column > 0) {
        out += ' ';
        ++column;
      }
      out += word;
      column += word.size();
      if (space == std::string::npos) break;
      at = space + 1;
    }
  }
  out += '\n';
  // size is at least 1 here, so size - 1 cannot go negative.
  size_t n = std::min(out.size(), size_t(size - 1));
  std::memcpy(buffer, out.data(), n);
  buffer[n] = '\0';
  return int16_t(n);
}

}  // namespace

extern "C" int16_t sqlegins_api(char* instance, sqlca* ca) {
  // The caller's buffer needs 9 bytes, up to 8 characters plus the terminator; "LONGINSTANCENAME"
  // becomes "LONGINST". This call does not take g_mutex.
  std::string name = InstanceName().substr(0, kMaxNameLength);
  if (instance) std::memcpy(instance, name.c_str(), name.size() + 1);
  Fill(ca, SQL_RC_OK, "00000");
  return 0;
}

extern "C" int16_t sqleatin_api(const char* instance, const char* user, const char* password, sqlca* ca) {
  std::lock_guard lock(g_mutex);
  // Trimmed and upper-cased, so " vrd " matches "VRD"; a null or empty name means the current
  // instance.
  std::string wanted = platform::ToUpper(std::string(platform::TrimBlanks(instance ? instance : "")));
  if (!wanted.empty() && wanted != platform::ToUpper(InstanceName())) {
    // The token carries the upper-cased name that was asked for.
    Fill(ca, -1097, "08001", wanted);
    return 0;
  }
  // A null user fails here; a null password is checked as an empty one.
  if (!user || !platform::CheckAccountPassword(user, password ? password : "")) {
    g_attachedUser.clear();
    Fill(ca, SQLE_RC_BAD_LOGON, "08001");
    return 0;
  }
  g_attachedUser = user;
  Fill(ca, SQL_RC_OK, "00000");
  return 0;
}

extern "C" int16_t sqlecrea_api(const char* name, const char* alias, const char*, void*, void*, char, void*, sqlca* ca) {
  std::lock_guard lock(g_mutex);
  if (!Authorised(ca)) return 0;
  // A null or empty alias falls back to the database name.
  const char* a = alias && *alias ? alias : name;
  if (!ValidName(name) || !ValidName(a)) {
    Fill(ca, SQLE_RC_BAD_NAME, "2E000", name ? name : "");
    return 0;
  }
  std::vector<std::string> catalog = Lines(CatalogFile());
  if (Holds(catalog, a)) {
    Fill(ca, SQLE_RC_ALIAS_EXISTS, "42710", a);
    return 0;
  }
  std::vector<std::string> databases = Lines(DatabasesFile());
  // A database is listed only once, so a second alias for an existing name adds only a catalog
  // line.
  if (!Holds(databases, name)) databases.push_back(platform::ToUpper(name));
  catalog.push_back(platform::ToUpper(a) + "\t" + platform::ToUpper(name));
  // The databases file is written first, then the catalog; either failing reports code -1051 with
  // the name as token.
  if (!Save(DatabasesFile(), databases) || !Save(CatalogFile(), catalog)) {
    Fill(ca, -1051, "58004", name);
    return 0;
  }
  Fill(ca, SQL_RC_OK, "00000");
  return 0;
}

extern "C" int16_t sqlecadb_api(const char* name, const char* alias, char type, const char*, const char*, const char*,
                                uint16_t, void*, sqlca* ca) {
  std::lock_guard lock(g_mutex);
  const char* a = alias && *alias ? alias : name;
  // Only SQL_INDIRECT entries are accepted; any other type is reported as a bad name.
  if (!ValidName(name) || !ValidName(a) || type != SQL_INDIRECT) {
    Fill(ca, SQLE_RC_BAD_NAME, "2E000", name ? name : "");
    return 0;
  }
  std::vector<std::string> catalog = Lines(CatalogFile());
  if (Holds(catalog, a)) {
    Fill(ca, SQLE_RC_ALIAS_EXISTS, "42710", a);
    return 0;
  }
  catalog.push_back(platform::ToUpper(a) + "\t" + platform::ToUpper(name));
  Save(CatalogFile(), catalog);
  Fill(ca, SQL_RC_OK, "00000");
  return 0;
}

extern "C" int16_t sqledrpd_api(const char* alias, sqlca* ca) {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> catalog = Lines(CatalogFile());
  std::string name;
  std::vector<std::string> keptCatalog;
  for (const std::string& l : catalog) {
    size_t tab = l.find('\t');
    // Every line with this alias is removed; when several match, the name from the last one is
    // used, and a line without a tab counts as its own name.
    if (alias && platform::EqualsNoCase(l.substr(0, tab), alias)) name = tab == std::string::npos ? l : l.substr(tab + 1);
    else keptCatalog.push_back(l);
  }
  // Also reached when alias is null, since then no line matches.
  if (name.empty()) {
    Fill(ca, SQLE_RC_DB_NOT_FOUND, "42705", alias ? alias : "");
    return 0;
  }
  std::vector<std::string> databases = Lines(DatabasesFile()), keptDatabases;
  for (const std::string& d : databases)
    if (!platform::EqualsNoCase(d, name)) keptDatabases.push_back(d);
  // Entries that named the dropped database go with it.
  std::vector<std::string> finalCatalog;
  for (const std::string& l : keptCatalog)
    if (!platform::EqualsNoCase(l.substr(l.find('\t') + 1), name)) finalCatalog.push_back(l);
  Save(DatabasesFile(), keptDatabases);
  Save(CatalogFile(), finalCatalog);
  Fill(ca, SQL_RC_OK, "00000");
  return 0;
}

extern "C" int16_t sqlaintp_api(char* buffer, int16_t size, int16_t width, const char*, sqlca* ca) {
  // Returns -1 without writing when there is no block or it reports success.
  if (!ca || ca->sqlcode == 0) return -1;
  // Clamping keeps a bad length from reading past the 70-byte field.
  std::string token(ca->sqlerrmc, size_t(std::clamp<int16_t>(ca->sqlerrml, 0, int16_t(sizeof ca->sqlerrmc))));
  for (const Message& m : kMessages) {
    if (m.code != ca->sqlcode) continue;
    char text[512];
    std::snprintf(text, sizeof text, m.text, token.c_str());
    return Wrap(text, buffer, size, width);
  }
  char text[64];
  // Codes not in the table print their negated value: -1097 gives "SQL1097N".
  std::snprintf(text, sizeof text, "SQL%dN  An unexpected error occurred.", int(-ca->sqlcode));
  return Wrap(text, buffer, size, width);
}

extern "C" int16_t sqlogstt(char* buffer, int16_t size, int16_t width, const char* sqlstate) {
  if (!sqlstate) return -1;
  for (const StateText& s : kStates)
    if (std::strncmp(s.state, sqlstate, 5) == 0) return Wrap(s.text, buffer, size, width) >= 0 ? 0 : -1;
  return -1;
}
