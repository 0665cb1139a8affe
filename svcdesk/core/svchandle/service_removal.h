// What the installer's support library adds to the service-control layer: deleting a
// service, the running and display-name look-ups, and the test whether a service's program
// lies below a directory.
//
//   DeleteNtService("", "YcqAgent");                       // stops it first
//   if (IsPathInDirectory("C:\\Program Files\\App", svc->GetExecutablePath())) ...
//
// Removing a Windows 9x service's registration is UnregisterWin95Service (win95_service.h).
#pragma once

#include "framework/cstring.h"
#include "svcdesk/core/svchandle/service_handle.h"

// Stops the service (whatever comes of it), then marks it for deletion. FALSE when the
// manager or the service cannot be opened or the deletion fails.
BOOL DeleteNtService(CString machine, CString serviceName);
BOOL IsNtServiceRunning(CString machine, CString serviceName);
// The service whose display name the manager knows, or nullptr.
CNtServiceHandle* FindServiceByDisplayName(CString machine, CString displayName);
// Whether the program's folder is the directory or lies below it; both are compared in
// their short forms without regard to case, folder by folder.
BOOL IsPathInDirectory(CString directory, CString programPath);
