// The access layer: registry values and defaults, the judgement of the database from the
// driver's answers, the type walk and the WAREHOUSELOG repair, on stand-ins for databases
// that are not on this machine, and the real driver's failures.
#include "warehouse/server/ywpxodbc.h"

#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "runtime/ysz/egg1.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpxodex.h"

namespace {

// A database played from scripted answers: each catalogue call hands out the next result
// set, whose rows give values by column number.
class StandIn : public VXODBCBase {
 public:
  using Row = std::map<int, std::string>;
  // Queue of scripted result sets. Each open, whether from a prepare, a catalogue call or an
  // ExecDirect that asks for a statement, takes the front one; once the queue is empty a cursor
  // gets no rows and its first fetch reports end of data.
  std::vector<std::vector<Row>> results;
  // Every ExecDirect text in call order, including those run without a statement, so a test can
  // count the statements sent; the repair test expects one ALTER or none.
  std::vector<std::string> executed;
  // Returned by fullTypeWalk, so a test can ask the base class for the narrower walk.
  bool full = true;

  int SQL_Prepare(const char* sql, VXHSTMT* st) override { return open(st, sql); }
  int SQL_NumResultCols(VXHSTMT, int16_t* n) override { *n = 0; return 0; }
  int SQL_Execute(VXHSTMT) override { return 0; }
  // With no statement pointer the text is only recorded and no result set is consumed, so the
  // scripted sets stay for the next catalogue call.
  int SQL_ExecDirect(const char* sql, VXHSTMT* st) override {
    executed.push_back(sql);
    return st ? open(st, sql) : 0;
  }
  // Skips any driver query and judges straight from the names setDbms stored.
  int getDatabaseInfo() override { return judgeDatabase(); }
  int SQL_Columns(const char*, const char*, VXHSTMT* st) override { return open(st, "columns"); }
  int SQL_Tables(const char*, VXHSTMT* st) override { return open(st, "tables"); }
  int SQL_GetTypeInfo(VXHSTMT* st) override { return open(st, "types"); }
  // Rows start at -1. With two scripted rows the first fetch lands on row 0, the second on row 1
  // and the third returns VXX_EndOfData, so a caller must fetch before reading.
  int SQL_Fetch(VXHSTMT st) override {
    Cursor* c = static_cast<Cursor*>(st);
    return ++c->row < static_cast<int>(c->rows.size()) ? 0 : VXX_EndOfData;
  }
  int SQL_GetData(VXHSTMT st, int column, int kind, void* buffer, VXLEN size, VXLEN* length) override {
    Cursor* c = static_cast<Cursor*>(st);
    const Row& r = c->rows.at(static_cast<size_t>(c->row));
    auto it = r.find(column);
    // A column missing from the row answers like a null value: length -1, with the caller's buffer
    // left as it was.
    if (it == r.end()) {
      *length = -1;
      return 0;
    }
    // Character data is cut to the buffer size with a NUL, and shorts and longs are parsed with
    // std::stoi, so a non-numeric scripted value throws. The length reported is the text length,
    // not the bytes written.
    if (kind == VXKIND_CHAR) snprintf(static_cast<char*>(buffer), static_cast<size_t>(size), "%s", it->second.c_str());
    else if (kind == VXKIND_SHORT) *static_cast<int16_t*>(buffer) = static_cast<int16_t>(std::stoi(it->second));
    else if (kind == VXKIND_LONG) *static_cast<int32_t*>(buffer) = std::stoi(it->second);
    *length = static_cast<VXLEN>(it->second.size());
    return 0;
  }
  int SQL_BindInputParameter(VXHSTMT, VXExporterColumn*, void*, VXLEN*) override { return 0; }
  int SQL_BindInputParameter(VXHSTMT, int, int, VXULEN, int16_t, void*, VXLEN, VXLEN*) override { return 0; }
  int SQL_DescribeCol(VXHSTMT, int, char*, int16_t, int16_t*, int16_t*, VXULEN*, int16_t*, int16_t*) override {
    return 0;
  }
  int SQL_BindCol(VXHSTMT, int, void*, VXLEN, VXLEN*) override { return 0; }
  // Each open allocates a cursor, so every statement handed out must come back here exactly once.
  int SQL_FreeStmt(VXHSTMT st) override {
    delete static_cast<Cursor*>(st);
    return 0;
  }
  // Fills the base fields that the judgement reads. The driver name is fixed because no case
  // depends on it.
  void setDbms(const char* dbms, const char* version) {
    snprintf(dbmsName, sizeof dbmsName, "%s", dbms);
    snprintf(driverVersion, sizeof driverVersion, "%s", version);
    snprintf(driverName, sizeof driverName, "stand-in");
  }

