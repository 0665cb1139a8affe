/*
 * Runs queued function calls on worker threads that share one mutex, one condition variable and
 * one linked-list queue. The constructor creates the workers while holding the mutex; each worker
 * waits for a task, runs it unlocked and frees it. Enqueue appends a task and signals a worker, or
 * calls the function directly when there is no thread storage. Stop sets the flag, deletes queued
 * tasks and wakes every worker; the worker whose exit brings the count to 0 deletes the pool.
 */
#include "agent/messaging/ygtbthrp.h"

#include "agent/messaging/internal/ygtballoc.h"
#include "agent/messaging/ygtbthrq.h"
#include "agent/messaging/ygtbuffd.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbthrp");

namespace {
constexpr int kNoTaskLine = 192;
}

ThreadPool::ThreadPool(int n) : _queue(nullptr, nullptr), _threads(nullptr), _count(0), _stop(0) {
  RAS1_ENTRY("ThreadPool::ThreadPool");
  ThreadTask::InitializeClass();
  ywh_mutex_init(&_mutex, nullptr);
  ywh_cond_init(&_cond, nullptr);
  // With n zero or negative, _threads stays null and every Enqueue runs its task on the caller's
  // thread.
  if (n <= 0) return;
  _threads = static_cast<ywh_t*>(agtbase::internal::Allocate(sizeof(ywh_t) * size_t(n), "ThreadPool"));
  if (!_threads) {
    RAS1_LINE(RAS1_ERROR, "Unable to allocate thread storage, going to single thread mode.");
    return;
  }
  // Workers start by taking the mutex, so none runs before the count is final.
  ywh_mutex_lock(&_mutex);
  for (int i = 0; i < n; ++i) {
    int status = ywh_create(&_threads[_count], nullptr, startThread, this);
    if (status != 0) {
      RAS1_LINE(RAS1_ERROR, "Unable to create thread %d of %d, status = %d", i, n, status);
      continue;
    }
    // Only workers that exist count, so that the last one to end finds the count at 0.
    ++_count;
  }
  // When no thread could be created, freeing the storage drops the pool back to single-thread
  // mode.
  if (_count == 0) {
    agtbase::internal::Release(_threads);
    _threads = nullptr;
  }
  ywh_mutex_unlock(&_mutex);
}

ThreadPool::~ThreadPool() {
  // When the last worker deletes the pool, _count is already 0, so nothing is detached here.
  for (uint16_t i = 0; i < _count; ++i) ywh_detach(_threads[i]);
  agtbase::internal::Release(_threads);
  while (ThreadTask* t = static_cast<ThreadTask*>(_queue.RemoveFirst())) delete t;
  ywh_cond_destroy(&_cond);
  ywh_mutex_destroy(&_mutex);
}

unsigned short ThreadPool::Workers() {
  ywh_mutex_lock(&_mutex);
  unsigned short n = _count;
  ywh_mutex_unlock(&_mutex);
  return n;
}

int ThreadPool::Enqueue(void (*fn)(void*), void* arg) {
  if (!_threads) {
    fn(arg);
    return 0;
  }
  ThreadTask* task = new ThreadTask(fn, arg);
  if (!task) {
    vxagf_ras_no_throw_sa(VXAGF_NO_MEMORY, "ygtbthrp", kNoTaskLine);
    return VXAGF_NO_MEMORY;
  }
  ywh_mutex_lock(&_mutex);
  int status = _queue.AppendEntry(task);
  // The signal comes only after a successful append, under the mutex, so a worker between its
  // empty check and its wait cannot miss it.
  if (status == 0) ywh_cond_signal(&_cond);
  ywh_mutex_unlock(&_mutex);
  if (status != 0) {
    delete task;
    return 1;
  }
  return 0;
}

void ThreadPool::Stop() {
  ywh_mutex_lock(&_mutex);
  _stop = 1;
  while (ThreadTask* t = static_cast<ThreadTask*>(_queue.RemoveFirst())) delete t;
  ywh_cond_broadcast(&_cond);
  ywh_mutex_unlock(&_mutex);
}

void* ThreadPool::startThread(void* pool) {
  static_cast<ThreadPool*>(pool)->run();
  return nullptr;
}

void ThreadPool::run() {
  RAS1_ENTRY("ThreadPool::startThread");
  ywh_mutex_lock(&_mutex);
  while (!_stop) {
    ThreadTask* task = static_cast<ThreadTask*>(_queue.RemoveFirst());
    if (!task) {
      // The wait releases the mutex; a wake-up with the queue still empty loops back to check
      // _stop first.
      ywh_cond_wait(&_cond, &_mutex);
      continue;
    }
    // The task runs unlocked so Enqueue and the other workers can proceed meanwhile.
    ywh_mutex_unlock(&_mutex);
    task->Run();
    delete task;
    ywh_yield();
    ywh_mutex_lock(&_mutex);
  }
  bool last = --_count == 0;
  ywh_mutex_unlock(&_mutex);
  // The thread leaves no handle behind for anyone to join.
  ywh_detach(ywh_self());
  // The pool may be gone after this, so no member is touched afterwards.
  if (last) delete this;
  RAS1_LINE(RAS1_FLOW, "Exit.");
}
