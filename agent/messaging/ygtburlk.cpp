/*
 * Implements a lock that its owning thread may take again, built from a mutex and a condition
 * variable, and a pool that hands such locks out. The mutex guards only the owner, depth and
 * waiter count. Lock and Unlock each hold it briefly, so the recursive lock stays held between
 * calls while the mutex is free. Each Lock needs a matching Unlock by the same thread.
 */
#include "agent/messaging/ygtburlk.h"

#include "agent/messaging/internal/ygtbrrob.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtburlk");

VXAGF_RecursiveLock::VXAGF_RecursiveLock() : _owner(), _depth(0), _waiters(0) {
  ywh_mutex_init(&_mutex, nullptr);
  ywh_cond_init(&_cond, nullptr);
}

VXAGF_RecursiveLock::~VXAGF_RecursiveLock() {
  ywh_cond_destroy(&_cond);
  ywh_mutex_destroy(&_mutex);
}

void VXAGF_RecursiveLock::Lock() {
  ywh_t self = ywh_self();
  ywh_mutex_lock(&_mutex);
  // Depth 0 means free, so the owner is compared only while the lock is held.
  if (_depth != 0 && ywh_equal(_owner, self)) {
    ++_depth;
    ywh_mutex_unlock(&_mutex);
    return;
  }
  if (_depth != 0) {
    ++_waiters;
    while (_depth != 0) ywh_cond_wait(&_cond, &_mutex);
    --_waiters;
  }
  _owner = self;
  _depth = 1;
  ywh_mutex_unlock(&_mutex);
}

void VXAGF_RecursiveLock::Unlock() {
  RAS1_ENTRY("VXAGF_RecursiveLock::Unlock");
  ywh_mutex_lock(&_mutex);
  if (_depth == 0 || !ywh_equal(_owner, ywh_self())) {
    RAS1_LINE(RAS1_ERROR, "Unlock of recursive lock @%p ignored: depth=%d, %s", static_cast<void*>(this), _depth,
              _depth == 0 ? "not locked" : "caller is not the owner");
    ywh_mutex_unlock(&_mutex);
    return;
  }
  // Only the last unlock wakes a thread, and only one, because a single waiter can take the lock.
  if (--_depth == 0 && _waiters > 0) ywh_cond_signal(&_cond);
  ywh_mutex_unlock(&_mutex);
}

VXAGF_RecursiveLockPool::VXAGF_RecursiveLockPool(short n)
    : _set(new agtbase::internal::RoundRobin<VXAGF_RecursiveLock>) {
  RAS1_ENTRY("VXAGF_RecursiveLockPool::VXAGF_RecursiveLockPool");
  if (!_set->Create(n)) RAS1_LINE(RAS1_ERROR, "Unable to allocate %d locks for lock pool @%p", n, static_cast<void*>(this));
}

VXAGF_RecursiveLockPool::~VXAGF_RecursiveLockPool() { delete _set; }

VXAGF_RecursiveLockPool& VXAGF_RecursiveLockPool::operator=(const VXAGF_RecursiveLockPool& other) {
  _set->CopyShape(*other._set);
  return *this;
}

VXAGF_RecursiveLock* VXAGF_RecursiveLockPool::AcquireLock() { return _set->Next(); }
