// Messages per second into the message file, beside fprintf and fflush of the same lines.
// Goal: at least half of the plain writes' rate.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "diagnostics/collector/collector.h"
#include "diagnostics/collector/internal/coll_state.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

void BM_CollLogMessage(benchmark::State& state) {
  vxtest::TestRoot root;
  vxtest::ScopedEnv wrap("COLL_WRAPLINES", "0");
  coll_internal::ResetState();
  std::filesystem::create_directories(root.Drive('C') / "log");
  coll_open_outfile("C:\\log\\bench.out");
  int i = 0;
  for (auto _ : state) {
    coll_log_message(nullptr, "coll_log_bench.cpp", 30, "ip", "bch0001", "Collected %d rows from server %s\n", ++i,
                     "S1");
  }
  state.SetItemsProcessed(state.iterations());
  coll_internal::ResetState();
}
BENCHMARK(BM_CollLogMessage);

void BM_FprintfFflush(benchmark::State& state) {
  vxtest::TempDir dir;
  FILE* f = std::fopen((dir / "plain.out").c_str(), "w");
  int i = 0;
  for (auto _ : state) {
    std::fprintf(f, "BCH0001I COLL_LOG_BENCH(30) Collected %d rows from server %s\r\n", ++i, "S1");
    std::fflush(f);
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FprintfFflush);

}  // namespace

BENCHMARK_MAIN();
