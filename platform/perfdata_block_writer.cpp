/*
 * Builds a performance data block in the caller's byte string. The block has a header holding the
 * system name in UTF-16. Each object follows it: a PERF_OBJECT_TYPE, its counter definitions, and
 * then either instance definitions, each followed by a counter block, or a single counter block.
 * Calls run Begin, then for each object BeginObject, AddInstance or SetNoInstanceValues, and
 * EndObject, and finally Finish. The headers record byte lengths of what follows them, so they are
 * first reserved as zeroed space and filled in by EndObject and Finish once those lengths are
 * known.
 */
#include "platform/internal/perfdata_block_writer.h"

#include <cstring>
#include <ctime>

namespace platform::internal {

namespace {

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, and 16 stays 16.
size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

// Replaces `out` with the UTF-16 form of `s`; a malformed sequence gives U+FFFD.
void Utf8ToUtf16(std::string_view s, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Starting from U+FFFD and length 1, a byte that begins no sequence, or a lead byte whose
    // sequence would run past the end, emits U+FFFD and advances one byte.
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
    }
    i += len;
    // Code points above U+FFFF become a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
    // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      // Four-byte values above 0x10FFFF become U+FFFD.
      out.push_back(cp > 0xFFFF ? u'\xFFFD' : char16_t(cp));
    }
  }
}

// Every field of the layout is little-endian, as is this machine; memcpy keeps alignment safe.
template <typename T>
void Put(std::string& buf, size_t offset, const T& value) {
  // Put only overwrites bytes that already exist, so every caller resizes `buf` before writing at
  // `offset`.
  std::memcpy(buf.data() + offset, &value, sizeof value);
}

}  // namespace

void PerfBlockWriter::Begin(std::string& out, std::string_view systemName) {
  m_out = &out;
  m_objects = 0;
  m_firstObject = 0;
  Utf8ToUtf16(systemName, m_name);
  // The length counts a terminating NUL: "PC" is 3 units, so 6 bytes. Only the characters are
  // copied, so the NUL comes from the zero-fill.
  m_nameBytes = DWORD((m_name.size() + 1) * 2);
  // Padding the header to 8 makes the first object start 8-aligned.
  m_header = Align8(sizeof(PERF_DATA_BLOCK) + m_nameBytes);
  // resize() after clear() zero-fills: padding never keeps bytes of an earlier block.
  out.clear();
  out.resize(m_header);
  std::memcpy(out.data() + sizeof(PERF_DATA_BLOCK), m_name.data(), m_name.size() * 2);
}

void PerfBlockWriter::BeginObject(DWORD titleIndex, int64_t perfTime, int64_t perfFreq,
                                  std::span<const PerfCounterSpec> counters) {
  std::string& buf = *m_out;
  // The first object's title index becomes DefaultObject in Finish.
  if (m_objects++ == 0) m_firstObject = titleIndex;
  m_titleIndex = titleIndex;
  m_perfTime = perfTime;
  m_perfFreq = perfFreq;
  m_instances = 0;
  m_counters.assign(counters.begin(), counters.end());
  // Counter values sit after the block's length, each aligned to its size.
  m_offsets.clear();
  size_t at = sizeof(PERF_COUNTER_BLOCK);
  for (const auto& c : m_counters) {
    DWORD size = c.size == 8 ? 8 : 4;
    // This rounds up to the counter's own size. With a 4-byte PERF_COUNTER_BLOCK and sizes 8, 8,
    // 4, 8, 8, the offsets are 8, 16, 24, 32 and 40, which ends at 48, so m_blockLen is 48.
    at = (at + size - 1) / size * size;
    m_offsets.push_back(DWORD(at));
    at += size;
  }
  m_blockLen = DWORD(Align8(at));
  m_start = buf.size();
  m_definition = sizeof(PERF_OBJECT_TYPE) + m_counters.size() * sizeof(PERF_COUNTER_DEFINITION);
  // The object header is left zeroed for EndObject, while the counter definitions are written now.
  buf.resize(m_start + m_definition);
  for (size_t c = 0; c < m_counters.size(); ++c) {
    PERF_COUNTER_DEFINITION d{};
    d.ByteLength = sizeof d;
    d.CounterNameTitleIndex = m_counters[c].titleIndex;
    // The help title index is always the name's index plus one.
    d.CounterHelpTitleIndex = m_counters[c].titleIndex + 1;
    d.DetailLevel = PERF_DETAIL_NOVICE;
    d.CounterType = m_counters[c].type;
    d.CounterSize = m_counters[c].size == 8 ? 8 : 4;
    d.CounterOffset = m_offsets[c];
    Put(buf, m_start + sizeof(PERF_OBJECT_TYPE) + c * sizeof d, d);
  }
}

