// ylgmkdata's shared pieces: the byte helpers, the object definitions of the generated
// locale directory, and one function family per part (the Unicode data, code pages from
// iconv, object files, language and territory data from ICU, sort objects, aliases).
//
//   mkdata::Ucd ucd = mkdata::LoadUcd("/usr/share/unicode");
//   mkdata::CodePage cp = mkdata::BuildCodePage(mkdata::kCodePages[0]);
//   mkdata::Tables t = mkdata::CodePageTables(cp, ucd, false);
#pragma once

#include <iconv.h>
#include <unicode/ucol.h>
#include <unicode/umachine.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace mkdata {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using U16 = std::u16string;

[[noreturn]] inline void Fail(const std::string& what) { throw std::runtime_error(what); }

inline void Put16(Bytes& v, size_t at, uint32_t x) {
  if (x > 0xFFFF) Fail("16-bit field overflow");
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
inline void Put32(Bytes& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
inline void Append16(Bytes& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
inline void Align(Bytes& v, size_t a) {
  while (v.size() % a) v.push_back(0);
}

struct CharInfo {
  std::string gc;    // general category, empty when unassigned
  std::string bidi;
  char16_t upper = 0, lower = 0;
  std::string decomposition;
};

struct Ucd {
  std::string version;  // of the character database, from its DerivedAge.txt
  std::vector<uint8_t> age = std::vector<uint8_t>(0x10000);  // version that added it, 21 for 2.1; 0 unassigned
  std::vector<CharInfo> info = std::vector<CharInfo>(0x10000);
  std::vector<bool> whiteSpace = std::vector<bool>(0x10000), diacritic = std::vector<bool>(0x10000);
  std::vector<std::string> eaw = std::vector<std::string>(0x10000, "N");
  std::vector<std::string> script = std::vector<std::string>(0x10000);
  std::map<char16_t, char16_t> fullOf;  // half-width (or narrow) unit -> full-width unit
  std::set<char16_t> fullForms;         // the full-width units of those pairs
  // Language-specific special casings: language -> (source, upper) and (source, lower).
  std::map<std::string, std::vector<std::pair<U16, U16>>> specialUpper, specialLower;
};

struct CodePageDef {
  uint16_t id;
  const char* name;   // object name
  const char* iconv;  // iconv's name
  const char* icu;    // ICU converter name, for the aliases
};

inline constexpr uint16_t kUsAsciiId = 367;

inline constexpr CodePageDef kCodePages[] = {
    {367, "US-ASCII", "ANSI_X3.4-1968", "US-ASCII"},
    {930, "IBM930", "IBM930", "ibm-930"},
    {932, "MS932", "CP932", "windows-31j"},
    {939, "IBM939", "IBM939", "ibm-939"},
    {1252, "MS1252", "CP1252", "windows-1252"},
    {57352, "UTF-8", "UTF-8", "UTF-8"},
};

struct CodePage {
  const CodePageDef* def;
  bool utf8 = false, shift = false;
  int maxWidth = 1;
  uint8_t so = 0, si = 0, subst = '?';
  uint8_t length[256] = {};
  char16_t single[256];         // to UCS-2, 0xFFFD for none
  bool singleDefined[256] = {};
  std::map<uint32_t, char16_t> multi;  // packed multibyte value -> UCS-2
  std::vector<int32_t> from = std::vector<int32_t>(0x10000, -1);  // UCS-2 -> packed, -1 none
};


struct Tables {
  Bytes part1, part2, part3, part4;
};

struct DirEntry {
  uint16_t id;
  int type;
  std::string name;
};

struct LanguageDef {
  uint16_t id;
  const char* icu;  // ICU locale of the language's conventions
  uint16_t territory, codePage, sort;
};
inline constexpr LanguageDef kLanguages[] = {
    {1, "en_US", 840, 1252, 1},
    {3, "fr_FR", 250, 1252, 1},
    {4, "es_ES", 724, 1252, 2},
    {11, "ja_JP", 392, 932, 0},
};
// Territories that are no language's default, reached by name ("English_India"); each takes
// its conventions from the ICU locale named and its id from ICU's numeric region code.
struct TerritoryDef {
  uint16_t id;
  const char* icu;
};
inline constexpr TerritoryDef kTerritories[] = {
    {356, "en_IN"},  // groups of three, then of two: "3;2;0"
};
struct SortDef {
  uint16_t id;
  const char* name;
  const char* icu;
  bool variableFourth;  // ICU's variable characters (up to its variable top) sort at the fourth level only
};
inline constexpr SortDef kSorts[] = {
    {1, "General", "root", false},
    {2, "Spanish", "es", false},
    {3, "TraditionalSpanish", "es@collation=traditional", false},
    {4, "GeneralShifted", "root", true},
    {5, "CanadianFrench", "fr_CA", false},  // ICU's French collation: the secondary level backward
};

// ---- Unicode character database (ucd.cpp)
Ucd LoadUcd(const fs::path& dir);
// The character-class word of a UCS-2 unit.
uint32_t TypeWord(const Ucd& u, char16_t c);
// The direction bit of a general category and bidirectional class (before shifting).
uint32_t BidiBit(const std::string& gc, const std::string& bidi, char16_t c);
// A letter whose canonical decomposition holds a combining mark.
bool PrecomposedWithMark(const Ucd& u, const CharInfo& ci);
// Writes the library's built-in UCS-2 type tables as a C++ source.
void WriteUcs2Types(const Ucd& u, const fs::path& file);
// Writes the tables of the UCS-2 case and width mappers as a C++ source.
void WriteUcs2Maps(const Ucd& u, const fs::path& file);

// ---- the character families of the time and number routines (family_tables.cpp)
// Writes the directive-class and digit-value tables as a C++ source.
void WriteFamilyTables(const fs::path& file);

// ---- code pages from iconv (codepages.cpp)
// Converts with iconv from its initial state; false when iconv rejects the input.
bool Iconv(iconv_t cd, const Bytes& in, Bytes& out);
CodePage BuildCodePage(const CodePageDef& def);
Tables CodePageTables(const CodePage& cp, const Ucd& ucd, bool firstGeneration);

// ---- object files (objects.cpp)
void WriteObject(const fs::path& file, uint32_t version, const std::vector<Bytes>& parts);
std::string FileName(int type, uint16_t id);
void WriteControl(const fs::path& dir, std::vector<DirEntry> entries);
// Writes the whole file through the platform layer; Fail()s when it cannot.
void WriteWholeFile(const fs::path& file, const std::string& bytes);

// ---- ICU helpers, language and territory objects (icu_data.cpp)
void Check(UErrorCode status, const char* what);
U16 Icu(const UChar* s, int32_t n);
U16 Ascii(const std::string& s);
std::string Narrow(const U16& s);
Bytes LanguageData(const LanguageDef& def, const Ucd& ucd);
// The territory data of an ICU locale's conventions, and its English name without blanks.
Bytes TerritoryData(const char* icu, std::string* name);
// ICU's numeric region code of an ICU locale's country.
uint16_t TerritoryId(const char* icu);

// ---- sort objects from ICU collation (sorts.cpp)
Bytes SortData(const SortDef& def);

// ---- aliases from ICU (aliases.cpp)
void WriteAliases(const fs::path& dir);

}  // namespace mkdata
