// Number reading: the readers' edge cases as tables, TCStringToLong against strtoll and
// TCStringToDouble against strtod over generated texts, monetary signs, other scripts' digits,
// errors, and every form and family against the plain result, also under a decimal-comma
// C locale.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nls/format/internal/tcnumscan.h"
#include "nls/testing/decimal_comma.h"
#include "nls/testing/nls_testing.h"
#include "tests/support/scoped.h"

namespace {

// Result of one reader call: the value widened to double so integer and floating readers share one
// shape, the end as units consumed from the start of the text, and the locale's error taken right
// after the call.
struct Read {
  double value;
  int end;
  int error;
};

// One row of the integer table: value is what the reader must return after truncation to int32_t,
// and end is the count of bytes it must consume.
struct LongCase {
  const char* name;
  const char* text;
  int base;
  uint32_t flags;
  int64_t value;
  int end;
};

// English: the group separator is the comma, the decimal point the full stop.
const LongCase kLongCases[] = {
    {"hex-after-blanks-base16", "  -0x1F", 16, 0, -31, 7},
    {"hex-after-blanks-base0", "  -0x1F", 0, 0, -31, 7},
    {"octal-by-prefix", "017", 0, 0, 15, 3},
    {"nine-is-no-octal", "09", 0, 0, 0, 1},
    {"bare-hex-prefix", "0x", 0, 0, 0, 2},
    {"zero-then-question", "0?", 0, 0, 0, 1},
    {"zero-alone-base16", "0", 16, 0, 0, 1},
    {"grouped", "1,234", 10, 0, 1234, 5},
    {"separators-in-a-row", "1,,2", 10, 0, 12, 4},
    {"separator-at-the-end", "12,", 10, 0, 12, 3},
    {"separator-first", ",5", 10, 0, 0, 0},
    {"overflow-saturates", "4294967296", 10, 0, INT32_MAX, 9},
    {"overflow-unsigned", "4294967296", 10, 0x80, int32_t(0xFFFFFFFF), 9},
    {"largest-unsigned", "4294967295", 10, 0x80, int32_t(0xFFFFFFFF), 10},
    {"largest", "2147483647", 10, 0, INT32_MAX, 10},
    {"smallest", "-2147483648", 10, 0, INT32_MIN, 10},
    {"below-smallest", "-2147483649", 10, 0, INT32_MIN, 10},
    {"unsigned-minus", "-5", 10, 0x80, 0, 0},
    {"unsigned-plus", "+5", 10, 0x80, 5, 2},
    {"blank-not-taken", "12 ", 10, 0, 12, 2},
    {"lone-plus", "+", 10, 0, 0, 1},
    {"blank-after-sign", "- 5", 10, 0, 0, 1},
    {"two-signs", "+-5", 10, 0, 0, 1},
    {"empty", "", 10, 0, 0, 0},
    {"only-blanks", " \t ", 10, 0, 0, 3},
    {"base36-both-cases", "zZ", 36, 0, 35 * 36 + 35, 2},
    {"digit-above-base", "19", 8, 0, 1, 1},
    {"hex-without-prefix", "fF", 16, 0, 255, 2},
    {"base2", "-1011", 2, 0, -11, 5},
    {"base36-x-is-a-digit", "0x1", 36, 0, 33 * 36 + 1, 3},
};

// One row of the floating table, read with flags 0; end is in bytes, so "1e3" expecting end 1
// means the reader stopped before the E.
struct DoubleCase {
  const char* name;
  const char* text;
  double value;
  int end;
};

// The exponent is taken only after a fraction: in "1e3" the E is a letter digit of value 14, which
// the integer state neither accepts nor treats as a marker, so only "1" is read.
const DoubleCase kDoubleCases[] = {
    {"exponent-needs-a-point", "1e3", 1, 1},
    {"exponent", "1.5E3", 1500, 5},
    {"point-then-exponent", "1.e3", 1000, 4},
    {"leading-point", ".5", 0.5, 2},
    {"negative-leading-point", "-.5", -0.5, 3},
    {"d-marker", "1.5D2", 150, 5},
    {"separator-in-the-fraction", "1.2,3", 1.2, 3},
    {"separators-in-a-row", "1,,2", 1, 2},
    {"grouped", "1,234.5", 1234.5, 7},
    {"negative-exponent", "2.5e-2", 0.025, 6},
    {"blanks-then-sign", "  -3.25", -3.25, 7},
    {"marker-alone", "1.5E", 1.5, 4},
    {"point-alone", ".", 0, 1},
    {"blank-after-sign", "- 1", 0, 1},
    {"no-number", "x", 0, 0},
    {"zero-huge-exponent", "0.0E400", 0, 7},
    {"exponent-digits-without-end", "1.0E-99999999999999999999", 0, 25},
    {"twelve-digit-fraction", "3.141592653589", 3.141592653589, 14},
};

// Runs against the code-page locales of the base fixture (en, ja, eb) plus a locale opened from
// "Japanese.IBM939", which the form-agreement and text-information tests compare with eb.
class NumberReadTest : public nlstest::CodePageLocales {
 protected:
  // The base fixture is set up first; a null IBM939 locale ends the test at once through
  // ASSERT_TRUE.
  void SetUp() override {
    CodePageLocales::SetUp();
    e939 = TCGetLocale("Japanese.IBM939", 0, nullptr);
    ASSERT_TRUE(e939);
  }
  // The extra locale is released before the base fixture tears down, the reverse of SetUp.
  void TearDown() override {
    TCReleaseLocale(e939, 0);
    CodePageLocales::TearDown();
  }

