/*
 * Keeps one process-wide table, guarded by one mutex, from handle values to the objects they own.
 * MakeHandle files an object under a fresh value, HandleObject looks it up without taking
 * ownership, and CloseHandle removes it; unknown values set ERROR_INVALID_HANDLE.
 */
#include "platform/handle.h"

#include <map>
#include <mutex>

#include "platform/errors.h"

namespace platform {

namespace {

std::mutex g_mutex;
std::map<uintptr_t, std::unique_ptr<KernelObject>>& Table() {
  // Built on first use and never destroyed, so it stays usable during static destruction.
  static auto* table = new std::map<uintptr_t, std::unique_ptr<KernelObject>>;
  return *table;
}
// Handle values are multiples of four, as on Windows, and never reused within a run.
uintptr_t g_next = 0x100;

}  // namespace

HANDLE MakeHandle(std::unique_ptr<KernelObject> object) {
  std::lock_guard lock(g_mutex);
  uintptr_t value = g_next;
  g_next += 4;
  Table()[value] = std::move(object);
  return reinterpret_cast<HANDLE>(value);
}

KernelObject* HandleObject(HANDLE handle) {
  std::lock_guard lock(g_mutex);
  auto it = Table().find(reinterpret_cast<uintptr_t>(handle));
  if (it == Table().end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

BOOL CloseHandle(HANDLE handle) {
  // The object is moved out and destroyed only after the lock is released, so its destructor runs
  // outside g_mutex.
  std::unique_ptr<KernelObject> gone;
  {
    std::lock_guard lock(g_mutex);
    auto it = Table().find(reinterpret_cast<uintptr_t>(handle));
    if (it == Table().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    gone = std::move(it->second);
    Table().erase(it);
  }
  return TRUE;
}

}  // namespace platform
