/*
 * Walks a performance data block held in caller memory, checking each header it reads before using
 * its lengths. The constructor reads the block header and narrows m_size to the block's own
 * TotalByteLength. FindObject steps from object to object, FindCounter steps through one object's
 * counter definitions, and FirstInstance and NextInstance hop from each instance definition past
 * its counter block to the next. ReadCounter takes a value out of one instance's counter block.
 * The first inconsistency found is kept in m_error, and every public step after that returns
 * kDamaged without reading.
 */
#include "diagnostics/hoststat/perf_block.h"

#include <cstring>

using platform::PERF_COUNTER_BLOCK;
using platform::PERF_COUNTER_DEFINITION;
using platform::PERF_DATA_BLOCK;
using platform::PERF_INSTANCE_DEFINITION;
using platform::PERF_OBJECT_TYPE;

template <typename T>
bool PerfBlock::Read(size_t offset, size_t end, T& out) const {
  // The checks run in this order so that no subtraction can wrap: end within the buffer, then
  // offset not past end, then room for T. For example, m_size 100 with offset 96 and end 100
  // leaves 4 bytes, which is too few for an 8-byte T.
  if (end > m_size || offset > end || end - offset < sizeof(T)) return false;
  // memcpy is used because offsets taken from the block carry no alignment.
  std::memcpy(&out, m_data + offset, sizeof(T));
  return true;
}

