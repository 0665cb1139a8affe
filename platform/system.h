// Facts about the (emulated) computer and its user, from the settings of the computer root.
//
// platform.ini of the root:
//   [system]
//   family=NT | 9x          version record, Windows folders (default NT)
//   major= minor= build=    override the family's version numbers
//   csdversion=             service-pack text
//   producttype=workstation | server | domaincontroller   (NT)
//   username=               the user this computer sees (default: the Unix user)
//   shutdown=refuse         shutdown requests fail with ERROR_PRIVILEGE_NOT_HELD
//   [groups]
//   Administrators=root,alice,@wheel     Unix users, @unix-groups, * for everyone
//   Power Users=  Users=  Guests=
//   [commands]
//   editor=xdg-open %1      argv templates; %1 is the file or address (added at the end
//   browser=xdg-open %1     when absent); words split at blanks, "..." keeps blanks
//
//   OSVERSIONINFOA vi{};
//   vi.dwOSVersionInfoSize = sizeof vi;
//   platform::GetVersionEx(&vi);          // dwPlatformId 2 (NT) or 1 (9x)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
constexpr BYTE VER_NT_SERVER = 3;
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
constexpr DWORD UNLEN = 256;

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

struct OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};

using OSVERSIONINFO = OSVERSIONINFOA;
using OSVERSIONINFOEX = OSVERSIONINFOEXA;

// True when the root's family is 9x.
bool IsWindows9xFamily();

// Fills the record whose size field the caller set (either form). The extended form fails
// (ERROR_INVALID_PARAMETER) on the 9x family, as it did there; any other size fails too.
// On 9x the build number's high word holds major and minor, as there.
BOOL GetVersionEx(OSVERSIONINFOA* info);
BOOL GetVersionEx(OSVERSIONINFOEXA* info);
// GetVersion's packed form: major, minor, build in the high word, bit 31 on 9x.
DWORD GetVersion();

// GetComputerName: *size in = buffer size; out = length (success) or size needed with the
// terminator (ERROR_BUFFER_OVERFLOW).
BOOL GetComputerName(char* buffer, DWORD* size);
// GetUserName: *size out = length with the terminator (success and ERROR_INSUFFICIENT_BUFFER).
BOOL GetUserName(char* buffer, DWORD* size);
std::string UserName();

// The four local groups a user belongs to, mapped from Unix users and groups by [groups].
// Default: root is in Administrators; everyone is in Users.
std::vector<std::string> GetUserGroups(std::string_view user);
std::vector<std::string> GetUserGroups();  // the current user
bool IsUserInGroup(std::string_view group, std::string_view user);
bool IsUserAnAdmin();  // the current user is in Administrators

// The Windows folders as Windows paths: C:\WINNT and C:\WINNT\system32 on NT,
// C:\WINDOWS and C:\WINDOWS\SYSTEM on 9x (on the local root's drive C:).
std::string GetWindowsDirectoryPath();
std::string GetSystemDirectoryPath();
// Windows's buffer rule: the length copied, or the size needed with the terminator.
UINT GetWindowsDirectory(char* buffer, UINT size);
UINT GetSystemDirectory(char* buffer, UINT size);

// "Open with the editor / the browser": the argv that would be started, then starting it
// without a shell. A Windows path is handed over as the native path it maps to.
std::vector<std::string> EditorCommand(std::string_view file);
std::vector<std::string> BrowserCommand(std::string_view url);
DWORD OpenWithEditor(std::string_view file);
DWORD OpenInBrowser(std::string_view url);

// Reboot recorder: shutdown requests are written to <root>/shutdown.log, never performed.
constexpr UINT EWX_LOGOFF = 0;
constexpr UINT EWX_SHUTDOWN = 1;
constexpr UINT EWX_REBOOT = 2;
constexpr UINT EWX_FORCE = 4;
constexpr UINT EWX_POWEROFF = 8;

BOOL ExitWindowsEx(UINT flags, DWORD reason);
// machine: null or "" for this computer, else \\NAME (ERROR_BAD_NETPATH when unknown).
BOOL InitiateSystemShutdown(const char* machine, const char* message, DWORD timeout, BOOL forceAppsClosed,
                            BOOL rebootAfterShutdown);

struct ShutdownRequest {
  int64_t time = 0;       // seconds since 1970, from the platform clock
  std::string call;       // "ExitWindowsEx" or "InitiateSystemShutdown"
  DWORD flags = 0;        // EWX_ flags; for InitiateSystemShutdown REBOOT and FORCE as they apply
  DWORD reason = 0;      // ExitWindowsEx's reason code
  DWORD timeout = 0;
  std::string message;
};

// Requests recorded on the computer `machine` ("" = local), oldest first.
std::vector<ShutdownRequest> RecordedShutdowns(std::string_view machine = {});

}  // namespace platform
