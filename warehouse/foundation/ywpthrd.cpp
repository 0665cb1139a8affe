/*
 * Sets up and tears down the lock and event that each VXThread owns, and starts the object's run()
 * on a detached thread.
 */
#include "warehouse/foundation/ywpthrd.h"

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpthrd");

VXThread::VXThread() {
  ywh_mutex_init(&threadLock, nullptr);
  VEM_InitEvent(&threadEvent);
}

VXThread::~VXThread() {
  ywh_mutex_destroy(&threadLock);
  VEM_DestroyEvent(&threadEvent);
}

// The argument is the object itself, so it must outlive run(); run's result is dropped.
static void* ThreadStart(void* argument) {
  static_cast<VXThread*>(argument)->run();
  return nullptr;
}

int VXThread::initInstance() {
  RAS1_ENTRY("VXThread::initInstance");
  RAS1_ENTER();
  ywh_t id;
  int rc = ywh_create(&id, threadAttr, ThreadStart, this);
  if (rc != 0) {
    RAS1_ALWAYS("Unable to create thread, error %d", rc);
    RAS1_EXIT(rc);
    return rc;
  }
  // threadId is set only after a successful start.
  threadId = id;
  // A detached thread is never joined; its end goes unnoticed here.
  ywh_detach(id);
  RAS1_EXIT(0);
  return 0;
}
