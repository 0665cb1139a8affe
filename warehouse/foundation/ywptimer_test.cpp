/*
 * Tests the timer manager against an injected fake clock, so every expected pop is an exact
 * wall-clock second. FirstPopTimes builds timer elements directly and checks their first and next
 * pop times. The other fixture tests call Start, which installs the clock before initTimerMgr,
 * then add timers and move the clock forward. Callbacks run on the manager's thread and append the
 * clock's time to a mutex-guarded Pops, so the test thread polls with WaitFor instead of checking
 * at once. TearDown calls termTimerMgr so each test gets a fresh manager.
 */
#include "warehouse/foundation/ywptimer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

namespace {

constexpr int64_t kMidnight = 1699920000;  // 2023-11-14 00:00:00 UTC

// Seconds since the epoch for a time of day on kMidnight's date. For example, At(10, 7, 30) is
// kMidnight + 36000 + 420 + 30 = kMidnight + 36450.
int64_t At(int h, int m, int s) { return kMidnight + h * 3600 + m * 60 + s; }

// The test thread and the timer thread both use this. size() takes the lock, while times is read
// directly only after WaitFor has seen the expected count.
struct Pops {
  std::mutex mutex;
  std::vector<int64_t> times;
  size_t size() {
    std::lock_guard<std::mutex> g(mutex);
    return times.size();
  }
};

// Timer callback, where arg must point to a Pops. BSS1_GetTime reads the installed fake clock, so
// the recorded value is the pop time, not real time.
void Record(void* arg) {
  auto* pops = static_cast<Pops*>(arg);
  std::lock_guard<std::mutex> g(pops->mutex);
  pops->times.push_back(BSS1_GetTime(nullptr));
}

// Polls done every 10 ms and checks it once more after the last sleep. It returns false only if
// done never became true.
template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 1000; ++i) {  // up to 10 s: a loaded machine runs the timer thread late
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class TimerTest : public ::testing::Test {
 protected:
  // With UTC, a time-of-day hour such as 2 means 02:00 of kMidnight's day.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override { termTimerMgr(); }
  // The clock is installed before initTimerMgr so the manager's thread reads fake time from its
  // start. A failed ASSERT here returns only from Start, not from the test.
  void Start(int64_t wall) {
    m_clock = std::make_unique<platform::FakeClock>(0, wall);
    m_use = std::make_unique<platform::ScopedClock>(*m_clock);
    ASSERT_EQ(initTimerMgr(), 0);
  }
  // The fake clock moves in milliseconds, so seconds are scaled by 1000.
  void Advance(int64_t seconds) { m_clock->Advance(static_cast<uint64_t>(seconds) * 1000); }

  std::unique_ptr<platform::FakeClock> m_clock;
  std::unique_ptr<platform::ScopedClock> m_use;
};

// A 300 s aligned timer made at 10:07:30 pops at the next multiple of 300 s from midnight, which
// is 10:10:00. A daily timer for hour 2 made at 01:30 pops at 02:00, but one made exactly at 02:00
// waits a day. Without ALIGN the pop is creation time plus interval, and AT_ONCE pops at creation.
TEST_F(TimerTest, FirstPopTimes) {
  struct Case {
    int64_t created;
    uint32_t interval;
    int16_t hour;
    uint32_t options;
    int64_t firstPop;
  } cases[] = {
      {At(10, 7, 30), 300, -1, VXTIMER_ALIGN | VXTIMER_PERIODIC, At(10, 10, 0)},
      {At(10, 59, 10), 3600, -1, VXTIMER_ALIGN | VXTIMER_PERIODIC, At(11, 0, 0)},
      {At(1, 30, 0), 86400, 2, VXTIMER_PERIODIC, At(2, 0, 0)},
      {At(2, 0, 0), 86400, 2, VXTIMER_PERIODIC, At(2, 0, 0) + 86400},
      {At(1, 30, 0), 600, 2, VXTIMER_ALIGN | VXTIMER_PERIODIC, At(2, 0, 0)},
      {At(10, 7, 30), 60, -1, VXTIMER_PERIODIC, At(10, 8, 30)},
      {At(10, 7, 30), 60, -1, VXTIMER_PERIODIC | VXTIMER_AT_ONCE, At(10, 7, 30)},
      // After 2038 the pop time keeps going up.
      {int64_t(4102444800), 300, -1, VXTIMER_PERIODIC, int64_t(4102444800) + 300},
  };
  for (const auto& c : cases) {
    platform::FakeClock clock(0, c.created);
    platform::ScopedClock use(clock);
    VXTimerElement e(Record, nullptr, c.interval, c.hour, nullptr, c.options, "t");
    EXPECT_EQ(e.popTime, c.firstPop) << c.created << " interval " << c.interval;
    // The clock is set one second past the first pop, so calcTimerPop must step to the following
    // pop.
    clock.Advance(1000ull * static_cast<uint64_t>(c.firstPop - c.created + 1));
    e.calcTimerPop();
    EXPECT_EQ(e.popTime, c.firstPop + c.interval) << "the next grid point";
  }
}

TEST_F(TimerTest, PeriodicAlignedTimerFiresOnTheInjectedClock) {
  Start(At(10, 7, 30));
  Pops pops;
  uint32_t handle = 0;
  ASSERT_EQ(addTimer(Record, 300, -1, &pops, VXTIMER_ALIGN | VXTIMER_PERIODIC, "five", &handle), 0);
  ASSERT_NE(handle, 0u);
  // A short real sleep gives the manager's thread a chance to pop early, and it must not.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pops.size(), 0u);
  Advance(150);  // 10:10:00
  ASSERT_TRUE(WaitFor([&] { return pops.size() == 1; }));
  Advance(300);  // 10:15:00
  ASSERT_TRUE(WaitFor([&] { return pops.size() == 2; }));
  Advance(900);  // missed pops are not made up
  ASSERT_TRUE(WaitFor([&] { return pops.size() == 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pops.size(), 3u);
  EXPECT_EQ(pops.times[0], At(10, 10, 0));
  EXPECT_EQ(pops.times[1], At(10, 15, 0));
  EXPECT_EQ(deleteTimer(handle), 0);
  // A handle that was already deleted returns 2.
  EXPECT_EQ(deleteTimer(handle), 2);
}

TEST_F(TimerTest, TimeOfDayTimerFiresAtItsHour) {
  Start(At(1, 30, 0));
  Pops pops;
  uint32_t handle;
  ASSERT_EQ(addTimer(Record, 86400, 2, &pops, VXTIMER_PERIODIC, "digest", &handle), 0);
  // This is 01:59:59, one second short of the pop.
  Advance(1799);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pops.size(), 0u);
  Advance(1);
  ASSERT_TRUE(WaitFor([&] { return pops.size() == 1; }));
  EXPECT_EQ(pops.times[0], At(2, 0, 0));
}

TEST_F(TimerTest, IntervalZeroIsRefusedUnlessItPopsOnce) {
  Start(At(10, 0, 0));
  Pops pops;
  uint32_t handle = 0;
  yrs::TraceCapture trace;
  // Interval 0 returns 1 for both periodic and plain timers, and handle stays 0.
  EXPECT_EQ(addTimer(Record, 0, -1, &pops, VXTIMER_PERIODIC, "spin", &handle), 1);
  EXPECT_EQ(addTimer(Record, 0, -1, &pops, 0, "spin", &handle), 1);
  EXPECT_EQ(handle, 0u);
  EXPECT_TRUE(trace.Contains("refused: interval 0"));
  // With AT_ONCE and without PERIODIC, interval 0 is accepted and pops once.
  ASSERT_EQ(addTimer(Record, 0, -1, &pops, VXTIMER_AT_ONCE, "once", &handle), 0);
  ASSERT_TRUE(WaitFor([&] { return pops.size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pops.size(), 1u);
  // Removal happens on the manager's thread, so deleteTimer is retried rather than checked once.
  EXPECT_TRUE(WaitFor([&] { return deleteTimer(handle) == 2; })) << "a one-shot timer is gone after it fired";
}

TEST_F(TimerTest, SuspendAndResume) {
  Start(At(10, 0, 0));
  Pops pops;
  uint32_t handle;
  ASSERT_EQ(addTimer(Record, 60, -1, &pops, VXTIMER_PERIODIC, "poll", &handle), 0);
  // Handle 0 returns 3 and an unknown handle returns 4.
  EXPECT_EQ(suspendTimer(0), 3);
  EXPECT_EQ(suspendTimer(handle + 1000), 4);
  EXPECT_EQ(suspendTimer(handle), 0);
  // The loop was already waiting for this pop: it still fires once, then stays silent.
  Advance(60);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Advance(600);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  size_t silent = pops.size();
  EXPECT_LE(silent, 1u);
  EXPECT_EQ(resumeTimer(handle), 0);  // next pop 60 s after the resume
  Advance(59);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(pops.size(), silent);
  Advance(1);
  ASSERT_TRUE(WaitFor([&] { return pops.size() == silent + 1; }));
  // The resume happens at 10:11:00 (10:00:00 plus 60 and 600 s), so the pop lands 60 s later, at
  // 10:12:00.
  EXPECT_EQ(pops.times.back(), At(10, 0, 0) + 60 + 600 + 60);
}

// A thread timer that counts run() calls. AT_ONCE makes the first run happen at startTimer, before
// any clock move.
class Counter : public VXTimerThread {
 public:
  Counter() : VXTimerThread(60, -1, nullptr, VXTIMER_PERIODIC | VXTIMER_AT_ONCE, "counter") {}
  int run() override {
    ++runs;
    return 0;
  }
  std::atomic<int> runs{0};
};

TEST_F(TimerTest, ThreadTimerStartsItsThreadAtEachPopAndStopsCleanly) {
  Start(At(10, 0, 0));
  auto* counter = new Counter;
  ASSERT_EQ(counter->startTimer(), 0);
  ASSERT_TRUE(WaitFor([&] { return counter->runs == 1; }));
  Advance(60);
  ASSERT_TRUE(WaitFor([&] { return counter->runs == 2; }));
  EXPECT_EQ(deleteTimer(counter->getTimerHandle()), 0);
  EXPECT_EQ(termTimerMgr(), 0);
  EXPECT_EQ(TheTimerManager, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  delete counter;
  // A stopped manager can be made again.
  EXPECT_EQ(initTimerMgr(), 0);
}

}  // namespace
