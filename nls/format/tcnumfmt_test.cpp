// Number formatting: the grouping rule, signs, cut outputs and bad options, the fraction of
// doubles, and the U, W, Ex and EBCDIC forms against the plain text.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "nls/testing/decimal_comma.h"
#include "nls/testing/nls_testing.h"
#include "tests/support/scoped.h"

namespace {

class NumberFormatTest : public nlstest::CodePageLocales {
 protected:
  std::string Long(TCLocale* loc, int32_t v, int size = 64, uint32_t options = 0, int* result = nullptr) {
    // Eight spare '#' bytes follow the size, so nothing past the returned count is ever taken into
    // the string.
    std::vector<char> out(size_t(size) + 8, '#');
    const int n = TCLongToString(loc, v, out.data(), size, options);
    if (result) *result = n;
    // Negative returns become "<-1>", letting errors compare as strings beside normal text.
    return n < 0 ? "<" + std::to_string(n) + ">" : std::string(out.data(), size_t(n));
  }
  std::string Double(TCLocale* loc, double v, int size = 64, uint32_t options = 0) {
    std::vector<char> out(size_t(size) + 8, '#');
    const int n = TCDoubleToString(loc, v, out.data(), size, options);
    return n < 0 ? "<" + std::to_string(n) + ">" : std::string(out.data(), size_t(n));
  }
  void Grouping(TCLocale* loc, const char* g) { ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 62, g, -1, 0)); }
};

struct GroupCase {
  const char* grouping;
  int32_t value;
  const char* text;
};

TEST_F(NumberFormatTest, GroupingRule) {
  const GroupCase cases[] = {
      {"3;0", 1234567, "1,234,567"},     {"3", 1234567, "1234,567"},       {"3;2;0", 1234567, "12,34,567"},
      {"3;2", 1234567, "12,34,567"},     {"3;2", 123456789, "1234,56,789"}, {"0;3", 1234567, "1234567"},
      {"3;0", 999, "999"},               {"3;0", 0, "0"},                   {"1;0", 1234, "1,2,3,4"},
      {"3;x;0", 1234567, "1234,567"},
  };
  for (const auto& c : cases) {
    Grouping(en, c.grouping);
    EXPECT_EQ(c.text, Long(en, c.value)) << c.grouping << " " << c.value;
  }
}

TEST_F(NumberFormatTest, LongSignsCutsAndOptions) {
  int n;
  EXPECT_EQ("1,234,567", Long(en, 1234567, 64, 0, &n));
  EXPECT_EQ(9, n);
  // The terminator is counted in the return, giving 10 for nine visible characters.
  EXPECT_EQ(std::string("1,234,567\0", 10), Long(en, 1234567, 64, 0x08, &n));
  // INT32_MIN formats through its unsigned magnitude, with the sign added in front.
  EXPECT_EQ("-2,147,483,648", Long(en, INT32_MIN));
  EXPECT_EQ("4,294,967,295", Long(en, -1, 64, 0x80));
  // Size 3 keeps only the leading "123" of "123,456" and reports TCE_TOOSMALL.
  EXPECT_EQ("123", Long(en, 123456, 3, 0, &n));
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  EXPECT_EQ(std::string("\0", 1), Long(en, 5, 1, 0x08, &n));
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  // "-1" exactly fills size 2, so it is no error and lastError is cleared.
  EXPECT_EQ("-1", Long(en, -1, 2));
  EXPECT_EQ(0, en->lastError);
  EXPECT_EQ("1,234,567", Long(en, 1234567, 9));  // exactly full
  EXPECT_EQ(0, en->lastError);
  EXPECT_EQ("1,234,56", Long(en, 1234567, 8));  // one short
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  char out[8] = "#######";
  // 0x02 is not allowed, so the call returns -1 and leaves out untouched.
  EXPECT_EQ(-1, TCLongToString(en, 5, out, 8, 0x02));
  EXPECT_EQ(TCE_BADARG, en->lastError);
  EXPECT_EQ('#', out[0]);
  // 0x80 is allowed for longs but not for doubles, so the double call fails.
  EXPECT_EQ(-1, TCDoubleToString(en, 5, out, 8, 0x80));
  EXPECT_EQ(0, TCLongToString(en, 5, out, 0, 0));
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  // Every character here is one byte, so the character count equals the byte count.
  EXPECT_EQ("1,234", Long(en, 1234, 64, 0x4000));  // character mode
}

// Changed values are read where the handle keeps them; option 0x01 still gives the
// territory's built-in values beside them, in every form.
TEST_F(NumberFormatTest, ChangedItemsAndBuiltInValues) {
  Grouping(en, "1;0");
  ASSERT_EQ(1, TCSetLocaleTextInfo(en, 60, "'", -1, 0));
  ASSERT_EQ(1, TCSetLocaleTextInfo(en, 59, ",", -1, 0));
  struct Case {
    uint32_t options;
    std::string longText, doubleText;
  };
  // With options 0 the changed separator (') and point (,) apply; with 0x01 the built-in "," and
  // "." return, along with the built-in grouping.
  for (const Case& c : {Case{0x00, "-1'2'3'4", "1'2'3'4,50"}, Case{0x01, "-1,234", "1,234.50"}}) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(c.longText, Long(en, -1234, 64, c.options));
    EXPECT_EQ(c.doubleText, Double(en, 1234.5, 64, c.options));
    char16_t u[64];
    int n = TCLongToStringU(en, -1234, u, 64, c.options);
    EXPECT_EQ(std::u16string(c.longText.begin(), c.longText.end()), std::u16string(u, size_t(n > 0 ? n : 0)));
    n = TCDoubleToStringU(en, 1234.5, u, 64, c.options);
    EXPECT_EQ(std::u16string(c.doubleText.begin(), c.doubleText.end()), std::u16string(u, size_t(n > 0 ? n : 0)));
    uint32_t w[64];
    n = TCLongToStringW(en, -1234, w, 64, c.options);
    EXPECT_EQ(std::vector<uint32_t>(c.longText.begin(), c.longText.end()), std::vector<uint32_t>(w, w + (n > 0 ? n : 0)));
  }
}

