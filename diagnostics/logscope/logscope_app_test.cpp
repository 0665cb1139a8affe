// The program's window headless: start-up, the document and its three views, the worker's
// tree, segments and filters through scripted dialogs.
#include "diagnostics/logscope/logscope_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/logscope/data_view.h"
#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/log_line.h"
#include "diagnostics/logscope/log_view.h"
#include "diagnostics/logscope/main_frame.h"
#include "diagnostics/logscope/tree_view.h"
#include "framework/headless.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// Runs in a folder of its own: the status file goes to the current directory.
class LogscopeAppTest : public ::testing::Test {
 protected:
  LogscopeAppTest() : m_old(std::filesystem::current_path()) {
    std::filesystem::current_path(m_cwd.path());
    tzset();
  }
  ~LogscopeAppTest() override {
    if (m_app.m_pMainWnd) m_app.m_pMainWnd->DestroyWindow();
    m_app.m_pMainWnd = nullptr;
    std::filesystem::current_path(m_old);
    tzset();
  }

  // Starts the program with `args` and waits for the tree of a named log.
  bool Start(std::vector<std::string> args) {
    m_args = {"logscope"};
    for (std::string& a : args) m_args.push_back(std::move(a));
    m_argv.clear();
    for (std::string& a : m_args) m_argv.push_back(a.data());
    m_argv.push_back(nullptr);
    m_app.m_argc = int(m_args.size());
    m_app.m_argv = m_argv.data();
    if (!m_app.InitInstance()) return false;
    return WaitForTree(0);
  }
  // Waits until the build after the `done`th has ended.
  bool WaitForTree(int done) {
    return m_ui.PumpUntil([&] { return Tree()->BuildsDone() > done; });
  }
  std::string Raw(const std::string& name, const std::string& text) {
    vxtest::WriteFile(m_root.Drive() / "logs" / name, text);
    return "C:\\logs\\" + name;
  }
  CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(m_app.m_pMainWnd); }
  CEETreeView* Tree() { return Frame()->m_treeView; }
  CEEDataView* List() { return Frame()->m_dataView; }
  CLogView* Text() { return Frame()->m_logView; }
  CLogDoc* Doc() { return m_app.m_doc; }
  CString Pane(UINT id) { return Frame()->m_wndStatusBar.GetPaneText(Frame()->m_wndStatusBar.CommandToIndex(id)); }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    CListCtrl& l = List()->GetListCtrl();
    for (int i = 0; i < l.GetItemCount(); ++i) rows.emplace_back(l.GetItemText(i, 0).GetString());
    return rows;
  }
  // "title image" of each item below `parent`, children in brackets.
  std::string Shape(HTREEITEM parent = TVI_ROOT) {
    CTreeCtrl& t = Tree()->GetTreeCtrl();
    std::string out;
    for (HTREEITEM i = t.GetChildItem(parent); i; i = t.GetNextSiblingItem(i)) {
      if (!out.empty()) out += ", ";
      std::string text = t.GetItemText(i).GetString();
      size_t q = text.find('"');
      out += q == std::string::npos ? text : text.substr(q + 1, text.size() - q - 2);
      out += " " + std::to_string(i->image);
      if (t.ItemHasChildren(i)) out += " [" + Shape(i) + "]";
    }
    return out;
  }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_cwd;
  std::filesystem::path m_old;
  vxtest::ScopedEnv m_tz{"TZ", "UTC0"};
  vx::headless::Session m_ui;
  CLogscopeApp m_app;
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
};

// A log of nested calls: A holds B and C; D is never left.
const char kNested[] =
    "(6553F100.001-1:m,1,\"A\") Entry\n"        // 0
    "(6553F100.002-1:m,2,\"B\") Entry\n"        // 1
    "(6553F100.003-1:m,3,\"B\") working\n"      // 2
    "(6553F101.004-1:m,4,\"B\") Exit rc=0\n"    // 3
    "(6553F101.005-1:m,5,\"C\") Entry\n"        // 4
    "(6553F101.006-1:m,6,\"C\") Exit rc=1\n"    // 5
    "(6553F102.007-1:m,7,\"A\") Exit rc=0\n"    // 6
    "(6553F102.008-2:zq,8,\"D\") Entry\n"       // 7
    "+0000 78 79 |xy|\n";                       // 8

