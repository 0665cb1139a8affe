// Time formatting: every directive against glibc's strftime over a range of dates, the
// locales' date and time formats against ICU's date formatter, the edge cases and errors,
// nested formats, character counting, and a decimal-comma C locale.
#include <gtest/gtest.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "nls/testing/decimal_comma.h"
#include "nls/testing/nls_testing.h"
#include "nls/tools/mkdata.h"
#include "tests/support/scoped.h"

namespace {

// A record of the proleptic calendar with the weekday and the day of the year filled in.
struct tm Record(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  const time_t s = timegm(&t);
  gmtime_r(&s, &t);
  return t;
}

// Every day from `from` for `days` days, its time of day running through all hours, minutes
// and seconds as the days go by.
std::vector<struct tm> Days(int fromYear, int days, int stride = 1) {
  std::vector<struct tm> out;
  const struct tm first = Record(fromYear, 1, 1);
  struct tm base = first;
  const time_t start = timegm(&base);
  for (int i = 0; i < days; ++i) {
    const time_t s = start + time_t(i) * stride * 86400 + (i % 24) * 3600 + (i * 7 % 60) * 60 + i * 13 % 60;
    struct tm t;
    gmtime_r(&s, &t);
    out.push_back(t);
  }
  return out;
}

std::string Glibc(const char* format, const struct tm& t) {
  char out[256];
  const size_t n = std::strftime(out, sizeof out, format, &t);
  return std::string(out, n);
}

class TimeFormatTest : public nlstest::CodePageLocales {
 protected:
  // The plain form's text, or "<result>" when it failed; *result and the buffer's tail kept.
  std::string Plain(TCLocale* loc, const struct tm& t, const char* format, int size = 128, int flags = 0,
                    int* result = nullptr, int length = -1) {
    std::vector<char> out(size_t(size) + 16, '#');
    const int n = TCTimeToString(loc, &t, out.data(), size, format, length, flags);
    if (result) *result = n;
    if (n < 0) return "<" + std::to_string(n) + ">";
    // With character counting the count is in characters: the bytes are found from it.
    const int bytes = flags & 0x4000 ? TCCharsToBytes(loc->codePage, reinterpret_cast<uint8_t*>(out.data()), 0, n) : n;
    tail = out[size_t(bytes)];
    return std::string(out.data(), size_t(bytes));
  }
  std::u16string U(TCLocale* loc, const struct tm& t, const std::u16string& format, int size = 128, int flags = 0,
                   int* result = nullptr) {
    std::vector<char16_t> out(size_t(size) + 16, u'#');
    const int n = TCTimeToStringU(loc, &t, out.data(), size, format.c_str(), int(format.size()), flags);
    if (result) *result = n;
    return n < 0 ? u"<" : std::u16string(out.data(), size_t(n));
  }
  std::vector<uint32_t> W(TCLocale* loc, const struct tm& t, const std::vector<uint32_t>& format, int size = 128,
                          int flags = 0, int* result = nullptr) {
    std::vector<uint32_t> out(size_t(size) + 16, '#');
    const int n = TCTimeToStringW(loc, &t, out.data(), size, format.data(), int(format.size()), flags);
    if (result) *result = n;
    return n < 0 ? std::vector<uint32_t>{'<'} : std::vector<uint32_t>(out.begin(), out.begin() + n);
  }
  // The Ex form's bytes; with character counting they are found from the count.
  std::string Ex(TCLocale* loc, const struct tm& t, TCState state, const std::string& format, TCState formatState,
                 int size = 128, int flags = 0, int* result = nullptr, int length = -2) {
    std::vector<char> out(size_t(size) * 4 + 16, '#');
    const int n = TCTimeToStringEx(loc, &t, out.data(), state, size, format.data(), formatState,
                                   length == -2 ? int(format.size()) : length, flags);
    if (result) *result = n;
    if (n < 0) return "<" + std::to_string(n) + ">";
    const int bytes = flags & 0x4000 ? TCCharsToBytes(loc->codePage, reinterpret_cast<uint8_t*>(out.data()), state, n) : n;
    tail = out[size_t(bytes)];
    beyond = flags & 0x4000 ? '#' : out[size_t(size)];
    return std::string(out.data(), size_t(bytes));
  }
  // Code-page text as UCS-2, blanks of every kind read as one.
  std::u16string Ucs(TCLocale* loc, const std::string& text, bool ex = false, TCState state = 0) {
    char16_t out[256];
    const int n = ex ? TCStringToUnicodeEx(out, 256, loc, text.data(), state, int(text.size()), 0)
                     : TCStringToUnicode(out, 256, loc, text.data(), int(text.size()), 0);
    return Blanks(std::u16string(out, size_t(n > 0 ? n : 0)));
  }
  std::u16string Ucs(TCLocale* loc, const std::vector<uint32_t>& text) {
    char16_t out[256];
    const int n = TCStringToUnicodeW(out, 256, loc, text.data(), int(text.size()), 0);
    return Blanks(std::u16string(out, size_t(n > 0 ? n : 0)));
  }
  static std::u16string Blanks(std::u16string s) {
    for (char16_t& c : s)
      if (c == 0xA0 || c == 0x202F) c = u' ';
    return s;
  }
  void Item(TCLocale* loc, int item, const char* value) {
    ASSERT_EQ(1, TCSetLocaleTextInfo(loc, item, value, -1, 0)) << item;
  }
  char tail = 0, beyond = 0;  // the bytes after the count and after the size
};

// The directives that mean what glibc's do in the C locale; # is glibc's '-' flag. %j is the
// day of the year from 000, one less than glibc's.
struct GlibcRow {
  const char* ours;
  const char* glibc;
  bool dayOfYear = false;
};
const GlibcRow kGlibcRows[] = {
    {"%a", "%a"},   {"%A", "%A"},   {"%b", "%b"},   {"%B", "%B"},   {"%d", "%d"},   {"%H", "%H"},
    {"%I", "%I"},   {"%m", "%m"},   {"%M", "%M"},   {"%p", "%p"},   {"%S", "%S"},   {"%U", "%U"},
    {"%w", "%w"},   {"%W", "%W"},   {"%y", "%y"},   {"%Y", "%Y"},   {"%%", "%%"},   {"%#a", "%a"},
    {"%#A", "%A"},  {"%#b", "%b"},  {"%#B", "%B"},  {"%#d", "%-d"}, {"%#H", "%-H"}, {"%#I", "%-I"},
    {"%#m", "%-m"}, {"%#M", "%-M"}, {"%#p", "%p"},  {"%#S", "%-S"}, {"%#U", "%-U"}, {"%#w", "%w"},
    {"%#W", "%-W"}, {"%#y", "%y"},  {"%#Y", "%Y"},  {"%j", "%j", true}, {"%#j", "%-j", true},
    {"<%d.%m.%Y %H:%M:%S>", "<%d.%m.%Y %H:%M:%S>"},
};

std::string Expected(const GlibcRow& row, const struct tm& t) {
  std::string s = Glibc(row.glibc, t);
  if (!row.dayOfYear) return s;
  char buf[8];
  std::snprintf(buf, sizeof buf, row.glibc[1] == '-' ? "%d" : "%03d", std::atoi(s.c_str()) - 1);
  return buf;
}

std::string Show(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    char buf[8];
    std::snprintf(buf, sizeof buf, c >= 0x20 && c < 0x7F ? "%c" : "\\u%04X", unsigned(c));
    out += buf;
  }
  return out;
}

