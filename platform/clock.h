// The clock and sleep every wait of the system goes through.
//
// The real clock is used unless a test installs another (SetClock). FakeClock makes a
// 90-second wait take no time: Sleep advances its time, and an optional hook lets a test
// change the world at given moments.
//
//   platform::FakeClock fake;
//   platform::ScopedClock use(fake);
//   platform::Sleep(5000);            // returns at once
//   EXPECT_EQ(fake.NowMs(), 5000u);
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>

#include "platform/wintypes.h"

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a steady clock (the tick count).
  virtual uint64_t NowMs() = 0;
  // Calendar time, seconds since 1970 (UTC).
  virtual int64_t WallSeconds() = 0;
  virtual void SleepMs(uint64_t ms) = 0;
};

class RealClock : public Clock {
 public:
  uint64_t NowMs() override;
  int64_t WallSeconds() override;
  void SleepMs(uint64_t ms) override;
};

class FakeClock : public Clock {
 public:
  explicit FakeClock(uint64_t startMs = 0, int64_t wallStart = 1700000000) : m_now(startMs), m_wall0(wallStart) {}
  uint64_t NowMs() override;
  int64_t WallSeconds() override;
  void SleepMs(uint64_t ms) override;
  void Advance(uint64_t ms);
  // Called after each sleep with the new time.
  void SetSleepHook(std::function<void(uint64_t nowMs)> hook);
  uint64_t SleepCount();

 private:
  std::mutex m_mutex;
  uint64_t m_now;
  int64_t m_wall0;
  uint64_t m_start = m_now;
  uint64_t m_sleeps = 0;
  std::function<void(uint64_t)> m_hook;
};

Clock& GetClock();
// Installs `clock` for the whole process; nullptr returns to the real clock.
void SetClock(Clock* clock);

class ScopedClock {
 public:
  explicit ScopedClock(Clock& c) { SetClock(&c); }
  ~ScopedClock() { SetClock(nullptr); }
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;
};

// Windows-named conveniences over the installed clock.
DWORD GetTickCount();
void Sleep(DWORD ms);
std::time_t Time();

}  // namespace platform
