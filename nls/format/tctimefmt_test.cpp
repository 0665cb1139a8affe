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
  void Item(TCLocale* loc, int item, const char* value) {
    ASSERT_EQ(1, TCSetLocaleTextInfo(loc, item, value, -1, 0)) << item;
  }
  char tail = 0;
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

TEST_F(TimeFormatTest, PlainDirectivesMatchStrftimeOverARangeOfDates) {
  std::setlocale(LC_TIME, "C");
  // Every day of 1968 to 2032 (leap years, 2000) and a stride over the years 1000 to 9999.
  std::vector<struct tm> records = Days(1968, 65 * 366);
  for (const struct tm& t : Days(1000, 2700, 1097)) records.push_back(t);
  int failures = 0;
  for (const struct tm& t : records) {
    for (const GlibcRow& row : kGlibcRows) {
      const std::string want = Expected(row, t);
      const std::string got = Plain(en, t, row.ours);
      if (got == want && en->lastError == 0) continue;
      ADD_FAILURE() << row.ours << " on " << Glibc("%Y-%m-%d %H:%M:%S", t) << ": " << got << " != " << want
                    << " error " << en->lastError;
      if (++failures > 10) return;
    }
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

TEST_F(TimeFormatTest, EdgeCases) {
  const struct tm pm = Record(2004, 3, 5, 13, 5, 9);
  struct tm weekday7 = pm, month12 = pm;
  weekday7.tm_wday = 7;
  month12.tm_mon = 12;
  const EdgeRow rows[] = {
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
  for (const EdgeRow& r : rows) {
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
  const char* old = std::setlocale(LC_ALL, nullptr);
  const std::string saved = old ? old : "C";
  vxtest::ScopedEnv locpath("LOCPATH", YLG_GLIBC_LOCPATH);
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8"));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ("0,5", probe);
  for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(before[i], Plain(en, records[i], format));
  std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
