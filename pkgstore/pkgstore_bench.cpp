// Record store against SQLite, at 10,000, 100,000 and 1,000,000 records of 100 bytes:
// inserts, a random read of every record, one full iteration in key order. SQLite holds the
// same records in one table with a primary key, written in one transaction with a prepared
// statement (default journal and synchronous settings); the store writes each record as it
// comes and syncs when closed. SQLite's random reads come in both forms: a statement per
// read (each its own read transaction) and all reads inside one read transaction. The
// table at the end puts the figures side by side, against SQLite's faster form. Random
// reads follow one untimed pass on each side.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pkgstore/vxbtree.h"

namespace {

// Every record is exactly this many bytes, and every read on both sides aborts when a record comes
// back at another length.
constexpr int kRecordSize = 100;
constexpr int kSizes[] = {10000, 100000, 1000000};

// One temporary folder for the whole process, made on the first call and shared by every
// benchmark; main removes it after all runs. mkdtemp fills in the XXXXXX in place, which is why it
// gets the string's writable buffer.
std::string Dir() {
  static std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pkgstore-bench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  return dir;
}

// Keys for n records, built on the first call for that n and afterwards only read. Each is a top
// part, a double quote (the separator both stores use) and a record number. The 64-bit product
// avoids overflow, and since 7919 shares no factor with these sizes, every number in 0..n-1
// appears once. For n = 10000 and i = 3: 23757 % 10000 = 3757, giving TOP/003"record.0003757.
const std::vector<std::string>& Keys(int n) {
  // std::map never moves its elements, so references handed out earlier stay valid when another
  // size is added.
  static std::map<int, std::vector<std::string>> all;
  std::vector<std::string>& k = all[n];
  if (k.empty()) {
    k.reserve(size_t(n));
    char buf[64];
    for (int i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "TOP/%03d\"record.%07d", i % 211, int((int64_t(i) * 7919) % n));
      k.emplace_back(buf);
    }
  }
  return k;
}

// A shuffled order of 0..n-1, cached per n; the fixed seed gives both stores and every run the
// same sequence of reads.
const std::vector<int>& RandomOrder(int n) {
  static std::map<int, std::vector<int>> all;
  std::vector<int>& o = all[n];
  if (o.empty()) {
    o.resize(size_t(n));
    for (int i = 0; i < n; ++i) o[size_t(i)] = i;
    std::shuffle(o.begin(), o.end(), std::mt19937(42));
  }
  return o;
}

// One of 26 letters chosen by i fills the record, its number is written at the start and 'z' is
// its last byte; snprintf leaves a NUL after the digits, so for i = 27 it is 27, a NUL, then 'b'
// up to the final 'z'.
std::string Record(int i) {
  std::string r(kRecordSize, 'a' + char(i % 26));
  std::snprintf(r.data(), r.size(), "%d", i);
  r.back() = 'z';
  return r;
}

// ---- the record store

void FillStore(const std::string& base, int n) {
  // Key length 10 and a double-quote separator, as SharedStore reopens it; the store closes when s
  // leaves scope, so its destructor's flush is part of each timed insert.
  VXBTreeOnDisk s(base.c_str(), 10, "\"");
  const auto& keys = Keys(n);
  for (int i = 0; i < n; ++i) {
    std::string r = Record(i);
    if (!s.addRec(keys[size_t(i)].c_str(), r.data(), kRecordSize)) std::abort();
  }
}

void RemoveStore(const std::string& base) {
  std::filesystem::remove(base + ".idx");
  std::filesystem::remove(base + ".dat");
}

// One store per size, filled on first use, then reopened and kept open for the rest of the
// process, so random reads and iteration share it and never time the fill.
VXBTreeOnDisk& SharedStore(int n) {
  static std::map<int, std::unique_ptr<VXBTreeOnDisk>> stores;
  std::unique_ptr<VXBTreeOnDisk>& store = stores[n];
  if (!store) {
    std::string base = Dir() + "/shared" + std::to_string(n);
    FillStore(base, n);
    store = std::make_unique<VXBTreeOnDisk>(base.c_str(), 10, "\"");
  }
  return *store;
}

