// Installation paths from the two registry layouts, and the collector test-settings file.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry.h"
#include "registration/dbagexit/agentconfig.h"
#include "registration/dbagexit/install_paths.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

class InstallPaths : public ::testing::Test {
 protected:
  // Each path global is held by a ScopedValue given an empty CString, so each test starts from
  // empty paths; the first test relies on this for g_dllPath.
  InstallPaths() : m_bin(g_binPath, CString()), m_dll(g_dllPath, CString()), m_etc(g_etcPath, CString()),
                   m_log(g_logPath, CString()) {}
  void Key(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
    platform::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    for (const auto& [n, v] : values) k.SetString(n, v);
  }
  // ReadInstallPaths reports only by printing, so Run returns the captured stdout for the checks.
  std::string Run(const char* machine) {
    ::testing::internal::CaptureStdout();
    ReadInstallPaths(machine);
    return ::testing::internal::GetCapturedStdout();
  }
  vxtest::TestRoot m_root;
  vxtest::ScopedValue<CString> m_bin, m_dll, m_etc, m_log;
};

TEST_F(InstallPaths, PrimaryConfigurationKey) {
  // ProductId sits under the version key, but no value of that key may appear in the output.
  Key("Software\\Microsoft\\Windows NT\\CurrentVersion", {{"ProductId", "secret-ish"}, {"CurrentVersion", "5.0"}});
  Key("Software\\Varnix\\Common\\CurrentVersion\\Primary\\Configuration",
      {{"binpath", "C:\\V\\bin"}, {"Other", "x"}, {"EtcPath", "C:\\V\\etc"}, {"LogPath", "C:\\V\\logs"}});
  // "LOCAL" in capitals still selects this machine, because the name comparison ignores case.
  std::string out = Run("LOCAL");
  // Only the three recognised names are printed, each spelled as it is stored. Other is skipped,
  // and with no DllPath value g_dllPath stays empty.
  EXPECT_EQ(out, " Varnix: key= binpath, value=C:\\V\\bin.\n Varnix: key= EtcPath, value=C:\\V\\etc.\n"
                 " Varnix: key= LogPath, value=C:\\V\\logs.\n");
  EXPECT_EQ(std::string(g_binPath), "C:\\V\\bin");
  EXPECT_EQ(std::string(g_dllPath), "");
  EXPECT_EQ(std::string(g_logPath), "C:\\V\\logs");
}

TEST_F(InstallPaths, OlderDirectoryKeyAndMissingKeys) {
  // With no keys at all, the read stops at the system version key.
  EXPECT_NE(Run(nullptr).find("Could not open registry key Software\\Microsoft\\Windows NT\\CurrentVersion\n"),
            std::string::npos);
  Key("Software\\Microsoft\\Windows NT\\CurrentVersion", {{"CurrentVersion", "5.0"}});
  // With the primary and QMG keys both absent, both failures are printed; this checks the QMG one.
  EXPECT_NE(Run(nullptr).find("Could not open registry key Software\\Varnix\\Varnix Vantage Deck\\QMG\n"),
            std::string::npos);
  // DIRECTORY in capitals still matches. The walk stops there, so the value After is never used.
  Key("Software\\Varnix\\Varnix Vantage Deck\\QMG", {{"Version", "1"}, {"DIRECTORY", "C:\\VD"}, {"After", "y"}});
  std::string out = Run("");
  EXPECT_NE(out.find(" Varnix: key= DIRECTORY, value=C:\\VD.\n"), std::string::npos);
  EXPECT_EQ(std::string(g_etcPath), "C:\\VD");
  EXPECT_EQ(std::string(g_logPath), "C:\\VD\\logs");
  // An unknown computer fails to connect; the message shows the name without its added
  // backslashes.
  EXPECT_NE(Run("NOSUCHHOST").find("Could not open remote registry NOSUCHHOST\n"), std::string::npos);
}

TEST_F(InstallPaths, CollectorTestSettingsHoldEveryLocalSettingsSection) {
  vxtest::TempDir dir;
  vxtest::WriteFile(dir / "p.ini",
                    "[Identity]\r\nVrxProd=ybh\r\n[local settings]\r\nCOLL_HOME=C:\\c\r\n[LOCAL SETTINGS]\r\nA=1\r\n\r\n"
                    "B=skipped\r\n[Other]\r\nC=2\r\n[Local Settings]\r\nD=3\r\n");
  auto old = std::filesystem::current_path();
  // The settings file has a relative name, so the test moves into the temporary directory while it
  // is written.
  std::filesystem::current_path(dir.path());
  WriteCollectorTestSettings((dir / "p.ini").c_str());
  std::filesystem::current_path(old);
  // Headers in all three casings are copied. The blank line ends a section, so B=skipped is
  // dropped, and [Other] is not copied.
  EXPECT_EQ(vxtest::ReadFile(dir / "yqbtset.ini"),
            "[local settings]\r\nCOLL_HOME=C:\\c\r\n[LOCAL SETTINGS]\r\nA=1\r\n[Local Settings]\r\nD=3\r\n");
}

}  // namespace
