// Threads, waits on several objects and critical sections with Windows semantics, on the
// kernel-object handles of platform/handle.h: a thread handle is an object to wait on like the
// events of platform/overlapped.h and the semaphores of platform/shared_memory.h. Waits are
// timed on the installed clock (platform/clock.h), so a test with a FakeClock moves time on.
//
//   HANDLE stop = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);   // manual reset
//   HANDLE work = platform::CreateEvent(nullptr, FALSE, FALSE, nullptr);  // auto reset
//   HANDLE both[] = {stop, work};
//   DWORD r = platform::WaitForMultipleObjects(2, both, FALSE, 5000);    // WAIT_OBJECT_0 + lowest signalled
//   HANDLE t = platform::CreateThread(nullptr, 0, Run, arg, 0, nullptr);
//   platform::WaitForSingleObject(t, INFINITE);
//   DWORD code; platform::GetExitCodeThread(t, &code);
//   platform::CloseHandle(t);
//
// Failures return null or WAIT_FAILED / FALSE and set the last error (ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER).
#pragma once

#include <pthread.h>
#include <stddef.h>

#include "platform/errors.h"
#include "platform/handle.h"
#include "platform/overlapped.h"
#include "platform/wintypes.h"

namespace platform {

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Runs start(parameter) on a new thread; the handle is signalled when it returns, and its
// result is the exit code. flags must be 0.
HANDLE CreateThread(const _SECURITY_ATTRIBUTES* attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// waitAll FALSE: WAIT_OBJECT_0 + the lowest index that is signalled (an auto-reset event that
// satisfies the wait is reset); TRUE: WAIT_OBJECT_0 once all are signalled at once.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);

// Re-enterable by the owning thread; left as often as entered.
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

}  // namespace platform
