// The demo installation's operating-system agent configured end to end through the real
// registration library: ycq.ini, the task's registry Environment key, the service and its
// start type, the environment file regenerated below its marker, the read-back, and the
// failure roads.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "framework/headless.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/service.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/components/dialogs/agent_connection_dialogs.h"
#include "svcdesk/components/dialogs/database_login_dialog.h"
#include "runtime/ysz/egg1.h"
#include "tests/support/registry.h"
#include "svcdesk/core/app/batch_log.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/depwalk/test_images.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using F = CConnectionSettings;

// Template of the YOE agent in the demo installation; tests build a CAgentObject straight from it.
constexpr const char* kTemplate = "C:\\Varnix\\QMG\\yoeqmg.ini";
// Service that ServiceStartType looks up.
constexpr const char* kServiceName = "Varnix_YOE_Agent";

// Returns the service's start type, or DWORD(-1) when the manager or the service cannot be opened
// or the query fails; tests use -1 to mean no service is defined.
DWORD ServiceStartType() {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = scm ? OpenService(scm, kServiceName, SERVICE_ALL_ACCESS) : nullptr;
  DWORD type = DWORD(-1);
  if (svc) {
    // A configuration larger than 8192 bytes makes the query fail, and -1 is returned.
    std::vector<BYTE> buffer(8192);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIG*>(buffer.data());
    if (QueryServiceConfig(svc, config, DWORD(buffer.size()), &needed)) type = config->dwStartType;
    CloseServiceHandle(svc);
  }
  if (scm) CloseServiceHandle(scm);
  return type;
}

class DemoAgent : public ::testing::Test {
 protected:
  // Skips when the demo agent is not built, then sets the computer name that shows up as
  // HOSTNAME=DEMOHOST in ycq.ini, and installs the demo. Any installation error fails the test,
  // showing the first one.
  void SetUp() override {
    if (!vxtest::HaveProgram("vxdemoagent")) GTEST_SKIP() << "the demo agent is not built (VX_BIN)";
    vx::SetResourceModule("svcdesk");
    platform::SetRootSetting(root.path(), "system", "computername", "demohost");
    demo = InstallDemo();
    ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
    qmg = root.Drive() / "Varnix/QMG";
  }
  static CConnectionSettings PipeRecord() {
    CConnectionSettings s;
    s.LoadProductDefaults("YOE");
    s.SetField(F::Protocol1, kProtocolIppipe);
    s.SetField(F::IppipeHost, "10.1.2.3");
    s.SetField(F::IppipePort, "1918");
    s.SetField(F::Standalone, "N");
    return s;
  }
  // The file's bytes whatever the case of its name.
  std::string Bytes(const char* name) const {
    std::string bytes;
    platform::ReadFileBytes(CString("C:\\Varnix\\QMG\\") + name, bytes);
    return bytes;
  }
  // Like Bytes, takes a bare file name inside the demo's QMG folder.
  bool Exists(const char* name) const { return platform::FileExists((CString("C:\\Varnix\\QMG\\") + name).str()); }

  // Private root. It is declared first, so it exists before the session and the demo installation.
  vxtest::TestRoot root;
  vx::headless::Session ui;
  // Every test starts in server and batch mode. ScopedValue puts the globals back when the fixture
  // is destroyed, and tests override them with inner ScopedValues.
  vxtest::ScopedValue<BOOL> serverMode{g_bServerMode, TRUE};
  vxtest::ScopedValue<BOOL> batch{g_bBatchMode, TRUE};
  // The installation's result; bThroughLibrary tells whether the registration library was used.
  DemoInstallation demo;
  // Real on-disk path of C:\Varnix\QMG in the root, for direct file changes.
  fs::path qmg;
};

