// vrdsetup run as a program on a private computer root: its command lines and exit codes,
// and the run's log against the root's accounts, VRD instance and the driver manager, with
// SQLite standing in as the VRD ODBC driver (it refuses the GRANT, as a server without the
// authority would).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/odbc_config.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "setup/vrdsetup/connection_string.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Path of the SQLite ODBC library that InstallDriver registers under the VRD driver name; when the
// file is absent the helper skips.
const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
// Windows-style log path passed after -l; LogFile maps the same path onto the test root's C drive,
// so both must be changed together.
const char* kLogPath = "C:\\logs\\new\\run.log";

// Result of one program run: its exit code and whatever it wrote to standard error.
struct ProgramRun {
  DWORD code = 0;
  std::string errors;  // standard error: the message boxes nobody answered
};

class VrdsetupProgramTest : public ::testing::Test {
 protected:
  // Skips the whole test when the program binary was not built, then points the ODBC configuration
  // at the private root, which is where OdbcIni reads odbc.ini from.
  void SetUp() override {
    if (!vxtest::HaveProgram("vrdsetup")) GTEST_SKIP() << "vrdsetup was not built";
    platform::UseRootOdbcConfiguration();
  }

  // Registers the SQLite library under the driver name ZUN VRD ODBC DRIVER; a nonzero result from
  // the registration fails the test.
  void InstallDriver() {
    if (!fs::exists(kSqliteDriver)) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
    ASSERT_EQ(platform::RegisterOdbcDriver("ZUN VRD ODBC DRIVER", kSqliteDriver), 0u);
  }

  // Creates a local account with the given password and adds it to Administrators; the structures
  // point into the UTF-16 strings, so those must live until both calls return.
  void AddAdministrator(const char* name, const char* password) {
    std::u16string n = platform::ToUtf16(name), p = platform::ToUtf16(password);
    platform::USER_INFO_1 u{};
    u.usri1_name = n.data();
    u.usri1_password = p.data();
    u.usri1_priv = platform::USER_PRIV_USER;
    DWORD bad = 0;
    ASSERT_EQ(platform::NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), &bad), 0u);
    platform::LOCALGROUP_MEMBERS_INFO_3 m{n.data()};
    ASSERT_EQ(platform::NetLocalGroupAddMembers(nullptr, u"Administrators", 3, reinterpret_cast<BYTE*>(&m), 1), 0u);
  }

  // Starts vrdsetup with the program path as argv[0], followed by the given arguments, in the
  // temporary directory, and sends standard error to stderr.txt there.
  ProgramRun Start(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<std::string> argv = {vxtest::ProgramPath("vrdsetup").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.workingDirectory = m_dir.path().string();
    options.stderrFile = (m_dir / "stderr.txt").string();
    std::vector<std::string> environment;
    // The child gets this process's whole environment, with the extra entries appended after it.
    for (char** e = environ; *e; ++e) environment.push_back(*e);
    environment.insert(environment.end(), env.begin(), env.end());
    options.environment = environment;
    platform::ProcessHandle process;
    ProgramRun run;
    EXPECT_EQ(platform::CreateProcessArgv(argv, options, process), 0u);
    // Waits with no timeout, so a program that never exits hangs the test.
    process.Wait(INFINITE);
    process.GetExitCode(run.code);
    run.errors = vxtest::ReadFile(m_dir / "stderr.txt");
    return run;
  }

  // Same file as kLogPath, seen through the root's C drive folder.
  fs::path LogFile() const { return m_root.Drive('C') / "logs" / "new" / "run.log"; }
  // The log after its start-time line, with CR LF as written.
  std::string LogBody() const {
    // Read from disk each time, so every call sees the latest run.
    std::string text = vxtest::ReadFile(LogFile());
    // The first blank line ends the start-time header: for "Started ...\r\n\r\nAttempting..." the
    // body is "Attempting...". With no blank line the whole text is returned.
    size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? text : text.substr(at + 4);
  }
  // The driver manager's data source file inside the private root.
  std::string OdbcIni() const { return vxtest::ReadFile(m_root.path() / "odbc.ini"); }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir;
};

// Lets expectations be written with LF: "a\n\n" becomes "a\r\n\r\n". Text that already has CR LF
// would gain a second CR.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each line of `expected` appears in `log`, in this order.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& expected) {
  // Each search starts past the previous match, so the lines must occur in the listed order, not
  // just somewhere in the log.
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = log.find(Crlf(line), at);
    // ASSERT in a void helper returns from the helper only; the calling test goes on, with the
    // failure recorded.
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n" << log;
    at = found + line.size();
  }
}

