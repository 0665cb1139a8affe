/*
 * Maps small handles to pointers for C callers: every call takes one process-wide mutex around a
 * HandleTable, so reserve, convert and release may run from any thread.
 */
#include "runtime/yrs/anc1.h"

#include <mutex>

#include "runtime/yrs/internal.h"

namespace {
std::mutex g_mutex;
yrs::detail::HandleTable<void*> g_aliases;
}  // namespace

extern "C" {

int ANC1_ReserveAlias(uint32_t* handle, void* pointer) {
  if (!handle) return ANC1_BAD_ARGUMENT;
  std::lock_guard<std::mutex> lock(g_mutex);
  *handle = g_aliases.Add(pointer);
  return 0;
}

int ANC1_ConvertAlias(uint32_t handle, void** pointer) {
  std::lock_guard<std::mutex> lock(g_mutex);
  void** found = g_aliases.Find(handle);
  // A miss writes null, so the caller's pointer never keeps an older value.
  if (pointer) *pointer = found ? *found : nullptr;
  return found ? 0 : ANC1_NOT_FOUND;
}

int ANC1_ReleaseAlias(uint32_t handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_aliases.Remove(handle) ? 0 : ANC1_NOT_FOUND;
}

}  // extern "C"
