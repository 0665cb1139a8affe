#include "diagnostics/logscope/stamp_format.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <time.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/scoped.h"

namespace {

// What strftime_l gives in the C locale, or nothing when the seconds have no local date.
bool Reference(uint64_t seconds, std::string* out) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  time_t when = static_cast<time_t>(seconds);
  if (static_cast<uint64_t>(when) != seconds || when < 0) return false;
  struct tm tm;
  if (!localtime_r(&when, &tm)) return false;
  char buf[128];
  size_t n = strftime_l(buf, sizeof buf, logscope::kTimeFormat, &tm, c);
  if (n == 0) return false;
  out->assign(buf, n);
  return true;
}

// The seconds a log of the zone might carry, in an order that moves the formatter's hour
// about: seconds one by one across every change of the zone's offset in a few years and
// across a leap second, jumps back and forth, and the ends of the range.
std::vector<uint64_t> Walk() {
  std::vector<uint64_t> seconds;
  auto run = [&](int64_t from, int64_t count) {
    for (int64_t s = from; s < from + count; ++s) seconds.push_back(uint64_t(s));
  };
  for (int64_t t = 946684800; t < 1262304000; t += 3600) {  // 2000 to 2010, hour by hour
    time_t a = t, b = t + 3600;
    struct tm ta, tb;
    localtime_r(&a, &ta);
    localtime_r(&b, &tb);
    if (ta.tm_gmtoff != tb.tm_gmtoff) run(t - 1800, 7200);
  }
  run(1483228800 - 3600, 7200);  // the leap second of 2016 (zones that count it)
  run(0, 4000);
  std::mt19937_64 random(7);
  int64_t t = 1700000000;
  for (int i = 0; i < 20000; ++i) {
    int64_t step = int64_t(random() % 200000) - 90000;
    if (i % 97 == 0) step *= 5000;
    t = std::max<int64_t>(0, t + step);
    seconds.push_back(uint64_t(t));
  }
  for (uint64_t s : {uint64_t(1) << 40, uint64_t(1) << 55, uint64_t(67767976233316800), uint64_t(67768036191676799),
                     uint64_t(67768036191676800), uint64_t(std::numeric_limits<int64_t>::max()),
                     uint64_t(std::numeric_limits<int64_t>::max()) + 1, std::numeric_limits<uint64_t>::max()})
    seconds.push_back(s);
  return seconds;
}

TEST(StampFormatterTest, WritesWhatStrftimeWritesInEveryZone) {
  for (const char* zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "America/New_York", "Australia/Lord_Howe",
                           "Asia/Kathmandu", "Pacific/Chatham", "Europe/Dublin", "right/UTC"}) {
    vxtest::ScopedEnv tz("TZ", zone);
    tzset();
    logscope::StampFormatter dates;
    size_t checked = 0;
    for (uint64_t s : Walk()) {
      std::string want, got = "untouched";
      bool ok = Reference(s, &want);
      ASSERT_EQ(dates.Format(s, &got), ok) << zone << " " << s;
      if (!ok) {
        EXPECT_EQ(got, "untouched") << zone << " " << s;
        continue;
      }
      ASSERT_EQ(got, want) << zone << " " << s;
      ++checked;
    }
    EXPECT_GT(checked, 20000u) << zone;
  }
  tzset();
}

}  // namespace
