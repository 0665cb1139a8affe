// Binding the registration library by name: the search and its messages, the parameter
// block, and a demo agent configured and unconfigured through the real library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/headless.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/registration_library.h"
#include "svcdesk/core/service_config_object.h"

namespace fs = std::filesystem;

namespace {

// A work folder C:\W\work with the given stand-in (or nothing) in C:\W\install, made
// current, and no other place where the library could be found.
class Binding : public ::testing::Test {
 protected:
  // VX_BIN is cleared for each test and restored in TearDown, but only when it was set to a
  // non-empty value.
  void SetUp() override {
    const char* bin = std::getenv("VX_BIN");
    if (bin) savedBin = bin;
    unsetenv("VX_BIN");
    ASSERT_EQ(platform::CreateDirectoryTree("C:\\W\\work\\sub"), 0u);
    ASSERT_EQ(platform::CreateDirectoryTree("C:\\W\\install"), 0u);
    savedDir = fs::current_path();
    ASSERT_TRUE(SetCurrentDirectoryPath("C:\\W\\work"));
  }
  void TearDown() override {
    fs::current_path(savedDir);
    if (!savedBin.empty()) setenv("VX_BIN", savedBin.c_str(), 1);
  }
  // Copies the named variant's library build into the folder as libinrglib.so, the file that the
  // name "INRGLIB.DLL" finds here.
  void InstallStandIn(const char* variant, const char* folder = "C:\\W\\install") {
    fs::path from = fs::path(FAKE_INRG_DIR) / (std::string("fakeinrg_") + variant) / "libinrglib.so";
    fs::copy_file(from, platform::ResolvePath(folder) / "libinrglib.so", fs::copy_options::overwrite_existing);
  }
  // Reuses the module if it is loaded, otherwise loads it from ..\install, and asks its
  // FakeInrgLastRun export for its record of the last DllRun call.
  static std::string LastRun() {
    HMODULE lib = GetModuleHandle("INRGLIB.DLL");
    if (!lib) lib = LoadLibrary("..\\install\\INRGLIB.DLL");
    auto fn = reinterpret_cast<const char* (*)()>(GetProcAddress(lib, "FakeInrgLastRun"));
    return fn ? fn() : "<no stand-in>";
  }
  // Flattens each recorded box to "caption: text [type]" lines, so one string compare checks the
  // count, texts and style flags together.
  std::string Boxes() {
    std::string all;
    for (const auto& b : ui.MessageBoxes())
      all += b.request.caption.str() + ": " + b.request.text.str() + " [" + std::to_string(b.request.type) + "]\n";
    return all;
  }

  vxtest::TestRoot root;
  vx::headless::Session ui;
  std::string savedBin;
  fs::path savedDir;
};

TEST_F(Binding, MissingEverywhere) {
  CRegistrationLibrary lib;
  EXPECT_FALSE(lib.Load("", "ycq.ini", "", 1, 0, 0));
  // The capital "Dll" spelling shows that this message came from the second try, after the first
  // failed as module-not-found.
  EXPECT_EQ(Boxes(), "ERROR: Error loading Inrglib.Dll, rc: 126 [" + std::to_string(MB_ICONSTOP | MB_TASKMODAL) + "]\n");
  EXPECT_FALSE(lib.Run("C:\\W\\prod.ini"));  // no run without a load, and no further message
  EXPECT_EQ(ui.MessageBoxes().size(), 1u);
}

TEST_F(Binding, FoundButNotLoadable) {
  // A file that is not a library, under the library's name in the current folder, is found but
  // fails to load: one message with the first-try text and a code other than the missing-module
  // one.
  ASSERT_EQ(platform::RewriteFileBytes("C:\\W\\work\\libinrglib.so", "not a library"), 0u);
  CRegistrationLibrary lib;
  EXPECT_FALSE(lib.Load("", "ycq.ini", "", 1, 0, 0));
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].request.text.Left(31), "Error loading Inrglib.dll, rc: ");
  EXPECT_NE(ui.MessageBoxes()[0].request.text, "Error loading Inrglib.dll, rc: 126");
}

TEST_F(Binding, SecondTryInInstallWritesTheBlockAndRuns) {
  InstallStandIn("full");
  CRegistrationLibrary lib;
  // Before Load, Run fails without asking the library.
  EXPECT_FALSE(lib.Run("C:\\W\\prod.ini"));
  ASSERT_TRUE(lib.Load("sub", "ycq.ini", "", 1, 0, 0));
  // The folder changes to "sub" only after the library loaded, so ..\install was resolved from
  // C:\W\work.
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\W\\work\\sub");
  // A second load of the same object changes nothing.
  EXPECT_TRUE(lib.Load("..", "OTHER.INI", "HOST", 9, 9, 9));
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\W\\work\\sub");
  std::string cwd = platform::ResolvePath("C:\\W\\work\\sub").string();

  // An empty template path is refused before the library is asked.
  EXPECT_FALSE(lib.Run(""));
  ASSERT_TRUE(lib.Run("C:\\W\\prod.ini"));
  // The third field moves from 0 to 1 between Run and RunWithParms; the record keeps "ycq.ini"
  // from the first Load and ends with the resolved current folder.
  EXPECT_EQ(LastRun(), "C:\\W\\prod.ini||0|0|1|0|0|ycq.ini||0|" + cwd);
  ASSERT_TRUE(lib.RunWithParms("C:\\W\\prod.ini"));
  EXPECT_EQ(LastRun(), "C:\\W\\prod.ini||1|0|1|0|0|ycq.ini||0|" + cwd);

  // A failure of the library itself is only a result.
  setenv("FAKE_INRG_RC", "10", 1);
  EXPECT_FALSE(lib.Run("C:\\W\\prod.ini"));
  unsetenv("FAKE_INRG_RC");
  EXPECT_EQ(Boxes(), "");

  // Another object loads again (the library stays) and changes the folder again.
  ASSERT_TRUE(SetCurrentDirectoryPath("C:\\W\\work"));
  CRegistrationLibrary second;
  ASSERT_TRUE(second.Load("sub", "YCQ.INI", "", 1, 0, 0));
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\W\\work\\sub");
  EXPECT_TRUE(second.Run("C:\\W\\other.ini"));
  // The first 37 characters are everything before the folder field and show the second object's
  // own variable file.
  EXPECT_EQ(LastRun().substr(0, 37), "C:\\W\\other.ini||0|0|1|0|0|YCQ.INI||0|");
}

