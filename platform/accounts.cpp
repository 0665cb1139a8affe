/*
 * Keeps local user accounts in a tab-separated text file under the local root and serves NetUser
 * and NetLocalGroup style calls over it, plus password checks and group lookups. Each public call
 * takes g_mutex, loads the whole file into Account values and works on them. Calls that make
 * changes rewrite the whole file through Save, so within this process no call sees another's
 * half-done change. Passwords are kept only as crypt_r hashes with a $6$ prefix and a random salt.
 * When the file cannot be read, Load supplies built-in Administrator and Guest accounts, which are
 * stored at the next save.
 */
#include "platform/accounts.h"

#include <crypt.h>
#include <sys/random.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace platform {

namespace {

// One account, held as one line of the file.
struct Account {
  std::string name, hash, comment, groups;  // groups: comma list
  // Written to the file in decimal, while flags are written in hex.
  DWORD priv = USER_PRIV_USER;
  DWORD flags = 0;
  // Set for the built-in accounts; NetUserDel refuses to remove them.
  bool special = false;
};

// Serializes each load, change and save so that two callers cannot lose each other's changes.
std::mutex g_mutex;

std::string StoreFile() { return (LocalRoot() / "accounts.txt").string(); }

// A field of the store may not hold the separators.
std::string Clean(std::string s) {
  for (char& c : s)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return s;
}

// A line holds name, hash, priv, flags, special, comment and groups, in that order. Groups is read
// to the end of the line. A line whose first six fields cannot all be read is skipped.
std::vector<Account> Load() {
  std::vector<Account> out;
  std::vector<std::string> lines;
  if (ReadTextLines(StoreFile(), lines) == ERROR_SUCCESS) {
    for (const std::string& line : lines) {
      std::istringstream in(line);
      Account a;
      std::string priv, flags, special;
      if (!std::getline(in, a.name, '\t') || !std::getline(in, a.hash, '\t') || !std::getline(in, priv, '\t') ||
          !std::getline(in, flags, '\t') || !std::getline(in, special, '\t') || !std::getline(in, a.comment, '\t'))
        continue;
      std::getline(in, a.groups);
      // strtoul gives 0 for text that is not a number.
      a.priv = DWORD(std::strtoul(priv.c_str(), nullptr, 10));
      a.flags = DWORD(std::strtoul(flags.c_str(), nullptr, 16));
      a.special = special == "1";
      out.push_back(a);
    }
    return out;
  }
  // A new computer: the two built-in accounts.
  out.push_back({"Administrator", "", "Built-in account for administering the computer", "Administrators", USER_PRIV_ADMIN, UF_SCRIPT, true});
  out.push_back({"Guest", "", "Built-in account for guest access to the computer", "Guests", USER_PRIV_GUEST, UF_SCRIPT, true});
  return out;
}

// Rewrites the whole file from the list. Its status is what the changing Net calls return.
DWORD Save(const std::vector<Account>& accounts) {
  std::vector<std::string> lines;
  char flags[16];
  for (const Account& a : accounts) {
    // In hex, matching the base 16 that Load parses with.
    std::snprintf(flags, sizeof flags, "%x", unsigned(a.flags));
    lines.push_back(Clean(a.name) + "\t" + a.hash + "\t" + std::to_string(a.priv) + "\t" + flags + "\t" +
                    (a.special ? "1" : "0") + "\t" + Clean(a.comment) + "\t" + Clean(a.groups));
  }
  return RewriteTextFile(StoreFile(), lines);
}

// Matches the name without regard to case and gives the first match. The pointer is valid only
// until the vector changes.
Account* Find(std::vector<Account>& accounts, std::string_view name) {
  for (Account& a : accounts)
    if (EqualsNoCase(a.name, name)) return &a;
  return nullptr;
}

// Each of 12 random bytes picks one of 64 salt characters. Since 256 is a multiple of 64, every
// character is equally likely. Gives an empty string when the random bytes or crypt_r fail;
// callers report that as ERROR_NOT_ENOUGH_MEMORY.
std::string Hash(const std::string& password) {
  unsigned char random[12];
  if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) return {};
  static const char kSaltChars[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string salt = "$6$";
  for (unsigned char c : random) salt += kSaltChars[c % 64];
  struct crypt_data data;
  // crypt_r needs its work area zeroed before it is used.
  std::memset(&data, 0, sizeof data);
  const char* h = crypt_r(password.c_str(), salt.c_str(), &data);
  // Only a result starting with $ is taken as a hash; anything else counts as failure.
  return h && h[0] == '$' ? h : std::string();
}

// A null or empty server name means this computer; every call turns away other servers with
// ERROR_BAD_NETPATH.
bool Local(const char16_t* server) { return !server || !*server; }

std::string Text(const char16_t* s) { return s ? FromUtf16(s) : std::string(); }

}  // namespace

