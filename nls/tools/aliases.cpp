// ylgmkdata: The code-page alias file, from ICU's converter alias table.
#include "nls/tools/mkdata.h"

#include <iconv.h>
#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>
#include <unicode/uregion.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"

namespace mkdata {

// Writes alias.txt with one line per code page: its name, then those ICU aliases not rejected by
// the filters below.
void WriteAliases(const fs::path& dir) {
  std::ostringstream f;
  f << "# Code-page aliases, from the converter alias table of ICU.\n";
  std::set<std::string> seen;
  // The set is seeded with the code-page names as given, so an upper-cased alias equal to one of
  // them is dropped.
  for (auto& cp : kCodePages) seen.insert(Narrow(Ascii(cp.name)));
  for (auto& cp : kCodePages) {
    UErrorCode st = U_ZERO_ERROR;
    uint16_t n = ucnv_countAliases(cp.icu, &st);
    std::vector<std::string> aliases;
    // The loop also stops at the first ICU error.
    for (uint16_t i = 0; i < n && U_SUCCESS(st); ++i) {
      std::string a = ucnv_getAlias(cp.icu, i, &st);
      std::string upper = a;
      for (auto& ch : upper) ch = char(std::toupper(uint8_t(ch)));
      // The set is shared by all code pages, so an alias already seen on an earlier line, or
      // differing from one only in case, is skipped on later lines.
      if (a.size() > 64 || a.find_first_of(" \t") != std::string::npos || !seen.insert(upper).second) continue;
      aliases.push_back(a);
    }
    f << cp.name;
    // After every sixth alias, the line continues on a new line indented four spaces.
    for (size_t i = 0; i < aliases.size(); ++i) f << ((i > 0 && i % 6 == 0) ? "\n    " : " ") << aliases[i];
    f << "\n";
  }
  WriteWholeFile(dir / "alias.txt", f.str());
}

}  // namespace mkdata