// Table of command lines, each with its expected exit code, whether the usage text reaches
// standard error and whether the log file is created.
TEST_F(VrdsetupProgramTest, CommandLines) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    DWORD code;
    bool usage;
    bool logged;
  };
  // An unknown switch prints usage. Alone, or with "/?" last, it exits 0 without a log. Followed
  // by -b, the batch run still logs and exits 1. The -x case exits 0.
  const std::vector<Case> cases = {
      {"unknown switch alone", {"-q"}, 0, true, false},
      {"unknown switch then batch", {"-q", "-b", std::string("-l") + kLogPath}, 1, true, true},
      {"unknown switch last", {"-b", std::string("-l") + kLogPath, "/?"}, 0, true, false},
      {"batch without a driver", {"-b", std::string("-l") + kLogPath}, 1, false, true},
      {"test without a driver", {"-t", std::string("-l") + kLogPath}, 1, false, true},
      {"uninstall cancelled", {"-x", std::string("-l") + kLogPath}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the log first makes the existence check reflect only this case's run.
    fs::remove(LogFile());
    ProgramRun run = Start(c.args);
    EXPECT_EQ(run.code, c.code);
    // Usage is detected by the fixed header of the options list, with its trailing spaces exactly
    // as printed.
    EXPECT_EQ(run.errors.find("Available Options:  \n    \n    -b      Batch mode\n") != std::string::npos, c.usage)
        << run.errors;
    EXPECT_EQ(fs::exists(LogFile()), c.logged);
  }
}

TEST_F(VrdsetupProgramTest, MissingDriverLogsAndStops) {
  // Without a registered driver, a batch run exits 1 and logs exactly the golden file's text after
  // the header.
  ProgramRun run = Start({"-b", std::string("-l") + kLogPath});
  EXPECT_EQ(run.code, 1u);
  EXPECT_EQ(LogBody(), vxtest::ReadFile(vxtest::TestData("no_driver.log")));
}

TEST_F(VrdsetupProgramTest, RefusedAttachStopsAfterTheAccount) {
  InstallDriver();
  AddAdministrator("wglgsyur", "right");
  // The administrator exists, but the environment supplies the wrong password, so specifying the
  // instance fails after the service account is created.
  ProgramRun run = Start({"-b", std::string("-l") + kLogPath}, {"VRDSETUP_ADMIN_PASSWORD=wrong"});
  EXPECT_EQ(run.code, 1u);
  std::string log = LogBody();
  ExpectInOrder(log, {"     User account TRVHQZ not found.\n\n", "     User TRVHQZ added\n\n",
                      "Attempting to specify instance VRD.\n", "   Attempt failed, user: wglgsyur\n",
                      "Process terminated.\n", "YTVDataSource: Operation completed with errors.\n\n"});
  // The run stops before any database step.
  EXPECT_EQ(log.find("Attempting to create database"), std::string::npos);
  // The supplied administrator password must not appear anywhere in the log.
  EXPECT_EQ(log.find("wrong"), std::string::npos) << "a password reached the log";
  // The account created on this run has its own name as its password.
  EXPECT_TRUE(platform::CheckAccountPassword("TRVHQZ", "TRVHQZ"));
}

TEST_F(VrdsetupProgramTest, FreshRootThenSecondRun) {
  InstallDriver();
  AddAdministrator("wglgsyur", "adminpw");
  std::vector<std::string> env = {"VRDSETUP_ADMIN_PASSWORD=adminpw"};
  // -y gives the user id and -z its password, as the log lines show.
  ProgramRun first = Start({"-b", std::string("-l") + kLogPath, "-ywzq", "-zsecret1"}, env);
  // SQLite refuses the GRANT: everything before it is made, the run completes with errors.
  EXPECT_EQ(first.code, 1u);
  std::string log = LogBody();
  ExpectInOrder(log, {"Attempting to locate data source RYTVAPLT:\n", "     Data source RYTVAPLT not found.\n\n",
                      "Attempting to create user account wzq:\n", "     User wzq added\n\n",
                      "     User wzq successfully added.\n\n", "     Instance VRD specified successfully.\n\n",
                      "Attempting to create database RYTVAPLT.\n", "     Database RYTVAPLT created.\n\n",
                      "Attempting to create data source RYTVAPLT.\n", "     Data source RYTVAPLT created.\n\n",
                      "Attempting to connect to RYTVAPLT and grant authority:\n\n", "SQLConnect rc=0: SQL_SUCCESS \n\n",
                      "About to execute on DSN = <RYTVAPLT> \n",
                      "  Statement = <GRANT BINDADD, CONNECT, CREATE_NOT_FENCED, CREATETAB, DBADM, IMPLICIT_SCHEMA, "
                      "LOAD ON DATABASE TO USER wzq> \n\n",
                      "SQLExecDirect rc=-1: SQL_ERROR\nSQLSTATE: ", "YTVDataSource: Operation completed with errors.\n\n"});
  // Unlike the refused attach, a failed GRANT ends the log with the completed-with-errors line but
  // no Process terminated line.
  EXPECT_EQ(log.find("Process terminated"), std::string::npos) << "a failed GRANT ends without that line";
  // Neither the new account's password nor the administrator's may reach the log.
  EXPECT_EQ(log.find("secret1"), std::string::npos);
  EXPECT_EQ(log.find("adminpw"), std::string::npos);
  EXPECT_TRUE(platform::CheckAccountPassword("wzq", "secret1"));
  // The new account belongs only to Users, not Administrators.
  EXPECT_EQ(platform::AccountGroups("wzq"), std::vector<std::string>{"Users"});
  std::string ini = OdbcIni();
  EXPECT_NE(ini.find("[RYTVAPLT]"), std::string::npos) << ini;
  // The data source section, and a value naming the user id in upper case, were written to the
  // root's odbc.ini.
  EXPECT_NE(ini.find("WZQ Configurator"), std::string::npos) << ini;
  // Not stored: the creation did not complete.
  CString user, password;
  // The stored user stays TRVHQZ after a run that ended with errors.
  LoadStoredCredentials(user, password);
  EXPECT_STREQ(user, "TRVHQZ");

  // A second run on the same root with a new password: existing objects are reported as present,
  // the password is updated, and the GRANT is tried again.
  ProgramRun second = Start({"-b", std::string("-l") + kLogPath, "-ywzq", "-zsecret2"}, env);
  EXPECT_EQ(second.code, 1u);
  log = LogBody();
  ExpectInOrder(log, {"     Data source RYTVAPLT already exists.\n\n", "     User wzq already exists.\n\n",
                      "     User wzq password successfully updated.\n\n", "     Database RYTVAPLT already exists.\n\n",
                      "Attempting to connect to RYTVAPLT and grant authority:\n\n"});
  // The existing data source is not created again.
  EXPECT_EQ(log.find("Attempting to create data source"), std::string::npos);
  EXPECT_TRUE(platform::CheckAccountPassword("wzq", "secret2"));
}