std::u16string Widen16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
std::vector<uint32_t> Widen32(const std::string& s) { return std::vector<uint32_t>(s.begin(), s.end()); }

TEST_F(TimeFormatTest, EveryDirectiveMatchesStrftimeOverARangeOfDatesInEveryForm) {
  std::setlocale(LC_TIME, "C");
  // Every day of 1968 to 2032 (leap years, 2000) and a stride over the years 1000 to 9999.
  std::vector<struct tm> records = Days(1968, 65 * 366);
  for (const struct tm& t : Days(1000, 2700, 1097)) records.push_back(t);
  int failures = 0;
  for (const struct tm& t : records) {
    for (const GlibcRow& row : kGlibcRows) {
      const std::string want = Expected(row, t);
      const std::string got = Plain(en, t, row.ours);
      const char* form = "plain";
      bool same = got == want && en->lastError == 0;
      // The U, W and Ex forms give the same text (no shift states: Ex ignores the states).
      if (same && !(same = U(en, t, Widen16(row.ours)) == Widen16(want))) form = "U";
      if (same && !(same = W(en, t, Widen32(row.ours)) == Widen32(want))) form = "W";
      if (same && !(same = Ex(en, t, 1, row.ours, 1) == want)) form = "Ex";
      if (same) continue;
      ADD_FAILURE() << form << " " << row.ours << " on " << Glibc("%Y-%m-%d %H:%M:%S", t) << ": " << got
                    << " != " << want << " error " << en->lastError;
      if (++failures > 10) return;
    }
  }
}

