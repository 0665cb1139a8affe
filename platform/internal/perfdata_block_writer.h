// Writes a performance-data block in place, object by object, in the layout of
// BuildPerfDataBlock (which is built on it). The string it writes into keeps its capacity
// between blocks, so a provider that collects often allocates nothing once it has grown.
//
//   std::string block;                      // kept between snapshots
//   platform::internal::PerfBlockWriter w;  // likewise
//   w.Begin(block, "HOST1");
//   w.BeginObject(230, now, 10000000, counters);
//   uint64_t values[] = {1200, 42};
//   w.AddInstance("Idle", platform::PERF_NO_UNIQUE_ID, 0, 0, values);
//   w.EndObject();
//   w.Finish(times);
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/perfdata.h"

namespace platform::internal {

class PerfBlockWriter {
 public:
  // Starts a block in `out`: its old content goes, its capacity stays.
  void Begin(std::string& out, std::string_view systemName);
  // Opens an object and lays out its counter definitions.
  void BeginObject(DWORD titleIndex, int64_t perfTime, int64_t perfFreq, std::span<const PerfCounterSpec> counters);
  // One instance and its counter block; missing values are 0.
  void AddInstance(std::string_view name, LONG uniqueId, DWORD parentObject, DWORD parentInstance,
                   std::span<const uint64_t> values);
  // The one counter block of an object without instances.
  void SetNoInstanceValues(std::span<const uint64_t> values);
  void EndObject();
  // Writes the header; `times.systemName` is not read (Begin took the name).
  void Finish(const PerfBlockTimes& times);

 private:
  void PutValues(size_t at, std::span<const uint64_t> values);

  std::string* m_out = nullptr;
  std::u16string m_name;  // scratch for UTF-16 names
  size_t m_header = 0;
  DWORD m_nameBytes = 0;
  DWORD m_objects = 0;
  DWORD m_firstObject = 0;
  // The open object.
  size_t m_start = 0;
  size_t m_definition = 0;
  DWORD m_titleIndex = 0;
  int64_t m_perfTime = 0;
  int64_t m_perfFreq = 0;
  LONG m_instances = 0;
  DWORD m_blockLen = 0;
  std::vector<PerfCounterSpec> m_counters;
  std::vector<DWORD> m_offsets;
};

}  // namespace platform::internal
