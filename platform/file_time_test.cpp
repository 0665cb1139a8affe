// File times in calendar form, in the local time of the TZ the test sets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/file.h"
#include "platform/file_time.h"

using namespace platform;

namespace {

// One zone case: a TZ rule, an instant in Unix seconds, and the local date and time expected.
struct ZoneCase {
  const char* name;
  const char* tz;
  std::time_t utc;
  int year, month, day, hour, minute;
};

TEST(FileTimeTest, LocalDatesAcrossZonesAndSeasons) {
  // 1700000000 is 22:13 UTC on 2023-11-14; CET adds an hour, and the west case, 22 hours earlier
  // and five hours behind, lands at 19:13 on the 13th.
  const ZoneCase cases[] = {
      {"utc", "UTC0", 1700000000, 2023, 11, 14, 22, 13},
      {"east_crosses_midnight", "CET-1CEST,M3.5.0,M10.5.0/3", 1700000000, 2023, 11, 14, 23, 13},
      {"east_summer_time", "CET-1CEST,M3.5.0,M10.5.0/3", 1690000000, 2023, 7, 22, 6, 26},
      {"west_day_before", "EST5EDT,M3.2.0,M11.1.0", 1700000000 - 22 * 3600, 2023, 11, 13, 19, 13},
      {"leap_day", "UTC0", 951782400, 2000, 2, 29, 0, 0},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // tzset makes the new TZ take effect for localtime_r before the conversion.
    setenv("TZ", c.tz, 1);
    tzset();
    FILETIME utc = TimeToFileTime(c.utc), local{};
    SYSTEMTIME st{};
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
    EXPECT_EQ(st.wYear, c.year);
    EXPECT_EQ(st.wMonth, c.month);
    EXPECT_EQ(st.wDay, c.day);
    EXPECT_EQ(st.wHour, c.hour);
    EXPECT_EQ(st.wMinute, c.minute);
  }
  // TZ is removed again so later tests see the host zone.
  unsetenv("TZ");
  tzset();
}

TEST(FileTimeTest, EdgesOfTheRange) {
  setenv("TZ", "EST5", 1);
  tzset();
  FILETIME zero{}, out{};
  EXPECT_FALSE(FileTimeToLocalFileTime(&zero, &out));  // west of Greenwich it falls before 1601
  setenv("TZ", "UTC0", 1);
  tzset();
  ASSERT_TRUE(FileTimeToLocalFileTime(&zero, &out));
  SYSTEMTIME st{};
  ASSERT_TRUE(FileTimeToSystemTime(&out, &st));
  EXPECT_EQ(st.wYear, 1601);
  EXPECT_EQ(st.wMonth, 1);
  EXPECT_EQ(st.wDay, 1);
  EXPECT_EQ(st.wDayOfWeek, 1);  // a Monday
  // One tick past the largest signed 64-bit count.
  FILETIME huge = TicksToFileTime(0x8000000000000000ull);
  EXPECT_FALSE(FileTimeToSystemTime(&huge, &st));
  unsetenv("TZ");
  tzset();
}

}  // namespace
