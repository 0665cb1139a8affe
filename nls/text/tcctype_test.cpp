// Character classification: the built-in UCS-2 data against ICU, the rows that fix the bit
// mapping, and code-page characters.
#include <unicode/uchar.h>

#include <string>

#include "nls/testing/nls_testing.h"
#include "nls/text/internal/tcctype_data.h"

namespace {

using nlstest::LibraryTest;
// The three field selectors accepted by the classification functions. Any other value, such as
// 0x80000013 or 7 below, is rejected.
constexpr uint32_t kClass = 0x80000010u, kDir = 0x80000011u, kScript = 0x80000012u;

// The three fields of one unit's type word, as separate values.
struct Word {
  uint32_t cls, dir, script;
};
// The unit forms use a locale only for its error field: the global one here.
class UnitTypes : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Sets the global locale, which TCGetCharTypeU resolves to when it is passed a null locale.
    ASSERT_EQ(0, TCSetLocale("English", 0));
  }
};

// Queries the same unit three times, once for each field.
Word UnitType(UChar32 u) {
  return {TCGetCharTypeU(nullptr, uint32_t(u), kClass), TCGetCharTypeU(nullptr, uint32_t(u), kDir),
          TCGetCharTypeU(nullptr, uint32_t(u), kScript)};
}

TEST_F(UnitTypes, TellingRowsOfTheUnitData) {
  // Rows whose expected values fix the bit mapping. The rows after "The fixed ranges" cover the
  // units outside the tables: the CJK and Hangul blocks, the gaps, the operators and the
  // presentation forms.
  struct Row {
    char16_t unit;
    uint32_t cls, dir, script;
  } rows[] = {
      {0x0000, 0x300, 0x1, 0},     {0x0009, 0x3C0, 0x200, 0x8}, {0x000A, 0x340, 0x1, 0x8},
      {0x0020, 0x2C0, 0x400, 0x48}, {0x0021, 0x220, 0x800, 0x48}, {0x002B, 0x220, 0x20, 0x48},
      {0x002C, 0x220, 0x80, 0x48}, {0x002E, 0x220, 0x10, 0x48}, {0x0030, 0x218, 0x8, 0x40},
      {0x0041, 0x213, 0x2, 0x40},  {0x0061, 0x215, 0x2, 0x40},  {0x0080, 0x100, 0x1, 0},
      {0x00A0, 0xC0, 0x400, 0x8},  {0x00C0, 0x3, 0x2, 0x3},     {0x0300, 0x20, 0x2, 0x3},
      {0x05D0, 0x1, 0x4, 0},       {0x0640, 0x20, 0x4, 0x201},  {0x0660, 0x8, 0x40, 0},
      {0x0E31, 0x20, 0x2, 0x4},    {0x2028, 0x20, 0x100, 0x8},  {0x3041, 0x1, 0x2, 0x20},
      {0x30A1, 0x1, 0x2, 0x90},    {0xFF01, 0x20, 0x800, 0x88}, {0xFFFD, 0, 0x1, 0},
      // The fixed ranges.
      {0x4E00, 0x1, 0x2, 0x100},   {0x9FA5, 0x1, 0x2, 0x100},   {0xAC00, 0x1, 0x2, 0},
      {0xD7A3, 0x1, 0x2, 0},       {0xD800, 0, 0x1, 0},         {0xE000, 0, 0x1, 0},
      {0xF8FF, 0, 0x1, 0},         {0xF900, 0x1, 0x2, 0x100},   {0x2200, 0x20, 0x800, 0x8},
      {0x2212, 0x20, 0x20, 0x8},   {0x221E, 0x20, 0x800, 0},    {0xFBD3, 0x1, 0x4, 0},
      {0xFBE9, 0, 0x1, 0},         {0xFCE1, 0, 0x1, 0},         {0x0700, 0, 0x1, 0},
      {0x2FFF, 0, 0x1, 0},
  };
  // A mismatch reports the unit in hex, so the failing row can be found.
  for (const Row& r : rows) {
    Word w = UnitType(r.unit);
    EXPECT_EQ(r.cls, w.cls) << std::hex << "U+" << unsigned(r.unit);
    EXPECT_EQ(r.dir, w.dir) << std::hex << "U+" << unsigned(r.unit);
    EXPECT_EQ(r.script, w.script) << std::hex << "U+" << unsigned(r.unit);
  }
  // Units wider than 16 bits are truncated, so 0x10041 is classified as 'A'.
  EXPECT_EQ(0x213u, TCGetCharTypeU(nullptr, 0x10041, kClass));  // the low 16 bits count
  // An unknown selector still returns the class field, but sets error 2.
  EXPECT_EQ(0x213u, TCGetCharTypeU(nullptr, 0x41, 0x80000013));
  EXPECT_EQ(2, TCGetError(nullptr));
  // Pins the table data to one Unicode version, so the comparison with ICU below compares like
  // with like.
  EXPECT_EQ(std::string("15.0.0"), tcTypeUnicodeVersion);
}

