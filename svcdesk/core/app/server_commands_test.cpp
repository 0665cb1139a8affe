// The main view's server, database and utility commands on the demo installation, through
// the headless backend: the seed starters, the SOAP hubs, Build VPQS Database, and the
// outside utility programs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/core/app/view_test_fixture.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/view/command_flags.h"
#include "svcdesk/core/view/data_source_choice_dialog.h"
#include "svcdesk/servers/seed_location_dialogs.h"
#include "svcdesk/servers/soap_hubs_dialog.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/registry.h"
#include "tests/support/scoped.h"

namespace fs = std::filesystem;

// The view with its seed starters recorded instead of run.
class CSeedRecordingView : public CQMGView {
  // The dynamic-creation macros let the document template create this view from its runtime class.
  DECLARE_DYNCREATE(CSeedRecordingView)
 public:
  // Records the request value and returns, so no seed work starts and the tests compare the
  // values.
  void StartLocalSeed(DWORD request) override { local.push_back(request); }
  void StartRemoteSeed(DWORD request) override { remote.push_back(request); }
  std::vector<DWORD> local, remote;
};
IMPLEMENT_DYNCREATE(CSeedRecordingView, CQMGView)

namespace {

using S = vx::headless::Session;

class ServerCommands : public DemoViewTest {
 protected:
  // Runs as an administrator so no command is refused for rights, and keeps the demo's Varnix
  // folder at hand.
  void SetUp() override {
    DemoViewTest::SetUp();
    g_bIsAdministrator = TRUE;
    varnix = root.Drive() / "Varnix";
  }
  // Opens the main frame and a configuration document whose view is the recording view; returns
  // null when the document cannot open.
  CSeedRecordingView* OpenRecordingView() {
    frame = new CMainFrame;
    EXPECT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
    app.m_pMainWnd = frame;
    auto* tmpl = new CMultiDocTemplate(IDR_YCQCONFIG, &CYcqConfigDoc::classCYcqConfigDoc,
                                       &CChildFrame::classCChildFrame, &CSeedRecordingView::classCSeedRecordingView);
    app.AddDocTemplate(tmpl);
    CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
    if (!doc) return nullptr;
    POSITION pos = doc->GetFirstViewPosition();
    return dynamic_cast<CSeedRecordingView*>(doc->GetNextView(pos));
  }
  // Delivers the command synchronously through the view's message handling, as a menu choice
  // would.
  void Command(CQMGView* view, UINT id) { view->SendMessage(WM_COMMAND, id); }
  fs::path varnix;
};

TEST_F(ServerCommands, MissingFoldersAndSeedFiles) {
  fs::remove_all(varnix / "HSV");
  fs::remove_all(varnix / "VPQS");
  fs::remove_all(varnix / "WKS");
  // Without the portal server's lookup the folder of its registered service is not taken.
  SetSkipPortalServerLookup(TRUE);
  CSeedRecordingView* view = OpenRecordingView();
  // Turned off right after opening, so it affects only this view's folder discovery.
  SetSkipPortalServerLookup(FALSE);
  ASSERT_NE(view, nullptr);
  auto* doc = dynamic_cast<CYcqConfigDoc*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  // All three folders come back empty.
  EXPECT_EQ(doc->GetHsvDirectory() + "|" + doc->GetVpqsDirectory() + "|" + doc->GetWksDirectory(), "||");
  Command(view, ID_SVC_SEED_HSV);
  Command(view, ID_SVC_DELETE_HSV_DATA);
  EXPECT_EQ(ui.CountMessageBoxes(32975), 1);
  EXPECT_EQ(ui.CountMessageBoxes(32977), 1);
  // Nothing appeared that the test did not script.
  EXPECT_TRUE(ui.Unscripted().empty());
}

TEST_F(ServerCommands, NoSqlFilesAnywhere) {
  CSeedRecordingView* view = OpenRecordingView();
  ASSERT_NE(view, nullptr);
  Command(view, ID_SVC_SEED_HSV);
  EXPECT_EQ(ui.CountMessageBoxes(32976), 1);
  // Neither seed starter ran.
  EXPECT_TRUE(view->local.empty() && view->remote.empty());
}

TEST_F(ServerCommands, SeedRequestsByPortalRelease) {
  vxtest::WriteFile(varnix / "HSV" / "sqllib" / "ydr.sql", "x");
  vxtest::WriteFile(varnix / "VPQS" / "sqllib" / "ypl_ypl.sql", "x");
  // A portal server before release 180 uses the seed-options dialog.
  std::string ini = vxtest::ReadFile(varnix / "VPQS" / "yplqmg.ini");
  // Replacing zero characters inserts the release line just before VrxDesc=.
  ini.replace(ini.find("VrxDesc="), 0, "YcqVers=V170\r\n");
  vxtest::WriteFile(varnix / "VPQS" / "yplqmg.ini", ini);
  CSeedRecordingView* view = OpenRecordingView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(ReleaseNumber(view->FindComponentByProduct("YPL")->GetReleaseLevel()), 170);
  ui.OnDialog(CSeedOptionsDialog::IDD, [&](CDialog& d) {
    // Both data kinds are checked when the dialog opens.
    EXPECT_EQ(S::Check(d, IDC_SEED_HSV_DATA), 1);
    EXPECT_EQ(S::Check(d, IDC_SEED_VPQ_DATA), 1);
    ui.Click(d, IDC_SEED_THIS_COMPUTER);
    ui.Click(d, IDOK);
  });
  Command(view, ID_SVC_SEED_HSV);
  // Delete with both choices, on another computer.
  ui.OnDialog(CSeedLocationDialog::IDD, [&](CDialog& d) {
    static_cast<CSeedLocationDialog&>(d).m_bVpqData = TRUE;
    ui.Click(d, IDC_SEED_OTHER_COMPUTER);
    ui.Click(d, IDOK);
  });
  Command(view, ID_SVC_DELETE_HSV_DATA);
  // One local start and one remote start, with the request values the two choices produce.
  EXPECT_EQ(view->local, (std::vector<DWORD>{3}));
  EXPECT_EQ(view->remote, (std::vector<DWORD>{30}));
}

// From release 180 the location dialog replaces the options dialog, and this-computer gives
// request 1.
TEST_F(ServerCommands, NewPortalUsesTheLocationDialog) {
  vxtest::WriteFile(varnix / "HSV" / "sqllib" / "ydr.sql", "x");
  std::string ini = vxtest::ReadFile(varnix / "VPQS" / "yplqmg.ini");
  ini.replace(ini.find("VrxDesc="), 0, "YcqVers=V180\r\n");
  vxtest::WriteFile(varnix / "VPQS" / "yplqmg.ini", ini);
  CSeedRecordingView* view = OpenRecordingView();
  ASSERT_NE(view, nullptr);
  ui.OnDialog(CSeedLocationDialog::IDD, [&](CDialog& d) {
    ui.Click(d, IDC_SEED_THIS_COMPUTER);
    ui.Click(d, IDOK);
  });
  Command(view, ID_SVC_SEED_HSV);
  EXPECT_EQ(view->local, (std::vector<DWORD>{1}));
  EXPECT_TRUE(ui.Unscripted().empty());
}

TEST_F(ServerCommands, SoapHubsOkWritesTheFileWithoutRecyclingAStoppedServer) {
  CQMGView* view = OpenRecordingView();
  ASSERT_NE(view, nullptr);
  // The demo's management server is not running: OK writes the file, and no recycle is offered.
  ui.OnDialog(CSoapHubsDialog::IDD, [&](CDialog& d) { ui.Click(d, IDOK); });
  Command(view, ID_SVC_SOAP_HUBS);
  // No recycle question is asked, and the hubs file is still written.
  EXPECT_EQ(ui.CountMessageBoxes(32994), 0);
  EXPECT_TRUE(fs::exists(varnix / "HSV" / "html" / "yjpxhubs.xml"));
}

// With the HSV service running, the recycle question appears only when YHB_HUB is empty; "*REMOTE"
// suppresses it.
TEST_F(ServerCommands, SoapHubsRecyclesOnlyARunningHub) {
  CQMGView* view = OpenRecordingView();
  ASSERT_NE(view, nullptr);
  int row = -1;
  CServiceConfigObject* hsv = view->FindRowByProduct("YDR", row);
  ASSERT_NE(hsv, nullptr);
  clock.SetSleepHook([](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  ASSERT_TRUE(hsv->Start(TRUE));
  hsv->RefreshState();
  ASSERT_TRUE(hsv->IsRunning());
  std::string key(hsv->GetEnvironmentKeyPath());
  for (const char* hub : {"", "*REMOTE"}) {
    SCOPED_TRACE(hub);
    ASSERT_TRUE(vxtest::SetRegistryStrings(key, {{"YHB_HUB", hub}, {"YNW_FAMILIES", "IP.PIPE PORT:1918"}}));
    // A fresh session per round so message-box counts and scripts do not carry over.
    S session;
    session.OnDialog(CSoapHubsDialog::IDD, [&](CDialog& d) { session.Click(d, IDOK); });
    // No declines the recycle, and the view must not stay busy afterwards.
    session.AnswerMessageBox(32994, IDNO);
    Command(view, ID_SVC_SOAP_HUBS);
    EXPECT_EQ(session.CountMessageBoxes(32994), *hub ? 0 : 1);
    EXPECT_FALSE(view->m_bBusy);
  }
  // Stopped so the running service does not outlast the test.
  hsv->Stop();
}

// One Build VPQS Database case: which setup programs exist, whether the data-source question must
// appear, and the button that answers it.
struct BuildCase {
  const char* name;
  bool ptl, vrd;
  bool asked;
  int answer;
  const char* ran;  // which program's dump file appears
};

// One program alone runs without asking; with both, the data-source question decides.
TEST_F(ServerCommands, BuildVpqsDatabaseWithOneBothOrNeither) {
  ASSERT_TRUE(vxtest::HaveProgram("argdump"));
  const BuildCase cases[] = {
      {"only_vrd", false, true, false, 0, "vrdsetup"},
      {"only_ptl", true, false, false, 0, "ptlsetup"},
      {"both_mssql", true, true, true, IDOK, "ptlsetup"},
      {"both_vrd", true, true, true, IDCANCEL, "vrdsetup"},
  };
  CQMGView* view = OpenRecordingView();
  ASSERT_NE(view, nullptr);
  fs::path bin = varnix / "SVCDESK";
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both copies are removed first so a program from the previous case cannot run in this one.
    fs::remove(bin / "ptlsetup.exe");
    fs::remove(bin / "vrdsetup.exe");
    if (c.ptl) fs::copy_file(vxtest::ProgramPath("argdump"), bin / "ptlsetup.exe");
    if (c.vrd) fs::copy_file(vxtest::ProgramPath("argdump"), bin / "vrdsetup.exe");
    fs::path dump = root.path() / (std::string(c.name) + ".txt");
    // Each case dumps to its own file, so an existing file proves a program started in that case.
    vxtest::ScopedEnv file("ARGDUMP_FILE", dump.c_str());
    S session;
    if (c.asked) session.OnDialog(CDataSourceChoiceDialog::IDD, [&](CDialog& d) { session.Click(d, c.answer); });
    Command(view, ID_SVC_BUILD_VPQS_DB);
    EXPECT_TRUE(fs::exists(dump));
    EXPECT_EQ(vxtest::ReadFile(dump), "");  // started without arguments
    // Every scripted dialog was used and nothing unscripted appeared.
    EXPECT_EQ(session.PendingScripts(), 0u);
    EXPECT_TRUE(session.Unscripted().empty());
  }
}

// Utility commands do nothing while their program is missing, and presence is checked at each
// call, so the same view picks up a program copied in later.
TEST_F(ServerCommands, UtilityProgramsStartOnlyWhenThere) {
  ASSERT_TRUE(vxtest::HaveProgram("argdump"));
  CQMGView* view = OpenRecordingView();
  ASSERT_NE(view, nullptr);
  fs::path dump = root.path() / "util.txt";
  vxtest::ScopedEnv file("ARGDUMP_FILE", dump.c_str());
  // Neither command starts anything while its program is absent.
  Command(view, ID_SVC_BACKUP_REGISTRY);
  Command(view, ID_SVC_VIEW_PROCESSES);
  EXPECT_FALSE(fs::exists(dump));
  EXPECT_FALSE(view->CommandContext().backupToolPresent);
  fs::copy_file(vxtest::ProgramPath("argdump"), varnix / "SVCDESK" / "ycqregbu.exe");
  EXPECT_TRUE(view->CommandContext().backupToolPresent);
  Command(view, ID_SVC_BACKUP_REGISTRY);
  EXPECT_TRUE(fs::exists(dump));
}

}  // namespace
