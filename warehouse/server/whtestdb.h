// Test helpers of the export server's ODBC tests: one computer root for the whole program
// (the driver manager keeps what it read of the first root's files), data sources on the
// SQLite driver and on the program's PostgreSQL server, and history files of the disk table.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/odbc_config.h"
#include "tests/peers/postgres.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

// Under the sanitizers: the ODBC drivers are built without frame pointers, so the leaks they
// keep are only recognised (and suppressed) with the slow unwinder.
// Each program includes this header from one source file only.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:malloc_context_size=10";
}

namespace whtest {

// DISKTAB rows, 88 bytes.
inline const char kDiskMeta[] =
    "DISKTAB.WRITETIME(char,0,16)\tDISKTAB.GLOBTS(char,16,16)\tDISKTAB.SAMPLES(int,32,4)\t"
    "DISKTAB.BUSY(int,36,4)\tDISKTAB.RDBYTES(int,40,4)\tDISKTAB.RDBYTES2(int,44,4)\tDISKTAB.RATE(int,48,4)\t"
    "DISKTAB.NAME(char,52,32)\tDISKTAB.QUEUE(short,84,2)\tDISKTAB.ZATTRIB(char,86,2)\n";
constexpr int kDiskRowLength = 88;

struct DiskRow {
  std::string writetime = "1231201120000000";
  std::string globts = "1231201120000000";
  uint32_t samples = 1;
  int32_t busy = 0, rdBytes = 0, rdBytes2 = 0, rate = 0;
  std::string name = "disk0";
  uint16_t queue = 0;
};

inline std::string DiskRowBytes(const DiskRow& r) {
  std::string b(kDiskRowLength, '\0');
  memcpy(b.data(), r.writetime.data(), std::min<size_t>(16, r.writetime.size()));
  memcpy(b.data() + 16, r.globts.data(), std::min<size_t>(16, r.globts.size()));
  memcpy(b.data() + 32, &r.samples, 4);
  memcpy(b.data() + 36, &r.busy, 4);
  memcpy(b.data() + 40, &r.rdBytes, 4);
  memcpy(b.data() + 44, &r.rdBytes2, 4);
  memcpy(b.data() + 48, &r.rate, 4);
  memcpy(b.data() + 52, r.name.data(), std::min<size_t>(32, r.name.size()));
  memcpy(b.data() + 84, &r.queue, 2);
  return b;
}

// A warehouse database reachable through a data source of the program's root.
struct Warehouse {
  std::string name;        // "SQLite" or "PostgreSQL"
  std::string dataSource;  // the data source
  std::string userId, password;
  bool quotes = true;      // names are quoted (case kept)
};

// The program's computer root, made on first use and kept to the end.
inline vxtest::TestRoot& Root() {
  static vxtest::TestRoot* root = new vxtest::TestRoot();
  return *root;
}

inline std::filesystem::path HistDir() {
  std::filesystem::path dir = Root().path() / "hist";
  std::filesystem::create_directories(dir);
  return dir;
}

// A new SQLite data source on a new database file.
inline Warehouse SqliteWarehouse(const std::string& dsn) {
  Root();
  std::filesystem::path db = Root().path() / (dsn + ".db");
  std::filesystem::remove(db);
  platform::WriteOdbcDataSource(dsn, platform::kSqliteOdbcDriver, {{"Database", db.string()}});
  return {"SQLite", dsn, "Pewter", "Pewter", true};
}

// A data source on the program's PostgreSQL server with the login and its schema; the
// schema is emptied first. Empty name when the server cannot run (*why says why).
inline Warehouse PostgresWarehouse(const std::string& dsn, std::string* why, const std::string& user = "Pewter",
                                   const std::string& password = "Pewter",
                                   std::vector<std::pair<std::string, std::string>> extra = {}) {
  Root();
  vxpeers::PostgresServer* pg = vxpeers::SharedPostgres(why);
  if (!pg) return {};
  std::string out;
  pg->Psql("DROP SCHEMA IF EXISTS \"" + user + "\" CASCADE;", &out);
  if (!pg->CreateLogin(user, password, why)) return {};
  auto attributes = pg->DataSourceAttributes();
  attributes.insert(attributes.end(), extra.begin(), extra.end());
  platform::WriteOdbcDataSource(dsn, platform::kPostgresOdbcDriver, attributes);
  return {"PostgreSQL", dsn, user, password, true};
}

}  // namespace whtest

