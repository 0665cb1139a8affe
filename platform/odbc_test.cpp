/*
 * Checks that data sources written and removed through platform/odbc.h land in odbc.ini inside the
 * root's odbc folder, and that text able to break the file's structure is refused.
 */
#include "platform/odbc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/errors.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

TEST(OdbcConfiguration, DataSourcesUnderTheRoot) {
  vxtest::TestRoot root;
  vxtest::ScopedEnv sys("ODBCSYSINI", nullptr);
  vxtest::ScopedEnv ini("ODBCINI", nullptr);
  ASSERT_EQ(platform::WriteOdbcDataSource("dw", platform::kSqliteOdbcDriver, {{"Database", "/srv/a.db"}}), 0u);
  ASSERT_EQ(platform::WriteOdbcDataSource("other", platform::kPostgresOdbcDriver, {{"Port", "5432"}}), 0u);
  // Writing a source again replaces its whole section and keeps the others.
  ASSERT_EQ(platform::WriteOdbcDataSource("DW", platform::kSqliteOdbcDriver, {{"Database", "/srv/b.db"}}), 0u);
  std::filesystem::path dir = root.path() / "odbc";
  EXPECT_EQ(std::string(getenv("ODBCSYSINI")), dir.string());
  EXPECT_EQ(std::string(getenv("ODBCINI")), (dir / "odbc.ini").string());
  // Trace: after dw and other, writing DW drops the dw section, keeps other, and appends a blank
  // line and [DW].
  EXPECT_EQ(vxtest::ReadFile(dir / "odbc.ini"),
            "[other]\nDriver=PostgreSQL Unicode\nPort=5432\n\n[DW]\nDriver=SQLite3\nDatabase=/srv/b.db\n");
  // Default driver sections are written only for installed libraries, so this check depends on the
  // SQLite library being present.
  if (!platform::OdbcDriverLibrary(platform::kSqliteOdbcDriver).empty()) {
    EXPECT_NE(vxtest::ReadFile(dir / "odbcinst.ini").find("[SQLite3]\nDriver=/"), std::string::npos);
  }
  ASSERT_EQ(platform::RemoveOdbcDataSource("other"), 0u);
  // Removing other drops its lines and the blank line after them, so [DW] now starts the file.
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
  // Each case trips a different check: an empty name, a bracket and newline in the name, a newline
  // in a value, and '=' in a key.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::WriteOdbcDataSource(c.source, platform::kSqliteOdbcDriver, {{c.key, c.value}}),
              ERROR_INVALID_PARAMETER);
  }
}

}  // namespace