TEST_F(DemoAgent, ConfiguresThroughTheRegistrationLibraryAndReadsBack) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  CComponentList list;
  InstallAgentComponentCreator();
  ASSERT_TRUE(list.Load("C:\\Varnix\\QMG", FALSE, FALSE));
  CServiceConfigObject* c = nullptr;
  // If several components report YOE, the last one wins.
  for (INT_PTR i = 0; i < list.GetSize(); ++i)
    if (list[i]->GetProductCode() == "YOE") c = list[i];
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->IsAgentObject());
  ASSERT_TRUE(c->HasService());
  // The start type is set before Configure so the test can check afterwards that Configure keeps
  // it.
  ASSERT_TRUE(c->SetStartType(SERVICE_DEMAND_START));

  CConnectionSettings before;
  // Reading back fails before the first Configure.
  EXPECT_FALSE(c->ReadEnvIntoSettings(before)) << "the demo's file names no protocol yet";
  CConnectionSettings s = PipeRecord();
  CString cwd = GetCurrentDirectoryPath();
  ASSERT_TRUE(c->Configure(s, FALSE, FALSE, FALSE));
  // Configure must leave the working directory as it found it.
  EXPECT_EQ(GetCurrentDirectoryPath(), cwd);
  EXPECT_EQ(Bytes("ycq.ini"),
            "[InstallInfo]\r\nBINPATH=C:\\Varnix\\QMG\r\nDLLPATH=C:\\Varnix\\QMG\r\nETCPATH=C:\\Varnix\\QMG\r\n"
            "LOGPATH=C:\\Varnix\\QMG\\logs\r\nYCQPATH=C:\\Varnix\r\nTYPE=AGENT\r\nHOSTNAME=DEMOHOST\r\n"
            "Protocol=IP.PIPE PORT:1918 IP use:n SNA use:n\r\n");
  // None of the run's work files may remain in the folder.
  for (const char* work : {"temp.ini", "stemp.ini", "sfixup.ini", "tmpag", "testfile.txt"}) EXPECT_FALSE(Exists(work)) << work;
  // The service defined anew, its start type the one it had; the object reloaded with it.
  EXPECT_TRUE(c->HasService());
  EXPECT_EQ(ServiceStartType(), DWORD(SERVICE_DEMAND_START));
  // The registry values moved into the environment file below its marker.
  std::string env = Bytes("yoeenv");
  // Only the text from the marker on is generated; the test searches there.
  size_t marker = env.find(kEnvMarkerText);
  ASSERT_NE(marker, std::string::npos) << env;
  // Order-free checks: each expected line just has to appear below the marker.
  std::string generated = env.substr(marker);
  for (const char* line : {"YNW_FAMILIES=IP.PIPE PORT:1918 IP use:n SNA use:n\r\n", "VX_HSVLIST=IP.PIPE:#10.1.2.3\r\n",
                           "VXAGF_STANDALONE=N\r\n", "YTP_WAPPC32=dummy.dll\r\n"})
    EXPECT_NE(generated.find(line), std::string::npos) << line << generated;
  // The hand-written head stays at offset 0.
  EXPECT_EQ(env.find("* Windows OS agent environment"), 0u) << "the part above the marker stays";
  EXPECT_FALSE(vxtest::RegistryStrings("SOFTWARE\\Varnix\\YOE\\350\\Primary\\Environment").has_value())
      << "the task's Environment key is emptied into the file";
  // The template keeps its placeholder and says the agent reports to a server.
  std::string tmpl = Bytes("yoeqmg.ini");
  EXPECT_NE(tmpl.find("[Local Settings]\r\nVXAGF_STANDALONE=N\r\n"), std::string::npos) << tmpl;
  EXPECT_NE(tmpl.find("YNW_FAMILIES=@Protocol@"), std::string::npos);

  CConnectionSettings back;
  ASSERT_TRUE(c->ReadEnvIntoSettings(back));
  EXPECT_EQ(back.GetField(F::Protocol1), "IP.PIPE");
  EXPECT_EQ(back.GetField(F::IppipeHost), "10.1.2.3");
  EXPECT_EQ(back.GetField(F::IppipePort), "1918");
  // The read-back also fills fields PipeRecord never set, here as Y and NO.
  EXPECT_EQ(back.GetField(F::IppipeFirewallFlag), "Y");
  EXPECT_EQ(back.GetField(F::FtoFlag), "NO");

  // Reconfigured from what it read: the same settings again.
  ASSERT_TRUE(c->Configure(back, FALSE, FALSE, FALSE));
  CConnectionSettings again;
  ASSERT_TRUE(c->ReadEnvIntoSettings(again));
  for (uint32_t id = 0; id < F::kFieldCount; ++id) EXPECT_EQ(again.GetField(id), back.GetField(id)) << back.ValueName(id);
  // The list owns the objects, including c, which must not be used after this.
  list.DeleteAll();
}

