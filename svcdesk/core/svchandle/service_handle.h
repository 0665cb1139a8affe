// The one service-control layer of the system: an abstract handle of one service and its
// implementation over the service control manager.
//
//   CNtServiceHandle* svc = OpenNtServiceHandle("", "YcqAgent");
//   if (svc && svc->StartAndWait(0, nullptr)) ...   // "Started"
//   svc->Stop();                                     // "Stopped"
//   delete svc;
//
// A handle caches its names and state text only; every operation opens the manager and the
// service anew and closes them before it returns. Waits go through platform::Sleep and
// GetTickCount, so a test's FakeClock decides how long they take.
#pragma once

#include "framework/collections.h"
#include "framework/cstring.h"
#include "platform/wintypes.h"

// State and start-type texts of the program's string table.
constexpr UINT IDS_SVC_STARTED = 33120;
constexpr UINT IDS_SVC_STOPPED = 33121;
constexpr UINT IDS_SVC_UNKNOWN = 33122;
constexpr UINT IDS_SVC_START_PENDING = 33123;
constexpr UINT IDS_SVC_STOP_PENDING = 33124;
constexpr UINT IDS_SVC_CONTINUE_PENDING = 33125;
constexpr UINT IDS_SVC_PAUSE_PENDING = 33126;
constexpr UINT IDS_SVC_PAUSED = 33127;
constexpr UINT IDS_SVC_AUTO = 33128;
constexpr UINT IDS_SVC_MANUAL = 33129;
constexpr UINT IDS_SVC_DISABLED = 33130;
constexpr UINT IDS_LOGON_CHANGED = 33107;
constexpr UINT IDS_LOGON_CHANGE_FAILED = 33108;
constexpr UINT IDS_LOGON_CAPTION = 33109;

// The English text of one of the ids above (empty for any other).
CString LoadServiceString(UINT id);

// How the layer speaks to the user (a failed start request, a log-on change): the program
// installs its message box; without one the layer stays silent. `caption` may be null
// (the program's name). Returns the answer.
using ServiceMessageBoxFn = int (*)(const char* text, const char* caption, UINT type);
void SetServiceMessageBox(ServiceMessageBoxFn fn);
int ServiceMessageBox(const char* text, const char* caption, UINT type);

class CServiceHandle {
 public:
  virtual ~CServiceHandle() = default;
  virtual void SetStateText(CString text) = 0;
  virtual CString GetStateText() = 0;
  virtual CString GetDisplayName() = 0;
  virtual CString GetServiceName() = 0;
  virtual BOOL Stop() = 0;
  virtual BOOL IsStarted() = 0;
  virtual BOOL IsStopped() = 0;
  virtual BOOL GetStartType(DWORD& type) = 0;
  virtual CString GetStartTypeText() = 0;
  virtual BOOL SetStartType(DWORD type) = 0;
  virtual CString GetExecutableName() = 0;
  virtual CString GetExecutablePath() = 0;
  virtual CString GetMachineName() = 0;
  virtual void RefreshState() = 0;
  virtual BOOL SetLogOnAccount(CString account, CString password) = 0;
};

class CNtServiceHandle : public CServiceHandle {
 public:
  CNtServiceHandle(CString machine, CString serviceName, CString stateText, CString displayName);
  ~CNtServiceHandle() override = default;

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

  virtual BOOL StartAndWait(DWORD argc, const char** argv);
  virtual BOOL StartNoWait(DWORD argc, const char** argv);
  virtual BOOL SetDependencies(const CStringArray& names);
  virtual BOOL GetDependencies(CStringArray& names);
  virtual BOOL SetServiceType(DWORD type);
  virtual BOOL GetServiceType(DWORD& type);
  virtual BOOL GetLogOnAccount(CString& account);

  // How long StartAndWait lets a service stay start pending before it gives up.
  static constexpr DWORD kStartPendingLimitMs = 300000;

 private:
  CString m_strMachine;
  CString m_strServiceName;
  CString m_strState;
  CString m_strDisplayName;
  CString m_strStartedText;
  CString m_strStoppedText;
};

CString StateToText(DWORD state);
// "Auto", "Manual", "Disabled" or empty.
CString StartTypeToText(DWORD startType);

// Fills `handles` with new CNtServiceHandle objects, one per Win32 service of the computer;
// *count gives the capacity on entry and the number stored on return.
BOOL EnumNtServices(CString machine, CServiceHandle** handles, int* count);
CNtServiceHandle* OpenNtServiceHandle(CString machine, CString serviceName);
// 1 when the service is stopped, ERROR_TIMEOUT (1460) when it did not stop in time, 0 on
// any other failure.
int StopServiceAndWait(CString machine, CString serviceName);
