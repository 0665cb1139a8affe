// The UCS-2 case and width mappers over the whole range against ICU, and the special mappings.
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <vector>

#include "nls/collate/internal/tcmap_data.h"
#include "nls/testing/nls_testing.h"

namespace {

using nlstest::LibraryTest;

// Tests whether c was assigned by Unicode 2.1: u_charAge gives 0.0 for an unassigned code point,
// so an age of 1.1 or 2.1 passes while 0.0 or 3.0 fails.
bool In21(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  return (age[0] > 0 || age[1] > 0) && (age[0] < 2 || (age[0] == 2 && age[1] <= 1));
}

// The single unit of c's compatibility decomposition of the given type, or 0.
UChar32 Decomposed(UChar32 c, int type) {
  if (u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE) != type) return 0;
  UErrorCode st = U_ZERO_ERROR;
  const UNormalizer2* nfkc = unorm2_getNFKCInstance(&st);
  UChar d[8];
  // The raw decomposition is the single-level mapping from the NFKC data, and n counts UTF-16
  // units; a mapping longer than one unit, or an error, makes the result 0.
  int32_t n = unorm2_getRawDecomposition(nfkc, c, d, 8, &st);
  return U_SUCCESS(st) && n == 1 ? d[0] : 0;
}

bool InTable(uint8_t kind, UChar32 c) {
  // The ranges are inclusive at both ends, and a row counts only for its own kind, so a character
  // listed only for upper case is not checked against the lower-case mapper.
  for (const TCMapRange& r : tcMapRanges)
    if (r.kind == kind && c >= r.first && c <= r.last) return true;
  return false;
}

TEST_F(LibraryTest, CaseMappersFollowTheUnicodeData) {
  const std::vector<UChar32> upperKept = {0x01C5, 0x01C8, 0x01CB, 0x01F2, 0x1FBE, 0x0280};
  // Covers every BMP code point, but only those inside a table range are compared with ICU; all
  // other code points are left to the spot checks below.
  for (UChar32 c = 0; c < 0x10000; ++c) {
    const char16_t lower = TCToLowerUcs(nullptr, char16_t(c)), upper = TCToUpperUcs(nullptr, char16_t(c));
    if (InTable(TC_MAP_LOWER, c)) {
      UChar32 m = u_tolower(c);
      // ICU's simple mapping is expected only when both the character and its image existed by
      // Unicode 2.1; otherwise, and for 0x01A6, the mapper must return c unchanged. For example,
      // 0x0041 lowers to 0x0061, and both date from 1.1.
      UChar32 expect = c != 0x01A6 && In21(c) && In21(m) ? m : c;
      ASSERT_EQ(expect, lower) << std::hex << c;
    }
    if (InTable(TC_MAP_UPPER, c)) {
      UChar32 m = u_toupper(c);
      // The title-case digraphs and the other listed characters keep their own value under
      // upper-casing, even though ICU maps them.
      bool kept = std::find(upperKept.begin(), upperKept.end(), c) != upperKept.end();
      UChar32 expect = !kept && In21(c) && In21(m) ? m : c;
      ASSERT_EQ(expect, upper) << std::hex << c;
    }
  }
  // These spot checks include characters outside the tables or newer than 2.1, such as 0x1E9E, and
  // one-way pairs such as 0x0130, which only lowers, and 0x0131, which only uppers.
  struct Row {
    char16_t c, lower, upper;
  } rows[] = {
      {0x00D7, 0x00D7, 0x00D7}, {0x00F7, 0x00F7, 0x00F7}, {0x00FF, 0x00FF, 0x0178}, {0x00DF, 0x00DF, 0x00DF},
      {0x00B5, 0x00B5, 0x00B5}, {0x0130, 0x0069, 0x0130}, {0x0131, 0x0131, 0x0049}, {0x017F, 0x017F, 0x0053},
      {0x01C5, 0x01C6, 0x01C5}, {0x10A0, 0x10D0, 0x10A0}, {0x10D0, 0x10D0, 0x10D0}, {0x0275, 0x0275, 0x019F},
      {0x0041, 0x0061, 0x0041}, {0x0061, 0x0061, 0x0041}, {0x0345, 0x0345, 0x0345}, {0x1E9E, 0x1E9E, 0x1E9E},
      {0x0218, 0x0218, 0x0218}, {0x04C0, 0x04C0, 0x04C0}, {0x1F80, 0x1F80, 0x1F88}, {0x24B6, 0x24D0, 0x24B6},
      {0x2170, 0x2170, 0x2160}, {0xFF21, 0xFF41, 0xFF21}, {0x0531, 0x0561, 0x0531},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.lower, TCToLowerUcs(nullptr, r.c)) << std::hex << unsigned(r.c);
    EXPECT_EQ(r.upper, TCToUpperUcs(nullptr, r.c)) << std::hex << unsigned(r.c);
  }
}

