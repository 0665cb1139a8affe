/*
 * Runs requests on a fixed set of worker threads, each with its own mutex, condition and queue,
 * plus one priority queue shared by all. Enqueue takes the pool lock, picks a worker or the
 * priority queue through DetermineAvailThread, appends under that worker's mutex and signals it.
 * Each worker loop takes the same two locks in the same order, prefers the priority queue, runs
 * the task with no lock held, and waits on its condition when both queues are empty. With no
 * worker storage, Enqueue runs the task on the caller's thread. The destructor sets _stop, wakes
 * and joins each started worker, then frees the infos and any tasks still queued.
 */
#include "agent/messaging/ygtbthsp.h"

#include <new>

#include "agent/messaging/internal/ygtballoc.h"
#include "agent/messaging/ygtbthrq.h"
#include "agent/messaging/ygtbuffd.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbthsp");

namespace {
constexpr int kNoTaskLine = 480;
// These codes are shared by Enqueue's index and DetermineAvailThread's result: -3 means no worker
// can take the task, -1 asks for the best worker, and -2 asks for on-demand handling (the priority
// queue when every worker is busy).
constexpr int kSingleThread = -3;
constexpr int kBestWorker = -1;
constexpr int kOnDemand = -2;

// Deletes each queued task without running it.
void FreeTasks(LinkedList& queue) {
  while (ThreadTask* t = static_cast<ThreadTask*>(queue.RemoveFirst())) delete t;
}
}  // namespace

// ---- SyncThreadInfo ----

SyncThreadInfo::SyncThreadInfo() : _thread(), _busy(0), _pool(nullptr), _queue(nullptr, nullptr) {
  RAS1_ENTRY("SyncThreadInfo::SyncThreadInfo");
  RAS1_LINE(RAS1_DETAIL, "New SyncThreadInfo object @%p", static_cast<void*>(this));
  // An init failure is only traced; the info is used all the same.
  int status = ywh_mutex_init(&_mutex, nullptr);
  if (status) RAS1_LINE(RAS1_ERROR, "pthread_mutex_init error<%d>,obj @%p", status, static_cast<void*>(this));
  status = ywh_cond_init(&_cond, nullptr);
  if (status) RAS1_LINE(RAS1_ERROR, "pthread_cond_init error<%d>,obj @%p", status, static_cast<void*>(this));
}

SyncThreadInfo::~SyncThreadInfo() {
  // Tasks still in this worker's queue are dropped unrun.
  FreeTasks(_queue);
  ywh_mutex_destroy(&_mutex);
  ywh_cond_destroy(&_cond);
}

// ---- SyncThreadPool ----

SyncThreadPool::SyncThreadPool(int n)
    : _count(0), _stop(0), _next(0), _priority(nullptr, nullptr), _workers(nullptr) {
  RAS1_ENTRY("SyncThreadPool::SyncThreadPool");
  ThreadTask::InitializeClass();
  ywh_mutex_init(&_lock, nullptr);
  ywh_cond_init(&_cond, nullptr);
  // When n is 0 or less, _workers stays null and _count stays 0, so Enqueue runs each task inline.
  if (n <= 0) return;
  void* storage = agtbase::internal::Allocate(sizeof(SyncThreadInfo) * size_t(n), "SyncThreadPool");
  RAS1_LINE(RAS1_STATE, "Allocating %d SyncThreadInfo objects, _thread_info=%p", n, storage);
  if (!storage) {
    RAS1_LINE(RAS1_ERROR, "Unable to allocate Proxy thread storage, going to single thread mode.");
    return;
  }
  _workers = static_cast<SyncThreadInfo*>(storage);
  // The storage is raw, so the infos are built in place. Tearing them down therefore needs
  // explicit destructor calls before Release, as done below and in the destructor.
  for (int i = 0; i < n; ++i) new (&_workers[i]) SyncThreadInfo;
  _count = static_cast<uint16_t>(n);
  int started = 0;
  for (int i = 0; i < n; ++i) {
    // _pool is set before the thread exists, so startSyncThread finds it.
    _workers[i]._pool = this;
    int status = ywh_create(&_workers[i]._thread, nullptr, startSyncThread, &_workers[i]);
    if (status != 0) {
      RAS1_LINE(RAS1_ERROR, "Unable to create thread %d of %d, status = %d", i, n, status);
      continue;
    }
    // Only workers with a thread are marked. usable, DetermineAvailThread and the destructor skip
    // the others, so no task is queued for a thread that does not exist.
    _workers[i]._started = true;
    ++started;
  }
  if (started == 0) {
    // Without a single worker the pool runs tasks on the caller's thread, as without storage.
    for (int i = 0; i < n; ++i) _workers[i].~SyncThreadInfo();
    agtbase::internal::Release(_workers);
    _workers = nullptr;
    _count = 0;
  }
}