TEST_F(DemoAgent, StandAloneOutsideHsvModeIsConfiguredWithoutAServer) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  // Overrides the fixture's server mode for this test only.
  vxtest::ScopedValue<BOOL> hsvMode{g_bServerMode, FALSE};
  CAgentObject agent(kTemplate);
  CConnectionSettings s = PipeRecord();
  s.SetField(F::Standalone, "Y");
  ASSERT_TRUE(agent.Configure(s, FALSE, FALSE, FALSE));
  std::string env = Bytes("yoeenv");
  EXPECT_NE(env.find("VXAGF_STANDALONE=Y\r\n"), std::string::npos) << env;
  EXPECT_EQ(env.find("VX_HSVLIST=IP.PIPE:#10.1.2.3"), std::string::npos) << env;
  // A standalone agent gets no Protocol line in ycq.ini and no server list, yet its service is
  // still defined.
  EXPECT_EQ(Bytes("ycq.ini").find("Protocol="), std::string::npos);
  EXPECT_TRUE(agent.HasService());
}

TEST_F(DemoAgent, SecretAnswersLeaveTheVariableFileAfterTheRun) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  // Window mode, so the template's prompts show dialogs.
  vxtest::ScopedValue<BOOL> window{g_bBatchMode, FALSE};
  // Appends two TYPE.REPLY prompts whose replies fill DB_PASSWORD and DB_PORT.
  vxtest::AppendFile(qmg / "yoeqmg.ini", "[Prompts]\r\n\"Enter the PASSWORD\"=TYPE.REPLY\r\nDB_PASSWORD=@REPLY@\r\n"
                                          "\"Enter the port\"=TYPE.REPLY\r\nDB_PORT=@REPLY@\r\n");
  // One handler per prompt for dialog 108, answering s3cret, then 4711. The answer is captured by
  // value because the loop variable changes.
  for (const char* answer : {"s3cret", "4711"})
    ui.OnDialog(108, [this, answer](CDialog& d) {
      ui.Type(d, 1001, answer);
      ui.Click(d, IDOK);
    });
  CAgentObject agent(kTemplate);
  CConnectionSettings s = PipeRecord();
  ASSERT_TRUE(agent.Configure(s, FALSE, FALSE, FALSE));
  std::string variables = Bytes("ycq.ini");
  // The PASSWORD prompt's reply must be gone from the variable file after the run, while the
  // port's reply stays.
  EXPECT_EQ(variables.find("s3cret"), std::string::npos) << variables;
  EXPECT_NE(variables.find("DB_PORT=4711\r\n"), std::string::npos) << variables;
}

// Each road gives FALSE, restores the folder and the start type and leaves no temp.ini.
struct FailureRoad {
  const char* name;
  // Changes the folder or scripts the session before the agent is built.
  void (*prepare)(const fs::path& qmg, vx::headless::Session& ui);
  bool library;  // the registration library can be loaded
};