TEST_F(LibraryTest, WidthMappersFollowTheDecompositions) {
  // Each half-width or full-width form must map to the wide character its narrow decomposition
  // names. For example, 0xFF71 decomposes to 0x30A2. The two half-width sound marks are the
  // exception: they map to the spacing marks 0x309B and 0x309C, not to their combining
  // decompositions.
  for (UChar32 c = 0xFF61; c <= 0xFFEE; ++c) {
    UChar32 narrow = Decomposed(c, U_DT_NARROW);
    UChar32 expect = c == 0xFF9E ? 0x309B : c == 0xFF9F ? 0x309C : narrow ? narrow : c;
    ASSERT_EQ(expect, TCToFullWidthUcs(nullptr, char16_t(c))) << std::hex << c;
  }
  for (UChar32 c = 0xFF61; c <= 0xFFDC; ++c) {
    UChar32 narrow = Decomposed(c, U_DT_NARROW);
    // Only kana and punctuation from 0x3000 to 0x30FC, without the two combining marks, and Hangul
    // compatibility jamo 0x3131 to 0x3164 must map back. For example, the half-width mapper turns
    // 0x30A2 into 0xFF71.
    const bool mapped = (narrow >= 0x3000 && narrow <= 0x30FC && narrow != 0x3099 && narrow != 0x309A) ||
                        (narrow >= 0x3131 && narrow <= 0x3164);
    if (mapped) {
      ASSERT_EQ(c, TCToHalfWidthUcs(nullptr, char16_t(narrow))) << std::hex << narrow;
    }
  }
  // The spot checks pair ASCII with its full-width forms, the ideographic space with the ASCII
  // space, and symbols such as the won sign and arrows with their half-width forms.
  struct Row {
    char16_t c, full, half;
  } rows[] = {
      {0x0020, 0x3000, 0x0020}, {0x0041, 0xFF21, 0x0041}, {0x3000, 0x3000, 0x0020}, {0x30AC, 0x30AC, 0x30AC},
      {0xFF9E, 0x309B, 0xFF9E}, {0x3099, 0x3099, 0x3099}, {0x309B, 0x309B, 0xFF9E}, {0x3042, 0x3042, 0x3042},
      {0x00A2, 0xFFE0, 0x00A2}, {0x20A9, 0xFFE6, 0x20A9}, {0xFFE6, 0xFFE6, 0x20A9}, {0x2190, 0x2190, 0xFFE9},
      {0x25A0, 0x25A0, 0xFFED}, {0xFF01, 0xFF01, 0x0021}, {0x30A2, 0x30A2, 0xFF71},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.full, TCToFullWidthUcs(nullptr, r.c)) << std::hex << unsigned(r.c);
    EXPECT_EQ(r.half, TCToHalfWidthUcs(nullptr, r.c)) << std::hex << unsigned(r.c);
  }
}

TEST_F(LibraryTest, SpecialMappingsOfALanguageObject) {
  // A language object image with two upper-case entries and none for lower case.
  std::vector<uint8_t> data(120, 0);
  auto put = [&](size_t at, uint16_t v) {
    data[at] = uint8_t(v);
    data[at + 1] = uint8_t(v >> 8);
  };
  // The 16-bit little-endian word at offset 6 is the entry count that the lookup reads.
  put(6, 2);
  // The upper-case section starts at 104, and the lower-case one starts at 120, the end of the
  // image, so it holds nothing.
  put(98, 104);
  put(100, 120);
  // Each entry is four units: two source units, with 0 for a single source, then two result units.
  // So ß becomes "SS", and i with a combining dot becomes İ.
  const uint16_t entries[] = {0x00DF, 0, 0x0053, 0x0053, 0x0069, 0x0307, 0x0130, 0};
  for (int i = 0; i < 8; ++i) put(104 + 2 * size_t(i), entries[i]);
  data.resize(120);
  TCObject language{};
  language.part[0] = data.data();
  language.partSize[0] = uint32_t(data.size());
  char16_t a = 0, b = 0;
  // The result is the number of result units, here 2, with the first one written to a.
  EXPECT_EQ(2, TCLookupSpecialMapping(&language, 0x00DF, 0, &a, &b, 44));
  EXPECT_EQ(0x0053, a);
  // This entry matches only when both source units are given.
  EXPECT_EQ(1, TCLookupSpecialMapping(&language, 0x0069, 0x0307, &a, &b, 44));
  EXPECT_EQ(0x0130, a);
  EXPECT_EQ(0, TCLookupSpecialMapping(&language, 0x0069, 0, &a, &b, 44));  // never a two-character entry
  EXPECT_EQ(0, TCLookupSpecialMapping(&language, 0x00DF, 0, &a, &b, 45));  // no lower-case entries
  put(6, 200);  // a count beyond the object: only the entries it holds are read
  EXPECT_EQ(0, TCLookupSpecialMapping(&language, 0x1234, 0, &a, &b, 44));
}

}  // namespace
