/*
 * Serves every timer from one manager thread. Add builds a VXTimerElement with its first pop time
 * and queues it on the chain under chainLock. VXTimer::run waits on m_wake until the earliest
 * unsuspended pop or a post, then calls the handler, or starts the element's VXThread, with the
 * lock released. After that it reschedules a periodic element or frees a one-shot one. A post of 1
 * makes run recompute its wait, and a post of 2 ends it, after which m_done tells the destructor.
 * The manager is made once behind a BSS1 gate, and elements are reached through ANC1 alias
 * handles.
 */
#include "warehouse/foundation/ywptimer.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "runtime/yrs/anc1.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywptimer");

VXTimer* TheTimerManager = nullptr;
static BSS1_OnceGate s_gate = BSS1_ONCE_INIT;
static bool s_failed = false;

static int64_t Now() { return static_cast<int64_t>(BSS1_GetTime(nullptr)); }

// Local time, used only for trace text.
static const char* LocalText(int64_t t, char* buffer, size_t size) {
  time_t tt = static_cast<time_t>(t);
  struct tm tm;
  localtime_r(&tt, &tm);
  strftime(buffer, size, "%Y-%m-%d %H:%M:%S", &tm);
  return buffer;
}

VXTimerElement::VXTimerElement(VXTimerHandler h, VXThread* t, uint32_t interval_, int16_t startHour_, void* argument_,
                               uint32_t options_, const char* name_)
    : interval(interval_), startHour(startHour_), options(options_), handler(h), thread(t), argument(argument_),
      name(name_ ? name_ : "unknown") {
  // The first pop: aligned or start-hour timers go through calcStartTime, at-once timers stay at
  // now, and all others move one interval ahead, e.g. interval 60 gives now + 60.
  popTime = Now();
  if ((options & VXTIMER_ALIGN) || startHour >= 0)
    calcStartTime();
  else if (!(options & VXTIMER_AT_ONCE))
    calcTimerPop();
  // The handle is an alias for this object, which deleteTimerElement converts back to the element.
  ANC1_ReserveAlias(&handle, this);
}

VXTimerElement::~VXTimerElement() {
  // deleteTimerElement clears handle after releasing it, so the alias is never released twice.
  if (handle) ANC1_ReleaseAlias(handle);
}

// Moves popTime to the next clock boundary or start hour in local time. With interval 900 and
// alignment at 10:07:42, step 15 gives ((7+15)/15)*15 = 15, so the pop is at 10:15:00. At exactly
// 10:15 the result is 10:30, never the current minute. Minute 50 gives 60, which mktime carries
// into the next hour. Start hour 2 at 10:07 gives 02:00 the next day.
void VXTimerElement::calcStartTime() {
  RAS1_ENTRY("VXTimerElement::calcStartTime");
  int64_t now = Now();
  time_t tt = static_cast<time_t>(now);
  struct tm tm;
  localtime_r(&tt, &tm);
  tm.tm_sec = 0;
  int step = 0;
  if (options & VXTIMER_ALIGN) {
    switch (interval) {
      case 300: step = 5; break;
      case 600: step = 10; break;
      case 900: step = 15; break;
      case 1800: step = 30; break;
      case 3600: step = 60; break;
      default: break;
    }
  }
  // Intervals other than the five listed give no step, so only a start hour can move the pop.
  if (!step && startHour < 0) return;
  if (step) tm.tm_min = ((tm.tm_min + step) / step) * step;
  if (startHour >= 0) {
    if (tm.tm_hour >= startHour) tm.tm_mday += 1;
    tm.tm_min = 0;
    tm.tm_hour = startHour;
  }
  // -1 lets mktime decide daylight saving for the target time.
  tm.tm_isdst = -1;
  time_t t = mktime(&tm);
  if (t == static_cast<time_t>(-1)) {
    RAS1_LINE(RAS1_DETAIL, "mktime failed");
    return;
  }
  // Callers set popTime to Now() just before, so adding the difference lands on t.
  popTime += static_cast<int64_t>(t) - now;
  RAS1_LINE(RAS1_DETAIL, "New start time is:");
  if (RAS1__flags & RAS1_DETAIL) displayTimerPop();
}

// Skips every missed pop: popTime 100, interval 30 and now 175 give 100 + (75/30 + 1)*30 = 190. A
// pop still in the future is left alone.
void VXTimerElement::calcTimerPop() {
  int64_t now = Now();
  if (interval == 0) return;  // refused when added; never loops
  if (now >= popTime) popTime += ((now - popTime) / interval + 1) * static_cast<int64_t>(interval);
}

