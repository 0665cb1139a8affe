// ptlsetup run as a program on a private computer root: command lines, exit codes and logs,
// with SQLite standing in as the "SQL Server" driver (it accepts any login and refuses the
// server's statements).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/odbc_config.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Tests that call InstallDriver skip when this driver file is absent.
const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
// Makes ptlsetup log to C:\logs\p.log on the root's drive, which LogFile maps to a host path.
const std::string kLogSwitch = "-lC:\\logs\\p.log";

struct ProgramRun {
  DWORD code = 0;
  std::string errors;
};

class PtlsetupProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vxtest::HaveProgram("ptlsetup")) GTEST_SKIP() << "ptlsetup was not built";
    // ODBC registrations and odbc.ini go into the test root, not the host's configuration.
    platform::UseRootOdbcConfiguration();
  }
  void InstallDriver() {
    if (!fs::exists(kSqliteDriver)) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    // Registered under the name "SQL Server", so ptlsetup loads this driver in that driver's
    // place.
    ASSERT_EQ(platform::RegisterOdbcDriver("SQL Server", kSqliteDriver), 0u);
  }
  ProgramRun Start(std::vector<std::string> args) {
    std::vector<std::string> argv = {vxtest::ProgramPath("ptlsetup").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.workingDirectory = m_dir.path().string();
    // stderr is captured to a file, because that is where the usage text appears.
    options.stderrFile = (m_dir / "stderr.txt").string();
    platform::ProcessHandle process;
    ProgramRun run;
    EXPECT_EQ(platform::CreateProcessArgv(argv, options, process), 0u);
    process.Wait(INFINITE);
    process.GetExitCode(run.code);
    run.errors = vxtest::ReadFile(m_dir / "stderr.txt");
    return run;
  }
  fs::path LogFile() const { return m_root.Drive('C') / "logs" / "p.log"; }
  std::string LogBody() const {
    std::string text = vxtest::ReadFile(LogFile());
    size_t at = text.find("\r\n\r\n");
    // Drops everything up to the first blank line, so comparisons start at the log's body.
    return at == std::string::npos ? text : text.substr(at + 4);
  }
  std::string OdbcIni() const { return vxtest::ReadFile(m_root.path() / "odbc.ini"); }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir;
};

TEST_F(PtlsetupProgramTest, CommandLines) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    DWORD code;
    bool usage;
    bool logged;
  };
  // -? alone prints usage, exits 0 and logs nothing. When it is not last, usage still prints but
  // the run goes on and logs. Unknown letters are accepted silently. -x exits 0.
  const std::vector<Case> cases = {
      {"question mark", {"-?"}, 0, true, false},
      {"other letters pass silently", {"-q", kLogSwitch, "-t"}, 1, false, true},
      {"question mark not last", {"-?", kLogSwitch, "-t"}, 1, true, true},
      {"uninstall cancelled", {"-x", kLogSwitch}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(LogFile());
    ProgramRun run = Start(c.args);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.errors.find("Available Options:  \n\t\n\t-b\t\tBatch mode\n") != std::string::npos, c.usage)
        << run.errors;
    EXPECT_EQ(fs::exists(LogFile()), c.logged);
  }
}

TEST_F(PtlsetupProgramTest, TestWithoutDriver) {
  // No driver is registered, so the test run fails with 1, and the body must match the saved log
  // exactly.
  ProgramRun run = Start({"-t", kLogSwitch});
  EXPECT_EQ(run.code, 1u);
  EXPECT_EQ(LogBody(), vxtest::ReadFile(vxtest::TestData("no_driver.log")));
}

