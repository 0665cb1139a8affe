// Code-order compares per mode and form: trailing blanks, cut characters, shift bytes.
#include <string>

#include "nls/testing/nls_testing.h"

namespace {

using Compare = nlstest::CodePageLocales;
// Option words the rows use: case-insensitive, width-insensitive and trailing blanks ignored, as
// the row names show.
constexpr int kCase = int(0x80000040u), kWidth = int(0x80000041u), kBlanks = 0x200000;

// Reduces a result to -1, 0 or 1, for rows whose exact value comes from memcmp.
int Sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

TEST_F(Compare, CodePageStrings) {
  const std::string fullA = "\x82\x60", fulla = "\x82\x81", kanji = "\x93\xFA";
  struct Row {
    const char* name;
    TCLocale** loc;
    std::string a, b;
    int la, lb, options, result;
    // Set when the full return value is fixed by the code, such as a length difference; otherwise
    // only the sign is checked.
    bool exact;  // the value, not only its sign
  } rows[] = {
      {"empty strings", &en, "", "", -1, -1, 0, 0, true},
      {"empty against abc", &en, "", "abc", -1, -1, 0, -3, true},
      {"abc against abcd", &en, "abc", "abcd", -1, -1, 0, -1, true},
      {"case-insensitive", &en, "ABC", "abc", -1, -1, kCase, 0, true},
      {"binary", &en, "ABC", "abc", -1, -1, 0, -1, false},
      {"trailing blanks ignored", &en, "abc  ", "abc", -1, -1, kBlanks, 0, true},
      {"trailing blanks count", &en, "abc  ", "abc", -1, -1, 0, 2, true},
      {"leading blanks count", &en, " abc", "abc", -1, -1, kBlanks, -1, false},
      {"cut character takes no part", &ja, "a" + kanji, "a", 2, -1, 0, 0, true},
      {"characters", &ja, kanji + "x", kanji + "y", 1, 1, 0x4000, 0, true},
      {"width-insensitive", &ja, fullA + "b", "Ab", -1, -1, kWidth, 0, true},
      {"width-insensitive, shorter", &ja, fullA, "Ab", -1, -1, kWidth, -1, false},
      {"case-insensitive double-byte", &ja, fulla, fullA, -1, -1, kCase, 0, true},
      {"case-insensitive, different widths", &ja, "a", fulla, -1, -1, kCase, -1, false},
      {"full-width blank stripped without regard to width", &ja, "ab\x81\x40", "ab", -1, -1, kBlanks | kWidth, 0, true},
      {"bad options", &en, "a", "b", -1, -1, 0x100, 0, true},
  };
  for (const Row& r : rows) {
    int got = TCStrcmp(*r.loc, r.a.c_str(), r.la, r.b.c_str(), r.lb, r.options);
    if (r.exact)
      EXPECT_EQ(r.result, got) << r.name;
    else
      EXPECT_EQ(r.result, Sign(got)) << r.name;
    // Only the row with the unknown option 0x100 leaves error 2. Every other row must leave 0,
    // including those that compare unequal.
    EXPECT_EQ(r.options == 0x100 ? 2 : 0, TCGetError(*r.loc)) << r.name;
    // A code page without shift states: the Ex form is the plain one.
    EXPECT_EQ(got, TCStrcmpEx(*r.loc, r.a.c_str(), 1, r.la, r.b.c_str(), 1, r.lb, r.options)) << r.name;
  }
}

// The eb locale has shift bytes: SO switches to double-byte and SI back to single-byte, and each
// row gives a starting state per string.
TEST_F(Compare, ShiftStateStrings) {
  const std::string so = "\x0E", si = "\x0F", k = "\x45\x41", fa = "\x42\xC1", half = "\xC1";
  struct Row {
    const char* name;
    std::string a, b;
    int sa, sb, options, sign;
  } rows[] = {
      {"equal", "a" + so + k + si, "a" + so + k + si, 0, 0, 0, 0},
      {"redundant shift bytes count in binary mode", "ab", "a" + so + si + "b", 0, 0, 0, 1},
      {"width-insensitive across shift bytes", so + fa + si, half, 0, 0, kWidth, 0},
      {"state given, not written", k, so + k, 1, 0, 0, 0},
      {"case-insensitive", "\x62" + so + "\x42\x81" + si, "\xC1" + so + fa + si, 0, 0, kCase, 0},
      {"trailing blanks", "\xC1\x40\x40", "\xC1", 0, 0, kBlanks, 0},
      {"a cut double-byte character", so + k + "\x45", so + k, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    int la = int(r.a.size()), lb = int(r.b.size());
    // Length 4 covers SO, one double-byte character and the lone first byte of another. That byte
    // is dropped, so the row equals SO plus k.
    if (std::string(r.name) == "a cut double-byte character") la = 4;
    EXPECT_EQ(r.sign, Sign(TCStrcmpEx(eb, r.a.c_str(), r.sa, la, r.b.c_str(), r.sb, lb, r.options))) << r.name;
  }
  // AdjustLength cuts the same 4 bytes to 3: SO plus one whole two-byte character.
  EXPECT_EQ(3, AdjustLength(eb, (so + k + "\x45").c_str(), 0, 4));
  EXPECT_EQ(0, TCStrcmpEx(eb, "a", 0, 1, "b", 0, 1, 0x100));
  EXPECT_EQ(2, TCGetError(eb));
}

TEST_F(Compare, UnitStrings) {
  EXPECT_EQ(0, TCStrcmpU(en, u"\uFF21", -1, u"A", -1, kWidth));
  EXPECT_EQ(0, TCStrcmpU(en, u"abc", -1, u"ABC", -1, kCase));
  EXPECT_EQ(-1, Sign(TCStrcmpU(en, u"ABC", -1, u"abc", -1, 0)));
  EXPECT_EQ(0, TCStrcmpU(en, u"ab  ", -1, u"ab", -1, kBlanks));
  // The empty side decides by length: 0 - 3.
  EXPECT_EQ(-3, TCStrcmpU(en, u"", -1, u"abc", -1, 0));
  // Folded compares give exactly 1 or -1, not a code difference.
  EXPECT_EQ(1, TCStrcmpU(en, u"abd", -1, u"abc", -1, kCase));
  EXPECT_EQ(0, TCStrcmpU(en, u"a", -1, u"b", -1, 0x100));
  EXPECT_EQ(2, TCGetError(en));
}

// A language with special upper-case rules upper-cases whole strings first.
TEST_F(Compare, SpecialUpperCaseRules) {
  // A language object built in memory, with 16-bit little-endian values and a rule taking ß to SS.
  // It is lent to en and restored at the end.
  std::vector<uint8_t> data(120, 0);
  auto put = [&](size_t at, uint16_t v) {
    data[at] = uint8_t(v);
    data[at + 1] = uint8_t(v >> 8);
  };
  put(6, 1);
  put(98, 104);
  const uint16_t rule[] = {0x00DF, 0, 'S', 'S'};
  for (int i = 0; i < 4; ++i) put(104 + 2 * size_t(i), rule[i]);
  TCObject language{};
  language.part[0] = data.data();
  language.partSize[0] = uint32_t(data.size());
  TCObject* own = en->language;
  en->language = &language;
  // Only under the case option does ß expand, so "straße" equals "STRASSE"; the binary compare on
  // the next lines differs.
  EXPECT_EQ(0, TCStrcmp(en, "stra\xDF" "e", -1, "STRASSE", -1, kCase));
  EXPECT_EQ(0, TCStrcmpU(en, u"stra\u00DFe", -1, u"strasse", -1, kCase));
  EXPECT_NE(0, TCStrcmp(en, "stra\xDF" "e", -1, "STRASSE", -1, 0));
  // Must be restored before returning, since the object lives on this function's stack.
  en->language = own;
}

}  // namespace

namespace {

// The wide compare folds a language's special upper case over whole strings too.
TEST_F(Compare, WideCompareWithSpecialRules) {
  // Same in-memory language as above, tried on 32-bit wide strings.
  std::vector<uint8_t> data(120, 0);
  auto put = [&](size_t at, uint16_t v) {
    data[at] = uint8_t(v);
    data[at + 1] = uint8_t(v >> 8);
  };
  put(6, 1);
  put(98, 104);
  const uint16_t rule[] = {0x00DF, 0, 'S', 'S'};
  for (int i = 0; i < 4; ++i) put(104 + 2 * size_t(i), rule[i]);
  TCObject language{};
  language.part[0] = data.data();
  language.partSize[0] = uint32_t(data.size());
  TCObject* own = en->language;
  en->language = &language;
  const uint32_t a[] = {'a', 0xDF, 0}, b[] = {'A', 'S', 'S', 0}, c[] = {'A', 'S', 0};
  EXPECT_EQ(0, TCWcscmp(en, a, -1, b, -1, kCase));
  // "aß" upper-cases to "ASS", one unit longer than "AS", so the result is 1.
  EXPECT_EQ(1, TCWcscmp(en, a, -1, c, -1, kCase));
  en->language = own;
}

}  // namespace
