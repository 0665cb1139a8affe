// Seeding runs end to end on the demo installation, with the doubles of the seeding tool
// and the server program and the test service program as the management server: the local
// run from a stopped service to the recycle, the batch -e run that starts the server
// program itself, the other computer's run, and the worker thread of the main view.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/headless.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "svcdesk/core/app/batch_dialogs.h"
#include "svcdesk/core/app/batch_log.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/app/service_thread.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/trace_dialogs/service_info_dialog.h"
#include "svcdesk/core/view/qmg_view.h"
#include "svcdesk/servers/hsv_object.h"
#include "svcdesk/servers/nonresident_hsv_object.h"
#include "svcdesk/servers/nonresident_node_dialog.h"
#include "svcdesk/servers/protocol_dialogs.h"
#include "svcdesk/servers/seed_host.h"
#include "svcdesk/servers/seed_kind.h"
#include "svcdesk/servers/seed_location_dialogs.h"
#include "svcdesk/servers/seed_product_dialog.h"
#include "svcdesk/servers/seed_program_hooks.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/services.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

using F = CHsvSettings;

// File times in these tests are given in seconds from this base. The workstation tool copy is 60
// seconds newer than the other.
constexpr std::time_t kBase = 1700000000;

// Maps a Windows-style path of the test installation to the host path where the file really is.
std::string Native(const char* windowsPath) { return platform::ResolvePath(windowsPath).string(); }

