/*
 * Starts logscope: one single-document template ties the log document, main frame and log view
 * together, the command line is parsed, a status text is written to the status file, and that file
 * is opened as the document before the document opens the named log. File Open later reuses that
 * same document.
 */
#include "diagnostics/logscope/logscope_app.h"

#include <cstring>

#include "diagnostics/logscope/dialogs.h"
#include "diagnostics/logscope/log_doc.h"
#include "diagnostics/logscope/log_view.h"
#include "diagnostics/logscope/main_frame.h"
#include "framework/commdlg.h"
#include "platform/file.h"

BEGIN_MESSAGE_MAP(CLogscopeApp, CWinApp)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
END_MESSAGE_MAP()

void CLogCommandLineInfo::ParseParam(const char* param, BOOL flag, BOOL last) {
  // The framework has stripped the leading "/" and marked it a flag; if a "/" remains, as in
  // "var/log/agent.log", the slash goes back and it is parsed as the file name. "/x" stays a flag.
  if (flag && param[0] != '\0' && std::strchr(param, '/')) {
    CCommandLineInfo::ParseParam(CString("/") + param, FALSE, last);
    return;
  }
  CCommandLineInfo::ParseParam(param, flag, last);
}

const char* CLogscopeApp::StatusTextFor(const CString& fileName) {
  // Any non-empty name gets one of two texts, chosen by whether the file exists.
  if (fileName.IsEmpty()) return kNoFileText;
  return platform::FileExists(fileName.GetString()) ? kProcessingFileText : kFileNotFoundText;
}

BOOL CLogscopeApp::InitInstance() {
  vx::SetResourceModule(LogscopeResources());
  // OLE, the control container and shell registration have nothing to do here.
  AfxEnableControlContainer();
  Enable3dControls();
  m_template = new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CLogDoc), RUNTIME_CLASS(CMainFrame),
                                      RUNTIME_CLASS(CLogView));
  AddDocTemplate(m_template);

  CLogCommandLineInfo info;
  ParseCommandLine(info);
  m_statusText = StatusTextFor(info.m_strFileName);
  WriteStatusFile(m_statusText.GetString());

  // The window shows the status first; the one document then takes the named log.
  m_doc = static_cast<CLogDoc*>(m_template->OpenDocumentFile(kStatusFileName, TRUE));
  if (!m_doc) return FALSE;
  m_pMainWnd = static_cast<CWnd*>(m_doc->LogView()->GetParentFrame());
  // A false return from opening the named log ends start-up.
  if (!info.m_strFileName.IsEmpty() && !m_doc->OnOpenDocument(info.m_strFileName.GetString())) return FALSE;
  return TRUE;
}

void CLogscopeApp::OnAppAbout() {
  CAboutDlg about;
  about.DoModal();
}

void CLogscopeApp::OnFileOpen() {
  CFileDialog dlg(TRUE, ".log", nullptr, 0, "Log Files (*.log)|*.log||");
  // Cancelling, or having no document yet, leaves everything unchanged.
  if (dlg.DoModal() != IDOK || !m_doc) return;
  m_doc->OnOpenDocument(dlg.GetPathName().GetString());
}
