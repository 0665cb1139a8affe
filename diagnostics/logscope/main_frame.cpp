#include "diagnostics/logscope/main_frame.h"

#include "diagnostics/logscope/data_view.h"
#include "diagnostics/logscope/log_view.h"
#include "diagnostics/logscope/tree_view.h"

namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_TREE, ID_INDICATOR_FILTERING, ID_INDICATOR_AUTOSCROLL};

// Pane ids of the views, in the order the frame makes them.
constexpr UINT kTreePane = AFX_IDW_PANE_FIRST;
constexpr UINT kListPane = AFX_IDW_PANE_FIRST + 1;
constexpr UINT kLogPane = AFX_IDW_PANE_FIRST + 2;

template <typename View>
View* MakeView(const CRuntimeClass* viewClass, CFrameWnd* frame, CCreateContext* ctx, UINT id) {
  auto* v = static_cast<View*>(viewClass->CreateObject());
  CREATESTRUCT cs;
  cs.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
  v->PreCreateWindow(cs);
  v->CreateKind(v->ViewKind(), cs.style, "", frame, id);
  if (ctx && ctx->m_pCurrentDoc) ctx->m_pCurrentDoc->AddView(v);
  v->SendMessage(WM_CREATE, 0, LPARAM(&cs));
  return v;
}

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT) {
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

// The tree and the list above, the text below; the text is the active view.
BOOL CMainFrame::OnCreateClient(CCreateContext* ctx) {
  m_treeView = MakeView<CEETreeView>(RUNTIME_CLASS(CEETreeView), this, ctx, kTreePane);
  m_dataView = MakeView<CEEDataView>(RUNTIME_CLASS(CEEDataView), this, ctx, kListPane);
  m_logView = MakeView<CLogView>(RUNTIME_CLASS(CLogView), this, ctx, kLogPane);
  m_pViewActive = m_logView;  // the frame's initial update reaches it
  m_treeView->OnInitialUpdate();
  m_dataView->OnInitialUpdate();
  UpdatePanes();
  return TRUE;
}

void CMainFrame::UpdatePanes() {
  if (!m_wndStatusBar.m_hWnd) return;
  if (m_treeView)
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_TREE), m_treeView->TreePaneText());
  if (m_logView) {
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_FILTERING),
                               m_logView->m_filtering ? kFilteringOnText : kFilteringOffText);
    bool autoScroll = !m_logView->m_segmentMode && !m_logView->m_filtering;
    m_wndStatusBar.SetPaneText(m_wndStatusBar.CommandToIndex(ID_INDICATOR_AUTOSCROLL),
                               autoScroll ? kAutoScrollOnText : kAutoScrollOffText);
  }
}
