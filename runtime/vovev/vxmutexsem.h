// Re-entrant mutex semaphore: the thread that holds it may request it again; it is free
// once every request has been released.
//
//   VXMutexSem sem;
//   sem.request();   // waits as long as needed
//   ...
//   sem.release();
#pragma once

#include <mutex>

class VXMutexSem {
 public:
  VXMutexSem() = default;
  VXMutexSem(const VXMutexSem&) = delete;
  VXMutexSem& operator=(const VXMutexSem&) = delete;

  void request() { m_mutex.lock(); }
  bool tryRequest() { return m_mutex.try_lock(); }
  void release() { m_mutex.unlock(); }

  // BasicLockable, for std::lock_guard.
  void lock() { request(); }
  void unlock() { release(); }

 private:
  std::recursive_mutex m_mutex;
};
