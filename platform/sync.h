// Events, threads and critical sections with Windows semantics. Waits are timed on the
// installed clock (platform/clock.h), so a test with a FakeClock moves time on at will.
//
//   HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);    // manual reset, not signalled
//   HANDLE work = CreateEvent(nullptr, FALSE, FALSE, nullptr);   // auto reset
//   HANDLE both[] = {stop, work};
//   DWORD r = WaitForMultipleObjects(2, both, FALSE, 5000);      // WAIT_OBJECT_0 + lowest signalled
//   HANDLE t = CreateThread(nullptr, 0, Run, arg, 0, nullptr);
//   WaitForSingleObject(t, INFINITE);
//   DWORD code; GetExitCodeThread(t, &code);
//   CloseHandle(t);
//
// Failures return null or WAIT_FAILED / FALSE and set the last error (ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER).
#pragma once

#include <pthread.h>
#include <stddef.h>

#include "platform/errors.h"
#include "platform/wintypes.h"

struct HANDLE__;
using HANDLE = HANDLE__*;
struct _SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = _SECURITY_ATTRIBUTES*;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Runs start(parameter) on a new thread; the handle is signalled when it returns, and its
// result is the exit code. flags must be 0.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, size_t stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// waitAll FALSE: WAIT_OBJECT_0 + the lowest index that is signalled (an auto-reset event that
// satisfies the wait is reset); TRUE: WAIT_OBJECT_0 once all are signalled at once.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE object);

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
