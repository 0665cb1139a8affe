// Currency formatting: the built-in values, every sign position and symbol placement, cut
// outputs and bad options, character mode, and the U, W, Ex and EBCDIC forms.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "nls/testing/decimal_comma.h"
#include "nls/testing/nls_testing.h"
#include "tests/support/scoped.h"

namespace {

class CurrencyFormatTest : public nlstest::CodePageLocales {
 protected:
  std::string Money(TCLocale* loc, double v, int size = 64, uint32_t options = 0, int* result = nullptr) {
    std::vector<char> out(size_t(size) + 8, '#');
    const int n = TCCurrencyToString(loc, v, out.data(), size, options);
    if (result) *result = n;
    EXPECT_EQ('#', out[size_t(size)]) << "written past the size";
    return n < 0 ? "<" + std::to_string(n) + ">" : std::string(out.data(), size_t(n));
  }
  void Text(TCLocale* loc, int item, const char* v) { ASSERT_EQ(1, TCSetLocaleTextInfo(loc, item, v, -1, 0)); }
  void Num(TCLocale* loc, int item, int v) { ASSERT_EQ(1, TCSetLocaleNumInfo(loc, item, v)); }
  // A plain layout to vary: "$", grouping "3;0", two digits, signs "" and "-".
  void Plain(TCLocale* loc) {
    Text(loc, 64, "$");
    Text(loc, 66, ".");
    Text(loc, 67, ",");
    Text(loc, 68, "3;0");
    Num(loc, 69, 2);
    Text(loc, 71, "");
    Text(loc, 72, "-");
  }
};

TEST_F(CurrencyFormatTest, UnitedStatesValues) {
  // The English territory's values, with the negative sign as parentheses.
  Num(en, 78, 0);
  EXPECT_EQ("$1,234.50", Money(en, 1234.5, 64, 0x01));
  EXPECT_EQ("USD1,234.50", Money(en, 1234.5, 64, 0x41));
  EXPECT_EQ("($1,234.50)", Money(en, -1234.5));
  EXPECT_EQ("-$1,234.50", Money(en, -1234.5, 64, 0x01));  // the territory's own position 3
  EXPECT_EQ("$1.99", Money(en, 1.999, 64, 0x01));  // cut, not rounded
  EXPECT_EQ("$0.00", Money(en, -0.0, 64, 0x01));   // -0.0 takes the positive values
  EXPECT_EQ("$inf.00", Money(en, HUGE_VAL, 64, 0x01));  // no stray bytes for a non-finite amount
  EXPECT_EQ(0, en->lastError);
}

struct LayoutCase {
  const char* name;
  int position, precedes, space;
  double amount;
  const char* text;
};

TEST_F(CurrencyFormatTest, SignPositionsAndSymbolPlacement) {
  const LayoutCase cases[] = {
      {"paren-before", 0, 1, 0, -1234.5, "($1,234.50)"}, {"paren-after-space", 0, 0, 1, -1234.5, "(1,234.50 $)"},
      {"p1-before", 1, 1, 0, -12, "-$12.00"},            {"p1-after-space", 1, 0, 1, -12, "-12.00 $"},
      {"p2-before-space", 2, 1, 1, -12, "$ 12.00-"},     {"p2-after-space", 2, 0, 1, -12, "12.00 $-"},
      {"p3-before", 3, 1, 0, -12, "-$12.00"},            {"p3-after", 3, 0, 0, -12, "12.00-$"},
      {"p3-after-space", 3, 0, 1, -12, "12.00 -$"},      {"p4-before", 4, 1, 0, -12, "$-12.00"},
      {"p4-before-space", 4, 1, 1, -12, "$- 12.00"},     {"p4-after", 4, 0, 0, -12, "12.00$-"},
  };
  Plain(en);
  for (const auto& c : cases) {
    Num(en, 78, c.position);
    Num(en, 75, c.precedes);
    Num(en, 76, c.space);
    EXPECT_EQ(c.text, Money(en, c.amount)) << c.name;
  }
  // The positive values: sign "+" at position 1, symbol after with a space; position 0 puts a
  // positive amount in parentheses.
  Text(en, 71, "+");
  Num(en, 77, 1);
  Num(en, 73, 0);
  Num(en, 74, 1);
  EXPECT_EQ("+12.00 $", Money(en, 12));
  Num(en, 77, 0);
  EXPECT_EQ("(12.00 $)", Money(en, 12));
}

TEST_F(CurrencyFormatTest, FractionDigitsAndGrouping) {
  Plain(en);
  Num(en, 73, 1);
  Num(en, 74, 0);
  Num(en, 77, 1);
  Num(en, 69, 0);
  EXPECT_EQ("$5.", Money(en, 5));
  Num(en, 69, 8);
  EXPECT_EQ("$1.12345600", Money(en, 1.123456));
  Num(en, 69, 2);
  Text(en, 68, "3;2;0");
  EXPECT_EQ("$12,34,567.00", Money(en, 1234567));
  Text(en, 68, "0");
  EXPECT_EQ("$1234567.00", Money(en, 1234567));
}

TEST_F(CurrencyFormatTest, CutOutputsOptionsAndCharacterMode) {
  int n;
  EXPECT_EQ("$1,", Money(en, 1234.5, 3, 0x01, &n));
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  EXPECT_EQ("$1,234.50", Money(en, 1234.5, 9, 0x01));  // exactly full
  EXPECT_EQ(0, en->lastError);
  EXPECT_EQ("$1,234.5", Money(en, 1234.5, 8, 0x01));  // one short
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  EXPECT_EQ(std::string("$1,234.50\0", 10), Money(en, 1234.5, 10, 0x09, &n));
  EXPECT_EQ(10, n);
  EXPECT_EQ(0, en->lastError);
  Num(en, 78, 0);
  EXPECT_EQ(std::string("(\0", 2), Money(en, -1, 2, 0x08));
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  char out[8] = "#######";
  EXPECT_EQ(-1, TCCurrencyToString(en, 5, out, 8, 0x02));
  EXPECT_EQ(TCE_BADARG, en->lastError);
  EXPECT_EQ('#', out[0]);
  EXPECT_EQ(-1, TCCurrencyToStringW(en, 5, nullptr, 8, 0x80));
  EXPECT_EQ(0, TCCurrencyToString(en, 5, out, 0, 0));
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  EXPECT_EQ(0, TCCurrencyToString(en, 5, out, 0, 0x4002));  // size 0 comes first in character mode
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  // Character mode: four places with the terminator hold three characters.
  std::vector<char> c(32, '#');
  EXPECT_EQ(4, TCCurrencyToString(en, 1234.5, c.data(), 4, 0x4009));
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  EXPECT_EQ(std::string("$1,\0", 4), std::string(c.data(), 4));
  EXPECT_EQ(9, TCCurrencyToString(en, 1234.5, c.data(), 32, 0x4001));
  EXPECT_EQ(0, en->lastError);
}

TEST_F(CurrencyFormatTest, SignAndSymbolRooms) {
  Plain(en);
  Num(en, 75, 1);
  Num(en, 78, 1);
  Text(en, 72, "minus");
  EXPECT_EQ("min$1.00", Money(en, -1));  // the plain form keeps three bytes of the sign
  char16_t u[32];
  int n = TCCurrencyToStringU(en, -1, u, 32, 0);
  EXPECT_EQ(u"minus$1.00", std::u16string(u, size_t(n)));
  Text(en, 64, "EUR!");
  uint32_t w[32];
  n = TCCurrencyToStringW(en, -1, w, 32, 0);
  const std::string wide = "minEUR1.00";  // the W form keeps three characters of each
  EXPECT_EQ(std::vector<uint32_t>(wide.begin(), wide.end()), std::vector<uint32_t>(w, w + n));
}

TEST_F(CurrencyFormatTest, WorkAreaIsBounded) {
  Plain(en);
  Text(en, 68, "1;0");
  Num(en, 69, 900);
  std::vector<char> out(4000, '#');
  const int n = TCCurrencyToString(en, 1e300, out.data(), 4000, 0);
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  EXPECT_LE(n, 513);
  EXPECT_EQ("$1,0,0", std::string(out.data(), 6));
  EXPECT_EQ('#', out[size_t(n)]);
}

TEST_F(CurrencyFormatTest, FormsAgreeAndTheProcessLocaleDoesNotMatter) {
  const double amounts[] = {0, 7.25, -1234567.891, 1e15, -0.01};
  for (double v : amounts) {
    for (uint32_t o : {0x01u, 0x41u}) {
      const std::string plain = Money(en, v, 64, o);
      char16_t u[64];
      const int nu = TCCurrencyToStringU(en, v, u, 64, o | 0x4000);
      EXPECT_EQ(std::u16string(plain.begin(), plain.end()), std::u16string(u, size_t(nu))) << v;
      uint32_t w[64];
      const int nw = TCCurrencyToStringW(en, v, w, 64, o);
      EXPECT_EQ(std::vector<uint32_t>(plain.begin(), plain.end()), std::vector<uint32_t>(w, w + nw)) << v;
      char e[64];
      const int ne = TCCurrencyToStringEx(en, v, e, 1, 64, o);  // no shift states: the plain form
      EXPECT_EQ(plain, std::string(e, size_t(ne))) << v;
    }
  }
  Num(en, 78, 0);
  const std::string before = Money(en, -1234.75);
  nlstest::DecimalCommaLocale comma(LC_NUMERIC, YLG_GLIBC_LOCPATH);
  ASSERT_TRUE(comma.Active());
  EXPECT_EQ("($1,234.75)", Money(en, -1234.75));
  EXPECT_EQ(before, Money(en, -1234.75));
}

TEST_F(CurrencyFormatTest, EbcdicAndShiftStates) {
  Plain(eb);
  Text(eb, 64, "\x5B");  // '$' in the EBCDIC family
  Text(eb, 66, "\x4B");
  Text(eb, 67, "\x6B");
  Text(eb, 72, "\x60");
  Num(eb, 75, 1);
  Num(eb, 76, 0);
  Num(eb, 78, 0);
  char e[64];
  int n = TCCurrencyToString(eb, -12, e, 64, 0);
  EXPECT_EQ(std::string("\x4D\x5B\xF1\xF2\x4B\xF0\xF0\x5D"), std::string(e, size_t(n)));
  uint32_t w[64];
  n = TCCurrencyToStringW(eb, -12, w, 64, 0);
  EXPECT_EQ(std::vector<uint32_t>({0x4D, 0x5B, 0xF1, 0xF2, 0x4B, 0xF0, 0xF0, 0x5D}), std::vector<uint32_t>(w, w + n));
  // From state 1 the output first returns to single-byte mode, then the sign.
  Num(eb, 78, 1);
  const char si = char(TCCpSI(eb->codePage)), so = char(TCCpSO(eb->codePage));
  n = TCCurrencyToStringEx(eb, -12, e, 1, 64, 0);
  EXPECT_EQ(std::string(1, si) + "\x60\x5B\xF1\xF2\x4B\xF0\xF0", std::string(e, size_t(n)));
  n = TCCurrencyToStringEx(eb, -12, e, 0, 64, 0);
  EXPECT_EQ(std::string("\x60\x5B\xF1\xF2\x4B\xF0\xF0"), std::string(e, size_t(n)));
  // A double-byte symbol after the amount: shifted out and back in before the terminator; with
  // no room for the shift-in byte the double-byte character gives way.
  const int dbw = TCCpMaxWidth(eb->codePage);
  ASSERT_EQ(2, dbw);
  const std::string dbSymbol = std::string(1, so) + "\x42\xC1" + std::string(1, si);
  Text(eb, 64, dbSymbol.c_str());
  Num(eb, 75, 0);
  Num(eb, 78, 1);
  n = TCCurrencyToStringEx(eb, -12, e, 0, 64, 0x08);
  const std::string full = std::string("\x60\xF1\xF2\x4B\xF0\xF0") + so + "\x42\xC1" + si + '\0';
  EXPECT_EQ(full, std::string(e, size_t(n)));
  EXPECT_EQ(0, eb->lastError);
  std::vector<char> small(16, '#');
  n = TCCurrencyToStringEx(eb, -12, small.data(), 0, 10, 0x08);  // room for all but the shift-in byte
  EXPECT_EQ(TCE_TOOSMALL, eb->lastError);
  EXPECT_EQ(std::string("\x60\xF1\xF2\x4B\xF0\xF0", 6) + '\0', std::string(small.data(), size_t(n)));
  EXPECT_EQ('#', small[10]);
  // Character mode: shift bytes are no characters.
  n = TCCurrencyToStringEx(eb, -12, e, 0, 64, 0x4000);
  EXPECT_EQ(7, n);
}

}  // namespace
