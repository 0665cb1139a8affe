// The service worker with real services (the test service program of tests/doubles).
#include "svcdesk/core/app/service_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "framework/headless.h"
#include "platform/clock.h"
#include "platform/service.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/svchandle/service_handle.h"
#include "tests/support/programs.h"
#include "tests/support/test_root.h"

namespace {

// A component around a registered service, with the code and release the ordering uses.
class TestComponent : public CServiceConfigObject {
 public:
  // An empty service name gives a null handle, that is a component without a service. The
  // description is set to the code, so messages naming the component show its code.
  TestComponent(const char* code, const char* release, bool hsv, const std::string& service)
      : CServiceConfigObject(service.empty() ? nullptr : OpenNtServiceHandle("", service.c_str())), m_hsv(hsv) {
    m_strProductCode = code;
    m_strReleaseLevel = release;
    m_strDescription = code;
  }
  // Decides which rows the worker treats as management servers.
  BOOL IsHsv() override { return m_hsv; }

 private:
  bool m_hsv;
};

// The view, recording every state text the worker sets, as "CODE:text".
class CRecordingView : public CQMGView {
 public:
  std::vector<std::string> states;
  std::function<void()> onFirstState;
  // Each row's item data is its component, so the record reads "CODE:text". The first record fires
  // onFirstState inside the worker's SendMessage, between its rows; the message is then passed on
  // to the real handler.
  LRESULT OnSetStateRecorded(WPARAM row, LPARAM text) {
    auto* c = reinterpret_cast<CServiceConfigObject*>(GetListCtrl().GetItemData(int(row)));
    states.push_back(c->GetProductCode().str() + ":" + reinterpret_cast<const char*>(text));
    if (states.size() == 1 && onFirstState) onFirstState();
    return OnSetState(row, text);
  }
  LRESULT OnDoneRecorded(WPARAM w, LPARAM l) {
    // The flag ends RunWorker's pump; the real done handler still runs.
    done = true;
    return OnSvcDone(w, l);
  }
  bool done = false;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CRecordingView, CQMGView)
ON_MESSAGE(WM_QMG_SET_STATE, OnSetStateRecorded)
ON_MESSAGE(WM_SVC_DONE, OnDoneRecorded)
END_MESSAGE_MAP()

class ServiceThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the testsvc program every test is skipped.
    if (!vxtest::HaveProgram("testsvc")) GTEST_SKIP() << "testsvc of tests/doubles is not built (VX_BIN)";
    vx::SetResourceModule("svcdesk");
    // Every poll of a wait costs a little real time, so the services keep up.
    clock.SetSleepHook([](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    ASSERT_TRUE(view.CreateKind(WndKind::ListCtrl, WS_CHILD | LVS_REPORT, "", nullptr, 1));
    view.InsertColumns();
    // Busy stays TRUE, so the worker's loops go on until a test clears it.
    frame.m_bBusy = TRUE;
  }
  void TearDown() override {
    // The view is heap-allocated at 757 and goes with its window; without a window it is deleted
    // directly.
    if (view.m_hWnd) view.DestroyWindow();
    else delete &view;
  }

  std::string Service(const std::string& name, const std::string& args = "") {
    SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    std::string image = "\"" + vxtest::ProgramPath("testsvc").string() + "\" " + args;
    // A demand-start, own-process service running testsvc with the given arguments; the name is
    // returned for TestComponent.
    SC_HANDLE s = CreateService(scm, name.c_str(), name.c_str(), SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                                nullptr, nullptr);
    EXPECT_NE(s, nullptr) << name;
    CloseServiceHandle(s);
    CloseServiceHandle(scm);
    return name;
  }

  // Rows top to bottom; the view inserts at the top, so they go in from the bottom.
  void Rows(std::vector<TestComponent*> rows, std::vector<bool> selected) {
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
      view.GetComponents().Add(*it);
      view.InsertRow(*it);
    }
    // Selection is set by index, top to bottom. With no new rows, the call only reselects the
    // existing ones.
    for (size_t i = 0; i < selected.size(); ++i)
      view.GetListCtrl().SetItemState(int(i), selected[i] ? LVIS_SELECTED : 0, LVIS_SELECTED);
  }

  // A nonzero second argument replaces the frame as LPARAM (the seed request). The pump waits up
  // to 60 seconds for WM_SVC_DONE.
  void RunWorker(UINT message, LPARAM second = 0) {
    view.done = false;
    view.states.clear();
    CWinThread* t = AfxBeginThread(&CServiceThread::classCServiceThread);
    ASSERT_NE(t, nullptr);
    t->PostThreadMessage(message, WPARAM(&view), second ? second : LPARAM(&frame));
    ASSERT_TRUE(ui.PumpUntil([&] { return view.done; }, 60000));
  }

  vxtest::TestRoot root;
  CWinApp app;
  vx::headless::Session ui;
  platform::FakeClock clock;
  platform::ScopedClock useClock{clock};
  CRecordingView& view = *new CRecordingView;  // a view goes with its window
  CMainFrame frame;
};

