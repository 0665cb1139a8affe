/*
 * Tests the base helpers and the error record. It covers status names at and past both ends of the
 * table, timestamps under UTC from an injected clock, the kept message and event-log entries
 * written by setError, and trimming and uppercasing.
 */
#include "warehouse/foundation/ywpxbase.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/eventlog.h"
#include "tests/support/test_root.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpevtlg.h"

namespace {

TEST(ExporterBase, StatusNames) {
  EXPECT_STREQ(VXExporterBase::translateErrorCode(0), "VXX_Success");
  EXPECT_STREQ(VXExporterBase::translateErrorCode(25), "VXX_MetafileFormatError");
  EXPECT_STREQ(VXExporterBase::translateErrorCode(58), "VXX_NoProperties");
  EXPECT_STREQ(VXExporterBase::translateErrorCode(59), "??");
  EXPECT_STREQ(VXExporterBase::translateErrorCode(-1), "??");
}

// Each expected value is the year since 1900 in three digits, then month, day, hour, minute,
// second and 000. The case with days -1 moves the same time back one day.
TEST(ExporterBase, TimestampsOrderedAndPastTheCenturies) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    int64_t wall;
    int days;
    const char* expected;
  } cases[] = {
      {1128552187, 0, "1051005224307000"},   // 5 October 2005, 22:43:07
      {1128552187, -1, "1051004224307000"},
      {946684799, 0, "0991231235959000"},    // the last second of 1999
      {4102444800, 0, "2000101000000000"},   // 2100: the century digit goes on
  };
  for (const auto& c : cases) {
    platform::FakeClock clock(0, c.wall);
    platform::ScopedClock use(clock);
    char ts[17] = {};
    VXExporterBase::genTimestamp(c.days, 0, 0, 0, ts);
    EXPECT_STREQ(ts, c.expected);
  }
  EXPECT_TRUE(VXIsTimestamp("1051005224307000"));
  EXPECT_FALSE(VXIsTimestamp("105100522430700 "));
}

TEST(ExporterBase, LastErrorKeepsTheMessageAndReportsEvents) {
  vxtest::TestRoot root;
  ASSERT_EQ(initEventLog(), 0);
  VXExporterBase b;
  yrs::TraceCapture trace;
  EXPECT_EQ(b.setError(20, 3, "ywpxodbc", "connect", 120, -1, 0, "driver said no", "SQLConnect"), 20);
  // With no source file and no message, there is no event 13, event 11 is written instead of 12,
  // and the first message stays.
  EXPECT_EQ(b.setError(29, 3, nullptr, "read", 0, 5, 0, nullptr, nullptr), 29);
  int status, native;
  const char* message;
  const char* api;
  b.getLastError(&status, nullptr, &native, nullptr, nullptr, nullptr, nullptr, &api, &message);
  EXPECT_EQ(status, 29);
  EXPECT_EQ(native, 5);
  EXPECT_EQ(api, nullptr);
  EXPECT_STREQ(message, "driver said no") << "the earlier message stays";
  EXPECT_TRUE(trace.Contains("Error 20/3/-1(FFFFFFFF)/0 executing SQLConnect"));
  std::vector<platform::EventRecord> events;
  ASSERT_EQ(platform::ReadEventLog("Varnix Warehouse Proxy", events), 0u);
  // Events 13 and 12 come from the first setError, and event 11 from the second.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].eventId, 13u);
  EXPECT_EQ(events[0].strings, (std::vector<std::string>{"ywpxodbc", "120", "connect"}));
  EXPECT_EQ(events[1].eventId, 12u);
  EXPECT_EQ(events[1].strings[1], "driver said no");
  EXPECT_EQ(events[2].eventId, 11u);
  termEventLog();
}

TEST(ExporterBase, TrimAndUppercase) {
  char a[] = "CPUTAB    ";
  EXPECT_EQ(VXExporterBase::trimTrailingBlanks(a, 0), 6);
  EXPECT_STREQ(a, "CPUTAB");
  char b[] = "ab\0  ";
  // Trimming stops at the first character from the end that is neither blank nor NUL, leaving
  // "ab".
  EXPECT_EQ(VXExporterBase::trimTrailingBlanks(b, 5), 2);
  char c[] = "mixed_Case";
  EXPECT_STREQ(VXExporterBase::VXUppercase(c), "MIXED_CASE");
  EXPECT_EQ(VXExporterBase::VXUppercase(nullptr), nullptr);
}

}  // namespace