const FailureRoad kFailureRoads[] = {
    {"PromptsAbandoned",
     [](const fs::path& qmg, vx::headless::Session& ui) {
       // Every prompt dialog is cancelled.
       vxtest::AppendFile(qmg / "yoeqmg.ini", "[Prompts]\r\n\"Enter the port\"=TYPE.REPLY\r\nDB_PORT=@REPLY@\r\n");
       ui.OnDialog(108, [&ui](CDialog& d) { ui.Click(d, IDCANCEL); });
     },
     true},
    {"NoRegistrationLibrary",
     [](const fs::path& qmg, vx::headless::Session& ui) {
       // A secret answer leaves the variable file on this road too.
       vxtest::AppendFile(qmg / "yoeqmg.ini", "[Prompts]\r\n\"Enter the PASSWORD\"=TYPE.REPLY\r\nDB_PASSWORD=@REPLY@\r\n");
       ui.OnDialog(108, [&ui](CDialog& d) {
         ui.Type(d, 1001, "s3cret");
         ui.Click(d, IDOK);
       });
     },
     false},
    {"SettingsNotWritable",
     [](const fs::path& qmg, vx::headless::Session&) { fs::create_directory(qmg / "stemp.ini"); },
     true},
    {"VariableFileNotWritable",
     [](const fs::path& qmg, vx::headless::Session&) {
       // Both spellings are handled: the upper-case file is removed, and a directory takes the
       // lower-case name, so the variable file cannot be written.
       fs::remove(qmg / "YCQ.INI");
       fs::create_directory(qmg / "ycq.ini");
     },
     true},
};

// The DemoAgent fixture, run once per road.
class FailureRoads : public DemoAgent, public ::testing::WithParamInterface<FailureRoad> {};

TEST_P(FailureRoads, GiveFalseAndRestore) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  vxtest::ScopedValue<BOOL> window{g_bBatchMode, FALSE};
  GetParam().prepare(qmg, ui);
  // An empty alias stands for a library that is not there.
  if (!GetParam().library) platform::SetRootSetting(root.path(), "libraries", "INRGLIB.DLL", "");
  CAgentObject agent(kTemplate);
  ASSERT_TRUE(agent.HasService());
  // Demand start is set first so the test can check that a failed Configure puts it back.
  ASSERT_TRUE(agent.SetStartType(SERVICE_DEMAND_START));
  CString cwd = GetCurrentDirectoryPath();
  CConnectionSettings s = PipeRecord();
  EXPECT_FALSE(agent.Configure(s, FALSE, FALSE, FALSE));
  EXPECT_EQ(GetCurrentDirectoryPath(), cwd);
  EXPECT_EQ(ServiceStartType(), DWORD(SERVICE_DEMAND_START));
  EXPECT_FALSE(Exists("temp.ini"));
  // Only a regular file is rejected, since one road creates a directory with this name on purpose.
  EXPECT_FALSE(fs::is_regular_file(qmg / "stemp.ini"));
  // The secret answer is checked on every road, whether or not a prompt was scripted.
  EXPECT_EQ(Bytes("ycq.ini").find("s3cret"), std::string::npos);
}

// Each instance is named after its road.
INSTANTIATE_TEST_SUITE_P(Agent, FailureRoads, ::testing::ValuesIn(kFailureRoads),
                         [](const auto& info) { return std::string(info.param.name); });

// The service program the registration run defined is examined after the run: what it
// lacks is told to the user (asked in the window, logged in a batch run), and a program that
// cannot be examined unconfigures the agent.
struct DependencyRoad {
  const char* name;
  bool window;
  // Message box answer scripted for IDS_DEPENDENCIES_MISSING; 0 leaves it unscripted.
  int answer;         // to the question about the missing libraries (0: not asked)
  bool programThere;  // else the program file is removed
  // Expected result of Configure.
  bool result;
  // Whether the service still exists after the run.
  bool configured;
  UINT message;  // the message shown, 0 for none
};

