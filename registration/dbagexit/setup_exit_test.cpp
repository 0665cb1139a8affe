// The exit's entry over its parameter texts, with the registry and dialogs of a test computer.
#include "registration/dbagexit/setup_exit.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/headless.h"
#include "platform/registry.h"
#include "registration/dbagexit/agent_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Counts overlapping matches as well, since each search restarts one past the last hit; the count
// comes back as text so it compares as a string.
std::string Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return std::to_string(n);
}

class SetUpExit : public ::testing::Test {
 protected:
  // Each path global is set empty for the test and given back its old value afterwards.
  SetUpExit() : m_bin(g_binPath, CString()), m_dll(g_dllPath, CString()), m_etc(g_etcPath, CString()),
                m_log(g_logPath, CString()) {
    // The registry of a test computer: the install paths under C:\V and one Oracle home, HOME0,
    // with SID orcl, which discovery finds.
    Key("Software\\Microsoft\\Windows NT\\CurrentVersion", {{"CurrentVersion", "5.0"}});
    Key("Software\\Varnix\\Common\\CurrentVersion\\Primary\\Configuration",
        {{"EtcPath", "C:\\V\\etc"}, {"BinPath", "C:\\V\\bin"}, {"LogPath", "C:\\V\\logs"}, {"DllPath", "C:\\V\\dll"}});
    Key("Software\\Oracle\\ALL_HOMES", {{"HOME_COUNTER", "1"}});
    Key("Software\\Oracle\\HOME0", {{"ORACLE_SID", "orcl"}, {"ORACLE_HOME", "C:\\ora"}, {"ORA_ORCL_AUTOSTART", "TRUE"}});
    // Makes C:\V\logs, so the log named in the parameters can be opened for appending.
    vxtest::WriteFile(m_root.Drive('C') / "V/logs/keep", "");
    vxtest::WriteFile(m_work / "agent.ini", "[Local Settings]\r\nCOLL_DEBUG=\r\n");
    // The exit reads and writes yqbtset.ini relative to the current folder, so each test runs in
    // its own work folder; the destructor moves back.
    fs::current_path(m_work.path());
  }
  ~SetUpExit() override { fs::current_path(m_old); }
  void Key(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
    platform::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    for (const auto& [n, v] : values) k.SetString(n, v);
  }
  // The text is copied because YqbSetUp writes '\0' into the parameters it splits; stdout is kept
  // for checking the console lines.
  int Run(const char* parameters, int uninstall = 0) {
    std::string text = parameters;
    ::testing::internal::CaptureStdout();
    int rc = YqbSetUp(uninstall, (m_work / "agent.ini").c_str(), "ignored", text.data());
    m_stdout = ::testing::internal::GetCapturedStdout();
    return rc;
  }
  // The next configuration dialog moves orcl over with a password.
  void ChooseOrcl() {
    // The properties handler is registered inside, before the click that opens that dialog, so it
    // is ready when the dialog appears; it types the password and confirms.
    ui.OnDialog(CConfigureDbAgentsDialog::IDD, [this](CDialog& d) {
      ui.OnDialog(CDbServerPropertiesDialog::IDD, [this](CDialog& p) {
        ui.Type(p, 1006, "tiger");
        ui.Click(p, IDOK);
      });
      ui.Focus(d, 1005);
      ui.Choose(d, 1005, 0);
      ui.Click(d, 1001);
      ui.Click(d, IDOK);
    });
  }
  std::string Log() { return vxtest::ReadFile(m_root.Drive('C') / "V/logs/ix.log"); }
  fs::path Etc(const char* name) { return m_root.Drive('C') / "V/etc" / name; }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_work;
  fs::path m_old = fs::current_path();
  vxtest::ScopedValue<CString> m_bin, m_dll, m_etc, m_log;
  // Removes COLL_DEBUG, so the exit writes no collector debug file.
  vxtest::ScopedEnv m_noDebug{"COLL_DEBUG", nullptr};
  vx::headless::Session ui;
  std::string m_stdout;
};

TEST_F(SetUpExit, InstallsTheChosenServer) {
  ChooseOrcl();
  // The product word in upper case and the two blanks in the description are both accepted.
  ASSERT_EQ(Run("C:\\V\\logs\\ix.log Oracle 6.1 Oracle  agent"), kSetUpOk);
  EXPECT_TRUE(fs::exists(Etc("YBHQMG_orcl.ini")));
  EXPECT_TRUE(fs::exists(Etc("Oracle_orcl.bat")));
  EXPECT_NE(vxtest::ReadFile(Etc("ybhinc.ini")).find("YBHQMG_orcl.ini"), std::string::npos);
  std::string log = Log();
  EXPECT_NE(log.find("Starting Database Monitor Installation\r\n"), std::string::npos);
  EXPECT_NE(log.find("Finished Database Monitor Configuration\r\n"), std::string::npos);
  // The password typed in the dialog must not reach the log.
  EXPECT_EQ(log.find("tiger"), std::string::npos);
  // The settings of the product file come through unchanged into yqbtset.ini in the work folder.
  EXPECT_EQ(vxtest::ReadFile(m_work / "yqbtset.ini"), "[Local Settings]\r\nCOLL_DEBUG=\r\n");
  EXPECT_EQ(vx::GetResourceModule(), "");  // the caller's module again
}