#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/server/ywpxodbc.h"

namespace whtest {

// A source of DISKTAB rows held in memory, described as the metafile above describes them.
class RowSource : public VXDataSource {
 public:
  explicit RowSource(std::vector<DiskRow> rows, VXExporterParameters* p = nullptr, bool withQueue = true)
      : VXDataSource(p), m_rows(std::move(rows)), m_withQueue(withQueue) {}
  ~RowSource() override { delete[] m_buffer; }
  int initInstance() override { return 0; }
  int startSession(VXDataExporter* e, int f) override {
    exporter = e;
    format = f;
    return describeColumns();
  }
  int describeColumns() override {
    if (schema) return 0;
    schema = new ColumnSchema(format);
    struct Def {
      const char* name;
      int16_t code;
      int offset, length;
    } defs[] = {{"WRITETIME", 452, 0, 16}, {"GLOBTS", 452, 16, 16}, {"SAMPLES", 496, 32, 4}, {"BUSY", 496, 36, 4},
                {"RDBYTES", 496, 40, 4},   {"RDBYTES2", 496, 44, 4},  {"RATE", 496, 48, 4},    {"NAME", 452, 52, 32},
                {"QUEUE", 500, 84, 2},     {"ZATTRIB", 452, 86, 2}};
    for (const Def& d : defs) {
      if (!m_withQueue && !strcmp(d.name, "QUEUE")) continue;
      schema->describeColumn(0, d.code, nullptr, 0, "DISKTAB", 7, d.name, static_cast<int>(strlen(d.name)), d.length,
                             d.offset, nullptr);
    }
    m_buffer = new unsigned char[kDiskRowLength]();
    schema->bindInputColumns(m_buffer);
    return 0;
  }
  int open(ColumnSchema** out) override {
    m_next = 0;
    if (out) *out = schema;
    return 0;
  }
  int fetch() override {
    if (m_next >= m_rows.size()) return VXX_EndOfData;
    std::string b = DiskRowBytes(m_rows[m_next++]);
    memcpy(m_buffer, b.data(), b.size());
    ++rowsFetched;
    return 0;
  }
  int close(int status) override {
    closedWith = status;
    return 0;
  }
  int endSession() override { return 0; }
  int closedWith = -1;

 private:
  std::vector<DiskRow> m_rows;
  bool m_withQueue;
  size_t m_next = 0;
  unsigned char* m_buffer = nullptr;
};

// Rows of a query as texts (trailing blanks cut; NULL as "<null>"), or the status.
inline int Query(const Warehouse& w, const std::string& sql, std::vector<std::vector<std::string>>* rows) {
  VXODBC db;
  db.specifyConnectionParameters(w.dataSource.c_str(), w.userId.c_str(), w.password.c_str());
  int rc = db.connectDatasource();
  if (rc) return rc;
  VXHSTMT st = nullptr;
  rc = db.SQL_ExecDirect(sql.c_str(), &st);
  if (rc) return rc;
  int16_t n = 0;
  db.SQL_NumResultCols(st, &n);
  rows->clear();
  if (n == 0) {
    db.SQL_FreeStmt(st);
    return 0;
  }
  while ((rc = db.SQL_Fetch(st)) == 0) {
    std::vector<std::string> row;
    for (int i = 1; i <= n; ++i) {
      char buf[512] = {};
      VXLEN len = 0;
      db.SQL_GetData(st, i, VXKIND_CHAR, buf, sizeof buf, &len);
      std::string v = len < 0 ? "<null>" : std::string(buf);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      row.push_back(v);
    }
    rows->push_back(row);
  }
  db.SQL_FreeStmt(st);
  return rc == VXX_EndOfData ? 0 : rc;
}

// The quoted form of a name on that warehouse.
inline std::string Q(const std::string& name) { return "\"" + name + "\""; }

}  // namespace whtest
