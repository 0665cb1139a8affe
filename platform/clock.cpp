#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
RealClock g_real;
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

uint64_t RealClock::NowMs() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int64_t RealClock::WallSeconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void RealClock::SleepMs(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint64_t FakeClock::NowMs() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_now;
}

int64_t FakeClock::WallSeconds() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_wall0 + int64_t((m_now - m_start) / 1000);
}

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

Clock& GetClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : g_real;
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

DWORD GetTickCount() { return DWORD(GetClock().NowMs()); }
void Sleep(DWORD ms) { GetClock().SleepMs(ms); }
std::time_t Time() { return std::time_t(GetClock().WallSeconds()); }

}  // namespace platform
