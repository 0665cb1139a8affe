// Rows per second of 200,000 disk rows through the ODBC exporter into PostgreSQL, beside
// psql's COPY of the same rows into a table of the same shape (and index) in the same run;
// and the exporter into SQLite.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <fstream>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpxodex.h"

namespace {

constexpr int kRows = 200000;

std::vector<whtest::DiskRow> MakeRows() {
  std::vector<whtest::DiskRow> rows(kRows);
  for (int i = 0; i < kRows; ++i) {
    whtest::DiskRow& r = rows[static_cast<size_t>(i)];
    char ts[17];
    // Each row gets a distinct 16-character timestamp ending in minutes, seconds and milliseconds
    // taken from i; for example, i = 61234 gives "1231201" "00" "01" "01" "234". The hour field
    // stays 00 because i never reaches 3,600,000.
    snprintf(ts, sizeof ts, "1231201%02d%02d%02d%03d", (i / 3600000) % 24, (i / 60000) % 60, (i / 1000) % 60, i % 1000);
    r.writetime = r.globts = ts;
    r.samples = static_cast<uint32_t>(i);
    r.busy = i % 100;
    r.rdBytes = i * 3;
    r.rdBytes2 = i * 5;
    r.rate = i;
    r.name = "disk" + std::to_string(i % 16);
    r.queue = static_cast<uint16_t>(i % 7);
  }
  return rows;
}

struct Databases {
  whtest::Warehouse pg, lite;
  std::string why;
  // Constructed once through Db(), so the rows, the CSV file and both warehouses are shared by
  // every benchmark; an empty pg.name means the PostgreSQL warehouse could not be set up, and why
  // then holds the reason.
  std::vector<whtest::DiskRow> rows = MakeRows();
  std::string csv = (whtest::Root().path() / "rows.csv").string();
  Databases() {
    std::filesystem::path attr = std::filesystem::path(WH_TESTDATA) / "attrlib";
    setenv("ATTRLIB", attr.c_str(), 1);
    setenv("TZ", "UTC", 1);
    initGlobalParms(nullptr);
    pg = whtest::PostgresWarehouse("benchpg", &why);
    lite = whtest::SqliteWarehouse("benchlite");
    std::ofstream f(csv);
    // The CSV carries the same rows for COPY. It keeps only the first 11 characters of writetime
    // and pads them with "00000". It writes rate as a two-decimal number, so 1234 becomes "12.34"
    // and 5 becomes "0.05".
    for (const whtest::DiskRow& r : rows)
      f << r.writetime.substr(0, 11) << "00000," << r.globts << ',' << r.samples << ',' << r.busy << ',' << r.rdBytes
        << ',' << r.rdBytes2 << ',' << r.rate / 100 << '.' << (r.rate % 100) / 10 << r.rate % 10 << ',' << r.name
        << ',' << r.queue << '\n';
  }
};

Databases& Db() {
  static Databases d;
  return d;
}

// Each step runs only if the previous one returned 0. The result is the exported row count, or the
// failing status negated so that callers can tell the two apart.
int Export(const whtest::Warehouse& w, const std::vector<whtest::DiskRow>& rows) {
  VXExporterParameters parms;
  VXODBCExporter exporter(&parms);
  int status = exporter.initInstance();
  if (!status) status = exporter.specifyTargetParameters(w.dataSource.c_str(), w.userId.c_str(), w.password.c_str(),
                                                         nullptr, nullptr);
  whtest::RowSource source(rows, &parms);
  source.specifyConnectionParameters("Disk_Stats");
  int exported = 0;
  if (!status) status = exporter.driveExport(&source, VX_FORMAT_NATIVE, &exported);
  return status ? -status : exported;
}

// The query's result and output are ignored.
void Truncate(const whtest::Warehouse& w, const char* table) {
  std::vector<std::vector<std::string>> out;
  whtest::Query(w, std::string("DELETE FROM ") + table, &out);
}

// 200,000 rows through the exporter into a table that exists and is empty.
void RunExporter(benchmark::State& state, const whtest::Warehouse& w) {
  yrs::TraceCapture quiet;
  long rows = 0;
  for (auto _ : state) {
    // Pausing keeps the table's emptying out of the measured time, so only the export is timed.
    state.PauseTiming();
    Truncate(w, "\"Disk_Stats\"");
    state.ResumeTiming();
    int n = Export(w, Db().rows);
    // A short count or a negative status ends the run, so rows/s is never reported for a partial
    // export.
    if (n != kRows) {
      state.SkipWithError("export failed");
      break;
    }
    rows += n;
  }
  // kIsRate divides the total row count by the elapsed time, giving rows per second.
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_ExporterPostgres(benchmark::State& state) {
  Databases& d = Db();
  if (d.pg.name.empty()) {
    state.SkipWithError(("PostgreSQL: " + d.why).c_str());
    return;
  }
  RunExporter(state, d.pg);
}

void BM_CopyPostgres(benchmark::State& state) {
  Databases& d = Db();
  vxpeers::PostgresServer* pg = vxpeers::SharedPostgres(nullptr);
  if (!pg) {
    state.SkipWithError("PostgreSQL not available");
    return;
  }
  std::string out;
  // LIKE … INCLUDING INDEXES gives COPY a table with the exporter's columns and indexes. It needs
  // the exporter's "Disk_Stats" table to exist already.
  pg->Psql("CREATE TABLE IF NOT EXISTS \"Pewter\".copy_target (LIKE \"Pewter\".\"Disk_Stats\" INCLUDING INDEXES)", &out);
  long rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pg->Psql("TRUNCATE \"Pewter\".copy_target", &out);
    state.ResumeTiming();
    // The CSV path is passed for STDIN; a false return stops the run, and out carries the error
    // text.
    if (!pg->Psql("COPY \"Pewter\".copy_target FROM STDIN WITH (FORMAT csv)", &out, d.csv)) {
      state.SkipWithError(("COPY failed: " + out).c_str());
      break;
    }
    rows += kRows;
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}

void BM_ExporterSQLite(benchmark::State& state) { RunExporter(state, Db().lite); }

}  // namespace

// Real time is measured because most of the work happens in the database server, not in this
// process.
BENCHMARK(BM_ExporterPostgres)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyPostgres)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ExporterSQLite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK_MAIN();