SyncThreadPool::~SyncThreadPool() {
  RAS1_ENTRY("SyncThreadPool::~SyncThreadPool");
  // _stop is written under the pool lock, which run holds when it tests _stop at the top of each
  // loop.
  Lock();
  _stop = 1;
  Unlock();
  for (uint16_t i = 0; i < _count; ++i) {
    SyncThreadInfo& w = _workers[i];
    if (!w._started) continue;
    RAS1_LINE(RAS1_STATE, "Signal thread for obj @%p to wake up", static_cast<void*>(&w));
    // The worker holds its mutex from its queue check until cond_wait releases it, so signalling
    // under that mutex cannot fall between the two. A worker busy with a task finishes it before
    // it sees _stop.
    ywh_mutex_lock(&w._mutex);
    ywh_cond_signal(&w._cond);
    ywh_mutex_unlock(&w._mutex);
    // Each worker is joined before the infos are destroyed, so no thread still uses its mutex,
    // condition or queue.
    ywh_join(w._thread, nullptr);
  }
  Lock();
  for (uint16_t i = 0; i < _count; ++i) _workers[i].~SyncThreadInfo();
  agtbase::internal::Release(_workers);
  _workers = nullptr;
  FreeTasks(_priority);
  Unlock();
  ywh_mutex_destroy(&_lock);
  ywh_cond_destroy(&_cond);
  _count = 0;
}

int SyncThreadPool::Lock() {
  RAS1_ENTRY("SyncThreadPool::Lock");
  int status = ywh_mutex_lock(&_lock);
  if (status) RAS1_LINE(RAS1_DETAIL, "pthread_mutex_lock(_lock) returned error<%d>", status);
  return status;
}

int SyncThreadPool::Unlock() {
  RAS1_ENTRY("SyncThreadPool::Unlock");
  int status = ywh_mutex_unlock(&_lock);
  if (status) RAS1_LINE(RAS1_DETAIL, "pthread_mutex_unlock(_lock) returned error<%d>", status);
  return status;
}

// True only for an index in range whose worker has a thread. Any negative code therefore fails
// here.
bool SyncThreadPool::usable(int index) { return index >= 0 && index < _count && _workers[index]._started; }

// The node is not used; the result is plain round robin. With _count 3 the calls return 0, 1, 2,
// 0. With _count 0 every call resets _next and returns 0.
int SyncThreadPool::DetermineRequestThread(const char*) {
  if (_next >= _count) _next = 0;
  return _next++;
}

// Returns the first started worker that is idle with an empty queue. Otherwise, for index -2 it
// returns -2; for any other index it returns the started worker with the fewest queued tasks, ties
// going to the lowest index. For example, busy workers with 2, 1 and 1 queued give 1.
int SyncThreadPool::DetermineAvailThread(int index) {
  RAS1_ENTRY("SyncThreadPool::DetermineAvailThread");
  if (_count == 0 || !_workers) {
    RAS1_LINE(RAS1_STATE, "No thread objects allocated, using single thread mode");
    return kSingleThread;
  }
  int best = -1;
  unsigned bestCount = 0;
  for (int i = 0; i < _count; ++i) {
    SyncThreadInfo* w = &_workers[i];
    if (!w->_started) continue;
    unsigned queued = w->_queue.NumEntries();
    RAS1_LINE(RAS1_STATE, "Curr threadinfo obj @%p, idx=%d, busy=%d, queued requests=%d", static_cast<void*>(w), i,
              w->_busy, static_cast<int>(queued));
    // _busy is set by run while a task runs and cleared when it finds both queues empty.
    if (queued == 0 && !w->_busy) {
      RAS1_LINE(RAS1_STATE, "Found waiting thread, idx=%d, #requests=%d, curr_info=%p", i, 0, static_cast<void*>(w));
      return i;
    }
    if (best < 0 || queued < bestCount) {
      best = i;
      bestCount = queued;
    }
  }
  // No worker has a thread.
  if (best < 0) return kSingleThread;
  if (index == kOnDemand) {
    RAS1_LINE(RAS1_STATE, "Priority request, all threads busy, use priority queue.");
    return kOnDemand;
  }
  RAS1_LINE(RAS1_STATE, "Found most avail thread, index=%d, #requests=%d", best, static_cast<int>(bestCount));
  return best;
}

