/*
 * Sets up the application object and chooses between a batch run and the window. InitInstance
 * installs the component creators and dialog hooks, then parses the batch command line. It checks
 * the user's groups, opens the batch log and hands any operations to RunBatch. If the run goes on
 * to the window, it registers two MDI templates, loads the main frame and copies the start-all
 * choice onto it. ExitInstance saves the server-mode state and turns an init or batch failure into
 * exit code 1. Ctrl+C clears the main frame's busy flag, which the service worker polls between
 * rows.
 */
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/servers/hsv_object.h"
#include "svcdesk/servers/seed_program_hooks.h"
#include "svcdesk/servers/vpqs_program_hooks.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/components/dialogs/agent_connection_dialogs.h"
#include "svcdesk/core/app/batch_dialogs.h"
#include "svcdesk/servers/partition_dialogs.h"
#include "svcdesk/servers/protocol_dialogs.h"

#include "framework/ui_backend.h"
#include "platform/system.h"
#include "platform/winsock.h"
#include "svcdesk/core/about/about_dlg.h"
#include "svcdesk/core/app/batch_log.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/view/qmg_view.h"

namespace {

// Registers the texts behind the resource IDs under the "svcdesk" module, so LoadString and
// AfxMessageBox with an ID find them; the IDR_YCQCONFIG entry is the document template's
// newline-separated string.
const vx::ResourceRegistrar kAppResources(
    "svcdesk",
    {{IDS_GUEST_REQUIRED, "Manage Varnix Services requires at least Guest user privileges. Program aborted."},
     {IDS_PORTAL_SERVER_CAPTION, "VPQ Server Configuration"},
     {IDS_NO_PORTAL_DATA, "No VarnixNet Portal data exists on this machine."},
     {IDS_NO_PORTAL_SERVER_DATA, "No VarnixNet Portal Server data exists on this machine."},
     {IDS_SEED_HSV, "Seed HSV"},
     {IDS_AGENT_DEFAULTS_TITLE, "Configuration Defaults for Connecting to a HSV"},
     {ID_INDICATOR_CAPS, "CAP"},
     {IDR_YCQCONFIG, "\nconfig\ncfg\n\n\nYcqconfig.Document\nYcqconfig Document"}});

// Two banner lines are written to the log at each start, ahead of the start time line.
constexpr const char kBannerLine1[] = "\n**********************************************\n";
constexpr const char kBannerLine2[] = "**********************************************\n\n";
// Virtual-key code of the letter C, compared with WM_KEYDOWN's wParam in PreTranslateMessage.
constexpr UINT VK_C = 0x43;

}  // namespace

// ID_NEXT_VIEW gets only an update handler here; its enabling follows whether the remote template
// has an open document.
BEGIN_MESSAGE_MAP(CServiceManagerApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_OPEN_REMOTE_VIEW, OnOpenRemoteView)
ON_UPDATE_COMMAND_UI(ID_NEXT_VIEW, OnUpdateNextView)
ON_COMMAND(ID_RECYCLE, OnRecycle)
ON_UPDATE_COMMAND_UI(ID_RECYCLE, OnUpdateRecycle)
END_MESSAGE_MAP()

CServiceManagerApp* GetServiceManagerApp() { return dynamic_cast<CServiceManagerApp*>(AfxGetApp()); }

CServiceManagerApp::CServiceManagerApp() : CWinApp("svcdesk") {}

// The exit line is written before CloseBatchLog so that it still reaches the log file.
CServiceManagerApp::~CServiceManagerApp() {
  WriteLogLine(FormatLogTime("Exiting Manage Varnix Services Program on: %A, %B %d, %Y, %H:%M\n\n"));
  CloseBatchLog();
}

// Keeps the member read by IsSilent and the global g_bSilent in step.
void CServiceManagerApp::SetSilent(BOOL silent) {
  m_bSilent = silent;
  g_bSilent = silent;
}