// ICU's formatter of one of the styles the generator read a locale's formats from.
class IcuFormat {
 public:
  IcuFormat(const char* locale, UDateFormatStyle time, UDateFormatStyle date) {
    UErrorCode st = U_ZERO_ERROR;
    f_ = udat_open(time, date, locale, u"UTC", -1, nullptr, 0, &st);
    EXPECT_TRUE(U_SUCCESS(st)) << locale;
  }
  ~IcuFormat() { udat_close(f_); }
  std::u16string operator()(const struct tm& t) const {
    struct tm copy = t;
    UChar out[128];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = udat_format(f_, double(timegm(&copy)) * 1000.0, out, 128, nullptr, &st);
    std::u16string s(reinterpret_cast<const char16_t*>(out), size_t(U_SUCCESS(st) ? n : 0));
    for (char16_t& c : s)
      if (c == 0xA0 || c == 0x202F) c = u' ';
    return s;
  }

 private:
  UDateFormat* f_ = nullptr;
};

TEST_F(TimeFormatTest, EachLocalesFormatsMatchIcusDateFormatter) {
  struct Locale {
    std::string name, icu;
    bool shifted;  // a code page with shift states: the Ex form
  };
  std::vector<Locale> locales;
  for (const auto& def : mkdata::kLanguages) {
    UChar buf[64];
    UErrorCode st = U_ZERO_ERROR;
    const int32_t n = uloc_getDisplayLanguage(def.icu, "en", buf, 64, &st);
    ASSERT_TRUE(U_SUCCESS(st));
    locales.push_back({std::string(buf, buf + n), def.icu, false});
  }
  // The EBCDIC code pages with shift states, of the code page 930 and of the EBCDIC family.
  locales.push_back({"Japanese.IBM930", "ja_JP", true});
  locales.push_back({"Japanese.IBM939", "ja_JP", true});
  const std::vector<struct tm> records = Days(1990, 1500, 11);
  for (const Locale& l : locales) {
    TCLocale* loc = TCGetLocale(l.name.c_str(), 0, nullptr);
    ASSERT_NE(nullptr, loc) << l.name;
    const IcuFormat time(l.icu.c_str(), UDAT_MEDIUM, UDAT_NONE), shortDate(l.icu.c_str(), UDAT_NONE, UDAT_SHORT),
        longDate(l.icu.c_str(), UDAT_NONE, UDAT_FULL);
    const struct {
      const char* format;
      const IcuFormat& icu;
    } rows[] = {{"%X", time}, {"%x", shortDate}, {"%#x", longDate}};
    int failures = 0;
    for (const struct tm& t : records) {
      for (const auto& row : rows) {
        // The directives are the same bytes in every family, but in each family's code.
        const std::u16string uf = Widen16(row.format);
        char format[8];
        const int fn = TCUnicodeToString(loc, format, 8, uf.c_str(), int(uf.size()), 0);
        const std::string f(format, size_t(fn));
        std::vector<uint32_t> wf(8);
        wf.resize(size_t(TCUnicodeToStringW(loc, wf.data(), 8, uf.c_str(), int(uf.size()), 0)));
        const std::u16string want = row.icu(t);
        const std::u16string got = Blanks(U(loc, t, uf));
        const std::u16string bytes = l.shifted ? Ucs(loc, Ex(loc, t, 0, f, 0), true) : Ucs(loc, Plain(loc, t, f.c_str()));
        const std::u16string wide = Ucs(loc, W(loc, t, wf));
        if (got == want && bytes == want && wide == want) continue;
        ADD_FAILURE() << l.name << " " << row.format << " on " << Glibc("%Y-%m-%d %H:%M:%S", t) << ": ICU "
                      << Show(want) << ", U " << Show(got) << ", bytes " << Show(bytes) << ", W " << Show(wide);
        if (++failures > 5) break;
      }
    }
    TCReleaseLocale(loc, 0);
  }
}

