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
  long low = 0, high = long(_count) - 1, middle = 0;
  int result = 1;
  while (high >= low) {
    middle = low + (high - low) / 2;
    result = _compare(key, _entries[middle].key);
    if (result == 0) break;
    if (result < 0) high = middle - 1;
    else low = middle + 1;
  }
  if (result == 0) return middle;
  if (insertAt) *insertAt = low;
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
