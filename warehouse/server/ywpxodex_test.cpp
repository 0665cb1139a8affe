/*
 * Tests the ODBC exporter from end to end against a SQLite warehouse and, when one can be started,
 * a PostgreSQL warehouse, each with a fresh data source per test. Export builds the parameters, an
 * exporter and a RowSource of DiskRows. It connects, drives one native-format export and collects
 * the status, the row count, the database's last message and the captured log entries. Row fills a
 * DiskRow whose fields all derive from its sample number, so stored values can be checked exactly.
 * The tests cover creating and extending the table, the newer-rows and replace options, cutting
 * data to a short column, undoing a rejected export, connection failures and the grantee setting.
 */
#include "warehouse/server/ywpxodex.h"

#include <gtest/gtest.h>

#include "runtime/ygt/agf.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/scoped.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/whtestdb.h"

using whtest::DiskRow;
using whtest::Q;
using whtest::Query;
using whtest::RowSource;
using whtest::Warehouse;

namespace {

// What one Export call gave back: the status (0 on success), the rows inserted, the database's
// last message when the export failed, and the log entries captured during the call.
struct Outcome {
  int status = -1;
  int rows = 0;
  std::string message;
  std::vector<ygt::LogEntry> log;
};

// Follows the exporter's call order: initInstance, specifyTargetParameters, then driveExport. Each
// step runs only while status is still 0, so the test sees the code of the first step that failed.
// The source's session is ended whatever happened. A non-null password replaces the warehouse's
// own, for the bad-login case. withQueue false builds rows without the Queue column, which
// TableLifeCycle uses to make a table lacking it.
Outcome Export(const Warehouse& w, std::vector<DiskRow> rows, uint32_t options = 0, const char* table = nullptr,
           bool withQueue = true, const char* password = nullptr) {
  Outcome r;
  VXExporterParameters parms;
  parms.setOptions(options);
  ygt::LogCapture log;
  VXODBCExporter exporter(&parms);
  r.status = exporter.initInstance();
  if (!r.status)
    r.status = exporter.specifyTargetParameters(w.dataSource.c_str(), w.userId.c_str(),
                                                password ? password : w.password.c_str(), nullptr, table);
  RowSource source(std::move(rows), &parms, withQueue);
  // Disk_Stats is the table the exporter writes, as the queries below show, and node1 is what
  // WAREHOUSELOG records as Originnode.
  source.specifyConnectionParameters("Disk_Stats");
  source.setOriginnode("node1");
  if (!r.status) r.status = exporter.driveExport(&source, VX_FORMAT_NATIVE, &r.rows);
  source.endSession();
  // The message is read only after a failure, and only when a database object exists and has a
  // message.
  if (r.status) {
    VXODBCBase* db = exporter.getDatabase();
    if (db && db->lastMessage()) r.message = db->lastMessage();
  }
  r.log = log.Entries();
  return r;
}

// Every value follows from samples. For example, Row(2, t) gives rdBytes 1002, rdBytes2 2002, name
// "disk2" and queue 6. rate 12345 arrives as 123.45, and globts keeps the full time while
// WRITETIME is cut.
DiskRow Row(uint32_t samples, const std::string& writetime, int32_t busy = 0) {
  DiskRow r;
  r.samples = samples;
  r.writetime = writetime;
  r.globts = writetime;
  r.busy = busy;
  r.rdBytes = 1000 + static_cast<int32_t>(samples);
  r.rdBytes2 = 2000 + static_cast<int32_t>(samples);
  r.rate = 12345;
  r.name = "disk" + std::to_string(samples);
  r.queue = static_cast<uint16_t>(samples * 3);
  return r;
}

// The parameter is the driver name. The static counter makes each test's data source name unique,
// for example "SQLitedw1" and then "PostgreSQLdw2", so no test sees another's tables. PostgreSQL
// tests are skipped with the reason when no warehouse could be made.
class ExporterTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    static int counter = 0;
    std::string dsn = GetParam() + "dw" + std::to_string(++counter);
    if (GetParam() == "SQLite") {
      m_w = whtest::SqliteWarehouse(dsn);
    } else {
      std::string why;
      m_w = whtest::PostgresWarehouse(dsn, &why);
      if (m_w.name.empty()) GTEST_SKIP() << "PostgreSQL: " << why;
    }
    initGlobalParms(nullptr);
  }
  // Runs one query and returns its rows as strings, with NULL shown as "<null>". A failing query
  // is reported with its SQL but does not stop the test.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(Query(m_w, sql, &rows), 0) << sql;
    return rows;
  }
  Warehouse m_w;
  // Collects trace lines for the whole test; tests clear it or search it for expected lines.
  yrs::TraceCapture m_trace;
};

