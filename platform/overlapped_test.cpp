/*
 * Tests events, waits and overlapped results on the layer's kernel objects. A parameter table
 * checks how manual- and automatic-reset events answer two waits in a row. The other tests check
 * that a long timeout passes on a FakeClock, that a set from another thread wakes a waiter, that a
 * bad handle fails, and that GetOverlappedResult follows CompleteOverlapped. Each test creates its
 * own events and closes them.
 */
#include "platform/overlapped.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/errors.h"

namespace platform {
namespace {

// One row per event case: the creation flags, whether to reset before waiting, and the results of
// two 100 ms waits. The second wait shows whether the first one consumed the signal.
struct EventCase {
  const char* name;
  BOOL manual;
  BOOL initial;
  bool resetFirst;
  DWORD first;
  DWORD second;
};

class EventTable : public ::testing::TestWithParam<EventCase> {};

TEST_P(EventTable, WaitsAsWindowsDoes) {
  const EventCase& c = GetParam();
  FakeClock fake;
  // With the fake clock installed, the 100 ms timeouts of the cases that time out pass in
  // simulated time.
  ScopedClock use(fake);
  HANDLE ev = CreateEvent(nullptr, c.manual, c.initial, nullptr);
  ASSERT_NE(ev, nullptr);
  if (c.resetFirst) {
    ASSERT_TRUE(ResetEvent(ev));
  }
  EXPECT_EQ(WaitForSingleObject(ev, 100), c.first);
  EXPECT_EQ(WaitForSingleObject(ev, 100), c.second);
  CloseHandle(ev);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventTable,
    ::testing::Values(EventCase{"ManualStaysSignalled", TRUE, TRUE, false, WAIT_OBJECT_0, WAIT_OBJECT_0},
                      EventCase{"AutoResetsOnWait", FALSE, TRUE, false, WAIT_OBJECT_0, WAIT_TIMEOUT},
                      EventCase{"ResetClears", TRUE, TRUE, true, WAIT_TIMEOUT, WAIT_TIMEOUT},
                      EventCase{"NotSignalled", TRUE, FALSE, false, WAIT_TIMEOUT, WAIT_TIMEOUT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Waits, LongTimeOutPassesOnTheFakeClock) {
  FakeClock fake;
  ScopedClock use(fake);
  HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(ev, 600000), WAIT_TIMEOUT);
  // The clock must have moved past the whole 600000 ms, so the wait ran its full timeout instead
  // of returning early.
  EXPECT_GE(fake.NowMs(), 600000u);
  CloseHandle(ev);
}

// This test runs on the real clock. The setter may run before or after the wait starts, and either
// order must give WAIT_OBJECT_0. The 10 s timeout only bounds a failure.
TEST(Waits, SetFromAnotherThreadWakesTheWaiter) {
  HANDLE ev = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([ev] { SetEvent(ev); });
  EXPECT_EQ(WaitForSingleObject(ev, 10000), WAIT_OBJECT_0);
  setter.join();
  CloseHandle(ev);
}

TEST(Waits, BadHandleFails) {
  // A handle value that no call here created must fail the wait, and the error is read back
  // through GetLastError.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(0x7), 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(SetEvent(nullptr));
}

TEST(Overlapped, ResultFollowsCompletion) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  // STATUS_PENDING in Internal marks the operation as running, so a non-waiting query fails with
  // ERROR_IO_INCOMPLETE. n starts at 99 so that 42 later proves it was written.
  ov.Internal = STATUS_PENDING;
  DWORD n = 99;
  EXPECT_FALSE(GetOverlappedResult(nullptr, &ov, &n, FALSE));
  EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
  // Completion from another thread fills Internal and InternalHigh and sets hEvent, which releases
  // the waiting query below.
  std::thread done([&] { CompleteOverlapped(&ov, ERROR_SUCCESS, 42); });
  EXPECT_TRUE(GetOverlappedResult(nullptr, &ov, &n, TRUE));
  done.join();
  EXPECT_EQ(n, 42u);
  // The manual-reset event stays signalled after the waiting query has returned.
  EXPECT_EQ(WaitForSingleObject(ov.hEvent, 0), WAIT_OBJECT_0);
  // A second completion with an error shows that the query reports the operation's own error.
  CompleteOverlapped(&ov, ERROR_BROKEN_PIPE, 0);
  EXPECT_FALSE(GetOverlappedResult(nullptr, &ov, &n, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  CloseHandle(ov.hEvent);
}

}  // namespace
}  // namespace platform
