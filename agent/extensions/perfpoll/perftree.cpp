/*
 * Keeps a catalogue of performance object types and the title indexes of their counters, built
 * from snapshots. Add lists a snapshot's objects under an exclusive lock, skips any already
 * catalogued or already seen in that snapshot, and stacks the new ones in a CTempList; it then
 * pops them into a copy of the catalogue and swaps that copy in. Readers take a shared lock and
 * walk the entries through two shared cursors: _object is set by FirstObject, NextObject or
 * CounterCount, and _counter is set by FirstCounter and NextCounter. Titles come from the names
 * most recently given to Add or to the constructor.
 */
#include "agent/extensions/perfpoll/perftree.h"

#include <stdio.h>
#include <strings.h>

#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "agent/extensions/perfpoll/perfname.h"

// Throwing past kCapacity lets Add catch the failure and return false before any entry has
// changed.
void CTempList::Push(const CPerfObject& object) {
  if (_items.size() >= kCapacity) throw std::bad_alloc();
  _items.push_back(object);
}

// Pops the most recently pushed object, so new objects enter the catalogue in the reverse of
// snapshot order: 238 then 2 become 2, 238. The counter indexes come from a view over the object's
// definitions, in definition order.
ObjectListEntry CTempList::Extract() {
  CPerfObject o = _items.back();
  _items.pop_back();
  ObjectListEntry e;
  e.object = o.GetObjectTypeNumber();
  std::unique_ptr<CPerfObjectInstance> view(o.GetDummyObjectInstance());
  e.counterCount = view->NumCounters();
  for (uint32_t n = 0; n < e.counterCount; ++n) e.counters.push_back(view->GetCounterIndexByNumber(n));
  return e;
}

CPerfObjectTree::CPerfObjectTree(CPerfName* names, CPerfSnapshot* snapshot) : _names(names), _snapshot(snapshot) {
  // The catalogue stays empty unless both names and a snapshot are given.
  if (names && snapshot) Add(names, snapshot);
}

bool CPerfObjectTree::Add(CPerfName* names, CPerfSnapshot* snapshot) {
  std::unique_lock<std::shared_mutex> hold(_lock);
  try {
    if (names) _names = names;
    CTempList fresh;
    std::vector<uint32_t> seen;
    CPerfObjectList objects(snapshot, names);
    for (std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject()); o; o.reset(objects.GetNextPerfObject())) {
      uint32_t n = o->GetObjectTypeNumber();
      bool known = false;
      // An object counts as known if it is already in the catalogue or was seen earlier in this
      // snapshot, so duplicates inside one snapshot are added once.
      for (const auto& e : _entries) known = known || e.object == n;
      for (uint32_t s : seen) known = known || s == n;
      if (known) continue;
      seen.push_back(n);
      fresh.Push(*o);
    }
    // The merge is built in a copy and swapped in only at the end, so an exception thrown while
    // extracting leaves _entries as it was.
    std::vector<ObjectListEntry> merged = _entries;
    while (!fresh.Empty()) merged.push_back(fresh.Extract());
    _entries.swap(merged);
    return true;
  } catch (const std::bad_alloc& e) {
    fprintf(stderr, "Exception Thrown. %s\n", e.what());
    return false;
  } catch (const std::exception& e) {
    fprintf(stderr, "Exception Thrown. %s\n", e.what());
    return false;
  }
}

const char* CPerfObjectTree::Title(uint32_t index) const { return _names ? _names->GetNameFromIndex(index) : nullptr; }

uint32_t CPerfObjectTree::FirstObject(const char** name) {
  std::shared_lock<std::shared_mutex> hold(_lock);
  _object = 0;
  if (_entries.empty()) {
    if (name) *name = nullptr;
    return 0;
  }
  if (name) *name = Title(_entries[0].object);
  return _entries[0].object;
}

uint32_t CPerfObjectTree::NextObject(const char** name) {
  std::shared_lock<std::shared_mutex> hold(_lock);
  // Past the last entry, the cursor goes back to 0 and the walk ends with 0 and a null name.
  if (++_object >= _entries.size()) {
    _object = 0;
    if (name) *name = nullptr;
    return 0;
  }
  if (name) *name = Title(_entries[_object].object);
  return _entries[_object].object;
}

uint32_t CPerfObjectTree::CounterCount(uint32_t object) {
  std::shared_lock<std::shared_mutex> hold(_lock);
  // Object 0 keeps the current cursor. An object that is not found returns 0 and leaves the cursor
  // where it was.
  if (object != 0) {
    size_t i = 0;
    while (i < _entries.size() && _entries[i].object != object) ++i;
    if (i == _entries.size()) return 0;
    _object = i;
  }
  if (_object >= _entries.size()) return 0;
  _counter = 0;
  return _entries[_object].counterCount;
}

uint32_t CPerfObjectTree::FirstCounter(const char** name) {
  std::shared_lock<std::shared_mutex> hold(_lock);
  _counter = 0;
  if (_object >= _entries.size() || _entries[_object].counters.empty()) {
    if (name) *name = nullptr;
    return 0;
  }
  uint32_t c = _entries[_object].counters[0];
  if (name) *name = Title(c);
  return c;
}

uint32_t CPerfObjectTree::NextCounter(const char** name) {
  std::shared_lock<std::shared_mutex> hold(_lock);
  // The counter cursor only advances, so NextCounter returns 0 with a null name once it passes the
  // selected entry's last counter.
  if (_object >= _entries.size() || ++_counter >= _entries[_object].counters.size()) {
    if (name) *name = nullptr;
    return 0;
  }
  uint32_t c = _entries[_object].counters[_counter];
  if (name) *name = Title(c);
  return c;
}

long CPerfObjectTree::LookupObject(uint32_t object) {
  std::shared_lock<std::shared_mutex> hold(_lock);
  for (size_t i = 0; i < _entries.size(); ++i)
    if (_entries[i].object == object) return static_cast<long>(i);
  return -1;
}

uint32_t CPerfObjectTree::GetObjectIndexByName(const char* name) {
  std::shared_lock<std::shared_mutex> hold(_lock);
  if (!name) return 0;
  for (const auto& e : _entries) {
    const char* t = Title(e.object);
    // Comparison ignores case. The first entry whose title matches wins, and entries without a
    // title are skipped.
    if (t && strcasecmp(t, name) == 0) return e.object;
  }
  return 0;
}

size_t CPerfObjectTree::Count() {
  std::shared_lock<std::shared_mutex> hold(_lock);
  return _entries.size();
}

std::vector<ObjectListEntry> CPerfObjectTree::Entries() {
  std::shared_lock<std::shared_mutex> hold(_lock);
  return _entries;
}