// Every unit of the table ranges: class and direction bits as ICU's general category and
// bidirectional class give them, under the mapping the rows fix.
TEST_F(UnitTypes, TableRangesFollowIcu) {
  // Only the leading two characters of the versions must agree; otherwise the per-unit comparison
  // would be meaningless.
  ASSERT_EQ(std::string(U_UNICODE_VERSION).substr(0, 2), std::string(tcTypeUnicodeVersion).substr(0, 2));
  int checked = 0;
  for (const TCTypeRange& r : tcTypeRanges)
    for (UChar32 u = r.first; u <= r.last; ++u) {
      const int8_t gc = u_charType(u);
      const uint32_t mask = U_MASK(gc);
      Word w = UnitType(u);
      // Unassigned, surrogate, private-use and U+FFFD units have no class bits and direction 0x1.
      if (gc == U_UNASSIGNED || gc == U_SURROGATE || gc == U_PRIVATE_USE_CHAR || u == 0xFFFD) {
        ASSERT_EQ(0u, w.cls) << std::hex << u;
        ASSERT_EQ(1u, w.dir) << std::hex << u;
        continue;
      }
      // The kashida is a letter to ICU but punctuation in the tables, and separators count as
      // punctuation rather than white space.
      const bool kashida = u == 0x0640, separator = gc == U_LINE_SEPARATOR || gc == U_PARAGRAPH_SEPARATOR;
      // Class bits are 0x1 letter, 0x2 upper or title case, 0x4 lower case, 0x8 decimal digit,
      // 0x20 punctuation, symbol or mark, 0x40 white space, 0x100 control and 0x200 ASCII.
      ASSERT_EQ((mask & U_GC_L_MASK) && !kashida, (w.cls & 0x1) != 0) << std::hex << u;
      ASSERT_EQ((mask & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0, (w.cls & 0x2) != 0) << std::hex << u;
      ASSERT_EQ(gc == U_LOWERCASE_LETTER, (w.cls & 0x4) != 0) << std::hex << u;
      ASSERT_EQ(gc == U_DECIMAL_DIGIT_NUMBER, (w.cls & 0x8) != 0) << std::hex << u;
      ASSERT_EQ((mask & (U_GC_P_MASK | U_GC_S_MASK | U_GC_M_MASK)) || separator || kashida, (w.cls & 0x20) != 0)
          << std::hex << u;
      ASSERT_EQ(u_isUWhiteSpace(u) && !separator, (w.cls & 0x40) != 0) << std::hex << u;
      ASSERT_EQ(gc == U_CONTROL_CHAR, (w.cls & 0x100) != 0) << std::hex << u;
      ASSERT_EQ(u < 0x80, (w.cls & 0x200) != 0) << std::hex << u;
      uint32_t dir;
      // Each bidirectional class maps to one direction bit. Classes not listed, and control
      // characters that ICU calls block separators, get 0x1.
      switch (u_charDirection(u)) {
        case U_LEFT_TO_RIGHT: case U_DIR_NON_SPACING_MARK: dir = 0x2; break;
        case U_RIGHT_TO_LEFT: case U_RIGHT_TO_LEFT_ARABIC: dir = 0x4; break;
        case U_EUROPEAN_NUMBER: dir = 0x8; break;
        case U_EUROPEAN_NUMBER_SEPARATOR: dir = 0x10; break;
        case U_EUROPEAN_NUMBER_TERMINATOR: dir = 0x20; break;
        case U_ARABIC_NUMBER: dir = 0x40; break;
        case U_COMMON_NUMBER_SEPARATOR: dir = 0x80; break;
        case U_BLOCK_SEPARATOR: dir = gc == U_CONTROL_CHAR ? 0x1 : 0x100; break;
        case U_SEGMENT_SEPARATOR: dir = 0x200; break;
        case U_WHITE_SPACE_NEUTRAL: dir = 0x400; break;
        case U_OTHER_NEUTRAL: dir = 0x800; break;
        default: dir = 0x1;
      }
      // These units take the table's direction instead of the one derived from ICU.
      if (u == '+') dir = 0x20;
      if (u == '.') dir = 0x10;
      if (u == 0xA0) dir = 0x400;
      if (gc == U_LINE_SEPARATOR) dir = 0x100;
      ASSERT_EQ(dir, w.dir) << std::hex << u;
      // Every assigned unit has exactly one direction bit.
      ASSERT_EQ(1, __builtin_popcount(w.dir)) << std::hex << u;
      ++checked;
    }
  // Guards against the loop passing because the range list is empty.
  EXPECT_GT(checked, 6000);
}

TEST_F(UnitTypes, CodePageCharacters) {
  TCLocale* ja = TCGetLocale("Japanese", 0, nullptr);
  TCLocale* eb = TCGetLocale("Japanese.IBM930", 0, nullptr);
  TCLocale* ascii = TCGetLocale("English.US-ASCII", 0, nullptr);
  ASSERT_TRUE(ja && eb && ascii);
  EXPECT_EQ(0x213u, TCGetCharType(ja, "A", kClass));
  const char* fullA = "\x82\x60";  // U+FF21 in MS932
  // A full-width A carries both the letter and the upper-case bits.
  EXPECT_EQ(0x3u, TCGetCharType(ja, fullA, kClass) & 0x3);
  EXPECT_EQ(0x80u, TCGetCharType(ja, fullA, kScript) & 0x80);
  // The packed form of the same two bytes gives the same word as the byte form.
  EXPECT_EQ(TCGetCharType(ja, fullA, kClass), TCGetCharTypeW(ja, 0x8260, kClass));
  // The code page's data for this character agrees with the built-in entry for U+FF21.
  EXPECT_EQ(TCGetCharTypeU(ja, 0xFF21, kClass), TCGetCharType(ja, fullA, kClass));
  // A byte with no data in the ASCII code page has all three fields 0.
  for (uint32_t sel : {kClass, kDir, kScript}) EXPECT_EQ(0u, TCGetCharType(ascii, "\x80", sel));
  EXPECT_EQ(0x200u, TCGetCharType(ascii, "\x7F", kClass) & 0x200);
  // Shift-out then a double-byte character: the double-byte character is classified.
  const char shifted[] = {0x0E, char(0x42), char(0xC1), 0x0F, 0};
  // With state 0, a leading shift-out sets double-byte state and is skipped before the character
  // is classified.
  EXPECT_EQ(TCGetCharTypeU(eb, 0xFF21, kClass), TCGetCharTypeEx(eb, shifted, 0, kClass));
  // Starting in state 1 just past the shift-out gives the same character.
  EXPECT_EQ(TCGetCharTypeU(eb, 0xFF21, kScript), TCGetCharTypeEx(eb, shifted + 1, 1, kScript));
  // A shift-in turns state 1 back to single-byte, so 0xC1 is classified as a single byte.
  EXPECT_EQ(TCGetCharType(eb, "\xC1", kClass), TCGetCharTypeEx(eb, "\x0F\xC1", 1, kClass));
  EXPECT_EQ(0x213u, TCGetCharTypeEx(ja, "A", 1, kClass));  // not shift-sensitive: the plain form
  // An invalid selector returns the class field and sets error 2, as for the unit form.
  EXPECT_EQ(0x213u, TCGetCharType(ja, "A", 7));
  EXPECT_EQ(2, TCGetError(ja));
  TCReleaseLocale(ja, 0);
  TCReleaseLocale(eb, 0);
  TCReleaseLocale(ascii, 0);
}

}  // namespace