TEST_F(NumberFormatTest, DoublesCutTheirFraction) {
  ASSERT_EQ(2, TCGetLocaleNumInfo(en, 63, 0));
  EXPECT_EQ("1,234.50", Double(en, 1234.5));
  EXPECT_EQ("-0.50", Double(en, -0.5));
  EXPECT_EQ("1.23", Double(en, 1.239));
  // Size 7 leaves room for all but the final fraction digit.
  EXPECT_EQ("1,234.5", Double(en, 1234.5, 7));  // room for all but the last fraction digit
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  ASSERT_EQ(1, TCSetLocaleNumInfo(en, 63, 8));
  EXPECT_EQ("1.12345600", Double(en, 1.123456));
  ASSERT_EQ(1, TCSetLocaleNumInfo(en, 63, 0));
  EXPECT_EQ("12.", Double(en, 12));
  // A process whose C locale writes a decimal comma gets the same text.
  ASSERT_EQ(1, TCSetLocaleNumInfo(en, 63, 2));
  const std::string before = Double(en, 1234.75);
  // The guard switches the process's LC_NUMERIC to a decimal-comma locale; the output must stay
  // the same.
  nlstest::DecimalCommaLocale comma(LC_NUMERIC, YLG_GLIBC_LOCPATH);
  ASSERT_TRUE(comma.Active());
  EXPECT_EQ("1,234.75", Double(en, 1234.75));
  EXPECT_EQ(before, Double(en, 1234.75));
}

TEST_F(NumberFormatTest, WorkAreaIsBounded) {
  Grouping(en, "1;0");
  ASSERT_EQ(1, TCSetLocaleNumInfo(en, 63, 900));
  std::vector<char> out(4000, '#');
  // 1e300 with one-digit groups and 900 fraction digits is wider than the work area, so the test
  // expects exactly 512 units and TCE_TOOSMALL.
  const int n = TCDoubleToString(en, 1e300, out.data(), 4000, 0);
  EXPECT_EQ(TCE_TOOSMALL, en->lastError);
  EXPECT_EQ(512, n);
  EXPECT_EQ("1,0,0", std::string(out.data(), 5));
  EXPECT_EQ('#', out[size_t(n)]);
}

TEST_F(NumberFormatTest, UnitWideExAndEbcdicFormsMatchThePlainText) {
  const int32_t values[] = {0, 7, -1234567, INT32_MIN, INT32_MAX};
  for (int32_t v : values) {
    const std::string plain = Long(en, v);
    char16_t u[64];
    // Character mode has no effect on the U form, so nu counts UTF-16 units, just as the plain
    // form counts bytes.
    const int nu = TCLongToStringU(en, v, u, 64, 0x4000);
    EXPECT_EQ(std::u16string(plain.begin(), plain.end()), std::u16string(u, size_t(nu)));
    uint32_t w[64];
    const int nw = TCLongToStringW(en, v, w, 64, 0);
    EXPECT_EQ(std::vector<uint32_t>(plain.begin(), plain.end()), std::vector<uint32_t>(w, w + nw));
    char e[64];
    // en has no shift states, so a start state of 1 adds no shift-in byte.
    const int ne = TCLongToStringEx(en, v, e, 1, 64, 0);  // no shift states: the state is ignored
    EXPECT_EQ(plain, std::string(e, size_t(ne)));
  }
  // EBCDIC: digits 0xF0.., minus 0x60; the Ex form from state 1 starts with the shift-in byte.
  char e[64];
  int n = TCLongToString(eb, -12, e, 64, 0);
  EXPECT_EQ(std::string("\x60\xF1\xF2"), std::string(e, size_t(n)));
  n = TCLongToStringEx(eb, 12, e, 1, 64, 0);
  EXPECT_EQ(std::string(1, char(TCCpSI(eb->codePage))) + "\xF1\xF2", std::string(e, size_t(n)));
  n = TCLongToStringEx(eb, 12, e, 0, 64, 0);
  EXPECT_EQ(std::string("\xF1\xF2"), std::string(e, size_t(n)));
  // From state 1, size 1 has no room for the shift-in byte plus a digit, so the call returns 0.
  EXPECT_EQ(0, TCLongToStringEx(eb, 12, e, 1, 1, 0));
  EXPECT_EQ(TCE_TOOSMALL, eb->lastError);
  n = TCDoubleToStringEx(eb, 1.5, e, 1, 64, 0x4000);  // characters: the shift byte is none
  // The shift-in byte is not counted, leaving the leading "1", the point and the fraction digits.
  EXPECT_EQ(2 + TCGetLocaleNumInfo(eb, 63, 0), n);  // "1", the point, the fraction digits
  uint32_t w[64];
  n = TCLongToStringW(eb, -12, w, 64, 0);
  EXPECT_EQ(std::vector<uint32_t>({0x60, 0xF1, 0xF2}), std::vector<uint32_t>(w, w + n));
  char16_t u[64];
  n = TCLongToStringU(eb, -12, u, 64, 0);
  // The U form uses the Unicode family whatever the locale's code page, so EBCDIC gives plain
  // "-12".
  EXPECT_EQ(u"-12", std::u16string(u, size_t(n)));
}

}  // namespace
