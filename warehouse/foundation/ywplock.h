// The mutex wrapper and the event record of the warehouse proxy.
//
// A VEM_Event keeps a post until a wait consumes it; a second post before the wait
// replaces the value. One waiter at a time; any thread may post.
#pragma once

#include <stdint.h>
#include <time.h>

#include "runtime/ywh/ywh.h"

class YWP_Lock {
 public:
  YWP_Lock();
  ~YWP_Lock();
  YWP_Lock(const YWP_Lock&) = delete;
  YWP_Lock& operator=(const YWP_Lock&) = delete;
  ywh_mutex_t mutex;
};

void VXMutexLock(YWP_Lock* lock);
void VXMutexUnlock(YWP_Lock* lock);
void VXMutexLock(ywh_mutex_t* mutex);
void VXMutexUnlock(ywh_mutex_t* mutex);

struct VEM_Event {
  ywh_cond_t cond;
  ywh_mutex_t mutex;
  int32_t value;
  uint32_t posted;
};

int VEM_InitEvent(VEM_Event* event);
int VEM_PostEvent(VEM_Event* event, int32_t value);
// 0 and the posted value; else the wait's error number (also left in errno).
int VEM_WaitForEvent(VEM_Event* event, int32_t* value);
// As VEM_WaitForEvent, ending with 11 once the BSS1_GetTime clock reaches deadline.
int VEM_TimedWaitForEvent(VEM_Event* event, int32_t* value, const struct timespec* deadline);
int VEM_DestroyEvent(VEM_Event* event);
