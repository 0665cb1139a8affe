// String mapping in its four forms: each kind as a table of cases, the UCS-2 form over the whole
// range against the character mappers, and special rules through a language object made here.
#include <unicode/uchar.h>

#include <string>
#include <vector>

#include "nls/testing/nls_testing.h"

namespace {

constexpr int kFull = int(0x80000021u), kHalf = int(0x80000022u), kLower = int(0x80000024u),
              kUpper = int(0x80000025u), kUpperEach = int(0x80002025u), kCopyToo = int(0x80000023u);

class Mapping : public nlstest::CodePageLocales {
 protected:
  void SetUp() override {
    CodePageLocales::SetUp();
    ascii = TCGetLocale("English.US-ASCII", 0, nullptr);
    ASSERT_NE(nullptr, ascii);
  }
  void TearDown() override {
    TCReleaseLocale(ascii, 0);
    CodePageLocales::TearDown();
  }
  TCLocale* ascii = nullptr;
};

std::string Map(TCLocale* loc, const std::string& in, int length, int mapping, int size = 32) {
  char out[64];
  int n = TCMapString(loc, out, size, in.c_str(), length, mapping);
  return n < 0 ? "<-1>" : std::string(out, size_t(n));
}

TEST_F(Mapping, CodePageFormsByKind) {
  const std::string fullA = "\x82\x60", kanji = "\x93\xFA";
  struct Row {
    const char* name;
    TCLocale** loc;
    std::string in;
    int length, mapping, size;
    std::string out;
  } rows[] = {
      {"upper with terminator", &ascii, "abc", -1, kUpper, 32, std::string("ABC\0", 4)},
      {"upper one at a time", &ascii, "abc", -1, kUpperEach, 32, std::string("ABC\0", 4)},
      {"lower", &en, "AbC", 3, kLower, 32, "abc"},
      {"single-byte full width copies", &en, "Ab", 2, kFull, 32, "Ab"},
      {"single-byte half width copies", &en, "Ab", 2, kHalf, 32, "Ab"},
      {"full width", &ja, "A", 1, kFull, 32, fullA},
      {"half width", &ja, fullA, 2, kHalf, 32, "A"},
      {"double-byte upper", &ja, "\x82\x81", 2, kUpper, 32, fullA},
      {"no counterpart kept", &ja, kanji, 2, kFull, 32, kanji},
      {"destination too small", &ja, "AB", 2, kFull, 3, fullA},
      {"cut character", &ja, "a" + kanji, 2, kUpper, 32, "A"},
      {"characters", &ja, "abcd", 4, kUpper | 0x4000, 3, "ABC"},
      {"digits", &en, "a1", 2, 0x10, 32, "a1"},
      {"bad kind", &en, "a", 1, 0x11, 32, "<-1>"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.out, Map(*r.loc, r.in, r.length, r.mapping, r.size)) << r.name;
  EXPECT_EQ(2, TCGetError(en));
  // The copy kinds are the copy functions.
  char a[16], b[16];
  for (int kind : {0, kCopyToo}) {
    EXPECT_EQ(TCStrcpy(ja, a, 3, "a\x93\xFA", -1, 0), TCMapString(ja, b, 3, "a\x93\xFA", -1, kind));
    EXPECT_EQ(0, std::memcmp(a, b, 1));
  }
  // Shift states: a single-byte result in double-byte state gets a shift-in first.
  char out[16];
  EXPECT_EQ(2, TCMapStringEx(eb, out, 1, 16, "\x62", 0, 1, kUpper));  // 'a' in this page
  EXPECT_EQ('\x0F', out[0]);
  EXPECT_EQ(char(0xC1), out[1]);
  EXPECT_EQ(5, TCMapStringEx(eb, out, 0, 16, "\x0E\x42\x81\x0F\x62", 0, 5, kUpper));  // full-width a to A
  EXPECT_EQ(std::string("\x0E\x42\xC1\x0F\xC1"), std::string(out, 5));
  EXPECT_EQ(Map(ja, "ab", 2, kUpper), std::string(out, size_t(TCMapStringEx(ja, out, 1, 16, "ab", 1, 2, kUpper))));
}

TEST_F(Mapping, UnitFormAgreesWithTheMappersAndDigits) {
  std::u16string all(0xFFFF, u'\0');
  for (unsigned u = 1; u < 0x10000; ++u) all[u - 1] = char16_t(u);
  std::u16string out(all.size(), u'\0');
  struct Kind {
    int mapping;
    char16_t (*mapper)(TCLocale*, char16_t);
  } kinds[] = {{kUpper, TCToUpperUcs}, {kLower, TCToLowerUcs}, {kFull, TCToFullWidthUcs}, {kHalf, TCToHalfWidthUcs}};
  for (const Kind& k : kinds) {
    ASSERT_EQ(int(all.size()), TCMapStringU(en, out.data(), int(out.size()), all.c_str(), int(all.size()), k.mapping));
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(k.mapper(en, all[i]), out[i]) << std::hex << unsigned(all[i]);
  }
  ASSERT_EQ(int(all.size()), TCMapStringU(en, out.data(), int(out.size()), all.c_str(), int(all.size()), 0x10));
  int digits = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (out[i] == all[i]) continue;
    ++digits;
    ASSERT_EQ(u_charDigitValue(all[i]), out[i] - u'0') << std::hex << unsigned(all[i]);
  }
  // The table's decimal digits beyond ASCII, less the Tibetan ones, which lie where the built-in
  // type data has no characters (so they lack the digit class).
  EXPECT_EQ(139, digits);
  char16_t u[4];
  EXPECT_EQ(1, TCMapStringU(en, u, 4, u"\u0663", 1, 0x10));
  EXPECT_EQ(u'3', u[0]);
  EXPECT_EQ(1, TCMapStringU(en, u, 4, u"\u0BE6", 1, 0x10));
  EXPECT_EQ(0x0BE6, u[0]);
  uint32_t w[4];
  const uint32_t wide[] = {'a', 0x8281, 0};
  EXPECT_EQ(3, TCMapStringW(ja, w, 4, wide, -1, kUpper));
  EXPECT_EQ(uint32_t('A'), w[0]);
  EXPECT_EQ(0x8260u, w[1]);
  EXPECT_EQ(2, TCMapStringW(ja, w, 4, wide, 2, kFull));
  EXPECT_EQ(0x8281u, w[0]);  // full-width a
}

// A language with special upper-case rules, made here: sharp s becomes two letters, and the
// pair i, combining dot above becomes one.
TEST_F(Mapping, SpecialRulesOfTheLanguage) {
  std::vector<uint8_t> data(120, 0);
  auto put = [&](size_t at, uint16_t v) {
    data[at] = uint8_t(v);
    data[at + 1] = uint8_t(v >> 8);
  };
  put(6, 2);
  put(98, 104);
  const uint16_t rules[] = {0x00DF, 0, 'S', 'S', 'i', 0x0307, 0x0130, 0};
  for (int i = 0; i < 8; ++i) put(104 + 2 * size_t(i), rules[i]);
  TCObject language{};
  language.part[0] = data.data();
  language.partSize[0] = uint32_t(data.size());
  TCObject* own = en->language;
  en->language = &language;
  char16_t u[8];
  EXPECT_EQ(3, TCMapStringU(en, u, 8, u"a\u00DF", 2, kUpper));
  EXPECT_EQ(std::u16string(u"ASS"), std::u16string(u, 3));
  EXPECT_EQ(1, TCMapStringU(en, u, 2, u"a\u00DF", 2, kUpper));  // both units or neither
  EXPECT_EQ(1, TCMapStringU(en, u, 8, u"i\u0307", 2, kUpper));
  EXPECT_EQ(0x0130, u[0]);
  EXPECT_EQ(1, TCMapStringU(en, u, 8, u"\u00DF", 1, kUpperEach));  // one at a time: no rules
  char out[8];
  EXPECT_EQ(3, TCMapString(en, out, 8, "a\xDF", 2, kUpper));
  EXPECT_EQ(std::string("ASS"), std::string(out, 3));
  EXPECT_EQ(1, TCMapString(en, out, 2, "a\xDF", 2, kUpper));
  const uint32_t w[] = {0xDF, 0};
  uint32_t wo[4];
  EXPECT_EQ(2, TCMapStringW(en, wo, 4, w, 1, kUpper));
  EXPECT_EQ(uint32_t('S'), wo[1]);
  en->language = own;
}

}  // namespace