TEST_F(SetUpExit, ResultsByParameterText) {
  struct Case { const char* name; const char* parameters; int result; bool logged; const char* out; };
  // None of these runs reaches the writers, so no include list appears. Only runs that got past
  // opening the log leave a log; the ix.log of the run before is deleted first, so "logged" holds
  // for this run alone.
  for (auto c : {Case{"three words", "C:\\V\\logs\\ix.log ora 6.1", kSetUpFailed, false, ""},
                 Case{"two words", "C:\\V\\logs\\ix.log ora", kSetUpFailed, false, ""},
                 Case{"empty", "", kSetUpFailed, false, ""},
                 Case{"keyword with a suffix", "C:\\V\\logs\\ix.log informix7 7 d", kSetUpFailed, true,
                      "informix7 is not a supported product\n"},
                 Case{"upper-case keyword", "C:\\V\\logs\\ix.log SYBASE 12 d", kSetUpFailed, true, ""},  // cancelled
                 Case{"log not openable", "C:\\nowhere\\ix.log ora 6.1 d", kSetUpNoLog, false, ""}}) {
    fs::remove(m_root.Drive('C') / "V/logs/ix.log");
    EXPECT_EQ(Run(c.parameters), c.result) << c.name;
    EXPECT_EQ(fs::exists(m_root.Drive('C') / "V/logs/ix.log"), c.logged) << c.name;
    if (*c.out) { EXPECT_NE(m_stdout.find(c.out), std::string::npos) << c.name << ": " << m_stdout; }
    EXPECT_FALSE(fs::exists(Etc("ybhinc.ini"))) << c.name;
  }
  // Unscripted lists the dialogs shown with no handler, which closes them as cancelled; only the
  // "SYBASE" case reaches the dialog.
  EXPECT_EQ(ui.Unscripted(), (std::vector<UINT>{CConfigureDbAgentsDialog::IDD}));  // only the Sybase run got that far
}

TEST_F(SetUpExit, ProductKeywords) {
  struct Case { const char* word; int kind; };
  for (auto c : {Case{"ora", kDbKindOracle}, Case{"ybh", kDbKindOracle}, Case{"syb", kDbKindSybase},
                 Case{"ybm", kDbKindSybase}, Case{"mssql", kDbKindSqlServer}, Case{"ybj", kDbKindSqlServer},
                 Case{"sql", kDbKindSqlServer}, Case{"ybk", kDbKindInformix}, Case{"IFX", kDbKindInformix},
                 Case{"Informix", kDbKindInformix}, Case{"informix7", 0}, Case{"", 0}})
    EXPECT_EQ(DbKindOfProduct(c.word), c.kind) << c.word;
}

// Uninstall must return OK without opening the log, without writing yqbtset.ini and without
// showing a dialog.
TEST_F(SetUpExit, UninstallTouchesNothing) {
  EXPECT_EQ(Run("C:\\V\\logs\\ix.log ora 6.1 d", 1), kSetUpOk);
  EXPECT_FALSE(fs::exists(m_root.Drive('C') / "V/logs/ix.log"));
  EXPECT_FALSE(fs::exists(m_work / "yqbtset.ini"));
  EXPECT_TRUE(ui.Unscripted().empty());
}

TEST_F(SetUpExit, TheLogIsAppendedAndCancelWritesNothing) {
  // Nothing answers the dialog, so the run is cancelled and writes no agent files, though its log
  // stays.
  EXPECT_EQ(Run("C:\\V\\logs\\ix.log ora 6.1 d"), kSetUpFailed);  // no script: cancelled
  EXPECT_FALSE(fs::exists(Etc("YBHQMG_orcl.ini")));
  ChooseOrcl();
  EXPECT_EQ(Run("C:\\V\\logs\\ix.log ora 6.1 "), kSetUpOk);  // an empty description is accepted
  // Both runs opened the same log for appending, so the first run's lines remain.
  EXPECT_EQ(Count(Log(), "Starting Database Monitor Installation"), "2");
}

}  // namespace