// With the environment switch set, the library gives no parameter block: the run fails with one
// plain stop box, without MB_TASKMODAL.
TEST_F(Binding, NoBlockForTheThread) {
  InstallStandIn("full");
  CRegistrationLibrary lib;
  ASSERT_TRUE(lib.Load("", "ycq.ini", "", 1, 0, 0));
  setenv("FAKE_INRG_NOBLOCK", "1", 1);
  EXPECT_FALSE(lib.Run("C:\\W\\prod.ini"));
  unsetenv("FAKE_INRG_NOBLOCK");
  EXPECT_EQ(Boxes(), "ERROR: Error occurred while obtaining INRG runtime parameters [" + std::to_string(MB_ICONSTOP) + "]\n");
}

// The "norun" build lacks DllRun, so Load still succeeds and the failure appears only when Run is
// called.
TEST_F(Binding, MissingRunEntry) {
  InstallStandIn("norun");
  CRegistrationLibrary lib;
  ASSERT_TRUE(lib.Load("", "ycq.ini", "", 1, 0, 0));
  EXPECT_FALSE(lib.Run("C:\\W\\prod.ini"));
  EXPECT_EQ(Boxes(), "ERROR: Error loading DllRun! [" + std::to_string(MB_ICONSTOP) + "]\n");
}

// The handle is deleted at once; only whether it was opened matters.
bool ServiceExists(const char* name) {
  CNtServiceHandle* h = OpenNtServiceHandle("", name);
  delete h;
  return h != nullptr;
}

bool KeyExists(const CString& key) {
  HKEY k;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  RegCloseKey(k);
  return true;
}

// The demo agent through the real library: defined by the demo's registration run, its
// environment files regenerated from the key that run filled, then unconfigured and
// configured again.
TEST(RegistrationEndToEnd, DemoAgentConfiguredAndUnconfigured) {
  // The end-to-end test runs only where the registration library is built; the demo must have been
  // installed through it with no errors.
  if (platform::FindLibrary("INRGLIB.DLL").empty()) GTEST_SKIP() << "the registration library is not built";
  vxtest::TestRoot root;
  vx::headless::Session ui;
  fs::path savedDir = fs::current_path();
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.bThroughLibrary);
  ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
  EXPECT_TRUE(ServiceExists("Varnix_YOE_Agent"));
  EXPECT_TRUE(ServiceExists("db1_agent"));

  CServiceConfigObject agent;
  agent.SetTemplatePath("C:\\Varnix\\QMG\\yoeqmg.ini");
  ASSERT_TRUE(agent.Load());
  ASSERT_TRUE(agent.HasService());
  EXPECT_EQ(agent.GetStartType(), 2);
  ASSERT_TRUE(KeyExists(agent.GetEnvironmentKeyPath()));
  agent.SetEnvFilePath("C:\\Varnix\\QMG\\yoeenv");
  ASSERT_TRUE(SetCurrentDirectoryPath("C:\\Varnix\\QMG"));
  // Regenerating the environment files empties the registry key: after the write the key no longer
  // exists.
  ASSERT_TRUE(agent.WriteEnvironmentFiles("*"));
  std::vector<std::string> lines;
  ASSERT_EQ(platform::ReadTextLines("C:\\Varnix\\QMG\\yoeenv", lines), 0u);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 2], "YRS_RAS1=ERROR");
  EXPECT_EQ(lines.back(), "YNW_FAMILIES=ip.pipe");
  EXPECT_FALSE(KeyExists(agent.GetEnvironmentKeyPath()));

  agent.Unconfigure();
  EXPECT_FALSE(agent.HasService());
  EXPECT_FALSE(ServiceExists("Varnix_YOE_Agent"));
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\Varnix\\QMG");  // restored
  EXPECT_TRUE(ServiceExists("Varnix_HSV"));                 // the others stay

  // An install run (mode 0) of the same template defines the service again, and a fresh object
  // loads it; the whole sequence shows no message box.
  CRegistrationLibrary lib;
  ASSERT_TRUE(lib.Load("", "YCQ.INI", "", 1, 0, 0));
  ASSERT_TRUE(lib.Run("C:\\Varnix\\QMG\\yoeqmg.ini"));
  EXPECT_TRUE(ServiceExists("Varnix_YOE_Agent"));
  CServiceConfigObject again;
  again.SetTemplatePath("C:\\Varnix\\QMG\\yoeqmg.ini");
  ASSERT_TRUE(again.Load());
  EXPECT_TRUE(again.HasService());
  EXPECT_EQ(ui.MessageBoxes().size(), 0u);
  fs::current_path(savedDir);
}

}  // namespace