TEST_F(LogscopeAppTest, StartUpShowsTheStatusOfTheNamedFile) {
  std::filesystem::path blanks = m_cwd.path() / "with blanks" / "agent one.log";
  vxtest::WriteFile(blanks, "plain text\n");
  struct Row {
    const char* name;
    std::vector<std::string> args;
    const char* status;
  } rows[] = {
      {"no file", {}, "     "},
      {"missing file", {"C:\\logs\\none.log"}, " File Not Found...."},
      {"quoted path with blanks", {blanks.string()}, " Processing File...."},
      {"flags are not files", {"/x", blanks.string()}, " Processing File...."},
  };
  for (const Row& r : rows) {
    CLogscopeApp app;
    std::vector<std::string> args{"logscope"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    app.m_argc = int(argv.size());
    app.m_argv = argv.data();
    ASSERT_TRUE(app.InitInstance()) << r.name;
    EXPECT_EQ(vxtest::ReadFile(m_cwd.path() / "tt100.log"), r.status) << r.name;
    EXPECT_EQ(std::filesystem::status(m_cwd.path() / "tt100.log").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << r.name;
    if (r.args.empty() || std::string(r.status) == " File Not Found....") {
      EXPECT_EQ(app.m_doc->LogView()->Text(), r.status) << r.name;
    } else {
      EXPECT_TRUE(m_ui.PumpUntil([&] { return app.m_doc->TreeView()->BuildsDone() > 0; })) << r.name;
      EXPECT_EQ(app.m_doc->LogView()->Text(), "plain text\r\n") << r.name;
      EXPECT_EQ(app.m_doc->m_rawPath, blanks.string()) << r.name;
    }
    app.m_pMainWnd->DestroyWindow();
  }
}

TEST_F(LogscopeAppTest, TheTreeListAndTextFollowTheChosenCall) {
  ASSERT_TRUE(Start({Raw("nested.log", kNested)}));
  EXPECT_EQ(Shape(), "A 0 [B 2, C 2], D 1");
  EXPECT_EQ(Pane(ID_INDICATOR_TREE), " Tree View Loaded. ");
  EXPECT_EQ(Pane(ID_INDICATOR_AUTOSCROLL), " Auto Scroll: ON ");
  // The first call is chosen at once: the list holds A's lines, the text shows line 0.
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Text()->GetFirstVisibleLine(), 0);

  // Choosing B: its three lines, and line 1 becomes the fourth visible line... of a
  // text that cannot scroll above its top.
  CTreeCtrl& t = Tree()->GetTreeCtrl();
  HTREEITEM a = t.GetRootItem();
  HTREEITEM b = t.GetChildItem(a);
  m_ui.ChooseTreeItem(Frame()->m_wndInnerSplitter, AFX_IDW_PANE_FIRST, b);
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_NE(rows[1].find("\"B\") working"), std::string::npos);
  EXPECT_EQ(Text()->GetFirstVisibleLine(), 0);
  int64_t s, e;
  Text()->GetSel(s, e);
  EXPECT_EQ(s, Text()->LineIndex(1));
  EXPECT_EQ(e - s, Text()->LineLength(1));

  // C at line 4: three lines above it stay in view.
  m_ui.ChooseTreeItem(Frame()->m_wndInnerSplitter, AFX_IDW_PANE_FIRST, t.GetNextSiblingItem(b));
  EXPECT_EQ(Text()->GetFirstVisibleLine(), 1);

  // A double-click on line 2 chooses B again.
  Text()->SetSel(Text()->LineIndex(2) + 5, Text()->LineIndex(2) + 5);
  Text()->SendMessage(WM_LBUTTONDBLCLK);
  EXPECT_EQ(t.GetSelectedItem(), b);
  // Line 8 (a continuation of D's record) lies in D, which was never left: nothing holds it.
  Text()->SetSel(Text()->LineIndex(8), Text()->LineIndex(8));
  Text()->OnDoubleClick();
  EXPECT_EQ(t.GetSelectedItem(), b);

  Tree()->ExpandAll();
  EXPECT_TRUE(t.GetItemState(a, TVIS_EXPANDED) & TVIS_EXPANDED);
}

TEST_F(LogscopeAppTest, NothingActsOnATreeStillBuilding) {
  ASSERT_TRUE(Start({Raw("nested.log", kNested)}));
  CTreeCtrl& t = Tree()->GetTreeCtrl();
  HTREEITEM chosen = t.GetSelectedItem();
  std::vector<std::string> rows = Rows();
  // A second build waits for the window thread at its first message.
  std::thread worker([&] { Tree()->BuildTree(Doc()->m_documentPath); });
  while (!Tree()->IsBuilding()) std::this_thread::yield();
  Tree()->SelectCallForLine(4);
  EXPECT_EQ(t.GetSelectedItem(), chosen);
  EXPECT_EQ(Rows(), rows);
  EXPECT_TRUE(m_ui.PumpUntil([&] { return !Tree()->IsBuilding(); }));
  worker.join();
  EXPECT_EQ(Shape(), "A 0 [B 2, C 2], D 1");
  Tree()->SelectCallForLine(4);
  EXPECT_NE(t.GetSelectedItem(), t.GetRootItem());
}

TEST_F(LogscopeAppTest, ALogWithoutEntriesAndOneThatCannotBeRead) {
  ASSERT_TRUE(Start({Raw("plain.log", "(6553F100.0-1:m,1,\"A\") text only\n")}));
  EXPECT_EQ(Shape(), "No entry statements located, unable to construct tree view. 3");

  // A folder cannot be read: the window says which and why, and the document stays.
  std::filesystem::create_directories(m_root.Drive() / "logs" / "folder.log");
  EXPECT_TRUE(Doc()->OnOpenDocument("C:\\logs\\folder.log"));
  EXPECT_EQ(Text()->Text().rfind(" C:\\logs\\folder.log: ", 0), 0u) << Text()->Text();
  EXPECT_EQ(vxtest::ReadFile(m_cwd.path() / "tt100.log"), Text()->Text());
}

TEST_F(LogscopeAppTest, ASecondLogReusesTheDocumentAndForgetsTheFirst) {
  ASSERT_TRUE(Start({Raw("nested.log", kNested)}));
  CLogDoc* doc = Doc();
  int done = Tree()->BuildsDone();
  ASSERT_TRUE(doc->OnOpenDocument(Raw("other.log", "(6553F200.0-1:q,1,\"Q\") Entry\n(6553F200.1-1:q,1,\"Q\") Exit\n").c_str()));
  ASSERT_TRUE(WaitForTree(done));
  EXPECT_EQ(Doc(), doc);
  EXPECT_EQ(Shape(), "Q 2");
  EXPECT_EQ(doc->m_index.stamps.size(), 1u);
  EXPECT_EQ(doc->m_index.categories.count("m"), 0u);
  EXPECT_EQ(doc->GetTitle(), "other.log");
}

TEST_F(LogscopeAppTest, FiltersKeepTheChosenRecordsAndStopTheScrolling) {
  ASSERT_TRUE(Start({Raw("nested.log", kNested)}));
  // Title "B", then routine "zq".
  m_ui.OnDialog(IDD_FILTERING, [&](CDialog& d) {
    m_ui.Choose(d, IDC_CATEGORY, 1);  // Title
    auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_FILTER_LIST));
    ASSERT_EQ(list->GetCount(), 4);   // A B C D, sorted
    list->SetSel(1);
    m_ui.Click(d, IDOK);
  });
  Text()->OnSelectFilters();
  EXPECT_TRUE(Text()->m_filtering);
  std::string text = Text()->Text();
  EXPECT_EQ(Text()->GetLineCount(), 3) << text;
  EXPECT_EQ(text.find("\"A\""), std::string::npos);
  EXPECT_EQ(Pane(ID_INDICATOR_FILTERING), " Filtering: ON ");
  EXPECT_EQ(Pane(ID_INDICATOR_AUTOSCROLL), " Auto Scroll: OFF ");
  // Choosing a call does not scroll the filtered text.
  Text()->LineScroll(1);
  m_ui.ChooseTreeItem(Frame()->m_wndInnerSplitter, AFX_IDW_PANE_FIRST, Tree()->GetTreeCtrl().GetRootItem());
  EXPECT_EQ(Text()->GetFirstVisibleLine(), 1);

  // D's record keeps its continuation line.
  m_ui.OnDialog(IDD_FILTERING, [&](CDialog& d) {
    m_ui.Choose(d, IDC_CATEGORY, 0);  // Routine
    auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_FILTER_LIST));
    ASSERT_EQ(list->GetCount(), 2);   // m zq
    list->SetSel(1);
    m_ui.Click(d, IDOK);
  });
  Text()->OnSelectFilters();
  EXPECT_EQ(Text()->GetLineCount(), 2);
  EXPECT_EQ(Text()->GetLine(1, 100), "+0000 78 79 |xy|");

  // Apply with nothing chosen resets.
  m_ui.OnDialog(IDD_FILTERING, [&](CDialog& d) { m_ui.Click(d, IDOK); });
  Text()->OnSelectFilters();
  EXPECT_FALSE(Text()->m_filtering);
  EXPECT_EQ(Text()->GetLineCount(), 9);
  EXPECT_EQ(Pane(ID_INDICATOR_FILTERING), " Filtering: OFF ");
  // Cancel does nothing.
  Text()->OnSelectFilters();
  EXPECT_EQ(Text()->GetLineCount(), 9);
}