// In a batch run the missing library is only logged, and the agent stays configured. In a window
// run the user's Yes keeps it and No unconfigures it. A missing program unconfigures it in either
// mode.
const DependencyRoad kDependencyRoads[] = {
    {"BatchRunLogsAndKeeps", false, 0, true, true, true, 0},
    {"WindowKeepsOnYes", true, IDYES, true, true, true, IDS_DEPENDENCIES_MISSING},
    {"WindowUnconfiguresOnNo", true, IDNO, true, false, false, IDS_DEPENDENCIES_MISSING},
    {"MissingProgramUnconfigures", false, 0, false, false, false, IDS_SERVICE_EXE_NOT_FOUND},
};

class DependencyRoads : public DemoAgent, public ::testing::WithParamInterface<DependencyRoad> {};

TEST_P(DependencyRoads, ReportWhatTheProgramLacks) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  const DependencyRoad& road = GetParam();
  // Window roads turn batch mode off.
  vxtest::ScopedValue<BOOL> mode{g_bBatchMode, road.window ? FALSE : TRUE};
  fs::path program = qmg / "yoecma.exe";
  // A program image whose only import, gone.dll, does not exist.
  if (road.programThere) vxtest::WriteFile(program, depwalk_test::MakePe({{"gone.dll"}}));
  else fs::remove(program);
  fs::path log = root.path() / "batch.log";
  // The batch log is opened before Configure and closed before it is read.
  ASSERT_TRUE(OpenBatchLog(log.string().c_str()));
  if (road.answer) ui.AnswerMessageBox(IDS_DEPENDENCIES_MISSING, road.answer);
  CAgentObject agent(kTemplate);
  CConnectionSettings s = PipeRecord();
  EXPECT_EQ(agent.Configure(s, FALSE, FALSE, FALSE), road.result ? TRUE : FALSE);
  CloseBatchLog();
  EXPECT_EQ(agent.HasService(), road.configured ? TRUE : FALSE);
  // A start type can be read exactly when the service still exists.
  EXPECT_EQ(ServiceStartType() != DWORD(-1), road.configured);
  std::vector<vx::ui::MessageBoxReport> shown = ui.MessageBoxes();
  // Exactly one message box on roads that expect a message, none otherwise.
  ASSERT_EQ(shown.size(), road.message ? 1u : 0u);
  if (road.message) {
    EXPECT_EQ(shown[0].request.stringId, road.message);
    EXPECT_EQ(shown[0].request.caption, "Varnix Windows OS Agent");
    EXPECT_NE(shown[0].request.type & MB_TASKMODAL, 0u);
  }
  if (road.message == IDS_DEPENDENCIES_MISSING) {
    EXPECT_EQ(shown[0].request.text,
              "The service executable contains the following dependencies which could not be found:\n\ngone.dll\n"
              "Do you wish to configure the service anyway?");
  }
  // Whenever the program exists, the dependency text is logged with CR LF, in window runs as well;
  // a missing program leaves the log empty.
  EXPECT_EQ(vxtest::ReadFile(log),
            road.programThere ? "Unable to configure Varnix Windows OS Agent\r\nThe service executable contains the "
                                "following dependencies which could not be found:\r\ngone.dll\r\n"
                              : "");
  EXPECT_FALSE(Exists("temp.ini"));
}

