// The service control manager, emulated with real processes.
//
// Service records live in the registry of the computer, under
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\<name>, with the Windows value names
// (ImagePath, DisplayName, Type, Start, ErrorControl, ObjectName, Group, DependOnService,
// DependOnGroup, Description, DeleteFlag). Run-time state (status reported by the service,
// the process that runs it, the database lock) lives in files under <computer root>/services,
// so it outlives the process that started a service and every process of the computer sees
// the same. StartService spawns the image as a detached process; the program talks back
// through the service-side API of platform/service_host.h. A service whose process has
// died reads stopped (exit code ERROR_PROCESS_ABORTED unless it reported its own) at the
// next query.
//
//   SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
//   SC_HANDLE svc = OpenService(scm, "YcqAgent", SERVICE_START | SERVICE_QUERY_STATUS);
//   StartService(svc, 0, nullptr);
//   SERVICE_STATUS st;
//   QueryServiceStatus(svc, &st);
//   CloseServiceHandle(svc);
//   CloseServiceHandle(scm);
//
// Functions return BOOL or a handle and leave the Windows error in GetLastError.
// Log-on accounts are stored and reported, never switched to; passwords are not kept.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
using LPSC_HANDLE = SC_HANDLE*;
struct SC_LOCK__;
using SC_LOCK = SC_LOCK__*;


// Service types.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x01;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x02;
constexpr DWORD SERVICE_DRIVER = 0x0B;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;
constexpr DWORD SERVICE_WIN32 = 0x30;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;
constexpr DWORD SERVICE_TYPE_ALL = 0x13F;

// Start types and error control.
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;
constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;
constexpr DWORD SERVICE_ERROR_SEVERE = 2;
constexpr DWORD SERVICE_ERROR_CRITICAL = 3;
constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFFu;

// States.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Enumeration state filter.
constexpr DWORD SERVICE_ACTIVE = 1;
constexpr DWORD SERVICE_INACTIVE = 2;
constexpr DWORD SERVICE_STATE_ALL = 3;

// Controls and the controls a service accepts.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_ACCEPT_STOP = 0x01;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x02;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x04;

// Manager access.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_LOCK = 0x0008;
constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

// Service access (DELETE is the standard right of registry.h).
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

constexpr DWORD SERVICE_CONFIG_DESCRIPTION = 1;

