#include "warehouse/foundation/ywpattr.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxbase.h"

RAS1_UNIT("ywpattr");

namespace {

// Each array holds its text with a terminating NUL, so the longest stored text is one byte shorter
// than the array; CopyCut enforces this.
struct Entry {
  char fullName[129];
  char group[65];
  char attribute[65];
  char table[11];
  char column[11];
  char application[11];
  char affinity[44];
  int16_t scale;
  int16_t precision;
};

struct Catalogue {
  std::vector<Entry> entries;
  std::vector<size_t> byFullName;     // sorted by full name
  std::vector<std::string> tcKeys;    // table-column keys, upper case, sorted
  std::vector<size_t> tcIndex;        // entry of each key
  bool built = false;
};

Catalogue* s_catalogue = nullptr;
BSS1_OnceGate s_gate = BSS1_ONCE_INIT;
int s_status = 0;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return out;
}

// Truncates to size - 1 bytes and always terminates; size must be at least 1.
void CopyCut(char* dst, size_t size, std::string_view src) {
  size_t n = std::min(size - 1, src.size());
  memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Each part is cut to 10 characters before upper-casing, matching the widths of Entry::table and
// Entry::column; ("ldisk", "freemb") gives "LDISK.FREEMB".
std::string TcKey(std::string_view table, std::string_view column) {
  return Upper(table.substr(0, 10)) + "." + Upper(column.substr(0, 10));
}

// State carried across lines and files while reading.
struct Reader {
  bool includeHidden = true;
  std::string name, column, affinity, pendingTable, application;
  bool haveName = false, haveColumn = false, tableUnused = false;
  int16_t scale = 0, precision = 0;
  bool hidden = false;
  std::string fileTable;
  std::vector<Entry>* out = nullptr;

  // Stores only once both a name and a column have been seen; the name is kept for later entries,
  // while the column, scale and precision are cleared even when a hidden entry is skipped.
  void Store() {
    if (!haveName || !haveColumn) return;
    if (!(hidden && !includeHidden)) {
      Entry e{};
      std::string group, attribute, full;
      size_t dot = name.find('.');
      // A name without a dot gets an empty group and a full name made of a space, a dot and the
      // name.
      if (dot == std::string::npos) {
        attribute = name;
        full = " ." + name;
      } else {
        char g[256] = {}, a[256] = {};
        // Accepts spaces around the dot, so "Logical_Disk . Free_Megabytes" is stored as
        // "Logical_Disk.Free_Megabytes"; when the scan fails, as for a name starting with a dot,
        // the name is split at its first dot as it stands.
        if (sscanf(name.c_str(), "%255[^ .] . %255s", g, a) == 2) {
          group = g;
          attribute = a;
          full = group + "." + attribute;
        } else {
          full = name;
          group = name.substr(0, dot);
          attribute = name.substr(dot + 1);
        }
      }
      CopyCut(e.fullName, sizeof e.fullName, full);
      CopyCut(e.group, sizeof e.group, group);
      CopyCut(e.attribute, sizeof e.attribute, attribute);
      // pendingTable is used while a table line has not yet gone into a stored entry; EndFile does
      // not clear it, so an unused table line carries over into the first entry stored from the
      // next file.
      CopyCut(e.table, sizeof e.table, tableUnused ? pendingTable : fileTable);
      CopyCut(e.column, sizeof e.column, column);
      CopyCut(e.application, sizeof e.application, application);
      CopyCut(e.affinity, sizeof e.affinity, affinity);
      e.scale = scale;
      e.precision = precision;
      out->push_back(e);
      tableUnused = false;
      pendingTable.clear();
    }
    haveColumn = false;
    column.clear();
    scale = precision = 0;
  }

  // The keyword is the first four characters after leading tabs and backspaces, compared
  // case-sensitively; for "name Logical_Disk.Free_Megabytes\r\n" the value becomes
  // "Logical_Disk.Free_Megabytes" once the line ending and trailing spaces are removed.
  void Line(const char* line) {
    const char* p = line;
    while (*p == '\t' || *p == '\b') ++p;
    if (strlen(p) < 4) return;
    std::string keyword(p, 4);
    p += 4;
    if (*p) ++p;  // the fifth character, whatever it is
    while (*p == ' ' || *p == '\t' || *p == '\b') ++p;
    std::string value(p);
    size_t lf = value.find('\n');
    if (lf != std::string::npos) value.resize(lf);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (value.size() > 255) value.resize(255);
    // Values are cut to 129 characters here, and CopyCut later shortens them further to each
    // field's width.
    if (value.size() > 129) value.resize(129);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (keyword == "name") {
      name = value;
      haveName = true;
    } else if (keyword == "tabl") {
      fileTable = value;
      pendingTable = value;
      tableUnused = true;
    } else if (keyword == "colu") {
      column = value;
      haveColumn = true;
    } else if (keyword == "appl") {
      application = value;
    } else if (keyword == "affi") {
      affinity = value;
    } else if (keyword == "scal") {
      // A value that does not parse leaves the number unchanged, which is 0 after each stored
      // entry.
      sscanf(value.c_str(), "%hd", &scale);
    } else if (keyword == "prec") {
      sscanf(value.c_str(), "%hd", &precision);
    } else if (keyword == "entr") {
      Store();
      hidden = platform::EqualsNoCase(value, "HIDDEN");
    }
  }

  void EndFile() {
    Store();
    hidden = false;
    fileTable.clear();
  }
};

void InitOnce(void*) {
  RAS1_ENTRY("ATTR1_Initialize");
  auto* cat = new Catalogue;
  // Hidden entries are kept unless the setting starts with n or N; an unset variable defaults to
  // "Y".
  const char* hiddenSetting = BSS1_GetEnv("YWP_EXPORT_HIDDEN", "Y");
  Reader reader;
  reader.includeHidden = !(hiddenSetting && (hiddenSetting[0] == 'n' || hiddenSetting[0] == 'N'));
  RAS1_LINE(RAS1_DETAIL, reader.includeHidden ? "Allow hidden attributes in export.\n"
                                               : "Excluding hidden attributes from export.\n");
  std::string dir;
  const char* atrlib = BSS1_GetEnv("ATTRLIB", nullptr);
  if (atrlib && *atrlib) {
    dir = atrlib;
    RAS1_LINE(RAS1_DETAIL, "Found %s as ATTRLIB\n", atrlib);
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  } else {
    RAS1_LINE(RAS1_DETAIL, "ATTRLIB was not defined.\n");
    RAS1_LINE(RAS1_DETAIL, "Using working directory as default\n");
    dir = ".\\ATTRLIB\\";
  }
  RAS1_LINE(RAS1_DETAIL, "Using %s as ATTRLIB\n", dir.c_str());
  std::vector<platform::FileInfo> files = platform::ListFiles(VXNativePath(dir) + "/*.atr");
  std::vector<platform::FileInfo> wider = platform::ListFiles(VXNativePath(dir) + "/*atr*");
  // When the wider pattern finds anything, its list replaces the first one entirely.
  if (!wider.empty()) files = wider;
  files.erase(std::remove_if(files.begin(), files.end(), [](const platform::FileInfo& f) {
                // Drops empty names, names starting with a dot, and files whose attributes have
                // bit 0x10 set.
                return f.name.empty() || f.name[0] == '.' || (f.attributes & 0x10);
              }),
              files.end());
  if (files.empty()) RAS1_ALWAYS("No *.ATR  files in current directory!\n");
  std::vector<Entry> entries;
  reader.out = &entries;
  bool failed = false;
  for (const auto& f : files) {
    std::string path = dir + f.name;
    RAS1_LINE(RAS1_DETAIL, "Loading %s", path.c_str());
    FILE* fp = fopen(VXNativePath(path).c_str(), "r");
    if (!fp) {
      RAS1_ALWAYS("Error opening attribute file %s\n", path.c_str());
      failed = true;
      // One unreadable file stops loading: no entries from any file are kept, yet the catalogue is
      // still marked built with status 0, so every look-up then finds nothing.
      break;
    }
    char line[4096];
    while (fgets(line, sizeof line, fp)) reader.Line(line);
    fclose(fp);
    reader.EndFile();
  }
  if (!failed) {
    cat->entries = std::move(entries);
    for (size_t i = 0; i < cat->entries.size(); ++i) cat->byFullName.push_back(i);
    // Stable sorts keep equal keys in file order, so among duplicates both indexes reach the entry
    // read first before the others.
    std::stable_sort(cat->byFullName.begin(), cat->byFullName.end(), [cat](size_t a, size_t b) {
      return strcasecmp(cat->entries[a].fullName, cat->entries[b].fullName) < 0;
    });
    std::vector<std::pair<std::string, size_t>> tc;
    for (size_t i = 0; i < cat->entries.size(); ++i)
      tc.emplace_back(TcKey(cat->entries[i].table, cat->entries[i].column), i);
    std::stable_sort(tc.begin(), tc.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& [k, i] : tc) {
      cat->tcKeys.push_back(k);
      cat->tcIndex.push_back(i);
    }
    for (const auto& e : cat->entries)
      RAS1_LINE(RAS1_STATE, "\"%s\"\n -     \"%s\" - \"%s\"", e.fullName, e.attribute, e.group);
  }
  cat->built = true;
  s_catalogue = cat;
  s_status = 0;
}

// Every look-up goes through here, so the first look-up in a process loads the files.
Catalogue* Get() {
  BSS1_INITIALIZE_ONCE(s_gate, InitOnce, nullptr);
  return s_catalogue;
}

}  // namespace