// The lead byte sets the sequence length and its payload bits, and each following byte adds its
// low 6 bits. A sequence that would run past the end is taken as a single byte. Code points from
// 0x10000 up become surrogate pairs: for example, U+1F600 minus 0x10000 is 0xF600, giving D83D
// DE00.
std::u16string ToUtf16(std::string_view text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t cp = c;
    size_t n = 1;
    if (c >= 0xF0) n = 4, cp = c & 0x07;
    else if (c >= 0xE0) n = 3, cp = c & 0x0F;
    else if (c >= 0xC0) n = 2, cp = c & 0x1F;
    if (i + n > text.size()) n = 1, cp = c;
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
    i += n;
  }
  return out;
}

// A high surrogate followed by a low one joins into one code point, and any other unit is encoded
// as it stands. For example, D83D DE00 becomes 0x1F600, giving the bytes F0 9F 98 80.
std::string FromUtf16(const char16_t* text) {
  std::string out;
  for (const char16_t* p = text; p && *p; ++p) {
    char32_t cp = *p;
    if (cp >= 0xD800 && cp < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (*++p - 0xDC00);
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    else if (cp < 0x10000) out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    else
      out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F)),
          out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

NET_API_STATUS NetUserGetInfo(const char16_t* server, const char16_t* user, DWORD level, BYTE** buffer) {
  if (!Local(server)) return ERROR_BAD_NETPATH;
  if (level != 1) return ERROR_INVALID_LEVEL;
  if (!buffer) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(g_mutex);
  std::vector<Account> accounts = Load();
  Account* a = Find(accounts, Text(user));
  if (!a) return NERR_UserNotFound;
  // One block: the record, then its texts. The password is never handed out.
  std::u16string name = ToUtf16(a->name), comment = ToUtf16(a->comment);
  // The 3 covers three terminators: one for the name, one for the comment and one empty string
  // shared by the home directory and script path. calloc has already zeroed that last one.
  size_t bytes = sizeof(USER_INFO_1) + (name.size() + comment.size() + 3) * sizeof(char16_t);
  auto* block = static_cast<BYTE*>(std::calloc(1, bytes));
  if (!block) return ERROR_NOT_ENOUGH_MEMORY;
  auto* info = reinterpret_cast<USER_INFO_1*>(block);
  auto* text = reinterpret_cast<char16_t*>(block + sizeof(USER_INFO_1));
  info->usri1_name = text;
  std::memcpy(text, name.c_str(), (name.size() + 1) * sizeof(char16_t));
  text += name.size() + 1;
  info->usri1_comment = text;
  std::memcpy(text, comment.c_str(), (comment.size() + 1) * sizeof(char16_t));
  text += comment.size() + 1;
  info->usri1_home_dir = text;  // empty
  info->usri1_script_path = text;
  info->usri1_priv = a->priv;
  info->usri1_flags = a->flags;
  *buffer = block;
  return NERR_Success;
}

NET_API_STATUS NetUserAdd(const char16_t* server, DWORD level, const BYTE* buffer, DWORD* parmError) {
  if (parmError) *parmError = 0;
  if (!Local(server)) return ERROR_BAD_NETPATH;
  if (level != 1) return ERROR_INVALID_LEVEL;
  const auto* info = reinterpret_cast<const USER_INFO_1*>(buffer);
  if (!info || !info->usri1_name || !*info->usri1_name) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(g_mutex);
  std::vector<Account> accounts = Load();
  // A name differing only in case counts as existing.
  if (Find(accounts, Text(info->usri1_name))) return NERR_UserExists;
  Account a;
  a.name = Text(info->usri1_name);
  // A null password becomes empty text, so the empty password is hashed.
  a.hash = Hash(Text(info->usri1_password));
  if (a.hash.empty()) return ERROR_NOT_ENOUGH_MEMORY;
  a.priv = info->usri1_priv;
  a.flags = info->usri1_flags;
  a.comment = Text(info->usri1_comment);
  // Only an admin privilege brings a group, Administrators; other new accounts start with none.
  a.groups = a.priv == USER_PRIV_ADMIN ? "Administrators" : "";
  accounts.push_back(a);
  return Save(accounts);
}

NET_API_STATUS NetUserSetInfo(const char16_t* server, const char16_t* user, DWORD level, const BYTE* buffer,
                              DWORD* parmError) {
  if (parmError) *parmError = 0;
  if (!Local(server)) return ERROR_BAD_NETPATH;
  if (level != 1) return ERROR_INVALID_LEVEL;
  const auto* info = reinterpret_cast<const USER_INFO_1*>(buffer);
  if (!info) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(g_mutex);
  std::vector<Account> accounts = Load();
  Account* a = Find(accounts, Text(user));
  if (!a) return NERR_UserNotFound;
  // A null password keeps the stored hash. Privilege and flags are always overwritten, the comment
  // only when given, and the group list is left as it was.
  if (info->usri1_password) {
    std::string hash = Hash(Text(info->usri1_password));
    if (hash.empty()) return ERROR_NOT_ENOUGH_MEMORY;
    a->hash = hash;
  }
  a->priv = info->usri1_priv;
  a->flags = info->usri1_flags;
  if (info->usri1_comment) a->comment = Text(info->usri1_comment);
  return Save(accounts);
}

NET_API_STATUS NetUserDel(const char16_t* server, const char16_t* user) {
  if (!Local(server)) return ERROR_BAD_NETPATH;
  std::lock_guard lock(g_mutex);
  std::vector<Account> accounts = Load();
  Account* a = Find(accounts, Text(user));
  if (!a) return NERR_UserNotFound;
  if (a->special) return ERROR_SPECIAL_ACCOUNT;
  // Turns the found pointer into its index in the vector.
  accounts.erase(accounts.begin() + (a - accounts.data()));
  return Save(accounts);
}

NET_API_STATUS NetLocalGroupAddMembers(const char16_t* server, const char16_t* group, DWORD level,
                                       const BYTE* buffer, DWORD count) {
  if (!Local(server)) return ERROR_BAD_NETPATH;
  if (level != 3) return ERROR_INVALID_LEVEL;
  std::string g = Text(group);
  static const char* const kGroups[] = {"Administrators", "Power Users", "Users", "Guests"};
  const char* known = nullptr;
  // The stored group name takes the list's spelling, whatever case the caller used.
  for (const char* k : kGroups)
    if (EqualsNoCase(k, g)) known = k;
  if (!known) return NERR_GroupNotFound;
  std::lock_guard lock(g_mutex);
  std::vector<Account> accounts = Load();
  const auto* members = reinterpret_cast<const LOCALGROUP_MEMBERS_INFO_3*>(buffer);
  NET_API_STATUS rc = NERR_Success;
  for (DWORD i = 0; i < count; ++i) {
    std::string name = Text(members[i].lgrmi3_domainandname);
    // A "domain\name" member keeps only the part after the first backslash.
    if (size_t slash = name.find('\\'); slash != std::string::npos) name = name.substr(slash + 1);
    Account* a = Find(accounts, name);
    // This returns without saving, so members added earlier in the same call are dropped too.
    if (!a) return ERROR_NO_SUCH_MEMBER;
    std::string list = "," + a->groups + ",";
    // Both sides are bracketed in commas and uppercased, so a whole name must match. For example,
    // ",POWER USERS," does not hold ",USERS,".
    if (ToUpper(list).find("," + ToUpper(known) + ",") != std::string::npos) {
      rc = ERROR_MEMBER_IN_ALIAS;
      continue;
    }
    a->groups = a->groups.empty() ? known : a->groups + "," + known;
  }
  // The file is saved even when every member was already present. A save error takes precedence
  // over ERROR_MEMBER_IN_ALIAS.
  DWORD saved = Save(accounts);
  return saved != ERROR_SUCCESS ? saved : rc;
}

// Releases the block that NetUserGetInfo allocated with calloc.
NET_API_STATUS NetApiBufferFree(void* buffer) {
  std::free(buffer);
  return NERR_Success;
}

bool CheckAccountPassword(std::string_view user, std::string_view password) {
  std::lock_guard lock(g_mutex);
  std::vector<Account> accounts = Load();
  Account* a = Find(accounts, user);
  // An empty hash, as the built-in accounts have until a password is set, never matches.
  if (!a || a->hash.empty()) return false;
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  // Given the stored hash as its setting, crypt_r reuses that salt, so equal output means the
  // password matches.
  const char* h = crypt_r(std::string(password).c_str(), a->hash.c_str(), &data);
  return h && a->hash == h;
}

std::vector<std::string> AccountGroups(std::string_view user) {
  std::lock_guard lock(g_mutex);
  std::vector<Account> accounts = Load();
  std::vector<std::string> out;
  Account* a = Find(accounts, user);
  if (!a) return out;
  std::istringstream in(a->groups);
  std::string g;
  // Empty pieces between commas are skipped, and an unknown user gets an empty list.
  while (std::getline(in, g, ','))
    if (!g.empty()) out.push_back(g);
  return out;
}

}  // namespace platform