// The stages build on each other: each one expects the table and WAREHOUSELOG exactly as the stage
// before left them.
TEST_P(ExporterTest, TableLifeCycle) {
  // Made: the table, its index and WAREHOUSELOG come with the first export.
  Outcome first = Export(m_w, {Row(1, "1231201120512345"), Row(2, "1231201120612345")});
  ASSERT_EQ(first.status, 0) << first.message;
  EXPECT_EQ(first.rows, 2);
  auto rows = Rows("SELECT " + Q("WRITETIME") + "," + Q("Global_Timestamp") + "," + Q("SAMPLES") + "," + Q("Busy") +
                   "," + Q("ReadBytes") + "," + Q("ReadBytes_2") + "," + Q("Rate") + "," + Q("Disk_Name") + "," +
                   Q("Queue") + " FROM " + Q("Disk_Stats") + " ORDER BY " + Q("SAMPLES"));
  ASSERT_EQ(rows.size(), 2u);
  // WRITETIME is cut to the minute; the scaled rate arrives as 123.45.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"1231201120500000", "1231201120512345", "1", "0", "1001", "2001",
                                                "123.45", "disk1", "3"}));
  // Cutting to the minute zeroes the last five digits: "1231201120612345" becomes
  // "1231201120600000".
  EXPECT_EQ(rows[1][0], "1231201120600000");
  auto log = Rows("SELECT Originnode, Object, NumberRows, StartTime, EndTime FROM WAREHOUSELOG");
  ASSERT_EQ(log.size(), 1u);
  // StartTime and EndTime are the cut WRITETIME values of the first and last rows, and NumberRows
  // is the 2 rows inserted.
  EXPECT_EQ(log[0], (std::vector<std::string>{"node1", "Disk_Stats", "2", "1231201120500000", "1231201120600000"}));
  // SQLite has no GRANT: skipped with a trace line instead of failing the export.
  if (GetParam() == "SQLite") {
    EXPECT_TRUE(m_trace.Contains("GRANT on Disk_Stats skipped"));
  }
  ASSERT_EQ(first.log.size(), 1u);
  EXPECT_EQ(first.log[0].messageId, "YWP001");
  EXPECT_EQ(first.log[0].text, "2 records received from \"node1\" and inserted into \"Disk_Stats\"");

  // Extended: a column the table lacks is added, the old rows keep a NULL there.
  ASSERT_EQ(Query(m_w, "DROP TABLE " + Q("Disk_Stats"), &rows), 0);
  // Only Disk_Stats is dropped, not WAREHOUSELOG, so this export makes a new table without the
  // Queue column, and the next export must add it.
  ASSERT_EQ(Export(m_w, {Row(3, "1231201120700000")}, 0, nullptr, false).status, 0);
  Outcome extended = Export(m_w, {Row(4, "1231201120800000")});
  ASSERT_EQ(extended.status, 0) << extended.message;
  rows = Rows("SELECT " + Q("SAMPLES") + "," + Q("Queue") + " FROM " + Q("Disk_Stats") + " ORDER BY " + Q("SAMPLES"));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"3", "<null>"}, {"4", "12"}}));

  // Newer rows only: rows up to the newest Global_Timestamp in the table are skipped.
  Outcome newer = Export(m_w, {Row(5, "1231201120800000"), Row(6, "1231201120900000")}, VXOPT_NEWER_ROWS);
  ASSERT_EQ(newer.status, 0) << newer.message;
  EXPECT_EQ(newer.rows, 1);
  rows = Rows("SELECT " + Q("SAMPLES") + " FROM " + Q("Disk_Stats") + " ORDER BY " + Q("SAMPLES"));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"3"}, {"4"}, {"6"}}));

  // Replace: the table holds only the rows of the last export.
  Outcome replaced = Export(m_w, {Row(7, "1231201121000000")}, VXOPT_REPLACE_ROWS);
  ASSERT_EQ(replaced.status, 0) << replaced.message;
  rows = Rows("SELECT " + Q("SAMPLES") + " FROM " + Q("Disk_Stats"));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"7"}}));
  log = Rows("SELECT NumberRows FROM WAREHOUSELOG ORDER BY ExportTime");
  // One log row for each export so far that inserted rows: the first, the two after the drop, the
  // newer-rows export and the replace.
  EXPECT_EQ(log.size(), 5u);

  // An export with no rows writes no status row and no log line.
  Outcome none = Export(m_w, {});
  // An empty export still succeeds (status 0).
  EXPECT_EQ(none.status, 0);
  EXPECT_TRUE(none.log.empty());
  EXPECT_EQ(Rows("SELECT NumberRows FROM WAREHOUSELOG").size(), 5u);
}

