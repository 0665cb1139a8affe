/*
 * Wraps the platform named-pipe calls the channel uses. The server side creates a single-instance
 * duplex byte pipe and waits for a client with a time limit. The client side opens an existing
 * pipe, waiting while it is busy. Reads, writes, closes and disconnects log their failures.
 * Connects and reads share one manual-reset event and one overlapped record, so one connect or
 * read at a time can be in flight in the process. Success gives 0, a count or a handle; failure
 * gives -1 or an invalid handle, with the cause in the collector log.
 */
#include "diagnostics/pipetest/pipe_prims.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "diagnostics/collector/collector.h"
#include "platform/errors.h"
#include "platform/named_pipe.h"

// Nonzero silences the trace line written at each server pipe creation.
int probe_mode = 0;

namespace {

// Outbound and inbound buffer sizes handed to CreateNamedPipe for each server pipe.
constexpr DWORD kOutBuffer = 10;
constexpr DWORD kInBuffer = 20000;
// Default client wait stored with each server pipe: 120000 ms, two minutes.
constexpr DWORD kDefaultTimeoutMs = 120000;
// A busy pipe is waited on 60 s at a time, for at most kBusyWaitsMax + 1 waits (see
// ClientOpenPipe).
constexpr DWORD kBusyWaitMs = 60000;
constexpr int kBusyWaitsMax = 10;
// Nine characters for the "\\.\pipe\" prefix, plus room for the pipe name.
constexpr size_t kOsNameSize = 9 + kPipeNameSize;

// Created once by the first ServerCreatePipe and used by every connect and read after it.
HANDLE g_event = nullptr;
platform::OVERLAPPED g_overlapped{};
NullDaclDescriptor g_descriptor{};

bool Debug() { return coll_debug().debug_on != 0; }
void LogLastError() { coll_log_short('t', "gle0095", "GetLastError = %ld\n", static_cast<long>(platform::GetLastError())); }

}  // namespace

// snprintf reports the length it wanted, so a result at or above `size` means the name was cut and
// false comes back. For example, size 20 with a 12-character name wants 9 + 12 = 21, which gives
// false.
bool OsPipeName(const char* name, char* out, size_t size) {
  int n = std::snprintf(out, size, "\\\\.\\pipe\\%s", name);
  return n > 0 && static_cast<size_t>(n) < size;
}

int MakeNullDaclDescriptor(NullDaclDescriptor** out) {
  // Each call refills the one static descriptor and returns its address, so all callers share the
  // same object. It always reports 0.
  g_descriptor = NullDaclDescriptor{1, true, false, nullptr};
  *out = &g_descriptor;
  return 0;
}

int ServerCreatePipe(ipc_anchor* anchor, int role) {
  char user[257] = "";
  // The user name serves only the log line and stays empty when the effective user has no password
  // entry.
  if (passwd* pw = ::getpwuid(::geteuid())) std::snprintf(user, sizeof user, "%s", pw->pw_name);
  coll_log_short('t', "nts0006", "Creating security descriptor for user '%s'\n", user);
  NullDaclDescriptor* sd = nullptr;
  if (MakeNullDaclDescriptor(&sd) != 0) {
    coll_log_short('s', "ntp0000", "Error: Unable to create security descriptor.\n");
    LogLastError();
    return -1;
  }
  // The role picks both the name read here and the anchor field written at the end.
  const char* name = role == kRoleProbe ? anchor->probe_pipe_name : anchor->coll_pipe_name;
  char os[kOsNameSize];
  if (!OsPipeName(name, os, sizeof os)) {
    coll_log_short('s', "ntp0001", "Error: Unable to create a named pipe:%s.\n", name);
    return -1;
  }
  if (!probe_mode) coll_log_short('t', "nts0032", "Creating named pipe:%s\n", os);
  HANDLE h = platform::CreateNamedPipe(os, platform::PIPE_ACCESS_DUPLEX | platform::FILE_FLAG_OVERLAPPED,
                                       platform::PIPE_TYPE_BYTE | platform::PIPE_READMODE_BYTE | platform::PIPE_WAIT,
                                       1, kOutBuffer, kInBuffer, kDefaultTimeoutMs, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    coll_log_short('s', "ntp0001", "Error: Unable to create a named pipe:%s.\n", os);
    LogLastError();
    return -1;
  }
  // Manual reset, starting unsignalled. It is made with the first server pipe and kept for the
  // life of the process.
  if (!g_event) {
    g_event = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!g_event)
      coll_log_short('s', "ntp0002", "CreateEvent failed, Error#%ld\n", static_cast<long>(platform::GetLastError()));
    g_overlapped.hEvent = g_event;
  }
  (role == kRoleProbe ? anchor->probe_pipe : anchor->coll_pipe) = h;
  if (Debug()) coll_log_short('i', "nti0001", "create named pipe # %d : %s\n", static_cast<int>(reinterpret_cast<intptr_t>(h)), os);
  return 0;
}

