// The timer service's thread: VXGT_pthread_periodically calls its callback, then sleeps until
// the expiry time the callback set (whole seconds on the BSS1_GetTime clock; none: until
// woken) or until woken. Wake-ups that arrive while the callback runs are kept, so the thread
// looks again instead of sleeping. VXGT_periodically is the handle that owns it.
//
//   VXGT_periodically thread;
//   thread.start(Handler, base, 1);      // Handler(base) at once, then after each wake-up
//   thread.setExpiryTime(now + 5);       // from inside Handler: sleep until then
//   thread.wake();
//   thread.stop();
#pragma once

#include "runtime/ywh/ywh.h"

class VXGT_periodically;

class VXGT_pthread_periodically {
 public:
  explicit VXGT_pthread_periodically(VXGT_periodically* handle);
  virtual ~VXGT_pthread_periodically();
  VXGT_pthread_periodically(const VXGT_pthread_periodically&) = delete;
  VXGT_pthread_periodically& operator=(const VXGT_pthread_periodically&) = delete;

  virtual int start(void (*callback)(void*), void* userData, int interval);
  virtual int stop();
  virtual int setInterval(int interval);
  virtual int isRunning();
  virtual void wake();
  virtual void setExpiryTime(int seconds);

 private:
  static void* VXGT_timer_task(void* self);
  void run();
  void waitForExpiry();

  int _interval;
  VXGT_periodically* _handle;
  int _running;
  void (*_callback)(void*);
  void* _userData;
  int _expireTime;
  ywh_t _thread;
  ywh_cond_t _cond;
  ywh_mutex_t _mutex;
  int _signal;
  int _exited = 0;  // set by the thread as it leaves
};

class VXGT_periodically {
 public:
  VXGT_periodically();
  virtual ~VXGT_periodically();
  VXGT_periodically(const VXGT_periodically&) = delete;
  VXGT_periodically& operator=(const VXGT_periodically&) = delete;

  virtual int start(void (*callback)(void*), void* userData, int interval);
  virtual int stop();
  virtual int setInterval(int interval);
  virtual int isRunning();
  virtual void wake();
  virtual void setExpiryTime(int seconds);

 private:
  int _interval;
  VXGT_pthread_periodically* _impl;
};