INSTANTIATE_TEST_SUITE_P(Agent, DependencyRoads, ::testing::ValuesIn(kDependencyRoads),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// --- the program's batch steps -----------------------------------------------------------------

class DemoAgentBatch : public DemoAgent {
 protected:
  // Skips before the base SetUp installs anything when svcdesk itself is not built.
  void SetUp() override {
    if (!vxtest::HaveProgram("svcdesk")) GTEST_SKIP() << "svcdesk is not built (VX_BIN)";
    DemoAgent::SetUp();
  }
  // The log of one run, from its first step on.
  std::string Run(std::vector<std::string> options) {
    fs::path log = root.path() / "run.log";
    fs::remove(log);
    std::vector<std::string> argv = {vxtest::ProgramPath("svcdesk").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    // -L names the log, and it always comes last.
    argv.push_back("-L" + log.string());
    platform::ProcessOptions opt;
    opt.stderrFile = (root.path() / "stderr.txt").string();
    platform::ProcessHandle child;
    EXPECT_EQ(platform::CreateProcessArgv(argv, opt, child), ERROR_SUCCESS);
    // Waits at most two minutes for the child to finish.
    EXPECT_EQ(child.Wait(120000), WAIT_OBJECT_0);
    child.GetExitCode(exitCode);
    std::string text = vxtest::ReadFile(log);
    size_t from = text.find("batch mode\r\n\r\n");
    size_t to = text.find("Exiting");
    // 14 is the length of "batch mode\r\n\r\n". The text between it and Exiting is returned, or
    // the whole log if either marker is missing.
    return from == std::string::npos || to == std::string::npos ? text : text.substr(from + 14, to - from - 14);
  }
  // VX_UI is headless for as long as the fixture lives.
  vxtest::ScopedEnv headless{"VX_UI", "headless"};
  // Starts nonzero, so a run whose exit code is never read fails the zero checks.
  DWORD exitCode = 259;
};

TEST_F(DemoAgentBatch, ConfigureStartStopUnconfigure) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  // One run configures, starts, stops and unconfigures YOE, logging one line plus a blank line per
  // step.
  EXPECT_EQ(Run({"-cYOE", "-sYOE", "-pYOE", "-uYOE"}),
            "Configured Agent:Varnix Windows OS Agent\r\n\r\nStarted Agent:Varnix Windows OS Agent\r\n\r\n"
            "Stopped Agent:Varnix Windows OS Agent\r\n\r\nUnconfigured product:Varnix Windows OS Agent\r\n\r\n");
  EXPECT_EQ(exitCode, 0u);
  // Unconfiguring removes the service.
  EXPECT_EQ(ServiceStartType(), DWORD(-1)) << "unconfigured: no service";
  std::string env = Bytes("yoeenv");
  // The environment file keeps its marker, and ycq.ini keeps the agent type line, after
  // unconfiguring.
  EXPECT_NE(env.find(kEnvMarkerText), std::string::npos) << env;
  EXPECT_NE(Bytes("ycq.ini").find("TYPE=AGENT\r\n"), std::string::npos);
  EXPECT_FALSE(Exists("temp.ini"));
}

TEST_F(DemoAgentBatch, ReconfigureReadsTheSettingsBackAndKeepsTheStartType) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  {
    // The braces destroy the in-process agent before the child program runs.
    CAgentObject agent(kTemplate);
    CConnectionSettings s = PipeRecord();
    ASSERT_TRUE(agent.Configure(s, FALSE, FALSE, FALSE));
    ASSERT_TRUE(agent.SetStartType(SERVICE_DEMAND_START));
  }
  // -r reconfigures from the settings it reads back and keeps the demand start set here.
  EXPECT_EQ(Run({"-rYOE"}), "Reconfigured Agent:Varnix Windows OS Agent\r\n\r\n");
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(ServiceStartType(), DWORD(SERVICE_DEMAND_START));
  EXPECT_NE(Bytes("yoeenv").find("VX_HSVLIST=IP.PIPE:#10.1.2.3\r\n"), std::string::npos) << Bytes("yoeenv");
  EXPECT_NE(Bytes("ycq.ini").find("Protocol=IP.PIPE PORT:1918 IP use:n SNA use:n\r\n"), std::string::npos);
}

// True when the service can be opened; the handles are closed before returning.
bool ServiceExists(const char* name) {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  SC_HANDLE svc = scm ? OpenService(scm, name, SERVICE_ALL_ACCESS) : nullptr;
  if (svc) CloseServiceHandle(svc);
  if (scm) CloseServiceHandle(scm);
  return svc != nullptr;
}

