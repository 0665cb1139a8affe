// The global memory status: physical memory and swap from sysinfo(2), the address space
// from the process's limit. A computer root may fix any figure (bytes) for tests:
//
//   [memory]
//   totalphys=  availphys=  totalpagefile=  availpagefile=  totalvirtual=  availvirtual=
//
//   platform::MEMORYSTATUS ms{};
//   ms.dwLength = sizeof ms;
//   platform::GlobalMemoryStatus(&ms);
//   uint64_t mb = ms.dwTotalPhys >> 20;
//
// The paging-file figures are the commit limit, as Windows reports them: memory plus swap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

namespace platform {

using SIZE_T = size_t;
using DWORDLONG = uint64_t;

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // per cent of physical memory in use
  SIZE_T dwTotalPhys;
  SIZE_T dwAvailPhys;
  SIZE_T dwTotalPageFile;
  SIZE_T dwAvailPageFile;
  SIZE_T dwTotalVirtual;
  SIZE_T dwAvailVirtual;
};

struct MEMORYSTATUSEX {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;
};

void GlobalMemoryStatus(MEMORYSTATUS* status);
// FALSE with ERROR_INVALID_PARAMETER unless dwLength is the size of the record.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);

}  // namespace platform
