/*
 * Keeps untyped values in a circular doubly linked ring of pooled elements, with insertion at the
 * head or the tail, removal by value or from the head, and walks by LinkedListIter. While any
 * iterator is registered with a list, removeEntry only flags the element, lowers _count and raises
 * _mark, so the ring and every element an iterator points at stay linked. The last iterator to
 * finish sweeps the flagged elements out and runs the destroy function on each value. Every public
 * list operation and every iterator step brackets its work with the list's lock, which the list
 * either makes and owns or borrows. _count holds live elements and _mark pending ones, so the ring
 * holds their sum.
 */
#include "agent/messaging/ygtbulst.h"

#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbufwk.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbumem.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbulst");

// Starts null, so operator new hands out nothing until the pool is set; the header lets
// VXAGF_CreateClassPools set it.
MemPool* LinkedListElem::_pool = nullptr;
BSS1_OnceGate LinkedList::_only_once = BSS1_ONCE_INIT;

namespace {
constexpr int kNoLockLine = 46;
}

// ---- LinkedListElem ----

LinkedListElem::LinkedListElem(void* value, LinkedListElem* before) : _value(value), _removed(0) {
  // Inserting ahead of before makes the element the last of before's ring; with before as the head
  // that is the tail, and AddEntry then moves the head onto it.
  if (before) {
    _next = before;
    _prev = before->_prev;
    _prev->_next = this;
    before->_prev = this;
  } else {
    _next = _prev = this;
  }
}

LinkedListElem::~LinkedListElem() {
  // For a ring of one both links are this, so these stores change nothing; freeElement clears
  // _head for that case.
  _prev->_next = _next;
  _next->_prev = _prev;
}

void* LinkedListElem::operator new(size_t) noexcept {
  VXAGF_InitializeClasses("ygtbulst", __LINE__);
  // This operator is noexcept, so a null return makes the new-expression yield null without
  // running the constructor; AddEntry and AppendEntry report that as 1.
  return _pool ? _pool->alloc() : nullptr;
}

void LinkedListElem::operator delete(void* p) {
  if (p) _pool->unalloc(p);
}

// ---- LinkedList ----

LinkedList::LinkedList(void (*destroy)(void*))
    : _mark(0), _iterators(0), _ownsLock(0), _count(0), _head(nullptr), _lock(nullptr), _destroy(destroy) {
  VXAGF_InitializeClasses("ygtbulst", __LINE__);
  _lock = new VXAGF_Lock;
  if (!_lock) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtbulst", kNoLockLine);
  // Only a lock made here is deleted, by the destructor and by operator=.
  _ownsLock = 1;
}

LinkedList::LinkedList(VXAGF_Lock* lock, void (*destroy)(void*))
    : _mark(0), _iterators(0), _ownsLock(0), _count(0), _head(nullptr), _lock(lock), _destroy(destroy) {
  // The lock may be null; Lock and Unlock then do nothing.
  VXAGF_InitializeClasses("ygtbulst", __LINE__);
}

LinkedList::LinkedList(const LinkedList& other)
    : _mark(0), _iterators(0), _ownsLock(0), _count(0), _head(nullptr), _lock(other._lock), _destroy(nullptr) {
  copyValues(other);
}

LinkedList& LinkedList::operator=(const LinkedList& other) {
  if (this == &other) return *this;
  // Clear runs before the lock and destroy function are swapped, so the old values go to the old
  // destroy function under the old lock.
  Clear();
  if (_ownsLock) delete _lock;
  _ownsLock = 0;
  _lock = other._lock;
  _destroy = nullptr;
  copyValues(other);
  return *this;
}

// Values of the other list in its order, pending removals left out.
void LinkedList::copyValues(const LinkedList& other) {
  LinkedListElem* head = other._head;
  if (!head) return;
  LinkedListElem* e = head;
  do {
    if (!e->Removed()) AppendEntry(e->Value());
    e = e->Next();
  } while (e != head);
}

