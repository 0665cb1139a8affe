// The application object of logscope: shows the status of the log named on the command
// line, then opens it.
//
//   logscope "C:\Logs\agent one.log"
#pragma once

#include "diagnostics/logscope/resource.h"

class CLogDoc;

// The standard parsing, with one addition for this platform: a native absolute path
// ("/var/log/agent.log") names the file instead of reading as a "/" flag.
class CLogCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const char* param, BOOL flag, BOOL last) override;
};

class CLogscopeApp : public CWinApp {
 public:
  CLogscopeApp() : CWinApp("logscope") {}
  BOOL InitInstance() override;
  void OnAppAbout();
  void OnFileOpen();

  // The status text for the file the command line names (empty: none).
  static const char* StatusTextFor(const CString& fileName);

  CSingleDocTemplate* m_template = nullptr;
  CLogDoc* m_doc = nullptr;
  CString m_statusText;

  DECLARE_MESSAGE_MAP()
};
