/*
 * Holds the process-wide flags and the code that fills them. The HSV-mode flag is read from and
 * written to a string value under the install key in HKEY_LOCAL_MACHINE. The group flags come from
 * the platform's list of the current user's groups, and the platform family comes from the version
 * query.
 */
#include "svcdesk/core/app_state.h"

#include <cstring>
#include <string>

#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/system.h"

BOOL g_bServerMode = FALSE;
BOOL g_bBatchMode = FALSE;
BOOL g_bSilent = FALSE;
BOOL g_bReconfiguring = FALSE;
BOOL g_bIsAdministrator = FALSE;
BOOL g_bIsPowerUser = FALSE;
BOOL g_bIsUser = FALSE;
BOOL g_bIsGuest = FALSE;

// A failed version query returns FALSE, so a computer whose version cannot be read counts as not
// 9x.
BOOL IsWindows9x() {
  platform::OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  if (!platform::GetVersionEx(&vi)) return FALSE;
  return vi.dwPlatformId == platform::VER_PLATFORM_WIN32_WINDOWS;
}

BOOL IsBatchMode() { return g_bBatchMode; }
BOOL IsSilentMode() { return g_bSilent; }

BOOL CheckUserGroups() {
  // The platform answers with the alias names of the built-in domain.
  for (const std::string& group : platform::GetUserGroups()) {
    // Names are compared without regard to case, and any other group is ignored. No branch clears
    // a flag, so flags set by an earlier call stay set.
    if (platform::EqualsNoCase(group, "Administrators")) g_bIsAdministrator = TRUE;
    else if (platform::EqualsNoCase(group, "Power Users")) g_bIsPowerUser = TRUE;
    else if (platform::EqualsNoCase(group, "Users")) g_bIsUser = TRUE;
    else if (platform::EqualsNoCase(group, "Guests")) g_bIsGuest = TRUE;
  }
  return TRUE;
}

BOOL LoadServerModeState() {
  HKEY key = nullptr;
  // A missing install key leaves the mode on.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return TRUE;
  char buffer[520] = {};
  // The size is one less than the buffer, so the last byte stays zero and strcmp ends inside the
  // buffer even if the stored bytes carry no terminator.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  BOOL on = TRUE;
  // Only the exact, case-sensitive "RZV" turns the mode off. A failed query, "rzv" or "RZV " all
  // leave it on.
  if (RegQueryValueEx(key, kServerModeValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
          ERROR_SUCCESS &&
      std::strcmp(buffer, "RZV") == 0)
    on = FALSE;
  RegCloseKey(key);
  return on;
}

void SaveServerModeState() {
  const char* text = g_bServerMode ? "HSV" : "RZV";
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  // The length counts the terminating NUL, so "RZV" is written as 4 bytes.
  RegSetValueEx(key, kServerModeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
  RegCloseKey(key);
}

void SaveServerModeStateAtExit(BOOL batchMode) {
  if (!batchMode) SaveServerModeState();
}
