// CPerfObjectTree: the catalogue of the performance objects a counter object has seen, each
// with the title indexes of its counters in definition order. Snapshots are merged in
// (objects are only ever added); agent threads read it while others merge, so reads and
// merges exclude each other through a readers/writer lock. CTempList is the merge's stack of
// new objects.
//
//   CPerfObjectTree tree(&names, &snap);
//   const char* name;
//   for (uint32_t o = tree.FirstObject(&name); o; o = tree.NextObject(&name)) ...
#pragma once

#include <stdint.h>

#include <shared_mutex>
#include <vector>

#include "agent/extensions/perfpoll/perfsnap.h"

class CPerfName;

struct ObjectListEntry {
  uint32_t object = 0;
  uint32_t counterCount = 0;
  std::vector<uint32_t> counters;
};

class CTempList {
 public:
  static constexpr size_t kCapacity = 1024;
  // A copy of the view; std::bad_alloc beyond the capacity.
  void Push(const CPerfObject& object);
  bool Empty() const { return _items.empty(); }
  // The last pushed object as a catalogue entry.
  ObjectListEntry Extract();

 private:
  std::vector<CPerfObject> _items;
};

class CPerfObjectTree {
 public:
  CPerfObjectTree(CPerfName* names, CPerfSnapshot* snapshot);
  CPerfObjectTree(const CPerfObjectTree&) = delete;
  CPerfObjectTree& operator=(const CPerfObjectTree&) = delete;

  // All or nothing; false when the merge failed (the catalogue unchanged).
  bool Add(CPerfName* names, CPerfSnapshot* snapshot);
  uint32_t FirstObject(const char** name);
  uint32_t NextObject(const char** name);
  uint32_t CounterCount(uint32_t object);
  uint32_t FirstCounter(const char** name);
  uint32_t NextCounter(const char** name);
  long LookupObject(uint32_t object);
  uint32_t GetObjectIndexByName(const char* name);
  size_t Count();
  // A copy of the entries, in catalogue order.
  std::vector<ObjectListEntry> Entries();

 private:
  const char* Title(uint32_t index) const;

  CPerfName* _names;
  CPerfSnapshot* _snapshot;
  std::vector<ObjectListEntry> _entries;
  size_t _object = 0;
  size_t _counter = 0;
  std::shared_mutex _lock;
};
