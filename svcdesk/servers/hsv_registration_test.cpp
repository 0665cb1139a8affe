// The management server of the demo installation configured end to end: read, the dialog
// chain run headless, written, registered again through the real registration library,
// read back; its service runs as the service program of tests/doubles.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/headless.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/service.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/registration_library.h"
#include "svcdesk/servers/hsv_config_dialog.h"
#include "svcdesk/servers/hsv_object.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using F = CHsvSettings;
using S = vx::headless::Session;

// Service name that ServiceExists looks up through the service control manager.
constexpr const char* kServiceName = "Varnix_HSV";
// Registry key under HKEY_LOCAL_MACHINE that holds the server's environment values; HasValue and
// SetValue both work on it.
constexpr const char* kEnvKey = "SOFTWARE\\Varnix\\YDR\\350\\HSV\\Environment";
// Environment values that the round-trip test expects to be gone after Unconfigure; each one is
// checked by name.
const char* const kGeneratedValues[] = {"YNW_PORTS",         "YNWFC_ALIAS",   "YNWFC_MODE",
                                        "YNWFC_TPNAME",      "YNW_FAMILIES",  "YNW_PARTITIONFILE",
                                        "YNW_PARTITION",     "HSV_VALIDATE",  "YJP_DIRECTORY"};

// Returns true only when the key opens for reading and the named value is in it. A missing key
// counts as no value, and the handle is closed before the result is returned.
bool HasValue(const char* name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kEnvKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  LONG rc = RegQueryValueEx(key, name, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS;
}

// Creates the key when it is missing, then stores the value as a string; the size includes the
// terminating zero, so "x" is stored as two bytes. A failed create fails the test and returns from
// this helper without writing anything.
void SetValue(const char* name, const char* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kEnvKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
  RegCloseKey(key);
}

// Only the service handle decides the result, and both handles are closed before returning. If the
// manager itself cannot be opened, the service counts as absent.
bool ServiceExists() {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = scm ? OpenService(scm, kServiceName, SERVICE_ALL_ACCESS) : nullptr;
  if (svc) CloseServiceHandle(svc);
  if (scm) CloseServiceHandle(scm);
  return svc != nullptr;
}

// Each test gets its own test root, a headless session that scripts dialogs and message boxes, and
// the result of the demo installation.
class DemoServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips rather than fails, because the link made below points at this program.
    if (!vxtest::HaveProgram("testsvc")) GTEST_SKIP() << "testsvc of tests/doubles is not built";
    // The computer name of the test root; the names the first test expects, HUB_DEMOHOST and
    // DEMOHOST, carry it in upper case.
    platform::SetRootSetting(root.path(), "system", "computername", "demohost");
    fs::path bin = root.Drive() / "varnix/hsv/bin";
    fs::create_directories(bin);
    // The server program of the demo install resolves to the test service program, so starting the
    // service runs that double.
    fs::create_symlink(vxtest::ProgramPath("testsvc"), bin / "hsv");
  }
  // Each test calls this after its own setup, so a test can change the environment before
  // installing, as the missing-library test does with VX_BIN. errors.front() is only evaluated
  // when the assertion fails, that is, when errors is not empty.
  void Install() {
    demo = InstallDemo();
    ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
    ASSERT_TRUE(ServiceExists());
  }

  vxtest::TestRoot root;
  vx::headless::Session ui;
  DemoInstallation demo;
};

