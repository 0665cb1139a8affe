/*
 * Builds logscope's main window and keeps its status panes current. OnCreate adds a flat, dockable
 * toolbar and a status bar whose panes follow kIndicators. OnCreateClient splits the client area
 * into two rows, splits the upper row again into the tree view and the routine list, puts the log
 * view below, and keeps raw pointers to all three views. UpdatePanes reads those views' state
 * (tree building, filtering, segment mode) and writes the matching status texts.
 */
#include "diagnostics/logscope/main_frame.h"

#include "diagnostics/logscope/data_view.h"
#include "diagnostics/logscope/log_view.h"
#include "diagnostics/logscope/tree_view.h"

namespace {

// The order here is the order of the status bar's panes; the separator takes the message text, and
// UpdatePanes finds the three indicator panes by command id through CommandToIndex.
const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_TREE, ID_INDICATOR_FILTERING, ID_INDICATOR_AUTOSCROLL};

// The least height of the upper row.
constexpr int kMinUpperHeight = 50;
// The client size used while the frame has none yet (headless).
constexpr int kDefaultWidth = 900, kDefaultHeight = 600;

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT) {
  // If either bar cannot be created, OnCreate returns -1, which fails the creation of the frame
  // window.
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP) ||
      !m_wndToolBar.LoadToolBar(IDR_MAINFRAME))
    return -1;
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(kIndicators, int(std::size(kIndicators))))
    return -1;
  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  return 0;
}

// The tree and the list side by side above, the text below; the text is the active view.
BOOL CMainFrame::OnCreateClient(CCreateContext* ctx) {
  CRect client;
  GetClientRect(&client);
  // A frame with no client size yet uses 900 by 600. With those numbers the upper row starts 300
  // high, the tree 300 wide and the list 600 wide.
  int w = client.Width() > 0 ? client.Width() : kDefaultWidth;
  int h = client.Height() > 0 ? client.Height() : kDefaultHeight;
  if (!m_wndSplitter.CreateStatic(this, 2, 1)) return FALSE;
  // The inner splitter is created inside the outer splitter's upper pane, with that pane's id, so
  // it fills row 0 while the log view takes row 1.
  if (!m_wndInnerSplitter.CreateStatic(&m_wndSplitter, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                       UINT(m_wndSplitter.IdFromRowCol(0, 0))))
    return FALSE;
  if (!m_wndSplitter.CreateView(1, 0, RUNTIME_CLASS(CLogView), CSize(w, h / 2), ctx)) return FALSE;
  // The upper row gets half the height and is never made lower than 50 pixels.
  m_wndSplitter.SetRowInfo(0, h / 2, kMinUpperHeight);
  if (!m_wndInnerSplitter.CreateView(0, 0, RUNTIME_CLASS(CEETreeView), CSize(w / 3, h / 2), ctx) ||
      !m_wndInnerSplitter.CreateView(0, 1, RUNTIME_CLASS(CEEDataView), CSize(2 * w / 3, h / 2), ctx))
    return FALSE;
  m_treeView = static_cast<CEETreeView*>(m_wndInnerSplitter.GetPane(0, 0));
  m_dataView = static_cast<CEEDataView*>(m_wndInnerSplitter.GetPane(0, 1));
  m_logView = static_cast<CLogView*>(m_wndSplitter.GetPane(1, 0));
  m_pViewActive = m_logView;  // the frame's initial update reaches it
  // The tree and the list receive no initial update from the frame, so it is called here; the tree
  // view creates its image list in it.
  m_treeView->OnInitialUpdate();
  m_dataView->OnInitialUpdate();
  UpdatePanes();
  return TRUE;
}

void CMainFrame::UpdatePanes() {
  // Returns early while the status bar has no window yet, so the views may call this before the
  // bars exist.
  if (!m_wndStatusBar.m_hWnd) return;
  if (m_treeView)
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_TREE), m_treeView->TreePaneText());
  if (m_logView) {
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_FILTERING),
                               m_logView->m_filtering ? kFilteringOnText : kFilteringOffText);
    // Auto scroll reads ON only when the log view is neither in segment mode nor filtering.
    bool autoScroll = !m_logView->m_segmentMode && !m_logView->m_filtering;
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_AUTOSCROLL),
                               autoScroll ? kAutoScrollOnText : kAutoScrollOffText);
  }
}
