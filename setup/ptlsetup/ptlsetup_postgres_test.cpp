// ptlsetup -t against a real database server: PostgreSQL through psqlODBC stands in for the
// portal's SQL Server, its data source made beforehand. The administrator's login is checked
// by the server itself, so a refusal carries the server's own diagnostic into the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/odbc_config.h"
#include "platform/process.h"
#include "tests/peers/postgres.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

const char* kAdminPassword = "Sa-login-7";

class PtlsetupPostgresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vxtest::HaveProgram("ptlsetup")) GTEST_SKIP() << "ptlsetup was not built";
    // The portal's data source, made first, names the real server.
    std::string why;
    if (!vxpeers::SharedPostgresAs("SQL Server", "vpqs", "sa", kAdminPassword, &why)) GTEST_SKIP() << why;
  }

  DWORD Run(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {vxtest::ProgramPath("ptlsetup").string(), "-t", "-lC:\\logs\\p.log"};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.workingDirectory = m_dir.path().string();
    platform::ProcessHandle process;
    EXPECT_EQ(platform::CreateProcessArgv(argv, options, process), 0u);
    process.Wait(INFINITE);
    DWORD code = 0;
    process.GetExitCode(code);
    return code;
  }
  std::string Log() const { return vxtest::ReadFile(m_root.Drive('C') / "logs" / "p.log"); }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir;
};

TEST_F(PtlsetupPostgresTest, TheServerDecidesOnTheAdministratorLogin) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    DWORD code;
    const char* inLog;
  };
  const std::string good = std::string("-p") + kAdminPassword;
  const std::vector<Case> cases = {
      {"accepted", {good}, 0, "Data source (vpqs) already exists."},
      {"password refused", {"-pWrongPassword"}, 1, "password authentication failed for user \"sa\""},
      {"unknown user", {good, "-unosuchadmin"}, 1, "\"nosuchadmin\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(m_root.Drive('C') / "logs" / "p.log");
    EXPECT_EQ(Run(c.args), c.code);
    std::string log = Log();
    EXPECT_NE(log.find(c.inLog), std::string::npos) << log;
    EXPECT_EQ(log.find("SQLConnect rc=-1") != std::string::npos, c.code == 1) << log;
    EXPECT_EQ(log.find("WrongPassword"), std::string::npos) << "a password reached the log";
    EXPECT_EQ(log.find(kAdminPassword), std::string::npos) << "a password reached the log";
  }
}

TEST_F(PtlsetupPostgresTest, ThePasswordCanComeFromTheEnvironment) {
  vxtest::ScopedEnv password("PTLSETUP_ADMIN_PASSWORD", kAdminPassword);
  EXPECT_EQ(Run({}), 0u) << Log();
}

}  // namespace
