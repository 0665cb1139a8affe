// The support library: events, threads, the registry accessor and the event-log reporter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/eventlog.h"
#include "platform/profile.h"
#include "tests/support/test_root.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpevtlg.h"
#include "warehouse/foundation/ywplock.h"
#include "warehouse/foundation/ywpmem.h"
#include "warehouse/foundation/ywprgsty.h"
#include "warehouse/foundation/ywpthrd.h"

namespace {

TEST(Event, PostsBeforeTheWaitAreKeptAndTimedWaitsEnd) {
  VEM_Event e;
  ASSERT_EQ(VEM_InitEvent(&e), 0);
  int32_t v = -1;
  // The event keeps one value, not a count: two posts before the wait give a single wake with the
  // later value.
  VEM_PostEvent(&e, 5);
  VEM_PostEvent(&e, 9);
  EXPECT_EQ(VEM_WaitForEvent(&e, &v), 0);
  EXPECT_EQ(v, 9) << "the second post replaces the value";

  // A deadline one second in the past.
  struct timespec past = {BSS1_GetTime(nullptr) - 1, 0};
  v = -1;
  // With nothing posted, the wait returns 11 at once and sets v to 0.
  EXPECT_EQ(VEM_TimedWaitForEvent(&e, &v, &past), 11);
  EXPECT_EQ(v, 0);
  VEM_PostEvent(&e, 3);
  // A pending post is returned as 0 even though the deadline has already passed.
  EXPECT_EQ(VEM_TimedWaitForEvent(&e, &v, &past), 0) << "posted wins over a passed deadline";
  EXPECT_EQ(v, 3);

  // The wait below ends only because the fake clock is advanced, which shows that the timed wait
  // reads its time from the clock ScopedClock installs.
  platform::FakeClock clock(0, 1700000000);
  platform::ScopedClock use(clock);
  struct timespec deadline = {1700000010, 0};
  std::thread mover([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    clock.Advance(10000);
  });
  EXPECT_EQ(VEM_TimedWaitForEvent(&e, &v, &deadline), 11);
  mover.join();
  VEM_DestroyEvent(&e);
}

// The smallest VXThread: run only records that it was called. useHugeStack makes the start fail.
class Worker : public VXThread {
 public:
  int run() override {
    ran = true;
    return 0;
  }
  void useHugeStack() {
    ywh_attr_init(&m_attr);
    // 2^46 bytes, a stack size that thread creation is expected to refuse.
    pthread_attr_setstacksize(&m_attr, size_t(1) << 46);
    // threadAttr points into this object, so the attributes live as long as initInstance needs
    // them.
    threadAttr = &m_attr;
  }
  std::atomic<bool> ran{false};
  ywh_attr_t m_attr;
};

TEST(Thread, StartsAndReportsAFailedStart) {
  Worker ok;
  ASSERT_EQ(ok.initInstance(), 0);
  // The thread is detached and cannot be joined, so the test polls for at most 200 × 5 ms.
  for (int i = 0; i < 200 && !ok.ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ok.ran);
  Worker bad;
  bad.useHugeStack();
  yrs::TraceCapture trace;
  // initInstance returns the ywh_create error and traces it.
  EXPECT_NE(bad.initInstance(), 0) << "a thread that was not made is not a success";
  EXPECT_TRUE(trace.Contains("Unable to create thread"));
  EXPECT_FALSE(bad.ran);
}

// VXMalloc blocks come back zero-filled. VXStrdup of "" returns a new empty string, and of null
// returns null.
TEST(Memory, ZeroFilledBlocksAndCopies) {
  auto* p = static_cast<unsigned char*>(VXMalloc(64, nullptr, "t", 1, "x"));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(p[i], 0);
  VXFree(p);
  char* empty = VXStrdup("", nullptr, "t", 1);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], '\0');
  VXFree(empty);
  EXPECT_EQ(VXStrdup(nullptr, nullptr, "t", 1), nullptr);
}

TEST(RegistryAccess, OpenCreateSetQueryDelete) {
  vxtest::TestRoot root;
  const char* key = "SOFTWARE\\Varnix\\YWP\\Ver350\\Primary\\Environment";
  {
    // Options 0 open no key, so both the query and the set fail with 4.
    Registry none(HKEY_LOCAL_MACHINE, key, 0, nullptr);
    uint32_t len = 16;
    char buf[16];
    EXPECT_EQ(none.queryValue("X", buf, &len, nullptr), 4);
    EXPECT_EQ(none.setValue("X", "1", 2), 4);
  }
  // All access plus create when missing, so the key is made if it is absent.
  Registry r(HKEY_LOCAL_MACHINE, key, 0x50000000u, nullptr);
  // 5 counts the four characters and the terminator, which the query's length then reports.
  EXPECT_EQ(r.setValue("YWP_SMTPSERVER", "mail", 5), 0);
  EXPECT_EQ(r.setValue("Count", uint32_t(7)), 0);
  char buf[32] = {};
  uint32_t len = sizeof buf;
  ASSERT_EQ(r.queryValue("YWP_SMTPSERVER", buf, &len, nullptr), 0);
  EXPECT_STREQ(buf, "mail");
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(r.setValue("YWP_SMTPSERVER", nullptr, 0), 0);
  // The first delete removed the value, so the second has nothing to delete.
  EXPECT_EQ(r.setValue("YWP_SMTPSERVER", nullptr, 0), 4) << "deleting a missing value";
  // setupEnvironment joins the directory and the file name into EventMessageFile, which is read
  // back through a read-only key.
  ASSERT_EQ(VXEventLog::setupEnvironment("Varnix Warehouse Proxy", "C:\\bin\\", "whpsrv.dll"), 0);
  Registry ev(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Varnix Warehouse Proxy",
              0x80000000u, nullptr);
  len = sizeof buf;
  ASSERT_EQ(ev.queryValue("EventMessageFile", buf, &len, nullptr), 0);
  EXPECT_STREQ(buf, "C:\\bin\\whpsrv.dll");
}

TEST(EventLog, ReportsAndAFullLog) {
  vxtest::TestRoot root;
  ASSERT_EQ(initEventLog(), 0);
  EXPECT_EQ(reportEvent(TheEventLog, 11, 3, 1, "summary"), 0);
  EXPECT_EQ(formatReportEvent(TheEventLog, 10, 1, "query successful for %s", "X"), 0);
  std::vector<platform::EventRecord> records;
  ASSERT_EQ(platform::ReadEventLog("Varnix Warehouse Proxy", records), 0u);
  ASSERT_EQ(records.size(), 2u);
  // The formatted text is stored as the record's first string.
  EXPECT_EQ(records[1].strings[0], "query successful for X");
  std::string ini = (root.path() / "platform.ini").string();
  // A 10 MaxSize makes the log full, so the next report returns 6 and prints the warning once to
  // stdout.
  ASSERT_TRUE(platform::WritePrivateProfileString("eventlog", "MaxSize", "10", ini.c_str()));
  testing::internal::CaptureStdout();
  yrs::TraceCapture quiet;
  EXPECT_EQ(reportEvent(TheEventLog, 11, 3, 1, "more"), 6);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning!  Event Log is Full.  Error reporting disabled\n");
  termEventLog();
}

}  // namespace
