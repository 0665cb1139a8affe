/*
 * Fills the Windows memory-status records from sysinfo and the RLIMIT_AS limit. Keys in the root's
 * memory section can then replace any figure. Measure builds the full record. GlobalMemoryStatus
 * copies it into the short record, and GlobalMemoryStatusEx returns it whole once dwLength
 * matches.
 */
#include "platform/memory.h"

#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <string>

#include "platform/errors.h"
#include "platform/root.h"

namespace platform {

namespace {

// 128 TiB less the guard pages at both ends: the user address space of a 64-bit process.
constexpr uint64_t kUserAddressSpace = (uint64_t(1) << 47) - 0x20000;

// A missing or empty key keeps the measured value. Base 0 lets stoull accept decimal, 0x hex or
// leading-0 octal. Text that does not start with a number falls back.
uint64_t Setting(const char* key, uint64_t fallback) {
  auto v = RootSetting(LocalRoot(), "memory", key);
  if (!v || v->empty()) return fallback;
  try {
    return std::stoull(*v, nullptr, 0);
  } catch (...) {
    return fallback;
  }
}

MEMORYSTATUSEX Measure() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  struct sysinfo si {};
  if (::sysinfo(&si) == 0) {
    // mem_unit scales sysinfo's counts to bytes; a zero unit counts as one.
    uint64_t unit = si.mem_unit ? si.mem_unit : 1;
    m.ullTotalPhys = uint64_t(si.totalram) * unit;
    m.ullAvailPhys = uint64_t(si.freeram + si.bufferram) * unit;
    m.ullTotalPageFile = m.ullTotalPhys + uint64_t(si.totalswap) * unit;
    m.ullAvailPageFile = m.ullAvailPhys + uint64_t(si.freeswap) * unit;
  }
  uint64_t space = kUserAddressSpace;
  struct rlimit rl {};
  // Both virtual figures start as the smaller of the user address space and any finite
  // address-space limit.
  if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < space) space = rl.rlim_cur;
  m.ullTotalVirtual = space;
  m.ullAvailVirtual = space;
  m.ullTotalPhys = Setting("totalphys", m.ullTotalPhys);
  m.ullAvailPhys = Setting("availphys", m.ullAvailPhys);
  m.ullTotalPageFile = Setting("totalpagefile", m.ullTotalPageFile);
  m.ullAvailPageFile = Setting("availpagefile", m.ullAvailPageFile);
  m.ullTotalVirtual = Setting("totalvirtual", m.ullTotalVirtual);
  m.ullAvailVirtual = Setting("availvirtual", m.ullAvailVirtual);
  // Clamping after the overrides keeps the load between 0 and 100. With 8 GiB total and 2 GiB
  // available the load is 100 - 25 = 75; a total of zero gives 0.
  if (m.ullAvailPhys > m.ullTotalPhys) m.ullAvailPhys = m.ullTotalPhys;
  m.dwMemoryLoad = m.ullTotalPhys ? DWORD(100 - (m.ullAvailPhys * 100) / m.ullTotalPhys) : 0;
  return m;
}

}  // namespace

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  MEMORYSTATUSEX m = Measure();
  status->dwLength = sizeof *status;
  status->dwMemoryLoad = m.dwMemoryLoad;
  status->dwTotalPhys = SIZE_T(m.ullTotalPhys);
  status->dwAvailPhys = SIZE_T(m.ullAvailPhys);
  status->dwTotalPageFile = SIZE_T(m.ullTotalPageFile);
  status->dwAvailPageFile = SIZE_T(m.ullAvailPageFile);
  status->dwTotalVirtual = SIZE_T(m.ullTotalVirtual);
  status->dwAvailVirtual = SIZE_T(m.ullAvailVirtual);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof *status) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *status = Measure();
  return TRUE;
}

}  // namespace platform