struct EdgeRow {
  const char* name;
  struct tm time;
  const char* format;
  int size, flags;
  std::string text;
  int error;
  int result = -2;  // -2: the text's length
};

std::vector<EdgeRow> EdgeRows() {
  const struct tm pm = Record(2004, 3, 5, 13, 5, 9);
  struct tm weekday7 = pm, month12 = pm;
  weekday7.tm_wday = 7;
  month12.tm_mon = 12;
  return {
      {"time format", pm, "%X", 64, 0, "1:05:09 PM", 0},
      {"short date", pm, "%x", 64, 0, "3/5/04", 0},
      {"long date", pm, "%#x", 64, 0, "Friday, March 5, 2004", 0},
      {"date and time", pm, "%c", 64, 0, "3/5/04 1:05:09 PM", 0},
      {"long date and time", pm, "%#c", 64, 0, "Friday, March 5, 2004 1:05:09 PM", 0},
      {"text before a date", pm, "on %x.", 64, 0, "on 3/5/04.", 0},
      {"1 January", Record(2004, 1, 1), "%j", 64, 0, "000", 0},
      {"31 December of a leap year", Record(2004, 12, 31), "%j", 64, 0, "365", 0},
      {"midnight on the 12-hour clock", Record(2004, 3, 5, 0), "%I %p", 64, 0, "12 AM", 0},
      {"noon on the 12-hour clock", Record(2004, 3, 5, 12), "%I %p", 64, 0, "12 PM", 0},
      {"a 0 without leading zeros", Record(2004, 1, 1), "%#j", 64, 0, "0", 0},
      {"%#y keeps the tens", Record(2005, 1, 1), "%#y", 64, 0, "05", 0},
      {"a year below 1000", Record(987, 6, 1), "%Y %#Y %y", 64, 0, "0987 987 87", 0},
      {"weekday 7", weekday7, "x%a", 64, 0, "x", 37},
      {"month 12", month12, "x%B", 64, 0, "x", 37},
      {"month 12 in the short date", month12, "%x", 64, 0, "", 37},
      {"percent at the end", pm, "ab%", 64, 0, "ab", 51},
      {"%# at the end", pm, "ab%#", 64, 0, "ab", 51},
      {"%Z", pm, "%d%Z", 64, 0, "05", 51},
      {"%z", pm, "%z", 64, 0, "", 51},
      {"an unknown letter", pm, "%q", 64, 0, "", 51},
      {"exactly full", pm, "%A", 6, 0, "Friday", 0},
      {"one short", pm, "%A", 5, 0, "Frida", 40},
      {"a number cut", pm, "%Y", 2, 0, "20", 40},
      {"format left over when full", pm, "%d-", 2, 0, "05", 40},
      {"%c with room for the date only", pm, "%c", 6, 0, "3/5/04", 40},
      {"%c with room for the blank", pm, "%c", 7, 0, "3/5/04 ", 40},
      {"terminated, exactly full", pm, "%d", 3, 0x0008, std::string("05\0", 3), 0},
      {"terminated, one short", pm, "%d", 2, 0x0008, std::string("0\0", 2), 40},
      {"terminated empty format", pm, "", 1, 0x0008, std::string("\0", 1), 0},
      {"size 0", pm, "%d", 0, 0, "", 40, 0},
      {"size 0 wins over bad flags", pm, "%d", 0, 0x0010, "", 40, 0},
      {"bad flags", pm, "%d", 64, 0x0018, "<-1>", 2, -1},
      {"the locale's own items", pm, "%X", 64, 0x0001, "1:05:09 PM", 0},
  };
}

