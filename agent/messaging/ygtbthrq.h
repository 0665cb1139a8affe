// ThreadTask: one work item of the thread pools, a function and its argument, in a record
// from the class pool.
//
//   ThreadTask::InitializeClass();
//   ThreadTask* t = new ThreadTask(Work, arg);   // null when the pool has no record
//   t->Run();                                    // Work(arg)
//   delete t;
#pragma once

#include <stddef.h>

class MemPool;

class ThreadTask {
 public:
  ThreadTask(void (*fn)(void*), void* arg) : _fn(fn), _arg(arg) {}

  // Makes the class pool once; raises the first-failure report 0x21020002 when it cannot.
  static void InitializeClass();

  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  void Run() { _fn(_arg); }

 private:
  static void CreatePool(void*);
  static MemPool* _pool;

  void (*_fn)(void*);
  void* _arg;
};
