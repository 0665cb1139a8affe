#include "agent/messaging/ygtbuoar.h"

#include <limits.h>
#include <string.h>

#include "agent/messaging/internal/ygtballoc.h"

OrderedArray::OrderedArray(int (*compare)(const void*, const void*), int growBy)
    : _entries(nullptr), _growBy(growBy), _capacity(0), _count(0), _mark(0), _lock(0), _compare(compare) {}

OrderedArray::~OrderedArray() { ClearArray(); }

OrderedArray& OrderedArray::operator=(const OrderedArray& other) {
  if (this == &other) return *this;
  ClearArray();
  _capacity = _count = 0;
  _growBy = other._growBy;
  _compare = other._compare;
  _mark = other._mark;
  if (other._count > 0) {
    _entries = static_cast<Pair*>(agtbase::internal::Allocate(sizeof(Pair) * other._capacity, "OrderedArray"));
    if (_entries) {
      memcpy(_entries, other._entries, sizeof(Pair) * other._count);
      _capacity = other._capacity;
      _count = other._count;
    }
  }
  return *this;
}

long OrderedArray::match(void* key, long* insertAt) {
  if (_count == 0) {
    if (insertAt) *insertAt = 0;
    return -1;
  }
  // Halving without a branch on the comparison (a conditional move): the last pair whose key
  // is not above the searched one. With unique keys this finds what the plain binary search
  // finds, without its mispredicted jumps.
  const Pair* base = _entries;
  for (long n = _count; n > 1;) {
    long half = n / 2;
    // Both keys the next step may compare against are fetched while this one compares.
    long next = (n - half) / 2;
    __builtin_prefetch(base[next].key);
    __builtin_prefetch(base[half + next].key);
    base = _compare(key, base[half].key) >= 0 ? base + half : base;
    n -= half;
  }
  int result = _compare(key, base->key);
  long at = base - _entries;
  if (result == 0) return at;
  if (insertAt) *insertAt = result > 0 ? at + 1 : at;
  return -1;
}

void OrderedArray::Grow() {
  if (_growBy <= 0 || _capacity > INT_MAX - _growBy) return;
  int capacity = _capacity + _growBy;
  Pair* entries = static_cast<Pair*>(agtbase::internal::Allocate(sizeof(Pair) * size_t(capacity), "OrderedArray"));
  if (!entries) return;
  if (_entries) {
    memcpy(entries, _entries, sizeof(Pair) * size_t(_count));
    agtbase::internal::Release(_entries);
  }
  _entries = entries;
  _capacity = capacity;
}

void OrderedArray::ClearArray() {
  agtbase::internal::Release(_entries);
  _entries = nullptr;
}

int OrderedArray::AddEntry(void* key, void* value) {
  long at = 0;
  if (match(key, &at) >= 0) return 3;
  if (_count == _capacity) Grow();
  // Storage that could not grow leaves the array as it was.
  if (_count == _capacity) return 1;
  memmove(&_entries[at + 1], &_entries[at], sizeof(Pair) * size_t(_count - at));
  _entries[at] = {key, value};
  IncrementCount();
  return 0;
}

int OrderedArray::RemoveEntry(void* key) {
  long at = match(key, nullptr);
  if (at < 0) return 2;
  memmove(&_entries[at], &_entries[at + 1], sizeof(Pair) * size_t(_count - at - 1));
  DecrementCount();
  return 0;
}

void* OrderedArray::FindEntry(void* key) {
  long at = match(key, nullptr);
  return at < 0 ? nullptr : _entries[at].value;
}

void* OrderedArray::operator[](int index) { return _entries[index].value; }
