/*
 * Reads a performance-data block from HKEY_PERFORMANCE_DATA into a growable buffer and walks it as
 * objects, instances and counters. CPerfSnapshot fills the buffer, growing it by a fixed step
 * while the query reports more data. It then checks the signature and clamps the header's total
 * length, header length and object count to what arrived, so later walks rely on those three
 * fields. CPerfObjectList steps from object to object, CPerfObject from instance to instance after
 * checking that each fits, and CPerfObjectInstance copies each counter's definition fields and
 * bytes into a CPerfCounter. The objects, instances and counters it returns come from new and
 * point into the snapshot buffer, which the next TakeSnapshot overwrites or reallocates.
 */
#include "agent/extensions/perfpoll/perfsnap.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "agent/extensions/perfpoll/perfname.h"
#include "platform/registry.h"

using platform::PERF_COUNTER_BLOCK;
using platform::PERF_COUNTER_DEFINITION;
using platform::PERF_DATA_BLOCK;
using platform::PERF_INSTANCE_DEFINITION;
using platform::PERF_NO_INSTANCES;
using platform::PERF_OBJECT_TYPE;

namespace {

// Used when the constructor is given 0 for the initial size or the growth step.
constexpr size_t kDefaultSize = 32768;
constexpr size_t kDefaultGrowth = 12288;

// [p, p + n) lies inside [begin, end).
bool Inside(const uint8_t* p, size_t n, const uint8_t* end) { return p && p <= end && n <= size_t(end - p); }

// memcpy reads a value at any byte position, so offsets that break alignment do not need an
// aligned pointer.
template <class T>
T Read(const uint8_t* p) {
  T v;
  memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

// ---- CPerfSnapshot ----

CPerfSnapshot::CPerfSnapshot(CPerfName* names, const char* computer, size_t initialSize, size_t growth)
    : _size(initialSize ? initialSize : kDefaultSize), _names(names), _growth(growth ? growth : kDefaultGrowth) {
  // Zeroing first leaves an empty string when no name is given; snprintf truncates a longer name
  // to the array and ends it with a NUL.
  memset(_computer, 0, sizeof _computer);
  // Another computer's performance data is not reachable: the local data serves.
  if (computer && *computer) snprintf(_computer, sizeof _computer, "%s", computer);
  // Allocates the initial size here, so a failure surfaces as an exception from the constructor
  // rather than from TakeSnapshot.
  _buffer.resize(_size);  // std::bad_alloc when it cannot be had
}

// Null until a TakeSnapshot succeeds; every failed call clears _valid again.
const PERF_DATA_BLOCK* CPerfSnapshot::Header() const {
  return _valid ? reinterpret_cast<const PERF_DATA_BLOCK*>(_buffer.data()) : nullptr;
}

bool CPerfSnapshot::TakeSnapshot(const char* request) {
  // Cleared first, so on any failure path the accessors return null or 0 rather than data from the
  // previous snapshot.
  _valid = false;
  if (_buffer.size() < _size) {
    try {
      _buffer.resize(_size);
    } catch (const std::bad_alloc&) {
      fprintf(stderr, "Failed to allocate a block at %zu bytes\n", _size);
      _size = 0;
      return false;
    }
  }
  DWORD got = 0;
  for (;;) {
    // got is reset on every pass because RegQueryValueEx overwrites it with the size it needs or
    // the size it wrote.
    got = static_cast<DWORD>(_size);
    LONG rc = RegQueryValueEx(HKEY_PERFORMANCE_DATA, request, nullptr, nullptr, _buffer.data(), &got);
    if (rc == ERROR_SUCCESS) break;
    if (rc != ERROR_MORE_DATA) {
      fprintf(stderr, "Error from RegQueryValueEx=%ld\n", static_cast<long>(rc));
      _buffer.clear();
      // After a failure _size is 0, so the next call starts from an empty buffer and grows by
      // _growth from there.
      _size = 0;
      return false;
    }
    // With the defaults, the sizes tried are 32768, 45056, 57344 and so on until the data fits.
    size_t next = _size + _growth;
    try {
      // assign rather than resize, because the old contents are not needed and need not be copied.
      _buffer.assign(next, 0);
    } catch (const std::bad_alloc&) {
      fprintf(stderr, "Failed to allocate a block at %zu bytes\n", next);
      _buffer.clear();
      _size = 0;
      return false;
    }
    _size = next;
  }
  const uint8_t* b = _buffer.data();
  // The signature is accepted either as four UTF-16 code units or as four single bytes.
  bool wide = got >= 8 && memcmp(b, u"PERF", 8) == 0;
  bool narrow = got >= 4 && memcmp(b, "PERF", 4) == 0;
  if ((!wide && !narrow) || got < sizeof(PERF_DATA_BLOCK)) {
    char16_t sig[4] = {};
    // Copies as many of the first 8 bytes as arrived and prints them as four 16-bit values, for
    // diagnosis.
    memcpy(sig, b, got < 8 ? got : 8);
    fprintf(stderr, "Data failed to validate!\nSignature is ---%u %u %u %u---\n", sig[0], sig[1], sig[2], sig[3]);
    _buffer.clear();
    _size = 0;
    return false;
  }
  auto* h = reinterpret_cast<PERF_DATA_BLOCK*>(_buffer.data());
  // The header's lengths are the sender's claims: kept inside what arrived.
  if (h->TotalByteLength > got) h->TotalByteLength = got;
  // A HeaderLength that cannot hold the header, that passes the total or that breaks 8-byte
  // alignment is set to the total, which leaves no room for objects, so the count becomes 0.
  if (h->HeaderLength < sizeof(PERF_DATA_BLOCK) || h->HeaderLength > h->TotalByteLength || h->HeaderLength % 8 != 0)
    h->HeaderLength = h->TotalByteLength;
  uint32_t count = 0;
  const uint8_t* end = b + h->TotalByteLength;
  const uint8_t* p = b + h->HeaderLength;
  // Only objects that fit are counted, and NumObjectTypes is rewritten to that count; for example,
  // if the header says 5 objects and the third has a length that is not a multiple of 8, the count
  // becomes 2.
  while (count < h->NumObjectTypes && Inside(p, sizeof(PERF_OBJECT_TYPE), end)) {
    uint32_t len = Read<uint32_t>(p);
    // Blocks are laid out 8-byte aligned; a length that breaks that ends the walk.
    if (len < sizeof(PERF_OBJECT_TYPE) || len % 8 != 0 || !Inside(p, len, end)) break;
    ++count;
    p += len;
  }
  h->NumObjectTypes = count;
  _valid = true;
  return true;
}

// Returns 0 when no snapshot is valid, which makes GetFirstPerfObject return null.
uint32_t CPerfSnapshot::GetNumObjectTypes() const { return _valid ? Header()->NumObjectTypes : 0; }

uint8_t* CPerfSnapshot::GetPostHeaderPointer() {
  return _valid ? _buffer.data() + Header()->HeaderLength : nullptr;
}

uint8_t* CPerfSnapshot::GetSnapBoundary() { return _valid ? _buffer.data() + Header()->TotalByteLength : nullptr; }

// ---- CPerfObjectList ----

CPerfObject* CPerfObjectList::GetFirstPerfObject() {
  // Restarts the list; the earlier position is discarded.
  _position = 0;
  _current = nullptr;
  if (_snapshot->GetNumObjectTypes() == 0) return nullptr;
  _current = _snapshot->GetPostHeaderPointer();
  // The first object starts at HeaderLength, and TakeSnapshot's walk has already checked that it
  // fits.
  return new CPerfObject(reinterpret_cast<PERF_OBJECT_TYPE*>(_current), _snapshot->GetSnapBoundary(), _names);
}

CPerfObject* CPerfObjectList::GetNextPerfObject() {
  if (!_current) return nullptr;
  ++_position;
  if (_position >= _snapshot->GetNumObjectTypes()) return nullptr;
  // Uses the same step as the validation walk, so every position below NumObjectTypes is known to
  // fit.
  uint8_t* next = _current + Read<uint32_t>(_current);
  if (next >= _snapshot->GetSnapBoundary()) return nullptr;
  _current = next;
  return new CPerfObject(reinterpret_cast<PERF_OBJECT_TYPE*>(_current), _snapshot->GetSnapBoundary(), _names);
}

// ---- CPerfObject ----

CPerfObject::CPerfObject(PERF_OBJECT_TYPE* object, const uint8_t* end, CPerfName* names)
    : _object(object), _end(end), _names(names) {}

// The object's own TotalByteLength, clamped to the end of the snapshot.
const uint8_t* CPerfObject::ObjectEnd() const {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(_object);
  size_t room = size_t(_end - base);
  return base + (_object->TotalByteLength < room ? _object->TotalByteLength : room);
}

// An instance definition, its name and its counter block inside the object; *next after them.
bool CPerfObject::InstanceFits(const uint8_t* p, const uint8_t** next) const {
  const uint8_t* end = ObjectEnd();
  if (!Inside(p, sizeof(PERF_INSTANCE_DEFINITION), end)) return false;
  uint32_t len = Read<uint32_t>(p);
  if (len < sizeof(PERF_INSTANCE_DEFINITION) || len % 8 != 0 || !Inside(p, len, end)) return false;
  const uint8_t* block = p + len;
  if (!Inside(block, sizeof(PERF_COUNTER_BLOCK), end)) return false;
  uint32_t blockLen = Read<uint32_t>(block);
  // The counter block's length must also be a multiple of 8, so *next stays 8-aligned relative to
  // p.
  if (blockLen < sizeof(PERF_COUNTER_BLOCK) || blockLen % 8 != 0 || !Inside(block, blockLen, end)) return false;
  *next = block + blockLen;
  return true;
}

CPerfObjectInstance* CPerfObject::GetFirstObjectInstance() {
  _cursor = 0;
  _current = nullptr;
  // An object with nothing after its definitions has no instances and no counter block.
  if (_object->TotalByteLength == _object->DefinitionLength) return nullptr;
  if (_object->DefinitionLength < sizeof(PERF_OBJECT_TYPE) || _object->DefinitionLength > _object->TotalByteLength)
    return nullptr;
  // A count of 0 is written back into the snapshot as PERF_NO_INSTANCES, so the single counter
  // block follows the definitions directly.
  if (_object->NumInstances == 0) _object->NumInstances = PERF_NO_INSTANCES;
  const uint8_t* first = reinterpret_cast<const uint8_t*>(_object) + _object->DefinitionLength;
  const uint8_t* end = ObjectEnd();
  if (_object->NumInstances == PERF_NO_INSTANCES) {
    if (!Inside(first, sizeof(PERF_COUNTER_BLOCK), end)) return nullptr;
    _current = first;
    // The true flag marks an instance with no definition, so CounterBlock uses the pointer as the
    // block itself.
    return new CPerfObjectInstance(_object, first, _end, _names, true);
  }
  const uint8_t* next = nullptr;
  // A negative count other than PERF_NO_INSTANCES gives no instances.
  if (_object->NumInstances < 0 || !InstanceFits(first, &next)) return nullptr;
  _current = first;
  return new CPerfObjectInstance(_object, first, _end, _names, false);
}

CPerfObjectInstance* CPerfObject::GetNextObjectInstance() {
  // An object with a single counter block has no next instance.
  if (!_current || _object->NumInstances == PERF_NO_INSTANCES) return nullptr;
  if (++_cursor >= _object->NumInstances) return nullptr;
  const uint8_t* next = nullptr;
  // Recomputes the current instance's extent to find the next one, and hands the next one out only
  // if it fits too; the first misfit ends the walk.
  if (!InstanceFits(_current, &next)) return nullptr;
  const uint8_t* after = nullptr;
  if (!InstanceFits(next, &after)) return nullptr;
  _current = next;
  return new CPerfObjectInstance(_object, next, _end, _names, false);
}

CPerfObjectInstance* CPerfObject::GetDummyObjectInstance() {
  // With a null instance, CounterBlock returns null, so Fill yields counters that carry the
  // definitions' indices and types but no data, and the name comes back empty.
  return new CPerfObjectInstance(_object, nullptr, _end, _names, true);
}

// ---- CPerfObjectInstance ----

CPerfObjectInstance::CPerfObjectInstance(const PERF_OBJECT_TYPE* object, const uint8_t* instance, const uint8_t* end,
                                         CPerfName* names, bool noInstance)
    : _object(object), _instance(instance), _end(end), _names(names), _numCounters(object->NumCounters),
      _noInstance(noInstance) {}

const PERF_INSTANCE_DEFINITION* CPerfObjectInstance::Definition() const {
  return _noInstance ? nullptr : reinterpret_cast<const PERF_INSTANCE_DEFINITION*>(_instance);
}

// Converts the UTF-16 instance name to UTF-8 in the caller's buffer.
bool CPerfObjectInstance::GetObjectInstanceName(char* buffer, size_t size) const {
  if (_noInstance || !_instance) {
    if (size) buffer[0] = '\0';
    return false;
  }
  PERF_INSTANCE_DEFINITION d;
  memcpy(&d, _instance, sizeof d);
  // A buffer smaller than the name's byte length makes this return false and leaves the buffer
  // untouched.
  if (size < d.NameLength) return false;
  // The name lies inside the instance definition.
  if (d.NameOffset > d.ByteLength || d.NameLength > d.ByteLength - d.NameOffset) {
    if (size) buffer[0] = '\0';
    return false;
  }
  const uint8_t* name = _instance + d.NameOffset;
  // NameLength counts bytes, two per code unit; the first NUL unit ends the name.
  size_t units = d.NameLength / 2;
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = Read<uint16_t>(name + i * 2);
    if (c == 0) break;
    // A high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. A surrogate without a partner is encoded as a three-byte sequence on its
    // own.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
      uint32_t lo = Read<uint16_t>(name + (i + 1) * 2);
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    // Byte count by code point range; for example, 0xE9 becomes C3 A9.
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  if (size == 0) return false;
  // Truncated to size - 1 bytes and always ended with a NUL; a cut may split a multibyte
  // character.
  size_t n = out.size() < size - 1 ? out.size() : size - 1;
  memcpy(buffer, out.data(), n);
  buffer[n] = '\0';
  return true;
}

// Walks the definitions from HeaderLength, each by its own length, within DefinitionLength; if any
// definition before n fails a check, the result is null.
const PERF_COUNTER_DEFINITION* CPerfObjectInstance::CounterDefinition(uint32_t n) const {
  const uint8_t* base = reinterpret_cast<const uint8_t*>(_object);
  const uint8_t* defEnd = base + _object->DefinitionLength;
  if (defEnd > _end || _object->HeaderLength < sizeof(PERF_OBJECT_TYPE) || _object->HeaderLength % 8 != 0)
    return nullptr;
  const uint8_t* p = base + _object->HeaderLength;
  for (uint32_t i = 0; i < _numCounters; ++i) {
    if (!Inside(p, sizeof(PERF_COUNTER_DEFINITION), defEnd)) return nullptr;
    uint32_t len = Read<uint32_t>(p);
    // A zero length would leave p in place, so the walk stops.
    if (len == 0) return nullptr;
    if (len < sizeof(PERF_COUNTER_DEFINITION) || len % 8 != 0) return nullptr;
    if (i == n) return reinterpret_cast<const PERF_COUNTER_DEFINITION*>(p);
    p += len;
  }
  return nullptr;
}

const uint8_t* CPerfObjectInstance::CounterBlock(uint32_t* length) const {
  *length = 0;
  if (!_instance) return nullptr;
  const uint8_t* block = _instance;
  // The first field of an instance definition is its length, and the counter block follows right
  // after it.
  if (!_noInstance) block = _instance + Read<uint32_t>(_instance);
  if (!Inside(block, sizeof(PERF_COUNTER_BLOCK), _end)) return nullptr;
  uint32_t len = Read<uint32_t>(block);
  if (!Inside(block, len, _end)) return nullptr;
  *length = len;
  return block;
}

bool CPerfObjectInstance::Fill(CPerfCounter* counter, uint32_t n) const {
  const PERF_COUNTER_DEFINITION* d = CounterDefinition(n);
  if (!d) return false;
  PERF_COUNTER_DEFINITION def;
  memcpy(&def, d, sizeof def);
  uint32_t blockLen = 0;
  const uint8_t* block = CounterBlock(&blockLen);
  // Data outside the counter block reads as no data.
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // Compared against blockLen - CounterOffset so the sum cannot overflow; for example, offset 8
  // and size 8 in a 12-byte block give 8 > 4, so there is no data.
  if (block && def.CounterOffset <= blockLen && def.CounterSize <= blockLen - def.CounterOffset) {
    data = block + def.CounterOffset;
    size = def.CounterSize;
  }
  // Returns true even without data, so iteration goes on to the next counter.
  counter->Set(def.CounterNameTitleIndex, def.CounterType, data, size);
  return true;
}

CPerfCounter* CPerfObjectInstance::GetFirstCounter() {
  _cursor = 0;
  return GetNextCounter();
}

CPerfCounter* CPerfObjectInstance::GetNextCounter() {
  // The counter is filled in place and deleted if no definition is left.
  auto* c = new CPerfCounter(0, 0, nullptr, 0);
  if (!SetNextCounter(c)) {
    delete c;
    return nullptr;
  }
  return c;
}

bool CPerfObjectInstance::SetNextCounter(CPerfCounter* counter) {
  // The cursor advances only on success, so once a definition fails, every later call fails too.
  if (_cursor >= _numCounters) return false;
  if (!Fill(counter, _cursor)) return false;
  ++_cursor;
  return true;
}

uint32_t CPerfObjectInstance::GetCounterIndexByNumber(uint32_t n) const {
  // Returns 0 for an out-of-range number or a definition that cannot be found.
  if (n >= _numCounters) return 0;
  const PERF_COUNTER_DEFINITION* d = CounterDefinition(n);
  return d ? Read<uint32_t>(reinterpret_cast<const uint8_t*>(d) + offsetof(PERF_COUNTER_DEFINITION, CounterNameTitleIndex))
           : 0;
}

// ---- CPerfCounter ----

bool CPerfCounter::GetData(void* destination, uint32_t length, uint32_t* type) const {
  if (type) *type = _type;
  // Copies at most length bytes; an 8-byte counter read into 4 bytes copies 4 and returns false.
  uint32_t n = _size < length ? _size : length;
  if (_data && n) memcpy(destination, _data, n);
  return length >= _size;
}
