// Reserved and committed address space (VirtualAlloc and VirtualFree): a reservation is an
// inaccessible mapping, a commit makes pages readable and writable and zero-filled, a
// decommit gives them back (their content is gone), a release unmaps the reservation.
//
//   void* buf = platform::VirtualAlloc(nullptr, 0x20000, MEM_RESERVE, PAGE_NOACCESS);
//   platform::VirtualAlloc(buf, 0x20000, MEM_COMMIT, PAGE_READWRITE);
//   platform::VirtualFree(buf, 0x20000, MEM_DECOMMIT);
//   platform::VirtualFree(buf, 0, MEM_RELEASE);
#pragma once

#include <cstddef>

#include "platform/wintypes.h"

namespace platform {

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// The region's address, or null with the error (ERROR_INVALID_ADDRESS for a commit outside
// a reservation, ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER).
void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect);
// MEM_RELEASE takes size 0 and the reservation's address.
BOOL VirtualFree(void* address, size_t size, DWORD type);

}  // namespace platform
