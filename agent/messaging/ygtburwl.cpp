#include "agent/messaging/ygtburwl.h"

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtburwl");

namespace {

// Undoes a waiter's bookkeeping when its wait is cancelled: the thread leaves with the mutex
// released and, for a writer, off the waiting count.
class WaitCleanup {
 public:
  WaitCleanup(ywh_mutex_t* mutex, int* waiting) : m_mutex(mutex), m_waiting(waiting) {}
  ~WaitCleanup() {
    if (!m_armed) return;
    if (m_waiting) --*m_waiting;
    ywh_mutex_unlock(m_mutex);
  }
  void Disarm() { m_armed = false; }

 private:
  ywh_mutex_t* m_mutex;
  int* m_waiting;
  bool m_armed = true;
};

}  // namespace

VXAGF_RWLock::VXAGF_RWLock() : VXAGF_RWLock(0) {}

VXAGF_RWLock::VXAGF_RWLock(int initial) : _state(0), _waitingWriters(0) {
  ywh_mutex_init(&_mutex, nullptr);
  ywh_cond_init(&_readers, nullptr);
  ywh_cond_init(&_writers, nullptr);
  if (initial == 1) GetReaderLock();
  else if (initial == 2) GetWriterLock();
}

VXAGF_RWLock::~VXAGF_RWLock() {
  ywh_cond_destroy(&_readers);
  ywh_cond_destroy(&_writers);
  ywh_mutex_destroy(&_mutex);
}

void VXAGF_RWLock::Lock() { ywh_mutex_lock(&_mutex); }
void VXAGF_RWLock::Unlock() { ywh_mutex_unlock(&_mutex); }

void VXAGF_RWLock::GetReaderLock() {
  Lock();
  {
    WaitCleanup cleanup(&_mutex, nullptr);
    while (_state < 0) ywh_cond_wait(&_readers, &_mutex);
    cleanup.Disarm();
  }
  ++_state;
  Unlock();
}

void VXAGF_RWLock::ReleaseReaderLock() {
  RAS1_ENTRY("VXAGF_RWLock::ReleaseReaderLock");
  Lock();
  if (_state <= 0) {
    // Not read-held: counting down would hand the lock to a writer while another holds it.
    RAS1_LINE(RAS1_ERROR, "Reader release of lock @%p ignored, state=%d", static_cast<void*>(this), _state);
  } else if (--_state == 0) {
    ywh_cond_signal(&_writers);
  }
  Unlock();
}

void VXAGF_RWLock::GetWriterLock() {
  Lock();
  ++_waitingWriters;
  {
    WaitCleanup cleanup(&_mutex, &_waitingWriters);
    while (_state != 0) ywh_cond_wait(&_writers, &_mutex);
    cleanup.Disarm();
  }
  _state = -1;
  --_waitingWriters;
  Unlock();
}

void VXAGF_RWLock::ReleaseWriterLock() {
  Lock();
  _state = 0;
  if (_waitingWriters > 0) ywh_cond_signal(&_writers);
  else ywh_cond_broadcast(&_readers);
  Unlock();
}
