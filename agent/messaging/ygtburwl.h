// VXAGF_RWLock: a readers/writer lock that favours readers (a reader gets in whenever no
// writer holds the lock, even while writers wait).
//
//   VXAGF_RWLock lock;               // free; VXAGF_RWLock(1) starts read-held, (2) write-held
//   lock.GetReaderLock();  ...  lock.ReleaseReaderLock();
//   lock.GetWriterLock();  ...  lock.ReleaseWriterLock();
#pragma once

#include "runtime/ywh/ywh.h"

class VXAGF_RWLock {
 public:
  VXAGF_RWLock();
  explicit VXAGF_RWLock(int initial);
  ~VXAGF_RWLock();
  VXAGF_RWLock& operator=(const VXAGF_RWLock&) = default;

  void GetReaderLock();
  void ReleaseReaderLock();
  void GetWriterLock();
  void ReleaseWriterLock();

 private:
  void Lock();
  void Unlock();

  ywh_cond_t _readers;
  ywh_cond_t _writers;
  ywh_mutex_t _mutex;
  int _state;           // readers holding it, -1 for a writer, 0 when free
  int _waitingWriters;
};