 protected:
  bool fullTypeWalk() const override { return full; }

 private:
  struct Cursor {
    std::vector<Row> rows;
    int row = -1;
  };
  // The SQL text is ignored: result sets are dealt out by call order alone.
  int open(VXHSTMT* st, const char*) {
    Cursor* c = new Cursor;
    if (!results.empty()) {
      c->rows = results.front();
      results.erase(results.begin());
    }
    *st = c;
    return 0;
  }
};

class AccessLayerTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh root, with no global parameters and no environment key in the
  // registry. Detail tracing of the ywpx unit lets a test search the trace for the lines it
  // expects, or for text that must never appear.
  void SetUp() override {
    whtest::Root();
    termGlobalParms();
    RegDeleteKey(HKEY_LOCAL_MACHINE, VX_ENVIRONMENT_KEY);
    yrs::SetTraceLevel("ERROR (UNIT:ywpx DETAIL)");
  }
  void TearDown() override {
    yrs::SetTraceLevel("");
    // A test may install a failing credential decoder; clearing it keeps later tests on the
    // default one.
    VXSetCredentialDecoder(nullptr);
    RegDeleteKey(HKEY_LOCAL_MACHINE, VX_ENVIRONMENT_KEY);
    termGlobalParms();
  }
  // Writes one value under the environment key, scrambling it first when asked. Size plus one
  // bytes go through the scramble and into the registry, so the terminator is part of the stored
  // value.
  void Store(const char* name, std::string value, bool scramble) {
    if (scramble) EGG1_Scramble(value.data(), static_cast<int>(value.size()) + 1, EGG1_MODE);
    HKEY key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, VX_ENVIRONMENT_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                             nullptr),
              0);
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                  static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  yrs::TraceCapture m_trace;
};

// What initInstance left behind: its status, the login strings (empty when null) and whether a
// password is held.
struct Login {
  int status;
  std::string dataSource, userId, schema;
  bool password;
};

Login Defaults(bool decode) {
  VXODBC db;
  StandIn plain;
  VXODBCBase& base = decode ? static_cast<VXODBCBase&>(db) : plain;
  Login l;
  l.status = base.initInstance();
  l.dataSource = base.getDataSource() ? base.getDataSource() : "";
  l.userId = base.getUserId() ? base.getUserId() : "";
  l.schema = base.getSchemaName();
  l.password = base.hasPassword();
  return l;
}

// With no registry values and only the data source in the environment, the login falls back to the
// built-in user id, the schema follows it, and a built-in password is used.
TEST_F(AccessLayerTest, DefaultsWithoutRegistryValues) {
  vxtest::ScopedEnv ds("YWP_ODBCDATASOURCE", "dw");
  Login l = Defaults(true);
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.dataSource, "dw");
  EXPECT_EQ(l.userId, "Pewter");
  EXPECT_EQ(l.schema, "Pewter");
  EXPECT_TRUE(l.password);
  EXPECT_TRUE(m_trace.Contains("Using Default ODBC Datasource Password"));
}

// Environment settings replace the built-in login, the schema follows the user id, and the
// password never reaches the trace.
TEST_F(AccessLayerTest, BuiltInLoginIsASetting) {
  vxtest::ScopedEnv uid("YWP_ODBCUSERID", "Warehouse");
  vxtest::ScopedEnv pwd("YWP_ODBCPASSWORD", "Secret-9");
  Login l = Defaults(true);
  EXPECT_EQ(l.userId, "Warehouse");
  EXPECT_EQ(l.schema, "Warehouse");
  EXPECT_FALSE(m_trace.Contains("Secret-9"));
}