class SeedRuns : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each double must exist, or the test is skipped rather than failed.
    for (const char* p : {"yhbtsns", "yhbmain", "testsvc"})
      if (!vxtest::HaveProgram(p)) GTEST_SKIP() << p << " of tests/doubles was not built";
    vx::SetResourceModule("svcdesk");
    // Each sleep on the fake clock also waits realSleepMs of real time, so started programs get to
    // run while fake time moves fast.
    clock.SetSleepHook([this](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(realSleepMs)); });
    InstallHsvComponentCreator();
    demo = InstallDemo();
    ASSERT_TRUE(demo.errors.empty()) << demo.errors.front();
    // The management server's service is the test service program.
    ASSERT_EQ(platform::CopyFile(vxtest::ProgramPath("testsvc").string(), "C:\\Varnix\\HSV\\bin\\hsv.exe", false), 0u);
    // The management server's program is replaced by the server program double.
    ASSERT_EQ(platform::CopyFile(vxtest::ProgramPath("yhbmain").string(), "C:\\Varnix\\HSV\\bin\\yhbmain", false), 0u);
    // Two copies of the tool, the workstation's newer.
    platform::CreateDirectoryTree("C:\\Varnix\\WKS\\MSVCBIN");
    Copy(vxtest::ProgramPath("yhbtsns").string(), "C:\\Varnix\\HSV\\yhbtsns", kBase);
    Copy(vxtest::ProgramPath("yhbtsns").string(), "C:\\Varnix\\WKS\\MSVCBIN\\yhbtsns", kBase + 60);
    // The same seed file in two folders with equal times runs once, from the portal server's.
    Lay("C:\\Varnix\\HSV\\sqllib\\ydr_base.sql", "insert\r\n", kBase);
    Lay("C:\\Varnix\\VPQS\\sqllib\\ydr_base.sql", "insert\r\n", kBase);
    // A portal file ("_ypl"), offered only when a kind asks for VPQ data.
    Lay("C:\\Varnix\\VPQS\\sqllib\\ypl_ypl.sql", "portal\r\n", kBase);
    // The ZEPHIRON text makes a seeded run of this file call for a recycle.
    Lay("C:\\Varnix\\WKS\\sqllib\\yqk_w.sql", "-- ZEPHIRON\r\n", kBase);
    // A delete file, run only by delete kinds.
    Lay("C:\\Varnix\\HSV\\sqllib\\ydr_del.sql", "delete\r\n", kBase);
    records = root.path() / "records";
    fs::create_directories(records);
    // A reply with no errors counts as success; " status = 80" is reported as data that already
    // exists, as kSummary shows.
    Reply("ydr_base.sql", "0\nTotal Errors  Encountered: 0\n");
    Reply("yqk_w.sql", "0\n status = 80\n");
    platform::CreateDirectoryTree("C:\\work");
    // The summary log then lands under C:\work\logs.
    ASSERT_TRUE(SetCurrentDirectoryPath("C:\\work"));
    SeedHost host;
    // The tests' own seed option and log capture replace the program's, which InstallSeedingHooks
    // would set.
    host.seedDataOption = [this] { return seedOption; };
    host.writeLogLine = [this](const CString& text) { logLines.push_back(text.str()); };
    SetSeedHost(host);
  }
  void TearDown() override {
    // Restores the directory, clears the host so no lambda outlives the fixture, then ends the
    // service processes started under the test root.
    SetCurrentDirectoryPath(start);
    SetSeedHost({});
    vxtest::KillServiceProcesses(root.path());
  }
  void Copy(const std::string& from, const CString& to, std::time_t when) {
    ASSERT_EQ(platform::CopyFile(from, to.str(), false), 0u);
    FILETIME t = platform::TimeToFileTime(when);
    // Only the last-write time is set.
    platform::SetFileTimes(to.str(), nullptr, &t);
  }
  void Lay(const CString& path, const std::string& text, std::time_t when) {
    platform::CreateDirectoryTree(path.Left(path.ReverseFind('\\')).str());
    ASSERT_EQ(platform::RewriteFileBytes(path.str(), text), 0u);
    FILETIME t = platform::TimeToFileTime(when);
    platform::SetFileTimes(path.str(), nullptr, &t);
  }
  void Reply(const std::string& seed, const std::string& text) { vxtest::WriteFile(records / (seed + ".reply"), text); }
  std::string Runs() { return vxtest::ReadFile(records / "runs.log"); }
  std::vector<std::string> RunFiles() {
    std::vector<std::string> files;
    std::string log = Runs();
    // Collects the text after "run " at the start of each line, in order; "exe x\nrun a.sql\n"
    // gives {"a.sql"}.
    for (size_t at = 0; (at = log.find("run ", at)) != std::string::npos; at += 4)
      if (at == 0 || log[at - 1] == '\n') files.push_back(log.substr(at + 4, log.find('\n', at) - at - 4));
    return files;
  }
  std::unique_ptr<CHSVObject> Hsv() { return std::make_unique<CHSVObject>("C:\\Varnix\\HSV"); }

  // Initialized before SetUp changes the directory, so TearDown can restore it.
  CString start = GetCurrentDirectoryPath();
  vxtest::TestRoot root;
  int realSleepMs = 10;
  platform::FakeClock clock;
  platform::ScopedClock useClock{clock};
  CServiceManagerApp app;
  vx::headless::Session ui;
  DemoInstallation demo;
  fs::path records;
  // Points the doubles away from records unless a test overrides the variable.
  vxtest::ScopedEnv seedDir{"SEED_DOUBLE_DIR", (fs::temp_directory_path() / "unused").c_str()};
  BOOL seedOption = FALSE;
  std::vector<std::string> logLines;
  // Both globals get their old values back when the fixture ends.
  vxtest::ScopedValue<BOOL> batch{g_bBatchMode, FALSE};
  vxtest::ScopedValue<BOOL> silent{g_bSilent, FALSE};
};

// ydr_base.sql ran from VPQS with rc 0, and yqk_w.sql's data was already there. The HSV copy of
// ydr_base.sql was dropped as a duplicate.
const char kSummary[] =
    "\r\nSeed data operation for component: ydr_base\r\ncompleted with rc: 0\r\nC:\\Varnix\\VPQS\\sqllib\\ydr_base.sql"
    "\r\nOutput from the seed data operation was written to log file:\r\nC:\\Varnix\\VPQS\\logs\\seedydr_base.log\r\n"
    "\r\nSeed data already exists for component: yqk_w\r\nC:\\Varnix\\WKS\\sqllib\\yqk_w.sql\r\nOutput from the seed "
    "data operation was written to log file:\r\nC:\\Varnix\\WKS\\logs\\seedyqk_w.log\r\n";

