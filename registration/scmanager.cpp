/*
 * Wraps the service control manager and one service record on the Win32 service API. CSCManager
 * opens a manager handle and shares its ownership among copies through a shared_ptr whose deleter
 * closes it. CService keeps a service's configuration in fields, writes it through AddTo or Change
 * and reads it back through Attach and RefreshData. It holds an open service handle from Attach or
 * AddTo until Detach. CService operations store their Windows error code in m_dwStatus and return
 * it, with 0 for success; Detach resets that status, so methods that detach first start from 0.
 */
#include "registration/scmanager.h"

#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/errors.h"

// Delegates to assignment, so the copy joins the shared ownership of the same manager handle.
CSCManager::CSCManager(const CSCManager& other) { *this = other; }

CSCManager::CSCManager(const char* machine, DWORD access) { Open(machine, access); }

CSCManager::~CSCManager() { Close(); }

CSCManager& CSCManager::operator=(const CSCManager& other) {
  if (this == &other) return *this;
  m_owner = other.m_owner;
  m_hSCM = other.m_hSCM;
  m_strMachine = other.m_strMachine;
  m_dwStatus = other.m_dwStatus;
  return *this;
}

// Returns 1 on success and 0 on failure, keeping the Win32 error as the status; a null or empty
// machine name passes null, which opens the local computer's manager.
int CSCManager::Open(const char* machine, DWORD access) {
  // Releasing the earlier handle first keeps a reopen from holding two; only this object's share
  // is dropped, and other copies keep the handle open.
  Close();
  m_strMachine = machine ? machine : "";
  SC_HANDLE h = OpenSCManager(m_strMachine.empty() ? nullptr : m_strMachine.c_str(), nullptr, access);
  if (!h) {
    SetStatus(GetLastError());
    return 0;
  }
  m_hSCM = h;
  // The deleter closes the handle once the last copy sharing it resets or is destroyed.
  m_owner = std::shared_ptr<SC_HANDLE__>(h, [](SC_HANDLE p) { CloseServiceHandle(p); });
  SetStatus(0);
  return 1;
}

int CSCManager::Close() {
  m_owner.reset();
  m_hSCM = nullptr;
  return 1;
}

// Default member initializers leave m_hService null, so the Detach inside assignment has nothing
// to close here.
CService::CService(const CService& other) { *this = other; }

CService::CService(const char* name, const char* binaryPath, const char* displayName) {
  Set(name, binaryPath, displayName);
}

CService::~CService() { Detach(); }

// A copy is detached: only the original closes its service handle.
CService& CService::operator=(const CService& other) {
  if (this == &other) return *this;
  Detach();
  m_hSCM = other.m_hSCM;
  m_strName = other.m_strName;
  m_strDisplay = other.m_strDisplay;
  m_dwAccess = other.m_dwAccess;
  m_dwServiceType = other.m_dwServiceType;
  m_dwStartType = other.m_dwStartType;
  m_dwErrorControl = other.m_dwErrorControl;
  m_strBinaryPath = other.m_strBinaryPath;
  m_strGroup = other.m_strGroup;
  m_dwTagId = other.m_dwTagId;
  m_dependencies = other.m_dependencies;
  m_strAccount = other.m_strAccount;
  m_strPassword = other.m_strPassword;
  m_dwStatus = other.m_dwStatus;
  return *this;
}

// Turns the thread's last Win32 error into the status; a zero last error becomes
// ERROR_INVALID_FUNCTION, so a failed call never reads as success.
DWORD CService::Fail() {
  m_dwStatus = GetLastError();
  if (m_dwStatus == 0) m_dwStatus = ERROR_INVALID_FUNCTION;
  return m_dwStatus;
}

// Copies a double-NUL-terminated list with its final terminator: for "A\0B\0\0" the walk stops on
// the empty name at offset 4 and five bytes are kept. A null or empty list leaves no dependencies,
// so GetDependencies yields null.
void CService::SetDependencies(const char* list) {
  m_dependencies.clear();
  if (!list || !*list) return;
  const char* p = list;
  while (*p) p += std::strlen(p) + 1;
  m_dependencies.assign(list, p + 1);
}

