// The window side's documents and frames: the local computer (whose document finds the
// install folders), another computer (named in a dialog), the main frame with its busy
// display, and the child frames that always show maximized.
#pragma once

#include <atomic>

#include "framework/afxwin.h"
#include "svcdesk/core/install_dirs.h"

constexpr UINT IDD_REMOTE_SERVICES = 149;
constexpr UINT IDC_REMOTE_COMPUTER = 2160;
constexpr UINT IDS_HSV_MODE_CAPTION = 33083;
constexpr UINT IDS_REMOTE_TITLE = 33101;
constexpr UINT ID_INDICATOR_BUSY = 140;
constexpr UINT ID_NEXT_VIEW = 32699;
constexpr UINT ID_CLOSE_VIEW = 32697;

// The application's -a option alone: local documents do not look for the portal server.
void SetSkipPortalServerLookup(BOOL skip);
BOOL IsPortalServerLookupSkipped();

class CYcqConfigDoc : public CDocument {
  DECLARE_DYNCREATE(CYcqConfigDoc)
 public:
  BOOL OnNewDocument() override;

  CString GetQmgDirectory() const { return m_dirs.strQmg; }
  CString GetHsvDirectory() const { return m_dirs.strHsv; }
  CString GetWksDirectory() const { return m_dirs.strWks; }
  CString GetRzvDirectory() const { return m_dirs.strRzv; }
  CString GetVpqDirectory() const { return m_dirs.strVpq; }
  CString GetVpqsDirectory() const { return m_dirs.strVpqs; }
  CString GetProgramDirectory() const { return m_dirs.strProgram; }
  CString GetCommonBinDirectory() const { return m_dirs.strCommonBin; }
  CString GetLdapBinDirectory() const { return m_dirs.strLdapBin; }
  CString GetBrwDirectory() const { return m_dirs.strBrw; }
  CString GetToolkitBinDirectory() const { return m_dirs.strToolkitBin; }
  CString GetMgmtBinDirectory() const { return m_dirs.strMgmtBin; }
  CString GetMsgeditBinDirectory() const { return m_dirs.strMsgeditBin; }
  BOOL IsHsvPresent() const { return m_dirs.bHsvPresent; }
  BOOL IsVpqsPresent() const { return m_dirs.bVpqsPresent; }

 protected:
  // The framework's own new-document step, without the folder discovery.
  BOOL OnNewDocumentBase() { return CDocument::OnNewDocument(); }
  InstallDirectories m_dirs;
};

class CRemoteMachineDoc : public CYcqConfigDoc {
  DECLARE_DYNCREATE(CRemoteMachineDoc)
 public:
  BOOL OnNewDocument() override;
  void OnCloseView();

  CString m_strComputer;

 protected:
  DECLARE_MESSAGE_MAP()
};

class CRemoteServicesDialog : public CDialog {
 public:
  explicit CRemoteServicesDialog(CWnd* parent = nullptr) : CDialog(IDD_REMOTE_SERVICES, parent) {}
  CString m_strComputer;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CMainFrame : public CMDIFrameWnd {
  DECLARE_DYNCREATE(CMainFrame)
 public:
  CMainFrame() = default;
  void SetStatusText(const CString& text);
  void SetBusy(BOOL busy, const CString& text);
  int OnCreate(LPCREATESTRUCT cs);
  void OnUpdateBusyPane(CCmdUI* cmdUI);
  void OnNextView();
  void OnSize(UINT type, int cx, int cy);

  // Read by the service worker after each row; Ctrl+C clears it from the window's thread.
  std::atomic<BOOL> m_bBusy{FALSE};
  CString m_strBusyText;
  BOOL m_bStartAll = FALSE;
  BOOL m_bStartListed = FALSE;
  CStringList m_startList;
  CStatusBar m_wndStatusBar;
  CToolBar m_wndToolBar;

 protected:
  DECLARE_MESSAGE_MAP()
};

class CChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(CChildFrame)
 public:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  void ActivateFrame(int cmdShow = -1) override;
  void OnMDIActivate(BOOL activate, CWnd* activated, CWnd* deactivated) override;
};
