// The number and currency formatters of every generated locale against ICU's decimal and
// currency formatters: integers over the whole 32-bit range (a stride and every boundary,
// signed and unsigned), doubles and amounts over generated values. ICU is set to the locale's
// own separators, grouping sizes, fraction digits and symbol, groups from the first group on,
// always shows the decimal point and rounds the "%f" text toward zero, as the locale's rules
// write numbers. The U form equals ICU's text (its no-break spaces read as blanks); the plain,
// Ex and W forms, and those of the same locale on the EBCDIC code page 939, equal that text
// converted into their code page; every shorter output holds its leading whole characters.
#include <gtest/gtest.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/unum.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "nls/testing/nls_iconv.h"
#include "nls/testing/nls_testing.h"

namespace {

using nlstest::Bytes;

struct LocaleRow {
  const char* name;    // the library's locale
  const char* icu;     // the ICU locale its territory was generated from
  const char* iconv;   // iconv's name of its code page
  const char* ebcdic;  // the same language and territory on code page 939
};

void PrintTo(const LocaleRow& r, std::ostream* os) { *os << r.name; }

const LocaleRow kLocales[] = {
    {"English", "en_US", "CP1252", "English.IBM939"},
    {"French", "fr_FR", "CP1252", "French.IBM939"},
    {"Spanish", "es_ES", "CP1252", "Spanish.IBM939"},
    {"Japanese", "ja_JP", "CP932", "Japanese.IBM939"},
    // The rupee sign has no form in code page 1252: India is compared on UTF-8.
    {"English_India.UTF-8", "en_IN", "UTF-8", "English_India.IBM939"},
};

std::u16string TextU(TCLocale* loc, int item) {
  char16_t buf[64] = {};
  const int n = TCGetLocaleTextInfoU(loc, item, buf, 64, 0);
  return n > 0 ? std::u16string(buf) : std::u16string();
}

// "3;0" and "3;2;0": ICU's primary and secondary grouping sizes; {0, 0} for no grouping.
std::pair<int, int> GroupSizes(const std::u16string& g) {
  std::vector<int> sizes;
  int v = 0;
  for (size_t i = 0; i <= g.size(); ++i) {
    if (i == g.size() || g[i] == u';') {
      sizes.push_back(v);
      v = 0;
    } else {
      v = v * 10 + (g[i] - u'0');
    }
  }
  if (g.empty() || sizes[0] == 0) return {0, 0};
  if (sizes.size() == 2 && sizes[1] == 0) return {sizes[0], sizes[0]};
  if (sizes.size() == 3 && sizes[2] == 0) return {sizes[0], sizes[1]};
  ADD_FAILURE() << "a grouping ICU cannot express: " << std::string(g.begin(), g.end());
  return {0, 0};
}

// An ICU formatter of the ICU locale, set to the library locale's values.
class IcuFormat {
 public:
  struct Values {
    std::u16string point, separator, grouping, minus, symbol;
    int digits;
  };
  IcuFormat(const char* icu, UNumberFormatStyle style, const Values& v, bool showPoint) {
    UErrorCode st = U_ZERO_ERROR;
    f_ = unum_open(style, nullptr, 0, icu, nullptr, &st);
    EXPECT_TRUE(U_SUCCESS(st)) << u_errorName(st);
    auto symbol = [&](UNumberFormatSymbol which, const std::u16string& s) {
      unum_setSymbol(f_, which, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &st);
    };
    symbol(UNUM_DECIMAL_SEPARATOR_SYMBOL, v.point);
    symbol(UNUM_MONETARY_SEPARATOR_SYMBOL, v.point);
    symbol(UNUM_GROUPING_SEPARATOR_SYMBOL, v.separator);
    symbol(UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL, v.separator);
    symbol(UNUM_MINUS_SIGN_SYMBOL, v.minus);
    if (style == UNUM_CURRENCY) symbol(UNUM_CURRENCY_SYMBOL, v.symbol);
    EXPECT_TRUE(U_SUCCESS(st)) << u_errorName(st);
    const auto [primary, secondary] = GroupSizes(v.grouping);
    unum_setAttribute(f_, UNUM_GROUPING_USED, primary > 0 && !v.separator.empty());
    unum_setAttribute(f_, UNUM_GROUPING_SIZE, primary);
    unum_setAttribute(f_, UNUM_SECONDARY_GROUPING_SIZE, secondary);
    unum_setAttribute(f_, UNUM_MINIMUM_GROUPING_DIGITS, 1);
    unum_setAttribute(f_, UNUM_MIN_FRACTION_DIGITS, v.digits);
    unum_setAttribute(f_, UNUM_MAX_FRACTION_DIGITS, v.digits);
    unum_setAttribute(f_, UNUM_DECIMAL_ALWAYS_SHOWN, showPoint);
    unum_setAttribute(f_, UNUM_ROUNDING_MODE, UNUM_ROUND_DOWN);
    if (style == UNUM_CURRENCY) {
      // ICU puts a no-break space between a symbol of letters ("USD") and a digit; the locale's
      // rules put a blank between symbol and amount only where its space flag says.
      auto* df = dynamic_cast<icu::DecimalFormat*>(reinterpret_cast<icu::NumberFormat*>(f_));
      EXPECT_NE(nullptr, df);
      if (df) {
        icu::DecimalFormatSymbols symbols(*df->getDecimalFormatSymbols());
        for (bool before : {true, false})
          symbols.setPatternForCurrencySpacing(UNUM_CURRENCY_INSERT, before, icu::UnicodeString());
        df->setDecimalFormatSymbols(symbols);
      }
    }
  }
  ~IcuFormat() { unum_close(f_); }
  IcuFormat(const IcuFormat&) = delete;
  IcuFormat& operator=(const IcuFormat&) = delete;

