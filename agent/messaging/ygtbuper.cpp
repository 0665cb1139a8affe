/*
 * Runs a caller's callback over and over on a thread of its own. Each round clears the expiry
 * time, calls the callback, then blocks on a condition variable until the expiry the callback set
 * has passed or until wake() or stop() signals it. VXGT_periodically owns one
 * VXGT_pthread_periodically, forwards each of its calls to it, and keeps the last nonzero
 * interval. _running, _exited and _expireTime are shared atomically between callers and the timer
 * thread, while _signal is shared under _mutex.
 */
#include "agent/messaging/ygtbuper.h"

#include <stdint.h>

#include <chrono>
#include <new>
#include <thread>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbuper");

namespace {
constexpr unsigned kWaitTrace = 0x20;
}

// ---- VXGT_pthread_periodically ----

VXGT_pthread_periodically::VXGT_pthread_periodically(VXGT_periodically* handle)
    : _interval(0), _handle(handle), _running(0), _callback(nullptr), _userData(nullptr), _expireTime(0), _thread(),
      _signal(0) {
  ywh_mutex_init(&_mutex, nullptr);
  ywh_cond_init(&_cond, nullptr);
}

VXGT_pthread_periodically::~VXGT_pthread_periodically() {
  // The thread reads this object's mutex, condition and fields, so it is stopped and joined before
  // they are destroyed.
  if (isRunning()) stop();
  ywh_cond_destroy(&_cond);
  ywh_mutex_destroy(&_mutex);
}

int VXGT_pthread_periodically::start(void (*callback)(void*), void* userData, int interval) {
  _callback = callback;
  _userData = userData;
  // An interval of 0 keeps the one set before, and when there is none start fails with 2 without
  // creating a thread. The callback and user data have been replaced even then.
  if (interval != 0) _interval = interval;
  if (_interval == 0) return 2;
  if (isRunning()) stop();
  __atomic_store_n(&_running, 1, __ATOMIC_RELEASE);
  // _exited is cleared before the thread exists, so a stop() that comes at once waits for this
  // thread and not for an earlier one.
  __atomic_store_n(&_exited, 0, __ATOMIC_RELEASE);
  int status = ywh_create(&_thread, nullptr, VXGT_timer_task, this);
  // When the thread cannot be created, _running goes back to 0 and ywh_create's nonzero status is
  // returned.
  if (status != 0) __atomic_store_n(&_running, 0, __ATOMIC_RELEASE);
  return status;
}

int VXGT_pthread_periodically::stop() {
  bool running = __atomic_exchange_n(&_running, 0, __ATOMIC_ACQ_REL) != 0;
  // Called from the timer thread itself, for example inside the callback, stop only clears
  // _running and returns without joining. A thread cannot join itself.
  if (!running || ywh_equal(_thread, ywh_self())) return 0;
  // Woken until it has left: a timed wait that ends a slice just as it is signalled can take
  // the signal with it and wait on.
  while (!__atomic_load_n(&_exited, __ATOMIC_ACQUIRE)) {
    ywh_mutex_lock(&_mutex);
    _signal = 1;
    ywh_cond_signal(&_cond);
    ywh_mutex_unlock(&_mutex);
    if (!__atomic_load_n(&_exited, __ATOMIC_ACQUIRE)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Joining ends the thread's life; nothing is left to detach.
  ywh_join(_thread, nullptr);
  return 0;
}

int VXGT_pthread_periodically::setInterval(int interval) {
  int old = _interval;
  _interval = interval;
  return old;
}

int VXGT_pthread_periodically::isRunning() { return __atomic_load_n(&_running, __ATOMIC_ACQUIRE); }

void VXGT_pthread_periodically::wake() {
  if (!isRunning()) return;
  ywh_mutex_lock(&_mutex);
  _signal = 1;
  ywh_cond_signal(&_cond);
  ywh_mutex_unlock(&_mutex);
}

void VXGT_pthread_periodically::setExpiryTime(int seconds) { __atomic_store_n(&_expireTime, seconds, __ATOMIC_RELEASE); }

void* VXGT_pthread_periodically::VXGT_timer_task(void* self) {
  static_cast<VXGT_pthread_periodically*>(self)->run();
  return nullptr;
}

void VXGT_pthread_periodically::run() {
  while (isRunning()) {
    // The expiry is reset before each call, so a callback that sets none leaves the thread waiting
    // until it is woken.
    setExpiryTime(0);
    _callback(_userData);
    waitForExpiry();
  }
  __atomic_store_n(&_exited, 1, __ATOMIC_RELEASE);
}

// Apart from the loop, so that the trace classes are looked at again on every round.
void VXGT_pthread_periodically::waitForExpiry() {
  RAS1_ENTRY("VXGT_timer_task");
  ywh_mutex_lock(&_mutex);
  if (!_signal) {
    int expiry = __atomic_load_n(&_expireTime, __ATOMIC_ACQUIRE);
    RAS1_LINE(kWaitTrace, "Entering pthread wait: \nobj<0x%x>,current time<%u>,_expiretime<%u>",
              static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)), static_cast<unsigned>(BSS1_GetTime(nullptr)),
              static_cast<unsigned>(expiry));
    if (expiry < 1) {
      ywh_cond_wait(&_cond, &_mutex);
    } else {
      // The expiry is taken as an absolute deadline in whole seconds, with no nanoseconds.
      struct timespec deadline = {static_cast<time_t>(expiry), 0};
      ywh_cond_timedwait(&_cond, &_mutex, &deadline);
    }
    RAS1_LINE(kWaitTrace, "Returned from pthread wait: current time<%u>", static_cast<unsigned>(BSS1_GetTime(nullptr)));
  } else {
    RAS1_LINE(kWaitTrace, "Timer signal flag set, check again, current time<%u>",
              static_cast<unsigned>(BSS1_GetTime(nullptr)));
  }
  // Cleared under the mutex after the wait, so a wake() that arrives during the next callback sets
  // it again and the next round skips the wait once.
  _signal = 0;
  ywh_mutex_unlock(&_mutex);
}

// ---- VXGT_periodically ----

VXGT_periodically::VXGT_periodically() : _interval(0), _impl(new VXGT_pthread_periodically(this)) {}

VXGT_periodically::~VXGT_periodically() { delete _impl; }

int VXGT_periodically::start(void (*callback)(void*), void* userData, int interval) {
  // Only a nonzero interval is remembered, so start(cb, data, 0) reuses the last one given here.
  // For example, after start(cb, d, 5), a later start(cb, d, 0) passes 5.
  if (interval != 0) _interval = interval;
  return _impl->start(callback, userData, _interval);
}

int VXGT_periodically::stop() { return _impl->stop(); }

int VXGT_periodically::setInterval(int interval) {
  if (interval != 0) _interval = interval;
  // The raw value, 0 included, goes to the implementation, whose previous interval is returned.
  return _impl->setInterval(interval);
}

int VXGT_periodically::isRunning() { return _impl->isRunning(); }

void VXGT_periodically::wake() { _impl->wake(); }

void VXGT_periodically::setExpiryTime(int seconds) { _impl->setExpiryTime(seconds); }