void BM_Insert_Store(benchmark::State& state) {
  int n = int(state.range(0));
  std::string base = Dir() + "/insert";
  Keys(n);
  for (auto _ : state) {
    // Only the fill is timed; removing the previous run's files is not.
    state.PauseTiming();
    RemoveStore(base);
    state.ResumeTiming();
    FillStore(base, n);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_RandomRead_Store(benchmark::State& state) {
  int n = int(state.range(0));
  VXBTreeOnDisk& s = SharedStore(n);
  const auto& keys = Keys(n);
  const auto& order = RandomOrder(n);
  char buf[1024];
  // One pass reads every key once in the shuffled order; len is reset each time because readRec
  // replaces it with the number of bytes read.
  auto pass = [&] {
    for (int i : order) {
      int len = sizeof buf;
      if (!s.readRec(keys[size_t(i)].c_str(), buf, len) || len != kRecordSize) std::abort();
      benchmark::DoNotOptimize(buf);
    }
  };
  pass();  // untimed, as for SQLite: both read as a program that has been running does
  for (auto _ : state) pass();
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Iterate_Store(benchmark::State& state) {
  int n = int(state.range(0));
  VXBTreeOnDisk& s = SharedStore(n);
  for (auto _ : state) {
    int count = 0;
    // With no range the iterator visits every key in index order; the count check aborts if any
    // record was skipped.
    for (VXBTreeOnDiskIterator it(&s); it();) {
      int len = 0;
      benchmark::DoNotOptimize(it.value(len));
      ++count;
    }
    if (count != n) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// ---- SQLite

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

sqlite3* FillSqlite(const std::string& path, int n) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db, "CREATE TABLE rec(k TEXT PRIMARY KEY, v BLOB NOT NULL)", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO rec(k, v) VALUES(?, ?)", -1, &ins, nullptr), db);
  const auto& keys = Keys(n);
  for (int i = 0; i < n; ++i) {
    std::string r = Record(i);
    // SQLITE_STATIC for the key, which stays in the Keys cache; SQLITE_TRANSIENT makes SQLite copy
    // the record, whose string dies at the end of each loop iteration.
    sqlite3_bind_text(ins, 1, keys[size_t(i)].data(), int(keys[size_t(i)].size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, r.data(), kRecordSize, SQLITE_TRANSIENT);
    Check(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  return db;
}

sqlite3* SharedSqlite(int n) {
  static std::map<int, sqlite3*> dbs;
  sqlite3*& db = dbs[n];
  if (!db) db = FillSqlite(Dir() + "/shared" + std::to_string(n) + ".db", n);
  return db;
}

void BM_Insert_SQLite(benchmark::State& state) {
  int n = int(state.range(0));
  Keys(n);
  for (auto _ : state) {
    // Closing inside the timed loop matches the store, whose close is timed too.
    sqlite3* db = FillSqlite(Dir() + "/insert.db", n);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// oneTransaction: every read of a pass inside one BEGIN ... COMMIT, else each statement
// is its own read transaction.
void RandomReadSqlite(benchmark::State& state, bool oneTransaction) {
  int n = int(state.range(0));
  sqlite3* db = SharedSqlite(n);
  sqlite3_stmt* sel = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT v FROM rec WHERE k = ?", -1, &sel, nullptr), db);
  const auto& keys = Keys(n);
  const auto& order = RandomOrder(n);
  char buf[1024];
  auto pass = [&] {
    // With oneTransaction every read of the pass shares one read transaction; without it each step
    // opens and ends its own.
    if (oneTransaction) Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int i : order) {
      sqlite3_bind_text(sel, 1, keys[size_t(i)].data(), int(keys[size_t(i)].size()), SQLITE_STATIC);
      if (sqlite3_step(sel) != SQLITE_ROW || sqlite3_column_bytes(sel, 0) != kRecordSize) std::abort();
      std::memcpy(buf, sqlite3_column_blob(sel, 0), kRecordSize);
      benchmark::DoNotOptimize(buf);
      // Reset ends the statement, which without BEGIN also ends its read transaction.
      sqlite3_reset(sel);
    }
    if (oneTransaction) Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  };
  pass();  // untimed
  for (auto _ : state) pass();
  sqlite3_finalize(sel);
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_RandomRead_SQLite(benchmark::State& state) { RandomReadSqlite(state, false); }
void BM_RandomRead_SQLiteTx(benchmark::State& state) { RandomReadSqlite(state, true); }

void BM_Iterate_SQLite(benchmark::State& state) {
  int n = int(state.range(0));
  sqlite3* db = SharedSqlite(n);
  sqlite3_stmt* all = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT k, v FROM rec ORDER BY k", -1, &all, nullptr), db);
  for (auto _ : state) {
    int count = 0;
    while (sqlite3_step(all) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(all, 1));
      ++count;
    }
    sqlite3_reset(all);
    if (count != n) std::abort();
  }
  sqlite3_finalize(all);
  state.SetItemsProcessed(state.iterations() * n);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
}

// Inserts run exactly three iterations each; the others repeat for at least one second of measured
// time.
BENCHMARK(BM_Insert_Store)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert_SQLite)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomRead_Store)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RandomRead_SQLite)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RandomRead_SQLiteTx)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Iterate_Store)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Iterate_SQLite)->Apply(Sizes)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the usual lines and keeps each run's time per record for the closing table.
class SideBySide : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  // Splits the function name at its first and last underscores: BM_RandomRead_SQLiteTx gives op
  // RandomRead and who SQLiteTx, and args 1000000 gives n. Times are in milliseconds per
  // iteration, the unit set at registration, so 250 ms for a million records becomes 250 ns per
  // record.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      std::string name = r.run_name.function_name;  // BM_<operation>_<who>
      size_t us = name.find('_'), them = name.rfind('_');
      std::string op = name.substr(us + 1, them - us - 1), who = name.substr(them + 1);
      int n = std::atoi(r.run_name.args.c_str());
      if (n > 0) m_nsPerRecord[n][op][who] = r.GetAdjustedRealTime() * 1e6 / n;  // ms per run -> ns per record
    }
  }
  // Entries a run did not record read as 0 through operator[]: Insert and Iterate have no SQLiteTx
  // run, so tx is 0 and best falls back to b. The last column is SQLite's faster time over the
  // store's: 300 ns against 200 ns prints 1.50x.
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %-11s %15s %15s %15s %13s\n", "records", "operation", "store ns/rec", "SQLite ns/rec",
                "SQLite tx ns/rec", "SQLite/store");
    for (auto& [n, ops] : m_nsPerRecord) {
      for (const char* op : {"Insert", "RandomRead", "Iterate"}) {
        double a = ops[op]["Store"], b = ops[op]["SQLite"], tx = ops[op]["SQLiteTx"];
        double best = tx > 0 && tx < b ? tx : b;  // SQLite's faster form
        std::printf("%-10d %-11s %15.0f %15.0f %15.0f %12.2fx\n", n, op, a, b, tx, a > 0 ? best / a : 0.0);
      }
    }
  }

 private:
  // Record count, then operation, then who; std::map keeps the table in ascending record counts.
  std::map<int, std::map<std::string, std::map<std::string, double>>> m_nsPerRecord;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Tabular console output when stdout is not a terminal.
  SideBySide reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                             : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Dir(), ec);
  return 0;
}
