// Reading the memory of another process, as ReadProcessMemory does.
//
//   platform::ProcessHandle p;
//   if (platform::OpenProcess(platform::PROCESS_VM_READ, FALSE, pid, p) == ERROR_SUCCESS) {
//     char buf[64];
//     size_t got = 0;
//     platform::ReadProcessMemory(p, address, buf, sizeof buf, &got);
//   }
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/process.h"
#include "platform/wintypes.h"

namespace platform {

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001F0FFF;

// OpenProcess with Windows's arguments: ERROR_SUCCESS, or ERROR_INVALID_PARAMETER (87) when
// no process has that id. Rights and inheritance are not checked beyond what reading asks.
DWORD OpenProcess(DWORD access, BOOL inheritHandle, DWORD pid, ProcessHandle& out);

// Copies `size` bytes at `address` of the process into `buffer`. A read that cannot be
// completed fails: ERROR_PARTIAL_COPY (299) when only part was readable, ERROR_NOACCESS (998)
// when nothing was, ERROR_ACCESS_DENIED (5) without the right to read, ERROR_INVALID_HANDLE
// for an empty handle. `*read` receives the bytes copied in every case.
DWORD ReadProcessMemory(const ProcessHandle& process, uint64_t address, void* buffer, size_t size,
                        size_t* read);

}  // namespace platform