#define SERVICES_ACTIVE_DATABASE "ServicesActive"

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// Strings point into the caller's buffer, after the fixed part.
struct QUERY_SERVICE_CONFIG {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPSTR lpBinaryPathName;
  LPSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPSTR lpDependencies;  // double-NUL terminated; groups with a leading '+'
  LPSTR lpServiceStartName;
  LPSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIG = QUERY_SERVICE_CONFIG*;
using QUERY_SERVICE_CONFIGA = QUERY_SERVICE_CONFIG;
using LPQUERY_SERVICE_CONFIGA = QUERY_SERVICE_CONFIG*;

struct ENUM_SERVICE_STATUS {
  LPSTR lpServiceName;
  LPSTR lpDisplayName;
  SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUS = ENUM_SERVICE_STATUS*;
using ENUM_SERVICE_STATUSA = ENUM_SERVICE_STATUS;
using LPENUM_SERVICE_STATUSA = ENUM_SERVICE_STATUS*;

struct SERVICE_DESCRIPTION {
  LPSTR lpDescription;
};

// `machine` null, empty or the local name: this computer; another name reaches that
// computer's root (ERROR_BAD_NETPATH, 53, when unknown). `database` null or "ServicesActive".
SC_HANDLE OpenSCManager(LPCSTR machine, LPCSTR database, DWORD access);
// Fails with ERROR_SERVICE_DOES_NOT_EXIST (1060).
SC_HANDLE OpenService(SC_HANDLE scm, LPCSTR serviceName, DWORD access);
// `dependencies` is a double-NUL-terminated list (null: none); `password` is not kept.
// ERROR_SERVICE_EXISTS (1073), ERROR_DUPLICATE_SERVICE_NAME (1078), ERROR_INVALID_NAME,
// ERROR_SERVICE_MARKED_FOR_DELETE (1072), ERROR_CIRCULAR_DEPENDENCY (1059).
SC_HANDLE CreateService(SC_HANDLE scm, LPCSTR serviceName, LPCSTR displayName, DWORD access, DWORD serviceType,
                        DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR loadOrderGroup,
                        LPDWORD tagId, LPCSTR dependencies, LPCSTR serviceStartName, LPCSTR password);
BOOL CloseServiceHandle(SC_HANDLE handle);

// Spawns the image (ERROR_FILE_NOT_FOUND when it is missing) after starting the services it
// depends on. ERROR_SERVICE_ALREADY_RUNNING (1056), ERROR_SERVICE_DISABLED (1058),
// ERROR_SERVICE_DATABASE_LOCKED (1055), ERROR_SERVICE_DEPENDENCY_DELETED (1075: a dependency
// is missing or marked for deletion), ERROR_SERVICE_DEPENDENCY_FAIL (1068: it failed to start).
BOOL StartService(SC_HANDLE service, DWORD argc, LPCSTR* argv);
// ERROR_SERVICE_NOT_ACTIVE (1062), ERROR_SERVICE_CANNOT_ACCEPT_CTRL (1061, pending states),
// ERROR_INVALID_SERVICE_CONTROL (1052, not accepted), ERROR_SERVICE_REQUEST_TIMEOUT (1053).
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
// A buffer smaller than *bytesNeeded gives ERROR_INSUFFICIENT_BUFFER (122).
BOOL QueryServiceConfig(SC_HANDLE service, LPQUERY_SERVICE_CONFIG config, DWORD bufSize, LPDWORD bytesNeeded);
BOOL ChangeServiceConfig(SC_HANDLE service, DWORD serviceType, DWORD startType, DWORD errorControl,
                         LPCSTR binaryPathName, LPCSTR loadOrderGroup, LPDWORD tagId, LPCSTR dependencies,
                         LPCSTR serviceStartName, LPCSTR password, LPCSTR displayName);
BOOL QueryServiceConfig2(SC_HANDLE service, DWORD infoLevel, LPBYTE buffer, DWORD bufSize, LPDWORD bytesNeeded);
BOOL ChangeServiceConfig2(SC_HANDLE service, DWORD infoLevel, LPVOID info);
// Marks the service for deletion; it goes when it has stopped and its handles are closed.
BOOL DeleteService(SC_HANDLE service);

SC_LOCK LockServiceDatabase(SC_HANDLE scm);
BOOL UnlockServiceDatabase(SC_LOCK lock);

// In key-name order; ERROR_MORE_DATA (234) when the buffer holds only part (*resumeHandle
// then says where to go on).
BOOL EnumServicesStatus(SC_HANDLE scm, DWORD serviceType, DWORD serviceState, LPENUM_SERVICE_STATUS services,
                        DWORD bufSize, LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle);
// *size is in characters without the NUL; too small gives 122 and the size needed.
BOOL GetServiceDisplayName(SC_HANDLE scm, LPCSTR serviceName, LPSTR displayName, LPDWORD size);
BOOL GetServiceKeyName(SC_HANDLE scm, LPCSTR displayName, LPSTR serviceName, LPDWORD size);

inline SC_HANDLE OpenSCManagerA(LPCSTR m, LPCSTR d, DWORD a) { return OpenSCManager(m, d, a); }
inline SC_HANDLE OpenServiceA(SC_HANDLE s, LPCSTR n, DWORD a) { return OpenService(s, n, a); }
inline BOOL StartServiceA(SC_HANDLE s, DWORD c, LPCSTR* v) { return StartService(s, c, v); }
inline BOOL QueryServiceConfigA(SC_HANDLE s, LPQUERY_SERVICE_CONFIG c, DWORD b, LPDWORD n) {
  return QueryServiceConfig(s, c, b, n);
}
inline BOOL GetServiceDisplayNameA(SC_HANDLE s, LPCSTR n, LPSTR d, LPDWORD z) {
  return GetServiceDisplayName(s, n, d, z);
}
inline BOOL GetServiceKeyNameA(SC_HANDLE s, LPCSTR d, LPSTR n, LPDWORD z) { return GetServiceKeyName(s, d, n, z); }

namespace platform {

// Refuses `denied` rights to every process of computer `machine` until cleared with 0: on the
// manager itself when `serviceName` is null (SC_MANAGER_* rights), else on that service
// (SERVICE_* rights and DELETE). Opening with a refused right gives ERROR_ACCESS_DENIED.
// Tests use it: they run as the superuser.
DWORD SetServiceAccessDenied(LPCSTR machine, LPCSTR serviceName, DWORD denied);

// The live processes that run services of the computer whose root folder is `root`, as the
// manager recorded them at start (a reused process id is not taken for one). Tests end them.
std::vector<DWORD> ServiceProcessIds(const std::filesystem::path& root);

}  // namespace platform