  // The end is turned into units by dividing the byte distance by the unit size, so a char16_t
  // reader stopping after three units gives 6 / 2 = 3; TCGetError is read inside Done, after the
  // reader has returned.
  static Read Done(TCLocale* loc, double v, const void* end, const void* start, size_t unit) {
    return {v, int((static_cast<const char*>(end) - static_cast<const char*>(start)) / ptrdiff_t(unit)),
            TCGetError(loc)};
  }
  // The length is always passed as s.size(), so the readers never rely on a terminator; the
  // int32_t result is widened to double only for the shared Read shape.
  Read Long(TCLocale* loc, const std::string& s, int base, uint32_t flags = 0) {
    const char* end = nullptr;
    const int32_t v = TCStringToLong(loc, s.data(), int(s.size()), &end, base, flags);
    return Done(loc, v, end, s.data(), 1);
  }
  Read Double(TCLocale* loc, const std::string& s, uint32_t flags = 0) {
    const char* end = nullptr;
    const double v = TCStringToDouble(loc, s.data(), int(s.size()), &end, flags);
    return Done(loc, v, end, s.data(), 1);
  }
  // The U and W helpers mirror the byte helpers; only the unit type and the divisor given to Done
  // change.
  Read LongU(TCLocale* loc, const std::u16string& s, int base, uint32_t flags = 0) {
    const char16_t* end = nullptr;
    const int32_t v = TCStringToLongU(loc, s.data(), int(s.size()), &end, base, flags);
    return Done(loc, v, end, s.data(), 2);
  }
  Read DoubleU(TCLocale* loc, const std::u16string& s, uint32_t flags = 0) {
    const char16_t* end = nullptr;
    const double v = TCStringToDoubleU(loc, s.data(), int(s.size()), &end, flags);
    return Done(loc, v, end, s.data(), 2);
  }
  Read LongW(TCLocale* loc, const std::vector<uint32_t>& s, int base, uint32_t flags = 0) {
    const uint32_t* end = nullptr;
    const int32_t v = TCStringToLongW(loc, s.data(), int(s.size()), &end, base, flags);
    return Done(loc, v, end, s.data(), 4);
  }
  Read DoubleW(TCLocale* loc, const std::vector<uint32_t>& s, uint32_t flags = 0) {
    const uint32_t* end = nullptr;
    const double v = TCStringToDoubleW(loc, s.data(), int(s.size()), &end, flags);
    return Done(loc, v, end, s.data(), 4);
  }
  // The Ex helpers start in the given shift state and return the state at the end through
  // endState.
  Read LongEx(TCLocale* loc, const std::string& s, TCState state, int base, uint32_t flags, TCState* endState) {
    const char* end = nullptr;
    const int32_t v = TCStringToLongEx(loc, s.data(), state, int(s.size()), &end, endState, base, flags);
    return Done(loc, v, end, s.data(), 1);
  }
  Read DoubleEx(TCLocale* loc, const std::string& s, TCState state, uint32_t flags, TCState* endState) {
    const char* end = nullptr;
    const double v = TCStringToDoubleEx(loc, s.data(), state, int(s.size()), &end, endState, flags);
    return Done(loc, v, end, s.data(), 1);
  }