BOOL CServiceManagerApp::InitInstance() {
  // The creators must be installed before the batch steps or any document builds components
  // through the factory.
  InstallHsvComponentCreator();  // the factory builds management-server objects from here on
  InstallSeedingHooks();
  InstallPortalServerHooks();
  InstallAgentComponentCreator();  // and agent objects
  InstallClientComponentCreator();   // the portal's browser client
  InstallJavaAppComponentCreator();  // and its Java applications
  {
    // The agents' connection chain answers the batch defaults step (-dD, -dDNS); its "?" and
    // "Modify" open the server configuration's dialogs.
    BatchDialogHooks hooks = GetBatchDialogHooks();
    // The hook's result is the dialog's DoModal return code.
    hooks.agentDefaults = [](CConnectionSettings& s, const CString& title, BOOL secondaryAllowed) {
      return CAgentProtocolsDialog(TRUE, title, &s, FALSE, secondaryAllowed, nullptr).DoModal();
    };
    SetBatchDialogHooks(hooks);
    SetAgentHelperDialogs({[](CWnd* parent) { CPortPoolInfoDialog(parent).DoModal(); },
                           [](const CString& file, CWnd* parent) { CPartitionFileDialog(file, parent).DoModal(); }});
  }
  CString title;
  CBatchCommandLineInfo info;
  // The batch parse fills the operations, operands, log file and start-all choice used below.
  ParseCommandLine(info);

  // A portal launch (first operation BATCH_OP_START_VPQ) skips the user-group check below.
  if (info.m_operations.GetSize() > 0 && info.m_operations[0] == BATCH_OP_START_VPQ) m_bPortalLaunchMode = TRUE;
  if (!m_bPortalLaunchMode && !CheckUserGroups()) {
    AfxMessageBox(IDS_GUEST_REQUIRED, MB_OK | MB_ICONSTOP);
    // m_bInitFailed makes ExitInstance return 1 whatever CWinApp reports.
    m_bInitFailed = TRUE;
    return FALSE;
  }
  AfxEnableControlContainer();
  Enable3dControls();
  platform::WSADATA wsa{};
  // Asks for Winsock 1.1; the result is not checked.
  platform::WSAStartup(0x0101, &wsa);
  SetRegistryKey("Varnix");
  LoadStdProfileSettings(4);

  // The log is opened before the sink and banners are set up, so both write into the file.
  if (!info.m_strLogFile.IsEmpty()) OpenBatchLog(info.m_strLogFile);
  // Message boxes nobody answers (a batch run) take their default and go to the log.
  vx::ui::SetMessageBoxSink([](const vx::ui::MessageBoxReport& r) {
    // Only boxes closed by their default answer are logged, each followed by a blank line.
    if (r.byDefault) WriteLogLine(r.request.text + "\n\n");
  });
  WriteLogLine(kBannerLine1);
  WriteLogLine(kBannerLine2);
  WriteLogLine(FormatLogTime("Starting Manage Varnix Services Program on: %A, %B %d, %Y, %H:%M\n\n"));

  g_bServerMode = LoadServerModeState();

  CDWordArray& ops = info.m_operations;
  // A lone option A sets the skip flag on the app and globally, then empties operations and
  // operands. With no operations left, start-up goes straight on to the window.
  if (ops.GetSize() == 1 && ops[0] == BATCH_OP_OPTION_A) {
    m_bSkipPortalServerLookup = TRUE;
    SetSkipPortalServerLookup(TRUE);
    ops.RemoveAll();
    info.m_operands.RemoveAll();
  }

  // EndFalse marks init as failed and returns FALSE, and EndRun returns FALSE without that mark.
  // EndTrue returns TRUE, and only ContinueToWindow falls through to the window.
  if (ops.GetSize() > 0) {
    BatchOutcome outcome = RunBatch(info);
    if (outcome == BatchOutcome::EndFalse) m_bInitFailed = TRUE;
    if (outcome != BatchOutcome::ContinueToWindow) return outcome == BatchOutcome::EndTrue;
  }

  WriteLogLine("Executing Manage Varnix Services Program in interactive mode\n\n");
  // Order matters: NthTemplate(*this, 1) finds the remote template because it is registered
  // second.
  AddDocTemplate(new CMultiDocTemplate(IDR_YCQCONFIG, &CYcqConfigDoc::classCYcqConfigDoc,
                                       &CChildFrame::classCChildFrame, &CQMGView::classCQMGView));
  AddDocTemplate(new CMultiDocTemplate(IDR_REMOTE, &CRemoteMachineDoc::classCRemoteMachineDoc,
                                       &CChildFrame::classCChildFrame, &CQMGRemoteView::classCQMGRemoteView));

  auto* frame = new CMainFrame;
  // The frame is deleted here because it is not yet held by m_pMainWnd.
  if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
    delete frame;
    m_bInitFailed = TRUE;
    return FALSE;
  }
  m_pMainWnd = frame;
  // With BATCH_START_ALL the frame starts everything, and with BATCH_START_LISTED it copies each
  // listed entry into its own list.
  if (info.m_bStartAll) {
    if (info.m_nStartMode == BATCH_START_ALL) {
      frame->m_bStartAll = TRUE;
    } else if (info.m_nStartMode == BATCH_START_LISTED) {
      frame->m_bStartListed = TRUE;
      for (POSITION pos = info.m_startList.GetHeadPosition(); pos;) frame->m_startList.AddTail(info.m_startList.GetNext(pos));
    }
  }

  // A second, plain parse gives ProcessShellCommand a standard CCommandLineInfo rather than the
  // batch one.
  CCommandLineInfo plain;
  ParseCommandLine(plain);
  if (!ProcessShellCommand(plain)) {
    m_bInitFailed = TRUE;
    return FALSE;
  }
  frame->ShowWindow(m_nCmdShow);
  frame->UpdateWindow();
  // The caption is loaded only in server mode; otherwise the window text is set to an empty
  // string.
  if (g_bServerMode) title.LoadString(IDS_HSV_MODE_CAPTION);
  frame->SetWindowText(title);
  return TRUE;
}

