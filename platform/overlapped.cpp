/*
 * Emulates Windows events and overlapped-I/O completion on top of mutexes and condition variables.
 * Each Event::Set bumps a process-wide change counter, so code waiting on several objects can
 * sleep until anything changes. WaitOn polls one waitable against the platform clock and steps a
 * fake clock forward when it is not real time. CompleteOverlapped and GetOverlappedResult share an
 * OVERLAPPED's Internal and InternalHigh fields through atomic access.
 */
#include "platform/overlapped.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/clock.h"
#include "platform/errors.h"

namespace platform {

namespace {

// Allocated and never destroyed, so the mutex and condition stay valid for calls made during
// static destruction.
std::mutex& ChangeMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::condition_variable& ChangeCondition() {
  static auto* c = new std::condition_variable;
  return *c;
}
uint64_t g_changes = 0;

}  // namespace

uint64_t WaitChangeCount() {
  std::lock_guard lock(ChangeMutex());
  return g_changes;
}

void NotifyWaitChange() {
  {
    std::lock_guard lock(ChangeMutex());
    ++g_changes;
  }
  ChangeCondition().notify_all();
}

// Returns as soon as the counter differs from seen or realMs pass. Reading WaitChangeCount before
// checking the objects, then passing that value here, keeps a change in between from being missed.
void WaitForAnyChange(uint64_t seen, uint64_t realMs) {
  std::unique_lock lock(ChangeMutex());
  ChangeCondition().wait_for(lock, std::chrono::milliseconds(realMs), [seen] { return g_changes != seen; });
}

void Event::Set() {
  {
    std::lock_guard lock(m_mutex);
    m_signalled = true;
  }
  m_cv.notify_all();
  NotifyWaitChange();
}

bool Event::IsSignalled() {
  std::lock_guard lock(m_mutex);
  return m_signalled;
}

void Event::Reset() {
  std::lock_guard lock(m_mutex);
  m_signalled = false;
}

bool Event::TryAcquire() {
  std::lock_guard lock(m_mutex);
  if (!m_signalled) return false;
  // An auto-reset event is consumed by the one waiter that acquires it; a manual one stays
  // signalled until Reset.
  if (!m_manual) m_signalled = false;
  return true;
}

void Event::WaitForChange(uint64_t realMs) {
  std::unique_lock lock(m_mutex);
  m_cv.wait_for(lock, std::chrono::milliseconds(realMs), [this] { return m_signalled; });
}

HANDLE CreateEvent(const _SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const char*) {
  return MakeHandle(std::make_unique<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto* e = HandleAs<Event>(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto* e = HandleAs<Event>(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Reset();
  return TRUE;
}

DWORD WaitOn(Waitable& object, DWORD ms) {
  Clock& clock = GetClock();
  const bool real = clock.IsRealTime();
  const uint64_t start = clock.NowMs();
  for (;;) {
    if (object.TryAcquire()) return WAIT_OBJECT_0;
    uint64_t elapsed = clock.NowMs() - start;
    if (ms != INFINITE && elapsed >= ms) return WAIT_TIMEOUT;
    // INFINITE is waited out in slices, and real waits are capped at one second so the deadline is
    // rechecked; for example, ms=2500 with 2000 elapsed waits 500.
    uint64_t left = ms == INFINITE ? 1000 : ms - elapsed;
    if (real) {
      object.WaitForChange(std::min<uint64_t>(left, 1000));
    } else {
      // A fake clock only moves when someone sleeps: give others a moment of real time,
      // then let time jump by up to ten seconds.
      object.WaitForChange(2);
      if (!object.TryAcquire()) {
        // Fake time jumps by at most ten seconds per round, so a 25000 ms timeout takes rounds of
        // 10000, 10000 and 5000 before WAIT_TIMEOUT.
        clock.SleepMs(std::min<uint64_t>(left, 10000));
      } else {
        return WAIT_OBJECT_0;
      }
    }
  }
}

DWORD WaitForSingleObject(HANDLE object, DWORD ms) {
  auto* w = HandleAs<Waitable>(object);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return WaitOn(*w, ms);
}

void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD error, DWORD bytes) {
  if (!overlapped) return;
  // Bytes are stored before the status, so a reader that sees the status leave STATUS_PENDING also
  // sees the count.
  std::atomic_ref<uintptr_t>(overlapped->InternalHigh).store(bytes);
  std::atomic_ref<uintptr_t>(overlapped->Internal).store(error);
  if (overlapped->hEvent) SetEvent(overlapped->hEvent);
}

BOOL GetOverlappedResult(HANDLE, LPOVERLAPPED overlapped, DWORD* bytes, BOOL wait) {
  if (!overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::atomic_ref<uintptr_t> state(overlapped->Internal);
  if (state.load() == STATUS_PENDING) {
    if (!wait || !overlapped->hEvent) {
      SetLastError(ERROR_IO_INCOMPLETE);
      return FALSE;
    }
    while (state.load() == STATUS_PENDING) {
      if (WaitForSingleObject(overlapped->hEvent, INFINITE) != WAIT_OBJECT_0) return FALSE;
      // If the event is set while the operation is still pending, it is reset and waited on again.
      if (state.load() == STATUS_PENDING) ResetEvent(overlapped->hEvent);
    }
  }
  if (bytes) *bytes = static_cast<DWORD>(std::atomic_ref<uintptr_t>(overlapped->InternalHigh).load());
  if (state.load() != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(state.load()));
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform
