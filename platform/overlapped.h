// Events, waits and overlapped-operation records on the kernel-object handles of
// platform/handle.h, as the named pipes and shared memory of this layer use them.
//
// Waits run on the installed clock (platform/clock.h): under a FakeClock a 600-second wait
// takes a few real milliseconds, because time moves in steps while nothing happens.
//
//   HANDLE ev = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
//   platform::SetEvent(ev);
//   platform::WaitForSingleObject(ev, 1000);   // WAIT_OBJECT_0
//   platform::ResetEvent(ev);
//   platform::CloseHandle(ev);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/handle.h"
#include "platform/wintypes.h"

struct _SECURITY_ATTRIBUTES;

namespace platform {

constexpr DWORD ERROR_IO_INCOMPLETE = 996;
constexpr DWORD ERROR_IO_PENDING = 997;

// An object a thread can wait on. Signalled() is asked under Mutex(); a change that may
// wake a waiter ends with NotifyAll().
class Waitable : public KernelObject {
 public:
  // True when the wait is satisfied; consumes the signal where the kind does (semaphores).
  virtual bool TryAcquire() = 0;
  // True when a wait would be satisfied now; consumes nothing.
  virtual bool IsSignalled() = 0;
  // Blocks up to `realMs` real milliseconds for a change; returns at once when signalled.
  virtual void WaitForChange(uint64_t realMs) = 0;
};

// The one event kind of the layer: manual or automatic reset, unnamed, in-process.
class Event : public Waitable {
 public:
  Event(bool manualReset, bool initial) : m_manual(manualReset), m_signalled(initial) {}
  void Set();
  void Reset();
  bool TryAcquire() override;
  bool IsSignalled() override;
  void WaitForChange(uint64_t realMs) override;

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_manual;
  bool m_signalled;
};

HANDLE CreateEvent(const _SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                   const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE object, DWORD ms);

// Waits on `object` with the installed clock; the shared loop of every waitable kind.
DWORD WaitOn(Waitable& object, DWORD ms);

// Waits on several objects (platform/sync.h): every in-process object that becomes signalled
// says so here, and a wait on several objects sleeps until the next such change.
uint64_t WaitChangeCount();
void NotifyWaitChange();
// Returns after the next change after `seen`, or after `realMs` real milliseconds.
void WaitForAnyChange(uint64_t seen, uint64_t realMs);

// The record of an overlapped operation. The layer's objects complete operations by
// filling Internal (the error) and InternalHigh (the bytes) and setting hEvent.
typedef struct _OVERLAPPED {
  uintptr_t Internal;
  uintptr_t InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// ERROR_IO_PENDING kept in Internal while the operation runs.
constexpr uintptr_t STATUS_PENDING = 0x103;

// The result of an operation started with `overlapped`; with `wait` it waits for the event.
// FALSE with ERROR_IO_INCOMPLETE while it runs, or with the operation's own error.
BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, DWORD* bytes, BOOL wait);

// Completes an overlapped operation (used by the objects that start them).
void CompleteOverlapped(LPOVERLAPPED overlapped, DWORD error, DWORD bytes);

}  // namespace platform