PerfBlock::PerfBlock(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {
  // This check uses the caller's size, since the header's own length is not known yet. Setting
  // m_size to 0 makes any later Read fail as well.
  if (!data || !Read(0, m_size, m_header)) {
    m_size = 0;
    m_error = "the block is shorter than its header";
    return;
  }
  // A block that claims more than the buffer holds is rejected; one that claims less is trimmed to
  // its own length below.
  if (m_header.TotalByteLength > size) {
    m_error = "the block claims " + std::to_string(m_header.TotalByteLength) + " bytes of " + std::to_string(size);
    m_size = 0;
    return;
  }
  m_size = m_header.TotalByteLength;
  // The object walk starts at HeaderLength, so it must lie inside the trimmed block.
  if (m_header.HeaderLength > m_size) {
    m_error = "the header runs past the block";
    m_size = 0;
  }
}

PerfBlock::Result PerfBlock::Damaged(const std::string& why) {
  // Only the first failure is kept; later calls still report kDamaged.
  if (m_error.empty()) m_error = why;
  return kDamaged;
}

PerfBlock::Result PerfBlock::FindObject(DWORD titleIndex, PerfObjectRef& out) {
  if (!m_error.empty()) return kDamaged;
  // Objects follow the block header back to back, each TotalByteLength long.
  size_t at = m_header.HeaderLength;
  for (DWORD i = 0; i < m_header.NumObjectTypes; ++i) {
    PERF_OBJECT_TYPE o;
    if (!Read(at, m_size, o)) return Damaged("object " + std::to_string(i) + " runs past the block");
    // m_size - at cannot wrap, because Read has just shown that at lies within m_size. A length
    // below the header's size, zero for instance, would keep the walk from moving past this
    // object.
    if (o.TotalByteLength < sizeof o || o.TotalByteLength > m_size - at)
      return Damaged("object " + std::to_string(i) + " has a bad length");
    // FindCounter and FirstInstance take DefinitionLength and HeaderLength as their bounds, so
    // both must fit the object in this order.
    if (o.DefinitionLength > o.TotalByteLength || o.HeaderLength > o.DefinitionLength)
      return Damaged("object " + std::to_string(i) + " has bad definition lengths");
    if (o.ObjectNameTitleIndex == titleIndex) {
      out.offset = at;
      out.header = o;
      return kFound;
    }
    at += o.TotalByteLength;
  }
  return kNotFound;
}

PerfBlock::Result PerfBlock::FindCounter(const PerfObjectRef& object, DWORD titleIndex, PerfCounterRef& out) {
  if (!m_error.empty()) return kDamaged;
  // The counter definitions lie between the object's header and the end of its definition area.
  size_t end = object.offset + object.header.DefinitionLength;
  size_t at = object.offset + object.header.HeaderLength;
  for (DWORD i = 0; i < object.header.NumCounters; ++i) {
    PERF_COUNTER_DEFINITION d;
    if (!Read(at, end, d)) return Damaged("counter definition " + std::to_string(i) + " runs past its object");
    // A ByteLength of at least the struct size keeps each step moving forward.
    if (d.ByteLength < sizeof d || d.ByteLength > end - at)
      return Damaged("counter definition " + std::to_string(i) + " has a bad length");
    if (d.CounterNameTitleIndex == titleIndex) {
      out.type = d.CounterType;
      out.size = d.CounterSize;
      // CounterOffset is relative to an instance's counter block and is checked only in
      // ReadCounter.
      out.offset = d.CounterOffset;
      return kFound;
    }
    at += d.ByteLength;
  }
  return kNotFound;
}

PerfBlock::Result PerfBlock::InstanceAt(const PerfObjectRef& object, size_t at, LONG index, PerfInstanceRef& out) {
  size_t end = object.offset + object.header.TotalByteLength;
  std::string where = "instance " + std::to_string(index);
  PERF_INSTANCE_DEFINITION d;
  if (!Read(at, end, d)) return Damaged(where + " runs past its object");
  if (d.ByteLength < sizeof d || d.ByteLength > end - at) return Damaged(where + " has a bad length");
  // NameOffset is tested first, so that ByteLength - NameOffset cannot wrap.
  if (d.NameOffset > d.ByteLength || d.NameLength > d.ByteLength - d.NameOffset)
    return Damaged(where + " has its name outside it");
  // The instance's counter block follows its definition directly, and the next instance follows
  // that block.
  size_t counters = at + d.ByteLength;
  PERF_COUNTER_BLOCK cb;
  if (!Read(counters, end, cb)) return Damaged(where + " has no counter block");
  if (cb.ByteLength < sizeof cb || cb.ByteLength > end - counters)
    return Damaged(where + " has a bad counter block length");

  const uint8_t* name = m_data + at + d.NameOffset;
  std::string text;
  // A zero second byte is taken as UTF-16. The test k + 1 < NameLength keeps both bytes of each
  // pair inside the name, so an odd final byte is dropped; for example, the bytes 'I',0,'d',0 give
  // "Id".
  if (d.NameLength > 1 && name[1] == 0) {
    // UTF-16: the low bytes, up to the terminator.
    for (DWORD k = 0; k + 1 < d.NameLength; k += 2) {
      if (name[k] == 0 && name[k + 1] == 0) break;
      text.push_back(char(name[k]));
    }
  } else {
    // Single-byte text stops at the first zero or at NameLength, whichever comes first.
    for (DWORD k = 0; k < d.NameLength && name[k]; ++k) text.push_back(char(name[k]));
  }
  out.offset = at;
  out.index = index;
  out.header = d;
  out.counters = counters;
  out.countersLength = cb.ByteLength;
  out.name = std::move(text);
  return kFound;
}

PerfBlock::Result PerfBlock::FirstInstance(const PerfObjectRef& object, PerfInstanceRef& out) {
  if (!m_error.empty()) return kDamaged;
  // NumInstances is signed, and a count of zero or below gives kNotFound without reading.
  if (object.header.NumInstances <= 0) return kNotFound;
  return InstanceAt(object, object.offset + object.header.DefinitionLength, 0, out);
}

PerfBlock::Result PerfBlock::NextInstance(const PerfObjectRef& object, PerfInstanceRef& out) {
  if (!m_error.empty()) return kDamaged;
  // out must be the reference that FirstInstance or NextInstance last filled, since the next
  // instance is found from its counter block's end and its index.
  if (out.index + 1 >= object.header.NumInstances) return kNotFound;
  return InstanceAt(object, out.counters + out.countersLength, out.index + 1, out);
}

PerfBlock::Result PerfBlock::ReadCounter(const PerfInstanceRef& instance, const PerfCounterRef& counter,
                                         uint64_t& value) {
  if (!m_error.empty()) return kDamaged;
  size_t end = instance.counters + instance.countersLength;
  size_t at = instance.counters + counter.offset;
  // An offset past the counter block is reported here; Read then checks that the value's bytes end
  // before end.
  if (counter.offset > instance.countersLength) return Damaged("a counter lies outside its counter block");
  // Four-byte counters are widened. Any other size is read as eight bytes, so a size of 2 reads 8
  // bytes and is damaged if they run past the counter block.
  if (counter.size == 4) {
    uint32_t v;
    if (!Read(at, end, v)) return Damaged("a counter lies outside its counter block");
    value = v;
    return kFound;
  }
  if (!Read(at, end, value)) return Damaged("a counter lies outside its counter block");
  return kFound;
}