TEST_F(DemoServer, DialogChainWriteAndRegistrationRoundTrip) {
  Install();
  ASSERT_TRUE(demo.bThroughLibrary) << "libinrglib.so not found (VX_BIN)";
  CHSVObject hsv("C:\\Varnix\\HSV");
  ASSERT_TRUE(hsv.HasService());
  // The service is made interactive before it starts, so the later InteractsWithDesktop check
  // shows that the flag survives the rewrite.
  ASSERT_TRUE(hsv.SetServiceType(SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS));
  // Started here so the test can show that WriteConfiguration leaves the service stopped.
  ASSERT_TRUE(hsv.Start(TRUE));
  ASSERT_TRUE(hsv.IsRunning());

  CHsvSettings s;
  // The demo's families are written in lower case: no protocol, the defaults stand.
  EXPECT_FALSE(hsv.ReadConfiguration(&s));
  EXPECT_EQ(s.GetField(F::HsvName), "HUB_DEMOHOST");

  // Scripts keyed by dialog resource ID: each handler checks the preset text, then presses
  // controls as a user would. The checks after the chain require that every script was used and
  // that no dialog came up without a script.
  ui.OnDialog(134, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, 2134), "HUB_DEMOHOST");
    ui.Click(d, 2181);    // protocol 2
    ui.Choose(d, 2184, 2);  // IP.PIPE
    ui.Click(d, 2100);    // hot standby
    ui.Click(d, 2183);    // its first protocol: TCP/IP proposed
    // The message box raised by the hot standby choice is answered with OK in advance.
    ui.AnswerMessageBox(IDS_HOT_STANDBY_ADVANCED, IDOK);
    ui.Click(d, IDOK);
  });
  ui.OnDialog(135, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, 1088), "DEMOHOST");
    ui.Click(d, IDOK);
  });
  // OK stays disabled until an address is typed; the typed address is later read back as
  // FtoHubTcpipHost.
  ui.OnDialog(145, [&](CDialog& d) {
    EXPECT_FALSE(S::Enabled(d, IDOK));
    ui.Type(d, 1101, "10.0.0.2");
    ui.Click(d, IDOK);
  });
  // The dialogs put their choices into s, and s is what gets written next.
  ASSERT_EQ(hsv.RunConfigurationDialog(&s), IDOK);
  EXPECT_EQ(ui.PendingScripts(), 0u);
  EXPECT_TRUE(ui.Unscripted().empty());

  // Writing registers the server again: afterwards the service still exists, is stopped, starts on
  // demand, keeps the interactive flag, and HSV_VALIDATE is in the environment key.
  ASSERT_TRUE(hsv.WriteConfiguration(&s));
  ASSERT_TRUE(hsv.HasService());
  EXPECT_FALSE(hsv.IsRunning());
  EXPECT_EQ(hsv.GetStartType(), int(SERVICE_DEMAND_START));
  EXPECT_TRUE(hsv.InteractsWithDesktop());
  EXPECT_TRUE(HasValue("HSV_VALIDATE"));

  CHsvSettings back;
  ASSERT_TRUE(hsv.ReadConfiguration(&back));
  // Every listed field must come back unchanged from the write and the read; on a mismatch the
  // value's name is printed.
  for (uint32_t id : {F::Protocol1, F::Protocol2, F::Protocol3, F::SecurityFlag, F::AuditFlag, F::TcpipHost,
                      F::TcpipPort, F::IppipeHost, F::IppipePort, F::FtoFlag, F::FtoHubProtocol1, F::FtoHubProtocol2,
                      F::FtoHubTcpipHost, F::Type, F::HsvName})
    EXPECT_EQ(back.GetField(id), s.GetField(id)) << s.ValueName(id);
  EXPECT_EQ(back.GetField(F::Protocol2), "IP.PIPE");
  EXPECT_EQ(back.GetField(F::FtoHubTcpipHost), "10.0.0.2");
  std::string installInfo;
  // A zero return means the file was read; its content is compared byte for byte, CRLF line ends
  // included.
  ASSERT_EQ(platform::ReadFileBytes("C:\\Varnix\\HSV\\ycq.ini", installInfo), 0u);
  EXPECT_EQ(installInfo,
            "[InstallInfo]\r\nBINPATH=C:\\Varnix\\HSV\r\nDLLPATH=C:\\Varnix\\HSV\r\nTABLESPATH=C:\\Varnix\\HSV\r\n"
            "LOGPATH=C:\\Varnix\\HSV\\logs\r\nTYPE=SERVER\r\nNODEID=HUB_DEMOHOST\r\nHUB=*LOCAL\r\n");

  // Unconfigure must remove both the service and every generated environment value.
  hsv.Unconfigure();
  EXPECT_FALSE(hsv.HasService());
  EXPECT_FALSE(ServiceExists());
  for (const char* name : kGeneratedValues) EXPECT_FALSE(HasValue(name)) << name;
}