  // English text in another locale's code page.
  std::string In(TCLocale* loc, const std::string& s) {
    // Empty text is returned at once, without calling the converter.
    if (s.empty()) return s;
    // On a failed conversion the failure is recorded and an empty string is returned rather than a
    // negative length.
    std::vector<char> out(s.size() * 4 + 8);
    const int n = TCConvertString(loc, out.data(), int(out.size()), en, s.data(), int(s.size()), 0);
    EXPECT_GE(n, 0) << s;
    return std::string(out.data(), size_t(n < 0 ? 0 : n));
  }
  // Makes one UTF-16 unit from each byte of s; the tables are ASCII, so each unit equals its
  // character.
  static std::u16string Units(const std::string& s) { return std::u16string(s.begin(), s.end()); }
  // Each byte goes through uint8_t, so bytes above 0x7F become values 0x80 to 0xFF instead of
  // sign-extended negatives.
  static std::vector<uint32_t> Values(const std::string& s) {
    std::vector<uint32_t> v;
    for (char c : s) v.push_back(uint8_t(c));
    return v;
  }

  // Every row must also leave the error at 0: saturation, a bad digit or no number at all is a
  // short read, not an error.
  void CheckLongTable() {
    for (const auto& c : kLongCases) {
      const Read r = Long(en, c.text, c.base, c.flags);
      // Unsigned rows expect the 32-bit pattern, so int32_t(0xFFFFFFFF) means -1 returned for
      // "4294967295" under flag 0x80.
      EXPECT_EQ(double(int32_t(c.value)), r.value) << c.name;
      EXPECT_EQ(c.end, r.end) << c.name;
      EXPECT_EQ(0, r.error) << c.name;
    }
  }
  // EXPECT_DOUBLE_EQ allows the four-ulp tolerance of gtest; exact agreement is checked elsewhere
  // for integral texts.
  void CheckDoubleTable() {
    for (const auto& c : kDoubleCases) {
      const Read r = Double(en, c.text);
      EXPECT_DOUBLE_EQ(c.value, r.value) << c.name;
      EXPECT_EQ(c.end, r.end) << c.name;
      EXPECT_EQ(0, r.error) << c.name;
    }
  }
  // Sets a locale text item from a NUL-terminated string, length -1, and asserts the call returns
  // 1.
  void Text(TCLocale* loc, int item, const char* v) { ASSERT_EQ(1, TCSetLocaleTextInfo(loc, item, v, -1, 0)); }

