// The walker over the programs of this build's bin folder beside ldd on the same programs,
// in one run. Aim: the walker at least as fast as ldd.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "svcdesk/core/depwalk/mapped_file.h"
#include "svcdesk/core/depwalk/module_dependency_walker.h"
#include "tests/support/programs.h"

namespace {

namespace fs = std::filesystem;

// The list is built once, on the first call, and shared by both benchmarks. Only regular files
// that the classifier reports as ELF are kept. A folder that cannot be read gives an empty list
// instead of an exception.
const std::vector<std::string>& Programs() {
  static const std::vector<std::string> programs = [] {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(vxtest::ProgramDir(), ec)) {
      if (!e.is_regular_file()) continue;
      CExecutableFile f(e.path().c_str());
      if (f.GetStatus() == 0 && f.GetKind() == CExecutableFile::kElf) out.push_back(e.path().string());
    }
    return out;
  }();
  return programs;
}

void BM_Walker(benchmark::State& state) {
  size_t modules = 0;
  // Each iteration walks every program; the module counts are summed only so that the work is not
  // optimised away.
  for (auto _ : state)
    for (const std::string& p : Programs()) {
      CModuleDependencyWalker w(p.c_str());
      modules += size_t(w.GetModuleCount());
    }
  // The counter reports how many programs one iteration covers, so the two benchmarks can be
  // compared per program.
  state.counters["programs"] = double(Programs().size());
  benchmark::DoNotOptimize(modules);
}
BENCHMARK(BM_Walker)->Unit(benchmark::kMillisecond);

void BM_Ldd(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state)
    for (const std::string& p : Programs()) {
      // The program's output is read through a pipe with its error stream discarded, so each
      // iteration times the full run of every program.
      FILE* pipe = popen(("ldd '" + p + "' 2>/dev/null").c_str(), "r");
      // A program whose pipe cannot be opened is skipped, not counted as a failure.
      if (!pipe) continue;
      char buf[4096];
      // Reads until the end of the output; the byte total only keeps the reads from being removed
      // by the optimiser.
      for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) bytes += n;
      pclose(pipe);
    }
  state.counters["programs"] = double(Programs().size());
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_Ldd)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
