#include "platform/sync.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace platform {

namespace {

// A thread's handle: signalled once the thread returned. The thread keeps its own share of
// the state, so a handle closed while the thread runs leaves it nothing dangling.
struct ThreadState {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
};

class Thread : public Waitable {
 public:
  explicit Thread(std::shared_ptr<ThreadState> state) : m_state(std::move(state)) {}
  bool TryAcquire() override { return IsSignalled(); }
  bool IsSignalled() override {
    std::lock_guard lock(m_state->mutex);
    return m_state->finished;
  }
  void WaitForChange(uint64_t realMs) override {
    std::unique_lock lock(m_state->mutex);
    m_state->done.wait_for(lock, std::chrono::milliseconds(realMs), [this] { return m_state->finished; });
  }
  DWORD ExitCode() {
    std::lock_guard lock(m_state->mutex);
    return m_state->exitCode;
  }

 private:
  std::shared_ptr<ThreadState> m_state;
};

// Real milliseconds a wait on several objects sleeps between looks: objects of other
// processes (semaphores) change without telling this process.
constexpr uint64_t kRealSliceMs = 20;
constexpr uint64_t kFakeSliceMs = 2;
constexpr uint64_t kFakeStepMs = 10000;

// Makes a wait on several objects and its consumption one step against other such waits.
std::mutex& MultiWaitMutex() {
  static auto* m = new std::mutex;
  return *m;
}

}  // namespace

HANDLE CreateThread(const _SECURITY_ATTRIBUTES*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  if (!start || flags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  try {
    std::thread([state, start, parameter] {
      DWORD code = start(parameter);
      {
        std::lock_guard lock(state->mutex);
        state->exitCode = code;
        state->finished = true;
      }
      state->done.notify_all();
      NotifyWaitChange();
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HANDLE h = MakeHandle(std::make_unique<Thread>(state));
  if (threadId) *threadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(h));
  return h;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto* t = HandleAs<Thread>(thread);
  if (!t || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->ExitCode();
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<Waitable*> waitables(count);
  for (DWORD i = 0; i < count; ++i) {
    waitables[i] = HandleAs<Waitable>(objects[i]);
    if (!waitables[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  if (count == 1) return WaitOn(*waitables[0], milliseconds);

  // One look at the objects: the index satisfied, or -1.
  auto look = [&]() -> long {
    std::lock_guard lock(MultiWaitMutex());
    if (!waitAll) {
      for (DWORD i = 0; i < count; ++i)
        if (waitables[i]->TryAcquire()) return static_cast<long>(i);
      return -1;
    }
    for (Waitable* w : waitables)
      if (!w->IsSignalled()) return -1;
    for (Waitable* w : waitables) w->TryAcquire();
    return 0;
  };
  Clock& clock = GetClock();
  const bool real = clock.IsRealTime();
  const uint64_t start = clock.NowMs();
  for (;;) {
    const uint64_t seen = WaitChangeCount();
    long found = look();
    if (found >= 0) return WAIT_OBJECT_0 + static_cast<DWORD>(found);
    const uint64_t elapsed = clock.NowMs() - start;
    if (milliseconds != INFINITE && elapsed >= milliseconds) return WAIT_TIMEOUT;
    const uint64_t left = milliseconds == INFINITE ? kFakeStepMs : milliseconds - elapsed;
    if (real) {
      WaitForAnyChange(seen, std::min(left, kRealSliceMs));
    } else {
      // A fake clock moves only when someone sleeps: a moment of real time for others, then
      // time jumps on.
      WaitForAnyChange(seen, kFakeSliceMs);
      if (WaitChangeCount() == seen) clock.SleepMs(std::min(left, kFakeStepMs));
    }
  }
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(&section->mutex); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return pthread_mutex_trylock(&section->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->mutex); }

void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->mutex); }

}  // namespace platform
