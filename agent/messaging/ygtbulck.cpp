/*
 * Implements the agent lock classes over basic-services locks. Both the lock constructor and
 * operator new run the classes' set-up, so the lock pool exists before the first pooled lock.
 * VXAGF_LockMutex locks in its constructor and unlocks in its destructor, skipping a null lock.
 * VXAGF_LockPool hands out locks from a round-robin set.
 */
#include "agent/messaging/ygtbulck.h"

#include <new>

#include "agent/messaging/internal/ygtbrrob.h"
#include "agent/messaging/ygtbufwk.h"
#include "agent/messaging/ygtbumem.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbulck");

MemPool* VXAGF_Lock::_pool = nullptr;

VXAGF_Lock::VXAGF_Lock() { InitLock(); }

void VXAGF_Lock::InitLock() {
  BSS1_InitializeLock(&_lock);
  // The constructor runs the set-up too, so locks on the stack or inside other objects also start
  // the shared pools.
  VXAGF_InitializeClasses("ygtbulck", 260);
}

VXAGF_Lock::~VXAGF_Lock() { BSS1_DestroyLock(&_lock); }

void VXAGF_Lock::Lock() { BSS1_GetLock(&_lock); }

void VXAGF_Lock::Unlock() { BSS1_ReleaseLock(&_lock); }

void* VXAGF_Lock::operator new(size_t) noexcept {
  // A lock may be the first object of the process; its pool comes with the classes' set-up.
  VXAGF_InitializeClasses("ygtbulck", __LINE__);
  return _pool ? _pool->alloc() : nullptr;
}

void VXAGF_Lock::operator delete(void* p) {
  // A null pointer is ignored. Otherwise the element goes back to the pool, and the next new may
  // return the same address.
  if (p) _pool->unalloc(p);
}

VXAGF_LockMutex::VXAGF_LockMutex(VXAGF_Lock* lock) : _lock(lock) {
  if (_lock) _lock->Lock();
}

VXAGF_LockMutex::~VXAGF_LockMutex() {
  if (_lock) _lock->Unlock();
}

VXAGF_LockPool::VXAGF_LockPool(short n) : _set(new agtbase::internal::RoundRobin<VXAGF_Lock>) {
  RAS1_ENTRY("VXAGF_LockPool::VXAGF_LockPool");
  // A failed Create is only traced; AcquireLock then gives null.
  if (!_set->Create(n)) RAS1_LINE(RAS1_ERROR, "Unable to allocate %d locks for lock pool @%p", n, static_cast<void*>(this));
}

VXAGF_LockPool::~VXAGF_LockPool() { delete _set; }

VXAGF_LockPool& VXAGF_LockPool::operator=(const VXAGF_LockPool& other) {
  // The target gets locks of its own, as many as other has; no lock is shared.
  _set->CopyShape(*other._set);
  return *this;
}

VXAGF_Lock* VXAGF_LockPool::AcquireLock() { return _set->Next(); }
