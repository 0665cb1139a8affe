/*
 * Tests the data-source set-up programs' command-line parsing and their run log, using a headless
 * UI session, a temporary drive root and a fake clock. Parse feeds parameters one at a time to
 * CDataSourceCommandLineInfo, and the tests then read its public fields and the message boxes the
 * session recorded. The log tests share a fixture that fixes the time zone and the clock, so every
 * start line the log writes is known in advance. Files are read back through the test root's drive
 * folders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/headless.h"
#include "platform/clock.h"
#include "setup/dsframe/data_source_command_line.h"
#include "setup/dsframe/data_source_log.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Parses a command line the way the application does.
void Parse(CDataSourceCommandLineInfo& info, std::vector<const char*> params) {
  // The last argument tells the parser which parameter is final; i + 1 reaches the count only on
  // the last one.
  for (size_t i = 0; i < params.size(); ++i) {
    const char* a = params[i];
    // Both '-' and '/' mark a switch and are stripped, so "/LC:\logs\run.log" reaches the parser
    // as "LC:\logs\run.log".
    bool flag = a[0] == '-' || a[0] == '/';
    info.ParseParam(flag ? a + 1 : a, flag, i + 1 == params.size());
  }
}

TEST(DataSourceCommandLineTest, Switches) {
  // The session records message boxes instead of showing them; the empty record checked at the end
  // means no parameter raised the usage box.
  vx::headless::Session ui;
  CDataSourceCommandLineInfo vrd(DataSourceProgram::Vrd());
  // The trailing "plain" is not a switch and still leaves the line valid.
  Parse(vrd, {"-b", "/LC:\\logs\\run.log", "-dMyDsn", "-Uadmin", "-psecret", "-ydbuser", "-zdbpw", "-t", "-X", "plain"});
  EXPECT_TRUE(vrd.m_bValid);
  EXPECT_TRUE(vrd.m_bBatch);
  EXPECT_TRUE(vrd.m_bTest);
  EXPECT_TRUE(vrd.m_bUninstall);
  EXPECT_TRUE(vrd.m_bLogging);
  // The log switch keeps the rest of its parameter, drive letter and backslashes included, and
  // turns logging on.
  EXPECT_STREQ(vrd.m_strLogFile, "C:\\logs\\run.log");
  EXPECT_STREQ(vrd.m_strDataSourceName, "MyDsn");
  EXPECT_STREQ(vrd.m_strAdminUserId, "admin");
  EXPECT_STREQ(vrd.m_strAdminPassword, "secret");
  EXPECT_STREQ(vrd.m_strDatabaseUserId, "dbuser");
  EXPECT_STREQ(vrd.m_strDatabasePassword, "dbpw");
  EXPECT_TRUE(ui.MessageBoxes().empty());

  // Each program starts from its own defaults before any parsing; the Vrd defaults leave the
  // data-source name empty.
  CDataSourceCommandLineInfo defaults(DataSourceProgram::Portal());
  EXPECT_STREQ(defaults.m_strDataSourceName, "vpqs");
  EXPECT_STREQ(defaults.m_strAdminUserId, "sa");
  CDataSourceCommandLineInfo vrdDefaults(DataSourceProgram::Vrd());
  EXPECT_STREQ(vrdDefaults.m_strAdminUserId, "wglgsyur");
  EXPECT_STREQ(vrdDefaults.m_strDataSourceName, "");
}

TEST(DataSourceCommandLineTest, UnknownSwitches) {
  struct Row {
    const DataSourceProgram& program;
    std::vector<const char*> params;
    bool valid;
    size_t usageShown;
  } rows[] = {
      {DataSourceProgram::Vrd(), {"-q"}, false, 1},
      {DataSourceProgram::Vrd(), {"-q", "-b"}, true, 1},  // a later parameter makes it valid again
      {DataSourceProgram::Portal(), {"-q"}, true, 0},     // passed over
      {DataSourceProgram::Portal(), {"-?"}, false, 1},
      {DataSourceProgram::Portal(), {"-yuser"}, true, 0},  // no database user in ptlsetup
      {DataSourceProgram::Vrd(), {"-yuser"}, true, 0},
  };
  // Each row gets a fresh session, so the box count belongs to that row alone.
  for (const Row& r : rows) {
    vx::headless::Session ui;
    CDataSourceCommandLineInfo info(r.program);
    Parse(info, r.params);
    EXPECT_EQ(bool(info.m_bValid), r.valid) << r.program.name << " " << r.params[0];
    // ASSERT stops the test on a wrong count, so the [0] indexing below runs only when a box was
    // recorded.
    ASSERT_EQ(ui.MessageBoxes().size(), r.usageShown) << r.program.name << " " << r.params[0];
    if (r.usageShown) {
      EXPECT_STREQ(ui.MessageBoxes()[0].request.text, r.program.usage);
      // Only the icon bits are compared, so other style bits in the type do not matter.
      EXPECT_EQ(ui.MessageBoxes()[0].request.type & MB_ICONINFORMATION, UINT(MB_ICONINFORMATION));
    }
  }
}

// Gives each log test a fixed time zone, a fake clock and its own drive root, so the start line is
// predictable.
class DataSourceLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Thursday, 17 December 2026, 01:16:38 UTC.
    m_clock = std::make_unique<platform::FakeClock>(0, 1797470198);
    // Installs the fake clock as the one platform::Time reads until m_use is destroyed.
    m_use = std::make_unique<platform::ScopedClock>(*m_clock);
    // m_tz is set by a member initializer, so TZ is already UTC here; tzset makes localtime_r use
    // it.
    tzset();
  }
  void TearDown() override {
    // Restores the earlier TZ before tzset, so later tests see the zone they started with.
    m_tz.reset();
    tzset();
  }
  std::unique_ptr<vxtest::ScopedEnv> m_tz = std::make_unique<vxtest::ScopedEnv>("TZ", "UTC");
  vxtest::TestRoot m_root;
  std::unique_ptr<platform::FakeClock> m_clock;
  // Declared after m_clock, so it is destroyed first and never outlives the clock it refers to.
  std::unique_ptr<platform::ScopedClock> m_use;
};

TEST_F(DataSourceLogTest, StartLineAndFolders) {
  CDataSourceLog log(TRUE);
  // The logs and new folders do not exist yet; Open creates them before the file.
  ASSERT_TRUE(log.Open("C:\\logs\\new\\run.log", "YTV_ODBC.log", FALSE, TRUE));
  EXPECT_TRUE(log.WriteLine("Attempting to locate data source X:\n"));
  log.Close();
  fs::path file = m_root.Drive('C') / "logs" / "new" / "run.log";
  EXPECT_EQ(vxtest::ReadFile(file), "Thursday, Dec 17, 2026  at 01:16:38\r\n\r\nAttempting to locate data source X:\r\n");

  // An uninstall run appends; any other run starts afresh.
  CDataSourceLog again(TRUE);
  // append TRUE keeps the old text and adds a second start line after it.
  ASSERT_TRUE(again.Open("C:\\logs\\new\\run.log", "YTV_ODBC.log", TRUE, TRUE));
  again.WriteLine("more\n");
  again.Close();
  EXPECT_EQ(vxtest::ReadFile(file), "Thursday, Dec 17, 2026  at 01:16:38\r\n\r\nAttempting to locate data source X:\r\n"
                                    "Thursday, Dec 17, 2026  at 01:16:38\r\n\r\nmore\r\n");
  CDataSourceLog fresh(TRUE);
  // append FALSE recreates the file, leaving only the new start line.
  ASSERT_TRUE(fresh.Open("C:\\logs\\new\\run.log", "YTV_ODBC.log", FALSE, TRUE));
  fresh.Close();
  EXPECT_EQ(vxtest::ReadFile(file), "Thursday, Dec 17, 2026  at 01:16:38\r\n\r\n");
}

TEST_F(DataSourceLogTest, FailuresAndTheFileErrorBox) {
  vx::headless::Session ui;
  // A plain file named blocker stands where the log's folder should be, so every open below it
  // fails.
  vxtest::WriteFile(m_root.Drive('C') / "blocker", "a file where a folder should be");
  CDataSourceLog batch(TRUE);
  EXPECT_FALSE(batch.Open("C:\\blocker\\run.log", "YTV_ODBC.log", FALSE, TRUE));
  EXPECT_TRUE(ui.MessageBoxes().empty());
  CDataSourceLog dialog(TRUE);
  EXPECT_FALSE(dialog.Open("C:\\blocker\\run.log", "YTV_ODBC.log", FALSE, FALSE));
  EXPECT_EQ(ui.MessageBoxes().size(), 1u);
  CDataSourceLog off(FALSE);
  // With logging off, Open and WriteLine fail at once without touching any file.
  EXPECT_FALSE(off.Open("C:\\x.log", "YTV_ODBC.log", FALSE, TRUE));
  EXPECT_FALSE(off.WriteLine("x"));
}

TEST_F(DataSourceLogTest, MigrateMarkers) {
  fs::path sqllib = m_root.Drive('C') / "Varnix" / "VPQS" / "SQLLIB";
  vxtest::WriteFile(sqllib / "migrate-done.1", "x");
  vxtest::WriteFile(sqllib / "MIGRATE-DONE-2", "x");
  vxtest::WriteFile(sqllib / "keep.txt", "x");
  CDataSourceLog log(TRUE);
  ASSERT_TRUE(log.Open("C:\\m.log", "x", FALSE, TRUE));
  // Two folders up from the program path, the SQLLIB folder is found; the upper-case marker is
  // deleted too, so the match ignores case.
  EXPECT_TRUE(DeleteMigrateMarkers("C:\\Varnix\\bin\\ptlsetup.exe", &log));
  EXPECT_FALSE(fs::exists(sqllib / "migrate-done.1"));
  EXPECT_FALSE(fs::exists(sqllib / "MIGRATE-DONE-2"));
  EXPECT_TRUE(fs::exists(sqllib / "keep.txt"));
  // A marker that cannot be deleted (a read-only file) makes the result false and is logged.
  vxtest::WriteFile(sqllib / "migrate-done.3", "x");
  // The read-only attribute makes the delete fail, which the function logs and reports as FALSE.
  platform::SetFileAttributes("C:\\Varnix\\VPQS\\SQLLIB\\migrate-done.3", platform::FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteMigrateMarkers("C:\\Varnix\\bin\\ptlsetup.exe", &log));
  log.Close();
  std::string text = vxtest::ReadFile(m_root.Drive('C') / "m.log");
  EXPECT_NE(text.find("Unable to delete C:\\Varnix\\VPQS\\SQLLIB\\migrate-done.3\r\n"), std::string::npos) << text;
  // No such folder: nothing to delete.
  EXPECT_TRUE(DeleteMigrateMarkers("C:\\Other\\bin\\ptlsetup.exe", nullptr));
}

}  // namespace
