// GetSystemInfo: the processor count from the system (a computer root may fix it with
// [system] processors=), the page size and the application address range.
//
//   platform::SYSTEM_INFO si{};
//   platform::GetSystemInfo(&si);
//   DWORD cpus = si.dwNumberOfProcessors;
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace platform {

constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  uintptr_t dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

void GetSystemInfo(SYSTEM_INFO* info);

}  // namespace platform
