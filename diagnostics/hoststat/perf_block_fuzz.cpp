// libFuzzer entry: random data blocks through the walker, every object, counter and instance.
#include <cstddef>
#include <cstdint>

#include "diagnostics/hoststat/perf_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PerfBlock block(data, size);
  // Tries three object indexes and counter 6 in each one.
  for (DWORD index : {230u, 232u, 2u}) {
    PerfObjectRef object;
    if (block.FindObject(index, object) != PerfBlock::kFound) continue;
    PerfCounterRef counter;
    bool haveCounter = block.FindCounter(object, 6, counter) == PerfBlock::kFound;
    PerfInstanceRef inst;
    // Walks every instance and ignores each result, because only staying inside the input matters
    // here.
    for (auto r = block.FirstInstance(object, inst); r == PerfBlock::kFound; r = block.NextInstance(object, inst)) {
      uint64_t v = 0;
      if (haveCounter) block.ReadCounter(inst, counter, v);
    }
  }
  return 0;
}
