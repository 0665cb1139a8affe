// A data source really enters and leaves the computer root's odbc.ini through the driver
// manager's installer API, with the platform's setup library, and a connection through it
// reaches the SQLite driver.
#include "platform/odbc_config.h"

#include <gtest/gtest.h>
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <filesystem>
#include <stdlib.h>

#include "tests/support/scoped.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

TEST(OdbcConfigTest, DataSourceEntersAndLeavesTheRoot) {
  if (!fs::exists(kSqliteDriver)) GTEST_SKIP() << "the SQLite ODBC driver (libsqliteodbc) is not installed";
  vxtest::ProgramDir();  // sets VX_BIN, where the setup library is found
  vxtest::TestRoot root;
  vxtest::TempDir dir;
  ASSERT_EQ(platform::RegisterOdbcDriver("ZUN VRD ODBC DRIVER", kSqliteDriver), 0u);
  std::string ini = (root.path() / "odbc.ini").string();

  std::string attributes = "DSN=RYTVAPLT";
  attributes += '\0';
  attributes += "Database=" + (dir / "db.sqlite").string();
  attributes += '\0';
  attributes += "Description=WZQ Configurator";
  attributes += '\0';
  attributes += '\0';
  ASSERT_TRUE(SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, "ZUN VRD ODBC DRIVER", attributes.c_str()));
  std::string text = vxtest::ReadFile(ini);
  EXPECT_NE(text.find("[RYTVAPLT]"), std::string::npos) << text;
  EXPECT_NE(text.find("ZUN VRD ODBC DRIVER"), std::string::npos) << text;
  EXPECT_NE(text.find("WZQ Configurator"), std::string::npos) << text;

  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), 0);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)));
  EXPECT_TRUE(SQL_SUCCEEDED(SQLConnect(dbc, (SQLCHAR*)"RYTVAPLT", SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS)));
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);

  // A system data source is removed in the system mode (the mode of both looks at the user's).
  SQLSetConfigMode(ODBC_SYSTEM_DSN);
  ASSERT_TRUE(SQLRemoveDSNFromIni("RYTVAPLT"));
  SQLSetConfigMode(ODBC_BOTH_DSN);
  EXPECT_EQ(vxtest::ReadFile(ini).find("[RYTVAPLT]"), std::string::npos);

  // A driver nobody registered, and a name the ini format cannot hold, are refused.
  EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, "No Such Driver", attributes.c_str()));
  std::string bad = std::string("DSN=a]b") + '\0' + '\0';
  EXPECT_FALSE(SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, "ZUN VRD ODBC DRIVER", bad.c_str()));
  unsigned int code = 0;
  char message[256] = "";
  WORD length = 0;
  EXPECT_EQ(SQLInstallerError(1, &code, message, sizeof message, &length), SQL_SUCCESS);
}

TEST(OdbcConfiguration, DataSourcesUnderTheRoot) {
  vxtest::TestRoot root;
  vxtest::ScopedEnv sys("ODBCSYSINI", nullptr);
  vxtest::ScopedEnv ini("ODBCINI", nullptr);
  ASSERT_EQ(platform::WriteOdbcDataSource("dw", platform::kSqliteOdbcDriver, {{"Database", "/srv/a.db"}}), 0u);
  ASSERT_EQ(platform::WriteOdbcDataSource("other", platform::kPostgresOdbcDriver, {{"Port", "5432"}}), 0u);
  // Writing a source again replaces its whole section and keeps the others.
  ASSERT_EQ(platform::WriteOdbcDataSource("DW", platform::kSqliteOdbcDriver, {{"Database", "/srv/b.db"}}), 0u);
  std::filesystem::path dir = root.path();
  EXPECT_EQ(std::string(getenv("ODBCSYSINI")), dir.string());
  EXPECT_EQ(std::string(getenv("ODBCINI")), (dir / "odbc-user.ini").string());
  EXPECT_EQ(vxtest::ReadFile(dir / "odbc.ini"),
            "[other]\nDriver=PostgreSQL Unicode\nPort=5432\n\n[DW]\nDriver=SQLite3\nDatabase=/srv/b.db\n");
  if (!platform::OdbcDriverLibrary(platform::kSqliteOdbcDriver).empty()) {
    EXPECT_NE(vxtest::ReadFile(dir / "odbcinst.ini").find("[SQLite3]\nDriver=/"), std::string::npos);
  }
  ASSERT_EQ(platform::RemoveOdbcDataSource("other"), 0u);
  EXPECT_EQ(vxtest::ReadFile(dir / "odbc.ini"), "[DW]\nDriver=SQLite3\nDatabase=/srv/b.db\n");
}

TEST(OdbcConfiguration, RefusesTextsThatWouldBreakTheFile) {
  vxtest::TestRoot root;
  struct Case {
    const char* name;
    std::string source, key, value;
  } cases[] = {
      {"EmptyName", "", "Database", "x"},
      {"SectionInName", "a]\n[b", "Database", "x"},
      {"NewlineInValue", "a", "Database", "x\nDriver=/tmp/evil.so"},
      {"EqualsInKey", "a", "Data=base", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::WriteOdbcDataSource(c.source, platform::kSqliteOdbcDriver, {{c.key, c.value}}),
              87u);  // ERROR_INVALID_PARAMETER (errors.h cannot sit beside the ODBC headers)
  }
}

}  // namespace