LinkedList::~LinkedList() {
  RAS1_ENTRY("LinkedList::~LinkedList");
  if (_iterators) {
    // Iterators that outlive their list are the caller's fault; the elements still go, so
    // that nothing leaks.
    RAS1_LINE(RAS1_ERROR, "Deleting linked list %p with %d iterators still using it.", static_cast<void*>(this),
              static_cast<int>(_iterators));
    // With the count at zero, Clear frees elements at once instead of flagging them, and pending
    // ones are freed and destroyed too.
    _iterators = 0;
  }
  Clear();
  if (_ownsLock) delete _lock;
}

void LinkedList::Lock() {
  if (_lock) _lock->Lock();
}

void LinkedList::Unlock() {
  if (_lock) _lock->Unlock();
}

// Gives the head's value even when its removal is pending, because a flagged head stays linked
// while iterators live.
void* LinkedList::First() { return _head ? _head->Value() : nullptr; }

unsigned short LinkedList::NumEntries() { return _count; }

int LinkedList::AddEntry(void* value) {
  Lock();
  // e goes ahead of the head, which is the tail, and _head = e then makes it first: p1 then a2
  // gives 2,1.
  LinkedListElem* e = new LinkedListElem(value, _head);
  if (e) {
    _head = e;
    ++_count;
  }
  Unlock();
  return e ? 0 : 1;
}

int LinkedList::AppendEntry(void* value) {
  Lock();
  // The new element is the head's predecessor, the tail; _head is set only for an empty list: p1
  // then p2 gives 1,2.
  LinkedListElem* e = new LinkedListElem(value, _head);
  if (e) {
    if (!_head) _head = e;
    ++_count;
  }
  Unlock();
  return e ? 0 : 1;
}

int LinkedList::RemoveEntry(void* value) {
  Lock();
  LinkedListElem* e = findEntry(value);
  if (e) removeEntry(e);
  Unlock();
  // 2 when no live element holds the value; a value held twice loses only the occurrence nearest
  // the head.
  return e ? 0 : 2;
}

void* LinkedList::RemoveFirst() {
  Lock();
  void* value = nullptr;
  if (_head) {
    value = _head->Value();
    // A head already flagged is returned again and nothing changes, since removeEntry does nothing
    // more to a flagged element while iterators live.
    removeEntry(_head);
  }
  Unlock();
  return value;
}

int LinkedList::OnList(void* value) {
  Lock();
  int found = findEntry(value) ? 1 : 0;
  Unlock();
  return found;
}

void LinkedList::Clear() {
  Lock();
  if (_head) {
    // last is fixed before the loop and next is read before each removal, because freeing moves
    // _head and frees e; with iterators alive nothing is freed and each element is only flagged.
    LinkedListElem* last = _head->Prev();
    for (LinkedListElem* e = _head;;) {
      LinkedListElem* next = e->Next();
      bool done = e == last;
      removeEntry(e);
      // Stops after last, whose Next is the first element, already freed.
      if (done) break;
      e = next;
    }
  }
  Unlock();
}

LinkedListElem* LinkedList::findEntry(void* value) {
  if (!_head) return nullptr;
  LinkedListElem* e = _head;
  do {
    // Flagged elements never match, so a value removed while iterators walk is no longer found.
    if (e->Value() == value && !e->Removed()) return e;
    e = e->Next();
  } while (e != _head);
  return nullptr;
}

void LinkedList::removeEntry(LinkedListElem* e) {
  // While an iterator lives the element stays linked, so no iterator's _current or _start dangles;
  // flagging an already flagged element changes nothing.
  if (_iterators) {
    if (!e->Removed()) {
      --_count;
      e->Remove();
      incrMark();
    }
    return;
  }
  // A flagged element left the count when it was flagged, so only an unflagged one lowers it here.
  if (!e->Removed()) --_count;
  freeElement(e);
}