int AcceptConnection(HANDLE pipe, int seconds) {
  if (Debug()) coll_log_short('i', "nti0002", "Try AcceptConnection...\n");
  // Success covers both a connect that finishes at once and a client that connected before this
  // call (ERROR_PIPE_CONNECTED).
  if (platform::ConnectNamedPipe(pipe, &g_overlapped)) return 0;
  DWORD e = platform::GetLastError();
  if (e == ERROR_PIPE_CONNECTED) {
    if (Debug()) coll_log_short('i', "nti0003", "Pipe already connected.\n");
    return 0;
  }
  if (e == platform::ERROR_IO_PENDING) {
    if (Debug()) coll_log_short('i', "nti0004", "Waiting for client to connect...\n");
    // The limit comes in seconds: 600 becomes 600000 ms.
    DWORD w = platform::WaitForSingleObject(g_event, static_cast<DWORD>(seconds) * 1000u);
    if (w != WAIT_OBJECT_0 && Debug()) coll_log_short('i', "nti0031", "error on WaitForSingleObject\n");
    // The event is manual-reset, so it must be cleared whatever the outcome; otherwise the next
    // wait would return at once.
    platform::ResetEvent(g_event);
    if (w == WAIT_OBJECT_0) {
      // With the record again, so that a stale signal cannot block here.
      if (platform::ConnectNamedPipe(pipe, &g_overlapped) || platform::GetLastError() == ERROR_PIPE_CONNECTED)
        return 0;
      coll_log_short('e', "ntp0003", "ConnectNamedPipe failed again,error #%d\n", static_cast<int>(platform::GetLastError()));
    } else if (Debug()) {
      // The connect stays pending; the next AcceptConnection picks it up.
      platform::SetLastError(platform::ERROR_IO_PENDING);
      coll_log_short('i', "nti0005", "AcceptConnection calling WaitForIOCompletion times out\n");
    }
  } else {
    coll_log_short('e', "ntp0004", "AcceptConnection failed with error other then ERROR_IO_PENDING\n");
    LogLastError();
    // ERROR_NO_DATA means the client has already closed its end; disconnecting lets the pipe take
    // a new client.
    if (e == platform::ERROR_NO_DATA) {
      coll_log_short('e', "ntp0005", "This is error ERROR_NO_DATA: %d\n", 232);
      coll_log_short('e', "ntp0005", "Try DisconnectPipe...\n");
      DisconnectPipe(pipe);
    }
  }
  // Only a pending connect ends quietly; any other last error adds one more line before -1.
  DWORD now = platform::GetLastError();
  if (now != platform::ERROR_IO_PENDING) coll_log_short('e', "ntp0006", "AcceptionConnection error :%d\n", static_cast<int>(now));
  return -1;
}

HANDLE ClientOpenPipe(const char* name, int flags) {
  char os[kOsNameSize];
  if (!OsPipeName(name, os, sizeof os)) {
    coll_log_short('e', "ntp0009", "ERROR: Client unable to open named pipe: %s\n", name);
    return INVALID_HANDLE_VALUE;
  }
  // Without kOpenReadWrite the handle is read-only.
  const DWORD access = (flags & kOpenReadWrite) ? (GENERIC_READ | GENERIC_WRITE) : GENERIC_READ;
  auto open = [&] {
    return platform::CreateFile(os, access, platform::PIPE_SHARE_READ, nullptr, platform::PIPE_OPEN_EXISTING, 0, nullptr);
  };
  if (Debug()) coll_log_short('i', "nti0009", "Try ClientOpenPipe :%s\n", os);
  HANDLE h = open();
  if (h != INVALID_HANDLE_VALUE) return h;
  // Only a busy pipe is worth waiting for; a missing pipe or any other error fails at once.
  if (platform::GetLastError() != platform::ERROR_PIPE_BUSY) {
    coll_log_short('e', "ntp0009", "ERROR: Client unable to open named pipe: %s\n", os);
    LogLastError();
    return INVALID_HANDLE_VALUE;
  }
  if (Debug()) coll_log_short('i', "nti0007", "ClientConnectToPipe:%s\n", os);
  for (int attempt = 1;; ++attempt) {
    if (Debug()) coll_log_short('i', "nti0008", "Try connecting %d time(s)...\n", attempt);
    if (platform::WaitNamedPipe(os, kBusyWaitMs)) break;
    coll_log_short('e', "ntp0007", "Error: Failed connecting to server pipe.\n");
    LogLastError();
    // Waiting stops on any error other than a timeout. It also stops after the eleventh timed-out
    // wait, because the limit is checked after a wait has failed.
    if (attempt > kBusyWaitsMax || platform::GetLastError() != platform::ERROR_SEM_TIMEOUT) return INVALID_HANDLE_VALUE;
  }
  // Another client can take the instance between the wait and this open, which then fails with no
  // further wait.
  h = open();
  if (h == INVALID_HANDLE_VALUE) {
    coll_log_short('s', "ntp0008", "Error:Cannot create file\n");
    LogLastError();
    return INVALID_HANDLE_VALUE;
  }
  if (Debug()) coll_log_short('i', "nti0010", "ClientOpenPipe() success\n");
  return h;
}

