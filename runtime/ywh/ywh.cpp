/*
 * Maps the ywh thread, mutex and condition calls directly onto POSIX threads, returning EINVAL for
 * null pointers instead of passing them on. ywh_cond_timedwait is the one call with its own logic.
 * Its deadline is on the clock read by BSS1_GetTime, so it waits in short real-time slices and
 * re-checks that clock after each.
 */
#include "runtime/ywh/ywh.h"

#include <sched.h>

#include <cerrno>

#include "platform/clock.h"
#include "runtime/yrs/bss1.h"

namespace {

constexpr long kNs = 1000000000L;

bool Reached(const struct timespec& now, const struct timespec& deadline) {
  // A deadline equal to now counts as reached: now {5, 0} with deadline {5, 0} gives true.
  return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

}  // namespace

extern "C" {

int ywh_create(ywh_t* thread, const ywh_attr_t* attr, void* (*start)(void*), void* argument) {
  // Null thread or start fails before pthread_create is called.
  if (!thread || !start) return EINVAL;
  return pthread_create(thread, attr, start, argument);
}
int ywh_detach(ywh_t thread) { return pthread_detach(thread); }
int ywh_join(ywh_t thread, void** result) { return pthread_join(thread, result); }
ywh_t ywh_self(void) { return pthread_self(); }
int ywh_equal(ywh_t a, ywh_t b) { return pthread_equal(a, b); }
void ywh_yield(void) { sched_yield(); }
void ywh_exit(void* result) { pthread_exit(result); }

int ywh_attr_init(ywh_attr_t* attr) { return attr ? pthread_attr_init(attr) : EINVAL; }
int ywh_attr_destroy(ywh_attr_t* attr) { return attr ? pthread_attr_destroy(attr) : EINVAL; }

int ywh_mutex_init(ywh_mutex_t* mutex, const ywh_mutexattr_t* attr) {
  return mutex ? pthread_mutex_init(mutex, attr) : EINVAL;
}
int ywh_mutex_destroy(ywh_mutex_t* mutex) { return mutex ? pthread_mutex_destroy(mutex) : EINVAL; }
int ywh_mutex_lock(ywh_mutex_t* mutex) { return mutex ? pthread_mutex_lock(mutex) : EINVAL; }
int ywh_mutex_trylock(ywh_mutex_t* mutex) { return mutex ? pthread_mutex_trylock(mutex) : EINVAL; }
int ywh_mutex_unlock(ywh_mutex_t* mutex) { return mutex ? pthread_mutex_unlock(mutex) : EINVAL; }

int ywh_cond_init(ywh_cond_t* cond, const ywh_condattr_t* attr) { return cond ? pthread_cond_init(cond, attr) : EINVAL; }
int ywh_cond_destroy(ywh_cond_t* cond) { return cond ? pthread_cond_destroy(cond) : EINVAL; }
int ywh_cond_wait(ywh_cond_t* cond, ywh_mutex_t* mutex) {
  return cond && mutex ? pthread_cond_wait(cond, mutex) : EINVAL;
}
int ywh_cond_signal(ywh_cond_t* cond) { return cond ? pthread_cond_signal(cond) : EINVAL; }
int ywh_cond_broadcast(ywh_cond_t* cond) { return cond ? pthread_cond_broadcast(cond) : EINVAL; }

int ywh_cond_timedwait(ywh_cond_t* cond, ywh_mutex_t* mutex, const struct timespec* deadline) {
  // tv_nsec must lie from 0 to 999999999, the same range POSIX requires for a deadline.
  if (!cond || !mutex || !deadline || deadline->tv_nsec < 0 || deadline->tv_nsec >= kNs) return EINVAL;
  for (;;) {
    struct timespec now;
    BSS1_GetTime(&now);
    // Checked before every wait, so a deadline already passed returns YWH_TIMEDOUT without waiting
    // at all.
    if (Reached(now, *deadline)) return YWH_TIMEDOUT;
    // The deadline is on the installed clock, which a test may move at will: wait in slices
    // of real time and look at that clock again after each. Under the real clock a slice is
    // the remaining time up to one second.
    long long slice;
    if (platform::GetClock().IsRealTime()) {
      long long remaining = (long long)(deadline->tv_sec - now.tv_sec) * kNs + (deadline->tv_nsec - now.tv_nsec);
      // A deadline 2.5 s away gives a 1 s slice; one 0.3 s away gives a 0.3 s slice.
      slice = remaining < kNs ? remaining : kNs;
    } else {
      // Under any other clock, each slice is 10 ms of real time.
      slice = 10 * 1000 * 1000;
    }
    struct timespec until;
    // The slice is added to CLOCK_REALTIME, the clock pthread_cond_timedwait measures by default.
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += time_t(slice / kNs);
    until.tv_nsec += long(slice % kNs);
    // Carry: 0.7 s plus 0.5 s gives tv_nsec 1.2e9, which is stored as one more second and 0.2e9.
    if (until.tv_nsec >= kNs) {
      until.tv_nsec -= kNs;
      ++until.tv_sec;
    }
    int rc = pthread_cond_timedwait(cond, mutex, &until);
    // A wakeup returns 0 with the mutex held, and the caller re-checks its own condition.
    if (rc == 0) return 0;
    // Only a slice timeout loops back to re-read the installed clock; any other error goes to the
    // caller.
    if (rc != ETIMEDOUT) return rc;
  }
}

}  // extern "C"