// Step 2 of the removal rule: out of the ring, value destroyed, element back to the pool.
void LinkedList::freeElement(LinkedListElem* e) {
  // The head moves on before the destructor unlinks the element; a ring of one leaves the list
  // empty.
  if (e->Next() == e) _head = nullptr;
  else if (e == _head) _head = e->Next();
  if (_destroy) _destroy(e->Value());
  delete e;
}

void LinkedList::newIterator() { ++_iterators; }

void LinkedList::iteratorFinished() {
  uint16_t before = _iterators;
  if (_iterators) --_iterators;
  // The sweep runs only when this call ends the last iterator (before was 1); a call at zero
  // iterators does nothing.
  if (before != 1 || mark() == 0 || !_head) return;
  LinkedListElem* e = _head;
  // The ring holds count + mark elements; one round visits each once.
  for (unsigned steps = unsigned(_count) + mark(); mark() != 0 && steps > 0; --steps) {
    // next is read before e may be freed.
    LinkedListElem* next = e->Next();
    if (e->Removed()) {
      decrMark();
      bool last = next == e;
      freeElement(e);
      // Ring 1,2,3,4 with 1 and 2 flagged: steps = 2 + 2 = 4; 1 is freed (head 2, mark 1), then 2
      // (head 3, mark 0), and the loop stops; a freed lone element means the ring is empty and
      // next is freed memory.
      if (last) {
        _mark = 0;
        break;
      }
    }
    e = next;
  }
}

// ---- LinkedListIter ----

LinkedListIter::LinkedListIter(LinkedList* list) : _current(nullptr), _start(nullptr), _list(list) {
  // Registered under the lock, so a removal on another thread sees this iterator and only flags.
  _list->Lock();
  _list->newIterator();
  _list->Unlock();
}

LinkedListIter::LinkedListIter(const LinkedListIter& other)
    : _current(other._current), _start(other._start), _list(other._list) {
  _list->Lock();
  _list->newIterator();
  _list->Unlock();
}

LinkedListIter& LinkedListIter::operator=(const LinkedListIter& other) {
  if (this == &other) return *this;
  // On the same list the registration carries over; otherwise the old list is finished first,
  // which may sweep it, and the new one then counts this iterator.
  if (other._list != _list) {
    _list->Lock();
    _list->iteratorFinished();
    _list->Unlock();
    _list = other._list;
    _list->Lock();
    _list->newIterator();
    _list->Unlock();
  }
  _current = other._current;
  _start = other._start;
  return *this;
}

LinkedListIter::~LinkedListIter() {
  _list->Lock();
  _list->iteratorFinished();
  _list->Unlock();
}

void LinkedListIter::step() {
  _current = _current->Next();
  // Back at the element the walk began on: the walk is over, and clearing both makes the next Next
  // start again at the head; _start stays linked because this iterator keeps removals pending.
  if (_current == _start) _current = _start = nullptr;
}

void* LinkedListIter::Next() {
  _list->Lock();
  // A fresh, reset or finished walk begins at the current head, even a flagged one, which then
  // serves as _start and is skipped below.
  if (_current) step();
  else _start = _current = _list->getHead();
  while (_current && _current->Removed()) step();
  // Null ends a walk and also answers for an empty list.
  void* value = _current ? _current->Value() : nullptr;
  _list->Unlock();
  return value;
}

// Gives the current element's value even after its removal; Removed tells the two apart.
void* LinkedListIter::Current() { return _current ? _current->Value() : nullptr; }

int LinkedListIter::Removed() { return _current ? static_cast<int>(_current->Removed()) : 0; }

void LinkedListIter::Reset() { _current = _start = nullptr; }

int LinkedListIter::Remove() {
  // 2 when there is no current element, as before the first Next or after a walk ended.
  if (!_current) return 2;
  _list->Lock();
  // Only flags, since this iterator is registered; it also returns 0 for an element already
  // flagged.
  _list->removeEntry(_current);
  _list->Unlock();
  return 0;
}