TEST_F(DemoAgent, DatabaseAgentInstanceComesAndGoes) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  // Shared environment file of the database agents: a header line and a history folder setting.
  vxtest::WriteFile(qmg / "YBHENV", "* the database agents' environment\r\nVXAGF_HIST_DIR=C:\\Varnix\\QMG\\hist\\db2\r\n");
  std::set<std::string> before;
  // Folder snapshot, compared with the one taken after the instance is removed.
  for (const auto& e : fs::directory_iterator(qmg)) before.insert(e.path().filename().string());
  CAgentObject base("C:\\Varnix\\QMG\\ybhqmg.ini");
  const std::string instanceList = vxtest::ReadFile(qmg / "YBHinc.ini");
  // A db2 instance made from the base template.
  CAgentObject* db2 = base.CreateInstanceFromTemplate("db2", "");
  ASSERT_NE(db2, nullptr);
  // The product's instance list names the new template, so the factory lists it.
  EXPECT_EQ(vxtest::ReadFile(qmg / "YBHinc.ini"), instanceList + "Add=C:\\Varnix\\QMG\\ybhqmg_db2.ini\r\n");
  {
    InstallAgentComponentCreator();
    CComponentList list;
    ASSERT_TRUE(list.Load("C:\\Varnix\\QMG", FALSE, FALSE));
    int listed = 0;
    // Counts list entries with the new instance's template path; exactly one is expected.
    for (INT_PTR i = 0; i < list.GetSize(); ++i) listed += list[i]->GetTemplatePath() == db2->GetTemplatePath();
    EXPECT_EQ(listed, 1);
    list.DeleteAll();
  }
  // The instance writes the product's shared environment file, not one of its own.
  EXPECT_EQ(db2->GetEnvFilePath(), "C:\\Varnix\\QMG\\YBHENV");
  CConnectionSettings s = PipeRecord();
  ASSERT_TRUE(db2->Configure(s, FALSE, FALSE, FALSE));
  EXPECT_TRUE(db2->HasService());
  EXPECT_TRUE(ServiceExists("db2_agent"));
  // Configuring creates the instance's history folder from VXAGF_HIST_DIR.
  EXPECT_TRUE(fs::is_directory(qmg / "hist/db2")) << "the instance's history folder";
  // Written before removal; the folder comparison below then requires RemoveInstance to delete it.
  vxtest::WriteFile(qmg / "Oracle_db2.bat", "rem made by the installation exit\r\n");
  EXPECT_TRUE(db2->RemoveInstance());
  EXPECT_FALSE(ServiceExists("db2_agent"));
  // Removing db2 leaves the other instance's service in place.
  EXPECT_TRUE(ServiceExists("db1_agent"));
  std::set<std::string> after;
  for (const auto& e : fs::directory_iterator(qmg)) after.insert(e.path().filename().string());
  after.erase("YCQ.INI");  // the variable file of the last run
  after.erase("hist");     // history stays
  before.erase("YCQ.INI");
  EXPECT_EQ(after, before);
  // The instance list is back to what it was before the instance was created.
  EXPECT_EQ(vxtest::ReadFile(qmg / "YBHinc.ini"), instanceList);
  // The shared file keeps its head line.
  EXPECT_EQ(vxtest::ReadFile(qmg / "YBHENV").find("* the database agents' environment"), 0u);
}