// Repeats the constructor's first-pop rule for a timer being resumed.
void VXTimerElement::calcFirstStartTime() {
  popTime = Now();
  if ((options & VXTIMER_ALIGN) || startHour >= 0)
    calcStartTime();
  else if (!(options & VXTIMER_AT_ONCE))
    calcTimerPop();
}

void VXTimerElement::displayTimerPop() const {
  RAS1_ENTRY("VXTimerElement::displayTimerPop");
  char text[64];
  RAS1_ALWAYS("Timer \"%s\", handle %u, set to %s, options 0x%X, flags 0x%X", name, handle,
              LocalText(popTime, text, sizeof text), options, state);
}

VXTimer::VXTimer() {
  VEM_InitEvent(&m_wake);
  VEM_InitEvent(&m_done);
  ywh_mutex_init(&chainLock, nullptr);
}

// Idle elements are freed at once. A running one is only marked deleted and freed by run once its
// handler returns. When the thread was started, the destructor then waits for run to leave its
// loop before destroying the events and the lock.
VXTimer::~VXTimer() {
  ywh_mutex_lock(&chainLock);
  for (VXTimerElement* e : m_chain)
    if (e->state & VXTIMER_RUNNING)
      e->deleted = true;  // the loop frees it when its handler returns
    else
      delete e;
  m_chain.clear();
  ywh_mutex_unlock(&chainLock);
  if (started) {
    VEM_PostEvent(&m_wake, 2);
    int32_t v;
    VEM_WaitForEvent(&m_done, &v);
  }
  VEM_DestroyEvent(&m_wake);
  VEM_DestroyEvent(&m_done);
  ywh_mutex_destroy(&chainLock);
}

// Matching the saved handle, as well as the pointer, rejects an element that deleteTimerElement
// cleared to handle 0 while the lock was free.
bool VXTimer::onChain(VXTimerElement* e, uint32_t handle) const {
  for (VXTimerElement* x : m_chain)
    if (x == e) return e->handle == handle && !e->deleted;
  return false;
}

int VXTimer::run() {
  RAS1_ENTRY("VXTimer::run");
  for (;;) {
    struct timespec now;
    BSS1_GetTime(&now);
    struct timespec deadline = now;
    // With no timer chosen, run waits 8640000 seconds, or until a post.
    int64_t deadlineSec = static_cast<int64_t>(now.tv_sec) + 8640000;
    VXTimerElement* chosen = nullptr;
    uint32_t chosenHandle = 0;
    ywh_mutex_lock(&chainLock);
    for (VXTimerElement* e : m_chain) {
      // A suspended timer is never chosen.
      if (e->state & VXTIMER_SUSPENDED) {
        RAS1_LINE(RAS1_STATE, "Skipping suspended timer, handle %u", e->handle);
        continue;
      }
      // With <=, the later of two equal pops on the chain is chosen.
      if (e->popTime <= deadlineSec) {
        chosen = e;
        deadlineSec = e->popTime;
        chosenHandle = e->handle;
      }
    }
    ywh_mutex_unlock(&chainLock);
    deadline.tv_sec = static_cast<time_t>(deadlineSec);
    if (chosen) deadline.tv_nsec = 0;
    RAS1_LINE(RAS1_STATE, "Current time = %lld, Wait time = %lld, Timer = 0x%p", static_cast<long long>(now.tv_sec),
              static_cast<long long>(deadlineSec), static_cast<void*>(chosen));
    int32_t posted = 0;
    // posted stays 0 when the wait times out.
    VEM_TimedWaitForEvent(&m_wake, &posted, &deadline);
    if (posted == 2) break;
    // Any post other than 2 means the chain changed, so the wait is recomputed; a timeout with
    // nothing chosen simply loops.
    if (posted != 0 || !chosen) continue;

    ywh_mutex_lock(&chainLock);
    // The chain may have changed during the unlocked wait, so the choice is checked again.
    if (!onChain(chosen, chosenHandle)) {
      RAS1_LINE(RAS1_STATE, "Current Timer element = %p no longer on timer chain", static_cast<void*>(chosen));
      ywh_mutex_unlock(&chainLock);
      continue;
    }
    bool ran = false;
    if (chosen->state & VXTIMER_RUNNING) {
      RAS1_LINE(RAS1_DETAIL, "Timer Handler \"%s\" Active", chosen->name);
    } else {
      chosen->state |= VXTIMER_RUNNING;
      ran = true;
      // The lock is released for the handler, so the handler or other threads can add, delete or
      // suspend timers meanwhile. Deleting this element then only marks it, because RUNNING is
      // set.
      ywh_mutex_unlock(&chainLock);
      char text[64];
      RAS1_LINE(RAS1_DETAIL, "Calling Timer Handler for ID \"%s\" at %s", chosen->name,
                LocalText(Now(), text, sizeof text));
      // A thread timer starts a new detached run of the same object at each pop.
      if (chosen->thread)
        chosen->thread->initInstance();
      else if (chosen->handler)
        chosen->handler(chosen->argument);
      ywh_mutex_lock(&chainLock);
    }
    if (ran) chosen->state &= ~VXTIMER_RUNNING;
    // A deleted element is already off the chain and was left for this loop to free.
    if (chosen->deleted) {
      delete chosen;
    } else if (onChain(chosen, chosenHandle)) {
      // A periodic timer moves to its next pop; a one-shot timer is removed and freed, and its
      // destructor releases the alias.
      if (chosen->options & VXTIMER_PERIODIC) {
        chosen->calcTimerPop();
      } else {
        m_chain.remove(chosen);
        delete chosen;
      }
    } else {
      RAS1_LINE(RAS1_STATE, "Current Timer element = %p no longer on timer chain", static_cast<void*>(chosen));
    }
    ywh_mutex_unlock(&chainLock);
  }
  // Lets the destructor know that the loop has ended.
  VEM_PostEvent(&m_done, 1);
  return 0;
}

