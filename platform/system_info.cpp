/*
 * Fills the Windows-style system record from the host and the computer root. The processor count
 * comes from sysconf unless the local root's [system] processors gives a positive number, and the
 * page size comes from the host. Architecture, processor type and level, address range and
 * allocation granularity are fixed values.
 */
#include "platform/system_info.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/root.h"

namespace platform {

namespace {
constexpr DWORD kAllocationGranularity = 0x10000;
constexpr DWORD kProcessorTypeAmd64 = 8664;  // PROCESSOR_AMD_X8664
constexpr uintptr_t kMinimumAddress = 0x10000;
}  // namespace

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  *info = SYSTEM_INFO{};
  long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
  std::string fixed = RootSetting(LocalRoot(), "system", "processors", "");
  // An empty, zero or negative setting keeps the host count; atol reads leading digits only, so
  // "3x" gives 3.
  if (!fixed.empty() && std::atol(fixed.c_str()) > 0) cpus = std::atol(fixed.c_str());
  info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwPageSize = DWORD(::sysconf(_SC_PAGESIZE));
  info->lpMinimumApplicationAddress = reinterpret_cast<void*>(kMinimumAddress);
  info->lpMaximumApplicationAddress = reinterpret_cast<void*>(uintptr_t(0x7FFFFFFEFFFF));
  // A failed sysconf returns -1, so the count falls back to 1.
  info->dwNumberOfProcessors = DWORD(cpus > 0 ? cpus : 1);
  // One mask bit per processor, e.g. 3 gives 0b111 = 7; at 64 or more a shift that wide is
  // undefined, so every bit is set.
  info->dwActiveProcessorMask = info->dwNumberOfProcessors >= 64 ? ~uintptr_t(0)
                                                                 : (uintptr_t(1) << info->dwNumberOfProcessors) - 1;
  info->dwProcessorType = kProcessorTypeAmd64;
  info->dwAllocationGranularity = kAllocationGranularity;
  info->wProcessorLevel = 6;
}

}  // namespace platform
