// The base library's containers and pool beside their standard peers, in one program:
// list append/remove-first against std::list<void*> under a std::mutex, MemPool against
// malloc/free, OrderedArray look-up against std::map for 10,000 string keys.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>

#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "agent/messaging/ygtbulst.h"
#include "agent/messaging/ygtbumem.h"
#include "agent/messaging/ygtbuoar.h"
#include "agent/messaging/ygtbustr.h"

namespace {

// Each iteration does 64 operations of each kind, and that count is what SetItemsProcessed
// reports.
constexpr int kBatch = 64;
constexpr int kKeys = 10000;

// Equal appends and removals leave the list empty between iterations. One pointer is appended each
// time, and its value does not matter.
void LinkedListAppendRemoveFirst(benchmark::State& state) {
  LinkedList list;  // with its own lock, as the framework uses it
  void* v = &list;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) list.AppendEntry(v);
    // DoNotOptimize keeps each removal from being elided.
    for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(list.RemoveFirst());
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(LinkedListAppendRemoveFirst);

// Locks on every operation, to match a list that takes its lock in each call.
void StdListUnderMutex(benchmark::State& state) {
  std::list<void*> list;
  std::mutex m;
  void* v = &list;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      std::lock_guard l(m);
      list.push_back(v);
    }
    for (int i = 0; i < kBatch; ++i) {
      std::lock_guard l(m);
      benchmark::DoNotOptimize(list.front());
      list.pop_front();
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(StdListUnderMutex);

void MemPoolAllocFree(benchmark::State& state) {
  MemPool pool(32, 400);
  void* held[kBatch];
  for (auto _ : state) {
    // All 64 blocks are held at once before any is returned.
    for (auto& p : held) p = pool.alloc();
    for (auto& p : held) pool.unalloc(p);
    // Makes the pool's writes observable so the loop is not dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(MemPoolAllocFree);

void MallocFree(benchmark::State& state) {
  void* held[kBatch];
  for (auto _ : state) {
    for (auto& p : held) {
      p = malloc(32);
      // Keeps the malloc and free pair from being optimized away.
      benchmark::DoNotOptimize(p);
    }
    for (auto& p : held) free(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(MallocFree);

// Since 7919 is odd and not a multiple of 5, i * 7919 % 10000 takes each value from 0 to 9999
// once. That gives 10,000 distinct keys in scrambled order, e.g. i = 2 gives node05838.
std::vector<std::string> Keys() {
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) {
    char k[32];
    snprintf(k, sizeof k, "node%05d:ip.pipe", (i * 7919) % kKeys);
    keys.push_back(k);
  }
  return keys;
}

void OrderedArrayFind(benchmark::State& state) {
  std::vector<std::string> keys = Keys();
  // The array stores pointers into keys, which is declared first and so outlives it.
  OrderedArray array(VXAGF_strcmp, 50);
  for (auto& k : keys) array.AddEntry(k.data(), k.data());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(array.FindEntry(keys[i].data()));
    // Look-ups cycle through every key in generation order.
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OrderedArrayFind);

void StdMapFind(benchmark::State& state) {
  std::vector<std::string> keys = Keys();
  std::map<std::string, const char*> map;
  // The map copies the keys, and each value points at the vector's string.
  for (auto& k : keys) map.emplace(k, k.data());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(StdMapFind);

}  // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
