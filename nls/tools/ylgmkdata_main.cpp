// ylgmkdata: writes a locale directory (control file, alias file and the language,
// territory, code-page and sort objects) for the locale library.
//
//   ylgmkdata --unicode /usr/share/unicode --out DIR [--first-generation]
//   ylgmkdata --unicode /usr/share/unicode --ucs2-types FILE.cpp
//   ylgmkdata --unicode /usr/share/unicode --ucs2-maps FILE.cpp
//   ylgmkdata --family-tables FILE.cpp
//
// Code pages come from iconv (every byte sequence and every UCS-2 unit is converted by it),
// character classes and case from the Unicode character database, language and territory
// conventions, collation weights and code-page aliases from ICU. --first-generation writes
// only the code pages of the older object layout (MS1252, MS932) for compatibility tests.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include <unicode/uloc.h>

#include "nls/tools/mkdata.h"

using namespace mkdata;

int main(int argc, char** argv) {
  fs::path unicode = "/usr/share/unicode", out, ucs2Types, ucs2Maps, familyTables;
  bool firstGeneration = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--unicode" && i + 1 < argc)
      unicode = argv[++i];
    else if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--ucs2-types" && i + 1 < argc)
      ucs2Types = argv[++i];
    else if (a == "--ucs2-maps" && i + 1 < argc)
      ucs2Maps = argv[++i];
    else if (a == "--family-tables" && i + 1 < argc)
      familyTables = argv[++i];
    else if (a == "--first-generation")
      firstGeneration = true;
    else {
      std::fprintf(stderr, "usage: ylgmkdata --unicode DIR (--out DIR [--first-generation] | --ucs2-types FILE | --ucs2-maps FILE | --family-tables FILE)\n");
      return 2;
    }
  }
  if (out.empty() && ucs2Types.empty() && ucs2Maps.empty() && familyTables.empty()) {
    std::fprintf(stderr, "ylgmkdata: --out, --ucs2-types, --ucs2-maps or --family-tables is required\n");
    return 2;
  }
  try {
    if (!familyTables.empty()) {
      WriteFamilyTables(familyTables);
      return 0;
    }
    Ucd ucd = LoadUcd(unicode);
    if (!ucs2Types.empty() || !ucs2Maps.empty()) {
      if (!ucs2Types.empty()) WriteUcs2Types(ucd, ucs2Types);
      if (!ucs2Maps.empty()) WriteUcs2Maps(ucd, ucs2Maps);
      return 0;
    }
    fs::create_directories(out);
    std::vector<DirEntry> entries;
    for (auto& def : kCodePages) {
      if (firstGeneration && def.id != 1252 && def.id != 932) continue;
      CodePage cp = BuildCodePage(def);
      Tables t = CodePageTables(cp, ucd, firstGeneration);
      WriteObject(out / FileName(2, def.id), firstGeneration ? 0x10000000u : 0x20000000u,
                  {t.part1, t.part2, t.part3, t.part4});
      entries.push_back({def.id, 2, def.name});
    }
    if (!firstGeneration) {
      auto writeTerritory = [&](uint16_t id, const char* icu) {
        std::string territory;
        Bytes data = TerritoryData(icu, &territory);
        if (TerritoryId(icu) != id) Fail("territory id of " + std::string(icu) + " differs from ICU's");
        WriteObject(out / FileName(1, id), 0x20000000u, {data});
        entries.push_back({id, 1, territory});
      };
      for (auto& def : kLanguages) {
        UErrorCode st = U_ZERO_ERROR;
        UChar buf[64];
        int32_t n = uloc_getDisplayLanguage(def.icu, "en", buf, 64, &st);
        Check(st, "uloc_getDisplayLanguage");
        WriteObject(out / FileName(0, def.id), 0x20000000u, {LanguageData(def, ucd)});
        entries.push_back({def.id, 0, Narrow(Icu(buf, n))});
        writeTerritory(def.territory, def.icu);
      }
      for (auto& def : kTerritories) writeTerritory(def.id, def.icu);
      for (auto& def : kSorts) {
        WriteObject(out / FileName(3, def.id), 0x20000000u, {SortData(def)});
        entries.push_back({def.id, 3, def.name});
      }
      WriteAliases(out);
    }
    WriteControl(out, entries);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ylgmkdata: %s\n", e.what());
    return 1;
  }
  return 0;
}