// The service is stopped, so the not-running question is answered. The product dialog records its
// rows and takes every one, the summary window is caught, and the recycle is accepted.
TEST_F(SeedRuns, StoppedServiceIsStartedSeededAndRecycled) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  auto hsv = Hsv();
  ASSERT_FALSE(hsv->IsRunning());
  ui.AnswerMessageBox(IDS_SEED_HSV_NOT_RUNNING, IDOK);
  std::vector<std::string> rows;
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
    auto& p = static_cast<CSeedProductDialog&>(d);
    for (int i = 0; i < p.m_list.GetItemCount(); ++i) rows.push_back(p.m_list.GetItemText(i, 1).str());
    ui.Click(d, CSeedProductDialog::IDC_SELECT_ALL);
    ui.Click(d, IDOK);
  });
  CString title, shown;
  BOOL closeOnly = TRUE;
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
    auto& info = static_cast<CServiceInfoDialog&>(d);
    title = info.m_strCaption;
    shown = info.m_files.GetSize() == 1 ? info.m_files[0] : CString();
    closeOnly = info.m_bCloseOnly;
    d.EndDialog(IDOK);
  });
  ui.AnswerMessageBox(IDS_SEED_RECYCLE_QUESTION, IDYES);
  // Arguments: the three directories, no product filter, mode 1, and the kind.
  EXPECT_TRUE(hsv->SeedDatabase("C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "C:\\Varnix\\WKS", nullptr, 1, SEED_HSV_DATA));

  // ydr_del.sql is not offered to a seed kind, ypl_ypl.sql only to VPQ data, and ydr_base.sql
  // appears once.
  EXPECT_EQ(rows, (std::vector<std::string>{"ydr_base.sql", "yqk_w.sql"}));
  EXPECT_EQ(RunFiles(), (std::vector<std::string>{"ydr_base.sql", "yqk_w.sql"}));  // portal list first, then workstation
  std::string runs = Runs();
  EXPECT_NE(runs.find("exe " + fs::canonical(Native("C:\\Varnix\\WKS\\MSVCBIN\\yhbtsns")).string()), std::string::npos)
      << runs;  // the newer copy of the tool
  // The first file runs with the VPQ directory as its working directory.
  EXPECT_NE(runs.find("cwd " + fs::canonical(Native("C:\\Varnix\\VPQS")).string()), std::string::npos) << runs;
  EXPECT_EQ(title, "Seed data operation complete");
  EXPECT_FALSE(closeOnly);
  EXPECT_EQ(shown, "C:\\work\\logs\\HSVseed.log");
  EXPECT_EQ(vxtest::ReadFile(Native("C:\\work\\logs\\HSVseed.log")), kSummary);
  EXPECT_EQ(ui.CountMessageBoxes(IDS_SEED_RECYCLE_QUESTION), 1);  // ZEPHIRON, with results
  // Started for the seed and running again after the recycle.
  EXPECT_TRUE(hsv->IsRunning());
  EXPECT_EQ(hsv->m_nSeedKind, SEED_HSV_DATA);
  // The object keeps the workstation directory with a trailing backslash.
  EXPECT_EQ(hsv->m_seedDirs[2], "C:\\Varnix\\WKS\\");
  // The current directory is as it was before the run.
  EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\work");
  EXPECT_TRUE(logLines.size() == 1 && logLines[0] == "Seeded HSV.\n\n");
}

// In batch mode with the seed option, the product dialog comes up preselected and the summary
// shows with close only. A delete run is never asked about a recycle, even for a ZEPHIRON file.
TEST_F(SeedRuns, BatchSeedOptionDeleteRunShowsButDoesNotAsk) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  g_bBatchMode = TRUE;
  seedOption = TRUE;  // -f, -fm or -fb without -n: dialogs, no recycle question
  Lay("C:\\Varnix\\HSV\\sqllib\\ydr_zeph_del.sql", "ZEPHIRON\r\n", kBase);
  auto hsv = Hsv();
  ASSERT_TRUE(hsv->Start(TRUE));
  CString title;
  BOOL closeOnly = FALSE;
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) { ui.Click(d, IDOK); });  // preselected in batch mode
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
    title = static_cast<CServiceInfoDialog&>(d).m_strCaption;
    closeOnly = static_cast<CServiceInfoDialog&>(d).m_bCloseOnly;
    d.EndDialog(IDOK);
  });
  EXPECT_TRUE(hsv->SeedDatabase("C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "C:\\Varnix\\WKS", nullptr, 1, DELETE_HSV_DATA));
  // Only the delete files run, both from the HSV folder.
  EXPECT_EQ(RunFiles(), (std::vector<std::string>{"ydr_del.sql", "ydr_zeph_del.sql"}));
  EXPECT_EQ(title, "Delete seed data operation complete");
  EXPECT_TRUE(closeOnly);
  EXPECT_EQ(ui.CountMessageBoxes(IDS_SEED_RECYCLE_QUESTION), 0);
  EXPECT_TRUE(logLines.size() == 1 && logLines[0] == "Deleted HSV seed data.\n\n");
  std::string summary = vxtest::ReadFile(Native("C:\\work\\logs\\HSVseed.log"));
  EXPECT_NE(summary.find("\r\nDelete seed data operation for component: ydr_del\r\ncompleted with rc: 0\r\n"),
            std::string::npos);
}

// In batch mode without the seed option, with mode 0 and a product filter, there are no dialogs
// and only YQK's file runs. The server program is started before the run and closed after it.
TEST_F(SeedRuns, BatchDashEStartsTheServerProgramWaitsAndClosesIt) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  g_bBatchMode = TRUE;
  // A longer real sleep per fake sleep gives the server program time to start.
  realSleepMs = 300;  // the server program has started when the wait is over
  CStringArray products;
  products.Add("YQK");
  auto hsv = Hsv();
  uint64_t before = clock.NowMs();
  EXPECT_TRUE(hsv->SeedDatabase("C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "C:\\Varnix\\WKS", &products, 0, SEED_HSV_DATA));
  // The fake clock moved at least 10 s and less than 80 s while waiting.
  EXPECT_GE(clock.NowMs() - before, 10000u);
  EXPECT_LT(clock.NowMs() - before, 80000u);
  EXPECT_TRUE(ui.MessageBoxes().empty());
  EXPECT_TRUE(ui.Unscripted().empty());
  EXPECT_FALSE(hsv->IsRunning());  // the service is never started in this road
  EXPECT_EQ(RunFiles(), (std::vector<std::string>{"yqk_w.sql"}));
  std::string runs = Runs();
  // The server program double writes "started <pid>" first, and the pid is then checked to be
  // gone.
  ASSERT_EQ(runs.rfind("started ", 0), 0u) << runs;
  DWORD pid = DWORD(std::stoul(runs.substr(8)));
  EXPECT_NE(runs.find(fs::canonical(Native("C:\\Varnix\\HSV\\bin")).string()), std::string::npos);
  EXPECT_FALSE(platform::IsProcessAlive(pid));
  EXPECT_TRUE(logLines.size() == 1 && logLines[0] == "Seeded HSV.\n\n");

  // A server program that ends at once: the log says so and nothing is seeded.
  fs::remove(records / "runs.log");
  // This file makes the server program double end at once.
  vxtest::WriteFile(records / "yhbmain.exit", "");
  logLines.clear();
  before = clock.NowMs();
  EXPECT_FALSE(hsv->SeedDatabase("C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "C:\\Varnix\\WKS", nullptr, 2, SEED_HSV_DATA));
  // The whole wait ran out before the failure was logged.
  EXPECT_GE(clock.NowMs() - before, 80000u);
  EXPECT_TRUE(RunFiles().empty());
  EXPECT_TRUE(logLines.size() == 1 &&
              logLines[0] == "Error encountered during startup of Brokers or YHBMAIN. Cannot seed HSV.\n");
}

// A template without a service stops before anything is shown or written. After that, each case
// shows exactly one exclamation box.
TEST_F(SeedRuns, NothingToRunEndsWithItsMessage) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  // An object whose template defines no service does nothing at all.
  Lay("C:\\Bare\\ydrhsv.ini", "[Identity]\r\nVrxTask=HSV\r\nVrxProd=YDR\r\nVrxVers=350\r\n", kBase);
  CHSVObject bare("C:\\Bare");
  EXPECT_FALSE(bare.SeedDatabase("C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "C:\\Varnix\\WKS", nullptr, 1, SEED_HSV_DATA));
  EXPECT_TRUE(ui.MessageBoxes().empty());
  EXPECT_FALSE(platform::FileExists("C:\\work\\logs\\HSVseed.log"));

  auto hsv = Hsv();
  ASSERT_TRUE(hsv->Start(TRUE));
  struct Case {
    const char* name;
    const char *hsvDir, *wksDir;
    int kind;
    const char* text;
  } cases[] = {
      {"no_tool", "C:\\Nowhere", "", SEED_HSV_DATA,
       "Unable to perform the seed data operation.\n\nCannot locate program YHBTSNS.EXE \nin the following "
       "directories: \n\nC:\\Nowhere\\ \nC:\\Varnix\\VPQS\\ \n"},
      {"no_delete_files", "C:\\Varnix\\HSV", "C:\\Varnix\\WKS", DELETE_VPQ_DATA,
       "Unable to perform the delete seed data operation.\n\nThe following directories do not contain the requested "
       ".sql files:\n\nC:\\Varnix\\HSV\\sqllib\\ \nC:\\Varnix\\VPQS\\sqllib\\ \nC:\\Varnix\\WKS\\sqllib\\"},
  };
  // Each case gets its own session, so its message boxes are counted alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vx::headless::Session s;
    // In no_tool the workstation directory is empty and C:\Nowhere has no tool. In no_delete_files
    // no sqllib folder has a portal delete file.
    EXPECT_FALSE(hsv->SeedDatabase(c.hsvDir, "C:\\Varnix\\VPQS", c.wksDir, nullptr, 1, c.kind));
    auto boxes = s.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, c.text);
    EXPECT_EQ(boxes[0].request.type & MB_ICONEXCLAMATION, MB_ICONEXCLAMATION);
  }
  // Neither case reaches the tool or the log.
  EXPECT_TRUE(RunFiles().empty());
  EXPECT_TRUE(logLines.empty());
}

TEST_F(SeedRuns, SummaryLogThatCannotBeCreatedStillShowsTheResults) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  // A folder at the summary path makes opening it fail, so ShowSummary takes its fallback copy.
  platform::CreateDirectoryTree("C:\\work\\logs\\HSVseed.log");  // a folder in the way
  auto hsv = Hsv();
  ASSERT_TRUE(hsv->Start(TRUE));
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
    ui.Click(d, CSeedProductDialog::IDC_SELECT_ALL);
    ui.Click(d, IDOK);
  });
  std::string shownText;
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
    shownText = vxtest::ReadFile(platform::ResolvePath(static_cast<CServiceInfoDialog&>(d).m_files[0].str()));
    d.EndDialog(IDOK);
  });
  ui.AnswerMessageBox(IDS_SEED_RECYCLE_QUESTION, IDNO);
  EXPECT_TRUE(hsv->SeedDatabase("C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "C:\\Varnix\\WKS", nullptr, 1, SEED_HSV_DATA));
  // The copy starts with the missing-log message and still holds the whole summary.
  EXPECT_EQ(shownText.rfind("The seed summary log C:\\work\\logs\\HSVseed.log could not be created", 0), 0u)
      << shownText;
  EXPECT_NE(shownText.find(kSummary), std::string::npos);
}

// Protocol slots p1 to p3, the TCP/IP and IP.PIPE hosts, and the expected site list and families
// texts.
struct SiteCase {
  const char* name;
  const char *p1, *p2, *p3;
  const char *tcpHost, *pipeHost;
  const char* sites;
  const char* families;
};

TEST_F(SeedRuns, OtherComputersSitesAndFamilies) {
  const SiteCase cases[] = {
      {"parts_example", "IP.PIPE", "TCP/IP", "", "hubhost", "10.1.2.3", "IP.PIPE:#10.1.2.3;IP:hubhost",
       "IP.PIPE PORT:1918 IP PORT:1918 SNA use:n"},
      {"sna_only", "SNA", "", "", "h", "h", "SNA:NET.LU.MODE.TP", "SNA PORT:135 IP use:n IP.PIPE use:n"},
      {"first_slot_empty", "", "TCP/IP", "", "10.0.0.1", "h", ";IP:#10.0.0.1", " IP PORT:1918 SNA use:n IP.PIPE use:n"},
      {"all_three", "TCP/IP", "SNA", "IP.PIPE", "a.b", "h2", "IP:a.b;SNA:NET.LU.MODE.TP;IP.PIPE:h2",
       "IP PORT:1918 SNA PORT:135 IP.PIPE PORT:1919"},
      {"case_counts", "tcp/ip", "", "", "h", "h", "", " IP use:n SNA use:n IP.PIPE use:n"},
      {"not_quite_dotted", "TCP/IP", "", "", "10.1.2", "h", "IP:10.1.2", "IP PORT:1918 SNA use:n IP.PIPE use:n"},
  };
  // In these cases a host of four dotted numbers gets "#" and other hosts do not;
  // "not_quite_dotted" has only three numbers. Unused families get "use:n", an empty first slot
  // leaves a leading ";" and a leading space, and lowercase "tcp/ip" gives no site.
  for (const SiteCase& c : cases) {
    SCOPED_TRACE(c.name);
    int kind = SEED_HSV_DATA;
    CNonResidentHsvObject server(&kind, "C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "");
    CHsvSettings& s = *server.GetSettings();
    s.SetField(F::Protocol1, c.p1);
    s.SetField(F::Protocol2, c.p2);
    s.SetField(F::Protocol3, c.p3);
    s.SetField(F::TcpipHost, c.tcpHost);
    s.SetField(F::TcpipPort, "1918");
    s.SetField(F::IppipeHost, c.pipeHost);
    // Only all_three uses a second IP.PIPE port, so its two ports can be told apart.
    s.SetField(F::IppipePort, std::string(c.name) == "all_three" ? "1919" : "1918");
    s.SetField(F::SnaNetname, "NET");
    s.SetField(F::SnaLuName, "LU");
    s.SetField(F::SnaLogmode, "MODE");
    s.SetField(F::SnaTpName, "TP");
    CString families, sites;
    server.BuildSiteTexts(families, sites);
    EXPECT_EQ(sites, c.sites);
    EXPECT_EQ(families, c.families);
  }
  // The defaults of a new object: one protocol, no auditing, the dirs with their "\".
  int kind = SEED_VPQ_DATA;
  CNonResidentHsvObject server(&kind, "C:\\Varnix\\HSV", "", "C:\\Varnix\\WKS");
  EXPECT_EQ(server.GetSettings()->GetField(F::Protocol2), "");
  EXPECT_EQ(server.GetSettings()->GetField(F::AuditFlag), "N");
  EXPECT_FALSE(server.GetSettings()->GetField(F::Protocol1).IsEmpty());
  EXPECT_EQ(server.m_seedDirs[1], "");
  // The empty VPQ directory stays empty, and a given directory gains "\".
  EXPECT_EQ(server.m_seedDirs[2], "C:\\Varnix\\WKS\\");
  EXPECT_FALSE(server.IsHsv());
  // An object for another computer has no service handle.
  EXPECT_EQ(server.GetServiceHandle(), nullptr);
}

// A silent batch run with the seed option and both kinds runs every file, portal first, with no
// dialog.
TEST_F(SeedRuns, OtherComputerSilentBatchRunsEverythingWithoutDialogs) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  g_bBatchMode = TRUE;
  g_bSilent = TRUE;
  seedOption = TRUE;
  int kind = SEED_BOTH;
  CNonResidentHsvObject server(&kind, "C:\\Varnix\\HSV", "C:\\Varnix\\VPQS", "C:\\Varnix\\WKS");
  CHsvSettings& s = *server.GetSettings();
  s.SetField(F::HsvName, "HUB_REMOTE");
  s.SetField(F::Protocol1, "IP.PIPE");
  s.SetField(F::IppipeHost, "192.168.7.9");
  s.SetField(F::IppipePort, "1918");
  server.SeedDatabase(nullptr);
  EXPECT_TRUE(ui.MessageBoxes().empty());
  EXPECT_TRUE(ui.Unscripted().empty());
  EXPECT_EQ(RunFiles(), (std::vector<std::string>{"ypl_ypl.sql", "ydr_base.sql", "yqk_w.sql"}));
  std::string runs = Runs();
  // The tool gets the seed file first and then the node name.
  EXPECT_NE(runs.find("arg ypl_ypl.sql\narg HUB_REMOTE\n"), std::string::npos) << runs;
  EXPECT_NE(runs.find("YNW_GLBSITES=C:\\Varnix\\VPQS\\glb_yhb.txt\n"), std::string::npos) << runs;
  EXPECT_NE(runs.find("YNW_FAMILIES=IP.PIPE PORT:1918 IP use:n SNA use:n\n"), std::string::npos) << runs;
  EXPECT_NE(runs.find("HSV_NODEID=HUB_REMOTE\n"), std::string::npos);
  EXPECT_NE(runs.find("VX_HSVLIST=IP.PIPE:#192.168.7.9\nSQLLIB=SQLLIB\nsqllib yes\n"), std::string::npos) << runs;
  // The site list is written to each component's glb_yhb.txt; the workstation's copy is checked
  // here.
  EXPECT_EQ(vxtest::ReadFile(Native("C:\\Varnix\\WKS\\glb_yhb.txt")), "IP.PIPE:#192.168.7.9");
  EXPECT_TRUE(platform::FileExists("C:\\Varnix\\WKS\\logs\\NonResSeedyqk_w.log"));
  EXPECT_NE(vxtest::ReadFile(Native("C:\\work\\logs\\HSVseed.log"))
                .find("C:\\Varnix\\VPQS\\logs\\NonResSeedypl_ypl.log"),
            std::string::npos);
  EXPECT_TRUE(logLines.size() == 1 && logLines[0] == "Seeded Non-Resident HSV.\n\n");
}

TEST_F(SeedRuns, OtherComputerVisibleRunAndItsRestartHint) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  // hints counts the restart message boxes: one after a success with a ZEPHIRON file, none when
  // the file's data already existed.
  struct Case {
    const char* name;
    const char* wksReply;
    int hints;
  } cases[] = {
      {"success_with_zephiron", "0\nTotal Errors  Encountered: 0\n", 1},
      {"only_already_exists", "0\n status = 80\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply("yqk_w.sql", c.wksReply);
    vx::headless::Session s;
    int kind = SEED_HSV_DATA;
    // Only the workstation directory is given, and the node name is empty.
    CNonResidentHsvObject server(&kind, "", "", "C:\\Varnix\\WKS");
    server.GetSettings()->SetField(F::HsvName, "");
    s.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
      s.Click(d, CSeedProductDialog::IDC_SELECT_ALL);
      s.Click(d, IDOK);
    });
    BOOL closeOnly = TRUE;
    s.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
      closeOnly = static_cast<CServiceInfoDialog&>(d).m_bCloseOnly;
      d.EndDialog(IDOK);
    });
    // Each case starts with a fresh run log.
    fs::remove(records / "runs.log");
    server.SeedDatabase(nullptr);
    EXPECT_FALSE(closeOnly);
    EXPECT_EQ(s.CountMessageBoxes(IDS_SEED_NONRESIDENT_RESTART), c.hints);
    // An empty node name passes "*HUB" to the tool, while HSV_NODEID stays empty.
    EXPECT_NE(Runs().find("arg yqk_w.sql\narg *HUB\n"), std::string::npos);
    EXPECT_NE(Runs().find("HSV_NODEID=\n"), std::string::npos);
  }

  // A global-sites file that cannot be written: the tool is not run, the summary says why.
  platform::DeleteFile("C:\\Varnix\\WKS\\glb_yhb.txt");
  // A folder in place of the sites file makes writing that file fail.
  ASSERT_EQ(platform::CreateDirectoryTree("C:\\Varnix\\WKS\\glb_yhb.txt"), 0u);
  fs::remove(records / "runs.log");
  g_bBatchMode = TRUE;
  g_bSilent = TRUE;
  int kind = SEED_HSV_DATA;
  CNonResidentHsvObject server(&kind, "", "", "C:\\Varnix\\WKS");
  server.SeedDatabase(nullptr);
  EXPECT_TRUE(RunFiles().empty());
  EXPECT_NE(vxtest::ReadFile(Native("C:\\work\\logs\\HSVseed.log"))
                .find("\r\nSeed data operation for component: yqk_w\r\nwas not run: the global sites file could not be "
                      "written:\r\nC:\\Varnix\\WKS\\glb_yhb.txt\r\n"),
            std::string::npos);
}

