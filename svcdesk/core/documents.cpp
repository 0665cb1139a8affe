/*
 * Registers the remote dialog's layout and title string, and implements the documents. The local
 * document's new-document step discovers the install folders and fails the new document when they
 * cannot be found. The remote document first asks for a computer name, then runs only the
 * framework's base step, without discovery. A file-level flag, passed into discovery, skips the
 * portal server lookup.
 */
#include "svcdesk/core/documents.h"

#include "framework/resources.h"

namespace {

BOOL g_bSkipPortalServerLookup = FALSE;

const vx::ResourceRegistrar kDocumentResources(
    "svcdesk",
    {{IDS_REMOTE_TITLE, "Remote Computer: "}},
    {{IDD_REMOTE_SERVICES,
      "Manage Remote Services",
      {{vx::Ctl::Static, IDC_STATIC,
        "Key in the hostname of the PC whose services you want to view.  You must have administrator privileges on "
        "both your local PC and the remote machine as an attempt will be made to open the remote service control "
        "manager."},
       {vx::Ctl::Static, IDC_STATIC, "Remote Computer Name:"},
       {vx::Ctl::Edit, int(IDC_REMOTE_COMPUTER)},
       {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
       {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

void SetSkipPortalServerLookup(BOOL skip) { g_bSkipPortalServerLookup = skip; }
BOOL IsPortalServerLookupSkipped() { return g_bSkipPortalServerLookup; }

IMPLEMENT_DYNCREATE(CYcqConfigDoc, CDocument)

BOOL CYcqConfigDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return FALSE;
  SetTitle("Local Computer");
  // Discovery starts from default-constructed directories.
  m_dirs = InstallDirectories();
  if (!DiscoverInstallDirectories(m_dirs, IsPortalServerLookupSkipped())) {
    AfxMessageBox("Unable to Locate Required Varnix Directories");
    return FALSE;
  }
  return TRUE;
}

IMPLEMENT_DYNCREATE(CRemoteMachineDoc, CYcqConfigDoc)

BEGIN_MESSAGE_MAP(CRemoteMachineDoc, CYcqConfigDoc)
ON_COMMAND(ID_CLOSE_VIEW, OnCloseView)
END_MESSAGE_MAP()

BOOL CRemoteMachineDoc::OnNewDocument() {
  CRemoteServicesDialog dlg;
  // A cancelled dialog leaves the name empty, and the document still opens, titled with the
  // IDS_REMOTE_TITLE text alone.
  m_strComputer = dlg.DoModal() == IDOK ? dlg.m_strComputer : CString();
  // The base step skips CYcqConfigDoc's discovery, so m_dirs keeps its defaults for a remote
  // document.
  if (!OnNewDocumentBase()) return FALSE;
  CString title;
  title.LoadString(IDS_REMOTE_TITLE);
  SetTitle(title + m_strComputer);
  return TRUE;
}

void CRemoteMachineDoc::OnCloseView() {
  // The next MDI child is activated before this document closes; with no MDI main frame, the
  // document just closes.
  if (auto* frame = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd())) frame->MDINext();
  OnCloseDocument();
}

void CRemoteServicesDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_REMOTE_COMPUTER, m_strComputer);
  DDV_MaxChars(pDX, m_strComputer, 255);
}
