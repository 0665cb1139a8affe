// Batch runs of the real program as a child process on a fresh demo installation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <regex>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/service.h"
#include "framework/headless.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/app/batch_command_line.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/service_dialogs/service_dialogs.h"
#include "svcdesk/core/demo/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

// Matches the logged time: an English weekday and month name, a two-digit day, a four-digit year,
// and hours:minutes.
constexpr const char kTimeStamp[] = R"([A-Z][a-z]+day, [A-Z][a-z]+ [0-9]{2}, [0-9]{4}, [0-9]{2}:[0-9]{2})";

class BatchRun : public ::testing::Test {
 protected:
  // Each test gets a fresh demo installation under its own root; the test skips when either
  // program is missing.
  void SetUp() override {
    if (!vxtest::HaveProgram("svcdesk") || !vxtest::HaveProgram("vxdemoagent"))
      GTEST_SKIP() << "svcdesk or the demo agent is not built (VX_BIN)";
    DemoInstallation demo = InstallDemo();
    ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
    ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built";
  }

  // Runs svcdesk with the options and a log in the root; the log with its two time stamps
  // checked and replaced by "<time>".
  std::string Run(std::vector<std::string> options) {
    std::filesystem::path log = root.path() / "Batch Logs" / "Run.log";
    std::filesystem::create_directories(log.parent_path());
    std::vector<std::string> argv = {vxtest::ProgramPath("svcdesk").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    // The log option goes last, after the options under test.
    argv.push_back("-L" + log.string());
    platform::ProcessOptions opt;
    opt.stderrFile = (root.path() / "stderr.txt").string();
    platform::ProcessHandle child;
    EXPECT_EQ(platform::CreateProcessArgv(argv, opt, child), ERROR_SUCCESS);
    // Waits up to two minutes for the child process.
    EXPECT_EQ(child.Wait(120000), WAIT_OBJECT_0);
    child.GetExitCode(exitCode);
    std::string text = vxtest::ReadFile(log);
    std::regex stamp(std::string("(Starting|Exiting) Manage Varnix Services Program on: ") + kTimeStamp);
    // The log is appended to and never truncated, so exactly two stamps (start and exit) also show
    // that no earlier run's text remains.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), stamp), std::sregex_iterator()), 2) << text;
    // Both stamps become "<time>" so Expected can compare the whole text.
    return std::regex_replace(text, std::regex(kTimeStamp), "<time>");
  }

  // The lines every batch log holds around its steps, with the platform's line ends.
  static std::string Expected(const std::string& steps, bool interactive = false) {
    std::string text =
        "\n**********************************************\n"
        "**********************************************\n\n"
        "Starting Manage Varnix Services Program on: <time>\n\n"
        "Executing Manage Varnix Services Program in batch mode\n\n" +
        steps + (interactive ? "Executing Manage Varnix Services Program in interactive mode\n\n" : "") +
        "Exiting Manage Varnix Services Program on: <time>\n\n";
    // The log is written in text mode, so each "\n" is expected as "\r\n".
    return std::regex_replace(text, std::regex("\n"), "\r\n");
  }

  // The state of the service with this display name once it has left the start-pending state.
  static DWORD ServiceStateAfterStart(const char* displayName) {
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    char name[256] = {};
    DWORD size = sizeof name;
    SC_HANDLE service = nullptr;
    // Looks up the service's key name from its display name; on any failure, service stays null
    // and the poll below is skipped.
    if (scm && GetServiceKeyName(scm, displayName, name, &size)) service = OpenService(scm, name, SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    // Polls every 10 ms for at most 2000 rounds (about 20 seconds) while the state is
    // start-pending.
    for (int i = 0; service && i < 2000; ++i) {
      if (!QueryServiceStatus(service, &status) || status.dwCurrentState != SERVICE_START_PENDING) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (service) CloseServiceHandle(service);
    if (scm) CloseServiceHandle(scm);
    // When the service could not be opened, status is still zeroed and 0 is returned, which equals
    // no SERVICE_ state.
    return status.dwCurrentState;
  }

  std::string ServerModeValue() {
    HKEY key = nullptr;
    char buffer[64] = {};
    // One byte is held back so the zero-filled buffer stays terminated even when the value fills
    // it.
    DWORD size = sizeof buffer - 1, type = 0;
    // "?" means the install key could not be opened, which no stored value in these tests equals.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Install", 0, KEY_READ, &key) != ERROR_SUCCESS) return "?";
    RegQueryValueEx(key, "YcqConfig_State", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return buffer;
  }

  void SetServerModeValue(const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnix\\Install", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    RegSetValueEx(key, "YcqConfig_State", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(strlen(text) + 1));
    RegCloseKey(key);
  }

  vxtest::TestRoot root;
  vxtest::ScopedEnv headless{"VX_UI", "headless"};
  // 259 is the still-active exit code, so a child whose code was never read does not look like
  // success (0).
  DWORD exitCode = 259;
};

TEST_F(BatchRun, StopAllLeavesTheServerModeFlagAlone) {
  // The value is set before the run so the check after it shows the run left it unchanged.
  SetServerModeValue("rzv");
  EXPECT_EQ(Run({"-pA"}), Expected("Stopping all Services\n"
                                   "----Stopped:Varnix Management Server\n"
                                   "----Stopped:Varnix Database Agent - db1\n"
                                   "----Stopped:Varnix Windows OS Agent\n"
                                   "----Stopped:Varnix Portal Server\n\n"));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(ServerModeValue(), "rzv");
}

TEST_F(BatchRun, StartAndStopOneProduct) {
  EXPECT_EQ(Run({"-sYOE", "-pyoe"}), Expected("Started Agent:Varnix Windows OS Agent\n\n"
                                              "Stopped Agent:Varnix Windows OS Agent\n\n"));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(BatchRun, ProductWithTemplateAndInstanceStartsTheConfiguredOne) {
  // YBH is the database agent's template (no service) and its instance db1. A start without
  // waiting returns while the service may still be starting, when no stop is accepted: the stop
  // is a second run once the service runs.
  EXPECT_EQ(Run({"-gYBH"}), Expected("Started Agent:Varnix Database Agent - db1\n\n"));
  EXPECT_EQ(exitCode, 0u);
  // Removing the log between the two runs keeps the second Run's two-stamp check true.
  std::filesystem::remove(root.path() / "Batch Logs" / "Run.log");
  // The no-wait start may return while the service is still starting, so its state is polled to
  // running before the stop run.
  EXPECT_EQ(ServiceStateAfterStart("Varnix Database Agent - db1"), DWORD(SERVICE_RUNNING));
  EXPECT_EQ(Run({"-pYBH"}), Expected("Stopped Agent:Varnix Database Agent - db1\n\n"));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(BatchRun, UnconfigureUnconfiguredAndUnknown) {
  // The second step builds its own list, which finds the agent unconfigured.
  EXPECT_EQ(Run({"-uYOE", "-uyoe", "-uXYZ"}), Expected("Unconfigured product:Varnix Windows OS Agent\n\n"
                                                      "Product:Varnix Windows OS Agent was not configured.\n\n"
                                                      "Product not found"));
  EXPECT_EQ(exitCode, 0u);
}

TEST_F(BatchRun, PortalLaunchWithoutPortalClientEnds) {
  // With the portal data removed, the -x step fails and ends the run: the -sYOE start never
  // appears in the log.
  std::filesystem::remove_all(root.path() / "drives/c/Varnix/VPQ");
  EXPECT_EQ(Run({"-x", "-sYOE"}), Expected("No VarnixNet Portal data exists on this machine.\n\n"));
  // An ended run exits with 1.
  EXPECT_EQ(exitCode, 1u);
}

TEST_F(BatchRun, PortalLaunchWithSeveralClientsGoesOnIntoTheWindow) {
  std::filesystem::path vpq = root.path() / "drives/c/Varnix/VPQ";
  std::filesystem::path first;
  for (const auto& e : std::filesystem::directory_iterator(vpq))
    if (e.path().extension() == ".ini" && first.empty()) first = e.path();
  ASSERT_FALSE(first.empty());
  // A copy of the first .ini gives the folder two client files.
  std::filesystem::copy_file(first, vpq / ("second_" + first.filename().string()));
  SetServerModeValue("rzv");
  // No batch steps log anything; the run goes on into interactive mode.
  EXPECT_EQ(Run({"-x"}), Expected("", true));
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(ServerModeValue(), "rzv");  // the run counts as a batch run
}

TEST_F(BatchRun, StartThatFailsWritesItsOwnLine) {
  // Deleting the agent's program makes its start fail.
  ASSERT_EQ(platform::DeleteFile("C:\\Varnix\\QMG\\yoecma.exe"), ERROR_SUCCESS);
  EXPECT_EQ(Run({"-sYOE"}), Expected("Unable to start Agent:Varnix Windows OS Agent\n\n"));
  // A failed start makes the process exit with 1.
  EXPECT_EQ(exitCode, 1u);
}

TEST_F(BatchRun, UserOutsideTheGroupsIsRefused) {
  // Running as a user outside the groups makes every step fail with "access denied".
  platform::SetRootSetting(root.path(), "system", "username", "outsider");
  // The unconfigure still runs after the start is refused, and each writes its own line.
  EXPECT_EQ(Run({"-sYOE", "-uYOE"}),
            Expected("Unable to start Agent:Varnix Windows OS Agent (access denied)\n\n"
                     "Unable to unconfigure product:Varnix Windows OS Agent (access denied)\n\n"));
  EXPECT_EQ(exitCode, 1u);
}

// In the process: a -r run tells the agent's configuration that it reconfigures, so an
// agent that asks for its start-up parameters does not ask in a batch reconfiguration.
TEST(BatchReconfigure, TheAgentKnowsItReconfigures) {
  vxtest::TestRoot root;
  if (!vxtest::HaveProgram("vxdemoagent")) GTEST_SKIP() << "the demo agent is not built (VX_BIN)";
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built";
  // The added section makes the agent ask for its start-up parameters while it is configured.
  vxtest::AppendFile(root.Drive() / "Varnix/QMG/yoeqmg.ini", "[Configure StartUpParms]\r\n");
  InstallAgentComponentCreator();
  // The scoped values put these globals back when the test ends.
  vxtest::ScopedValue<BOOL> admin{g_bIsAdministrator, TRUE};
  vxtest::ScopedValue<BOOL> batch{g_bBatchMode, FALSE};
  vxtest::ScopedValue<BOOL> reconfiguring{g_bReconfiguring, FALSE};
  struct Row {
    const char* option;
    BOOL reconfiguring;
    size_t asked;
  } rows[] = {{"cYOE", FALSE, 1}, {"rYOE", TRUE, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.option);
    // A new headless session and app for each row, so dialogs shown in one row are not counted in
    // the next.
    vx::headless::Session ui;
    CServiceManagerApp app;
    CBatchCommandLineInfo info;
    // The option is passed without its switch character, flagged and last, as the framework would
    // pass it.
    info.ParseParam(r.option, TRUE, TRUE);
    app.RunBatch(info);
    EXPECT_EQ(g_bReconfiguring, r.reconfiguring);
    std::vector<UINT> shown = ui.Unscripted();
    // Unscripted returns the IDs of the dialogs the session showed without a script; only the
    // start-up parameter dialog's ID is counted.
    EXPECT_EQ(size_t(std::count(shown.begin(), shown.end(), UINT(CStartupParmsDialog::IDD))), r.asked);
  }
}

}  // namespace
