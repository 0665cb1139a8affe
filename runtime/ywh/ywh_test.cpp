/*
 * Tests the thread wrapper of ywh.h: timed condition waits measured against the BSS1_GetTime
 * clock, then thread creation, joining, detaching and mutex error numbers. The timed-wait tests
 * share Waiter, a mutex, a condition and a posted flag that model one event. Each test waits with
 * a deadline taken from BSS1_GetTime, which is either already past, 200 ms away, 120 s away with a
 * post arriving first, or 100 days away on a fake clock that a second thread moves forward.
 * Elapsed real time is checked with steady_clock, so each test shows what actually ended the wait.
 */
#include "runtime/ywh/ywh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "runtime/yrs/bss1.h"

namespace {

using Ms = std::chrono::milliseconds;

struct Waiter {
  ywh_mutex_t mutex = YWH_MUTEX_INITIALIZER;
  ywh_cond_t cond = YWH_COND_INITIALIZER;
  bool posted = false;

  // Waits as the event record does: until posted or the deadline passed.
  int Wait(const struct timespec& deadline) {
    ywh_mutex_lock(&mutex);
    int rc = 0;
    while (!posted && rc == 0) rc = ywh_cond_timedwait(&cond, &mutex, &deadline);
    ywh_mutex_unlock(&mutex);
    // A post counts even when the last wait returned 11, so a post that lands as the deadline
    // passes still gives 0.
    return posted ? 0 : rc;
  }
  void Post() {
    ywh_mutex_lock(&mutex);
    posted = true;
    ywh_cond_signal(&cond);
    ywh_mutex_unlock(&mutex);
  }
};

TEST(TimedWait, PassedDeadlineGives11AtOnce) {
  Waiter w;
  struct timespec deadline;
  BSS1_GetTime(&deadline);
  // A deadline one second in the past must give 11 without sleeping. The 500 ms bound below checks
  // that.
  deadline.tv_sec -= 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(w.Wait(deadline), YWH_TIMEDOUT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(500));
  struct timespec bad = deadline;
  // tv_nsec must lie in [0, 1000000000). At 2000000000 the argument is bad and gives 22. The mutex
  // is held because the wait needs it locked.
  bad.tv_nsec = 2000000000L;
  ywh_mutex_lock(&w.mutex);
  EXPECT_EQ(ywh_cond_timedwait(&w.cond, &w.mutex, &bad), 22);
  ywh_mutex_unlock(&w.mutex);
}

TEST(TimedWait, RealDeadlineEndsTheWaitWith11) {
  Waiter w;
  struct timespec deadline;
  BSS1_GetTime(&deadline);
  deadline.tv_nsec += 200 * 1000 * 1000;
  // Carries a nanosecond overflow into the seconds. For example, 900000000 + 200000000 =
  // 1100000000 becomes 100000000 with tv_sec one higher.
  if (deadline.tv_nsec >= 1000000000L) deadline.tv_nsec -= 1000000000L, ++deadline.tv_sec;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(w.Wait(deadline), YWH_TIMEDOUT);
  // A 10 ms margin below the 200 ms deadline.
  EXPECT_GE(std::chrono::steady_clock::now() - start, Ms(190));
}

TEST(TimedWait, SignalBeforeTheDeadlineGives0) {
  Waiter w;
  struct timespec deadline;
  BSS1_GetTime(&deadline);
  // Far enough away that only the post after 50 ms can end the wait with 0.
  deadline.tv_sec += 120;
  std::thread poster([&] {
    std::this_thread::sleep_for(Ms(50));
    w.Post();
  });
  EXPECT_EQ(w.Wait(deadline), 0);
  poster.join();
}

TEST(TimedWait, DeadlineFollowsAFakeClock) {
  platform::FakeClock fake(0, 1700000000);
  platform::ScopedClock use(fake);
  Waiter w;
  struct timespec deadline;
  BSS1_GetTime(&deadline);
  deadline.tv_sec += 8640000;  // 100 days on the fake clock
  std::atomic<bool> moved{false};
  std::thread mover([&] {
    std::this_thread::sleep_for(Ms(60));
    // Set before the clock moves, so a timeout with moved still false would mean the wait ended on
    // its own.
    moved = true;
    // The ull suffix keeps 8640000000 from overflowing int.
    fake.Advance(8640000ull * 1000);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(w.Wait(deadline), YWH_TIMEDOUT);
  EXPECT_TRUE(moved.load());
  // Far below the 100 days of the deadline, so the wait ended because the fake clock moved and not
  // because real time passed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, Ms(2000));
  mover.join();
}

TEST(Threads, CreateJoinDetachAndMutexErrors) {
  ywh_t t;
  // Static so that the captureless lambda can use it. The lambda must convert to the plain
  // function pointer that ywh_create takes.
  static std::atomic<int> ran{0};
  auto body = [](void* arg) -> void* {
    ++ran;
    return arg;
  };
  int token = 0;
  ASSERT_EQ(ywh_create(&t, nullptr, body, &token), 0);
  void* result = nullptr;
  ASSERT_EQ(ywh_join(t, &result), 0);
  EXPECT_EQ(result, &token);
  ASSERT_EQ(ywh_create(&t, nullptr, body, nullptr), 0);
  EXPECT_EQ(ywh_detach(t), 0);
  // The detached thread cannot be joined, so the test polls up to 200 × 5 ms = 1 s for its
  // increment.
  for (int i = 0; i < 200 && ran.load() < 2; ++i) std::this_thread::sleep_for(Ms(5));
  EXPECT_EQ(ran.load(), 2);
  EXPECT_EQ(ywh_create(nullptr, nullptr, body, nullptr), 22);
  EXPECT_TRUE(ywh_equal(ywh_self(), ywh_self()));

  ywh_mutex_t m;
  ASSERT_EQ(ywh_mutex_init(&m, nullptr), 0);
  ASSERT_EQ(ywh_mutex_lock(&m), 0);
  int busy = -1;
  // The lock is held by this thread, so the second thread's trylock must report busy (16).
  std::thread([&] { busy = ywh_mutex_trylock(&m); }).join();
  EXPECT_EQ(busy, 16);
  EXPECT_EQ(ywh_mutex_unlock(&m), 0);
  EXPECT_EQ(ywh_mutex_destroy(&m), 0);
}

}  // namespace
