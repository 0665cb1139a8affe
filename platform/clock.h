// The clock and sleep every wait of the system goes through: the time part of the installed
// environment (platform/env.h).
//
// The host's clock is used unless a test installs another. FakeClock is an environment that
// changes time only (files pass to the environment it was made over): a 90-second wait takes
// no time, Sleep advances its time, and an optional hook lets a test change the world at given
// moments.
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

#include "platform/env.h"
#include "platform/wintypes.h"

namespace platform {

class FakeClock : public EnvWrapper {
 public:
  explicit FakeClock(uint64_t startMs = 0, int64_t wallStart = 1700000000)
      : EnvWrapper(CurrentEnv()), m_now(startMs), m_wall0(wallStart) {}
  uint64_t NowMs() override;
  int64_t WallSeconds() override;
  void SleepMs(uint64_t ms) override;
  bool IsRealTime() override { return false; }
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

// The installed environment's clock.
Clock& GetClock();

// Installs a clock (an environment) for its scope.
using ScopedClock = UseEnv;

// Windows-named conveniences over the installed clock.
DWORD GetTickCount();
void Sleep(DWORD ms);
std::time_t Time();

}  // namespace platform
