// The main list view over the demo installation, through the headless backend.
#include "svcdesk/core/view/qmg_view.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/headless.h"
#include "platform/clock.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/documents.h"
#include "platform/errors.h"
#include "tests/support/files.h"
#include "platform/root.h"
#include "svcdesk/servers/hsv_object.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "svcdesk/core/app/view_test_fixture.h"
#include "tests/support/test_root.h"

namespace {

// Adds row readers to the demo view fixture so whole list contents compare as strings.
class ViewTest : public DemoViewTest {
 protected:
  // Joins columns 0 to 4 and 8 with "|", then the state image index, which sits in bits 12 to 15
  // of the item state, so 0x4000 becomes 4.
  std::string Row(CQMGView* view, int row) {
    CListCtrl& list = view->GetListCtrl();
    std::string s = list.GetItemText(row, 0).str();
    for (int col : {1, 2, 3, 4, 8}) s += "|" + list.GetItemText(row, col).str();
    s += "|" + std::to_string(list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12);
    return s;
  }
  // One entry per row, in the order the list currently shows them.
  std::vector<std::string> Rows(CQMGView* view) {
    std::vector<std::string> out;
    for (int i = 0; i < view->GetListCtrl().GetItemCount(); ++i) out.push_back(Row(view, i));
    return out;
  }
};

TEST_F(ViewTest, RowsOfTheDemoInstallation) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  // Rows go in at the top, so the list shows the factory's order reversed until sorted.
  // Columns: description, task, configured, status, startup, version; the state image.
  EXPECT_EQ(Rows(view), (std::vector<std::string>{
                            "Varnix Browser Client|YXN|Yes||N/A|V196|4",
                            "Varnix Desktop Client|YXW|No|||V196|2",
                            "Varnix Portal Server|YPL|Yes (HSV)|Stopped|Manual|350|1",
                            "Varnix Windows OS Agent|Primary|Yes (HSV)|Stopped|Auto|V350|1",
                            "Varnix Database Agent - db1|db1|Yes (HSV)|Stopped|Manual|350|1",
                            "Varnix Database Agent|||||350|4",
                            "Varnix Management Server|HSV|Yes|Stopped|Manual|V350|1",
                            "Universal Agent|YUX|No|||350|2",
                        }));
  CListCtrl& list = view->GetListCtrl();
  EXPECT_EQ(list.GetColumnCount(), 11);
  EXPECT_EQ(list.GetColumnText(0), "Service/Application");
  EXPECT_EQ(list.GetColumnWidth(7), 57);  // no standalone.cfg: HSV mode, the HotStdby column shows
  EXPECT_TRUE(g_bServerMode);
  // Opening the view leaves exactly one row selected.
  EXPECT_EQ(list.GetSelectedCount(), 1u);

  // Sorting by the configured column: configured first, then unconfigured, then templates.
  view->SortByColumn(2);
  // Records only whether the status column has text, since the order inside each group is not
  // checked.
  std::vector<bool> hasStatus;
  for (int i = 0; i < list.GetItemCount(); ++i) hasStatus.push_back(!list.GetItemText(i, 3).IsEmpty());
  EXPECT_EQ(hasStatus, (std::vector<bool>{true, true, true, true, false, false, false, false}));
  // A template sorts last under the configured column.
  EXPECT_EQ(list.GetItemText(7, 0), "Varnix Database Agent");
  // Sorting by name is alphabetical, so the one name starting with U comes first and the Windows
  // OS agent last.
  view->SortByColumn(0);
  EXPECT_EQ(list.GetItemText(0, 0), "Universal Agent");
  EXPECT_EQ(list.GetItemText(7, 0), "Varnix Windows OS Agent");
}

// The refresh pass runs each 10 000 ms of the test clock and re-reads only rows whose state is
// pending.
TEST_F(ViewTest, TenSecondPassRefreshesOnlyPendingRows) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  int pending = -1, started = -1;
  CServiceConfigObject* a = view->FindRowByProduct("YOE", pending);
  CServiceConfigObject* b = view->FindRowByProduct("YDR", started);
  ASSERT_TRUE(a && b);
  // One pending row and one settled row whose faked text would be replaced if it were read again.
  a->GetServiceHandle()->SetStateText("Start Pending");
  b->GetServiceHandle()->SetStateText("Started");
  // One millisecond short of the interval, so nothing is re-read yet.
  clock.Advance(9999);
  ui.Pump();
  EXPECT_EQ(a->GetStateText(), "Start Pending");
  // Reaching exactly 10 000 ms triggers the pass, which reads the demo agent's real state.
  clock.Advance(1);
  ui.Pump();
  EXPECT_EQ(a->GetStateText(), "Stopped");
  EXPECT_EQ(view->GetListCtrl().GetItemText(pending, 3), "Stopped");
  EXPECT_EQ(b->GetStateText(), "Started");  // not re-read
}