TEST_F(PtlsetupProgramTest, TestMakesTheDataSourceAndConnects) {
  InstallDriver();
  ProgramRun run = Start({"-t", kLogSwitch});
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(LogBody(), vxtest::ReadFile(vxtest::TestData("test_run.log")));
  std::string ini = OdbcIni();
  EXPECT_NE(ini.find("[vpqs]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Server=(local)"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Description=VarnixNet Portal Server"), std::string::npos) << ini;

  // Run again: the data source is found and left as it is.
  run = Start({"-t", kLogSwitch});
  EXPECT_EQ(run.code, 0u);
  EXPECT_NE(LogBody().find("Data source (vpqs) already exists.\r\n\r\n"), std::string::npos);
  EXPECT_EQ(LogBody().find("Attempting to create data source"), std::string::npos);
}

// The registry lists one named instance, so the server becomes host\PORTAL. -d names the data
// source portal2.
TEST_F(PtlsetupProgramTest, NamedInstanceGivesTheServerName) {
  InstallDriver();
  {
    platform::RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Microsoft SQL Server"), 0u);
    ASSERT_EQ(key.SetMultiString("InstalledInstances", {"PORTAL"}), 0u);
  }
  char host[261] = {};
  // The array is zeroed and one byte is held back, so the name stays terminated even when it is
  // cut short.
  gethostname(host, sizeof host - 1);
  ProgramRun run = Start({"-t", kLogSwitch, "-dportal2"});
  EXPECT_EQ(run.code, 0u);
  // The two messages are expected back to back, with no separator between them.
  EXPECT_NE(LogBody().find(std::string("Connecting to server: ") + host + "\\PORTALCreated data source (portal2)."),
            std::string::npos)
      << LogBody();
  EXPECT_NE(OdbcIni().find(std::string("Server=") + host + "\\PORTAL"), std::string::npos);
}

// The first statement is refused, so the login statement never runs. The disconnect is still
// logged, and the error summary is the last line.
TEST_F(PtlsetupProgramTest, BatchStopsAtTheFirstRefusedStatement) {
  InstallDriver();
  ProgramRun run = Start({"-b", kLogSwitch});
  EXPECT_EQ(run.code, 1u);
  std::string log = LogBody();
  EXPECT_NE(log.find("  Statement = <create database vpqs> \r\nSQLExecDirect rc=-1: SQL_ERROR\r\nSQLSTATE: "),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("sp_addlogin"), std::string::npos);
  EXPECT_NE(log.find("SQLDisconnect rc=0: SQL_SUCCESS \r\n"), std::string::npos);
  const std::string last = "ptlsetup: Operation completed with errors.\r\n";
  ASSERT_GE(log.size(), last.size());
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

TEST_F(PtlsetupProgramTest, UninstallAppendsToTheLog) {
  vxtest::WriteFile(LogFile(), "earlier run\r\n");
  ProgramRun run = Start({"-x", kLogSwitch});
  EXPECT_EQ(run.code, 0u);
  // The earlier text must still start the file, so uninstall appends instead of truncating.
  EXPECT_EQ(vxtest::ReadFile(LogFile()).rfind("earlier run\r\n", 0), 0u);
}

// The scripted driver as "SQL Server": statements are journalled and answered by rules.
class ScriptedServerTest : public PtlsetupProgramTest {
 protected:
  void SetUp() override {
    PtlsetupProgramTest::SetUp();
    // If the base SetUp skipped, stop here rather than register the scripted driver.
    if (IsSkipped()) return;
    if (!vxtest::HaveProgram("libodbcscript.so")) GTEST_SKIP() << "the scripted driver was not built";
    ASSERT_EQ(platform::RegisterOdbcDriver("SQL Server", vxtest::ProgramPath("libodbcscript.so")), 0u);
  }
  std::string Journal() const { return vxtest::ReadFile(m_dir / "journal.txt"); }
  void Rules(const std::string& text) { vxtest::WriteFile(m_dir / "rules.txt", text); }

  // Files and logins read by the scripted driver. Each member is restored to its previous value
  // when the fixture is destroyed.
  vxtest::ScopedEnv m_journal{"ODBCSCRIPT_JOURNAL", (m_dir / "journal.txt").c_str()};
  vxtest::ScopedEnv m_rules{"ODBCSCRIPT_RULES", (m_dir / "rules.txt").c_str()};
  vxtest::ScopedEnv m_logins{"ODBCSCRIPT_LOGINS", "sa:"};
};

// Expected journal lines, as login|statement in run order. The journal keeps the real login
// password, while the log must mask it.
const char* kEightStatements =
    "sa|create database vpqs\n"
    "sa|sp_addlogin 'vpqs', 'zurf'\n"
    "sa|use vpqs\n"
    "sa|sp_adduser 'vpqs'\n"
    "sa|sp_addrolemember 'db_datareader', 'vpqs'\n"
    "sa|sp_addrolemember 'db_datawriter', 'vpqs'\n"
    "sa|sp_addrolemember 'db_owner', 'vpqs'\n"
    "sa|sp_defaultdb 'vpqs', 'vpqs'\n";

TEST_F(ScriptedServerTest, BatchRunsTheEightStatementsAndASecondRunToleratesWhatExists) {
  ProgramRun run = Start({"-b", kLogSwitch});
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(Journal(), kEightStatements);
  std::string log = LogBody();
  EXPECT_NE(log.find("  Statement = <sp_addlogin 'vpqs', '********'> \r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("zurf"), std::string::npos) << "the login's password reached the log";
  EXPECT_NE(log.find("ptlsetup: Operation completed successfully.\r\n"), std::string::npos);

  // The second run makes the first three statements fail as already existing. All eight still run
  // and the exit code stays 0, so these errors are tolerated.
  Rules("create database|42000|1801|Database 'vpqs' already exists.\n"
        "sp_addlogin|42000|15025|The server principal 'vpqs' already exists.\n"
        "sp_adduser|42000|15023|User or role 'vpqs' already exists in the current database.\n");
  fs::remove(m_dir / "journal.txt");
  run = Start({"-b", kLogSwitch});
  EXPECT_EQ(run.code, 0u);
  EXPECT_EQ(Journal(), kEightStatements);
  EXPECT_NE(LogBody().find("ERR: 15023, MSG: "), std::string::npos);
}

TEST_F(ScriptedServerTest, FailingRoleStatementStops) {
  // A refused role statement stops the batch: the statements after it are never sent, and the exit
  // code is 1.
  Rules("db_datawriter|42000|15410|User or role 'vpqs' does not exist in this database.\n");
  ProgramRun run = Start({"-b", kLogSwitch});
  EXPECT_EQ(run.code, 1u);
  std::string journal = Journal();
  EXPECT_NE(journal.find("db_datawriter"), std::string::npos);
  EXPECT_EQ(journal.find("db_owner"), std::string::npos);
  EXPECT_EQ(journal.find("sp_defaultdb"), std::string::npos);
  EXPECT_NE(LogBody().find("ERR: 15410, MSG: "), std::string::npos);
}

TEST_F(ScriptedServerTest, TestRunAnswersWhetherTheLoginIsAccepted) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    DWORD code;
  };
  // A test run only connects. A refused user or password must log the login failure, and the
  // journal stays empty.
  const std::vector<Case> cases = {
      {"default administrator accepted", {"-t", kLogSwitch}, 0},
      {"password refused", {"-t", kLogSwitch, "-pwrong"}, 1},
      {"user refused", {"-t", kLogSwitch, "-uother"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = Start(c.args);
    EXPECT_EQ(run.code, c.code);
    std::string log = LogBody();
    EXPECT_EQ(log.find("SQLSTATE: 28000, ERR: 18456, MSG: ") != std::string::npos, c.code == 1) << log;
    EXPECT_EQ(log.find("wrong"), std::string::npos);
  }
  EXPECT_EQ(Journal(), "") << "the test runs no statement";
}

}  // namespace
