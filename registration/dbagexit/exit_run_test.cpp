// The exit as the registration run uses it: a product file names DBAGEXIT.DLL under [Exits],
// the real libinrglib.so loads it, its dialogs run on this process's headless backend, and
// the files it writes are then registered by a second run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/headless.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "registration/inrglib.h"
#include "svcdesk/core/component_list.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

// The loaded exit carries its own copy of the framework, shadowed by this program's: the
// sanitizer sees the same globals defined twice, which is how the sharing works.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

namespace {

enum : int { kConfigureDialog = 201, kPropertiesDialog = 202, kAvailable = 1005, kAdd = 1001, kPassword = 1006 };

std::vector<std::string> g_messages;
void OnMessage(int id, const char* text, char, char, char) { g_messages.push_back(std::to_string(id) + " " + text); }

void Key(const std::string& path, const std::vector<std::pair<std::string, std::string>>& values) {
  platform::RegKey k;
  ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
  for (const auto& [n, v] : values) k.SetString(n, v);
}

class ExitRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Key("Software\\Microsoft\\Windows NT\\CurrentVersion", {{"CurrentVersion", "5.0"}});
    Key("Software\\Varnix\\Common\\CurrentVersion\\Primary\\Configuration",
        {{"EtcPath", "C:\\V\\etc"}, {"BinPath", "C:\\V\\bin"}, {"LogPath", "C:\\V\\logs"}, {"DllPath", "C:\\V\\dll"}});
    Key("Software\\Oracle\\ALL_HOMES", {{"HOME_COUNTER", "1"}});
    Key("Software\\Oracle\\HOME0", {{"ORACLE_SID", "A"}, {"ORACLE_HOME", "C:\\ora"},
                                    {"ORA_A_AUTOSTART", "TRUE"}, {"ORA_B_AUTOSTART", "TRUE"}});
    vxtest::WriteFile(m_root.Drive('C') / "V/logs/keep", "");
    vxtest::WriteFile(m_work / "ybhagent.ini",
                      "[Exits]\r\nExitDLL=DBAGEXIT.DLL\r\nPostProcess=YqbSetUp C:\\V\\logs\\ixcfg.log ora 6.1 Oracle agent\r\n");
    m_old = fs::current_path();
    fs::current_path(m_work.path());
    // Held for the program's life, so that the singletons the exit's own platform copy keeps
    // stay reachable for the leak checker; the run's own load and free still happen.
    static HMODULE held = LoadLibrary("DBAGEXIT.DLL");
    ASSERT_NE(held, nullptr);
    m_lib = LoadLibrary("INRGLIB.DLL");
    ASSERT_NE(m_lib, nullptr);
    m_run = reinterpret_cast<PFN_DllRun>(GetProcAddress(m_lib, "DllRun"));
    auto parms = reinterpret_cast<PFN_DllRunParms>(GetProcAddress(m_lib, "DllRunParms"));
    ASSERT_TRUE(m_run && parms);
    parms()->words[kRunParmCallback] = reinterpret_cast<uintptr_t>(&OnMessage);
  }
  void TearDown() override {
    if (m_lib) FreeLibrary(m_lib);
    fs::current_path(m_old);
  }
  // The configuration dialog takes every available server, each with its password.
  void ChooseAll(int count) {
    ui.OnDialog(kConfigureDialog, [this, count](CDialog& d) {
      for (int i = 0; i < count; ++i) {
        ui.OnDialog(kPropertiesDialog, [this](CDialog& p) {
          ui.Type(p, kPassword, "tiger");
          ui.Click(p, IDOK);
        });
        ui.Focus(d, kAvailable);
        ui.Choose(d, kAvailable, 0);
        ui.Click(d, kAdd);
      }
      ui.Click(d, IDOK);
    });
  }
  fs::path Etc(const char* name) { return m_root.Drive('C') / "V/etc" / name; }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_work;
  vxtest::ScopedEnv m_noDebug{"COLL_DEBUG", nullptr};
  fs::path m_old;
  HMODULE m_lib = nullptr;
  PFN_DllRun m_run = nullptr;
  vx::headless::Session ui;
};

TEST_F(ExitRun, TheExitWritesTheInstancesThatTheNextRunRegisters) {
  ChooseAll(2);
  ASSERT_EQ(m_run("ybhagent.ini", "", 0, 0), 0) << (g_messages.empty() ? "" : g_messages.back());
  EXPECT_EQ(ui.PendingScripts(), 0u);
  EXPECT_TRUE(ui.Unscripted().empty());
  for (const char* f : {"YBHQMG_A.ini", "YBHQMG_B.ini", "Oracle_A.bat", "Oracle_B.bat"})
    EXPECT_TRUE(fs::exists(Etc(f))) << f;
  std::string include = vxtest::ReadFile(Etc("ybhinc.ini"));
  EXPECT_NE(include.find("YBHQMG_A.ini"), std::string::npos) << include;
  EXPECT_NE(include.find("YBHQMG_B.ini"), std::string::npos) << include;
  EXPECT_EQ(vxtest::ReadFile(Etc("YBHQMG_A.ini")).find("tiger"), std::string::npos);

  g_messages.clear();
  int rc = m_run("C:\\V\\etc\\ybhinc.ini", "", 0, 0);
  ASSERT_EQ(rc, 0) << (g_messages.empty() ? "" : g_messages.back());
  for (const char* name : {"YBHAGENT0", "YBHCOLL0", "YBHAGENT1", "YBHCOLL1"}) {
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(scm, nullptr);
    SC_HANDLE svc = OpenService(scm, name, SERVICE_ALL_ACCESS);
    ASSERT_NE(svc, nullptr) << name;
    std::vector<BYTE> buf(8192);
    DWORD needed = 0;
    ASSERT_TRUE(QueryServiceConfig(svc, reinterpret_cast<QUERY_SERVICE_CONFIG*>(buf.data()), DWORD(buf.size()), &needed));
    EXPECT_EQ(reinterpret_cast<QUERY_SERVICE_CONFIG*>(buf.data())->dwStartType, DWORD(SERVICE_AUTO_START)) << name;
    CloseServiceHandle(svc);
    CloseServiceHandle(scm);
  }
  for (const char* task : {"A", "B"}) {
    platform::RegKey env;
    std::string path = std::string("SOFTWARE\\Varnix\\YBH\\301\\") + task + "\\Environment";
    ASSERT_EQ(env.Open(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS) << path;
    std::string value;
    EXPECT_EQ(env.QueryString("COLL_SERVERID", value), ERROR_SUCCESS);
    EXPECT_EQ(value, task);
    EXPECT_EQ(env.QueryString("COLL_LOGON", value), ERROR_SUCCESS);
    EXPECT_EQ(value, "pewter");
    EXPECT_EQ(env.QueryString("COLL_PASSWORD", value), ERROR_SUCCESS);
    EXPECT_EQ(value.size(), 88u);  // scrambled only
    EXPECT_EQ(value.find("tiger"), std::string::npos);
  }
  // The service manager finds both instances through the include list.
  CComponentList components;
  ASSERT_TRUE(components.Load("C:\\V\\etc", FALSE, TRUE));
  EXPECT_EQ(components.GetSize(), 2);
  components.DeleteAll();
}

TEST_F(ExitRun, ACancelledDialogFailsThePostProcessPhase) {
  ASSERT_EQ(m_run("ybhagent.ini", "", 0, 0), 7);
  EXPECT_EQ(ui.Unscripted(), (std::vector<UINT>{kConfigureDialog}));
  EXPECT_FALSE(fs::exists(Etc("ybhinc.ini")));
}

}  // namespace
