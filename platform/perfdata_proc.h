// The performance-data provider of a running Linux system, read from /proc:
//   Process (230): "Idle" first (the processors' idle time from /proc/stat, started at boot),
//                  then one instance per process: % Processor Time, Elapsed Time, ID Process,
//                  Working Set, Working Set Peak;
//   Thread (232):  one instance per thread of /proc/<pid>/task/*/stat, named by its ordinal
//                  in its process and linked to the process instance: % Processor Time,
//                  Elapsed Time, ID Process, ID Thread.
// Times are FILETIME ticks (100 ns since 1601, frequency 10,000,000); the Elapsed Time value
// is the start time, as Windows reports it. Each file is read once per block, with one read,
// into buffers the provider keeps; collections from several threads take turns. The stat and
// status files of each process stay open between collections, so that later ones read them
// again without opening them: at descriptor numbers from FD_SETSIZE up, where select() never
// looks, and no more than half of what the descriptor limit leaves there (none when the limit
// is 2 * FD_SETSIZE or lower).
//
//   platform::ProcPerfProvider procfs;
//   std::string block;
//   procfs.Collect({platform::PERF_TITLE_THREAD}, false, block);
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/perfdata.h"

namespace platform {

class ProcPerfProvider : public PerfDataProvider {
 public:
  ProcPerfProvider();
  // Reports only these processes (and Idle): a narrow view for measurements and tests.
  explicit ProcPerfProvider(std::vector<pid_t> only);
  ~ProcPerfProvider() override;

  std::vector<std::pair<DWORD, std::string>> Titles() override;
  DWORD ProcessorCount() override;
  DWORD Collect(const std::vector<DWORD>& indexes, bool all, std::string& block) override;

 private:
  struct Scratch;

  std::vector<pid_t> m_only;
  std::mutex m_mutex;  // over the scratch buffers
  std::unique_ptr<Scratch> m_scratch;
};

}  // namespace platform