TEST_F(SeedRuns, ProgramHooksReachTheDialogsAndTheBatchLog) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  // The hooks come from InstallSeedingHooks here, not from the fixture.
  InstallSeedingHooks();
  const BatchDialogHooks& hooks = GetBatchDialogHooks();
  ASSERT_TRUE(hooks.seedLocation && hooks.seedNonResident);
  ui.OnDialog(CSeedLocationDialog::IDD, [&](CDialog& d) {
    ui.Click(d, IDC_SEED_OTHER_COMPUTER);
    ui.Click(d, IDOK);
  });
  BOOL here = TRUE;
  EXPECT_EQ(hooks.seedLocation(TRUE, "Seed HSV", here), IDOK);
  // Choosing the other computer returns IDOK and sets the flag to FALSE.
  EXPECT_FALSE(here);

  // The node dialog cancelled: nothing runs.
  ui.OnDialog(CNonResidentNodeDialog::IDD, [&](CDialog& d) { ui.Click(d, IDCANCEL); });
  hooks.seedNonResident(SEED_HSV_DATA, "C:\\Varnix\\HSV", "", "", TRUE, "C:\\Varnix\\SVCDESK");
  EXPECT_TRUE(RunFiles().empty());

  // A silent batch run with a seed option: no node dialog, every file, the program's log.
  ASSERT_TRUE(OpenBatchLog("C:\\work\\batch.log"));
  g_bBatchMode = TRUE;
  g_bSilent = TRUE;
  app.m_bSeedDataOption = TRUE;
  // askNode FALSE skips the node dialog, so nothing has to be answered.
  hooks.seedNonResident(SEED_HSV_DATA, "C:\\Varnix\\HSV", "", "", FALSE, "C:\\Varnix\\SVCDESK");
  CloseBatchLog();
  // With only the HSV directory given, only its file runs.
  EXPECT_EQ(RunFiles(), (std::vector<std::string>{"ydr_base.sql"}));
  // The line reaches the program's batch log, which ends lines with "\r\n".
  EXPECT_EQ(vxtest::ReadFile(Native("C:\\work\\batch.log")), "Seeded Non-Resident HSV.\r\n\r\n");
  EXPECT_TRUE(ui.Unscripted().empty());
}

