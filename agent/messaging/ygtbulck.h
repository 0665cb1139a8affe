// The agent framework's lock classes.
//
// VXAGF_Lock is a lock of the basic services library (the owning thread may take it again);
// objects made with new come from a process-wide pool. VXAGF_LockMutex holds one for a scope.
// VXAGF_LockPool hands out the locks of a fixed set round robin.
//
//   VXAGF_Lock* lock = new VXAGF_Lock;
//   {
//     VXAGF_LockMutex hold(lock);     // locked until the end of the scope
//   }
//   VXAGF_LockPool pool(3);
//   VXAGF_Lock* next = pool.AcquireLock();   // locks 1, 2, 0, 1, ...
#pragma once

#include <stddef.h>

#include "runtime/yrs/bss1.h"

class MemPool;
class VXAGF_Lock;
namespace agtbase::internal {
template <class T>
class RoundRobin;
}

class VXAGF_Lock {
 public:
  VXAGF_Lock();
  ~VXAGF_Lock();
  VXAGF_Lock& operator=(const VXAGF_Lock&) = default;

  void InitLock();
  void Lock();
  void Unlock();

  // From and back to the class pool; null when the pool has no element.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

 protected:
  static MemPool* _pool;

 private:
  friend void VXAGF_CreateClassPools(void*);
  BSS1_Lock _lock;
};

class VXAGF_LockMutex {
 public:
  explicit VXAGF_LockMutex(VXAGF_Lock* lock);
  ~VXAGF_LockMutex();
  VXAGF_LockMutex& operator=(const VXAGF_LockMutex&) = default;

 private:
  VXAGF_Lock* _lock;
};

class VXAGF_LockPool {
 public:
  explicit VXAGF_LockPool(short n);
  ~VXAGF_LockPool();
  // A copy gets locks of its own, as many as the source has.
  VXAGF_LockPool& operator=(const VXAGF_LockPool& other);

  // The next lock round robin: 1, 2, ..., n - 1, 0, 1, ... (always 0 for n = 1); null for a
  // pool without locks (n < 1, or no memory for them).
  VXAGF_Lock* AcquireLock();

 private:
  agtbase::internal::RoundRobin<VXAGF_Lock>* _set;
};
