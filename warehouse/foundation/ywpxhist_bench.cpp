// Rows per second from a history file through the export loop into the text exporter:
// 1 million rows of 200 bytes, in the native and the character output format.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_root.h"
#include "warehouse/foundation/ywpxcnfg.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxhist.h"
#include "warehouse/foundation/ywpxtext.h"
#include "tests/support/files.h"

namespace {

// 200 bytes is the largest offset + length in the metafile below: TEXT at 24 + 176.
constexpr int kRows = 1000000;
constexpr int kRowLength = 200;

// A function-local static builds the folder, the attribute file, the metafile and the million-row
// history file once, before any timing starts.
struct Setup {
  vxtest::TestRoot root;
  std::filesystem::path dir = root.path() / "hist";
  Setup() {
    std::filesystem::create_directories(dir);
    setenv("VXAGF_HIST_DIR", dir.c_str(), 1);
    // The limit is far above kRows, and each iteration must export exactly kRows rows.
    setenv("YWP_EXPORTLIMIT", "2000000", 1);
    std::string attr = (root.path() / "attrlib").string();
    std::filesystem::create_directories(attr);
    vxtest::WriteFile(attr + "/bench.atr",
                      "name Bench_Table.SAMPLES\ntabl BENCH\ncolu SAMPLES\nentr\n"
                      "name Bench_Table.Value\ncolu VALUE\nentr\nname Bench_Table.Text\ncolu TEXT\n");
    setenv("ATTRLIB", attr.c_str(), 1);
    vxtest::WriteFile(dir / "BENCH.hdr",
                      "BENCH.WRITETIME(char,0,16)\tBENCH.SAMPLES(int,16,4)\t"
                      "BENCH.VALUE(long,20,4)\tBENCH.TEXT(char,24,176)\n");
    std::string rows;
    std::string row(kRowLength, 'x');
    for (int i = 0; i < kRows; ++i) {
      char ts[17];
      // Row i is at i milliseconds after a fixed 7-character prefix; i = 3723456 gives hour 1,
      // minute 2, second 3 and ms 456, so "1231114010203456".
      snprintf(ts, sizeof ts, "1231114%02d%02d%02d%03d", (i / 3600000) % 24, (i / 60000) % 60, (i / 1000) % 60, i % 1000);
      memcpy(row.data(), ts, 16);
      uint32_t samples = 0;
      int32_t value = i;
      // SAMPLES is 0 and VALUE is i, both in native byte order.
      memcpy(row.data() + 16, &samples, 4);
      memcpy(row.data() + 20, &value, 4);
      rows += row;
    }
    vxtest::WriteFile(dir / "BENCH", rows);
    initGlobalParms(nullptr);
  }
};

Setup& Files() {
  static Setup s;
  return s;
}

void BM_ExportLoop(benchmark::State& state) {
  Setup& s = Files();
  int format = static_cast<int>(state.range(0));
  long rows = 0;
  for (auto _ : state) {
    // Untimed: the configuration is reset and the progress file removed, so each iteration starts
    // with no progress and all rows count as new.
    state.PauseTiming();
    termConfigurationMgr();
    std::filesystem::remove(s.dir / "ywpexp.cfg");
    state.ResumeTiming();
    VXTextExporter exporter(nullptr, false);
    VXHistorySource source(nullptr);
    source.initInstance();
    // Rename "NO" leaves the history file untrimmed, so each iteration reads the same million
    // rows.
    source.specifyConnectionParameters("BENCH", nullptr, "NO", nullptr, nullptr, nullptr);
    int exported = 0;
    if (exporter.driveExport(&source, format, &exported) != 0 || exported != kRows) {
      state.SkipWithError("export failed");
      break;
    }
    source.endSession();
    rows += exported;
  }
  // kIsRate divides the row total by the elapsed time, which gives rows per second.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
  state.SetLabel(format == 2 ? "native" : "character");
}

}  // namespace

// Format 2 is native output and 1 is character output; each runs three iterations.
BENCHMARK(BM_ExportLoop)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
