// OrderedArray: key and value pairs kept sorted by a compare function, found by binary
// search. It takes no lock of its own: the owner brackets look-ups with ReaderLock and
// changes with WriterLock. Keys and values stay the caller's.
//
//   OrderedArray names(VXAGF_strcmp, 50);
//   names.AddEntry(key, value);         // 0, 3 when the key is there, 1 when it cannot grow
//   void* v = names.FindEntry(key);     // null when absent
#pragma once

#include "agent/messaging/ygtburwl.h"

class OrderedArray {
 public:
  OrderedArray(int (*compare)(const void*, const void*), int growBy);
  ~OrderedArray();
  // A copy holds the same pairs in storage of its own; its lock stays its own.
  OrderedArray& operator=(const OrderedArray& other);

  int AddEntry(void* key, void* value);
  int RemoveEntry(void* key);
  void* FindEntry(void* key);
  void* operator[](void* key) { return FindEntry(key); }
  void* operator[](int index);
  long Count() { return _count; }
  unsigned long Mark() { return _mark; }

 protected:
  long match(void* key, long* insertAt);
  void Grow();
  void ClearArray();
  unsigned long NewMark() { return ++_mark; }
  void IncrementCount() {
    NewMark();
    ++_count;
  }
  void DecrementCount() {
    NewMark();
    --_count;
  }
  void ReaderLock() { _lock.GetReaderLock(); }
  void ReaderUnlock() { _lock.ReleaseReaderLock(); }
  void WriterLock() { _lock.GetWriterLock(); }
  void WriterUnlock() { _lock.ReleaseWriterLock(); }

 private:
  struct Pair {
    void* key;
    void* value;
  };

  Pair* _entries;
  int _growBy;
  int _capacity;
  int _count;
  unsigned long _mark;
  VXAGF_RWLock _lock;
  int (*_compare)(const void*, const void*);
};