  std::u16string Int(int64_t v) const {
    UChar buf[128];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = unum_formatInt64(f_, v, buf, 128, nullptr, &st);
    return Blanks(buf, n, st);
  }
  // A decimal text such as the "%f" text of a double.
  std::u16string Decimal(const std::string& text) const {
    UChar buf[1024];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = unum_formatDecimal(f_, text.c_str(), int32_t(text.size()), buf, 1024, nullptr, &st);
    return Blanks(buf, n, st);
  }

 private:
  static std::u16string Blanks(const UChar* buf, int32_t n, UErrorCode st) {
    EXPECT_TRUE(U_SUCCESS(st)) << u_errorName(st);
    std::u16string s(reinterpret_cast<const char16_t*>(buf), size_t(U_SUCCESS(st) ? n : 0));
    for (char16_t& c : s)
      if (c == 0xA0 || c == 0x202F) c = u' ';
    return s;
  }
  UNumberFormat* f_ = nullptr;
};

// A UCS-2 text as the characters of a code page, by iconv; a character iconv cannot convert
// is the code page's substitution byte, as the locale's items were converted.
class CodePageText {
 public:
  CodePageText(const char* iconvName, const TCObject* cp) : iconv_(iconvName), cp_(cp) {}
  std::vector<Bytes> Chars(const std::u16string& s) {
    std::vector<Bytes> out;
    for (char16_t c : s) {
      auto it = cache_.find(c);
      if (it == cache_.end()) {
        Bytes in{uint8_t(c), uint8_t(c >> 8)}, got;
        Bytes ch;
        if (nlstest::Iconv(iconv_, "UCS-2LE", in, got)) {
          for (uint8_t b : got)
            if (!TCCpShift(cp_) || (b != nlstest::SO && b != nlstest::SI)) ch.push_back(b);
        } else {
          ch.push_back(TCCp(cp_)[0]);
        }
        it = cache_.emplace(c, ch).first;
      }
      out.push_back(it->second);
    }
    return out;
  }
  // The code-page bytes of the characters written from the given shift state, with shift
  // bytes where the width changes; the text is not brought back to single-byte mode at its
  // end (no terminator is asked for).
  std::string Plain(const std::vector<Bytes>& chars, int state) const {
    const Bytes b = nlstest::Join(chars, TCCpShift(cp_), state, false);
    return std::string(b.begin(), b.end());
  }
  // The characters as 32-bit values, their bytes packed first byte highest.
  static std::vector<uint32_t> Wide(const std::vector<Bytes>& chars) {
    std::vector<uint32_t> out;
    for (const Bytes& ch : chars) {
      uint32_t v = 0;
      for (uint8_t b : ch) v = (v << 8) | b;
      out.push_back(v);
    }
    return out;
  }

