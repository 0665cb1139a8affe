// The configuration manager's MDI frame, with its tool bar and busy pane, and the child
// frame that shows each computer's view maximised.
#include "framework/resources.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/documents.h"

namespace {

// The padded busy text is the indicator's string, so its length sets the busy pane's width.
const vx::ResourceRegistrar kFrameResources(
    "svcdesk",
    {{IDS_HSV_MODE_CAPTION, "Manage Varnix Services - HSV Mode"},
     {ID_INDICATOR_BUSY, "                                                              Service is starting..."},
     {128, "Manage Varnix Services"}},
    {});

}  // namespace

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_UPDATE_COMMAND_UI(ID_INDICATOR_BUSY, OnUpdateBusyPane)
ON_COMMAND(ID_NEXT_VIEW, OnNextView)
ON_WM_SIZE()
END_MESSAGE_MAP()

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
  if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
  if (!m_wndToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP) || !m_wndToolBar.LoadToolBar(128))
    return -1;
  m_wndToolBar.SetBarStyle(m_wndToolBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  m_wndToolBar.EnableDocking(CBRS_ALIGN_ANY);
  EnableDocking(CBRS_ALIGN_ANY);
  DockControlBar(&m_wndToolBar);
  // The message pane, which SetStatusText writes, then the busy pane and the caps-lock indicator.
  static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_BUSY, ID_INDICATOR_CAPS};
  if (!m_wndStatusBar.Create(this) || !m_wndStatusBar.SetIndicators(indicators, 3)) return -1;
  return 0;
}

void CMainFrame::SetStatusText(const CString& text) { m_wndStatusBar.SetPaneText(0, text); }

// Only stores the state; the pane shows it on its next update through OnUpdateBusyPane.
void CMainFrame::SetBusy(BOOL busy, const CString& text) {
  m_bBusy = busy;
  m_strBusyText = text;
}

void CMainFrame::OnUpdateBusyPane(CCmdUI* cmdUI) {
  cmdUI->Enable(TRUE);
  // When not busy the pane is blank, whatever text was last stored.
  cmdUI->SetText(m_bBusy ? m_strBusyText.GetString() : "");
}

void CMainFrame::OnNextView() { MDINext(); }

void CMainFrame::OnSize(UINT type, int cx, int cy) {
  CMDIFrameWnd::OnSize(type, cx, cy);
  // In server mode, every resize sets the HSV-mode caption on the frame again.
  if (g_bServerMode) {
    CString caption;
    caption.LoadString(IDS_HSV_MODE_CAPTION);
    SetWindowText(caption);
  }
}

IMPLEMENT_DYNCREATE(CChildFrame, CMDIChildWnd)

BOOL CChildFrame::PreCreateWindow(CREATESTRUCT& cs) {
  // The style is assigned, not added to, so the child frame has exactly these styles, maximised
  // and bordered.
  cs.style = WS_CHILD | WS_VISIBLE | WS_MAXIMIZE | WS_BORDER | FWS_ADDTOTITLE;
  return CMDIChildWnd::PreCreateWindow(cs);
}

// Whatever show command is passed, the frame is shown maximised.
void CChildFrame::ActivateFrame(int) { CMDIChildWnd::ActivateFrame(SW_SHOWMAXIMIZED); }

void CChildFrame::OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) {
  // Only the frame being activated is hidden and shown again maximised, before the base class
  // handles the activation.
  if (activate && activated == this) {
    ShowWindow(SW_HIDE);
    ShowWindow(SW_SHOWMAXIMIZED);
  }
  CMDIChildWnd::OnMDIActivate(activate, activated, deactivated);
}
