#include "platform/sync.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

enum class Kind { kEvent, kThread };

// One lock and condition for every waitable object: a wait on several objects needs to see
// them all change under one lock.
std::mutex& WaitMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::condition_variable& WaitCondition() {
  static auto* c = new std::condition_variable;
  return *c;
}

}  // namespace

struct HANDLE__ {
  Kind kind;
  bool manualReset = true;
  bool signalled = false;
  DWORD exitCode = STILL_ACTIVE;
  int refs = 1;  // the handle, and a running thread
};

namespace {

constexpr auto kFakeSlice = std::chrono::milliseconds(5);

void Drop(HANDLE h) {
  if (--h->refs == 0) delete h;
}

bool Valid(HANDLE h) { return h != nullptr; }

// Waits for the condition; false once the installed clock passes the deadline.
template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& lock, DWORD milliseconds, Ready ready) {
  platform::Clock& clock = platform::GetClock();
  const bool fake = !clock.IsRealTime();
  const uint64_t start = clock.NowMs();
  while (!ready()) {
    if (milliseconds == INFINITE) {
      if (fake) WaitCondition().wait_for(lock, kFakeSlice);
      else WaitCondition().wait(lock);
      continue;
    }
    uint64_t now = clock.NowMs();
    if (now - start >= milliseconds) return false;
    // Under a test's clock, look at it again every few real milliseconds.
    auto left = std::chrono::milliseconds(milliseconds - (now - start));
    WaitCondition().wait_for(lock, fake ? std::min<std::chrono::milliseconds>(left, kFakeSlice) : left);
  }
  return true;
}

}  // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
  HANDLE h = new HANDLE__{Kind::kEvent};
  h->manualReset = manualReset != FALSE;
  h->signalled = initialState != FALSE;
  return h;
}

static BOOL SetState(HANDLE event, bool signalled) {
  if (!Valid(event) || event->kind != Kind::kEvent) {
    platform::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(WaitMutex());
  event->signalled = signalled;
  if (signalled) WaitCondition().notify_all();
  return TRUE;
}

BOOL SetEvent(HANDLE event) { return SetState(event, true); }
BOOL ResetEvent(HANDLE event) { return SetState(event, false); }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  if (!start || flags != 0) {
    platform::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HANDLE h = new HANDLE__{Kind::kThread};
  h->refs = 2;
  try {
    std::thread([h, start, parameter] {
      DWORD code = start(parameter);
      std::lock_guard lock(WaitMutex());
      h->exitCode = code;
      h->signalled = true;
      WaitCondition().notify_all();
      Drop(h);
    }).detach();
  } catch (const std::system_error&) {
    delete h;
    platform::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = static_cast<DWORD>(reinterpret_cast<uintptr_t>(h));
  return h;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  if (!Valid(thread) || thread->kind != Kind::kThread || !exitCode) {
    platform::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(WaitMutex());
  *exitCode = thread->exitCode;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
    platform::SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  for (DWORD i = 0; i < count; ++i) {
    if (!Valid(objects[i])) {
      platform::SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  std::unique_lock lock(WaitMutex());
  DWORD found = 0;
  auto ready = [&] {
    if (waitAll) {
      for (DWORD i = 0; i < count; ++i)
        if (!objects[i]->signalled) return false;
      return true;
    }
    for (DWORD i = 0; i < count; ++i) {
      if (objects[i]->signalled) {
        found = i;
        return true;
      }
    }
    return false;
  };
  if (!WaitUntil(lock, milliseconds, ready)) return WAIT_TIMEOUT;
  // The wait consumes the auto-reset events that satisfied it.
  for (DWORD i = waitAll ? 0 : found; i < (waitAll ? count : found + 1); ++i)
    if (objects[i]->kind == Kind::kEvent && !objects[i]->manualReset) objects[i]->signalled = false;
  return WAIT_OBJECT_0 + (waitAll ? 0 : found);
}

BOOL CloseHandle(HANDLE object) {
  if (!Valid(object)) {
    platform::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(WaitMutex());
  Drop(object);
  return TRUE;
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