DWORD CService::Set(const char* name, const char* binaryPath, const char* displayName) {
  m_strName = name ? name : "";
  m_strBinaryPath = binaryPath ? binaryPath : "";
  m_strDisplay = displayName ? displayName : "";
  m_dwStatus = 0;
  Initialize();
  return m_dwStatus;
}

// Detach runs first because it clears the status; an ERROR_INVALID_NAME set before it would be
// lost. An empty display name falls back to the service name.
void CService::Initialize() {
  Detach();
  if (m_strName.empty()) m_dwStatus = ERROR_INVALID_NAME;
  if (m_strDisplay.empty()) m_strDisplay = m_strName;
  m_dwAccess = SERVICE_ALL_ACCESS;
  m_dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  m_dwStartType = SERVICE_AUTO_START;
  m_dwErrorControl = SERVICE_ERROR_NORMAL;
  m_hSCM = nullptr;
  m_dependencies.clear();
  m_dwTagId = 0;
  m_strGroup.clear();
  m_config.clear();
}

// Creates the service from the current fields. The group name and the tag pointer are passed only
// together, and an empty display name, account or password passes null. On success the new handle
// stays open in m_hService.
DWORD CService::AddTo(SC_HANDLE scm) {
  Detach();
  m_hSCM = scm;
  bool group = !m_strGroup.empty();
  SC_HANDLE h = CreateService(scm, m_strName.c_str(), m_strDisplay.empty() ? nullptr : m_strDisplay.c_str(),
                              m_dwAccess, m_dwServiceType, m_dwStartType, m_dwErrorControl, m_strBinaryPath.c_str(),
                              group ? m_strGroup.c_str() : nullptr, group ? &m_dwTagId : nullptr, GetDependencies(),
                              m_strAccount.empty() ? nullptr : m_strAccount.c_str(),
                              m_strPassword.empty() ? nullptr : m_strPassword.c_str());
  if (!h) return Fail();
  m_hService = h;
  m_dwStatus = 0;
  return 0;
}

// On success the new service's handle is closed again, so only the record remains and the object
// ends detached.
DWORD CService::AddTo(CSCManager& scm) {
  DWORD rc = AddTo(scm.GetSCMHandle());
  if (rc == 0) Detach();
  return rc;
}

// Opens the named machine's manager for this call only; m_hSCM is cleared because that handle
// closes when scm goes out of scope.
DWORD CService::AddTo(const char* machine) {
  CSCManager scm(machine, SC_MANAGER_ALL_ACCESS);
  if (!scm.GetSCMHandle()) return m_dwStatus = scm.GetStatus();
  DWORD rc = AddTo(scm);
  m_hSCM = nullptr;
  return rc;
}

// Opens the existing service by name with m_dwAccess and then loads its configuration into the
// fields, so the final status is RefreshData's.
DWORD CService::Attach(SC_HANDLE scm) {
  Detach();
  m_hSCM = scm;
  SC_HANDLE h = OpenService(scm, m_strName.c_str(), m_dwAccess);
  if (!h) return Fail();
  m_hService = h;
  m_dwStatus = 0;
  return RefreshData();
}

DWORD CService::Attach(CSCManager& scm) { return Attach(scm.GetSCMHandle()); }

DWORD CService::Attach(const char*) { return m_dwStatus = ERROR_INVALID_PARAMETER; }

// A failure to close is recorded through Fail, but the handle is dropped anyway.
DWORD CService::Detach() {
  m_dwStatus = 0;
  if (m_hService) {
    if (!CloseServiceHandle(m_hService)) Fail();
    m_hService = nullptr;
  }
  return m_dwStatus;
}

// With a manager handle the service is first attached by name; with null the handle already held
// is used. The handle is closed after the delete, and the delete's result, not Detach's, becomes
// the status.
DWORD CService::RemoveFrom(SC_HANDLE scm) {
  if (scm) {
    DWORD rc = Attach(scm);
    if (rc != 0) return rc;
  }
  if (!m_hService) return m_dwStatus = ERROR_INVALID_HANDLE;
  DWORD rc = DeleteService(m_hService) ? 0 : Fail();
  Detach();
  return m_dwStatus = rc;
}