 private:
  const char* iconv_;
  const TCObject* cp_;
  std::map<char16_t, Bytes> cache_;
};

std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += char(c);
    } else {
      char buf[12];
      std::snprintf(buf, sizeof buf, "<U+%04X>", unsigned(c));
      out += buf;
    }
  }
  return out;
}

// A locale under test (the row's locale, or the same on code page 939) and the conversion of
// expected texts into its code page.
struct Forms {
  TCLocale* loc;
  CodePageText text;
};

class IcuRange : public nlstest::LibraryTest, public ::testing::WithParamInterface<LocaleRow> {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    const LocaleRow& r = GetParam();
    int rc = 0;
    loc_ = TCGetLocale(r.name, 0, &rc);
    eb_ = TCGetLocale(r.ebcdic, 0, &rc);
    ASSERT_TRUE(loc_ && eb_);
    ASSERT_EQ(0, rc);
    ASSERT_FALSE(TCCpAscii(eb_->codePage));
    forms_.push_back({loc_, CodePageText(r.iconv, loc_->codePage)});
    forms_.push_back({eb_, CodePageText("IBM939", eb_->codePage)});
  }
  void TearDown() override {
    TCReleaseLocale(loc_, 0);
    TCReleaseLocale(eb_, 0);
    LibraryTest::TearDown();
  }

  // The four forms of one formatter on one value.
  struct FormCalls {
    std::function<int(TCLocale*, char*, int)> plain;
    std::function<int(TCLocale*, char*, TCState, int)> ex;
    std::function<int(TCLocale*, char16_t*, int)> u;
    std::function<int(TCLocale*, uint32_t*, int)> w;
  };

  // Calls one formatter in its four forms (Ex from both states) on both locales and compares
  // each with the expected UCS-2 text; returns false once a few values have differed.
  bool Agree(const std::u16string& expected, const std::function<std::string()>& what, const FormCalls& calls) {
    bool ok = true;
    for (Forms& f : forms_) {
      std::vector<std::string> differs;
      const std::vector<Bytes> chars = f.text.Chars(expected);
      char16_t ub[600];
      const int nu = calls.u(f.loc, ub, 600);
      const std::u16string gotU(ub, size_t(nu > 0 ? nu : 0));
      if (gotU != expected || f.loc->lastError != 0) differs.push_back("U");
      char pb[1200];
      const int np = calls.plain(f.loc, pb, 1200);
      const std::string plain = f.text.Plain(chars, 0);
      if (std::string(pb, size_t(np > 0 ? np : 0)) != plain || f.loc->lastError != 0) differs.push_back("plain");
      uint32_t wb[600];
      const int nw = calls.w(f.loc, wb, 600);
      if (std::vector<uint32_t>(wb, wb + (nw > 0 ? nw : 0)) != CodePageText::Wide(chars) || f.loc->lastError != 0)
        differs.push_back("W");
      for (TCState state : {0, 1}) {
        // A code page without shift states ignores the state.
        const int ne = calls.ex(f.loc, pb, state, 1200);
        const std::string want = state && TCCpShift(f.loc->codePage) ? f.text.Plain(chars, 1) : plain;
        if (std::string(pb, size_t(ne > 0 ? ne : 0)) != want || f.loc->lastError != 0)
          differs.push_back("Ex from state " + std::to_string(state));
      }
      if (!differs.empty()) {
        ok = false;
        std::string forms;
        for (const std::string& d : differs) forms += " " + d;
        ADD_FAILURE() << what() << " on " << Name(f.loc) << ": U " << Show(gotU) << ", ICU " << Show(expected)
                      << "; differing forms:" << forms;
      }
    }
    if (!ok) ++failures_;
    return failures_ < 5;
  }

  const char* Name(const TCLocale* l) const { return l == loc_ ? GetParam().name : GetParam().ebcdic; }

  // The fraction digits of both locales.
  void SetDigits(int item, int digits) {
    ASSERT_EQ(1, TCSetLocaleNumInfo(loc_, item, digits));
    ASSERT_EQ(1, TCSetLocaleNumInfo(eb_, item, digits));
  }

  IcuFormat::Values NumberValues(int digits) {
    return {TextU(loc_, 59), TextU(loc_, 60), TextU(loc_, 62), u"-", u"", digits};
  }

  TCLocale* loc_ = nullptr;
  TCLocale* eb_ = nullptr;
  std::vector<Forms> forms_;
  int failures_ = 0;
};