int ATTR1_Initialize() {
  Get();
  return s_status;
}

void ATTR1_ResetForTest() {
  delete s_catalogue;
  s_catalogue = nullptr;
  s_gate = BSS1_ONCE_INIT;
}

int ATTR1_GetAttributeTableName(const char* table, char* group, char* affinity) {
  Catalogue* cat = Get();
  if (!cat || !table) return 0;
  std::string t = Upper(std::string_view(table).substr(0, 10));
  // Scans the keys in sorted order and stops at the first entry of the table; if that entry has no
  // group, the result is 0 even when a later entry of the same table has one.
  for (size_t k = 0; k < cat->tcKeys.size(); ++k) {
    const Entry& e = cat->entries[cat->tcIndex[k]];
    if (Upper(e.table) != t) continue;
    if (!e.group[0]) return 0;
    snprintf(group, 65, "%s", e.group);
    if (affinity) memcpy(affinity, e.affinity, 44);
    return 1;
  }
  return 0;
}

int ATTR1_GetApplTable(const char* group, char* application, char* table) {
  Catalogue* cat = Get();
  if (!cat || !group || !*group) return 0;
  std::string g(std::string_view(group).substr(0, 64));
  // Walks entries in full-name order, so among entries of the same group, the one with the
  // smallest full name supplies the application and table.
  for (size_t i : cat->byFullName) {
    const Entry& e = cat->entries[i];
    if (strcasecmp(e.group, g.c_str()) != 0) continue;
    snprintf(application, 11, "%s", e.application);
    snprintf(table, 11, "%s", e.table);
    return 1;
  }
  return 0;
}

int ATTR1_GetAttributeName(const char* key, char* attribute, int16_t* scale, int16_t* precision) {
  Catalogue* cat = Get();
  if (!cat || !key) return 0;
  // The key is upper-cased but its parts are not cut to 10 characters, so a key with a longer
  // table or column never matches; lower_bound lands on the first of any duplicate keys.
  std::string k = Upper(key);
  auto it = std::lower_bound(cat->tcKeys.begin(), cat->tcKeys.end(), k);
  if (it == cat->tcKeys.end() || *it != k) return 0;
  const Entry& e = cat->entries[cat->tcIndex[it - cat->tcKeys.begin()]];
  snprintf(attribute, 65, "%s", e.attribute);
  if (scale) *scale = e.scale;
  if (precision) *precision = e.precision;
  return 1;
}
