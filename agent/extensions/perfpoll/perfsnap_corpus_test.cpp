// The fuzz target's checks over a small corpus: fixture blocks cut at every few bytes and
// with their lengths and offsets changed, as the fuzzer starts from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/perfdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(PerfSnapshotCorpus, ViewsStayInsideTheBlock) {
  using namespace platform;
  PerfObjectData proc;
  proc.titleIndex = 230;
  proc.counters = {{6, PERF_100NSEC_TIMER, 8}, {180, PERF_COUNTER_RAWCOUNT, 4}};
  proc.instances.push_back({"Idle", -1, 0, 0, {1, 2}});
  proc.instances.push_back({"x", -1, 0, 0, {3, 4}});
  PerfObjectData sys;
  sys.titleIndex = 2;
  sys.counters = {{6, PERF_COUNTER_RAWCOUNT, 4}};
  sys.noInstances = true;
  sys.values = {5};
  std::string block = BuildPerfDataBlock({proc, sys}, PerfBlockTimes{});
  std::vector<std::string> corpus;
  for (size_t cut = 0; cut <= block.size(); cut += 7) corpus.push_back(block.substr(0, cut));
  // Every 32-bit word in turn set to a large value, to zero and to one.
  for (size_t at = 0; at + 4 <= block.size(); at += 4)
    for (uint32_t v : {0u, 1u, 0x7FFFFFF8u}) {
      std::string b = block;
      memcpy(b.data() + at, &v, 4);
      corpus.push_back(b);
    }
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