TEST_F(TimeFormatTest, EdgeCases) {
  const struct tm pm = Record(2004, 3, 5, 13, 5, 9);
  for (const EdgeRow& r : EdgeRows()) {
    int result = 0;
    const std::string got = Plain(en, r.time, r.format, r.size, r.flags, &result);
    EXPECT_EQ(r.text, got) << r.name;
    EXPECT_EQ(r.error, en->lastError) << r.name;
    EXPECT_EQ(r.result == -2 ? int(r.text.size()) : r.result, result) << r.name;
    if (result >= 0) {
      EXPECT_EQ('#', tail) << r.name << ": written past the count";
    }
  }
  // Bad flags leave the buffer untouched.
  char out[8] = "#######";
  EXPECT_EQ(-1, TCTimeToString(en, &pm, out, 8, "%d", -1, 0x0018));
  EXPECT_STREQ("#######", out);
  // A format length stops the format; a multibyte character cut by it is refused.
  EXPECT_EQ("05", Plain(en, pm, "%d%m", 64, 0, nullptr, 2));
  EXPECT_EQ("", Plain(ja, pm, "\x93\xfa", 64, 0, nullptr, 1));
  EXPECT_EQ(51, ja->lastError);
  EXPECT_EQ("", Plain(ja, pm, "\x93\xfa", 1, 0));
  EXPECT_EQ(40, ja->lastError);
  // A format item takes part with its first 31 bytes, or 63 units in the U and W forms.
  const std::string long80(70, '-');
  Item(en, 80, long80.c_str());
  EXPECT_EQ(long80.substr(0, 31), Plain(en, pm, "%x"));
  EXPECT_EQ(Widen16(long80.substr(0, 63)), U(en, pm, u"%x"));
  EXPECT_EQ(Widen32(long80.substr(0, 63)), W(en, pm, {'%', 'x'}));
}

TEST_F(TimeFormatTest, UnitAndWideFormsGiveThePlainTextWithItsErrors) {
  for (const EdgeRow& r : EdgeRows()) {
    int plain = 0, u = 0, w = 0;
    const std::string text = Plain(en, r.time, r.format, r.size, r.flags, &plain);
    const int error = en->lastError;
    const std::u16string ut = U(en, r.time, Widen16(r.format), r.size, r.flags, &u);
    EXPECT_EQ(error, en->lastError) << r.name;
    const std::vector<uint32_t> wt = W(en, r.time, Widen32(r.format), r.size, r.flags, &w);
    EXPECT_EQ(error, en->lastError) << r.name;
    EXPECT_EQ(plain, u) << r.name;
    EXPECT_EQ(plain, w) << r.name;
    if (plain >= 0) {
      EXPECT_EQ(Widen16(text), ut) << r.name;
      EXPECT_EQ(Widen32(text), wt) << r.name;
    }
  }
  const struct tm t = Record(2004, 3, 5, 13, 5, 9);
  // A unit above 0xFF is a literal, whatever its low byte.
  EXPECT_EQ(u"\u2025d05", U(en, t, u"\u2025d%d"));
  EXPECT_EQ(std::vector<uint32_t>({0x2025, 'd', '0', '5'}), W(en, t, {0x2025, 'd', '%', 'd'}));
  // On code page 930 the W form classes that code page's letters and writes EBCDIC digits
  // and blank; the U form stays ASCII.
  EXPECT_EQ(std::vector<uint32_t>({0xF0, 0xF5}), W(eb, t, {0x6C, 0x65}));
  EXPECT_EQ(u"05", U(eb, t, u"%d"));
  const std::vector<uint32_t> c = W(eb, t, {0x6C, 0x64});
  EXPECT_EQ(U(eb, t, u"%c"), Ucs(eb, c));
  EXPECT_EQ(u"2004/03/05 13:05:09", U(eb, t, u"%c"));
  // The plain form classes code page 930 with the EBCDIC table: its small d is no directive.
  EXPECT_EQ("", Plain(eb, t, "\x6c\x65"));
  EXPECT_EQ(51, eb->lastError);
}

struct ExRow {
  const char* name;
  TCState state;
  std::string format;
  TCState formatState;
  int size, flags;
  std::string bytes;
  int error;
  int result = -2;  // -2: the bytes' count
  int length = -2;  // -2: the format's size
};

