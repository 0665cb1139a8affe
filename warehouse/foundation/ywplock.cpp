/*
 * Thin wrappers over ywh mutexes, and a one-slot event: posting stores the value and sets posted
 * under the event's mutex, then signals, while Wait loops until posted is set, takes the value and
 * clears the slot. VEM_InitEvent must run before any post or wait, and VEM_DestroyEvent after the
 * last one.
 */
#include "warehouse/foundation/ywplock.h"

#include <errno.h>

YWP_Lock::YWP_Lock() { ywh_mutex_init(&mutex, nullptr); }
YWP_Lock::~YWP_Lock() { ywh_mutex_destroy(&mutex); }

void VXMutexLock(YWP_Lock* lock) { ywh_mutex_lock(&lock->mutex); }
void VXMutexUnlock(YWP_Lock* lock) { ywh_mutex_unlock(&lock->mutex); }
void VXMutexLock(ywh_mutex_t* mutex) { ywh_mutex_lock(mutex); }
void VXMutexUnlock(ywh_mutex_t* mutex) { ywh_mutex_unlock(mutex); }

int VEM_InitEvent(VEM_Event* event) {
  event->value = 0;
  event->posted = 0;
  int rc = ywh_cond_init(&event->cond, nullptr);
  if (rc == 0) rc = ywh_mutex_init(&event->mutex, nullptr);
  return rc;
}

int VEM_PostEvent(VEM_Event* event, int32_t value) {
  ywh_mutex_lock(&event->mutex);
  event->value = value;
  event->posted = 1;
  ywh_cond_signal(&event->cond);
  ywh_mutex_unlock(&event->mutex);
  return 0;
}

static int Wait(VEM_Event* event, int32_t* value, const struct timespec* deadline) {
  ywh_mutex_lock(&event->mutex);
  int error = 0;
  // errno is preset so that a timed wait that ends without a post reports the timeout value.
  errno = deadline ? YWH_TIMEDOUT : 0;
  while (!event->posted && error == 0) {
    int rc = deadline ? ywh_cond_timedwait(&event->cond, &event->mutex, deadline)
                      : ywh_cond_wait(&event->cond, &event->mutex);
    if (rc == 0) continue;
    // -1 means the error is in errno, with 22 when errno is 0; any other nonzero return is the
    // error itself.
    error = rc == -1 ? (errno ? errno : 22) : rc;
    // Error 4 is not treated as a failure: the loop waits again, and a timed wait resets errno to
    // the timeout value.
    if (error == 4) {
      error = 0;
      if (deadline) errno = YWH_TIMEDOUT;
    }
  }
  // A post that arrived alongside an error or timeout still counts as success.
  if (event->posted) error = 0;
  errno = error;
  if (value) *value = event->value;
  // Clearing both fields consumes the post, so the next wait blocks until a new post.
  event->value = 0;
  event->posted = 0;
  ywh_mutex_unlock(&event->mutex);
  return error;
}

int VEM_WaitForEvent(VEM_Event* event, int32_t* value) { return Wait(event, value, nullptr); }

int VEM_TimedWaitForEvent(VEM_Event* event, int32_t* value, const struct timespec* deadline) {
  return Wait(event, value, deadline);
}

int VEM_DestroyEvent(VEM_Event* event) {
  ywh_cond_destroy(&event->cond);
  return ywh_mutex_destroy(&event->mutex);
}
