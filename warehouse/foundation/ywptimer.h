// The timer manager: one thread serving a chain of timers that call a handler or start a
// VXThread each time they pop. Times are seconds of the BSS1_GetTime clock, kept in 64 bits.
//
// Options: 0x80000000 periodic; 0x20000000 align the first pop to the interval's clock
// boundary; 0x10000000 pop at once. A start hour (0 to 23) puts the first pop at that hour.
#pragma once

#include <stdint.h>

#include <list>

#include "warehouse/foundation/ywplock.h"
#include "warehouse/foundation/ywpthrd.h"

constexpr uint32_t VXTIMER_PERIODIC = 0x80000000u;
constexpr uint32_t VXTIMER_ALIGN = 0x20000000u;
constexpr uint32_t VXTIMER_AT_ONCE = 0x10000000u;
constexpr uint32_t VXTIMER_SUSPENDED = 0x80000000u;
constexpr uint32_t VXTIMER_RUNNING = 0x40000000u;
constexpr int64_t VXTIMER_SUSPENDED_POP = 2147483647;

typedef void (*VXTimerHandler)(void* argument);

class VXTimerElement {
 public:
  VX_TRACKED_OPERATORS
  VXTimerElement(VXTimerHandler handler, VXThread* thread, uint32_t interval, int16_t startHour, void* argument,
                 uint32_t options, const char* name);
  virtual ~VXTimerElement();
  void calcStartTime();
  void calcTimerPop();
  void calcFirstStartTime();
  void displayTimerPop() const;

  uint32_t interval;
  int16_t startHour;
  uint32_t state = 0;
  uint32_t options;
  int64_t popTime = 0;
  VXTimerHandler handler;
  VXThread* thread;
  void* argument;
  const char* name;
  uint32_t handle = 0;
  bool deleted = false;
};

class VXTimer : public VXThread {
 public:
  VXTimer();
  ~VXTimer() override;
  int run() override;
  bool started = false;

  int queueTimerElement(VXTimerElement* element, uint32_t options, bool chained);
  int deleteTimerElement(uint32_t handle);
  int suspendTimerElement(uint32_t handle);
  int resumeTimerElement(uint32_t handle);
  VXTimerElement* findTimer(uint32_t handle);
  ywh_mutex_t chainLock;

 private:
  bool onChain(VXTimerElement* e, uint32_t handle) const;
  std::list<VXTimerElement*> m_chain;
  VEM_Event m_wake;
  VEM_Event m_done;
  int64_t m_earliest = VXTIMER_SUSPENDED_POP;
};

extern VXTimer* TheTimerManager;
int initTimerMgr();
int termTimerMgr();
// 0; 1 when the timer cannot be made, or when an interval of 0 would pop without end.
int addTimer(VXTimerHandler handler, uint32_t interval, int16_t startHour, void* argument, uint32_t options,
             const char* name, uint32_t* handle);
int addTimer(VXThread* thread, uint32_t interval, int16_t startHour, void* argument, uint32_t options,
             const char* name, uint32_t* handle);
int deleteTimer(uint32_t handle);   // 0, or 2 for an unknown handle
int suspendTimer(uint32_t handle);  // 0; 3 for handle 0; 4 unknown
int resumeTimer(uint32_t handle);

// A thread that its own timer starts again at each pop.
class VXTimerThread : public VXThread {
 public:
  VXTimerThread(uint32_t interval, int16_t startHour, const char* argumentText, uint32_t options,
                const char* timerName);
  ~VXTimerThread() override;
  int startTimer();
  uint32_t getTimerHandle() const { return timerHandle; }

 protected:
  uint32_t interval;
  int16_t startHour;
  char* argumentText = nullptr;
  uint32_t options;
  char* timerName = nullptr;
  uint32_t timerHandle = 0;
};