TEST_F(ViewTest, DoubleClickStartsAStoppedServiceAndStopsARunningOne) {
  // Every poll of a wait costs a little real time, so the service keeps up.
  clock.SetSleepHook([](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  int row = -1;
  CServiceConfigObject* agent = view->FindRowByProduct("YOE", row);
  ASSERT_NE(agent, nullptr);
  CWnd* pane = view->GetParent();
  // The first round starts the stopped agent and the second stops it again, each with its own busy
  // text.
  for (const char* busyText : {"Starting Service...", "Stopping service..."}) {
    SCOPED_TRACE(busyText);
    ui.Choose(*pane, AFX_IDW_PANE_FIRST, row);
    ui.DoubleClick(*pane, AFX_IDW_PANE_FIRST);
    EXPECT_EQ(view->GetListCtrl().GetSelectedCount(), 1u);
    // While the operation runs the frame is busy and the view disabled; both come back once the
    // view's own busy flag clears.
    EXPECT_TRUE(frame->m_bBusy.load());
    EXPECT_EQ(frame->m_strBusyText, busyText);
    EXPECT_FALSE(view->IsWindowEnabled());
    ASSERT_TRUE(ui.PumpUntil([&] { return !view->m_bBusy; }, 60000));
    EXPECT_FALSE(frame->m_bBusy.load());
    EXPECT_TRUE(view->IsWindowEnabled());
  }
  agent->RefreshState();
  EXPECT_FALSE(agent->IsRunning());
  EXPECT_EQ(view->GetListCtrl().GetItemText(row, 3), "Stopped");
}

TEST_F(ViewTest, CtrlCInTheMainWindowClearsTheBusyFlag) {
  ASSERT_NE(OpenLocalView(), nullptr);
  frame->SetBusy(TRUE, "Starting Service...");
  MSG key{};
  key.hwnd = frame->m_hWnd;
  key.message = WM_KEYDOWN;
  key.wParam = 'C';
  app.PreTranslateMessage(&key);
  EXPECT_TRUE(frame->m_bBusy.load());  // C alone does nothing
  // The Control key is released afterwards so its state does not carry into later key handling.
  vx::ui::SetKeyDown(VK_CONTROL, true);
  app.PreTranslateMessage(&key);
  vx::ui::SetKeyDown(VK_CONTROL, false);
  EXPECT_FALSE(frame->m_bBusy.load());
}

TEST_F(ViewTest, PortalLaunchLayoutListsThePortalApplicationsOnly) {
  // Portal launch mode swaps in its own five columns and lists only the desktop client of the
  // demo.
  app.m_bPortalLaunchMode = TRUE;
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  CListCtrl& list = view->GetListCtrl();
  std::vector<std::string> columns;
  for (int i = 0; i < list.GetColumnCount(); ++i) columns.push_back(list.GetColumnText(i).str() + ":" + std::to_string(list.GetColumnWidth(i)));
  EXPECT_EQ(columns, (std::vector<std::string>{"Application:180", "Instance:140", "Host:80", "Port:50", "Version:50"}));
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 0), "Varnix Desktop Client");
  EXPECT_EQ(list.GetItemText(0, 4), "V196");
}