int SyncThreadPool::Enqueue(void (*fn)(void*), void* arg, int index) {
  RAS1_ENTRY("SyncThreadPool::Enqueue");
  // Single-thread mode: fn runs here on the caller's thread and the result is 0.
  if (_count == 0 && !_workers) {
    fn(arg);
    return 0;
  }
  // _count still names workers but the storage is gone. The request is refused with 1 and fn is
  // not run.
  if (!_workers) {
    RAS1_LINE(RAS1_ERROR, "_thread_info list is not available, abort request");
    return 1;
  }
  Lock();
  // ThreadTask's operator new is noexcept and gives null when its pool has no record.
  ThreadTask* task = new ThreadTask(fn, arg);
  if (!task) {
    vxagf_ras_no_throw_sa(VXAGF_NO_MEMORY, "ygtbthsp", kNoTaskLine);
    Unlock();
    return VXAGF_NO_MEMORY;
  }
  RAS1_LINE(RAS1_STATE, "Input parm thread index=%d", index);
  // An index that names no running worker gets the best one instead.
  if (index != kOnDemand && !usable(index)) index = kBestWorker;
  // For example, index 5 with 3 workers becomes -1 and then the least-loaded worker. Index -2 may
  // come back as a worker index when an idle worker exists.
  if (index == kBestWorker || index == kOnDemand) index = DetermineAvailThread(index);
  int result;
  // No started worker exists. The task is freed, fn is not run, and the result is 1.
  if (index == kSingleThread) {
    delete task;
    result = 1;
  } else if (index == kOnDemand) {
    RAS1_LINE(RAS1_STATE, "Enqueing on the priority queue");
    // No signal is sent. -2 is only chosen when no worker is idle with an empty queue, so each
    // worker will loop back and check the priority queue first. A nonzero append result means the
    // task was not queued, so it is freed and that result is returned.
    result = _priority.AppendEntry(task);
    if (result) delete task;
  } else {
    SyncThreadInfo* w = &_workers[index];
    RAS1_LINE(RAS1_DETAIL, "Enqueing with thread index=%d, curr_info=%p, _thread_info=%p", index,
              static_cast<void*>(w), static_cast<void*>(_workers));
    // Written under the worker's own mutex, which it holds from its last look at the queues
    // until it waits: the signal cannot fall between the two.
    ywh_mutex_lock(&w->_mutex);
    result = w->_queue.AppendEntry(task);
    if (result == 0) {
      // A signal failure makes the result nonzero although the task stays queued.
      result = ywh_cond_signal(&w->_cond);
      if (result)
        RAS1_LINE(RAS1_ERROR, "pthread_cond_signal returned error <%d>, thread obj @%p", result,
                  static_cast<void*>(w));
    } else {
      delete task;
    }
    ywh_mutex_unlock(&w->_mutex);
  }
  Unlock();
  return result;
}

// This is the thread entry. info is the worker's own SyncThreadInfo, whose _pool the constructor
// set before creating the thread.
void* SyncThreadPool::startSyncThread(void* info) {
  SyncThreadInfo* w = static_cast<SyncThreadInfo*>(info);
  w->_pool->run(w);
  return nullptr;
}

void SyncThreadPool::run(SyncThreadInfo* w) {
  RAS1_ENTRY("SyncThreadPool::startSyncThread");
  RAS1_LINE(RAS1_STATE, "Using SyncThreadInfo obj @%p, sync pool obj @%p", static_cast<void*>(w),
            static_cast<void*>(this));
  for (;;) {
    // The pool lock is taken before the worker mutex, the same order Enqueue uses, so the two
    // cannot deadlock. The break below leaves the pool lock held; it is released after the loop.
    Lock();
    if (_stop) break;
    int status = ywh_mutex_lock(&w->_mutex);
    if (status)
      RAS1_LINE(RAS1_DETAIL, "pthread_mutex_lock returned error<%d>,thread obj @%p", status, static_cast<void*>(w));
    // On-demand requests go ahead of this worker's own queue.
    ThreadTask* task = static_cast<ThreadTask*>(_priority.RemoveFirst());
    if (task) {
      RAS1_LINE(RAS1_STATE, "Dequeing on-demand request, #requests=%d, thread obj@%p",
                static_cast<int>(_priority.NumEntries()), static_cast<void*>(w));
    } else {
      task = static_cast<ThreadTask*>(w->_queue.RemoveFirst());
    }
    if (task) {
      // _busy is set before both locks are dropped, so DetermineAvailThread does not treat this
      // worker as idle while the task runs.
      w->_busy = 1;
      ywh_mutex_unlock(&w->_mutex);
      Unlock();
      RAS1_LINE(RAS1_STATE, "Attempting to execute user task, thread obj@%p", static_cast<void*>(w));
      // The task runs with no lock held, so it may call Enqueue itself.
      task->Run();
      delete task;
      ywh_yield();
      continue;
    }
    // _busy is cleared while both locks are still held, so Enqueue sees either the task or the
    // idle state, never a mix.
    w->_busy = 0;
    Unlock();
    // cond_wait releases the worker mutex while waiting and holds it again on return. A signal or
    // a spurious wake both lead back to the top, where _stop and the queues are checked again.
    status = ywh_cond_wait(&w->_cond, &w->_mutex);
    if (status)
      RAS1_LINE(RAS1_ERROR, "pthread_cond_wait returned error<%d>,thread obj @%p", status, static_cast<void*>(w));
    status = ywh_mutex_unlock(&w->_mutex);
    if (status)
      RAS1_LINE(RAS1_DETAIL, "pthread_mutex_unlock returned error<%d>,thread obj @%p", status, static_cast<void*>(w));
    ywh_yield();
  }
  Unlock();
  RAS1_LINE(RAS1_STATE, "Exiting thread function, thread obj@%p", static_cast<void*>(w));
}
