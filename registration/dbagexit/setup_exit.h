// The installation exit's entry, called by the registration run for a product file that
// names this library under [Exits]; and the run of its configuration dialog.
//
//   char parms[] = "C:\\logs\\ixcfg.log ora 6.1 Oracle agent";
//   int rc = YqbSetUp(0, "C:\\Srv\\ybh.ini", nullptr, parms);   // 0, 1 or 2
#pragma once

#include "framework/cstring.h"
#include "registration/dbagexit/agentconfig.h"
#include "registration/dbagexit/dbserver.h"

constexpr int kSetUpOk = 0;
constexpr int kSetUpFailed = 1;
constexpr int kSetUpNoLog = 2;

extern CString g_moduleName;

// The kind of a product word (any case), 0 when none.
int DbKindOfProduct(const char* word);

// 0 OK, 1 Cancel, else the system's last error code (the dialog could not be shown).
int ShowDbAgentsDialog(int kind, CDbServerList& servers, CDbAgentConfig& config);

extern "C" int YqbSetUp(int uninstall, const char* productFile, const char* machine, char* parameters);
