// Thread base: initInstance starts a detached thread that runs run(). The owner deletes the
// object, never the thread.
#pragma once

#include <new>

#include "runtime/ywh/ywh.h"
#include "warehouse/foundation/ywplock.h"
#include "warehouse/foundation/ywpmem.h"

class VXThread {
 public:
  VX_TRACKED_OPERATORS
  VXThread();
  virtual ~VXThread();
  virtual int run() = 0;
  // 0, or the threads library's error when the thread could not be started.
  int initInstance();

 protected:
  ywh_t threadId{};
  ywh_mutex_t threadLock;
  VEM_Event threadEvent;
  ywh_attr_t* threadAttr = nullptr;  // null: default attributes
};
