// Registry speed: a value query on an open key, and 10,000 value writes in one transaction.
// Prints the medians; the goals are 10 us for the query and 100 ms for the transaction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

// The key holds 100 string values so the timed query looks one up among many. Only RegQueryValueEx
// is inside the timed loop, and the 256-byte buffer easily holds "some setting text 42" with its
// NUL.
void BM_QueryValueOnOpenKey(benchmark::State& state) {
  vxtest::TestRoot root;
  RegKey key;
  key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Bench");
  for (int i = 0; i < 100; ++i) key.SetString("Value" + std::to_string(i), "some setting text " + std::to_string(i));
  BYTE buf[256];
  for (auto _ : state) {
    // Reset on every pass because the query overwrites size with the length of the data it
    // returned.
    DWORD size = sizeof buf, type = 0;
    LONG rc = RegQueryValueEx(key.get(), "Value42", nullptr, &type, buf, &size);
    benchmark::DoNotOptimize(rc);
  }
}
BENCHMARK(BM_QueryValueOnOpenKey)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

// The names are built once, outside the timed loop, so only the writes and the commit are
// measured. The first pass creates Item0 to Item9999 and later passes overwrite them.
void BM_Transaction10000Writes(benchmark::State& state) {
  vxtest::TestRoot root;
  RegKey key;
  key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Batch");
  std::vector<std::string> names;
  for (int i = 0; i < 10000; ++i) names.push_back("Item" + std::to_string(i));
  DWORD round = 0;
  for (auto _ : state) {
    // A new round number on each pass means every write stores a value that differs from the one
    // already there.
    ++round;
    RegTransaction tx(key.get());
    for (const std::string& n : names) key.SetDword(n, round);
    // The transaction object is destroyed at the end of each pass, after its Commit.
    tx.Commit();
  }
}
BENCHMARK(BM_Transaction10000Writes)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// A single durable write (its own commit), for comparison.
void BM_SingleSetValue(benchmark::State& state) {
  vxtest::TestRoot root;
  RegKey key;
  key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Single");
  DWORD n = 0;
  // Each write runs without a transaction, so each one is its own commit.
  for (auto _ : state) key.SetDword("Counter", ++n);
}
BENCHMARK(BM_SingleSetValue)->Unit(benchmark::kMicrosecond);

// Takes a copy and sorts it, then returns the middle element. The callers pass odd counts (20,001
// and 9), so this is an exact sample; for 9 it is index 4.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The two goal figures, measured directly and printed in one line each.
void PrintGoals() {
  using Clock = std::chrono::steady_clock;
  vxtest::TestRoot root;
  RegKey key;
  key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Goals");
  key.SetString("Value", "some setting text");
  BYTE buf[256];
  std::vector<double> queries;
  // Each query is timed on its own, so the clock reads fall inside every sample.
  for (int i = 0; i < 20001; ++i) {
    DWORD size = sizeof buf;
    auto t0 = Clock::now();
    RegQueryValueEx(key.get(), "Value", nullptr, nullptr, buf, &size);
    queries.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  std::vector<double> batches;
  for (int r = 0; r < 9; ++r) {
    auto t0 = Clock::now();
    RegTransaction tx(key.get());
    // Unlike the benchmark, the names are formatted inside the timed batch. Round 0 creates the
    // 10,000 values in the fresh Goals key, and later rounds overwrite them.
    for (int i = 0; i < 10000; ++i) key.SetDword("Item" + std::to_string(i), DWORD(r));
    tx.Commit();
    batches.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  std::printf("registry value query on an open key: median %.2f us (goal <= 10 us)\n", Median(queries));
  std::printf("registry transaction of 10,000 value writes: median %.1f ms (goal <= 100 ms)\n", Median(batches));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // This runs after all registered benchmarks and uses its own TestRoot.
  PrintGoals();
  return 0;
}