  TCLocale* e939 = nullptr;
};

TEST_F(NumberReadTest, IntegerReaderCases) { CheckLongTable(); }

TEST_F(NumberReadTest, FloatingPointReaderCases) {
  CheckDoubleTable();
  // "-0" keeps its sign: the minus sets the sign to -1 and the value is -1 * 0, which is -0.0.
  EXPECT_TRUE(std::signbit(Double(en, "-0").value));
}

// Base 1 is skipped because the reader rejects it with an error, as BadBaseAndFlags shows; the
// fixed seed makes the texts the same on every run.
TEST_F(NumberReadTest, IntegersEqualStrtollClampedOverGeneratedTexts) {
  std::mt19937 rng(7);
  const char* digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char* blanks[] = {"", " ", "\t", "  \t"};
  const char* signs[] = {"", "+", "-"};
  int compared = 0;
  for (int base = 0; base <= 36; ++base) {
    if (base == 1) continue;
    for (int i = 0; i < 600; ++i) {
      std::string s = blanks[rng() % 4];
      s += signs[rng() % 3];
      int digitBase = base ? base : 10;
      // A hexadecimal prefix is added only where strtoll also accepts one (base 0 or 16), and then
      // the digits are drawn in base 16.
      if ((base == 0 || base == 16) && rng() % 3 == 0) {
        s += rng() % 2 ? "0x" : "0X";
        digitBase = 16;
      } else if (base == 0 && rng() % 3 == 0) {
        s += "0";
        digitBase = 8;
      }
      // Every fifth text gets up to 14 digits so that values outside the 32-bit range come up in
      // the larger bases; the others get up to 8.
      const int n = 1 + int(rng() % (i % 5 == 0 ? 14 : 8));
      for (int k = 0; k < n; ++k) {
        const int d = int(rng() % uint32_t(digitBase));
        // Letter digits are drawn in either case: index d + 26 moves from the small letters to the
        // capitals, so d = 10 gives 'A'.
        s += d >= 10 && rng() % 2 ? digits[d + 26] : digits[d];
      }
      if (rng() % 4 == 0) s += " z9";  // something after the number
      errno = 0;
      char* cend = nullptr;
      const long long want = std::strtoll(s.c_str(), &cend, base);
      // The reader saturates, so strtoll's 64-bit value is clamped to the int32_t range, for
      // example 4294967296 to INT32_MAX.
      const int64_t clamped = want > INT32_MAX ? INT32_MAX : want < INT32_MIN ? INT32_MIN : want;
      const Read r = Long(en, s, base);
      ASSERT_EQ(double(clamped), r.value) << "base " << base << " '" << s << "'";
      // Where the value saturates the reader stops before the digit that overflowed.
      if (want > INT32_MIN && want <= INT32_MAX) {
        ASSERT_EQ(int(cend - s.c_str()), r.end) << "base " << base << " '" << s << "'";
        ++compared;
      }
    }
  }
  // 35 bases times 600 texts gives 21000, so at least 15000 of them must have had their end
  // compared as well.
  EXPECT_GT(compared, 15000);
}

// The distance of two doubles in units in the last place.
int64_t Ulps(double a, double b) {
  auto key = [](double x) {
    int64_t i;
    std::memcpy(&i, &x, sizeof i);
    return i < 0 ? INT64_MIN - i : i;
  };
  const int64_t d = key(a) - key(b);
  return d < 0 ? -d : d;
}

TEST_F(NumberReadTest, DoublesAreWithinAFewUlpsOfStrtod) {
  std::mt19937_64 rng(11);
  int64_t worst = 0;
  for (int i = 0; i < 20000; ++i) {
    // Integral texts below 2^53 read exactly.
    const uint64_t whole = rng() >> (11 + rng() % 50);
    std::string s = (i % 2 ? "-" : "") + std::to_string(whole);
    ASSERT_EQ(std::strtod(s.c_str(), nullptr), Double(en, s).value) << s;
    // A fraction of up to 12 digits and an exponent within the normal range.
    std::string f = std::to_string(rng() % 1000000);
    f += '.';
    for (int k = int(rng() % 12); k >= 0; --k) f += char('0' + rng() % 10);
    if (i % 3) f += "E" + std::to_string(int(rng() % 560) - 280);
    const double want = std::strtod(f.c_str(), nullptr);
    const Read r = Double(en, f);
    // The whole text must be read, since every f has a point and an exponent is accepted after the
    // fraction.
    ASSERT_EQ(int(f.size()), r.end) << f;
    const int64_t u = Ulps(want, r.value);
    // Up to 8 ulps are allowed because the reader adds each fraction digit times a power of ten
    // and rounds at each step, where strtod rounds once.
    ASSERT_LE(u, 8) << f << " " << want << " " << r.value;
    if (u > worst) worst = u;
  }
  // The worst distance is recorded as a test property for inspection.
  RecordProperty("worst_ulps", int(worst));
}

TEST_F(NumberReadTest, MonetarySignsAndSeparators) {
  // From the asserts below: with item 71 empty a plus is no sign, item 72 set to DR acts as a
  // minus, and item 67 set to an apostrophe groups digits, all only under flag 0x20.
  Text(en, 71, "");
  Text(en, 72, "DR");  // two characters, and D is also a hexadecimal digit
  Text(en, 67, "'");
  // The sign string is matched before D could be taken as a hexadecimal digit: DR then 0x12 gives
  // -18, with all 4 bytes read.
  EXPECT_EQ(-18, Long(en, "DR12", 16, 0x20).value);
  EXPECT_EQ(4, Long(en, "DR12", 16, 0x20).end);
  EXPECT_EQ(0, Long(en, "-12", 10, 0x20).value);  // the plain minus is no monetary sign
  EXPECT_EQ(0, Long(en, "+12", 10, 0x20).value);  // nor the plus when the positive sign is empty
  EXPECT_EQ(1234, Long(en, "1'234", 10, 0x20).value);
  // Without the monetary flag the apostrophe is no separator, so reading stops after the 1.
  EXPECT_EQ(1, Long(en, "1'234", 10, 0).value);
  EXPECT_EQ(-12, Long(en, "-12", 10, 0x21).value);  // the locale's own sign
  EXPECT_EQ(0, Long(en, "DR12", 10, 0x21).value);
  // The exponent's sign is the plain one also in monetary mode.
  Read r = Double(en, "DR1.5E-2", 0x20);
  EXPECT_DOUBLE_EQ(-0.015, r.value);
  EXPECT_EQ(8, r.end);
  // DR after the marker is not a sign, so reading stops after the E at 6 bytes and the value keeps
  // exponent 0: -1.5.
  r = Double(en, "DR1.5EDR2", 0x20);
  EXPECT_DOUBLE_EQ(-1.5, r.value);
  EXPECT_EQ(6, r.end);
  // A sign string takes part with at most 31 characters.
  const std::string longSign(40, '~');
  Text(en, 72, longSign.c_str());
  EXPECT_EQ(-5, Long(en, longSign.substr(0, 31) + "5", 10, 0x20).value);
  r = Long(en, longSign + "5", 10, 0x20);
  EXPECT_EQ(0, r.value);
  EXPECT_EQ(31, r.end);
  // The same 31-unit limit holds in the U and W forms.
  EXPECT_EQ(-5, LongU(en, Units(longSign.substr(0, 31) + "5"), 10, 0x20).value);
  EXPECT_EQ(-5, LongW(en, Values(longSign.substr(0, 31) + "5"), 10, 0x20).value);
}

TEST_F(NumberReadTest, OtherScriptsDigitsWithTheFoldFlag) {
  // With flag 0x10 these digits read as their decimal values; without it the first one already
  // stops the reader.
  const std::u16string arabic = u"\u0661\u0662\u0663", full = u"\uFF11\uFF12", deva = u"-\u0967\u0966";
  EXPECT_EQ(123, LongU(en, arabic, 10, 0x10).value);
  EXPECT_EQ(0, LongU(en, arabic, 10, 0).value);
  EXPECT_EQ(12, LongU(en, full, 10, 0x10).value);
  // A plain minus may be followed by folded digits: -, 1, 0 gives -10.
  EXPECT_EQ(-10, LongU(en, deva, 10, 0x10).value);
  EXPECT_DOUBLE_EQ(1.5, DoubleU(en, u"\uFF11.\uFF15", 0x10).value);
  // MS932: the full-width digits are two bytes each.
  const std::string sjis = "\x82\x50\x82\x51";
  // Both two-byte digits are consumed, so the end is 4 bytes for two characters.
  Read r = Long(ja, sjis, 10, 0x10);
  EXPECT_EQ(12, r.value);
  EXPECT_EQ(4, r.end);
  EXPECT_EQ(0, Long(ja, sjis, 10, 0).value);
  EXPECT_EQ(12, LongW(ja, {0x8250, 0x8251}, 10, 0x10).value);
  EXPECT_EQ(0, LongW(ja, {0x8250, 0x8251}, 10, 0).value);  // a two-byte value is never a digit
  // IBM930: the same digits between shift-out and shift-in; the final shift-in is no token.
  TCState st = -1;
  // The shift-out goes with the first digit, so 5 of 6 bytes are read and the text ends still in
  // state 1.
  r = LongEx(eb, "\x0E\x42\xF1\x42\xF2\x0F", 0, 10, 0x10, &st);
  EXPECT_EQ(12, r.value);
  EXPECT_EQ(5, r.end);
  EXPECT_EQ(1, st);
  // The shift-in inside the number is consumed with the single-byte digit after it, so all 4 bytes
  // are read and the end state is 0.
  r = LongEx(eb, "\x42\xF1\x0F\xF2", 1, 10, 0x10, &st);  // starting in double-byte mode
  EXPECT_EQ(12, r.value);
  EXPECT_EQ(4, r.end);
  EXPECT_EQ(0, st);
  // Without the fold flag the double-byte digit is no token, so nothing is read.
  EXPECT_EQ(0, LongEx(eb, "\x0E\x42\xF1\x0F", 0, 10, 0, &st).value);
}

TEST_F(NumberReadTest, UnitsAboveOneByte) {
  // U: a separator above 0xFF is matched; W: a two-byte value is neither separator nor digit.
  ASSERT_EQ(1, TCSetLocaleTextInfoU(en, 60, u"\u2019", -1, 0));
  // The separator set through the U call is matched as one unit above 0xFF, joining 1 and 2 into
  // 12.
  EXPECT_EQ(12, LongU(en, u"1\u20192", 10).value);
  // A unit above 0xFF is never a letter digit, though its low byte 0x32 alone would be the
  // character '2'; reading stops after the 1.
  EXPECT_EQ(1, LongU(en, u"1\u0132", 16).value);
  EXPECT_EQ(0, LongU(en, u"\u0131", 36).value);
  EXPECT_EQ(12, Long(en, "1\x92" "2", 10).value);  // the same separator in MS1252
  // In W the two-byte value is not the separator, so reading stops after the 1.
  EXPECT_EQ(1, LongW(ja, {0x31, 0x8140, 0x32}, 10).value);
  // The ideographic space is white space in every form that has it.
  EXPECT_EQ(7, LongU(en, u"\u30007", 10).value);
  EXPECT_EQ(7, LongW(ja, {0x8140, 0x37}, 10).value);
  EXPECT_EQ(7, Long(ja, "\x81\x40" "7", 10).value);
}

TEST_F(NumberReadTest, BadBaseAndFlags) {
  struct Bad {
    const char* name;
    int base;
    uint32_t flags;
    int error;
  };
  // Rows expect error 50 for a bad base and 2 for a bad flag; the last row shows the base is
  // checked before the flags.
  const Bad cases[] = {{"base-1", 1, 0, 50}, {"base-37", 37, 0, 50}, {"negative-base", -2, 0, 50},
                       {"flag-0x40", 10, 0x40, 2}, {"base-before-flags", 1, 0x40, 50}};
  for (const auto& c : cases) {
    // A rejected call reads nothing: value 0 and end 0.
    const Read r = Long(en, "12", c.base, c.flags);
    EXPECT_EQ(0, r.value) << c.name;
    EXPECT_EQ(0, r.end) << c.name;
    EXPECT_EQ(c.error, r.error) << c.name;
    EXPECT_EQ(c.error, LongU(en, u"12", c.base, c.flags).error) << c.name;
    EXPECT_EQ(c.error, LongW(en, Values("12"), c.base, c.flags).error) << c.name;
    // The Ex form must leave the starting state, 1, in endState when it rejects its arguments.
    TCState st = -1;
    const Read x = LongEx(eb, In(eb, "12"), 1, c.base, c.flags, &st);
    EXPECT_EQ(c.error, x.error) << c.name;
    EXPECT_EQ(1, st) << c.name;
  }
  // A non-null sentinel end shows that a rejected call leaves *end untouched.
  const char* end = reinterpret_cast<const char*>(1);
  EXPECT_EQ(0.0, TCStringToDouble(en, "12", 2, &end, 0x80));  // unsigned is no double flag
  EXPECT_EQ(2, TCGetError(en));
  EXPECT_EQ(reinterpret_cast<const char*>(1), end);  // the end is not written
  EXPECT_EQ(2, DoubleU(en, u"1", 0x40).error);
  // A successful call resets the error left by the previous failing call back to 0.
  Double(en, "1");
  EXPECT_EQ(0, TCGetError(en));
}

TEST_F(NumberReadTest, LengthsAndCharacterCounts) {
  const char* text = "1234";
  const char* end = nullptr;
  // Only the given 2 bytes are read, so "1234" gives 12.
  EXPECT_EQ(12, TCStringToLong(en, text, 2, &end, 10, 0));  // nothing read past the length
  EXPECT_EQ(text + 2, end);
  // Length -1 reads up to the terminator.
  EXPECT_EQ(1234, TCStringToLong(en, text, -1, &end, 10, 0));
  EXPECT_EQ(text + 4, end);
  // MS932: two characters are three bytes here.
  const char* mixed = "\x82\x50" "2" "3";
  // With 0x4000 added the length counts characters, so 2 covers the two-byte digit and the 2,
  // three bytes in all.
  EXPECT_EQ(12, TCStringToLong(ja, mixed, 2, &end, 10, 0x4010));
  EXPECT_EQ(mixed + 3, end);
  EXPECT_EQ(1, TCStringToLong(ja, mixed, 2, &end, 10, 0x10));  // two bytes: one character
  // A character cut by the length gives no token.
  EXPECT_EQ(0, TCStringToLong(ja, mixed, 1, &end, 10, 0x10));
  EXPECT_EQ(mixed, end);
  // A null end pointer is allowed.
  EXPECT_DOUBLE_EQ(2.5, TCStringToDoubleU(en, u"2.5", -1, nullptr, 0x4000));
}

// Every form and family reads what the plain reader reads from the same text.
TEST_F(NumberReadTest, EveryFormAndFamilyAgreesWithThePlainReader) {
  // The shift-in byte of eb's code page, prepended for the runs that start in state 1.
  const char si = char(TCCpSI(eb->codePage));
  auto exEnd = [](int end) { return end == 0 ? 0 : end + 1; };  // the leading shift-in goes with the first token
  for (const auto& c : kLongCases) {
    const Read p = Long(en, c.text, c.base, c.flags);
    auto same = [&](const Read& r, int end, const char* form) {
      EXPECT_EQ(p.value, r.value) << c.name << " " << form;
      EXPECT_EQ(end, r.end) << c.name << " " << form;
    };
    same(LongU(en, Units(c.text), c.base, c.flags), p.end, "U");
    same(LongW(en, Values(c.text), c.base, c.flags), p.end, "W");
    TCState st = -1;
    // On en the Ex reader behaves as the plain one and never writes endState, so st keeps -1.
    same(LongEx(en, c.text, 1, c.base, c.flags, &st), p.end, "Ex without shift states");
    EXPECT_EQ(-1, st) << c.name;
    const std::string t930 = In(eb, c.text), t939 = In(e939, c.text);
    same(LongEx(eb, t930, 0, c.base, c.flags, &st), p.end, "Ex state 0 on 930");
    EXPECT_EQ(0, st) << c.name;
    // The end state is 0 once any token was read; with nothing read the reader stays in the
    // starting state 1.
    same(LongEx(eb, si + t930, 1, c.base, c.flags, &st), exEnd(p.end), "Ex state 1 on 930");
    EXPECT_EQ(p.end ? 0 : 1, st) << c.name;
    same(LongW(eb, Values(t930), c.base, c.flags), p.end, "W on 930");
    same(Long(e939, t939, c.base, c.flags), p.end, "plain on 939");
    same(LongW(e939, Values(t939), c.base, c.flags), p.end, "W on 939");
  }
  for (const auto& c : kDoubleCases) {
    const Read p = Double(en, c.text);
    auto same = [&](const Read& r, int end, const char* form) {
      EXPECT_EQ(p.value, r.value) << c.name << " " << form;
      EXPECT_EQ(end, r.end) << c.name << " " << form;
    };
    same(DoubleU(en, Units(c.text)), p.end, "U");
    same(DoubleW(en, Values(c.text)), p.end, "W");
    TCState st = -1;
    const std::string t930 = In(eb, c.text), t939 = In(e939, c.text);
    same(DoubleEx(eb, t930, 0, 0, &st), p.end, "Ex state 0 on 930");
    same(DoubleEx(eb, si + t930, 1, 0, &st), exEnd(p.end), "Ex state 1 on 930");
    same(DoubleW(eb, Values(t930)), p.end, "W on 930");
    same(Double(e939, t939), p.end, "plain on 939");
  }
  // Code page 930's own small letters are digits only where the form honours that code page.
  const std::string ff = In(eb, "ff");
  ASSERT_NE(In(e939, "ff"), ff);
  TCState st;
  // The Ex and W forms on eb take these bytes as hexadecimal digits (255), while the plain form on
  // eb reads nothing.
  EXPECT_EQ(255, LongEx(eb, ff, 0, 16, 0, &st).value);
  EXPECT_EQ(255, LongW(eb, Values(ff), 16).value);
  EXPECT_EQ(0, Long(eb, ff, 16).value);
}

// Expected kind, digit value and length in units of one scanned token.
struct TokenCase {
  const char* name;
  const char* text;
  int kind, value, length;
};

TEST_F(NumberReadTest, ScannerTokens) {
  // A plain-form syntax for en with flags 0; the letter-digit row shows Z scans as a digit of
  // value 35.
  const tcnum::Syntax<char> s = tcnum::MakeSyntax<char>(en, tcnum::kPlain, 0, true);
  const TokenCase cases[] = {
      {"blank-run", " \t 1", TCNT_SPACE, 0, 3}, {"minus", "-1", TCNT_MINUS, 0, 1},
      {"plus", "+", TCNT_PLUS, 0, 1},           {"separator", ",", TCNT_GROUP, 0, 1},
      {"point", ".5", TCNT_POINT, 0, 1},        {"letter-digit", "Z", TCNT_DIGIT, 35, 1},
      {"digit", "7", TCNT_DIGIT, 7, 1},         {"none", "?", TCNT_NONE, 0, 0},
      {"empty", "", TCNT_NONE, 0, 0},
  };
  for (const auto& c : cases) {
    TCNumToken t;
    EXPECT_EQ(c.kind, TCScanNumberToken(en, &s, c.text, int(std::strlen(c.text)), &t)) << c.name;
    EXPECT_EQ(c.value, t.value) << c.name;
    EXPECT_EQ(c.length, t.length) << c.name;
  }
  // Ex: the shift-out goes with the character after it; a lone shift byte is no token.
  const tcnum::Syntax<char> x = tcnum::MakeSyntax<char>(eb, tcnum::kEx, 0x10, true);
  TCNumToken t;
  // The shift-out, counted in the length of 3, goes with the following double-byte digit, and the
  // token ends in state 1.
  EXPECT_EQ(TCNT_DIGIT, TCScanNumberTokenEx(eb, &x, "\x0E\x42\xF1", 0, 3, &t));
  EXPECT_EQ(3, t.length);
  EXPECT_EQ(1, t.state);
  EXPECT_EQ(TCNT_NONE, TCScanNumberTokenEx(eb, &x, "\x0E", 0, 1, &t));
  // Starting in state 1 with only one byte left cuts the two-byte character, so there is no token.
  EXPECT_EQ(TCNT_NONE, TCScanNumberTokenEx(eb, &x, "\x42\xF1", 1, 1, &t));  // cut by the length
  // The state machine: "-1.5E2" step by step, then a second point stops it.
  TCDoubleParse d;
  // Trace: minus sets sign -1; 1 gives mantissa 1; the point starts the fraction; 5 adds 5 * 10^-1
  // for 1.5; digit value 14 (E) becomes the marker; 2 is the exponent.
  const int steps[][2] = {{TCNT_MINUS, 0}, {TCNT_DIGIT, 1}, {TCNT_POINT, 0}, {TCNT_DIGIT, 5}, {TCNT_DIGIT, 14},
                          {TCNT_DIGIT, 2}};
  for (const auto& st : steps) EXPECT_EQ(1, TCParseDoubleStep(&d, st[0], st[1]));
  EXPECT_EQ(0, TCParseDoubleStep(&d, TCNT_POINT, 0));
  // Value is -1 * 1.5 * 10^2 = -150.
  EXPECT_EQ(-150.0, TCDoubleParseValue(&d));
}

// The readers take a separator's first unit in place where they can: the same unit the text-
// information readers give.
TEST_F(NumberReadTest, SeparatorsAreTheTextInformationReadersFirstUnits) {
  // A byte above 0x7F as ja's item 67 checks that the first unit is compared unsigned.
  ASSERT_EQ(1, TCSetLocaleTextInfo(ja, 67, "\xA5", -1, 0));  // a half-width katakana
  for (TCLocale* loc : {en, ja, eb, e939})
    for (int item : {59, 60, 66, 67})
      for (int own : {0, 1}) {
        char b[8] = {}, x[8] = {};
        char16_t u[8] = {};
        uint32_t w[8] = {};
        const int nb = TCGetLocaleTextInfo(loc, item, b, 8, own);
        const int nx = TCGetLocaleTextInfoEx(loc, item, x, 0, 8, own);
        const int nu = TCGetLocaleTextInfoU(loc, item, u, 8, own);
        const int nw = TCGetLocaleTextInfoW(loc, item, w, 8, own);
        // A count above 1 with a non-zero first unit means the item has a unit to match; otherwise
        // the scanner's first unit must be -1.
        auto first = [](int n, uint32_t unit) { return n > 1 && unit ? int64_t(unit) : int64_t(-1); };
        const std::string at = std::string(loc->codePage->name) + " item " + std::to_string(item);
        EXPECT_EQ(first(nb, uint8_t(b[0])), tcnum::FirstUnit<char>(loc, tcnum::kPlain, item, own)) << at;
        EXPECT_EQ(first(nx, uint8_t(x[0])), tcnum::FirstUnit<char>(loc, tcnum::kEx, item, own)) << at;
        EXPECT_EQ(first(nu, u[0]), tcnum::FirstUnit<char16_t>(loc, tcnum::kU, item, own)) << at;
        EXPECT_EQ(first(nw, w[0]), tcnum::FirstUnit<uint32_t>(loc, tcnum::kW, item, own)) << at;
      }
}

TEST_F(NumberReadTest, DecimalCommaProcessLocaleReadsTheSame) {
  // The process LC_NUMERIC is switched to a decimal-comma locale for this test; the readers must
  // still give the English table results, since they go by their own locale and not by the C
  // library's.
  nlstest::DecimalCommaLocale comma(LC_NUMERIC, YLG_GLIBC_LOCPATH);
  ASSERT_TRUE(comma.Active());
  ASSERT_EQ(1.0, std::strtod("1.5", nullptr));  // the C library now stops at the point
  CheckLongTable();
  CheckDoubleTable();
}

}  // namespace