// A copy of `size` bytes: three seconds' records, then a filler line.
std::string RawOfCopySize(size_t size) {
  std::string head = "(6553F100.0-1:m,1,\"A\") first\n(6553F101.0-1:m,2,\"A\") second\n(6553F102.0-1:m,3,\"A\") third\n";
  logscope::LineConverter conv;
  size_t copy = 0;
  std::string dated;
  for (const char* l : {"(6553F100.0-1:m,1,\"A\") first", "(6553F101.0-1:m,2,\"A\") second", "(6553F102.0-1:m,3,\"A\") third"}) {
    conv.Convert(l, &dated);
    copy += dated.size() + 2;
  }
  return head + std::string(size - copy - 2, 'f') + "\n";
}

TEST_F(LogscopeAppTest, TheSizeLimitAtItsEdge) {
  ASSERT_TRUE(Start({Raw("edge.log", RawOfCopySize(3000000))}));
  EXPECT_FALSE(Text()->m_segmentMode);
  EXPECT_EQ(Text()->Text().size(), 3000000u);
  EXPECT_TRUE(m_ui.Unscripted().empty());

  // One byte more asks for a segment; cancelled, the whole copy in normal mode.
  EXPECT_TRUE(Doc()->OnOpenDocument(Raw("over.log", RawOfCopySize(3000001)).c_str()));
  EXPECT_EQ(m_ui.Unscripted(), std::vector<UINT>{IDD_LOG_SELECTION});
  EXPECT_FALSE(Text()->m_segmentMode);
  EXPECT_EQ(Text()->Text().size(), 3000001u);
  EXPECT_EQ(Pane(ID_INDICATOR_AUTOSCROLL), " Auto Scroll: ON ");
}

