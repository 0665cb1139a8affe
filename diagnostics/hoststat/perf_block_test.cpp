// The data-block walker: a good block read back, and the fuzz target's corpus: every
// truncation and every 32-bit field set to hostile values, walked without reading past the
// buffer (the sanitizer build checks that) and reported as damaged where it does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "diagnostics/hoststat/perf_block.h"

using namespace platform;

namespace {

std::string GoodBlock() {
  PerfObjectData p;
  p.titleIndex = 230;
  p.perfTime = 99;
  p.counters = {{6, PERF_100NSEC_TIMER, 8}, {784, PERF_COUNTER_RAWCOUNT, 4}};
  p.instances.push_back({"Idle", -1, 0, 0, {1000, 0}});
  p.instances.push_back({"server", -1, 0, 0, {2000, 44}});
  PerfObjectData t;
  t.titleIndex = 232;
  t.counters = {{804, PERF_COUNTER_RAWCOUNT, 4}};
  t.instances.push_back({"0", -1, 230, 1, {7}});
  PerfBlockTimes times;
  times.systemName = "HOST";
  return BuildPerfDataBlock({p, t}, times);
}

// Walks everything; the number of values read.
int WalkAll(const void* data, size_t size) {
  PerfBlock block(data, size);
  int values = 0;
  for (DWORD index : {230u, 232u}) {
    PerfObjectRef obj;
    if (block.FindObject(index, obj) != PerfBlock::kFound) continue;
    PerfCounterRef c;
    bool have = block.FindCounter(obj, index == 230 ? 6 : 804, c) == PerfBlock::kFound;
    PerfInstanceRef inst;
    for (auto r = block.FirstInstance(obj, inst); r == PerfBlock::kFound; r = block.NextInstance(obj, inst)) {
      uint64_t v = 0;
      if (have && block.ReadCounter(inst, c, v) == PerfBlock::kFound) ++values;
    }
  }
  return values;
}

TEST(PerfBlock, ReadsAGoodBlock) {
  std::string b = GoodBlock();
  PerfBlock block(b.data(), b.size());
  PerfObjectRef process;
  ASSERT_EQ(block.FindObject(230, process), PerfBlock::kFound);
  EXPECT_EQ(process.header.PerfTime, 99);
  PerfCounterRef id;
  ASSERT_EQ(block.FindCounter(process, 784, id), PerfBlock::kFound);
  EXPECT_EQ(block.FindCounter(process, 999, id), PerfBlock::kNotFound);
  block.FindCounter(process, 784, id);
  PerfInstanceRef inst;
  ASSERT_EQ(block.FirstInstance(process, inst), PerfBlock::kFound);
  EXPECT_EQ(inst.name, "Idle");
  ASSERT_EQ(block.NextInstance(process, inst), PerfBlock::kFound);
  EXPECT_EQ(inst.name, "server");
  uint64_t v = 0;
  ASSERT_EQ(block.ReadCounter(inst, id, v), PerfBlock::kFound);
  EXPECT_EQ(v, 44u);
  EXPECT_EQ(block.NextInstance(process, inst), PerfBlock::kNotFound);
  EXPECT_EQ(block.FindObject(2, process), PerfBlock::kNotFound);
  EXPECT_TRUE(block.error().empty());
  EXPECT_EQ(WalkAll(b.data(), b.size()), 3);
}

TEST(PerfBlock, TruncatedBlocksAreDamagedNeverOverread) {
  std::string b = GoodBlock();
  for (size_t len = 0; len < b.size(); ++len) {
    // A private copy of exactly len bytes, so that a read past it is a sanitizer fault.
    std::vector<uint8_t> cut(b.begin(), b.begin() + long(len));
    WalkAll(cut.data(), cut.size());
    PerfBlock block(cut.data(), cut.size());
    EXPECT_FALSE(block.error().empty()) << len;
  }
}

TEST(PerfBlock, HostileFieldsAreCaught) {
  std::string b = GoodBlock();
  const uint32_t hostile[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, uint32_t(b.size()), uint32_t(b.size() - 4)};
  for (size_t off = 0; off + 4 <= b.size(); off += 4) {
    for (uint32_t v : hostile) {
      std::vector<uint8_t> m(b.begin(), b.end());
      std::memcpy(m.data() + off, &v, 4);
      WalkAll(m.data(), m.size());
    }
  }
}

}  // namespace
