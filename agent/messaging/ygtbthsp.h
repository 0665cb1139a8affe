// SyncThreadPool: worker threads with a request queue each, so that the requests for one
// target stay in order on one thread, and a shared priority queue for on-demand requests
// that find every worker busy; the first worker to finish its task takes those before its
// own queue. Without worker storage each task runs on the caller's thread.
//
//   SyncThreadPool pool(3);
//   int worker = pool.DetermineRequestThread(node);   // 0, 1, 2, 0, ...
//   pool.Enqueue(Request, arg, worker);               // a worker index, -1 best, -2 on demand
#pragma once

#include <stdint.h>

#include "agent/messaging/ygtbulst.h"
#include "runtime/ywh/ywh.h"

class SyncThreadPool;

class SyncThreadInfo {
 public:
  SyncThreadInfo();
  ~SyncThreadInfo();
  SyncThreadInfo(const SyncThreadInfo&) = delete;
  SyncThreadInfo& operator=(const SyncThreadInfo&) = delete;

 private:
  friend class SyncThreadPool;

  ywh_t _thread;
  int _busy;
  ywh_mutex_t _mutex;   // guards the queue; the worker waits with it
  ywh_cond_t _cond;
  SyncThreadPool* _pool;
  LinkedList _queue;
  bool _started = false;
};

class SyncThreadPool {
 public:
  explicit SyncThreadPool(int n);
  ~SyncThreadPool();
  SyncThreadPool(const SyncThreadPool&) = delete;
  SyncThreadPool& operator=(const SyncThreadPool&) = delete;

  int Enqueue(void (*fn)(void*), void* arg, int index);
  // A worker index, -2 for the priority queue (index -2 and every worker busy), -3 without
  // workers.
  int DetermineAvailThread(int index);
  int DetermineRequestThread(const char* node);
  int Lock();
  int Unlock();

 private:
  static void* startSyncThread(void* info);
  void run(SyncThreadInfo* info);
  bool usable(int index);

  ywh_cond_t _cond;
  ywh_mutex_t _lock;
  uint16_t _count;
  int16_t _stop;
  uint16_t _next;
  LinkedList _priority;
  SyncThreadInfo* _workers;
};