std::vector<Bytes> Sub(const std::vector<Bytes>& chars, size_t k) {
  return std::vector<Bytes>(chars.begin(), chars.begin() + long(k));
}

// The "%f" text, as ICU gets it; -0.0 is not below 0 for the formatters and takes the
// positive form, so its text loses the sign.
std::string Fixed(double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%f", v);
  return (!(v < 0) && buf[0] == '-') ? std::string(buf + 1) : std::string(buf);
}

// Doubles of every magnitude the fixed-point text shows, with values whose cut fraction
// differs from a rounded one, both signs, and the largest.
std::vector<double> GeneratedDoubles() {
  std::vector<double> v = {0.0,       -0.0,          1,          -1,         0.5,         1.239,      1.999,
                           2.675,     0.125,         -0.0049999, 999.999999, 999.9999999, 1000,       12345678.9,
                           -12345678.9, 0.0000004,   -0.0000004, 0.0000005,  4294967296.0, 1e15,      9007199254740993.0,
                           1e20,      -1.5e22,       1e300,      -DBL_MAX,   DBL_MAX,     DBL_MIN,    -5e-324};
  std::mt19937_64 rng(38);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  for (int e = -7; e <= 22; ++e)
    for (int k = 0; k < 16; ++k) {
      const double x = mantissa(rng) * std::pow(10.0, e);
      v.push_back(rng() % 2 ? -x : x);
    }
  for (int k = 0; k < 100; ++k) v.push_back(double(int64_t(rng() % 2000000) - 1000000) / 100.0);  // cents
  return v;
}

TEST_P(IcuRange, LongsOverThe32BitRange) {
  IcuFormat icu(GetParam().icu, UNUM_DECIMAL, NumberValues(0), false);
  std::vector<int64_t> values;  // as unsigned 32-bit numbers
  for (uint64_t x = 0; x <= 0xFFFFFFFFull; x += 1048573) values.push_back(int64_t(x));
  for (uint64_t p = 1; p <= 1000000000ull; p *= 10)
    for (int64_t d : {-1, 0, 1}) {
      values.push_back(int64_t(p) + d);
      values.push_back(int64_t(0x100000000ull - p) + d);
    }
  for (int64_t b : {0x7FFFFFFFll, 0x80000000ll, 0x80000001ll, 0xFFFFFFFFll, 0xFFFFFFFEll}) values.push_back(b);
  for (int64_t x : values) {
    const uint32_t u32 = uint32_t(x);
    const int32_t v = int32_t(u32);
    for (uint32_t options : {0u, 0x80u}) {
      const std::u16string expected = icu.Int(options ? int64_t(u32) : int64_t(v));
      auto what = [&] { return std::to_string(v) + (options ? " unsigned" : ""); };
      const FormCalls calls{
          [&](TCLocale* l, char* o, int n) { return TCLongToString(l, v, o, n, options); },
          [&](TCLocale* l, char* o, TCState st, int n) { return TCLongToStringEx(l, v, o, st, n, options); },
          [&](TCLocale* l, char16_t* o, int n) { return TCLongToStringU(l, v, o, n, options); },
          [&](TCLocale* l, uint32_t* o, int n) { return TCLongToStringW(l, v, o, n, options); }};
      if (!Agree(expected, what, calls)) return;
    }
  }
}

