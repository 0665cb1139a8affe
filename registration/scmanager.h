// CSCManager and CService: the service control manager of a computer and one service record
// that is created, changed, started, stopped and deleted through it. Status codes are Windows
// error codes (6 for a record that is not attached, 8 when memory runs out).
//
//   CSCManager scm(nullptr, SC_MANAGER_ALL_ACCESS);
//   CService svc("YcqAgent", "C:\\bin\\agent.exe", "Agent");
//   if (svc.AddTo(scm.GetSCMHandle()) == 0) svc.Start();
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/service.h"

// Holds a service control manager handle shared by all its copies; GetStatus reports the last Open
// result.
class CSCManager {
 public:
  CSCManager() = default;
  CSCManager(const CSCManager& other);
  CSCManager(const char* machine, DWORD access);
  ~CSCManager();
  CSCManager& operator=(const CSCManager& other);

  // 1 when the handle opened, 0 otherwise.
  int Open(const char* machine, DWORD access);
  int Close();
  SC_HANDLE GetSCMHandle() const { return m_hSCM; }
  const char* GetMachineName() const { return m_strMachine.c_str(); }
  DWORD GetStatus() const { return m_dwStatus; }

 protected:
  void SetStatus(DWORD status) { m_dwStatus = status; }

 private:
  // Raw copy of the handle owned by m_owner; null when closed or never opened.
  SC_HANDLE m_hSCM = nullptr;
  std::string m_strMachine;
  DWORD m_dwStatus = 0;
  // Copies share the handle; the last one closes it.
  std::shared_ptr<SC_HANDLE__> m_owner;
};

// A service's configuration kept in fields plus an optional open service handle; the setters
// change only the fields until AddTo or Change writes them.
class CService {
 public:
  CService(const CService& other);
  CService(const char* name = nullptr, const char* binaryPath = nullptr, const char* displayName = nullptr);
  ~CService();
  CService& operator=(const CService& other);

  DWORD Set(const char* name, const char* binaryPath, const char* displayName);
  // All three forms create the service from the fields and return 0 or a Windows error code.
  DWORD AddTo(SC_HANDLE scm);
  DWORD AddTo(CSCManager& scm);
  DWORD AddTo(const char* machine);
  // With a null handle, deletes the service that is already attached.
  DWORD RemoveFrom(SC_HANDLE scm);
  DWORD RemoveFrom(CSCManager& scm);
  DWORD RemoveFrom(const char* machine);
  // Opens the named service and reads its configuration into the fields.
  DWORD Attach(SC_HANDLE scm);
  DWORD Attach(CSCManager& scm);
  DWORD Attach(const char* machine);
  DWORD Detach();
  int IsAttached() const { return m_hService != nullptr ? 1 : 0; }
  // Writes the fields to the attached service under the database lock, trying to lock up to tries
  // times.
  DWORD Change(int tries, DWORD pauseMs);
  DWORD Start();
  DWORD Start(DWORD argc, const char** argv);
  DWORD Stop();
  DWORD RefreshData();

  const char* GetServiceName() const { return m_strName.c_str(); }
  const char* GetDisplayName() const { return m_strDisplay.c_str(); }
  DWORD GetDesiredAccess() const { return m_dwAccess; }
  DWORD GetServiceType() const { return m_dwServiceType; }
  DWORD GetStartType() const { return m_dwStartType; }
  DWORD GetErrorControl() const { return m_dwErrorControl; }
  const char* GetBinaryPathName() const { return m_strBinaryPath.c_str(); }
  const char* GetLoadOrderGroup() const { return m_strGroup.c_str(); }
  DWORD GetTagId() const { return m_dwTagId; }
  // NUL-separated names ending with an empty name, or null.
  const char* GetDependencies() const { return m_dependencies.empty() ? nullptr : m_dependencies.data(); }
  const char* GetServiceStartName() const { return m_strAccount.c_str(); }
  const char* GetPassword() const { return m_strPassword.c_str(); }
  DWORD GetStatus() const { return m_dwStatus; }
  SC_HANDLE GetSCMHandle() const { return m_hSCM; }
  SC_HANDLE GetServiceHandle() const { return m_hService; }

  void SetServiceName(const char* v) { m_strName = v ? v : ""; }
  void SetDisplayName(const char* v) { m_strDisplay = v ? v : ""; }
  void SetDesiredAccess(DWORD v) { m_dwAccess = v; }
  void SetServiceType(DWORD v) { m_dwServiceType = v; }
  void SetStartType(DWORD v) { m_dwStartType = v; }
  void SetErrorControl(DWORD v) { m_dwErrorControl = v; }
  void SetBinaryPathName(const char* v) { m_strBinaryPath = v ? v : ""; }
  void SetLoadOrderGroup(const char* v) { m_strGroup = v ? v : ""; }
  void SetTagId(DWORD v) { m_dwTagId = v; }
  // `list` is NUL-separated and ends with an empty name; null clears.
  void SetDependencies(const char* list);
  void SetServiceStartName(const char* v) { m_strAccount = v ? v : ""; }
  void SetPassword(const char* v) { m_strPassword = v ? v : ""; }
  // Both handle setters replace the stored handle without closing the old one; a service handle
  // set this way is later closed by Detach.
  void SetSCMHandle(SC_HANDLE h) { m_hSCM = h; }
  void SetServiceHandle(SC_HANDLE h) { m_hService = h; }

 protected:
  void SetStatus(DWORD status) { m_dwStatus = status; }

 private:
  void Initialize();
  DWORD Fail();

  // Buffer that RefreshData fills with the raw configuration; the fields are copies taken from it.
  std::vector<BYTE> m_config;
  // Manager handle that Change uses to lock the database; it is never closed by this class.
  SC_HANDLE m_hSCM = nullptr;
  // Closed by Detach, which the destructor, assignment, Set, AddTo and Attach call first.
  SC_HANDLE m_hService = nullptr;
  std::string m_strName;
  std::string m_strDisplay;
  DWORD m_dwAccess = SERVICE_ALL_ACCESS;
  DWORD m_dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  DWORD m_dwStartType = SERVICE_AUTO_START;
  DWORD m_dwErrorControl = SERVICE_ERROR_NORMAL;
  std::string m_strBinaryPath;
  std::string m_strGroup;
  DWORD m_dwTagId = 0;
  std::vector<char> m_dependencies;
  std::string m_strAccount;
  // Passed to CreateService and ChangeServiceConfig when not empty; RefreshData does not read it
  // back.
  std::string m_strPassword;
  // Last Windows error code; 0 means the last operation succeeded.
  DWORD m_dwStatus = 0;
};
