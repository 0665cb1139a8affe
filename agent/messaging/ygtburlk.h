// VXAGF_RecursiveLock: a lock its owning thread may take again; it is free once unlocked as
// often as locked. VXAGF_RecursiveLockPool hands out the locks of a fixed set round robin.
//
//   VXAGF_RecursiveLock lock;
//   lock.Lock(); lock.Lock();        // depth 2
//   lock.Unlock(); lock.Unlock();    // free again
//   VXAGF_RecursiveLockPool pool(4);
//   VXAGF_RecursiveLock* l = pool.AcquireLock();
#pragma once

#include <stdint.h>

#include "agent/messaging/ygtbulck.h"
#include "runtime/ywh/ywh.h"

class VXAGF_RecursiveLock {
 public:
  VXAGF_RecursiveLock();
  ~VXAGF_RecursiveLock();
  VXAGF_RecursiveLock& operator=(const VXAGF_RecursiveLock&) = default;

  void Lock();
  // An unlock by a thread that does not hold the lock, or of a free lock, is ignored (and
  // traced): it would otherwise release another thread's lock.
  void Unlock();

 private:
  ywh_mutex_t _mutex;
  ywh_cond_t _cond;
  ywh_t _owner;
  uint16_t _depth;
  uint16_t _waiters;
};

class VXAGF_RecursiveLockPool {
 public:
  explicit VXAGF_RecursiveLockPool(short n);
  ~VXAGF_RecursiveLockPool();
  VXAGF_RecursiveLockPool& operator=(const VXAGF_RecursiveLockPool& other);

  // As VXAGF_LockPool::AcquireLock.
  VXAGF_RecursiveLock* AcquireLock();

 private:
  agtbase::internal::RoundRobin<VXAGF_RecursiveLock>* _set;
};