TEST_F(TimeFormatTest, ExFormKeepsTheShiftStatesOfCodePage930) {
  const struct tm t = Record(2004, 3, 5, 13, 5, 9);
  const std::string so = "\x0e", si = "\x0f", kin = "\x45\x86", you = "\x4b\xfe", bi = "\x45\x62";  // 金曜日
  const std::string friday = kin + you + bi, nul(1, '\0');
  // The formats are in code page 930: % 0x6C, A 0xC1, d 0x65, # 0x7B, m 0x75.
  const ExRow rows[] = {
      {"a number from state 1", 1, "\x6c\x65", 0, 64, 0, si + "\xf0\xf5", 0},
      {"a number from state 0", 0, "\x6c\x65", 0, 64, 0, "\xf0\xf5", 0},
      {"a number without room for the shift-in and a digit", 1, "\x6c\x65", 0, 1, 0, "", 40},
      {"a name from state 0", 0, "\x6c\xc1", 0, 64, 0, so + friday, 0},
      {"a name from state 1", 1, "\x6c\xc1", 0, 64, 0, friday, 0},
      {"a name ends in double-byte state", 0, "\x6c\xc1\x6c\x65", 0, 64, 0, so + friday + si + "\xf0\xf5", 0},
      {"a name cut to whole characters", 0, "\x6c\xc1", 0, 5, 0, so + kin + you, 40},
      {"a literal from state 1", 1, "\x61", 0, 3, 0, si + "\x61", 0},
      {"a literal from state 1 needs three bytes", 1, "\x61", 0, 2, 0, "", 40},
      {"a percent sign from state 1", 1, "\x6c\x6c", 0, 2, 0, si + "\x6c", 0},
      {"a percent sign from state 1 without room", 1, "\x6c\x6c", 0, 1, 0, "", 40},
      {"a double-byte format character", 0, kin, 1, 64, 0, so + kin, 0},
      {"a double-byte format character in state 1", 1, so + kin + si + "\x61", 0, 64, 0, kin + si + "\x61", 0},
      {"a double-byte format character without room", 0, kin, 1, 2, 0, "", 40},
      {"format shift bytes take no room", 0, so + kin + si, 0, 3, 0, so + kin, 0},
      {"a double-byte character cut by the format length", 0, so + kin, 0, 64, 0, "", 51, 0, 2},
      {"code page 930's small letters", 0, "\x6c\x65\x6c\x7b\x75", 0, 64, 0, "\xf0\xf5\xf3", 0},
      {"terminated in double-byte state", 0, "\x6c\xc1", 0, 64, 0x0008, so + friday + si + nul, 0},
      {"terminated in single-byte state", 1, "\x6c\x65", 0, 64, 0x0008, si + "\xf0\xf5" + nul, 0},
      {"terminated when full: the last character gives way", 1, "\x6c\xc1", 0, 7, 0x0008, kin + you + si + nul, 40},
      {"terminated when full: a shift-out left last goes", 0, "\x6c\xc1", 0, 4, 0x0008, nul, 40},
      {"terminated with no room for a character", 1, "\x6c\xc1", 0, 1, 0x0008, "", 40},
      {"characters, cut in double-byte state", 0, "\x6c\xc1", 0, 2, 0x4008, so + kin + si + nul, 40, 2},
      {"characters, whole", 0, "\x6c\xc1\x6c\x65", 0, 6, 0x4000, so + friday + si + "\xf0\xf5", 0, 5},
      {"characters, shift bytes are none", 1, "\x6c\xc1", 0, 3, 0x4000, friday, 0, 3},
      {"bad flags", 0, "\x6c\x65", 0, 64, 0x0002, "<-1>", 2, -1},
  };
  for (const ExRow& r : rows) {
    int result = 0;
    EXPECT_EQ(r.bytes, Ex(eb, t, r.state, r.format, r.formatState, r.size, r.flags, &result, r.length)) << r.name;
    EXPECT_EQ(r.error, eb->lastError) << r.name;
    EXPECT_EQ(r.result == -2 ? int(r.bytes.size()) : r.result, result) << r.name;
    EXPECT_EQ('#', beyond) << r.name << ": written past the size";
  }
  // The long date ends in double-byte state: the blank of %c comes after a shift-in byte.
  char f[4];
  ASSERT_EQ(3, TCUnicodeToString(eb, f, 4, u"%#c", 3, 0));
  const std::string c = Ex(eb, t, 0, std::string(f, 3), 0);
  EXPECT_NE(std::string::npos, c.find(si + "\x40"));
  EXPECT_EQ(u"2004\u5E743\u67085\u65E5\u91D1\u66DC\u65E5 13:05:09", Ucs(eb, c, true));
  // From state 1 the same text follows a shift-in byte.
  EXPECT_EQ(u"2004\u5E743\u67085\u65E5\u91D1\u66DC\u65E5 13:05:09", Ucs(eb, Ex(eb, t, 1, std::string(f, 3), 0), true, 1));
}

