// Record store against SQLite: 100,000 inserts of 100-byte records, 100,000 random reads,
// one full iteration in key order. SQLite holds the same records in one table with a
// primary key, written in one transaction with a prepared statement (default journal and
// synchronous settings); the store writes each record as it comes and syncs when closed.
// The table at the end puts both figures side by side.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "pkgstore/vxbtree.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kRecordSize = 100;

std::string Dir() {
  static std::string dir = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pkgstore-bench-XXXXXX").string();
    return std::string(mkdtemp(tmpl.data()));
  }();
  return dir;
}

const std::vector<std::string>& Keys() {
  static std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    k.reserve(kRecords);
    char buf[64];
    for (int i = 0; i < kRecords; ++i) {
      std::snprintf(buf, sizeof buf, "TOP/%03d\"record.%07d", i % 211, (i * 7919) % kRecords);
      k.emplace_back(buf);
    }
    return k;
  }();
  return keys;
}

const std::vector<int>& RandomOrder() {
  static std::vector<int> order = [] {
    std::vector<int> o(kRecords);
    for (int i = 0; i < kRecords; ++i) o[size_t(i)] = i;
    std::shuffle(o.begin(), o.end(), std::mt19937(42));
    return o;
  }();
  return order;
}

std::string Record(int i) {
  std::string r(kRecordSize, 'a' + char(i % 26));
  std::snprintf(r.data(), r.size(), "%d", i);
  r.back() = 'z';
  return r;
}

// ---- the record store

void FillStore(const std::string& base) {
  VXBTreeOnDisk s(base.c_str(), 10, "\"");
  const auto& keys = Keys();
  for (int i = 0; i < kRecords; ++i) {
    std::string r = Record(i);
    if (!s.addRec(keys[size_t(i)].c_str(), r.data(), kRecordSize)) std::abort();
  }
}

void RemoveStore(const std::string& base) {
  std::filesystem::remove(base + ".idx");
  std::filesystem::remove(base + ".dat");
}

VXBTreeOnDisk& SharedStore() {
  static std::unique_ptr<VXBTreeOnDisk> store = [] {
    std::string base = Dir() + "/shared";
    FillStore(base);
    return std::make_unique<VXBTreeOnDisk>(base.c_str(), 10, "\"");
  }();
  return *store;
}

void BM_Insert_Store(benchmark::State& state) {
  std::string base = Dir() + "/insert";
  for (auto _ : state) {
    state.PauseTiming();
    RemoveStore(base);
    state.ResumeTiming();
    FillStore(base);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RandomRead_Store(benchmark::State& state) {
  VXBTreeOnDisk& s = SharedStore();
  const auto& keys = Keys();
  RandomOrder();
  char buf[1024];
  for (auto _ : state) {
    for (int i : RandomOrder()) {
      int n = sizeof buf;
      if (!s.readRec(keys[size_t(i)].c_str(), buf, n) || n != kRecordSize) std::abort();
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Iterate_Store(benchmark::State& state) {
  VXBTreeOnDisk& s = SharedStore();
  for (auto _ : state) {
    int count = 0;
    for (VXBTreeOnDiskIterator it(&s); it();) {
      int n = 0;
      benchmark::DoNotOptimize(it.value(n));
      ++count;
    }
    if (count != kRecords) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// ---- SQLite

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::abort();
  }
}

sqlite3* FillSqlite(const std::string& path) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  Check(sqlite3_open(path.c_str(), &db), db);
  Check(sqlite3_exec(db, "CREATE TABLE rec(k TEXT PRIMARY KEY, v BLOB NOT NULL)", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* ins = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO rec(k, v) VALUES(?, ?)", -1, &ins, nullptr), db);
  const auto& keys = Keys();
  for (int i = 0; i < kRecords; ++i) {
    std::string r = Record(i);
    sqlite3_bind_text(ins, 1, keys[size_t(i)].data(), int(keys[size_t(i)].size()), SQLITE_STATIC);
    sqlite3_bind_blob(ins, 2, r.data(), kRecordSize, SQLITE_TRANSIENT);
    Check(sqlite3_step(ins), db);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  return db;
}

sqlite3* SharedSqlite() {
  static sqlite3* db = FillSqlite(Dir() + "/shared.db");
  return db;
}

void BM_Insert_SQLite(benchmark::State& state) {
  for (auto _ : state) {
    sqlite3* db = FillSqlite(Dir() + "/insert.db");
    sqlite3_close(db);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_RandomRead_SQLite(benchmark::State& state) {
  sqlite3* db = SharedSqlite();
  sqlite3_stmt* sel = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT v FROM rec WHERE k = ?", -1, &sel, nullptr), db);
  const auto& keys = Keys();
  RandomOrder();
  char buf[1024];
  for (auto _ : state) {
    for (int i : RandomOrder()) {
      sqlite3_bind_text(sel, 1, keys[size_t(i)].data(), int(keys[size_t(i)].size()), SQLITE_STATIC);
      if (sqlite3_step(sel) != SQLITE_ROW || sqlite3_column_bytes(sel, 0) != kRecordSize) std::abort();
      std::memcpy(buf, sqlite3_column_blob(sel, 0), kRecordSize);
      benchmark::DoNotOptimize(buf);
      sqlite3_reset(sel);
    }
  }
  sqlite3_finalize(sel);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_Iterate_SQLite(benchmark::State& state) {
  sqlite3* db = SharedSqlite();
  sqlite3_stmt* all = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT k, v FROM rec ORDER BY k", -1, &all, nullptr), db);
  for (auto _ : state) {
    int count = 0;
    while (sqlite3_step(all) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_blob(all, 1));
      ++count;
    }
    sqlite3_reset(all);
    if (count != kRecords) std::abort();
  }
  sqlite3_finalize(all);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_Insert_Store)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert_SQLite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RandomRead_Store)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_RandomRead_SQLite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Iterate_Store)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Iterate_SQLite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints the usual lines and keeps each run's time per record for the closing table.
class SideBySide : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      std::string name = r.run_name.function_name;  // BM_<operation>_<who>
      size_t us = name.find('_'), them = name.rfind('_');
      std::string op = name.substr(us + 1, them - us - 1), who = name.substr(them + 1);
      m_nsPerRecord[op][who] = r.GetAdjustedRealTime() * 1e6 / kRecords;  // ms per run -> ns per record
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %18s %18s %10s\n", "100k x 100 B", "store ns/record", "SQLite ns/record", "SQLite/store");
    for (const char* op : {"Insert", "RandomRead", "Iterate"}) {
      double a = m_nsPerRecord[op]["Store"], b = m_nsPerRecord[op]["SQLite"];
      std::printf("%-12s %18.0f %18.0f %9.2fx\n", op, a, b, a > 0 ? b / a : 0.0);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> m_nsPerRecord;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SideBySide reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Defaults
                                             : benchmark::ConsoleReporter::OO_Tabular);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(Dir(), ec);
  return 0;
}