TEST_F(LogscopeAppTest, SegmentsChosenAtOpeningAndChanged) {
  m_ui.OnDialog(IDD_LOG_SELECTION, [&](CDialog& d) {
    auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_STAMP_LIST));
    ASSERT_EQ(list->GetCount(), 3);
    CString latest;
    list->GetText(0, latest);
    EXPECT_EQ(latest, "Tuesday, November 14, 2023, 22:13:22");
    list->SetSel(0);
    m_ui.Click(d, IDOK);  // one entry: nothing happens
    EXPECT_TRUE(d.IsWindowVisible());
    list->SetSel(2);      // the first and the last second
    m_ui.Click(d, IDOK);
  });
  ASSERT_TRUE(Start({Raw("big.log", RawOfCopySize(3500000))}));
  ASSERT_TRUE(Text()->m_segmentMode);
  // From the first line up to the last second's first line, plus at most one read.
  int64_t lastStamp = Doc()->m_index.positions.at("Tuesday, November 14, 2023, 22:13:22");
  EXPECT_EQ(Text()->m_segmentStart, 0);
  EXPECT_EQ(Text()->m_segmentEnd, lastStamp);
  EXPECT_GT(int64_t(Text()->Text().size()), lastStamp);
  EXPECT_LE(int64_t(Text()->Text().size()), lastStamp + int64_t(CLogView::kStreamRead) + 1);
  EXPECT_EQ(Pane(ID_INDICATOR_AUTOSCROLL), " Auto Scroll: OFF ");
  // In segment mode the tree does not scroll the text.
  Text()->LineScroll(2);
  Doc()->UpdateViews("m \"A\"", 1, 1);
  EXPECT_EQ(Text()->GetFirstVisibleLine(), 2);

  // Change Data View with the last second as one end: to the end of the file.
  m_ui.OnDialog(IDD_LOG_SELECTION, [&](CDialog& d) {
    auto* list = static_cast<CListBox*>(d.GetDlgItem(IDC_STAMP_LIST));
    list->SetSel(0);
    list->SetSel(1);
    m_ui.Click(d, IDOK);
  });
  Text()->OnChangeDataView();
  int64_t second = Doc()->m_index.positions.at("Tuesday, November 14, 2023, 22:13:21");
  uint64_t size = 0;
  platform::GetFileSize(Doc()->m_documentPath, size);
  EXPECT_EQ(int64_t(Text()->Text().size()), int64_t(size) - second);
  // The stored segment stays what was chosen at opening.
  EXPECT_EQ(Text()->m_segmentEnd, lastStamp);
}

}  // namespace