TEST_F(DemoServer, UnconfigureWithoutAServiceStillRemovesTheRegistration) {
  Install();
  ASSERT_TRUE(demo.bThroughLibrary) << "libinrglib.so not found (VX_BIN)";
  // Removing the first registration leaves the server without a service, which is the state the
  // next object is made in.
  CHSVObject first("C:\\Varnix\\HSV");
  first.Unconfigure();
  ASSERT_FALSE(ServiceExists());
  // An object made while the server had no service; the server is registered again after.
  CHSVObject bare("C:\\Varnix\\HSV");
  ASSERT_FALSE(bare.HasService());
  {
    // The guard restores the current folder when the block ends. Running the library with the
    // server folder current lets it find its relative file name YCQ.INI there.
    CCurrentDirectoryGuard back;
    SetCurrentDirectoryPath("C:\\Varnix\\HSV");
    CRegistrationLibrary lib;
    // The server is registered again through the library directly; bare still holds the state it
    // saw at construction, with no service.
    ASSERT_TRUE(lib.Load("", "YCQ.INI", "", 1, 0, 0) && lib.Run("C:\\Varnix\\HSV\\ydrhsv.ini"));
  }
  ASSERT_TRUE(ServiceExists());
  // Two generated values and one other value: Unconfigure must delete only the generated ones and
  // keep KEPT.
  SetValue("YJP_DIRECTORY", "x");
  SetValue("YNW_PORTS", "(2 135 1918)");
  SetValue("KEPT", "y");
  // The service must be removed even though this object saw none when it was made.
  bare.Unconfigure();
  EXPECT_FALSE(bare.HasService());
  EXPECT_FALSE(ServiceExists());
  EXPECT_FALSE(HasValue("YJP_DIRECTORY"));
  EXPECT_FALSE(HasValue("YNW_PORTS"));
  EXPECT_TRUE(HasValue("KEPT"));
}

TEST_F(DemoServer, AFileThatCannotBeWrittenKeepsTheRegistration) {
  Install();
  CHSVObject hsv("C:\\Varnix\\HSV");
  CHsvSettings s;
  hsv.ReadConfiguration(&s);
  // Replaces the sites file with a folder of the same name, so writing that file fails.
  fs::path sites = root.Drive() / "varnix/hsv/glb_site.txt";
  fs::remove(sites);
  fs::create_directory(sites);
  // The failed write returns FALSE and leaves the existing service in place.
  EXPECT_FALSE(hsv.WriteConfiguration(&s));
  EXPECT_TRUE(hsv.HasService());
  EXPECT_TRUE(ServiceExists());
}

TEST_F(DemoServer, AMissingLibraryKeepsTheRegistration) {
  // No registration library anywhere: the demo defines its services directly.
  vxtest::TempDir empty;
  // For the scope of the test VX_BIN names an empty folder, so no registration library can be
  // found.
  vxtest::ScopedEnv bin("VX_BIN", empty.path().c_str());
  Install();
  ASSERT_FALSE(demo.bThroughLibrary);
  CHSVObject hsv("C:\\Varnix\\HSV");
  CHsvSettings s;
  s.LoadHsvDefaults();
  // Without a library the write fails, and the service the demo defined stays.
  EXPECT_FALSE(hsv.WriteConfiguration(&s));
  EXPECT_TRUE(hsv.HasService());
  EXPECT_TRUE(ServiceExists());
  bool reported = false;
  // Searches every message box the session recorded for the text "rc: 126".
  for (const auto& box : ui.MessageBoxes()) reported = reported || box.request.text.Find("rc: 126") >= 0;
  EXPECT_TRUE(reported);
}

TEST_F(DemoServer, FactoryBuildsTheServerThroughItsCreator) {
  Install();
  // The second install must not make the creator call itself.
  InstallHsvComponentCreator();
  InstallHsvComponentCreator();  // twice does not chain to itself
  CComponentList list;
  // Loading the server folder yields exactly one component, and it is built as a CHSVObject.
  ASSERT_TRUE(list.Load("C:\\Varnix\\HSV", TRUE, FALSE));
  ASSERT_EQ(list.GetSize(), 1);
  EXPECT_TRUE(list[0]->IsHsv());
  EXPECT_NE(dynamic_cast<CHSVObject*>(list[0]), nullptr);
  list.DeleteAll();
  // Loading the other folder, with the flags reversed, must yield no server component.
  ASSERT_TRUE(list.Load("C:\\Varnix\\QMG", FALSE, TRUE));
  for (INT_PTR i = 0; i < list.GetSize(); ++i) EXPECT_FALSE(list[i]->IsHsv());
  list.DeleteAll();
  // A server template that cannot be loaded ends the scan.
  platform::DeleteFile("C:\\Varnix\\HSV\\ydrhsv.ini");
  EXPECT_THROW(CHSVObject("C:\\Varnix\\HSV"), CComponentLoadError);
  // Clears the global creator so later tests do not use the one installed here.
  SetComponentCreator(nullptr);
}

}  // namespace
