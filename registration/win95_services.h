// Services on the Windows 9x family, as the registration library applies them: a value under
// the run-services key whose command line runs the program through the starter program
// "ycqstart95.exe" of the program's folder, and the display label under the maker's key.
//
//   HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices   <name> = "<dir>\ycqstart95.exe" "<program>" args [-NOAUTO]
//   HKLM\Software\Varnix\Install\Services                        <name> = <label>
//
// The configuration manager's service layer keeps the same records; these routines are the
// registration library's own set until both share one.
#pragma once

#include "framework/cstring.h"

namespace inrg::win95 {

constexpr DWORD kNoProcess = 0xFFFFFFFFu;

// Non-zero on success; fails when the program has no folder.
int BuildStarterCommandLine(const CString& name, const CString& label, const CString& binaryPath, int autoStart);
// Non-zero when at least one of the two values was written.
int RegisterWin95Service(const CString& name, const CString& label, const CString& command);
// The id of the running program of the service, or kNoProcess.
DWORD FindWin95ServiceProcess(const CString& name);
// Stops the process (unless kNoProcess), then deletes both values; non-zero when a value was
// deleted or none was there.
int UnregisterWin95Service(const CString& name, DWORD processId);
// 1 when the process was closed or ended.
int StopWin95Service(DWORD processId);

}  // namespace inrg::win95
