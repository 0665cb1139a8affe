// Named shared memory (file mappings on the paging file) and named semaphores, shared
// between the processes of one computer root.
//
// Objects live in <root>/ipc (0700, files 0600) and follow the Windows lifetime: an object
// goes when the last handle or view of any process is closed; one left by a killed process
// is started afresh by its next creator. Semaphore waits run on the installed clock.
//
//   HANDLE m = platform::CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
//                                          4096, "AREA");   // GetLastError() 183 when it existed
//   char* p = static_cast<char*>(platform::MapViewOfFile(m, FILE_MAP_ALL_ACCESS, 0, 0, 0));
//   HANDLE s = platform::CreateSemaphore(nullptr, 1, 1, "AREA.LOCK");
//   platform::WaitForSingleObject(s, 5000);
//   platform::ReleaseSemaphore(s, 1, nullptr);
//   platform::UnmapViewOfFile(p);  platform::CloseHandle(m);  platform::CloseHandle(s);
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/overlapped.h"
#include "platform/wintypes.h"

namespace platform {

constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;
constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x1F0003;
constexpr DWORD SYNCHRONIZE = 0x00100000;

// A mapping of `sizeLow` bytes (sizeHigh must be 0) on the paging file (`file` is
// INVALID_HANDLE_VALUE). An existing object is opened with ERROR_ALREADY_EXISTS in
// GetLastError and keeps its size; null with ERROR_INVALID_PARAMETER for size 0 or a file.
HANDLE CreateFileMapping(HANDLE file, const _SECURITY_ATTRIBUTES* security, DWORD protect, DWORD sizeHigh,
                         DWORD sizeLow, const char* name);
// Null with ERROR_FILE_NOT_FOUND when there is no such mapping.
HANDLE OpenFileMapping(DWORD access, BOOL inherit, const char* name);
// A view of `bytes` bytes (0: to the end) from the offset; it keeps the object alive until
// UnmapViewOfFile. Null with ERROR_ACCESS_DENIED past the end.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* view);

// A named semaphore with a maximum; ERROR_ALREADY_EXISTS as for mappings, and the count of
// an existing one stays. Null with ERROR_INVALID_PARAMETER when 0 <= initial <= maximum,
// maximum > 0 does not hold.
HANDLE CreateSemaphore(const _SECURITY_ATTRIBUTES* security, LONG initial, LONG maximum, const char* name);
HANDLE OpenSemaphore(DWORD access, BOOL inherit, const char* name);
// FALSE with ERROR_TOO_MANY_POSTS when the count would pass the maximum (the count stays).
BOOL ReleaseSemaphore(HANDLE semaphore, LONG count, LONG* previous);

}  // namespace platform
