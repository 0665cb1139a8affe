// Services on the Windows 9x family: a service is a value under the run-services key whose
// starter command line runs the program through ycqstart95, with the program's recorded
// path under the maker's own key; its state is whether a process runs that program.
//
//   HKLM\Software\Microsoft\Windows\CurrentVersion\RunServices   <name> = "..\ycqstart95.exe" "<program>" args [-NOAUTO]
//   HKLM\Software\Varnix\Install\Services                        <name> = recorded path
//
// The registration library links these same routines. Only the local computer is known. On this platform a program path is compared with a
// running process by the native file both stand for (a Windows path maps through the
// computer root; "x.exe" may be the built program "x").
#pragma once

#include "framework/cstring.h"
#include "svcdesk/core/svchandle/service_handle.h"

constexpr const char* kRunServicesKey = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
constexpr const char* kInstallServicesKey = "Software\\Varnix\\Install\\Services";
constexpr DWORD kNoProcess = 0xFFFFFFFFu;

class CWin95ServiceHandle : public CServiceHandle {
 public:
  CWin95ServiceHandle(DWORD processId, CString programPath, CString serviceName, CString recordedPath,
                      CString stateText, CString commandLine);
  ~CWin95ServiceHandle() override = default;

  void SetStateText(CString text) override;
  CString GetStateText() override;
  CString GetDisplayName() override;
  CString GetServiceName() override;
  BOOL Stop() override;
  BOOL IsStarted() override;
  BOOL IsStopped() override;
  BOOL GetStartType(DWORD& type) override;
  CString GetStartTypeText() override;
  BOOL SetStartType(DWORD type) override;
  CString GetExecutableName() override;
  CString GetExecutablePath() override;
  CString GetMachineName() override;
  void RefreshState() override;
  BOOL SetLogOnAccount(CString account, CString password) override;

  // What the component object's start works with.
  DWORD GetProcessId() const { return m_dwProcessId; }
  void SetProcessId(DWORD pid) { m_dwProcessId = pid; }
  CString GetProgramCommandLine() const { return m_strCommandLine; }
  CString GetStarterCommandLine() const { return m_strStarterCommandLine; }
  void SetStarterCommandLine(CString text) { m_strStarterCommandLine = std::move(text); }

 private:
  DWORD m_dwProcessId;
  CString m_strProgramPath;
  CString m_strState;
  CString m_strServiceName;
  CString m_strCommandLine;
  CString m_strRecordedPath;
  CString m_strStartedText;
  CString m_strStoppedText;
  CString m_strStarterCommandLine;
};

// A starter command line read by the rules every routine here shares.
struct CStarterCommandLine {
  BOOL bIsService = FALSE;  // holds the starter's name
  CString strProgramPath;   // upper case, without quotes
  CString strCommandLine;   // quoted program and arguments, stored case, without -NOAUTO
};
CStarterCommandLine ParseStarterCommandLine(CString value);

BOOL RegisterWin95Service(CString serviceName, CString recordedPath, CString starterCommandLine);
// Registers a service for a binary path "<folder>\<program> args" (a program path with blanks
// comes quoted): the starter of the program's folder runs the program, with -NOAUTO unless
// it starts automatically; the label is recorded. FALSE when the program has no folder.
BOOL BuildStarterCommandLine(CString serviceName, CString label, CString binaryPath, BOOL autoStart);
// Stops the process unless it is kNoProcess, then deletes both values of the service.
// TRUE when at least one value was deleted.
BOOL UnregisterWin95Service(CString serviceName, DWORD processId);
BOOL RegisterAsServiceProcess(DWORD processId);
BOOL UnregisterServiceProcess(DWORD processId);
DWORD FindWin95ServiceProcess(CString serviceName);
BOOL EnumWin95Services(CServiceHandle** handles, int* count);
CWin95ServiceHandle* OpenWin95ServiceHandle(CString serviceName);
BOOL StopWin95Service(DWORD processId);
// Priority letter "h" high, "i" idle, "n" normal. The id of the started program, or -1.
DWORD StartWin95ServiceProcess(CString commandLine, CString priority, BOOL newConsole);
