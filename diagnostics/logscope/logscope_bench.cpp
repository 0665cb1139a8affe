// A generated raw trace log of 100 MB and 1 GB converted and indexed, beside `wc -l` of the
// same file in the same run. Goal: at least 0.8 of its speed. The peak memory of the
// conversion, of a view's segment load and of the tree build, each run in a child process
// of its own, are reported as counters: the conversion's stays flat, the view's follows
// the segment shown, the tree's grows with the calls.
//
// Two figures beside them part the conversion's time: the same lines converted and indexed
// with nothing written, and the copy's bytes alone written and synced (the disk's share,
// which no conversion can go below).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "diagnostics/logscope/call_tree.h"
#include "diagnostics/logscope/copy_converter.h"
#include "diagnostics/logscope/line_reader.h"
#include "diagnostics/logscope/log_conversion.h"
#include "diagnostics/logscope/log_text.h"
#include "platform/file.h"
#include "platform/process.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

vxtest::TempDir& Dir() {
  static vxtest::TempDir dir("logscope-bench");
  return dir;
}

// Calls three deep among 40 functions, a text line in each, a new second every 2000 lines.
std::string Generate(int64_t bytes) {
  std::string path = (Dir() / ("raw" + std::to_string(bytes / kMiB) + ".log")).string();
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return path;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  std::string block;
  int64_t written = 0;
  unsigned long second = 0x6553F100, line = 0;
  char buf[256];
  while (written < bytes) {
    for (int depth = 0; depth < 3; ++depth) {
      int fn = int((line / 7 + depth) % 40);
      int n = std::snprintf(buf, sizeof buf, "(%08lX.%03lu-00001F2A:unit%02d,%d,\"Function%02d\") Entry\n", second,
                            line % 1000, fn % 8, 100 + depth, fn);
      block.append(buf, size_t(n));
      n = std::snprintf(buf, sizeof buf, "(%08lX.%03lu-00001F2A:unit%02d,%d,\"Function%02d\") working on item %lu\n",
                        second, line % 1000, fn % 8, 110 + depth, fn, line);
      block.append(buf, size_t(n));
      line += 2;
    }
    for (int depth = 2; depth >= 0; --depth) {
      int fn = int((line / 7 + depth) % 40);
      int n = std::snprintf(buf, sizeof buf, "(%08lX.%03lu-00001F2A:unit%02d,%d,\"Function%02d\") Exit rc=0\n", second,
                            line % 1000, fn % 8, 120 + depth, fn);
      block.append(buf, size_t(n));
      ++line;
    }
    if (line % 2000 < 9) ++second;
    if (block.size() > size_t(kMiB)) {
      std::fwrite(block.data(), 1, block.size(), f);
      written += int64_t(block.size());
      block.clear();
    }
  }
  std::fclose(f);
  return path;
}

// Peak resident memory (MiB) of `work` run in a child process.
double PeakMiB(const std::function<void()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_ConvertAndIndex(benchmark::State& state) {
  std::string raw = Generate(state.range(0) * kMiB);
  std::string copy = (Dir() / "copy.log").string();
  uint64_t size = 0;
  platform::GetFileSize(raw, size);
  for (auto _ : state) {
    logscope::TraceLogIndex index;
    std::string error;
    if (!logscope::ConvertTraceLog(raw, copy, index, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(index.stamps.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["peak_conversion_MiB"] = PeakMiB([&] {
    logscope::TraceLogIndex index;
    logscope::ConvertTraceLog(raw, copy, index, nullptr);
  });
  state.counters["peak_segment_view_MiB"] = PeakMiB([&] {
    logscope::TraceLogIndex index;
    std::string text;
    logscope::ReadSegment(copy, 0, int64_t(logscope::kWholeLoadLimit), 4096, &text);
  });
  state.counters["peak_tree_MiB"] = PeakMiB([&] {
    logscope::LineReader in;
    in.Open(copy);
    logscope::CallTreeBuilder builder;
    for (std::string_view line; in.Next(&line);) builder.Add(line);
    benchmark::DoNotOptimize(builder.Finish().items.size());
  });
}
BENCHMARK(BM_ConvertAndIndex)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The raw log converted and indexed, its copy's blocks dropped; the copy's size.
int64_t ConvertWithoutWriting(const std::string& raw) {
  logscope::TraceLogIndex index;
  logscope::LineReader in;
  in.Open(raw);
  logscope::CopyConverter conv(index, [](std::string_view block) {
    benchmark::DoNotOptimize(block.data());
    return DWORD(ERROR_SUCCESS);
  });
  for (std::string_view line; in.Next(&line);) conv.Line(line);
  conv.Finish();
  benchmark::DoNotOptimize(index.stamps.size());
  return conv.Position();
}

void BM_ConvertWithoutWriting(benchmark::State& state) {
  std::string raw = Generate(state.range(0) * kMiB);
  uint64_t size = 0;
  platform::GetFileSize(raw, size);
  int64_t copySize = 0;
  for (auto _ : state) copySize = ConvertWithoutWriting(raw);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
  state.counters["copy_MiB"] = double(copySize) / double(kMiB);
}
BENCHMARK(BM_ConvertWithoutWriting)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The copy's bytes written in the conversion's blocks and synced; the bytes counted are
// the raw log's, so the figure compares with the others.
void BM_WriteAndSyncCopy(benchmark::State& state) {
  std::string raw = Generate(state.range(0) * kMiB);
  uint64_t size = 0;
  platform::GetFileSize(raw, size);
  uint64_t copySize = uint64_t(ConvertWithoutWriting(raw));
  std::string block(logscope::CopyConverter::kBlock, 'x');
  std::string path = (Dir() / "written.log").string();
  for (auto _ : state) {
    platform::File out;
    out.Create(path);
    for (uint64_t done = 0; done < copySize; done += block.size())
      out.Write(std::string_view(block).substr(0, size_t(std::min<uint64_t>(block.size(), copySize - done))));
    out.Sync();
    out.Close();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_WriteAndSyncCopy)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_WcLines(benchmark::State& state) {
  std::string raw = Generate(state.range(0) * kMiB);
  uint64_t size = 0;
  platform::GetFileSize(raw, size);
  platform::ProcessOptions quiet;
  quiet.stdoutFile = "/dev/null";
  for (auto _ : state) platform::RunAndWait("wc -l \"" + raw + "\"", quiet);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_WcLines)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