void PerfBlockWriter::PutValues(size_t at, std::span<const uint64_t> values) {
  std::string& buf = *m_out;
  Put(buf, at, PERF_COUNTER_BLOCK{m_blockLen});
  for (size_t c = 0; c < m_counters.size(); ++c) {
    // Missing values are written as 0 and extra ones are ignored. A 4-byte counter keeps only the
    // low 32 bits.
    uint64_t v = c < values.size() ? values[c] : 0;
    if (m_counters[c].size == 8) Put(buf, at + m_offsets[c], v);
    else Put(buf, at + m_offsets[c], uint32_t(v));
  }
}

void PerfBlockWriter::AddInstance(std::string_view name, LONG uniqueId, DWORD parentObject, DWORD parentInstance,
                                  std::span<const uint64_t> values) {
  std::string& buf = *m_out;
  // m_name is reused as scratch. Begin has already copied the system name, and Finish needs only
  // m_nameBytes.
  Utf8ToUtf16(name, m_name);
  DWORD nameLen = DWORD((m_name.size() + 1) * 2);
  // The name sits right after the definition. Padding the whole to 8 keeps the counter block that
  // follows aligned.
  DWORD instLen = DWORD(Align8(sizeof(PERF_INSTANCE_DEFINITION) + nameLen));
  size_t ib = buf.size();
  buf.resize(ib + instLen + m_blockLen);
  PERF_INSTANCE_DEFINITION d{instLen, parentObject, parentInstance, uniqueId,
                             DWORD(sizeof(PERF_INSTANCE_DEFINITION)), nameLen};
  Put(buf, ib, d);
  std::memcpy(buf.data() + ib + sizeof d, m_name.data(), m_name.size() * 2);
  PutValues(ib + instLen, values);
  ++m_instances;
}

void PerfBlockWriter::SetNoInstanceValues(std::span<const uint64_t> values) {
  std::string& buf = *m_out;
  size_t cb = buf.size();
  buf.resize(cb + m_blockLen);
  PutValues(cb, values);
  // The counter block follows the definitions directly, and NumInstances records PERF_NO_INSTANCES
  // instead of a count.
  m_instances = PERF_NO_INSTANCES;
}

void PerfBlockWriter::EndObject() {
  std::string& buf = *m_out;
  PERF_OBJECT_TYPE o{};
  // The total spans from this object's header to the current end, so EndObject must run after the
  // object's last instance and before the next BeginObject.
  o.TotalByteLength = DWORD(buf.size() - m_start);
  o.DefinitionLength = DWORD(m_definition);
  o.HeaderLength = sizeof o;
  o.ObjectNameTitleIndex = m_titleIndex;
  o.ObjectHelpTitleIndex = m_titleIndex + 1;
  o.DetailLevel = PERF_DETAIL_NOVICE;
  o.NumCounters = DWORD(m_counters.size());
  o.DefaultCounter = 0;
  o.NumInstances = m_instances;
  o.PerfTime = m_perfTime;
  o.PerfFreq = m_perfFreq;
  Put(buf, m_start, o);
}

void PerfBlockWriter::Finish(const PerfBlockTimes& times) {
  std::string& buf = *m_out;
  PERF_DATA_BLOCK b{};
  b.Signature[0] = u'P';
  b.Signature[1] = u'E';
  b.Signature[2] = u'R';
  b.Signature[3] = u'F';
  b.LittleEndian = 1;
  b.Version = 1;
  b.Revision = 1;
  // Finish runs last, so the total covers every object.
  b.TotalByteLength = DWORD(buf.size());
  b.HeaderLength = DWORD(m_header);
  b.NumObjectTypes = m_objects;
  b.DefaultObject = LONG(m_firstObject);
  // Turns 100-ns ticks into Unix seconds for gmtime_r. SystemTime stays zeroed when the time is
  // not positive or gmtime_r fails.
  std::time_t secs = std::time_t((times.perfTime100nSec - 116444736000000000LL) / 10000000);
  std::tm tm{};
  if (times.perfTime100nSec > 0 && gmtime_r(&secs, &tm)) {
    // The fields are year, month (tm_mon counts from 0), weekday, day, hour, minute and second,
    // with milliseconds left at 0.
    b.SystemTime = {WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), WORD(tm.tm_wday), WORD(tm.tm_mday),
                    WORD(tm.tm_hour), WORD(tm.tm_min), WORD(tm.tm_sec), 0};
  }
  b.PerfTime = times.perfTime;
  b.PerfFreq = times.perfFreq;
  b.PerfTime100nSec = times.perfTime100nSec;
  b.SystemNameLength = m_nameBytes;
  b.SystemNameOffset = sizeof b;
  Put(buf, 0, b);
}

}  // namespace platform::internal
