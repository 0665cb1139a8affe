// Rows per second of 500,000 history rows end to end (history file, whpclt, loopback RPC,
// ywpxport SERVER, PostgreSQL), beside the ODBC exporter writing the same rows from the same
// file directly (ywpxport ODBC HISTFILE=...), in one run. Goal: at least 0.7 of the direct
// figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/process.h"
#include "runtime/ynw/test_util.h"
#include "tests/support/scoped.h"
#include "warehouse/client/ywpcapi.h"
#include "warehouse/server/whtestdb.h"

namespace {

constexpr int kRows = 500000;

struct Setup {
  whtest::Warehouse pg;
  std::filesystem::path hist;
  std::string why;
  bool ok = false;
  Setup() {
    whtest::Root();
    pg = whtest::PostgresWarehouse("benchdw", &why);
    if (pg.name.empty()) return;
    hist = whtest::HistDir() / "bench";
    std::filesystem::create_directories(hist);
    vxtest::WriteFile(hist / "DISKTAB.hdr", whtest::kDiskMeta);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(kRows) * whtest::kDiskRowLength);
    for (int i = 0; i < kRows; ++i) {
      whtest::DiskRow r;
      r.samples = static_cast<uint32_t>(i);
      r.busy = i % 100;
      // The number is 100,000,000 plus i, with its leading digit dropped, so it is always eight
      // digits; with the seven-character prefix that gives 15 characters, and the resize below
      // pads a sixteenth '0'. For example, i = 5 gives "1231201" + "00000005" + "0".
      r.writetime = r.globts = "1231201" + std::to_string(100000000 + i).substr(1) + "";
      r.writetime.resize(16, '0');
      r.globts = r.writetime;
      bytes += whtest::DiskRowBytes(r);
    }
    vxtest::WriteFile(hist / "DISKTAB", bytes);
    // These variables are set once here, so both benchmarks see them.
    setenv("YNW_FAMILIES", "IP use:y IP.PIPE use:n", 1);
    // A limit of 1,000,000 is above the 500,000 rows.
    setenv("YWP_EXPORTLIMIT", "1000000", 1);
    // A long status wait keeps the 500,000-row export from ending in a time-out.
    setenv("YWP_STATUSTIMEOUT", "900", 1);
    setenv("YWP_ODBCDATASOURCE", pg.dataSource.c_str(), 1);
    setenv("YWP_ODBCUSERID", pg.userId.c_str(), 1);
    setenv("YWP_ODBCPASSWORD", pg.password.c_str(), 1);
    ok = true;
  }
};

Setup& S() {
  // Built on first use and shared by both benchmarks, so the history file is generated once per
  // run. It is never deleted.
  static Setup* s = new Setup();
  return *s;
}

void BM_DirectODBCExporter(benchmark::State& state) {
  Setup& s = S();
  // Without a reachable PostgreSQL warehouse the benchmark is reported as skipped, not timed.
  if (!s.ok) return state.SkipWithError(("PostgreSQL: " + s.why).c_str());
  for (auto _ : state) {
    // Each pass copies both files into its own folder. VXAGF_HIST_DIR points the exporter there,
    // so the shared history under s.hist is left untouched.
    std::filesystem::path progressDir = s.hist / "direct";
    std::filesystem::create_directories(progressDir);
    std::filesystem::copy_file(s.hist / "DISKTAB", progressDir / "DISKTAB",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(s.hist / "DISKTAB.hdr", progressDir / "DISKTAB.hdr",
                               std::filesystem::copy_options::overwrite_existing);
    // Any ywpexp.cfg left in this folder by an earlier run is removed before the exporter starts.
    std::filesystem::remove(progressDir / "ywpexp.cfg");
    vxtest::ScopedEnv histDir("VXAGF_HIST_DIR", progressDir.c_str());
    std::vector<std::string> argv = {vxtest::ProgramPath("ywpxport").string(), "ODBC", "DATASOURCE=" + s.pg.dataSource,
                                     "USERID=" + s.pg.userId, "PASSWORD=" + s.pg.password, "HISTFILE=DISKTAB",
                                     "OBJECT=Disk_Direct", "RENAME=NO"};
    platform::ProcessOptions options;
    options.stdoutFile = (progressDir / "out.txt").string();
    options.stderrToStdout = true;
    platform::ProcessHandle process;
    // A nonzero return means the process was not created.
    if (platform::CreateProcessArgv(argv, options, process)) return state.SkipWithError("ywpxport not started");
    // The wait is bounded at 1,800,000 ms (30 minutes).
    process.Wait(1800000);
    // It starts at 1, so an exit code that cannot be read counts as a failure.
    DWORD code = 1;
    process.GetExitCode(code);
    if (code) state.SkipWithError("the direct export failed");
  }
  // kIsRate divides by the measured real time. With Iterations(1) this is 500,000 rows over one
  // full export.
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DirectODBCExporter)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ThroughWhpcltAndWhpsrv(benchmark::State& state) {
  Setup& s = S();
  if (!s.ok) return state.SkipWithError(("PostgreSQL: " + s.why).c_str());
  std::string line;
  // Port 0 lets the broker pick a port. Its first output line carries the address that the sites
  // file hands to the client.
  ynwtest::Child broker("ynwlb", {"--port", "0"});
  line = broker.ReadLine();
  ynwtest::SitesFile sites(ynwtest::AddressTexts(line).at(0));
  vxtest::ScopedEnv glb("YWP_REGWITHGLB", "Y");
  std::unique_ptr<ynwtest::Child> server;
  {
    std::filesystem::path serverHist = s.hist / "server";
    std::filesystem::create_directories(serverHist);
    vxtest::ScopedEnv histDir("VXAGF_HIST_DIR", serverHist.c_str());
    server = std::make_unique<ynwtest::Child>("ywpxport", std::vector<std::string>{"SERVER"});
  }
  // This skips server output until the ready line. An empty line from a 20-second read ends the
  // wait without it.
  while ((line = server->ReadLine(20000)) != "" && line.find("Ready for Operations") == std::string::npos) {
  }
  ynwtest::InProcessListener listener;
  std::string notify = listener.Text(0);
  // Set only after the server has started, so the client in this process reads the shared history
  // folder.
  setenv("VXAGF_HIST_DIR", s.hist.c_str(), 1);
  for (auto _ : state) {
    // "*LOOKUP" makes the client ask the broker for the server's address. The notify text is this
    // process's own listener.
    int st = YWP_ExportHistory(0, "DISKTAB", "DISKTAB.hdr", "NO", "KNT", "DISKTAB", nullptr, "Disk_Client", "node1",
                               nullptr, nullptr, "*LOOKUP", notify.c_str(), 0);
    if (st) state.SkipWithError(("export status " + std::to_string(st)).c_str());
  }
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThroughWhpcltAndWhpsrv)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
