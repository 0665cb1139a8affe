// The timer service: repeating timers on one process-wide timer base with one thread. A timer
// is the caller's VXGT_timerspec record, known by its address and never copied. The base
// starts disabled: nothing fires before the first VXGT_enable_timer.
//
//   VXGT_timerspec spec = {{2, 0}, 0, OnTimer, OnTimerError, 7};   // every 2 s
//   VXGT_interval now = {0, 0};
//   VXGT_add_timer(&spec, &now);       // 0; 0x21010131 when added already
//   VXGT_enable_timer();
//   VXGT_cancel_timer(&spec);          // also from inside OnTimer
//
// Callbacks run on the timer thread; one that raises a fault reaches the error callback.
#pragma once

#include <stdint.h>

#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbulst.h"

class MemPool;
class VXGT_periodically;

// Statuses of the timer functions.
constexpr int VXGT_BAD_EXPIRY = 0x2101012C;      // first expiry before the clock's start
constexpr int VXGT_NO_CALLBACK = 0x2101012E;
constexpr int VXGT_BAD_INTERVAL = 0x2101012F;    // negative interval
constexpr int VXGT_NOT_FOUND = 0x21010130;
constexpr int VXGT_ALREADY_ADDED = 0x21010131;

struct VXGT_interval {
  int seconds;
  int microseconds;
};

struct VXGT_timerspec {
  VXGT_interval interval;
  uint32_t reserved;
  void (*callback)(VXGT_timerspec*);
  void (*error_callback)(VXGT_timerspec*);
  uint32_t argument;
};

class VXGT_timer_elmt {
 public:
  VXGT_timer_elmt(VXGT_timerspec* spec, double expiry) : _expiry(expiry), _spec(spec) {}
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  double _expiry;
  VXGT_timerspec* _spec;

 private:
  friend void VXAGF_CreateClassPools(void*);
  static MemPool* _pool;
};

class VXGT_timer_base {
 public:
  VXGT_timer_base();
  virtual ~VXGT_timer_base();
  VXGT_timer_base(const VXGT_timer_base&) = delete;
  VXGT_timer_base& operator=(const VXGT_timer_base&) = delete;

  int Add(VXGT_timerspec* spec, VXGT_interval* first);
  int Cancel(VXGT_timerspec* spec);
  int Update(VXGT_timerspec* spec, VXGT_interval* next);
  int Enable();
  int Disable();
  void StopThread();
  void Print();

  // The timer thread's callback.
  static void VXGT_timer_base__Handler(void* base);

 private:
  void handle();

  int _disabled;
  LinkedList _ring;
  VXGT_periodically* _thread;
  VXAGF_Lock _lock;
};

int VXGT_add_timer(VXGT_timerspec* spec, VXGT_interval* first);
int VXGT_cancel_timer(VXGT_timerspec* spec);
int VXGT_update_timer(VXGT_timerspec* spec, VXGT_interval* next);
int VXGT_enable_timer();
void VXGT_print_timer();
