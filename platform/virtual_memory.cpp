/*
 * Emulates the Windows reserve, commit, decommit and release calls with POSIX mappings. A
 * reservation is an inaccessible anonymous mapping recorded in a map from its start address to its
 * page-rounded length. A commit only changes the protection of pages inside a recorded
 * reservation. A decommit maps fresh inaccessible pages over the range, and a release unmaps the
 * whole reservation. One mutex serialises every change to the map, and each result is reported
 * through SetLastError.
 */
#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/errors.h"

namespace platform {

namespace {

constexpr DWORD ERROR_INVALID_ADDRESS = 487;

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
// Reservations by start address: their sizes.
std::map<uintptr_t, size_t>& Reservations() {
  static std::map<uintptr_t, size_t> r;
  return r;
}

size_t PageSize() { return size_t(::sysconf(_SC_PAGESIZE)); }
// Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192 and 4096 stays 4096.
size_t Round(size_t n) { return (n + PageSize() - 1) / PageSize() * PageSize(); }

// PAGE_READWRITE is tested first, so a mask with both flags gives read and write; PAGE_NOACCESS
// and any other value give no access.
int Protection(DWORD protect) {
  if (protect & PAGE_READWRITE) return PROT_READ | PROT_WRITE;
  if (protect & PAGE_READONLY) return PROT_READ;
  return PROT_NONE;
}

// The reservation that holds [at, at + size), or false.
bool Within(uintptr_t at, size_t size) {
  auto& r = Reservations();
  // upper_bound finds the first reservation starting after `at`, so only the one before it can
  // contain the range.
  auto it = r.upper_bound(at);
  if (it == r.begin()) return false;
  --it;
  return at >= it->first && at + size <= it->first + it->second;
}

}  // namespace

void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect) {
  if (size == 0 || !(type & (MEM_RESERVE | MEM_COMMIT))) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  std::lock_guard<std::mutex> lock(Mutex());
  size_t length = Round(size);
  uintptr_t at = uintptr_t(address) / PageSize() * PageSize();
  // MEM_COMMIT with a null address reserves and commits in one call.
  if ((type & MEM_RESERVE) || !address) {
    // Reserving at a caller-chosen address is refused.
    if (address) return SetLastError(ERROR_INVALID_ADDRESS), nullptr;
    void* p = ::mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
    Reservations()[uintptr_t(p)] = length;
    at = uintptr_t(p);
    if (!(type & MEM_COMMIT)) return SetLastError(ERROR_SUCCESS), p;
  } else if (!Within(at, length)) {
    return SetLastError(ERROR_INVALID_ADDRESS), nullptr;
  }
  // Committing is only a protection change on the page-rounded range.
  if (::mprotect(reinterpret_cast<void*>(at), length, Protection(protect)) != 0)
    return SetLastError(ERROR_NOT_ENOUGH_MEMORY), nullptr;
  SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<void*>(at);
}

BOOL VirtualFree(void* address, size_t size, DWORD type) {
  std::lock_guard<std::mutex> lock(Mutex());
  uintptr_t at = uintptr_t(address);
  if (type == MEM_RELEASE) {
    auto it = Reservations().find(at);
    if (size != 0 || it == Reservations().end()) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    ::munmap(address, it->second);
    Reservations().erase(it);
    return SetLastError(ERROR_SUCCESS), TRUE;
  }
  if (type != MEM_DECOMMIT) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  at = at / PageSize() * PageSize();
  // Size 0 means the whole reservation that starts at `address`.
  size_t length = size ? Round(size) : 0;
  if (!length) {
    auto it = Reservations().find(at);
    if (it == Reservations().end()) return SetLastError(ERROR_INVALID_ADDRESS), FALSE;
    length = it->second;
  }
  if (!Within(at, length)) return SetLastError(ERROR_INVALID_ADDRESS), FALSE;
  // Fresh zero pages, inaccessible again.
  void* p = ::mmap(reinterpret_cast<void*>(at), length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE,
                   -1, 0);
  if (p == MAP_FAILED) return SetLastError(ERROR_NOT_ENOUGH_MEMORY), FALSE;
  return SetLastError(ERROR_SUCCESS), TRUE;
}

}  // namespace platform