TEST_F(AccessLayerTest, RegistryValuesAreDecoded) {
  Store("ODBCDATASOURCE", "Stored DW", false);
  Store("ODBCUSERID", "dwuser", true);
  Store("ODBCPASSWORD", "dw-pass", true);
  Login l = Defaults(true);
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.dataSource, "Stored DW");
  EXPECT_EQ(l.userId, "dwuser");
  EXPECT_EQ(l.schema, "dwuser");
  EXPECT_FALSE(m_trace.Contains("dw-pass"));
  // The base class reads the same values without the decode step, and traces the user id.
  Login plain = Defaults(false);
  // Without decoding, the user id is still the scrambled text, and the base class traces it as it
  // stands.
  EXPECT_NE(plain.userId, "dwuser");
  EXPECT_TRUE(m_trace.Contains("ODBC Datasource User ID Name \"" + plain.userId + "\" Obtained from Registry"));
}

TEST_F(AccessLayerTest, DecodeFailureIs98) {
  Store("ODBCUSERID", "dwuser", false);
  Store("ODBCPASSWORD", "dw-pass", false);
  // Any nonzero answer from the decoder is a failure; 7 lets the test find that status in the
  // trace.
  VXSetCredentialDecoder([](char*, int, int) { return 7; });
  Login l = Defaults(true);
  EXPECT_EQ(l.status, VXX_DecodeFailed);
  EXPECT_FALSE(l.password);  // not read after the failure
  // The schema name was taken from the stored user id before the failed decode stopped the
  // reading.
  EXPECT_EQ(l.schema, "dwuser");
  EXPECT_TRUE(m_trace.Contains("userid decode failed. status = 7."));
}

