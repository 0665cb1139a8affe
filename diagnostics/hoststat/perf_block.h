// A checked view of a performance data block: objects, counter definitions, instances and
// counter values found by walking the block, with every offset, length and count checked
// against the block's size. A block that does not hold together is reported, never read past.
//
//   PerfBlock block(buffer, size);
//   PerfObjectRef process;
//   if (block.FindObject(230, process) == PerfBlock::kFound) {
//     PerfInstanceRef inst;
//     for (auto r = block.FirstInstance(process, inst); r == PerfBlock::kFound;
//          r = block.NextInstance(process, inst)) { ... }
//   }
//   if (!block.error().empty()) { /* damaged */ }
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/perfdata.h"

struct PerfObjectRef {
  size_t offset = 0;
  platform::PERF_OBJECT_TYPE header{};
};

struct PerfCounterRef {
  DWORD type = 0;
  DWORD size = 0;
  DWORD offset = 0;
};

struct PerfInstanceRef {
  size_t offset = 0;
  LONG index = 0;
  platform::PERF_INSTANCE_DEFINITION header{};
  size_t counters = 0;       // offset of its counter block
  DWORD countersLength = 0;  // the block's ByteLength
  std::string name;          // single-byte text
};

class PerfBlock {
 public:
  enum Result { kFound, kNotFound, kDamaged };

  PerfBlock(const void* data, size_t size);

  const platform::PERF_DATA_BLOCK& header() const { return m_header; }
  // Empty while everything read so far holds together.
  const std::string& error() const { return m_error; }

  Result FindObject(DWORD titleIndex, PerfObjectRef& out);
  Result FindCounter(const PerfObjectRef& object, DWORD titleIndex, PerfCounterRef& out);
  Result FirstInstance(const PerfObjectRef& object, PerfInstanceRef& out);
  Result NextInstance(const PerfObjectRef& object, PerfInstanceRef& out);
  // The counter's value in an instance's counter block (4 or 8 bytes; others as 8).
  Result ReadCounter(const PerfInstanceRef& instance, const PerfCounterRef& counter, uint64_t& value);

 private:
  Result Damaged(const std::string& why);
  Result InstanceAt(const PerfObjectRef& object, size_t at, LONG index, PerfInstanceRef& out);
  template <typename T>
  bool Read(size_t offset, size_t end, T& out) const;

  const uint8_t* m_data;
  size_t m_size;  // the usable length: the buffer's, or the block's own when smaller
  platform::PERF_DATA_BLOCK m_header{};
  std::string m_error;
};