// The table is made beforehand with a 4-character Disk_Name and without WRITETIME. "disk1" is cut
// to "disk", and WRITETIME is added by the export, its value already a whole minute.
TEST_P(ExporterTest, DataIsCutToAShorterColumn) {
  std::vector<std::vector<std::string>> rows;
  ASSERT_EQ(Query(m_w, "CREATE TABLE " + Q("Disk_Stats") + " (" + Q("SAMPLES") + " INTEGER, " + Q("Disk_Name") +
                           " CHAR(4))",
                  &rows),
            0);
  Outcome r = Export(m_w, {Row(1, "1231201120000000")});
  ASSERT_EQ(r.status, 0) << r.message;
  rows = Rows("SELECT " + Q("Disk_Name") + "," + Q("WRITETIME") + " FROM " + Q("Disk_Stats"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "disk");
  EXPECT_EQ(rows[0][1], "1231201120000000");
}

// The CHECK rejects any Busy of 100 or more. The one-row export with Busy 5 gives the table a
// known content to compare against afterwards.
TEST_P(ExporterTest, RejectedRowLeavesNoneOfItsRows) {
  std::vector<std::vector<std::string>> rows;
  ASSERT_EQ(Query(m_w, "CREATE TABLE " + Q("Disk_Stats") + " (" + Q("SAMPLES") + " INTEGER, " + Q("Busy") +
                           " INTEGER CHECK (" + Q("Busy") + " < 100))",
                  &rows),
            0);
  ASSERT_EQ(Export(m_w, {Row(1, "1231201120000000", 5)}).status, 0);
  // A few rows go as one array, many as multi-row statements: either way the export fails.
  for (int count : {3, 300}) {
    SCOPED_TRACE(count);
    std::vector<DiskRow> many;
    for (int i = 0; i < count; ++i) many.push_back(Row(static_cast<uint32_t>(10 + i), "1231201120100000", 5));
    // The rejected row sits past the middle: for 3 rows it is index 2, the last one, and for 300
    // rows it is index 151.
    many[static_cast<size_t>(count / 2 + 1)].busy = 500;
    m_trace.Clear();
    // VXOPT_REPLACE_ROWS makes the failure also have to undo the delete of the existing row.
    Outcome r = Export(m_w, many, VXOPT_REPLACE_ROWS);
    EXPECT_EQ(r.status, VXX_ODBCError);
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(m_trace.Contains("Dumping data, error 20"));
    // The dump shows the rejected row: its Busy value 500 (0x1f4) in the output row.
    bool dumped = false;
    // 500 is 0x000001F4, which a little-endian 32-bit field shows as the bytes F4 01 00 00.
    for (const yrs::TraceLine& l : m_trace.Lines("DUMP")) dumped |= l.text.find("F4 01 00 00") != std::string::npos;
    std::string all;
    // all gathers the raw DUMP lines only to print them if the expectation fails.
    for (const std::string& raw : m_trace.Raw()) if (raw.find("DUMP") != std::string::npos) all += raw;
    EXPECT_TRUE(dumped) << all;
  }
  // Neither the replace nor any row of the failed export took effect.
  rows = Rows("SELECT " + Q("SAMPLES") + " FROM " + Q("Disk_Stats"));
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1"}}));
  // The one log row is still the first export's; failed exports add none.
  EXPECT_EQ(Rows("SELECT NumberRows FROM WAREHOUSELOG").size(), 1u);
}

// A data source name that does not exist fails with VXX_ODBCError and a message. On PostgreSQL a
// wrong password also fails, and the trace must not contain the password text.
TEST_P(ExporterTest, BadDataSourceOrLoginGives20) {
  Warehouse missing = m_w;
  missing.dataSource = "NoSuchSource";
  Outcome r = Export(missing, {Row(1, "1231201120000000")});
  EXPECT_EQ(r.status, VXX_ODBCError);
  EXPECT_FALSE(r.message.empty());
  if (GetParam() == "PostgreSQL") {
    Outcome bad = Export(m_w, {Row(1, "1231201120000000")}, 0, nullptr, true, "wrong");
    EXPECT_EQ(bad.status, VXX_ODBCError);
    EXPECT_FALSE(m_trace.Contains("wrong"));
  }
}

// On PostgreSQL a role readers is made if missing and given schema usage, an export with
// YWP_GRANTEE set must let it select from the table, and a grantee holding SQL text must make the
// export fail with VXX_InvalidParameterFormat.
TEST_P(ExporterTest, GranteeIsASetting) {
  if (GetParam() == "SQLite") {
    // No GRANT there: the setting is not used and the export goes through.
    vxtest::ScopedEnv grantee("YWP_GRANTEE", "readers");
    EXPECT_EQ(Export(m_w, {Row(1, "1231201120000000")}).status, 0);
    EXPECT_TRUE(m_trace.Contains("GRANT on Disk_Stats skipped"));
    return;
  }
  vxpeers::PostgresServer* pg = vxpeers::SharedPostgres(nullptr);
  std::string out;
  ASSERT_TRUE(pg->Psql("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'readers') THEN "
                       "CREATE ROLE readers; END IF; END$$; GRANT USAGE ON SCHEMA \"Pewter\" TO readers",
                       &out))
      << out;
  {
    // The block limits the setting to this one export.
    vxtest::ScopedEnv grantee("YWP_GRANTEE", "readers");
    Outcome r = Export(m_w, {Row(1, "1231201120000000")});
    ASSERT_EQ(r.status, 0) << r.message;
  }
  auto rows = Rows("SELECT has_table_privilege('readers', '\"Pewter\".\"Disk_Stats\"', 'SELECT')");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1");
  // A grantee that is not a plain name never reaches the SQL.
  vxtest::ScopedEnv bad("YWP_GRANTEE", "readers; DROP TABLE x");
  std::vector<std::vector<std::string>> none;
  // Dropping the table makes the next export create it anew, as the first export did when the
  // grant ran.
  ASSERT_EQ(Query(m_w, "DROP TABLE " + Q("Disk_Stats"), &none), 0);
  EXPECT_EQ(Export(m_w, {Row(2, "1231201120000000")}).status, VXX_InvalidParameterFormat);
}

// The name generator makes test names end in /SQLite or /PostgreSQL.
INSTANTIATE_TEST_SUITE_P(Drivers, ExporterTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace
