// Cost of a traced function whose classes are off (the common case) and of a written line.
#include <benchmark/benchmark.h>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("yrsbench");

namespace {

int Traced(int x) {
  RAS1_ENTRY("Traced");
  RAS1_ENTER();
  RAS1_LINE(RAS1_DETAIL, "detail %d", x);
  RAS1_EXIT(x);
  return x;
}

void BM_TracedFunctionClassesOff(benchmark::State& state) {
  yrs::SetTraceLevel("ERROR");
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(Traced(++i));
}
BENCHMARK(BM_TracedFunctionClassesOff);

void BM_TracedFunctionFlowAndDetailToCapture(benchmark::State& state) {
  yrs::SetTraceLevel("ERROR FLOW DETAIL");
  yrs::TraceCapture cap;
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Traced(++i));
    if ((i & 1023) == 0) cap.Clear();
  }
  yrs::SetTraceLevel("ERROR");
}
BENCHMARK(BM_TracedFunctionFlowAndDetailToCapture);

}  // namespace

BENCHMARK_MAIN();