// YDR is the only server row, so it starts first, then YOE and YBH in list order. Stopping takes
// the non-server rows first and YDR last; row 1 is YDR.
TEST_F(ServiceThreadTest, ManagementServersStartFirstAndStopLast) {
  auto* agent1 = new TestComponent("YOE", "V350", false, Service("agent1"));
  auto* hsv = new TestComponent("YDR", "V350", true, Service("hsv1"));
  auto* agent2 = new TestComponent("YBH", "V350", false, Service("agent2", "-script sleep=200,pending,running"));
  Rows({agent1, hsv, agent2}, {true, true, true});
  RunWorker(WM_SVC_START);
  EXPECT_EQ(view.states, (std::vector<std::string>{"YDR:Start Pending", "YOE:Start Pending", "YBH:Start Pending"}));
  EXPECT_TRUE(agent1->IsRunning() && hsv->IsRunning() && agent2->IsRunning());
  EXPECT_EQ(ui.CountMessageBoxes(IDS_START_FAILED_NT), 0);
  RunWorker(WM_SVC_STOP);
  EXPECT_EQ(view.states, (std::vector<std::string>{"YOE:Stop Pending", "YBH:Stop Pending", "YDR:Stop Pending"}));
  EXPECT_EQ(view.GetListCtrl().GetItemText(1, 3), "Stopped");
}

// Starting with only YPL selected starts YKT first. The second Rows call selects only YKT, and
// stopping then takes YPL first.
TEST_F(ServiceThreadTest, PortalServerAndItsCompanionGoAsAPair) {
  auto* portal = new TestComponent("YPL", "V350", false, Service("portal"));
  auto* companion = new TestComponent("YKT", "V350", false, Service("companion"));
  Rows({portal, companion}, {true, false});
  RunWorker(WM_SVC_START);
  EXPECT_EQ(view.states, (std::vector<std::string>{"YKT:Start Pending", "YPL:Start Pending"}));
  Rows({}, {false, true});
  RunWorker(WM_SVC_STOP);
  EXPECT_EQ(view.states, (std::vector<std::string>{"YPL:Stop Pending", "YKT:Stop Pending"}));
}

// V100 without YUQ gives one message and no start. V100 with an unselected YUQ row starts YUQ
// before YUX. V110 is expected to start YUX alone with no message.
TEST_F(ServiceThreadTest, OldUniversalAgentComponentNeedsItsAgent) {
  struct Case {
    const char* release;
    bool withAgent;
    std::vector<std::string> states;
    int noAgentMessages;
  } cases[] = {{"V100", false, {}, 1},
               {"V100", true, {"YUQ:Start Pending", "YUX:Start Pending"}, 0},
               {"V110", false, {"YUX:Start Pending"}, 0}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.release) + (c.withAgent ? " with YUQ" : " without YUQ"));
    // Rows and components are cleared per case, and each case's services get fresh names through
    // n.
    view.GetListCtrl().DeleteAllItems();
    view.GetComponents().DeleteAll();
    auto* old = new TestComponent("YUX", c.release, false, Service("yux" + std::to_string(n)));
    std::vector<TestComponent*> rows = {old};
    if (c.withAgent) rows.push_back(new TestComponent("YUQ", "V350", false, Service("yuq" + std::to_string(n))));
    ++n;
    Rows(rows, {true});
    int before = ui.CountMessageBoxes(IDS_NO_UNIVERSAL_AGENT);
    RunWorker(WM_SVC_START);
    EXPECT_EQ(view.states, c.states);
    EXPECT_EQ(ui.CountMessageBoxes(IDS_NO_UNIVERSAL_AGENT) - before, c.noAgentMessages);
  }
}

// YOE is not running, so it only gets a start; it fails both tries and shows one message. YBH,
// started beforehand, is stopped and started again.
TEST_F(ServiceThreadTest, RecycleTriesTheStartTwiceAndReportsOnce) {
  auto* failing = new TestComponent("YOE", "V350", false, Service("failing", "-script pending,fail=3"));
  auto* fine = new TestComponent("YBH", "V350", false, Service("fine"));
  Rows({failing, fine}, {true, true});
  ASSERT_TRUE(fine->Start(TRUE));
  RunWorker(WM_SVC_RECYCLE);
  EXPECT_EQ(view.states, (std::vector<std::string>{"YOE:Start Pending", "YBH:Stop Pending", "YBH:Start Pending"}));
  EXPECT_EQ(ui.CountMessageBoxes(IDS_START_FAILED_NT), 1);
  EXPECT_TRUE(fine->IsRunning());
  EXPECT_FALSE(failing->IsRunning());
}

TEST_F(ServiceThreadTest, CancelBetweenRowsEndsTheStep) {
  auto* a = new TestComponent("YOE", "V350", false, Service("a"));
  auto* b = new TestComponent("YBH", "V350", false, Service("b"));
  auto* c = new TestComponent("YUQ", "V350", false, Service("c"));
  Rows({a, b, c}, {true, true, true});
  // Busy is cleared while YOE's start is pending. The last loop checks after that row and ends, so
  // YBH and YUQ stay stopped.
  view.onFirstState = [&] { frame.SetBusy(FALSE, ""); };  // Ctrl+C while the first row starts
  RunWorker(WM_SVC_START);
  EXPECT_EQ(view.states, std::vector<std::string>{"YOE:Start Pending"});
  EXPECT_TRUE(a->IsRunning());
  EXPECT_FALSE(b->IsRunning() || c->IsRunning());
}

TEST_F(ServiceThreadTest, SeedingWithoutManagementServerRowDoesNothing) {
  // The single row has no service and is not a server, so seeding finds no row and sets no state;
  // 1 is the seed request.
  Rows({new TestComponent("YOE", "V350", false, "")}, {true});
  RunWorker(WM_SVC_SEED_LOCAL, 1);
  EXPECT_TRUE(view.states.empty());
}

}  // namespace