TEST_F(TimeFormatTest, FormatItemsSetOnTheHandleCannotNestWithoutEnd) {
  const struct tm t = Record(2004, 3, 5, 13, 5, 9);
  char own[3][32];
  for (int i = 0; i < 3; ++i) ASSERT_GT(TCGetLocaleTextInfo(en, 79 + i, own[i], 32, 0x0001), 0);
  Item(en, 80, "%d.%m.%Y");
  EXPECT_EQ("05.03.2004 1:05:09 PM", Plain(en, t, "%c"));
  EXPECT_EQ("3/5/04", Plain(en, t, "%x", 64, 0x0001));  // the locale's own format
  struct Row {
    int item;
    const char* value;
    const char* format;
    std::string text;
  };
  const Row rows[] = {
      {80, "<%c>", "%x", "<"},    {80, "%d%x", "%c", "05"}, {79, "%X", "%X", ""},
      {81, "%A %#x", "[%#x]", "[Friday "}, {79, "%H:%c", "%x %X", "3/5/04 13:"},
  };
  for (const Row& r : rows) {
    Item(en, r.item, r.value);
    EXPECT_EQ(r.text, Plain(en, t, r.format)) << r.value;
    EXPECT_EQ(51, en->lastError) << r.value;
    Item(en, r.item, own[r.item - 79]);
  }
  // The same refusal in the other forms, and in the Ex form's code page 930.
  Item(en, 80, "%c");
  int n = 0;
  EXPECT_EQ(u"", U(en, t, u"%x", 64, 0, &n));
  EXPECT_EQ(51, en->lastError);
  EXPECT_EQ(std::vector<uint32_t>{}, W(en, t, {'%', 'c'}));
  EXPECT_EQ(51, en->lastError);
  Item(en, 80, own[1]);
  ASSERT_EQ(1, TCSetLocaleTextInfo(eb, 79, "\x6c\x64", 2, 0));  // %c in code page 930
  EXPECT_EQ("", Ex(eb, t, 0, "\x6c\xe7", 0));               // %X
  EXPECT_EQ(51, eb->lastError);
}

TEST_F(TimeFormatTest, CharacterCountingIsBoundedByItsWorkArea) {
  const struct tm t = Record(2004, 3, 5, 13, 5, 9);  // 金曜日, three double-byte characters
  int n = 0;
  EXPECT_EQ("\x8b\xe0\x97\x6a\x93\xfa", Plain(ja, t, "%A", 3, 0x4000, &n));
  EXPECT_EQ(3, n);
  EXPECT_EQ(0, ja->lastError);
  EXPECT_EQ("\x8b\xe0\x97\x6a", Plain(ja, t, "%A", 2, 0x4000, &n));
  EXPECT_EQ(2, n);
  EXPECT_EQ(40, ja->lastError);
  EXPECT_EQ(std::string("\x8b\xe0\x97\x6a\0", 5), Plain(ja, t, "%A", 3, 0x4008, &n));
  EXPECT_EQ(3, n);
  EXPECT_EQ(40, ja->lastError);
  // The format length counts characters too: 日 and %d are three.
  EXPECT_EQ("\x93\xfa" "05", Plain(ja, t, "\x93\xfa%d%m", 64, 0x4000, &n, 3));
  EXPECT_EQ(3, n);
  // A text longer than the work area ends with its leading part and error 40.
  std::string many;
  for (int i = 0; i < 200; ++i) many += "%A";
  const std::string got = Plain(ja, t, many.c_str(), 1000, 0x4000, &n);
  EXPECT_EQ(40, ja->lastError);
  EXPECT_EQ(256, n);
  EXPECT_EQ(512u, got.size());
  EXPECT_EQ('#', tail);
  // Without character counting the caller's buffer is the only bound.
  EXPECT_EQ(1200u, Plain(ja, t, many.c_str(), 2000).size());
  EXPECT_EQ(0, ja->lastError);
}

TEST_F(TimeFormatTest, ADecimalCommaCLocaleChangesNothing) {
  const std::vector<struct tm> records = Days(1999, 400, 3);
  const char* format = "%c|%#c|%d.%m.%Y %H:%M:%S %p|%j %U %W";
  std::vector<std::string> before;
  for (const struct tm& t : records) before.push_back(Plain(en, t, format));
  nlstest::DecimalCommaLocale comma(LC_ALL, YLG_GLIBC_LOCPATH);
  ASSERT_TRUE(comma.Active());
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(before[i], Plain(en, records[i], format));
}

}  // namespace
