/*
 * Drives the framework through the headless backend with GoogleTest. A resource module registers
 * strings, dialog templates and menus, and the test dialogs exchange data with their controls.
 * Each test scripts user actions on a headless Session and then calls DoModal, which runs a script
 * when its dialog opens. The fixture selects the resource module and makes a TestApp and a Session
 * per test. Tests of threads, timers and the MDI frame pump the UI thread's queue through the
 * session so that posted messages, timers and idle updates happen.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/afxwin.h"
#include "framework/headless.h"
#include "platform/clock.h"
#include "platform/strings.h"
#include <cstring>

namespace {

enum : int { IDC_HOST = 1001, IDC_CHECK = 1002, IDC_RADIO1 = 1003, IDC_RADIO2 = 1004, IDC_LIST = 1005,
             IDC_COMBO = 1006, IDC_OPEN = 1007, IDC_TREE = 1008 };

// Strings 5000-5002 feed the message boxes and formatting. Dialog 300 has one control of each kind
// the exchange tests touch, 301 is the nested dialog and 302 the tree dialog. Menu 400 supplies
// the popup with commands 32001-32003.
const vx::ResourceRegistrar kRes("uitest",
    {{5000, "Host refused."}, {5001, "Open the second dialog?"}, {5002, "Items: %d"}},
    {{300, "Test Dialog", {
         {vx::Ctl::Static, IDC_STATIC, "Host:"},
         {vx::Ctl::Edit, IDC_HOST},
         {vx::Ctl::CheckBox, IDC_CHECK, "Check"},
         {vx::Ctl::RadioButton, IDC_RADIO1, "One"},
         {vx::Ctl::RadioButton, IDC_RADIO2, "Two"},
         {vx::Ctl::ListBox, IDC_LIST, "", 0, 0, "alpha\nbeta\ngamma"},
         {vx::Ctl::DropDownList, IDC_COMBO, "", 0, 0, "SNASOCKETS\nYNWLLBD\nYVNMSNAP.QAUTOMON"},
         {vx::Ctl::PushButton, IDC_OPEN, "Open..."},
         {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
         {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {301, "Second", {{vx::Ctl::Edit, IDC_HOST}, {vx::Ctl::PushButton, IDOK, "OK"}, {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {302, "Tree", {{vx::Ctl::TreeCtrl, IDC_TREE, "", TVS_HASBUTTONS | TVS_LINESATROOT}, {vx::Ctl::PushButton, IDOK, "OK"}}}},
    {{400, {{"&Actions", 0, {{"&Start", 32001, {}}, {"S&top", 32002, {}}, {"&Other", 32003, {}}}}}}});

class TestApp : public CWinApp {
 public:
  // The length test flips this to show that a too-long value is refused only while it answers
  // FALSE.
  BOOL m_bSilent = FALSE;
  BOOL IsSilent() const override { return m_bSilent; }
};

class CTestDialog : public CDialog {
 public:
  explicit CTestDialog(UINT id = 300) : CDialog(id) {}
  CString m_host;
  int m_check = 0;
  int m_radio = -1;
  int m_list = -1;
  CString m_combo;
  int m_comboIndex = 0;
  int m_changes = 0;
  int m_kills = 0;
  // Selects DDX_CBString, which matches an entry by its leading text, instead of DDX_CBIndex.
  bool m_useComboString = false;
  INT_PTR m_secondResult = 0;
  CString m_secondHost;
  CButton m_okButton;

 protected:
  // Runs both ways: the members are in the controls by the time a script runs, and
  // UpdateData(TRUE) pulls them back. DDX_Control attaches m_okButton to the IDOK window.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Control(pDX, IDOK, m_okButton);
    DDX_Text(pDX, IDC_HOST, m_host);
    // A value over 255 characters fails the exchange here; the length test sees a message box and
    // the focus back on the edit.
    DDV_MaxChars(pDX, m_host, 255);
    DDX_Check(pDX, IDC_CHECK, m_check);
    DDX_Radio(pDX, IDC_RADIO1, m_radio);
    DDX_LBIndex(pDX, IDC_LIST, m_list);
    if (m_useComboString) DDX_CBString(pDX, IDC_COMBO, m_combo);
    else DDX_CBIndex(pDX, IDC_COMBO, m_comboIndex);
  }
  // OK ends the dialog only when the OK button itself has the focus.
  void OnOK() override {
    // Pulling first means Enter in the edit still stores the typed text while the dialog stays
    // open.
    UpdateData(TRUE);
    if (GetFocus() == GetDlgItem(IDOK)) EndDialog(IDOK);
  }
  void OnHostChange() { ++m_changes; }
  void OnHostKill() { ++m_kills; }
  void OnOpen() {
    // Only IDYES opens the second dialog; its result and text are kept for the nested-dialog test.
    if (AfxMessageBox(5001, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    CTestDialog second(301);
    m_secondResult = second.DoModal();
    m_secondHost = second.m_host;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestDialog, CDialog)
  ON_EN_CHANGE(IDC_HOST, OnHostChange)
  ON_EN_KILLFOCUS(IDC_HOST, OnHostKill)
  ON_BN_CLICKED(IDC_OPEN, OnOpen)
END_MESSAGE_MAP()

class UiTest : public ::testing::Test {
 protected:
  UiTest() { vx::SetResourceModule("uitest"); }
  TestApp app;
  vx::headless::Session ui;
};

TEST_F(UiTest, DataExchangePushesAndPulls) {
  CTestDialog dlg;
  dlg.m_host = "hub1";
  dlg.m_check = 1;
  dlg.m_radio = 1;
  dlg.m_list = 2;
  dlg.m_comboIndex = 1;
  // The script for template 300 runs once DoModal below has opened the dialog and pushed the
  // members. DoModal returns what the script's last click ended it with.
  ui.OnDialog(300, [&](CDialog& d) {
    EXPECT_EQ(ui.Text(d, IDC_HOST), "hub1");
    EXPECT_EQ(ui.Check(d, IDC_CHECK), 1);
    EXPECT_EQ(ui.Check(d, IDC_RADIO1), 0);
    // m_radio counts from IDC_RADIO1, so 1 checks the second button and clears the first.
    EXPECT_EQ(ui.Check(d, IDC_RADIO2), 1);
    EXPECT_EQ(static_cast<CListBox*>(ui.Item(d, IDC_LIST))->GetCurSel(), 2);
    EXPECT_EQ(ui.Text(d, IDC_COMBO), "YNWLLBD");
    ui.Type(d, IDC_HOST, "hub2");
    ui.Click(d, IDC_CHECK);
    ui.Click(d, IDC_RADIO1);
    ui.Choose(d, IDC_LIST, 0);
    ui.Choose(d, IDC_COMBO, 2);
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_host, "hub2");
  // The click toggled the check from 1 to 0, and clicking the first radio set the index to 0.
  EXPECT_EQ(dlg.m_check, 0);
  EXPECT_EQ(dlg.m_radio, 0);
  EXPECT_EQ(dlg.m_list, 0);
  EXPECT_EQ(dlg.m_comboIndex, 2);
  EXPECT_EQ(dlg.m_changes, 1);
  EXPECT_EQ(dlg.m_kills, 1);  // the click on the check box took the focus from the edit
  EXPECT_EQ(dlg.m_okButton.m_hWnd, nullptr);  // detached when the dialog went
}

TEST_F(UiTest, SelectStringTakesTheEntryThatBeginsWithTheValue) {
  struct Case { const char* stored; const char* shown; };
  // Each stored value picks the first entry that starts with it, case ignored, so lowercase "yvnm"
  // still picks the third entry. A value that starts no entry shows and pulls back an empty
  // string.
  for (auto c : {Case{"YNW", "YNWLLBD"}, Case{"yvnm", "YVNMSNAP.QAUTOMON"}, Case{"nothing", ""}}) {
    CTestDialog dlg;
    dlg.m_useComboString = true;
    dlg.m_combo = c.stored;
    ui.OnDialog(300, [&](CDialog& d) {
      EXPECT_EQ(ui.Text(d, IDC_COMBO), c.shown) << c.stored;
      ui.Click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_combo, c.shown);
  }
}

TEST_F(UiTest, MaximumLengthRefusedUnlessSilent) {
  struct Case { BOOL silent; int length; bool accepted; };
  // 255 characters pass and 256 fail unless the app is silent; when silent, even 1000 pass.
  for (auto c : {Case{FALSE, 255, true}, Case{FALSE, 256, false}, Case{TRUE, 256, true}, Case{TRUE, 1000, true}}) {
    app.m_bSilent = c.silent;
    // A session per case keeps earlier cases' message boxes out of the counts below.
    vx::headless::Session s;
    CTestDialog dlg;
    dlg.m_host = CString('h', c.length);
    bool focusOnHost = false;
    s.OnDialog(300, [&](CDialog& d) {
      // When validation fails the dialog stays open with the focus on the edit, so the script
      // cancels to let DoModal return.
      s.Click(d, IDOK);
      focusOnHost = s.FocusId() == IDC_HOST;
      if (s.CountMessageBoxes(AFX_IDP_PARSE_STRING_SIZE)) s.Click(d, IDCANCEL);
    });
    INT_PTR r = dlg.DoModal();
    EXPECT_EQ(r, c.accepted ? IDOK : IDCANCEL) << c.length << " silent " << c.silent;
    EXPECT_EQ(s.CountMessageBoxes(AFX_IDP_PARSE_STRING_SIZE), c.accepted ? 0 : 1);
    if (!c.accepted) {
      EXPECT_EQ(s.MessageBoxes()[0].request.text, "Please enter no more than 255 characters.");
      EXPECT_TRUE(focusOnHost);
    }
  }
  app.m_bSilent = FALSE;
}

TEST_F(UiTest, TypingHonoursTheLimitAndUpperCaseStyle) {
  CTestDialog dlg;
  ui.OnDialog(300, [&](CDialog& d) {
    // Typing 300 characters keeps 255, the same limit DoDataExchange declares.
    ui.Type(d, IDC_HOST, CString('x', 300));
    EXPECT_EQ(ui.Text(d, IDC_HOST).GetLength(), 255);
    // With ES_UPPERCASE added at run time, typed text is folded to upper case.
    d.GetDlgItem(IDC_HOST)->ModifyStyle(0, ES_UPPERCASE);
    ui.Type(d, IDC_HOST, "abc");
    EXPECT_EQ(ui.Text(d, IDC_HOST), "ABC");
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(UiTest, OkEndsOnlyWhenTheOkButtonHasTheFocus) {
  CTestDialog dlg;
  ui.OnDialog(300, [&](CDialog& d) {
    ui.Type(d, IDC_HOST, "typed");
    ui.PressEnter(d);  // Enter in the field: values stored, dialog stays
    EXPECT_TRUE(::IsWindow(d.m_hWnd));
    EXPECT_EQ(static_cast<CTestDialog&>(d).m_host, "typed");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Unscripted lists dialogs that opened with no script; empty means only the scripted one ran.
  EXPECT_TRUE(ui.Unscripted().empty());
}

TEST_F(UiTest, NestedModalDialogsAndMessageBoxesByStringId) {
  CTestDialog dlg;
  ui.OnDialog(300, [&](CDialog& d) {
    // The answer and the script for 301 are queued before the click that needs them. The Open
    // click then runs the box and the nested DoModal inside this script.
    ui.AnswerMessageBox(5001, IDYES);
    ui.OnDialog(301, [&](CDialog& second) {
      ui.Type(second, IDC_HOST, "inner");
      ui.Click(second, IDOK);
    });
    ui.Click(d, IDC_OPEN);
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.m_secondResult, IDOK);
  EXPECT_EQ(dlg.m_secondHost, "inner");
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  // The scripted answer was used, so the box did not fall back to its default button.
  EXPECT_FALSE(ui.MessageBoxes()[0].byDefault);
  EXPECT_EQ(ui.PendingScripts(), 0u);
}

TEST_F(UiTest, UnansweredBoxTakesItsDefaultAndIsReported) {
  std::vector<vx::ui::MessageBoxReport> sunk;
  // Reports go to this vector. With no scripted answer, each box takes its default button.
  vx::ui::SetMessageBoxSink([&](const vx::ui::MessageBoxReport& r) { sunk.push_back(r); });
  struct Case { UINT type; int answer; };
  // The first button is the default unless MB_DEFBUTTON2 or MB_DEFBUTTON3 picks the second or
  // third.
  for (auto c : {Case{MB_OK, IDOK}, Case{MB_YESNO, IDYES}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
                 Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, Case{MB_RETRYCANCEL, IDRETRY}})
    EXPECT_EQ(AfxMessageBox(5000, c.type), c.answer) << c.type;
  ASSERT_EQ(sunk.size(), 5u);
  EXPECT_EQ(sunk[0].request.stringId, 5000u);
  EXPECT_EQ(sunk[0].request.text, "Host refused.");
  CString formatted;
  // A box shown with text formatted from string 5002 still reports that string id.
  formatted.Format(5002u, 4);
  AfxMessageBox(formatted);
  EXPECT_EQ(sunk.back().request.stringId, 5002u);
  vx::ui::SetMessageBoxSink(nullptr);
}

TEST_F(UiTest, DialogWithoutScriptIsCancelled) {
  CTestDialog dlg;
  // With no script the dialog is cancelled and its id is recorded as unscripted.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(ui.Unscripted(), std::vector<UINT>{300});
  CDialog missing(9999);
  // A template id that is not registered makes DoModal return -1.
  EXPECT_EQ(missing.DoModal(), -1);
}

class CTimerWnd : public CWnd {
 public:
  std::vector<UINT_PTR> fired;
  // Atomic because the send test reads it on the worker thread.
  std::atomic<int> posted{0};
  DWORD postedOn = 0;
  void OnTimer(UINT_PTR id) { fired.push_back(id); }
  LRESULT OnDone(WPARAM w, LPARAM) {
    posted += int(w);
    postedOn = GetCurrentThreadId();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTimerWnd, CWnd)
  ON_WM_TIMER()
  ON_MESSAGE(WM_USER + 5, OnDone)
END_MESSAGE_MAP()

TEST_F(UiTest, TimersFireOnTheInjectedClock) {
  // A fake clock starting at 1000 replaces the real one for this scope, so timers fire only when
  // Advance moves it.
  platform::FakeClock clock(1000);
  platform::ScopedClock use(clock);
  CTimerWnd w;
  ASSERT_TRUE(w.CreateKind(WndKind::Generic, 0, "", nullptr, 0));
  // Timer 1 falls due at 11000, 21000 and so on; timer 2 falls due at 6000, 11000 and so on.
  w.SetTimer(1, 10000);
  w.SetTimer(2, 5000);
  ui.Pump();
  EXPECT_TRUE(w.fired.empty());
  clock.Advance(5000);
  ui.Pump();
  EXPECT_EQ(w.fired, std::vector<UINT_PTR>{2});
  clock.Advance(25000);  // missed periods fold into one message each
  ui.Pump();
  // At 31000 timer 1 has passed three due times and timer 2 five, yet each adds one id.
  EXPECT_EQ(w.fired, (std::vector<UINT_PTR>{2, 1, 2}));
  w.KillTimer(2);
  clock.Advance(10000);
  ui.Pump();
  EXPECT_EQ(w.fired.back(), 1u);
  EXPECT_EQ(w.fired.size(), 4u);
  w.DestroyWindow();
}

TEST_F(UiTest, MessagePostedFromWorkerIsHandledOnTheUiThread) {
  CTimerWnd w;
  ASSERT_TRUE(w.CreateKind(WndKind::Generic, 0, "", nullptr, 0));
  HWND h = w.m_hWnd;
  // Posting from another thread only queues the message for the UI thread.
  std::thread worker([h] { ::PostMessage(h, WM_USER + 5, 7, 0); });
  worker.join();
  EXPECT_EQ(w.posted, 0);  // nothing happens until the UI thread's loop runs
  // PumpUntil runs the UI loop until the condition holds and reports whether it did.
  ASSERT_TRUE(ui.PumpUntil([&] { return w.posted == 7; }));
  EXPECT_EQ(w.postedOn, GetCurrentThreadId());
  w.DestroyWindow();
  EXPECT_FALSE(::PostMessage(h, WM_USER + 5, 1, 0));
}

TEST_F(UiTest, MessageSentFromWorkerRunsOnTheUiThreadWhileTheWorkerWaits) {
  CTimerWnd w;
  ASSERT_TRUE(w.CreateKind(WndKind::Generic, 0, "", nullptr, 0));
  HWND h = w.m_hWnd;
  std::atomic<bool> returned{false};
  std::atomic<int> seenAfterSend{0};
  std::thread worker([&] {
    ::SendMessage(h, WM_USER + 5, 3, 0);
    seenAfterSend = w.posted.load();  // the handler has run when the send returns
    returned = true;
  });
  // The worker's SendMessage blocks until this pump dispatches it, so pumping is what lets the
  // worker return.
  ASSERT_TRUE(ui.PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_EQ(seenAfterSend.load(), 3);
  EXPECT_EQ(w.postedOn, GetCurrentThreadId());
  // On its own thread a send is a plain call.
  w.SendMessage(WM_USER + 5, 1, 0);
  EXPECT_EQ(w.posted.load(), 4);
  w.DestroyWindow();
}

class CWorker : public CWinThread {
  DECLARE_DYNCREATE(CWorker)
 public:
  // Set before the thread starts so OnWork knows where to post its answer.
  static inline HWND target = nullptr;
  // Answers with twice its wParam, then ends the worker's loop.
  void OnWork(WPARAM w, LPARAM) {
    ::PostMessage(target, WM_USER + 5, w * 2, 0);
    PostQuitMessage(0);
  }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CWorker, CWinThread)
BEGIN_MESSAGE_MAP(CWorker, CWinThread)
  ON_THREAD_MESSAGE(WM_USER + 1, OnWork)
END_MESSAGE_MAP()

TEST_F(UiTest, ThreadMessageToAWorkerThatAnswersByPosting) {
  CTimerWnd w;
  ASSERT_TRUE(w.CreateKind(WndKind::Generic, 0, "", nullptr, 0));
  CWorker::target = w.m_hWnd;
  CWinThread* t = AfxBeginThread(RUNTIME_CLASS(CWorker));
  ASSERT_NE(t, nullptr);
  // The 21 sent to the worker comes back to the window as 42.
  ASSERT_TRUE(::PostThreadMessage(t->m_nThreadID, WM_USER + 1, 21, 0));
  ASSERT_TRUE(ui.PumpUntil([&] { return w.posted == 42; }));
  w.DestroyWindow();
}

class CTreeDialog : public CDialog {
 public:
  CTreeDialog() : CDialog(302) {}
  CTreeCtrl m_tree;
  HTREEITEM m_root = nullptr, m_b = nullptr;
  int m_deletes = 0;
  HTREEITEM m_rclicked = nullptr;
  UINT m_hitFlags = 0;
  UINT m_command = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_TREE, m_tree); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    m_root = m_tree.InsertItem("HUBS");
    // With TVI_SORT the children come out as alpha, Beta, zeta whatever the insert order, so the
    // order ignores case.
    m_tree.InsertItem("zeta[1]", m_root, TVI_SORT);
    m_b = m_tree.InsertItem("Beta[2]", m_root, TVI_SORT);
    m_tree.InsertItem("alpha[3]", m_root, TVI_SORT);
    m_tree.SetItemData(m_b, DWORD_PTR(-2));
    m_tree.Expand(m_root, TVE_EXPAND);
    return TRUE;
  }
  void OnKeyDown(NMHDR* n, LRESULT* r) {
    if (reinterpret_cast<NMTVKEYDOWN*>(n)->wVKey == VK_DELETE) ++m_deletes;
    *r = 0;
  }
  void OnRClick(NMHDR*, LRESULT* r) {
    CPoint pt;
    // RightClick sets the position that GetCursorPos answers here.
    GetCursorPos(&pt);
    m_rclicked = m_tree.HitTest(pt, &m_hitFlags);
    CMenu menu;
    menu.LoadMenu(400);
    // A chosen enabled command reaches OnCmd; OnUpdateStop disables 32002.
    menu.GetSubMenu(0)->TrackPopupMenu(TPM_RIGHTBUTTON, pt.x + 7, pt.y, this);
    *r = 0;
  }
  void OnCmd(UINT id) { m_command = id; }
  void OnUpdateStop(CCmdUI* ui) { ui->Enable(FALSE); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTreeDialog, CDialog)
  ON_NOTIFY(TVN_KEYDOWN, IDC_TREE, OnKeyDown)
  ON_NOTIFY(NM_RCLICK, IDC_TREE, OnRClick)
  ON_COMMAND_RANGE(32001, 32003, OnCmd)
  ON_UPDATE_COMMAND_UI(32002, OnUpdateStop)
END_MESSAGE_MAP()

TEST_F(UiTest, TreeSortedInsertKeysHitTestAndPopupUpdate) {
  CTreeDialog dlg;
  ui.OnDialog(302, [&](CDialog& d) {
    auto& t = static_cast<CTreeDialog&>(d);
    std::vector<std::string> names;
    for (HTREEITEM c = t.m_tree.GetChildItem(t.m_root); c; c = t.m_tree.GetNextSiblingItem(c))
      names.push_back(std::string(t.m_tree.GetItemText(c)));
    EXPECT_EQ(names, (std::vector<std::string>{"alpha[3]", "Beta[2]", "zeta[1]"}));
    EXPECT_EQ(t.m_tree.GetItemData(t.m_b), DWORD_PTR(-2));
    ui.KeyDown(d, IDC_TREE, 'A');
    ui.KeyDown(d, IDC_TREE, VK_DELETE);
    EXPECT_EQ(t.m_deletes, 1);
    // Row 2 is "Beta[2]": on its label a popup opens; the disabled command is not taken.
    ui.ChoosePopupCommand(32002);
    // With 16-pixel rows, y = 36 falls in row 2 under HUBS and x = 45 on the label. The smaller x
    // used further on lands on the expand button.
    ui.RightClick(d, IDC_TREE, CPoint(45, 2 * 16 + 4));
    EXPECT_EQ(t.m_rclicked, t.m_b);
    EXPECT_EQ(t.m_hitFlags, TVHT_ONITEMLABEL);
    EXPECT_EQ(t.m_command, 0u);
    ui.ChoosePopupCommand(32003);
    // y = 20 is row 1, alpha[3]; 32003 is enabled, so OnCmd receives it.
    ui.RightClick(d, IDC_TREE, CPoint(45, 16 + 4));
    EXPECT_EQ(t.m_command, 32003u);
    ui.RightClick(d, IDC_TREE, CPoint(25, 2 * 16 + 4));  // on the expand button
    EXPECT_EQ(t.m_hitFlags, TVHT_ONITEMBUTTON);
    t.m_tree.DeleteItem(t.m_b);
    EXPECT_EQ(t.m_tree.GetCount(), 3u);
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

// --- document/view in an MDI frame --------------------------------------------------------------

const vx::ResourceRegistrar kFrameRes("uitest", {{600, "Main Title"}, {601, "\ndoc\n"}, {602, "Busy..."}}, {},
                                      {{600, {{"&File", 0, {{"&New", ID_FILE_NEW, {}}}}}}});

class CDoc : public CDocument {
  DECLARE_DYNCREATE(CDoc)
 public:
  // Fails OnNewDocument after the base call so the test can check that nothing is left behind.
  static inline bool refuse = false;
  BOOL OnNewDocument() override {
    if (!CDocument::OnNewDocument() || refuse) return FALSE;
    SetTitle("Local Computer");
    return TRUE;
  }
};
IMPLEMENT_DYNCREATE(CDoc, CDocument)

class CListV : public CListView {
  DECLARE_DYNCREATE(CListV)
 public:
  // A live-instance count that shows views being made and destroyed with their frames.
  static inline int alive = 0;
  CListV() { ++alive; }
  ~CListV() override { --alive; }
  int sortedBy = -1;
  void OnInitialUpdate() override {
    CListView::OnInitialUpdate();
    CListCtrl& l = GetListCtrl();
    l.InsertColumn(0, "Name", LVCFMT_LEFT, 100);
    l.InsertColumn(1, "State", LVCFMT_LEFT, 80);
    const char* names[] = {"b", "C", "a"};
    for (int i = 0; i < 3; ++i) {
      // Each row goes in at index 0: b, then C above it, then a, giving a, C, b.
      int row = l.InsertItem(0, names[i]);
      l.SetItemData(row, DWORD_PTR(names[i]));
      l.SetItemText(row, 1, "Stopped");
    }
  }
  // Reads the name pointers stored as item data and compares them case-insensitively, so a sort
  // gives a, b, C.
  static int Compare(LPARAM a, LPARAM b, LPARAM) { return platform::CompareNoCase(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)); }
  void OnColumnClick(NMHDR* n, LRESULT* r) {
    sortedBy = reinterpret_cast<NMLISTVIEW*>(n)->iSubItem;
    GetListCtrl().SortItems(Compare, 0);
    *r = 0;
  }
  // The frame routes command 32695 here, and it marks row 0 as started.
  void OnRefresh() { GetListCtrl().SetItemText(0, 1, "Started"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(CListV, CListView)
BEGIN_MESSAGE_MAP(CListV, CListView)
  ON_NOTIFY_REFLECT(LVN_COLUMNCLICK, OnColumnClick)
  ON_COMMAND(32695, OnRefresh)
END_MESSAGE_MAP()

class CChild : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChild)
};
IMPLEMENT_DYNCREATE(CChild, CMDIChildWnd)

class CMain : public CMDIFrameWnd {
 public:
  CStatusBar m_bar;
  BOOL m_bBusy = FALSE;
  int OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    // Pane 1 starts with the text of string 602 until OnUpdateBusy replaces it during idle.
    static const UINT ids[] = {ID_SEPARATOR, 602};
    if (!m_bar.Create(this) || !m_bar.SetIndicators(ids, 2)) return -1;
    return 0;
  }
  void OnUpdateBusy(CCmdUI* ui) { ui->SetText(m_bBusy ? "Busy..." : ""); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CMain, CMDIFrameWnd)
  ON_WM_CREATE()
  ON_UPDATE_COMMAND_UI(602, OnUpdateBusy)
END_MESSAGE_MAP()

TEST_F(UiTest, MdiFrameDocumentsViewsStatusBarAndRouting) {
  // Template 601 ties CDoc, CChild and CListV together; OnFileNew makes one of each.
  app.AddDocTemplate(new CMultiDocTemplate(601, RUNTIME_CLASS(CDoc), RUNTIME_CLASS(CChild), RUNTIME_CLASS(CListV)));
  auto* main = new CMain;
  ASSERT_TRUE(main->LoadFrame(600));
  app.m_pMainWnd = main;
  EXPECT_EQ(main->m_bar.GetPaneText(1), "Busy...");
  ui.Pump();  // idle: update handlers clear the pane
  EXPECT_EQ(main->m_bar.GetPaneText(1), "");
  main->m_bBusy = TRUE;
  ui.Pump();
  EXPECT_EQ(main->m_bar.GetPaneText(1), "Busy...");

  app.OnFileNew();
  auto* view = static_cast<CListV*>(main->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument()->GetTitle(), "Local Computer");
  CListCtrl& list = view->GetListCtrl();
  ASSERT_EQ(list.GetItemCount(), 3);
  EXPECT_EQ(list.GetItemText(0, 0), "a");  // inserted at the top
  ui.ClickColumn(list, 1);
  EXPECT_EQ(view->sortedBy, 1);
  EXPECT_EQ(list.GetItemText(0, 0), "a");
  EXPECT_EQ(list.GetItemText(2, 0), "C");
  // A menu command reaches the active view through the frames.
  main->SendMessage(WM_COMMAND, 32695, 0);
  EXPECT_EQ(list.GetItemText(0, 1), "Started");

  CDoc::refuse = true;
  app.OnFileNew();  // a refused document leaves no frame or view behind
  CDoc::refuse = false;
  // The refused document's view is gone; only the first one lives.
  EXPECT_EQ(CListV::alive, 1);
  app.OnFileNew();
  EXPECT_EQ(CListV::alive, 2);
  CDocument* second = main->GetActiveDocument();
  main->SendMessage(WM_COMMAND, 0, 0);
  // Closing the second document destroys its frame and view, and the first view becomes active
  // again.
  second->OnCloseDocument();
  EXPECT_EQ(CListV::alive, 1);
  EXPECT_EQ(main->GetActiveView(), view);
  main->DestroyWindow();
  EXPECT_EQ(CListV::alive, 0);
  // Destroying the main frame also clears the app's main window pointer.
  EXPECT_EQ(app.m_pMainWnd, nullptr);
}

TEST_F(UiTest, ClipboardAndWaitCursor) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(g), "hello", 6);
  GlobalUnlock(g);
  SetClipboardData(CF_TEXT, g);
  CloseClipboard();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_STREQ(static_cast<const char*>(GetClipboardData(CF_TEXT)), "hello");
  CloseClipboard();
  {
    CWaitCursor wait;
    EXPECT_EQ(AfxWaitCursorDepth(), 1);
  }
  EXPECT_EQ(AfxWaitCursorDepth(), 0);
}

}  // namespace
