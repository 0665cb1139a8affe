/*
 * Gives ThreadTask records a class-wide MemPool of 20 records per chunk, made once through a once
 * gate on first use. Each new takes a record and each delete returns it. A pool that cannot be
 * made raises the no-memory report.
 */
#include "agent/messaging/ygtbthrq.h"

#include <new>

#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbumem.h"
#include "runtime/yrs/bss1.h"

MemPool* ThreadTask::_pool = nullptr;

namespace {
BSS1_OnceGate g_taskGate = BSS1_ONCE_INIT;
constexpr unsigned long kTasksPerChunk = 20;
constexpr int kNoPoolLine = 36;
}  // namespace

void ThreadTask::CreatePool(void*) {
  _pool = new (std::nothrow) MemPool(sizeof(ThreadTask), kTasksPerChunk);
  if (!_pool) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtbthrq", kNoPoolLine);
}

void ThreadTask::InitializeClass() { BSS1_INITIALIZE_ONCE(g_taskGate, CreatePool, nullptr); }

void* ThreadTask::operator new(size_t) noexcept {
  InitializeClass();
  // If the pool could not be made, this returns null, since this operator new is noexcept; callers
  // test the pointer.
  return _pool ? _pool->alloc() : nullptr;
}

void ThreadTask::operator delete(void* p) {
  if (p) _pool->unalloc(p);
}
