// The installer's default-administrator check end to end: its support library runs the real
// ptlsetup beside the installer, which logs in to a real database server (PostgreSQL through
// psqlODBC standing in for the portal's SQL Server); the answer is that program's exit code.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

class DefaultAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"instdrv", "ptlsetup"})
      if (!vxtest::HaveProgram(program)) GTEST_SKIP() << program << " was not built";
    // The portal's data source, made first, names the real server.
    std::string why;
    if (!vxpeers::SharedPostgresAs("SQL Server", "vpqs", "sa", kAdminPassword, &why)) GTEST_SKIP() << why;
    // The installer in a folder of its own, the portal set-up program beside it.
    fs::copy_file(vxtest::ProgramPath("instdrv"), m_dir / "setup");
    fs::create_symlink(vxtest::ProgramPath("ptlsetup"), m_dir / "ptlsetup.exe");
  }

  std::string Run() {
    platform::ProcessOptions options;
    options.workingDirectory = m_dir.path().string();
    options.stdoutFile = (m_dir / "out.txt").string();
    DWORD code = platform::RunAndWait(platform::QuoteArgument((m_dir / "setup").string()) + " TestDefaultAdminID", options);
    EXPECT_EQ(code, 0u);
    std::string out = vxtest::ReadFile(m_dir / "out.txt");
    size_t at = out.find("result ");
    return at == std::string::npos ? out : out.substr(at, out.find('\n', at) - at);
  }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir;
};

TEST_F(DefaultAdminTest, TheAnswerIsWhetherTheServerTakesTheLogin) {
  {
    vxtest::ScopedEnv password("PTLSETUP_ADMIN_PASSWORD", kAdminPassword);
    EXPECT_EQ(Run(), "result 0");
  }
  vxtest::ScopedEnv password("PTLSETUP_ADMIN_PASSWORD", "not-the-password");
  EXPECT_EQ(Run(), "result 1");
}

}  // namespace
