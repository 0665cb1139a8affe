// LinkedList: a ring of untyped values that may change while iterators walk it. While any
// iterator of a list lives, removals only mark elements (they are skipped by every walk) and
// are completed, with the list's destroy function, when the last iterator ends.
//
//   LinkedList list(nullptr, Free);          // no lock; Free(value) when an element goes
//   list.AppendEntry(a); list.AppendEntry(b);
//   {
//     LinkedListIter it(&list);
//     while (void* v = it.Next()) if (Done(v)) it.Remove();   // pending until `it` ends
//   }
//
// Results: 0 done, 1 no element or no memory, 2 not found.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "runtime/yrs/bss1.h"

class MemPool;
class VXAGF_Lock;

class LinkedListElem {
 public:
  // Links itself into before's ring just ahead of before; with null, a ring of one.
  LinkedListElem(void* value, LinkedListElem* before);
  ~LinkedListElem();
  LinkedListElem& operator=(const LinkedListElem&) = default;

  // From and back to the class pool; null when the pool has no element.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  void* Value() { return _value; }
  LinkedListElem* Next() { return _next; }
  void Next(LinkedListElem* e) { _next = e; }
  LinkedListElem* Prev() { return _prev; }
  void Prev(LinkedListElem* e) { _prev = e; }
  void Remove() { _removed = 1; }
  long Removed() { return _removed; }

 private:
  friend void VXAGF_CreateClassPools(void*);
  static MemPool* _pool;

  LinkedListElem* _prev;
  LinkedListElem* _next;
  void* _value;
  long _removed;
};

class LinkedList {
 public:
  LinkedList(void (*destroy)(void*) = nullptr);
  LinkedList(VXAGF_Lock* lock, void (*destroy)(void*));
  // A copy holds the same values in elements of its own and uses the same lock (never owning
  // it); it has no destroy function, so each value is destroyed once, by the original.
  LinkedList(const LinkedList& other);
  LinkedList& operator=(const LinkedList& other);
  virtual ~LinkedList();

  void* First();
  unsigned short NumEntries();
  int AddEntry(void* value);
  int AppendEntry(void* value);
  int RemoveEntry(void* value);
  void* RemoveFirst();
  int OnList(void* value);
  void Clear();

  // Exported for the framework; the library itself does not use it.
  static BSS1_OnceGate _only_once;

 protected:
  void Lock();
  void Unlock();
  LinkedListElem* getHead() { return _head; }
  void setHead(LinkedListElem* e) { _head = e; }
  LinkedListElem* findEntry(void* value);
  void removeEntry(LinkedListElem* e);
  void newIterator();
  void iteratorFinished();

 private:
  friend class LinkedListIter;
  unsigned short mark() { return _mark; }
  void incrMark() { ++_mark; }
  void decrMark() { --_mark; }
  void freeElement(LinkedListElem* e);
  void copyValues(const LinkedList& other);

  uint16_t _mark;
  uint16_t _iterators;
  int16_t _ownsLock;
  uint16_t _count;
  LinkedListElem* _head;
  VXAGF_Lock* _lock;
  void (*_destroy)(void*);
};

class LinkedListIter {
 public:
  explicit LinkedListIter(LinkedList* list);
  // A copy walks on from the same place and counts as an iterator of the list of its own, so
  // that its end balances its start.
  LinkedListIter(const LinkedListIter& other);
  LinkedListIter& operator=(const LinkedListIter& other);
  virtual ~LinkedListIter();

  void* Next();
  void* Current();
  int Removed();
  void Reset();
  int Remove();

 private:
  void step();

  LinkedListElem* _current;
  LinkedListElem* _start;
  LinkedList* _list;
};