// The main view's road: the worker thread seeds on its own thread and gives the view back.
class SeedFromView : public SeedRuns {
 protected:
  // Builds a main frame and a document template, opens a new document and returns its first view,
  // or nullptr when the document does not open.
  CQMGView* OpenLocalView() {
    frame = new CMainFrame;
    EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    app.m_pMainWnd = frame;
    auto* tmpl = new CMultiDocTemplate(IDR_YCQCONFIG, &CYcqConfigDoc::classCYcqConfigDoc,
                                       &CChildFrame::classCChildFrame, &CQMGView::classCQMGView);
    app.AddDocTemplate(tmpl);
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
    if (!doc) return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    return dynamic_cast<CQMGView*>(doc->GetNextView(pos));
  }
  void TearDown() override {
    // The frame is destroyed before the base tear-down restores the directory and clears the host.
    if (frame) frame->DestroyWindow();
    SeedRuns::TearDown();
  }
  CMainFrame* frame = nullptr;
};

TEST_F(SeedFromView, WorkerThreadSeedsAndEnablesTheView) {
  vxtest::ScopedEnv dir("SEED_DOUBLE_DIR", records.c_str());
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  ui.AnswerMessageBox(IDS_SEED_HSV_NOT_RUNNING, IDOK);
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
    ui.Click(d, CSeedProductDialog::IDC_SELECT_ALL);
    ui.Click(d, IDOK);
  });
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) { d.EndDialog(IDOK); });
  ui.AnswerMessageBox(IDS_SEED_RECYCLE_QUESTION, IDNO);
  view->EnableWindow(FALSE);  // as the Seed command leaves it until the worker is done
  CWinThread* t = AfxBeginThread(&CServiceThread::classCServiceThread);
  ASSERT_NE(t, nullptr);
  // The view pointer and kind travel in the message. The worker enables the view again when it is
  // done, and the pump waits up to 60 s for that.
  t->PostThreadMessage(WM_SVC_SEED_LOCAL, WPARAM(view), LPARAM(SEED_HSV_DATA));
  ASSERT_TRUE(ui.PumpUntil([&] { return view->IsWindowEnabled() != FALSE; }, 60000));
  EXPECT_EQ(RunFiles(), (std::vector<std::string>{"ydr_base.sql", "yqk_w.sql"}));
  EXPECT_EQ(logLines, (std::vector<std::string>{"Seeded HSV.\n\n"}));
}

}  // namespace
