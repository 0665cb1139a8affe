/*
 * Wraps malloc and free with a test hook. While a ScopedAllocFailure lives, any Allocate whose
 * label starts with its prefix returns null; other requests get at least one byte.
 */
#include "agent/messaging/internal/ygtballoc.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

namespace agtbase::internal {

namespace {
std::atomic<const char*> g_failPrefix{nullptr};
}

void* Allocate(size_t size, const char* what) {
  const char* prefix = g_failPrefix.load(std::memory_order_acquire);
  if (prefix && strncmp(what, prefix, strlen(prefix)) == 0) return nullptr;
  return malloc(size ? size : 1);
}

void Release(void* p) { free(p); }

ScopedAllocFailure::ScopedAllocFailure(const char* prefix) { g_failPrefix.store(prefix, std::memory_order_release); }
ScopedAllocFailure::~ScopedAllocFailure() { g_failPrefix.store(nullptr, std::memory_order_release); }

}  // namespace agtbase::internal
