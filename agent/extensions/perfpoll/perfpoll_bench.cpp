// Cost per counter of one sampling cycle (snapshot, rows, the row copy of SampleData) on the
// /proc provider, beside reading and parsing the same /proc figures directly: each process's
// CPU time and working set.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/extensions/perfpoll/perfname.h"
#include "agent/extensions/perfpoll/perfsnap.h"
#include "agent/extensions/perfpoll/perftree.h"
#include "agent/extensions/perfpoll/sample.h"

namespace {

// Setup runs once, outside the timing: a "Global" snapshot builds the tree that maps names to
// numbers for ConvertNamesToNumbers. Each timed pass takes a new snapshot, feeds the first object
// to the sample and copies the rows out.
void BM_SamplingCycle(benchmark::State& state) {
  CPerfName names(nullptr);
  CPerfSnapshot snap(&names, nullptr, 0, 0);
  snap.TakeSnapshot("Global");
  CPerfObjectTree tree(&names, &snap);
  CSample sample(0);
  // The description strings are passed as they stand, and the unused slots are null.
  const char* s[8] = {"2 x 1 Process(2 % Processor Time,Working Set)", "16 8 4", "0 8", "1 1", "100 2",
                      nullptr, nullptr, nullptr};
  sample.ProcessRawSampleDescription(s);
  sample.ConvertNamesToNumbers(&tree, &names);
  // A 1 MiB row buffer whose size goes to Ennunciate as its limit.
  std::vector<uint8_t> rows(1 << 20);
  int64_t counters = 0;
  for (auto _ : state) {
    snap.TakeSnapshot("230");
    CPerfObjectList objects(&snap, &names);
    std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject());
    if (o) sample.ProcessObject(o.get(), &snap);
    sample.Lock();
    sample.Ennunciate(rows.data(), long(rows.size()), 1);
    sample.Unlock();
    // Two counters per row, matching the two counter names in the description, so items per second
    // compare with the peer benchmark.
    counters += int64_t(sample.RowCount()) * 2;
  }
  state.SetItemsProcessed(counters);
  state.SetLabel("counters");
}

// Peer measurement: reads the first line of /proc/stat, then parses utime, stime and rss from the
// stat file of each numeric /proc entry.
void BM_DirectProcRead(benchmark::State& state) {
  int64_t counters = 0;
  char line[4096];
  for (auto _ : state) {
    if (FILE* f = fopen("/proc/stat", "r")) {
      if (fgets(line, sizeof line, f)) benchmark::DoNotOptimize(strtoull(line + 4, nullptr, 10));
      fclose(f);
    }
    DIR* d = opendir("/proc");
    while (dirent* e = d ? readdir(d) : nullptr) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
      std::string path = std::string("/proc/") + e->d_name + "/stat";
      FILE* f = fopen(path.c_str(), "r");
      if (!f) continue;
      if (fgets(line, sizeof line, f)) {
        unsigned long long utime = 0, stime = 0;
        long rss = 0;
        // The command name in parentheses may contain spaces or ')', so parsing starts after the
        // last ')'; p + 2 skips the ") " before the state field.
        const char* p = strrchr(line, ')');
        // Per proc(5), the pattern skips fields 3 to 13 to read utime and stime (fields 14 and
        // 15), then skips fields 16 to 23 to read rss (field 24).
        if (p && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %*d %*d %*d %*d %*u %*u %ld",
                        &utime, &stime, &rss) == 3) {
          benchmark::DoNotOptimize(utime + stime + rss);
          // Two per process, as in BM_SamplingCycle.
          counters += 2;
        }
      }
      fclose(f);
    }
    if (d) closedir(d);
  }
  state.SetItemsProcessed(counters);
  state.SetLabel("counters (peer: direct /proc read)");
}

// The provider's share of a cycle: the snapshot alone.
void BM_SnapshotOnly(benchmark::State& state) {
  // Times only the snapshot and the first object; counters are instances times two, so the rate
  // lines up with the other two benchmarks.
  CPerfName names(nullptr);
  CPerfSnapshot snap(&names, nullptr, 0, 0);
  int64_t counters = 0;
  for (auto _ : state) {
    snap.TakeSnapshot("230");
    CPerfObjectList objects(&snap, &names);
    std::unique_ptr<CPerfObject> o(objects.GetFirstPerfObject());
    if (o) counters += int64_t(o->Object()->NumInstances) * 2;
  }
  state.SetItemsProcessed(counters);
  state.SetLabel("counters (snapshot alone)");
}

BENCHMARK(BM_SamplingCycle);
BENCHMARK(BM_SnapshotOnly);
BENCHMARK(BM_DirectProcRead);

}  // namespace

BENCHMARK_MAIN();