int CServiceManagerApp::ExitInstance() {
  SaveServerModeStateAtExit(m_bBatchMode);
  // A window run without a display ends with its frame still open.
  if (m_pMainWnd) m_pMainWnd->DestroyWindow();
  int code = CWinApp::ExitInstance();
  // Any init or batch failure forces exit code 1; otherwise CWinApp's code is returned.
  if (m_bInitFailed || m_bBatchFailed) return 1;
  return code;
}

BOOL CServiceManagerApp::PreTranslateMessage(MSG* msg) {
  // The high bit of GetKeyState means Ctrl is held down while C is pressed.
  if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_C && (GetKeyState(VK_CONTROL) & 0x8000)) {
    CWnd* main = AfxGetThread() ? AfxGetThread()->GetMainWnd() : nullptr;
    // The cast happens only when the main window's runtime class name is "CMainFrame"; the message
    // then still goes on to CWinApp.
    if (main && main->GetRuntimeClass() && CString(main->GetRuntimeClass()->m_lpszClassName) == "CMainFrame")
      static_cast<CMainFrame*>(main)->SetBusy(FALSE, "");
  }
  return CWinApp::PreTranslateMessage(msg);
}

// Both arguments are ignored. The help page sits in a "webhelp" folder beside the help file path,
// or beside the program when that path is empty. For example, "dir\prog.exe" gives
// "dir\webhelp\svcdesk.htm". A path with no backslash is used whole as the folder.
void CServiceManagerApp::WinHelp(DWORD_PTR, UINT) {
  CString path = m_pszHelpFilePath.IsEmpty() ? GetProgramPath() : m_pszHelpFilePath;
  int slash = path.ReverseFind('\\');
  CString folder = (slash >= 0 ? path.Left(slash) : path) + "\\webhelp";
  platform::OpenInBrowser((folder + "\\svcdesk.htm").str());
}

void CServiceManagerApp::OnAppAbout() {
  CAboutDlg dlg;
  dlg.DoModal();
}

// Steps through the templates up to index n. With two templates and n = 1, the first pass takes
// the first template and the second pass takes the second, leaving pos null; the second template
// is returned.
static CDocTemplate* NthTemplate(const CWinApp& app, int n) {
  POSITION pos = app.GetFirstDocTemplatePosition();
  CDocTemplate* t = nullptr;
  for (int i = 0; i <= n && pos; ++i) t = app.GetNextDocTemplate(pos);
  return pos || n == 0 || t ? t : nullptr;
}

void CServiceManagerApp::OnUpdateNextView(CCmdUI* cmdUI) {
  CDocTemplate* remote = NthTemplate(*this, 1);
  // Enabled only when the remote template has at least one open document.
  cmdUI->Enable(remote && remote->GetFirstDocPosition() != nullptr);
}

// Opens a new, unnamed remote document. It is kept and its frame activated only if it has a
// computer name and its view holds components; otherwise it is closed at once.
void CServiceManagerApp::OnOpenRemoteView() {
  CWaitCursor wait;
  CDocTemplate* remote = NthTemplate(*this, 1);
  if (!remote) return;
  auto* doc = dynamic_cast<CRemoteMachineDoc*>(remote->OpenDocumentFile(nullptr, TRUE));
  if (!doc) return;
  POSITION pos = doc->GetFirstViewPosition();
  auto* view = pos ? dynamic_cast<CQMGView*>(doc->GetNextView(pos)) : nullptr;
  auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
  // MDINext runs whether or not the new document is kept.
  if (frame) frame->MDINext();
  if (view && !doc->m_strComputer.IsEmpty() && view->GetComponents().GetSize() > 0) {
    if (frame) frame->MDIActivate(view->GetParentFrame());
  } else {
    doc->OnCloseDocument();
  }
}
