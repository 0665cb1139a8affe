// Runs the [PostLaunch] sections of a template after configuration, and single programs,
// waiting for each to end.
//
//   CPostLaunchRunner runner;
//   runner.RunPostLaunch("YOE", "temp.ini", description);
//   DWORD code = runner.RunAndWait("\"C:\\Varnix\\Install\\ycqregbu.exe\" -backup");
#pragma once

#include "framework/afxwin.h"

namespace prompts_internal {
class TemplatePass;
}

class CPostLaunchRunner {
 public:
  CPostLaunchRunner();
  virtual ~CPostLaunchRunner();
  CPostLaunchRunner(const CPostLaunchRunner&) = delete;
  CPostLaunchRunner& operator=(const CPostLaunchRunner&) = delete;

  // Runs every [PostLaunch] section of the file; in batch mode nothing runs.
  void RunPostLaunch(CString productCode, CString file, CString description);
  // Starts the command line (split into arguments, no shell) and waits for its end: the
  // exit code, or the system error code when it cannot be started.
  DWORD RunAndWait(CString commandLine);
  BOOL RunPostLaunchSection(prompts_internal::TemplatePass& pass);

 protected:
  CString m_strDescription;
  CString m_strFileRead;
  BOOL m_bBatchMode;
  CString m_strUnused;
};