// The caller holds chainLock. chained is true for an element already on the chain, as in a resume,
// so it is not appended twice. The post makes run recompute its wait.
int VXTimer::queueTimerElement(VXTimerElement* e, uint32_t options, bool chained) {
  if (!chained) m_chain.push_back(e);
  if ((options & VXTIMER_AT_ONCE) || e->popTime < m_earliest) VEM_PostEvent(&m_wake, 1);
  return 0;
}

// The caller holds chainLock. Handle 0 and elements marked deleted are never found.
VXTimerElement* VXTimer::findTimer(uint32_t handle) {
  RAS1_ENTRY("VXTimer::findTimer");
  if (handle == 0) {
    RAS1_ALWAYS("Input timerHandle is invalid.");
    return nullptr;
  }
  for (VXTimerElement* e : m_chain)
    if (e->handle == handle && !e->deleted) return e;
  RAS1_LINE(RAS1_STATE, "Unable to find timer %u", handle);
  return nullptr;
}

int VXTimer::deleteTimerElement(uint32_t handle) {
  ywh_mutex_lock(&chainLock);
  void* p = nullptr;
  // The handle must both convert through the alias table and belong to a live element on this
  // chain; otherwise the result is 2.
  if (handle == 0 || ANC1_ConvertAlias(handle, &p) != 0 || !findTimer(handle)) {
    ywh_mutex_unlock(&chainLock);
    return 2;
  }
  VXTimerElement* e = static_cast<VXTimerElement*>(p);
  m_chain.remove(e);
  // The handle is cleared so that run's onChain check fails for an element still in its handler.
  ANC1_ReleaseAlias(e->handle);
  e->handle = 0;
  if (e->state & VXTIMER_RUNNING)
    e->deleted = true;
  else
    delete e;
  ywh_mutex_unlock(&chainLock);
  // The post makes run drop the element from its current wait.
  VEM_PostEvent(&m_wake, 1);
  return 0;
}

int VXTimer::suspendTimerElement(uint32_t handle) {
  RAS1_ENTRY("VXTimer::suspendTimerElement");
  // Handle 0 returns 3; an unknown handle returns 4.
  if (handle == 0) return 3;
  ywh_mutex_lock(&chainLock);
  VXTimerElement* e = findTimer(handle);
  int rc = 4;
  if (e) {
    // The maximum pop and the SUSPENDED flag keep run from choosing this element.
    e->popTime = VXTIMER_SUSPENDED_POP;
    e->state |= VXTIMER_SUSPENDED;
    RAS1_LINE(RAS1_DETAIL, "Suspending timer.");
    if (RAS1__flags & RAS1_DETAIL) e->displayTimerPop();
    rc = 0;
  } else {
    RAS1_LINE(RAS1_DETAIL, "Unable to suspend timer for %u", handle);
  }
  ywh_mutex_unlock(&chainLock);
  return rc;
}

int VXTimer::resumeTimerElement(uint32_t handle) {
  RAS1_ENTRY("VXTimer::resumeTimerElement");
  if (handle == 0) return 3;
  ywh_mutex_lock(&chainLock);
  VXTimerElement* e = findTimer(handle);
  int rc = 4;
  if (e) {
    e->state &= ~VXTIMER_SUSPENDED;
    // The first pop is recomputed as for a new timer, so missed pops are not run after a resume.
    e->calcFirstStartTime();
    RAS1_LINE(RAS1_DETAIL, "Restarting timer.");
    if (RAS1__flags & RAS1_DETAIL) e->displayTimerPop();
    queueTimerElement(e, e->options, true);
    rc = 0;
  } else {
    RAS1_LINE(RAS1_DETAIL, "Unable to restart timer %u", handle);
  }
  ywh_mutex_unlock(&chainLock);
  return rc;
}

