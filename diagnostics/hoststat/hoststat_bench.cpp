// The /proc provider building the Thread object of a process with 1,000 threads, plus the
// PSS walk over it, beside a plain read of the same /proc task files. Goal: at least half
// the plain read's speed.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/hoststat/hoststat.h"
#include "platform/perfdata_proc.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"

namespace {

struct Threads {
  platform::ProcessHandle process;
  vxtest::TempDir dir;
  Threads() {
    platform::ProcessOptions opt;
    opt.stdoutFile = (dir / "out").string();
    platform::CreateProcessArgv({vxtest::ProgramPath("threadwait").string(), "1000", "600"}, opt, process);
    for (int i = 0; i < 4000 && vxtest::ReadFile(dir / "out").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Threads() { process.Terminate(0); }
};

Threads& Double() {
  static Threads t;
  return t;
}

void BM_ProcProviderThreadObjectAndPssWalk(benchmark::State& state) {
  pid_t pid = pid_t(Double().process.Id());
  platform::ProcPerfProvider provider({pid});
  HoststatIndexes ix;
  ix.processorTime = platform::PERF_TITLE_PROCESSOR_TIME;
  ix.elapsedTime = platform::PERF_TITLE_ELAPSED_TIME;
  ix.idThread = platform::PERF_TITLE_ID_THREAD;
  std::string block;
  for (auto _ : state) {
    provider.Collect({platform::PERF_TITLE_THREAD}, false, block);
    PerfBlock view(block.data(), block.size());
    PerfObjectRef thread;
    view.FindObject(platform::PERF_TITLE_THREAD, thread);
    // An id no thread has: the walk visits every instance and prints nothing.
    benchmark::DoNotOptimize(GetTSS(view, thread, ix, {1}));
  }
}
BENCHMARK(BM_ProcProviderThreadObjectAndPssWalk)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PlainReadOfTaskFiles(benchmark::State& state) {
  std::string task = "/proc/" + std::to_string(Double().process.Id()) + "/task";
  char buf[1024];
  for (auto _ : state) {
    size_t bytes = 0;
    DIR* d = ::opendir(task.c_str());
    while (dirent* e = d ? ::readdir(d) : nullptr) {
      if (e->d_name[0] == '.') continue;
      std::string path = task + "/" + e->d_name + "/stat";
      int fd = ::open(path.c_str(), O_RDONLY);
      if (fd < 0) continue;
      ssize_t n = ::read(fd, buf, sizeof buf);
      ::close(fd);
      bytes += n > 0 ? size_t(n) : 0;
    }
    if (d) ::closedir(d);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlainReadOfTaskFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
