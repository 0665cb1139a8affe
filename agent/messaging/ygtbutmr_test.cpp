// The timer service on the fake clock. The timer base is one per process and starts
// disabled: the first case sees that, the others enable it (which stays enabled).
#include <gtest/gtest.h>

#include <limits.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbutmr.h"
#include "platform/clock.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kStart = 1700000000;

struct Fired {
  std::mutex m;
  std::vector<int64_t> at;  // clock seconds of each call
  int errors = 0;
};
Fired* g_fired = nullptr;

void OnTimer(VXGT_timerspec*) {
  std::lock_guard l(g_fired->m);
  g_fired->at.push_back(BSS1_GetTime(nullptr) - kStart);
}
void Raise(VXGT_timerspec* spec) {
  OnTimer(spec);
  PFM1__Raise(PFM1_Thread(), 0x21020002);
}
void OnError(VXGT_timerspec*) {
  std::lock_guard l(g_fired->m);
  ++g_fired->errors;
}
void CancelSelf(VXGT_timerspec* spec) {
  OnTimer(spec);
  VXGT_cancel_timer(spec);
}

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fired = &fired;
    yrs::SetTraceLevel("ERROR (UNIT:ygtbuper 0x20)");
  }
  void TearDown() override {
    g_fired = nullptr;
    yrs::SetTraceLevel("ERROR");
  }
  size_t Calls() {
    std::lock_guard l(fired.m);
    return fired.at.size();
  }
  // Lines of the timer thread's waits so far.
  size_t Waits() { return trace.Lines("TEXT").size(); }
  // The deadline the thread last went to wait for (0: none), from its last "Entering" line.
  int64_t Deadline() {
    int64_t deadline = 0;
    for (auto& l : trace.Lines("TEXT")) {
      size_t at = l.text.find("_expiretime<");
      if (l.text.rfind("Entering pthread wait", 0) == 0 && at != std::string::npos)
        deadline = std::stoll(l.text.substr(at + 12));
    }
    return deadline;
  }
  // Waits (real time, bounded) until the thread waits for a deadline that passes the test.
  template <class Pred>
  bool WaitFor(Pred pred) {
    for (int i = 0; i < 5000; ++i) {
      if (pred(Deadline())) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // Moves the clock one second at a time to `to`; when a step reaches the thread's deadline,
  // waits until the thread has handled it and waits for a later one.
  void RunTo(int64_t to) {
    while (clock.WallSeconds() - kStart < to) {
      int64_t deadline = Deadline();
      clock.Advance(1000);
      int64_t now = clock.WallSeconds();
      if (deadline > 0 && now >= deadline) {
        ASSERT_TRUE(WaitFor([now](int64_t d) { return d > now; })) << "at " << now - kStart;
      }
    }
  }
  // Adds the timer and waits until the thread waits for `deadline` (seconds after the start);
  // returns the start, in seconds of the test clock.
  int64_t Start(VXGT_timerspec* spec, VXGT_interval first, int64_t deadline) {
    int64_t base = clock.WallSeconds() - kStart;
    EXPECT_EQ(VXGT_add_timer(spec, &first), 0);
    int64_t want = kStart + base + deadline;
    EXPECT_TRUE(WaitFor([want](int64_t d) { return d == want; }));
    return base;
  }

  static platform::FakeClock clock;
  static platform::ScopedClock useClock;
  yrs::TraceCapture trace;
  Fired fired;
};
platform::FakeClock Timers::clock{0, kStart};
platform::ScopedClock Timers::useClock{Timers::clock};

TEST_F(Timers, ValidationAndNothingBeforeEnabling) {
  VXGT_interval now{0, 0};
  VXGT_timerspec noCallback{{1, 0}, 0, nullptr, nullptr, 1};
  EXPECT_EQ(VXGT_add_timer(&noCallback, &now), VXGT_NO_CALLBACK);
  VXGT_timerspec negative{{-1, 0}, 0, OnTimer, nullptr, 2};
  EXPECT_EQ(VXGT_add_timer(&negative, &now), VXGT_BAD_INTERVAL);
  VXGT_timerspec early{{1, 0}, 0, OnTimer, nullptr, 3};
  VXGT_interval past{INT_MIN, 0};
  EXPECT_EQ(VXGT_add_timer(&early, &past), VXGT_BAD_EXPIRY);
  EXPECT_EQ(VXGT_cancel_timer(&early), VXGT_NOT_FOUND);
  EXPECT_EQ(VXGT_update_timer(&early, &now), VXGT_NOT_FOUND);

  VXGT_timerspec spec{{1, 0}, 0, OnTimer, nullptr, 4};
  EXPECT_EQ(VXGT_add_timer(&spec, &now), 0);
  EXPECT_EQ(VXGT_add_timer(&spec, &now), VXGT_ALREADY_ADDED);
  RunTo(3);
  EXPECT_EQ(Calls(), 0u);  // the base is still disabled
  EXPECT_EQ(VXGT_cancel_timer(&spec), 0);
  EXPECT_EQ(VXGT_enable_timer(), 0);
  EXPECT_EQ(VXGT_enable_timer(), 0);
}

TEST_F(Timers, FractionalIntervalRunsOnScheduleWithBoundedWakeUps) {
  ASSERT_EQ(VXGT_enable_timer(), 0);
  VXGT_timerspec spec{{1, 500000}, 0, OnTimer, nullptr, 5};
  int64_t base = Start(&spec, {0, 0}, 2);
  size_t wakeStart = Waits();
  RunTo(base + 10);
  ASSERT_EQ(VXGT_cancel_timer(&spec), 0);
  std::vector<int64_t> at;
  {
    std::lock_guard l(fired.m);
    for (int64_t t : fired.at) at.push_back(t - base);
  }
  // Due at 0, then now + 1.5 s each time; the thread wakes on the next whole second.
  EXPECT_EQ(at, (std::vector<int64_t>{0, 2, 4, 6, 8, 10}));
  // One wait (two lines) per firing, and no spinning in between.
  EXPECT_LE(Waits() - wakeStart, 2 * at.size() + 2);
}

TEST_F(Timers, UpdateMovesTheNextExpiry) {
  ASSERT_EQ(VXGT_enable_timer(), 0);
  VXGT_timerspec spec{{100, 0}, 0, OnTimer, nullptr, 6};
  VXGT_interval soon{3, 0};
  int64_t base = Start(&spec, {50, 0}, 50);
  ASSERT_EQ(VXGT_update_timer(&spec, &soon), 0);
  int64_t want = kStart + base + 3;
  ASSERT_TRUE(WaitFor([want](int64_t d) { return d == want; }));
  RunTo(base + 4);
  ASSERT_EQ(VXGT_cancel_timer(&spec), 0);
  std::lock_guard l(fired.m);
  ASSERT_EQ(fired.at.size(), 1u);
  EXPECT_EQ(fired.at[0] - base, 3);
}

TEST_F(Timers, CancellingFromItsOwnCallbackStopsIt) {
  ASSERT_EQ(VXGT_enable_timer(), 0);
  VXGT_timerspec spec{{1, 0}, 0, CancelSelf, nullptr, 7};
  VXGT_interval now{0, 0};
  int64_t base = Start(&spec, now, 6000);  // cancelled at once: nothing due sooner
  RunTo(base + 4);
  EXPECT_EQ(Calls(), 1u);
  EXPECT_EQ(VXGT_cancel_timer(&spec), VXGT_NOT_FOUND);
  VXGT_interval later{100, 0};
  EXPECT_EQ(VXGT_add_timer(&spec, &later), 0);  // the record may be added again
  EXPECT_EQ(VXGT_cancel_timer(&spec), 0);
}

TEST_F(Timers, ARaisingCallbackReachesTheErrorCallbackAndKeepsFiring) {
  ASSERT_EQ(VXGT_enable_timer(), 0);
  VXGT_timerspec spec{{2, 0}, 0, Raise, OnError, 8};
  int64_t base = Start(&spec, {0, 0}, 2);
  RunTo(base + 4);
  ASSERT_EQ(VXGT_cancel_timer(&spec), 0);
  std::lock_guard l(fired.m);
  EXPECT_EQ(fired.at.size(), 3u);
  EXPECT_EQ(fired.errors, 3);
  VXGT_print_timer();
}

}  // namespace