// Runs once through the gate. If it fails, TheTimerManager stays null until termTimerMgr resets
// the gate.
static void initTimerManagerOnce(void*) {
  RAS1_ENTRY("initTimerManagerOnce");
  VXTimer* t = new (std::nothrow) VXTimer();
  if (!t) {
    s_failed = true;
    return;
  }
  TheTimerManager = t;
  if (t->initInstance() == 0) {
    // started tells the destructor that there is a loop to stop.
    t->started = true;
  } else {
    RAS1_ALWAYS("Unable to start the timer thread");
    s_failed = true;
    delete t;
    TheTimerManager = nullptr;
  }
}

static VXTimer* Manager() {
  BSS1_INITIALIZE_ONCE(s_gate, initTimerManagerOnce, nullptr);
  return TheTimerManager;
}

int initTimerMgr() { return Manager() ? 0 : 1; }

// The destructor stops the thread before the gate is reset for a later manager.
int termTimerMgr() {
  delete TheTimerManager;
  TheTimerManager = nullptr;
  s_failed = false;
  s_gate = BSS1_ONCE_INIT;  // a later call makes a new manager
  return 0;
}

static int Add(VXTimerHandler handler, VXThread* thread, uint32_t interval, int16_t startHour, void* argument,
               uint32_t options, const char* name, uint32_t* handle) {
  RAS1_ENTRY("addTimer");
  VXTimer* m = Manager();
  if (!m) return 0;
  // Pops that follow from the interval would never move on from an interval of 0.
  bool fromInterval = (options & VXTIMER_PERIODIC) ||
                      !((options & (VXTIMER_ALIGN | VXTIMER_AT_ONCE)) || startHour >= 0);
  if (interval == 0 && fromInterval) {
    RAS1_ALWAYS("Timer \"%s\" refused: interval 0", name ? name : "unknown");
    return 1;
  }
  auto* e = new (std::nothrow) VXTimerElement(handler, thread, interval, startHour, argument, options, name);
  if (!e) return 1;
  // The handle is read under the lock because run may free a one-shot element as soon as the lock
  // is free.
  ywh_mutex_lock(&m->chainLock);
  m->queueTimerElement(e, options, false);
  if (handle) *handle = e->handle;
  ywh_mutex_unlock(&m->chainLock);
  return 0;
}

int addTimer(VXTimerHandler handler, uint32_t interval, int16_t startHour, void* argument, uint32_t options,
             const char* name, uint32_t* handle) {
  return Add(handler, nullptr, interval, startHour, argument, options, name, handle);
}

int addTimer(VXThread* thread, uint32_t interval, int16_t startHour, void* argument, uint32_t options,
             const char* name, uint32_t* handle) {
  return Add(nullptr, thread, interval, startHour, argument, options, name, handle);
}

int deleteTimer(uint32_t handle) {
  VXTimer* m = Manager();
  return m ? m->deleteTimerElement(handle) : 0;
}

int suspendTimer(uint32_t handle) {
  RAS1_ENTRY("suspendTimer");
  VXTimer* m = Manager();
  if (!m) return 0;
  if (handle == 0) RAS1_ALWAYS("Input timer handle invalid.");
  return m->suspendTimerElement(handle);
}

int resumeTimer(uint32_t handle) {
  RAS1_ENTRY("resumeTimer");
  VXTimer* m = Manager();
  if (!m) return 0;
  if (handle == 0) RAS1_ALWAYS("Input timer handle invalid.");
  return m->resumeTimerElement(handle);
}

VXTimerThread::VXTimerThread(uint32_t interval_, int16_t startHour_, const char* argumentText_, uint32_t options_,
                             const char* timerName_)
    : interval(interval_), startHour(startHour_), options(options_) {
  // Both strings are private copies, freed by the destructor.
  argumentText = VXStrdup(argumentText_, this, "ywptmthr", __LINE__);
  timerName = VXStrdup(timerName_, this, "ywptmthr", __LINE__);
}

VXTimerThread::~VXTimerThread() {
  VXFree(argumentText);
  VXFree(timerName);
}

// Registers this object as a thread timer, with argumentText as its argument and the handle saved
// in timerHandle. Each pop calls initInstance on this same object.
int VXTimerThread::startTimer() {
  return addTimer(static_cast<VXThread*>(this), interval, startHour, argumentText, options, timerName, &timerHandle);
}