TEST_F(VrdsetupProgramTest, UserIdMustBeAPlainName) {
  InstallDriver();
  // A user id containing ';' is rejected before any step is logged, and the run exits 1.
  ProgramRun run = Start({"-b", std::string("-l") + kLogPath, "-ywzq;DROP"});
  EXPECT_EQ(run.code, 1u);
  std::string log = LogBody();
  EXPECT_EQ(log.find("Attempting"), std::string::npos) << log;
  // A nonzero NetUserGetInfo result means no account with that name was created.
  EXPECT_FALSE(platform::NetUserGetInfo(nullptr, u"wzq;DROP", 1, nullptr) == 0);
}

TEST_F(VrdsetupProgramTest, TestRunLogsTheFailingStep) {
  InstallDriver();
  AddAdministrator("wglgsyur", "adminpw");
  // -t, the test run, logs the failing GRANT statement and exits 1.
  ProgramRun run = Start({"-t", std::string("-l") + kLogPath}, {"VRDSETUP_ADMIN_PASSWORD=adminpw"});
  EXPECT_EQ(run.code, 1u);
  EXPECT_NE(LogBody().find("SQLExecDirect rc=-1: SQL_ERROR"), std::string::npos);
}

TEST_F(VrdsetupProgramTest, CompleteRunStoresTheConnectionString) {
  // The scripted driver replaces SQLite; it accepts statements and appends each one to the journal
  // named in ODBCSCRIPT_JOURNAL.
  if (!vxtest::HaveProgram("libodbcscript.so")) GTEST_SKIP() << "the scripted driver was not built";
  ASSERT_EQ(platform::RegisterOdbcDriver("ZUN VRD ODBC DRIVER", vxtest::ProgramPath("libodbcscript.so")), 0u);
  AddAdministrator("wglgsyur", "adminpw");
  std::string journal = (m_dir / "journal.txt").string();
  ProgramRun run = Start({"-b", std::string("-l") + kLogPath, "-ywzq", "-zsecret1"},
                         {"VRDSETUP_ADMIN_PASSWORD=adminpw", "ODBCSCRIPT_JOURNAL=" + journal});
  EXPECT_EQ(run.code, 0u);
  // One journal line per statement, as "connecting user|statement": the GRANT ran under the
  // administrator's connection.
  EXPECT_EQ(vxtest::ReadFile(journal),
            "wglgsyur|GRANT BINDADD, CONNECT, CREATE_NOT_FENCED, CREATETAB, DBADM, IMPLICIT_SCHEMA, LOAD ON DATABASE "
            "TO USER wzq\n");
  std::string log = LogBody();
  // A complete run logs each call's success and ends with completed successfully.
  ExpectInOrder(log, {"SQLExecDirect rc=0: SQL_SUCCESS \n\n", "SQLFreeHandle STMT rc=0: SQL_SUCCESS \n\n",
                      "SQLConnect rc=0: SQL_SUCCESS \n\n", "YTVDataSource: Operation completed successfully.\n\n"});
  EXPECT_EQ(log.find("secret1"), std::string::npos);
  CString user, password;
  // Only a run that completed stores the connection's user and password.
  LoadStoredCredentials(user, password);
  EXPECT_STREQ(user, "wzq");
  EXPECT_STREQ(password, "secret1");
}

}  // namespace
