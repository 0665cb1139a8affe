/*
 * Keeps one process-wide ring of repeating timers and one thread that fires them. Base() makes the
 * VXGT_timer_base on first use. Each VXGT_* function hands its call to that base, or returns 1
 * when the base cannot be made. Add, Cancel and Update change the ring under _lock and wake the
 * thread. The thread's handle() runs each due callback with the lock released, reschedules it, and
 * sets the next deadline to the earliest expiry. Nothing fires until Enable has brought the
 * disable count, which starts at 1, down to 0.
 */
#include "agent/messaging/ygtbutmr.h"

#include <math.h>
#include <stdlib.h>

#include <new>

#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbufwk.h"
#include "agent/messaging/ygtbumem.h"
#include "agent/messaging/ygtbuper.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbutmr");

MemPool* VXGT_timer_elmt::_pool = nullptr;

namespace {

constexpr double kLongestSleep = 6000;  // seconds the thread sleeps when nothing is due sooner
// Line tags passed to the once-initializer and to the out-of-memory throw, marking where each
// error was reported.
constexpr int kCreateLine = 99;
constexpr int kNoBaseLine = 88;

BSS1_OnceGate g_baseGate = BSS1_ONCE_INIT;
VXGT_timer_base* g_base = nullptr;

// Wall time in seconds as a double, so sub-second intervals add to it directly.
double Now() {
  struct timespec t;
  BSS1_GetTime(&t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// {1, 500000} gives 1.5; a negative field can give a negative length, which Add refuses for the
// interval.
double Length(const VXGT_interval& i) { return double(i.seconds) + double(i.microseconds) * 0.000001; }

// Deleter given to the ring at construction, so elements go back through the pool's operator
// delete.
void FreeElement(void* e) { delete static_cast<VXGT_timer_elmt*>(e); }

void StopAtExit() {
  if (g_base) g_base->StopThread();
}

void CreateBase(void*) {
  g_base = new (std::nothrow) VXGT_timer_base;
  if (!g_base) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtbutmr", kNoBaseLine);
  // The base lives for the whole process; its thread must not run on into the destruction
  // of the trace and clock objects that it uses, so it stops first.
  atexit(StopAtExit);
}

// The base, made on first use; null (after two error lines) when it cannot be had.
VXGT_timer_base* Base() {
  RAS1_ENTRY("VXGT_timer_init_self");
  // Fast path once the gate has run and produced a base. Otherwise CreateBase runs through the
  // once-gate inside yrs::Protect, so a fault raised there, such as the out-of-memory throw, comes
  // back as a status.
  if (BSS1_ONCE_DONE(g_baseGate) && g_base) return g_base;
  unsigned status = yrs::Protect([] { BSS1_InitializeOnce(&g_baseGate, CreateBase, nullptr, "ygtbutmr", kCreateLine); });
  if (g_base) return g_base;
  // A zero status with no base is still logged as 1, so this error line never reads as success.
  RAS1_LINE(RAS1_ERROR, "VXGT_timer_init_self returned error code %d\n", static_cast<int>(status ? status : 1));
  RAS1_LINE(RAS1_ERROR, "Error: VXGT_timer_base object not valid!\n");
  return nullptr;
}

void TraceElement(RAS1_EPB* epb, unsigned flags, VXGT_timer_elmt* e) {
  if (!(flags & RAS1_STATE)) return;
  RAS1_Printf(epb, __LINE__, "VXGT_timer_elmt @%p:\n{ absint=%u, spec @%p, interval={%d, %d}, arg=<%u> }\n",
              static_cast<void*>(e), static_cast<unsigned>(e->_expiry), static_cast<void*>(e->_spec),
              e->_spec->interval.seconds, e->_spec->interval.microseconds, e->_spec->argument);
}

}  // namespace

// Class initialization runs before the pool is read. With no pool this returns null, and because
// it is noexcept the new expression in Add yields null, which Add reports as status 1.
void* VXGT_timer_elmt::operator new(size_t) noexcept {
  VXAGF_InitializeClasses("ygtbutmr", __LINE__);
  return _pool ? _pool->alloc() : nullptr;
}

void VXGT_timer_elmt::operator delete(void* p) {
  // Null is ignored, as delete on a null pointer must allow.
  if (p) _pool->unalloc(p);
}

// _disabled starts at 1, so the thread started here fires nothing before the first Enable.
VXGT_timer_base::VXGT_timer_base() : _disabled(1), _ring(FreeElement), _thread(new VXGT_periodically) {
  RAS1_ENTRY("VXGT_timer_base::VXGT_timer_base");
  VXAGF_InitializeClasses("ygtbutmr", __LINE__);
  _thread->start(VXGT_timer_base__Handler, this, 1);
  RAS1_LINE(RAS1_STATE, "Allocating VXGT_timer_base object @%p", static_cast<void*>(this));
}

VXGT_timer_base::~VXGT_timer_base() {
  RAS1_ENTRY("VXGT_timer_base::~VXGT_timer_base");
  // The thread is stopped and the ring cleared while holding the lock; the thread object is
  // deleted only after both.
  _lock.Lock();
  _thread->stop();
  _ring.Clear();
  _lock.Unlock();
  RAS1_LINE(RAS1_STATE, "Destroying VXGT_timer_base object @%p", static_cast<void*>(this));
  delete _thread;
}

int VXGT_timer_base::Add(VXGT_timerspec* spec, VXGT_interval* first) {
  RAS1_ENTRY("Add");
  int status = 0;
  LinkedListIter it(&_ring);
  RAS1_LINE(RAS1_STATE, "Using VXGT_timer_base object @%p", static_cast<void*>(this));
  _lock.Lock();
  // Timers are matched by the spec's address: the same record twice is refused, while two records
  // with equal contents are separate timers.
  while (VXGT_timer_elmt* e = static_cast<VXGT_timer_elmt*>(it.Next())) {
    if (e->_spec == spec) {
      status = VXGT_ALREADY_ADDED;
      break;
    }
  }
  if (status == 0) {
    // The first expiry is absolute: at now 1000.0, first {0, 250000} gives 1000.25.
    VXGT_timer_elmt* e = new VXGT_timer_elmt(spec, Now() + Length(*first));
    if (!e) {
      status = 1;
    } else {
      // Checks run in this order and only the first failure is reported; an element failing any
      // check, or refused by the ring, is traced and then deleted.
      if (e->_expiry < 0) status = VXGT_BAD_EXPIRY;
      else if (!spec->callback) status = VXGT_NO_CALLBACK;
      else if (Length(spec->interval) < 0) status = VXGT_BAD_INTERVAL;
      if (status == 0 && _ring.AddEntry(e) != 0) status = 1;
      if (status != 0) RAS1_LINE(RAS1_ERROR, "Element validation failed. Deleting element!\n");
      TraceElement(&RAS1__epb, RAS1__flags, e);
      if (status != 0) delete e;
    }
    // Woken so that handle() takes the new element into its next deadline.
    _thread->wake();
  }
  _lock.Unlock();
  return status;
}

int VXGT_timer_base::Cancel(VXGT_timerspec* spec) {
  RAS1_ENTRY("Cancel");
  int status = VXGT_NOT_FOUND;
  LinkedListIter it(&_ring);
  RAS1_LINE(RAS1_STATE, "Using VXGT_timer_base object @%p", static_cast<void*>(this));
  _lock.Lock();
  while (VXGT_timer_elmt* e = static_cast<VXGT_timer_elmt*>(it.Next())) {
    if (e->_spec != spec) continue;
    TraceElement(&RAS1__epb, RAS1__flags, e);
    it.Remove();
    status = 0;
    break;
  }
  _lock.Unlock();
  return status;
}

int VXGT_timer_base::Update(VXGT_timerspec* spec, VXGT_interval* next) {
  RAS1_ENTRY("Update");
  int status = VXGT_NOT_FOUND;
  // Read before the lock is taken. The new expiry counts from this call, not from the old expiry:
  // at now 500, {3, 0} gives 503 whatever was due before.
  double now = Now();
  LinkedListIter it(&_ring);
  RAS1_LINE(RAS1_STATE, "Using VXGT_timer_base object @%p", static_cast<void*>(this));
  _lock.Lock();
  while (VXGT_timer_elmt* e = static_cast<VXGT_timer_elmt*>(it.Next())) {
    if (e->_spec != spec) continue;
    e->_expiry = now + Length(*next);
    status = 0;
    _thread->wake();
    break;
  }
  _lock.Unlock();
  return status;
}

int VXGT_timer_base::Enable() {
  _lock.Lock();
  // Never below 0: from the starting 1, the first Enable gives 0 and later ones stay at 0. Each
  // Disable needs one Enable to undo it, and 0 returned means enabled.
  if (_disabled > 0) --_disabled;
  int count = _disabled;
  _lock.Unlock();
  return count;
}

int VXGT_timer_base::Disable() {
  _lock.Lock();
  int count = ++_disabled;
  _lock.Unlock();
  return count;
}

void VXGT_timer_base::StopThread() {
  // Only a running thread is stopped, so the atexit call does nothing once the thread has ended.
  if (_thread->isRunning()) _thread->stop();
}

void VXGT_timer_base::Print() {
  RAS1_ENTRY("VXGT_timer_base::Print");
  LinkedListIter it(&_ring);
  _lock.Lock();
  RAS1_LINE(RAS1_STATE, "VXGT_timer_base @%p:\n{ enabled=%d, ring @%p, }\n", static_cast<void*>(this),
            _disabled == 0 ? 1 : 0, static_cast<void*>(&_ring));
  while (VXGT_timer_elmt* e = static_cast<VXGT_timer_elmt*>(it.Next())) TraceElement(&RAS1__epb, RAS1__flags, e);
  _lock.Unlock();
}

void VXGT_timer_base::VXGT_timer_base__Handler(void* base) { static_cast<VXGT_timer_base*>(base)->handle(); }

void VXGT_timer_base::handle() {
  RAS1_ENTRY("VXGT_timer_base__Handler");
  _lock.Lock();
  bool disabled = _disabled != 0;
  _lock.Unlock();
  // While disabled it returns without setting a new deadline.
  if (disabled) return;
  double now = Now();
  // The deadline starts at most kLongestSleep ahead and only moves earlier as expiries are seen.
  double next = now + kLongestSleep;
  LinkedListIter it(&_ring);
  _lock.Lock();
  while (VXGT_timer_elmt* e = static_cast<VXGT_timer_elmt*>(it.Next())) {
    if (e->_expiry > now) {
      next = fmin(next, e->_expiry);
      continue;
    }
    // The spec's fields are read while the lock is still held. The callback then runs unlocked, so
    // it can call Cancel, Update or Add, which take the lock.
    VXGT_timerspec* spec = e->_spec;
    void (*callback)(VXGT_timerspec*) = spec->callback;
    void (*onError)(VXGT_timerspec*) = spec->error_callback;
    _lock.Unlock();
    // Protect turns a fault raised in the callback into a nonzero status, so the timer thread
    // carries on.
    if (yrs::Protect([&] { callback(spec); }) != 0) {
      RAS1_LINE(RAS1_ERROR, "Signal received in handler, calling timerspec error handler!\n");
      // An error callback that raises does not end the timer thread either.
      if (onError) yrs::Protect([&] { onError(spec); });
    }
    _lock.Lock();
    // A timer cancelled meanwhile is only marked (this walk keeps it); it is not rescheduled.
    if (!it.Removed()) {
      // Rescheduled from when the walk found it due, not from its old expiry. With {1, 500000}
      // found at 100, it falls due at 101.5, and the deadline rounds up to 102.
      e->_expiry = now + Length(spec->interval);
      next = fmin(next, e->_expiry);
    }
    // Refreshed so later elements are judged against the time after this callback ran.
    now = Now();
  }
  // Rounded up: a deadline truncated below a fractional expiry would wake the thread before
  // anything is due, again and again until the clock reaches the next second.
  _thread->setExpiryTime(static_cast<int>(ceil(next)));
  _lock.Unlock();
}

int VXGT_add_timer(VXGT_timerspec* spec, VXGT_interval* first) {
  VXGT_timer_base* base = Base();
  // Each wrapper returns 1 when no base could be made; VXGT_enable_timer otherwise returns the
  // remaining disable count.
  return base ? base->Add(spec, first) : 1;
}

int VXGT_cancel_timer(VXGT_timerspec* spec) {
  VXGT_timer_base* base = Base();
  return base ? base->Cancel(spec) : 1;
}

int VXGT_update_timer(VXGT_timerspec* spec, VXGT_interval* next) {
  VXGT_timer_base* base = Base();
  return base ? base->Update(spec, next) : 1;
}

int VXGT_enable_timer() {
  VXGT_timer_base* base = Base();
  return base ? base->Enable() : 1;
}

void VXGT_print_timer() {
  if (VXGT_timer_base* base = Base()) base->Print();
}
