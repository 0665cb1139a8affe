// Cost of a traced function whose classes are off (the common case) and of a written line,
// and trace lines to a real file beside a buffered fprintf of the same lines.
#include <benchmark/benchmark.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "runtime/yrs/ras1.h"
#include "tests/support/temp_dir.h"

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

int TracedLine(int x) {
  RAS1_ENTRY("TracedLine");
  RAS1_LINE(RAS1_DETAIL, "request %d for node %s done, status %d", x, "Primary:HOST01:NT", x & 7);
  return x;
}

void BM_TraceLinesToFile(benchmark::State& state) {
  vxtest::TempDir dir("ras1bench");
  std::string file = (dir / "trace.log").string();
  yrs::SetTraceLevel("ERROR DETAIL > " + file);
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TracedLine(++i));
  yrs::SetTraceLevel("ERROR");  // closes (and flushes) the file
  state.SetBytesProcessed(int64_t(std::filesystem::file_size(file)));
}
BENCHMARK(BM_TraceLinesToFile);

// The same line, fields and all, written by fprintf to a buffered stream (the thread id
// taken once, as the trace keeps it).
void BM_FprintfSameLinesToFile(benchmark::State& state) {
  vxtest::TempDir dir("ras1bench");
  std::string file = (dir / "fprintf.log").string();
  FILE* f = fopen(file.c_str(), "a");
  const unsigned long tid = static_cast<unsigned long>(::syscall(SYS_gettid)) & 0xFFFFFFFFul;
  int i = 0;
  for (auto _ : state) {
    ++i;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm t;
    gmtime_r(&now.tv_sec, &t);
    fprintf(f, "%04d-%02d-%02d %02d:%02d:%02d.%03ld %08lX %s %s %d TEXT request %d for node %s done, status %d\n",
            t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, long(now.tv_nsec / 1000000),
            tid, "yrsbench", "TracedLine", __LINE__, i,
            "Primary:HOST01:NT", i & 7);
  }
  fclose(f);
  state.SetBytesProcessed(int64_t(std::filesystem::file_size(file)));
}
BENCHMARK(BM_FprintfSameLinesToFile);

}  // namespace

BENCHMARK_MAIN();
