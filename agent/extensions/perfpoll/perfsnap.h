// CPerfSnapshot: one read of the registry performance data (the objects a request text
// names, "Global" for all), validated and kept in a buffer that grows in fixed steps; and the
// views that walk its objects, instances and counters in place. Every view checks each
// offset and length it follows against the end of the snapshot, which may come from another
// computer.
//
//   CPerfSnapshot snap(&names, nullptr, 0, 0);      // 32768 bytes, growing by 12288
//   if (snap.TakeSnapshot("230")) {
//     CPerfObjectList objects(&snap, &names);
//     for (CPerfObject* o = objects.GetFirstPerfObject(); o; o = objects.GetNextPerfObject()) ...
//   }
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/perfdata.h"

class CPerfName;
class CPerfObject;
class CPerfObjectInstance;

class CPerfSnapshot {
 public:
  CPerfSnapshot(CPerfName* names, const char* computer, size_t initialSize, size_t growth);
  CPerfSnapshot(const CPerfSnapshot&) = delete;
  CPerfSnapshot& operator=(const CPerfSnapshot&) = delete;

  bool TakeSnapshot(const char* request);
  uint32_t GetNumObjectTypes() const;
  uint8_t* GetPostHeaderPointer();
  uint8_t* GetSnapBoundary();
  uint8_t* Data() { return _buffer.empty() ? nullptr : _buffer.data(); }
  size_t BufferSize() const { return _size; }
  bool HasData() const { return _valid; }
  CPerfName* Names() const { return _names; }
  const platform::PERF_DATA_BLOCK* Header() const;

 private:
  std::vector<uint8_t> _buffer;
  size_t _size;
  CPerfName* _names;
  size_t _growth;
  char _computer[16];
  bool _valid = false;
};

// The value of one counter of one instance.
class CPerfCounter {
 public:
  CPerfCounter(uint32_t index, uint32_t type, const uint8_t* data, uint32_t size)
      : _index(index), _type(type), _data(data), _size(size) {}
  // Copies min(size, length) bytes; true when length covers the counter.
  bool GetData(void* destination, uint32_t length, uint32_t* type) const;
  uint32_t Index() const { return _index; }
  uint32_t Type() const { return _type; }
  uint32_t Size() const { return _size; }
  void Set(uint32_t index, uint32_t type, const uint8_t* data, uint32_t size) {
    _index = index;
    _type = type;
    _data = data;
    _size = size;
  }

 private:
  uint32_t _index;
  uint32_t _type;
  const uint8_t* _data;
  uint32_t _size;
};

class CPerfObjectInstance {
 public:
  // instance: the instance definition, or for an object without instances its counter block
  // (null for a view over the definitions alone).
  CPerfObjectInstance(const platform::PERF_OBJECT_TYPE* object, const uint8_t* instance, const uint8_t* end,
                      CPerfName* names, bool noInstance);

  bool GetObjectInstanceName(char* buffer, size_t size) const;
  CPerfCounter* GetFirstCounter();
  CPerfCounter* GetNextCounter();
  bool SetNextCounter(CPerfCounter* counter);
  uint32_t GetCounterIndexByNumber(uint32_t n) const;
  uint32_t NumCounters() const { return _numCounters; }
  bool NoInstance() const { return _noInstance; }
  const platform::PERF_INSTANCE_DEFINITION* Definition() const;
  // The first counter definition after the one the cursor stands on (the base counter).
  const platform::PERF_COUNTER_DEFINITION* CounterDefinition(uint32_t n) const;

 private:
  bool Fill(CPerfCounter* counter, uint32_t n) const;
  const uint8_t* CounterBlock(uint32_t* length) const;

  const platform::PERF_OBJECT_TYPE* _object;
  const uint8_t* _instance;
  const uint8_t* _end;
  CPerfName* _names;
  uint32_t _numCounters;
  uint32_t _cursor = 0;
  bool _noInstance;
};

class CPerfObject {
 public:
  CPerfObject(platform::PERF_OBJECT_TYPE* object, const uint8_t* end, CPerfName* names);

  // Views owned by the caller; null at the end.
  CPerfObjectInstance* GetFirstObjectInstance();
  CPerfObjectInstance* GetNextObjectInstance();
  CPerfObjectInstance* GetDummyObjectInstance();
  uint32_t GetObjectTypeNumber() const { return _object->ObjectNameTitleIndex; }
  const platform::PERF_OBJECT_TYPE* Object() const { return _object; }

 private:
  // The end of the object's data: the object's own length, within the snapshot.
  const uint8_t* ObjectEnd() const;
  bool InstanceFits(const uint8_t* p, const uint8_t** next) const;

  platform::PERF_OBJECT_TYPE* _object;
  const uint8_t* _end;
  CPerfName* _names;
  long _cursor = 0;
  const uint8_t* _current = nullptr;
};

class CPerfObjectList {
 public:
  CPerfObjectList(CPerfSnapshot* snapshot, CPerfName* names) : _snapshot(snapshot), _names(names) {}
  CPerfObject* GetFirstPerfObject();
  CPerfObject* GetNextPerfObject();

 private:
  CPerfSnapshot* _snapshot;
  CPerfName* _names;
  uint32_t _position = 0;
  uint8_t* _current = nullptr;
};
