/*
 * Implements FakeClock's virtual time under its mutex and the Windows-named helpers that act on
 * whatever environment CurrentEnv gives. Wall seconds follow the millisecond count: with start 0
 * and wall start W, Sleep(2500) makes WallSeconds return W+2.
 */
#include "platform/clock.h"

namespace platform {

uint64_t FakeClock::NowMs() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_now;
}

int64_t FakeClock::WallSeconds() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_wall0 + int64_t((m_now - m_start) / 1000);
}

// The hook is copied under the lock but called after it is released, so a hook may call NowMs,
// Advance or SetSleepHook without deadlocking.
void FakeClock::SleepMs(uint64_t ms) {
  std::function<void(uint64_t)> hook;
  uint64_t now;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now += ms;
    ++m_sleeps;
    now = m_now;
    hook = m_hook;
  }
  if (hook) hook(now);
}

void FakeClock::Advance(uint64_t ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_now += ms;
}

void FakeClock::SetSleepHook(std::function<void(uint64_t)> hook) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_hook = std::move(hook);
}

uint64_t FakeClock::SleepCount() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_sleeps;
}

Clock& GetClock() { return CurrentEnv(); }

// Truncating to 32 bits wraps about every 49.7 days of clock time.
DWORD GetTickCount() { return DWORD(GetClock().NowMs()); }
void Sleep(DWORD ms) { GetClock().SleepMs(ms); }
std::time_t Time() { return std::time_t(GetClock().WallSeconds()); }

}  // namespace platform
