// Process-wide state of the configuration manager that every part of the program reads:
// HSV mode, batch mode, the user's groups and the platform family.
//
//   g_bServerMode = LoadServerModeState();   // at start-up
//   ...
//   if (!IsBatchMode()) SaveServerModeState();   // at the exit of a window run
#pragma once

#include "platform/wintypes.h"

extern BOOL g_bServerMode;  // HSV mode
extern BOOL g_bBatchMode;
extern BOOL g_bSilent;  // option -n: dialogs skip their length checks, batch steps their message boxes
// A -r reconfiguration is running (the application's m_bReconfiguring, for the component
// classes that cannot see the application).
extern BOOL g_bReconfiguring;
extern BOOL g_bIsAdministrator;
extern BOOL g_bIsPowerUser;
extern BOOL g_bIsUser;
extern BOOL g_bIsGuest;

constexpr const char* kInstallKey = "SOFTWARE\\Varnix\\Install";
constexpr const char* kServerModeValue = "YcqConfig_State";

// TRUE on the Windows 9x family.
BOOL IsWindows9x();
BOOL IsBatchMode();
BOOL IsSilentMode();
// Sets (never clears) the four group flags from the current user's groups. Fails only when
// the groups cannot be read.
BOOL CheckUserGroups();
// HSV mode is on unless YcqConfig_State says "RZV" exactly.
BOOL LoadServerModeState();
// Writes "HSV" or "RZV" when the install key exists; never creates it.
void SaveServerModeState();
// The exit of a run: a window run saves the flag, a batch run (also one that went on into
// the window) never does.
void SaveServerModeStateAtExit(BOOL batchMode);