TEST_F(ViewTest, StartOnLaunchStartsOnlyTheListedServices) {
  clock.SetSleepHook([](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
  // The frame is built by hand so the start list is set before the view opens; the lower-case
  // "yoe" still matches the agent's YOE code.
  frame = new CMainFrame;
  frame->m_bStartListed = TRUE;
  frame->m_startList.AddTail("yoe");
  ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
  app.m_pMainWnd = frame;
  auto* tmpl = new CMultiDocTemplate(IDR_YCQCONFIG, &CYcqConfigDoc::classCYcqConfigDoc,
                                     &CChildFrame::classCChildFrame, &CQMGView::classCQMGView);
  app.AddDocTemplate(tmpl);
  CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
  ASSERT_NE(doc, nullptr);
  POSITION pos = doc->GetFirstViewPosition();
  auto* view = dynamic_cast<CQMGView*>(doc->GetNextView(pos));
  // The listed start begins as the view opens, so the view is already busy.
  ASSERT_TRUE(view && view->m_bBusy);
  ASSERT_TRUE(ui.PumpUntil([&] { return !view->m_bBusy; }, 60000));
  int row = -1;
  CServiceConfigObject* agent = view->FindRowByProduct("YOE", row);
  CServiceConfigObject* hsv = view->FindHsvComponent();
  ASSERT_TRUE(agent && hsv);
  EXPECT_TRUE(agent->IsRunning());
  // The HSV server is not in the start list and stays stopped.
  EXPECT_FALSE(hsv->IsRunning());
  EXPECT_EQ(view->GetListCtrl().GetItemText(row, 3), "Started");
  // Stopped so the started service does not outlast the test.
  agent->Stop();
}

TEST_F(ViewTest, ProgramFolderFiles) {
  // standalone.cfg leaves HSV mode as saved; ycfshow.txt hides a server found only by its service.
  std::filesystem::path program = root.path() / "drives/c/Varnix/SVCDESK";
  vxtest::WriteFile(program / "standalone.cfg", "");
  // Both server entries differ in spacing or case from the names, and the test expects both hidden
  // all the same; "other" matches nothing.
  vxtest::WriteFile(program / "ycfshow.txt", "  varnix management server \r\nVarnixNet Portal Server\r\nother\r\n");
  // Cleared first so the check shows standalone.cfg leaves the mode as saved instead of turning
  // server mode on.
  g_bServerMode = FALSE;
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(g_bServerMode);
  // Zero width hides the HotStdby column outside HSV mode.
  EXPECT_EQ(view->GetListCtrl().GetColumnWidth(7), 0);
  BOOL showHsv = TRUE, showVpqs = TRUE;
  view->ReadProductFilter(showHsv, showVpqs);
  EXPECT_FALSE(showHsv);
  EXPECT_FALSE(showVpqs);
  // Both servers' folders exist, so they are still listed.
  EXPECT_NE(view->FindHsvComponent(), nullptr);
  EXPECT_NE(view->FindComponentByProduct("ypl"), nullptr);
}

// A remote view of an unreachable name shows one stop-icon message carrying the platform's text
// for error 53, and the list stays empty.
TEST_F(ViewTest, RemoteViewOfUnreachableComputer) {
  frame = new CMainFrame;
  ASSERT_TRUE(frame->LoadFrame(IDR_MAINFRAME));
  app.m_pMainWnd = frame;
  auto* tmpl = new CMultiDocTemplate(IDR_REMOTE, &CRemoteMachineDoc::classCRemoteMachineDoc,
                                     &CChildFrame::classCChildFrame, &CQMGRemoteView::classCQMGRemoteView);
  app.AddDocTemplate(tmpl);
  ui.OnDialog(IDD_REMOTE_SERVICES, [&](CDialog& d) {
    ui.Type(d, IDC_REMOTE_COMPUTER, "NOSUCHHOST");
    ui.Click(d, IDOK);
  });
  CDocument* doc = tmpl->OpenDocumentFile(nullptr, TRUE);
  ASSERT_NE(doc, nullptr);
  std::vector<vx::ui::MessageBoxReport> boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, CString("Unable to access remote services.\nReason: ") + platform::ErrorText(53).c_str());
  // Masks the icon bits so only the icon is compared.
  EXPECT_EQ(boxes[0].request.type & 0xF0, UINT(MB_ICONSTOP));
  POSITION pos = doc->GetFirstViewPosition();
  auto* view = dynamic_cast<CQMGView*>(doc->GetNextView(pos));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetListCtrl().GetItemCount(), 0);
}

// file: and javascript: addresses are refused before any program starts; a web address holding
// quotes, spaces, an ampersand and a semicolon must arrive as one argument.
TEST(OpenUrl, OnlyWebAddressesReachTheBrowserAsOneArgument) {
  if (!vxtest::HaveProgram("argdump")) GTEST_SKIP() << "argdump of tests/doubles is not built (VX_BIN)";
  vxtest::TestRoot root;
  vx::headless::Session ui;
  std::filesystem::path out = root.path() / "browser.txt";
  vxtest::ScopedEnv dump("ARGDUMP_FILE", out.c_str());
  // The placeholder is not quoted, so the address's own characters must not split it into several
  // arguments.
  platform::SetRootSetting(root.path(), "commands", "browser", "\"" + vxtest::ProgramPath("argdump").string() + "\" %1");
  EXPECT_FALSE(OpenUrlInBrowser("file:///etc/passwd"));
  EXPECT_FALSE(OpenUrlInBrowser("javascript:alert(1)"));
  EXPECT_FALSE(std::filesystem::exists(out));
  const std::string url = "https://hub1:15200/index.html?a=1&b=\"x y\";touch";
  ASSERT_TRUE(OpenUrlInBrowser(url.c_str()));
  // The browser starts in the background, so the dump file is polled up to 500 times at 10 ms.
  for (int i = 0; i < 500 && vxtest::ReadFile(out).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A single line means argdump received exactly one argument.
  EXPECT_EQ(vxtest::ReadFile(out), url + "\n");
}

}  // namespace