// Each row gives the DBMS name and driver version as a driver would report them, the validation
// setting, and the expected status, flags and quote. Oracle versions below 8.0.5 give status 85
// unless validation is set to N, and a short version such as 8.1 still passes. Oracle also gets a
// blank quote and upper-case names, while the other databases keep the reported quote.
TEST_F(AccessLayerTest, DatabaseJudgement) {
  struct Case {
    const char* name;
    const char* dbms;
    const char* version;
    const char* validate;  // YWP_VALIDATEODBCDRIVER
    int status;
    uint32_t flags;
    char quote;
  } cases[] = {
      {"Oracle7Old", "Oracle7 Server", "07.03.04.00.00", nullptr, 85, VXDB_ORACLE | VXDB_UPPERCASE_NAMES, ' '},
      {"Oracle804", "Oracle", "8.0.4.0.0", nullptr, 85, VXDB_ORACLE | VXDB_UPPERCASE_NAMES, ' '},
      {"Oracle805", "Oracle", "8.0.5.0.0", nullptr, 0, VXDB_ORACLE | VXDB_UPPERCASE_NAMES, ' '},
      {"Oracle810", "Oracle", "8.1.0.0.0", "yes", 0, VXDB_ORACLE | VXDB_UPPERCASE_NAMES, ' '},
      {"Oracle901", "Oracle", "9.0.1.0.0", nullptr, 0, VXDB_ORACLE | VXDB_UPPERCASE_NAMES, ' '},
      {"OracleShortVersion", "Oracle", "8.1", nullptr, 0, VXDB_ORACLE | VXDB_UPPERCASE_NAMES, ' '},
      {"OracleNotValidated", "Oracle", "8.0.4.0.0", "N", 0, VXDB_ORACLE | VXDB_UPPERCASE_NAMES, ' '},
      {"SqlServer", "Microsoft SQL Server 2000", "08.00.0194", nullptr, 0, VXDB_SQLSERVER, '"'},
      {"SQLite", "SQLite", "0.9998", nullptr, 0, VXDB_NO_GRANT | VXDB_MULTIROW_INSERT, '"'},
      {"PostgreSQL", "PostgreSQL", "15.1", nullptr, 0, VXDB_MULTIROW_INSERT, '"'},
      {"Other", "Informix", "9.4", nullptr, 0, 0, '"'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScopedEnv validate("YWP_VALIDATEODBCDRIVER", c.validate);
    // Global parameters are dropped for each case so that the changed setting is read again.
    termGlobalParms();
    StandIn db;
    db.initInstance();
    db.specifyConnectionParameters(nullptr, "scott", nullptr);
    // Stands for the quote the driver reported; only the Oracle cases expect it replaced.
    db.identifierQuote[0] = '"';
    db.setDbms(c.dbms, c.version);
    EXPECT_EQ(db.getDatabaseInfo(), c.status);
    EXPECT_EQ(db.getDbFlags(), c.flags);
    EXPECT_EQ(db.quoteChar(), c.quote);
    // The user id is upper-cased for Oracle; the schema name was fixed before and keeps its case.
    EXPECT_STREQ(db.getUserId(), (c.flags & VXDB_ORACLE) ? "SCOTT" : "scott");
    EXPECT_STREQ(db.getSchemaName(), "Pewter");
  }
}

// Each scripted row gives the type name in column 1, the SQL type in 2, the size in 3 and the
// auto-increment flag in 12.
TEST_F(AccessLayerTest, TypeWalk) {
  StandIn db;
  db.results = {{
      {{1, "char"}, {2, "1"}, {3, "254"}, {12, "0"}},
      {{1, "bpchar"}, {2, "1"}, {3, "2000"}, {12, "0"}},
      {{1, "serial"}, {2, "4"}, {3, "10"}, {12, "1"}},
      {{1, "numeric"}, {2, "8"}, {3, "15"}, {12, "0"}},
      {{1, "text"}, {2, "-1"}, {3, "65536"}, {12, "0"}},
      {{1, "longtext"}, {2, "-1"}, {3, "99999"}, {12, "0"}},
      {{1, "tinyint"}, {2, "-6"}, {3, "3"}, {12, "0"}},
  }};
  ASSERT_EQ(db.getTypeInfo(), 0);
  // Two rows share the character type: bpchar is kept with its 2000 over char with its 254, and
  // 2000 becomes maxCharPrecision.
  EXPECT_STREQ(db.getTypeName(VXSQL_CHAR), "bpchar");
  EXPECT_EQ(db.maxCharPrecision, 2000);
  EXPECT_EQ(db.getTypeName(VXSQL_INTEGER), nullptr);  // the auto-increment row does not count
  EXPECT_STREQ(db.getTypeName(VXSQL_NUMERIC), "numeric");
  EXPECT_EQ(db.maxNumericPrecision, 15);
  EXPECT_STREQ(db.getTypeName(VXSQL_LONGVARCHAR), "text");  // the first long type closes the choice
  EXPECT_EQ(db.longCharSqlType, -1);
  EXPECT_STREQ(db.getTypeName(VXSQL_TINYINT), "tinyint");

  // After an Oracle judgement the walk reports CHAR and NUMBER, even though the only scripted row
  // is FLOAT.
  StandIn oracle;
  oracle.setDbms("Oracle", "9.0.1.0.0");
  oracle.getDatabaseInfo();
  oracle.results = {{{{1, "FLOAT"}, {2, "6"}, {3, "15"}, {12, "0"}}}};
  ASSERT_EQ(oracle.getTypeInfo(), 0);
  EXPECT_STREQ(oracle.getTypeName(VXSQL_CHAR), "CHAR");
  EXPECT_STREQ(oracle.getTypeName(VXSQL_INTEGER), "NUMBER");
}

// Catalogue rows give the column name in 4, the type in 5 and the precision in 7. Only a 32-wide
// Object column on SQL Server is widened; a 64-wide one is left alone, any other width is an
// internal error, and other databases are not examined.
TEST_F(AccessLayerTest, WarehouseLogRepairOnSqlServer) {
  struct Case {
    const char* name;
    const char* dbms;
    const char* precision;
    int status;
    bool altered;
  } cases[] = {
      {"Narrow", "Microsoft SQL Server", "32", 0, true},
      {"Wide", "Microsoft SQL Server", "64", 0, false},
      {"Unexpected", "Microsoft SQL Server", "50", VXX_InternalError, false},
      {"NotSqlServer", "Oracle", "32", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXODBCExporter exporter(nullptr);
    StandIn* db = new StandIn;
    exporter.adoptDatabase(db);
    db->setDbms(c.dbms, "9.0.1.0.0");
    db->getDatabaseInfo();
    db->results = {{{{4, "Originnode"}, {5, "1"}, {7, "32"}}, {{4, "Object"}, {5, "1"}, {7, c.precision}}}};
    EXPECT_EQ(exporter.ValidateStatusLog(), c.status);
    EXPECT_EQ(db->executed.size(), c.altered ? 1u : 0u);
    if (c.altered) {
      EXPECT_EQ(db->executed[0], "ALTER TABLE WAREHOUSELOG ALTER COLUMN Object CHAR(64)");
    }
  }
}

// Runs the real driver against a SQLite warehouse made for the test.
TEST_F(AccessLayerTest, DriverFailuresAre20WithTheDiagnostic) {
  whtest::Warehouse w = whtest::SqliteWarehouse("access1");
  VXODBC db;
  db.initInstance();
  // An unknown data source fails with VXX_ODBCError and a kept message, and the password given
  // never appears in the trace.
  db.specifyConnectionParameters("NoSuchSource", nullptr, "TopSecret");
  EXPECT_EQ(db.connectDatasource(), VXX_ODBCError);
  ASSERT_NE(db.lastMessage(), nullptr);
  EXPECT_FALSE(m_trace.Contains("TopSecret"));

  db.specifyConnectionParameters(w.dataSource.c_str(), nullptr, nullptr);
  ASSERT_EQ(db.connectDatasource(), 0);
  ASSERT_EQ(db.getDatabaseInfo(), 0);
  // SQLite has no GRANT statement.
  EXPECT_FALSE(db.hasGrant());
  EXPECT_EQ(db.SQL_ExecDirect("SELECT * FROM missing_table", nullptr), VXX_ODBCError);
  EXPECT_TRUE(m_trace.Contains("SQLExecDirect failed for: \"SELECT * FROM missing_table\" "));
  char buffer[8];
  VXLEN length = 0;
  VXHSTMT st = nullptr;
  ASSERT_EQ(db.SQL_ExecDirect("SELECT 1", &st), 0);
  // An unknown data kind is refused with VXX_InvalidDataType, here even before the first fetch.
  EXPECT_EQ(db.SQL_GetData(st, 1, 42, buffer, sizeof buffer, &length), VXX_InvalidDataType);
  // SELECT 1 gives one row, so the second fetch ends the result.
  ASSERT_EQ(db.SQL_Fetch(st), 0);
  EXPECT_EQ(db.SQL_Fetch(st), VXX_EndOfData);
  db.SQL_FreeStmt(st);
  EXPECT_EQ(db.disconnectDatasource(), 0);
  EXPECT_FALSE(db.connected());
}

}  // namespace

namespace {

// Without YWP_ALLOWROUTEPARMS, the request's data source, user id and replace option are dropped,
// while its table name and newer-rows option still apply. With the setting, the whole request is
// taken.
TEST_F(AccessLayerTest, RouteParametersNeedTheServersConsent) {
  struct Case {
    const char* name;
    const char* allow;  // YWP_ALLOWROUTEPARMS
    const char* dataSource;
    uint32_t options;
  } cases[] = {
      {"Refused", nullptr, "Varnix Data Warehouse", VXOPT_NEWER_ROWS},
      {"Allowed", "Y", "other", VXOPT_NEWER_ROWS | VXOPT_REPLACE_ROWS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::ScopedEnv allow("YWP_ALLOWROUTEPARMS", c.allow);
    VXExporterParameters parms;
    VXODBCExporter exporter(&parms);
    StandIn* db = new StandIn;
    exporter.adoptDatabase(db);
    db->initInstance();
    std::string options = std::to_string(VXOPT_NEWER_ROWS | VXOPT_REPLACE_ROWS);
    // Texts and their lengths by route position: data source, user id, password, reserved, table
    // and options. A zero length or a null text marks a position as absent.
    VXRouteParameters route = {{"other", "intruder", "guess", nullptr, "Target_Table", options.c_str(), nullptr, nullptr},
                               {5, 8, 5, 0, 12, static_cast<int32_t>(options.size()), 0, 0}};
    ASSERT_EQ(exporter.extractRouteParameters(&route), 0);
    EXPECT_STREQ(db->getDataSource(), c.dataSource);
    EXPECT_STREQ(db->getUserId(), c.allow ? "intruder" : "Pewter");
    EXPECT_EQ(parms.getOptions(), c.options);
    EXPECT_STREQ(exporter.getObjectName(), "Target_Table");
    // The password from the request is never traced, in either case.
    EXPECT_FALSE(m_trace.Contains("guess"));
  }
}

}  // namespace