DWORD CService::RemoveFrom(CSCManager& scm) { return RemoveFrom(scm.GetSCMHandle()); }

DWORD CService::RemoveFrom(const char* machine) {
  CSCManager scm(machine, SC_MANAGER_ALL_ACCESS);
  if (!scm.GetSCMHandle()) return m_dwStatus = scm.GetStatus();
  DWORD rc = RemoveFrom(scm);
  m_hSCM = nullptr;
  return rc;
}

// The first query with an empty buffer only learns the size; needed staying 0 means that call
// failed for another reason. The returned strings point into m_config and are copied into the
// fields. The password is not part of the configuration and keeps its value.
DWORD CService::RefreshData() {
  if (!m_hService) return m_dwStatus = ERROR_INVALID_HANDLE;
  m_config.clear();
  DWORD needed = 0;
  QueryServiceConfig(m_hService, nullptr, 0, &needed);
  if (needed == 0) return Fail();
  try {
    m_config.assign(needed, 0);
  } catch (...) {
    return m_dwStatus = ERROR_NOT_ENOUGH_MEMORY;
  }
  auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIG*>(m_config.data());
  if (!QueryServiceConfig(m_hService, cfg, needed, &needed)) return Fail();
  m_dwServiceType = cfg->dwServiceType;
  m_dwStartType = cfg->dwStartType;
  m_dwErrorControl = cfg->dwErrorControl;
  m_strBinaryPath = cfg->lpBinaryPathName ? cfg->lpBinaryPathName : "";
  m_strGroup = cfg->lpLoadOrderGroup ? cfg->lpLoadOrderGroup : "";
  m_dwTagId = cfg->dwTagId;
  SetDependencies(cfg->lpDependencies);
  m_strAccount = cfg->lpServiceStartName ? cfg->lpServiceStartName : "";
  m_strDisplay = cfg->lpDisplayName ? cfg->lpDisplayName : "";
  return m_dwStatus = 0;
}

// Tries to lock the service database at least once and at most tries times, pausing pauseMs
// between attempts but not after the last. It then writes every field under the lock and unlocks.
// Empty group, dependencies, account, password or display name pass null, which
// ChangeServiceConfig leaves unchanged.
DWORD CService::Change(int tries, DWORD pauseMs) {
  if (!m_hService) return m_dwStatus = ERROR_INVALID_HANDLE;
  SC_LOCK lock = nullptr;
  for (int i = 0; i < (tries < 1 ? 1 : tries); ++i) {
    lock = m_hSCM ? LockServiceDatabase(m_hSCM) : nullptr;
    if (lock) break;
    Fail();
    if (i + 1 < tries) platform::Sleep(pauseMs);
  }
  if (!lock) return m_dwStatus;
  bool group = !m_strGroup.empty();
  BOOL ok = ChangeServiceConfig(m_hService, m_dwServiceType, m_dwStartType, m_dwErrorControl,
                                m_strBinaryPath.c_str(), group ? m_strGroup.c_str() : nullptr,
                                group ? &m_dwTagId : nullptr, m_dependencies.empty() ? nullptr : GetDependencies(),
                                m_strAccount.empty() ? nullptr : m_strAccount.c_str(),
                                m_strPassword.empty() ? nullptr : m_strPassword.c_str(),
                                m_strDisplay.empty() ? nullptr : m_strDisplay.c_str());
  DWORD rc = ok ? 0 : Fail();
  UnlockServiceDatabase(lock);
  return m_dwStatus = rc;
}

DWORD CService::Start() { return Start(0, nullptr); }

DWORD CService::Start(DWORD argc, const char** argv) {
  if (!m_hService) return m_dwStatus = ERROR_INVALID_HANDLE;
  // argc and argv are handed to the service's start unchanged.
  return m_dwStatus = StartService(m_hService, argc, argv) ? 0 : Fail();
}

DWORD CService::Stop() {
  if (!m_hService) return m_dwStatus = ERROR_INVALID_HANDLE;
  SERVICE_STATUS st{};
  // The status the control call reports in st is not kept.
  return m_dwStatus = ControlService(m_hService, SERVICE_CONTROL_STOP, &st) ? 0 : Fail();
}
