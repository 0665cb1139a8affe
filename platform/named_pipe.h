// Named pipes with Windows semantics, over Unix-domain sockets.
//
// A pipe \\.\pipe\NAME is a socket in <computer root>/pipes (0700; sockets 0600), named by a
// hash of NAME, so any name works whatever the root's path length. The server end accepts
// one client at a time; others find it busy (ERROR_PIPE_BUSY) and may WaitNamedPipe. A peer
// running as another user is refused (ERROR_ACCESS_DENIED).
//
//   HANDLE s = platform::CreateNamedPipe("\\\\.\\pipe\\coll", PIPE_ACCESS_DUPLEX |
//       FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 10, 20000, 120000, nullptr);
//   OVERLAPPED ov{};  ov.hEvent = platform::CreateEvent(nullptr, TRUE, FALSE, nullptr);
//   platform::ConnectNamedPipe(s, &ov);                 // FALSE, ERROR_IO_PENDING
//   HANDLE c = platform::CreateFile("\\\\.\\pipe\\coll", GENERIC_READ | GENERIC_WRITE,
//       FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
//   platform::WaitForSingleObject(ov.hEvent, 1000);     // the client is connected
#pragma once

#include <string>
#include <string_view>

#include "platform/overlapped.h"
#include "platform/wintypes.h"

namespace platform {

constexpr DWORD ERROR_SEM_TIMEOUT = 121;
constexpr DWORD ERROR_PIPE_BUSY = 231;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_PIPE_NOT_CONNECTED = 233;

constexpr DWORD PIPE_ACCESS_INBOUND = 0x1;
constexpr DWORD PIPE_ACCESS_OUTBOUND = 0x2;
constexpr DWORD PIPE_ACCESS_DUPLEX = 0x3;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD PIPE_TYPE_BYTE = 0x0;
constexpr DWORD PIPE_READMODE_BYTE = 0x0;
constexpr DWORD PIPE_WAIT = 0x0;
constexpr DWORD PIPE_UNLIMITED_INSTANCES = 255;
constexpr DWORD NMPWAIT_USE_DEFAULT_WAIT = 0x0;
constexpr DWORD NMPWAIT_WAIT_FOREVER = 0xFFFFFFFFu;
constexpr DWORD PIPE_SHARE_READ = 0x1;   // FILE_SHARE_READ of CreateFile
constexpr DWORD PIPE_OPEN_EXISTING = 3;  // OPEN_EXISTING of CreateFile

// INVALID_HANDLE_VALUE on failure: ERROR_INVALID_NAME (not a pipe name), ERROR_PIPE_BUSY
// (the instance exists, in this or another process), or a system error. The layer keeps one
// instance per name whatever `maxInstances` says. `security` is not read: pipes are always
// owner-only.
HANDLE CreateNamedPipe(std::string_view name, DWORD openMode, DWORD pipeMode, DWORD maxInstances,
                       DWORD outBufferSize, DWORD inBufferSize, DWORD defaultTimeoutMs,
                       const _SECURITY_ATTRIBUTES* security);

// TRUE when a client connected; FALSE with ERROR_PIPE_CONNECTED (one is already there) or,
// given `overlapped`, ERROR_IO_PENDING: the record completes and its event is set when a
// client arrives.
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
// Drops the connected client; the instance takes the next one.
BOOL DisconnectNamedPipe(HANDLE pipe);

// Opens the client end of \\.\pipe\NAME: ERROR_FILE_NOT_FOUND, ERROR_PIPE_BUSY,
// ERROR_ACCESS_DENIED, ERROR_INVALID_NAME.
HANDLE CreateFile(std::string_view name, DWORD access, DWORD shareMode, const _SECURITY_ATTRIBUTES* security,
                  DWORD disposition, DWORD flags, HANDLE templateFile);

// Waits until the pipe can take a client: ERROR_FILE_NOT_FOUND at once when there is no such
// pipe, ERROR_SEM_TIMEOUT when `ms` pass. NMPWAIT_USE_DEFAULT_WAIT uses the server's time-out.
BOOL WaitNamedPipe(std::string_view name, DWORD ms);

// Blocking reads and writes on either end. A read returns what has arrived (at least one
// byte); ERROR_BROKEN_PIPE when the other end has gone. A write takes all bytes;
// ERROR_NO_DATA when the other end is closing. With `overlapped` the operation completes
// at once and the record says so.
BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);

// The socket path a pipe name maps to (tests); empty when `name` is not a pipe name.
std::string PipeSocketPath(std::string_view name);

}  // namespace platform