// The locale's own fraction digits, then none, the six of the "%f" text and more than six.
TEST_P(IcuRange, DoublesOfGeneratedValues) {
  for (int digits : {TCGetLocaleNumInfo(loc_, 63, 0), 0, 6, 9}) {
    SetDigits(63, digits);
    IcuFormat icu(GetParam().icu, UNUM_DECIMAL, NumberValues(digits), true);
    for (double v : GeneratedDoubles()) {
      const std::string text = Fixed(v);
      const FormCalls calls{
          [&](TCLocale* l, char* o, int n) { return TCDoubleToString(l, v, o, n, 0); },
          [&](TCLocale* l, char* o, TCState st, int n) { return TCDoubleToStringEx(l, v, o, st, n, 0); },
          [&](TCLocale* l, char16_t* o, int n) { return TCDoubleToStringU(l, v, o, n, 0); },
          [&](TCLocale* l, uint32_t* o, int n) { return TCDoubleToStringW(l, v, o, n, 0); }};
      auto what = [&] { return text + " with " + std::to_string(digits) + " digits"; };
      if (!Agree(icu.Decimal(text), what, calls)) return;
    }
  }
}

// The local symbol and digits, then the international ones (option 0x40).
TEST_P(IcuRange, AmountsOfGeneratedValues) {
  struct Run {
    bool intl;
    int digits;
  };
  const int local = TCGetLocaleNumInfo(loc_, 69, 0), international = TCGetLocaleNumInfo(loc_, 70, 0);
  const Run runs[] = {{false, local}, {false, 0}, {false, 9}, {true, international}};
  for (const Run& run : runs) {
    const bool intl = run.intl;
    const int digits = run.digits;
    const uint32_t options = intl ? 0x40 : 0;
    SetDigits(intl ? 70 : 69, digits);
    const IcuFormat::Values values{TextU(loc_, 66), TextU(loc_, 67), TextU(loc_, 68),
                                   TextU(loc_, 72), TextU(loc_, intl ? 65 : 64), digits};
    IcuFormat icu(GetParam().icu, UNUM_CURRENCY, values, true);
    for (double v : GeneratedDoubles()) {
      const std::string text = Fixed(v);
      const FormCalls calls{
          [&](TCLocale* l, char* o, int n) { return TCCurrencyToString(l, v, o, n, options); },
          [&](TCLocale* l, char* o, TCState st, int n) { return TCCurrencyToStringEx(l, v, o, st, n, options); },
          [&](TCLocale* l, char16_t* o, int n) { return TCCurrencyToStringU(l, v, o, n, options); },
          [&](TCLocale* l, uint32_t* o, int n) { return TCCurrencyToStringW(l, v, o, n, options); }};
      auto what = [&] { return text + " with " + std::to_string(digits) + " digits" + (intl ? ", international" : ""); };
      if (!Agree(icu.Decimal(text), what, calls)) return;
    }
  }
}