int ReadPipe(HANDLE pipe, void* buffer, int count) {
  // Negative counts are refused before any read.
  if (count < 0) return -1;
  if (Debug()) coll_log_short('i', "nti0011", "Now try to read from pipe\n");
  DWORD n = 0;
  if (!platform::ReadFile(pipe, buffer, static_cast<DWORD>(count), &n, &g_overlapped)) {
    DWORD e = platform::GetLastError();
    if (e == platform::ERROR_IO_PENDING) {
      if (Debug()) coll_log_short('i', "nti0012", "Waiting for read to complete...\n");
      // Waits with no time limit for the overlapped read to finish.
      BOOL ok = platform::GetOverlappedResult(pipe, &g_overlapped, &n, TRUE);
      platform::ResetEvent(g_event);
      if (ok) return static_cast<int>(n);
      e = platform::GetLastError();
    }
    // A client that has gone or is going leaves nothing to read.
    if (e == platform::ERROR_NO_DATA || e == ERROR_BROKEN_PIPE) {
      if (Debug()) coll_log_short('i', "nti0013", "Read from empty pipe!\n");
      // 0 thus stands both for an empty read and for a peer that has gone.
      return 0;
    }
    coll_log_short('e', "ntp0010", "ERROR: Unable to read pipe\n");
    LogLastError();
    return -1;
  }
  // A read that finished at once can still have signalled the event, so it is cleared before the
  // next wait.
  if (g_event) platform::ResetEvent(g_event);
  if (Debug()) coll_log_short('i', "nti0014", "Read from pipe successfully: num of byte read :%d\n", static_cast<int>(n));
  return static_cast<int>(n);
}

int WritePipe(HANDLE pipe, const void* buffer, int count) {
  if (count < 0) return -1;
  if (Debug()) coll_log_short('i', "nti0015", "Now try to write to pipe: num of bytes to write :%d\n", count);
  DWORD n = 0;
  // While the platform reports the write as pending, the call is issued again with the full
  // buffer; any other error gives -1. The count returned is what the last call reported.
  while (!platform::WriteFile(pipe, buffer, static_cast<DWORD>(count), &n, nullptr)) {
    if (platform::GetLastError() != platform::ERROR_IO_PENDING) {
      coll_log_short('e', "ntp0011", "ERROR: Unable to write pipe\n");
      LogLastError();
      return -1;
    }
    if (Debug()) coll_log_short('i', "nti0016", "Waiting for write to complete...\n");
  }
  if (Debug()) coll_log_short('i', "nti0017", "Write to pipe successfully: num of bytes is written:%d\n", static_cast<int>(n));
  return static_cast<int>(n);
}

void ClosePipeHandle(HANDLE handle) {
  // Failures are only logged; the caller gets no result.
  if (!platform::CloseHandle(handle)) {
    coll_log_short('e', "ntp0014", "Close handle # %d error: %d\n", static_cast<int>(reinterpret_cast<intptr_t>(handle)),
                   static_cast<int>(platform::GetLastError()));
    return;
  }
  if (Debug()) coll_log_short('i', "nti0029", "Success to close handle # %d\n", static_cast<int>(reinterpret_cast<intptr_t>(handle)));
}

void DisconnectPipe(HANDLE pipe) {
  if (!platform::DisconnectNamedPipe(pipe)) {
    coll_log_short('e', "ntp0015", "Error call to DisconnectPipe(), Handle # %d\n", static_cast<int>(reinterpret_cast<intptr_t>(pipe)));
    LogLastError();
    return;
  }
  if (Debug()) coll_log_short('i', "nti0030", "Success call to DisconnectPipe(), Handle # %d\n", static_cast<int>(reinterpret_cast<intptr_t>(pipe)));
}

// kRoleCollector is 0, so which = 0 gives the collector pipe and any other value gives the
// requester pipe.
HANDLE GetPipeHandle(ipc_anchor* anchor, int which) { return which == 0 ? anchor->coll_pipe : anchor->probe_pipe; }
