// ThreadPool: worker threads taking tasks from one shared queue. A pool without worker
// storage runs each task on the caller's thread (single-thread mode). Stop drops the queued
// tasks and ends the workers; the last worker to end deletes the pool through its virtual
// destructor, derived part included.
//
//   class Scanner : public ThreadPool { ... };
//   ThreadPool* pool = new Scanner(4);
//   pool->Enqueue(Scan, host);       // 0; 0x21020002 without a task record; 1
//   pool->Stop();                    // do not touch pool afterwards
#pragma once

#include <stdint.h>

#include "agent/messaging/ygtbulst.h"
#include "runtime/ywh/ywh.h"

class ThreadPool {
 public:
  explicit ThreadPool(int n);
  virtual ~ThreadPool();

  int Enqueue(void (*fn)(void*), void* arg);
  void Stop();

  // Workers running (0 in single-thread mode).
  unsigned short Workers();

 private:
  static void* startThread(void* pool);
  void run();

  LinkedList _queue;
  ywh_t* _threads;
  ywh_cond_t _cond;
  ywh_mutex_t _mutex;
  uint16_t _count;
  int16_t _stop;
};