// Every size short of the whole text, in bytes and in characters, gives its leading whole
// characters (with the shift-in byte and the terminator when asked for) and error 40, and
// nothing after them; the whole text fits exactly.
TEST_P(IcuRange, EverySizeGivesTheLeadingPart) {
  IcuFormat ints(GetParam().icu, UNUM_DECIMAL, NumberValues(0), false);
  const int digits = TCGetLocaleNumInfo(loc_, 63, 0), money = TCGetLocaleNumInfo(loc_, 69, 0);
  IcuFormat doubles(GetParam().icu, UNUM_DECIMAL, NumberValues(digits), true);
  const IcuFormat::Values mv{TextU(loc_, 66), TextU(loc_, 67), TextU(loc_, 68), TextU(loc_, 72), TextU(loc_, 64), money};
  IcuFormat amounts(GetParam().icu, UNUM_CURRENCY, mv, true);
  for (double v : {-1234567.891, 98765.4321, -0.5, 1e9}) {
    const std::string text = Fixed(v);
    struct Call {
      const char* name;
      std::u16string expected;
      std::function<int(TCLocale*, char*, int, uint32_t)> fn;
    };
    const int32_t whole = int32_t(v);
    const Call calls[] = {
        {"long", ints.Int(whole), [&](TCLocale* l, char* o, int n, uint32_t op) { return TCLongToString(l, whole, o, n, op); }},
        {"double", doubles.Decimal(text), [&](TCLocale* l, char* o, int n, uint32_t op) { return TCDoubleToString(l, v, o, n, op); }},
        {"amount", amounts.Decimal(text), [&](TCLocale* l, char* o, int n, uint32_t op) { return TCCurrencyToString(l, v, o, n, op); }},
    };
    for (const Call& c : calls)
      for (Forms& f : forms_) {
        const std::vector<Bytes> chars = f.text.Chars(c.expected);
        const bool shift = TCCpShift(f.loc->codePage);
        for (uint32_t options : {0u, 0x08u, 0x4000u, 0x4008u}) {
          const bool term = options & 0x08, charMode = options & 0x4000;
          // Sizes count bytes, or characters in character mode (a shift byte is none).
          auto measure = [&](size_t k) {
            return (charMode ? int(k) : int(nlstest::Join(Sub(chars, k), shift, 0, term).size())) + (term ? 1 : 0);
          };
          const int full = measure(chars.size());
          for (int size = 1; size <= full; ++size) {
            // The most whole characters that fit, closed to single-byte mode before a terminator.
            size_t k = chars.size();
            while (measure(k) > size) --k;
            Bytes lead = nlstest::Join(Sub(chars, k), shift, 0, term);
            if (term) lead.push_back(0);
            // The caller's room: size bytes, or the bytes of size characters.
            const size_t room = charMode ? nlstest::Join(Sub(chars, std::min(chars.size(), size_t(size))), shift, 0,
                                                         true).size() + 1
                                         : size_t(size);
            std::vector<char> out(room + 4, '#');
            const int n = c.fn(f.loc, out.data(), size, options);
            const int error = f.loc->lastError;
            const int result = charMode ? int(k) + (term ? 1 : 0) : int(lead.size());
            if (std::string(out.data(), lead.size()) != std::string(lead.begin(), lead.end()) || n != result ||
                out[room] != '#' || error != (size < full ? TCE_TOOSMALL : 0)) {
              ADD_FAILURE() << c.name << " " << text << " on " << Name(f.loc) << " size " << size << " options 0x"
                            << std::hex << options << std::dec << ": result " << n << " (" << result << "), error "
                            << error;
              return;
            }
          }
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(GeneratedLocales, IcuRange, ::testing::ValuesIn(kLocales),
                         [](const ::testing::TestParamInfo<LocaleRow>& info) {
                           std::string n;
                           for (const char* p = info.param.icu; *p; ++p) n += *p == '_' ? "" : std::string(1, *p);
                           return n;
                         });

// India groups the units digits by three and every group to their left by two.
using IndiaTerritory = nlstest::LibraryTest;

TEST_F(IndiaTerritory, GroupsByThreeThenTwo) {
  int rc = 0;
  TCLocale* in = TCGetLocale("English_India", 0, &rc);
  ASSERT_NE(nullptr, in);
  ASSERT_EQ(0, rc);
  char name[64] = "";
  ASSERT_GT(TCGetLocaleTextInfo(in, 88, name, 64, 0), 0);
  EXPECT_STREQ("English_India.MS1252@General", name);
  EXPECT_EQ(356, TCGetLocaleNumInfo(in, 5, 0));
  char out[64];
  int n = TCLongToString(in, 12345678, out, 64, 0);
  EXPECT_EQ("1,23,45,678", std::string(out, size_t(n > 0 ? n : 0)));
  n = TCLongToString(in, INT32_MIN, out, 64, 0);
  EXPECT_EQ("-2,14,74,83,648", std::string(out, size_t(n > 0 ? n : 0)));
  n = TCDoubleToString(in, 12345678.915, out, 64, 0);
  EXPECT_EQ("1,23,45,678.91", std::string(out, size_t(n > 0 ? n : 0)));
  n = TCCurrencyToString(in, 12345678.5, out, 64, 0x40);
  EXPECT_EQ("INR1,23,45,678.50", std::string(out, size_t(n > 0 ? n : 0)));
  TCReleaseLocale(in, 0);
  TCLocale* u8 = TCGetLocale("English_India.UTF-8", 0, nullptr);
  ASSERT_NE(nullptr, u8);
  n = TCCurrencyToString(u8, -12345678.5, out, 64, 0);
  EXPECT_EQ("-\u20B91,23,45,678.50", std::string(out, size_t(n > 0 ? n : 0)));
  TCReleaseLocale(u8, 0);
}

}  // namespace
