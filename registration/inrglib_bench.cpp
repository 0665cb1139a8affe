// A product file of 1,000 [Local Settings] values and 20 services applied through the loaded
// library: the first run on a fresh computer, and a second run that finds everything in place.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/library.h"
#include "tests/support/test_root.h"
#include "registration/inrglib.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

// Binds DllRun once per process: the function-local static is set up on the first call only, so
// later calls reuse the same pointer. A failed load or lookup leaves it null for every later call,
// which both benchmarks check before timing anything.
PFN_DllRun Run() {
  static PFN_DllRun run = [] {
    HMODULE lib = LoadLibrary("INRGLIB.DLL");
    return lib ? reinterpret_cast<PFN_DllRun>(GetProcAddress(lib, "DllRun")) : nullptr;
  }();
  return run;
}

// Odd indexes give typed DWORD entries and even ones text, for example Value1=7.TYPE=REG_DWORD and
// Value0=text of value 0. That yields 500 of each kind.
void WriteProduct(const fs::path& file) {
  std::ostringstream out;
  out << "[Identity]\nVrxProd=YBM\nVrxVers=V1\nVrxTask=Bench\nVrxDesc=Benchmark product\n\n[Local Settings]\n";
  for (int i = 0; i < 1000; ++i) {
    if (i % 2)
      out << "Value" << i << "=" << i * 7 << ".TYPE=REG_DWORD\n";
    else
      out << "Value" << i << "=text of value " << i << "\n";
  }
  out << "\n[Services]\n";
  for (int i = 0; i < 20; ++i) out << "Add=Svc" << i << "\n";
  // Only Svc0 has no Depend line, because the ternary gives "" when i is 0. The other 19 services
  // all depend on InrgBench0.
  for (int i = 0; i < 20; ++i)
    out << "\n[Svc" << i << "]\nName=InrgBench" << i << "\nService=testsvc -n " << i
        << "\nPath=C:\\bin\nStart=Demand\n" << (i ? "Depend=InrgBench0\n" : "");
  vxtest::WriteFile(file, out.str());
}

// Each instance is a new private root. Its work folder becomes current, so the relative name
// "bench" passed to DllRun is looked up there.
struct Computer {
  Computer() {
    work = root.path() / "work";
    fs::create_directories(work);
    WriteProduct(work / "bench.ini");
    fs::current_path(work);
  }
  vxtest::TestRoot root;
  fs::path work;
};

// Only the run is timed. Building the root beforehand and destroying it afterwards happen with
// timing paused, so each of the 5 iterations runs against a fresh computer.
void BM_FirstRun(benchmark::State& state) {
  if (!Run()) return state.SkipWithError("libinrglib.so not found");
  for (auto _ : state) {
    state.PauseTiming();
    auto computer = std::make_unique<Computer>();
    state.ResumeTiming();
    if (Run()("bench", "", 0, 0) != 0) state.SkipWithError("run failed");
    state.PauseTiming();
    computer.reset();
    state.ResumeTiming();
  }
}

// The untimed first run defines everything. Each of the 10 timed runs then finds the same values
// and services already present.
void BM_UnchangedSecondRun(benchmark::State& state) {
  if (!Run()) return state.SkipWithError("libinrglib.so not found");
  Computer computer;
  if (Run()("bench", "", 0, 0) != 0) return state.SkipWithError("first run failed");
  for (auto _ : state)
    if (Run()("bench", "", 0, 0) != 0) state.SkipWithError("run failed");
}

}  // namespace

BENCHMARK(BM_FirstRun)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnchangedSecondRun)->Unit(benchmark::kMillisecond)->Iterations(10);

// The goals are only printed here; nothing compares the measured times against them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("1,000 values and 20 services; goals: first run <= 300 ms, unchanged second run <= 150 ms\n");
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