// The defaults chain answered as a user would, then the agent configured from the defaults
// as the batch configure step does.
TEST_F(DemoAgent, DefaultsFromTheDialogChainConfigureTheAgent) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  vxtest::ScopedValue<BOOL> window{g_bBatchMode, FALSE};
  // Control ids inside the two dialogs: the firewall button, and the pipe host and port fields.
  constexpr int kFirewall = 1201, kPipeHost = 1321, kPipePort = 1323;
  // The protocols dialog gets the firewall click and OK, which leads on to the server dialog
  // handled next.
  ui.OnDialog(CAgentProtocolsDialog::IDD, [&](CDialog& d) {
    ui.Click(d, kFirewall);
    ui.Click(d, IDOK);
  });
  ui.OnDialog(CAgentHsvDialog::IDD, [&](CDialog& d) {
    ui.Type(d, kPipeHost, "10.9.8.7");
    ui.Type(d, kPipePort, "1920");
    ui.Click(d, IDOK);
  });
  CConnectionSettings defaults;
  defaults.LoadAgentDefaults();
  // Running the protocols dialog as the defaults editor fills defaults, which are then saved.
  ASSERT_EQ(CAgentProtocolsDialog(TRUE, "Defaults", &defaults, FALSE, TRUE, nullptr).DoModal(), IDOK);
  ASSERT_TRUE(defaults.SaveAgentDefaults());

  CAgentObject agent(kTemplate);
  CConnectionSettings record;
  // The product defaults now carry the saved host and port, which the environment file must show.
  record.LoadProductDefaults(agent.GetProductCode());
  ASSERT_TRUE(agent.Configure(record, FALSE, FALSE, FALSE));
  std::string env = Bytes("yoeenv");
  EXPECT_NE(env.find("VX_HSVLIST=IP.PIPE:#10.9.8.7\r\n"), std::string::npos) << env;
  EXPECT_NE(env.find("YNW_FAMILIES=IP.PIPE PORT:1920 IP use:n SNA use:n\r\n"), std::string::npos) << env;
}

// The warehouse proxy asks for its database login in a window run and stores it scrambled
// once the registration run went through.
TEST_F(DemoAgent, WarehouseProxyLoginIsStoredScrambled) {
  ASSERT_TRUE(demo.bThroughLibrary) << "the registration library is not built (VX_BIN)";
  // The scrambling library must exist; a copy is placed in the agent folder.
  ASSERT_TRUE(fs::exists(YSZBASE_PATH));
  vxtest::ScopedValue<BOOL> window{g_bBatchMode, FALSE};
  fs::copy_file(YSZBASE_PATH, qmg / "libyszbase.so");
  // Minimal YWP template: identity, a protocol placeholder and an empty YCQENV section.
  vxtest::WriteFile(qmg / "ywpqmg.ini",
                    "[Identity]\r\nVrxTask=Primary\r\nVrxProd=YWP\r\nVrxVers=Ver350\r\nVrxDesc=Warehouse Proxy\r\n"
                    "[Local Settings]\r\nYNW_FAMILIES=@Protocol@\r\n[YCQENV]\r\n");
  // The login dialog gets the same password in both fields.
  ui.OnDialog(CDatabaseLoginDialog::IDD, [&](CDialog& d) {
    ui.Type(d, 1032, "dbpass");
    ui.Type(d, 1033, "dbpass");
    ui.Click(d, IDOK);
  });
  CAgentObject agent("C:\\Varnix\\QMG\\ywpqmg.ini");
  CConnectionSettings s = PipeRecord();
  ASSERT_TRUE(agent.Configure(s, FALSE, FALSE, FALSE));
  auto values = vxtest::RegistryStrings("SOFTWARE\\Varnix\\YWP\\Ver350\\Primary\\Environment");
  ASSERT_TRUE(values.has_value());
  std::string user = "Pewter", password = "dbpass";
  // Expected values: the user and password scrambled in place, terminating null included, in mode
  // 1, as the registry should hold them.
  EGG1_Scramble(user.data(), int(user.size() + 1), 1);
  EGG1_Scramble(password.data(), int(password.size() + 1), 1);
  EXPECT_EQ((*values)["ODBCUSERID"], user);
  EXPECT_EQ((*values)["ODBCPASSWORD"], password);
  // Checks that scrambling actually changed the password, so the comparison above is not against
  // plain text.
  EXPECT_NE(password, "dbpass");
}
