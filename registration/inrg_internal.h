// Inside the registration library: the records one run shares between its passes.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "registration/arglst.h"
#include "registration/inifile.h"
#include "registration/inrglib.h"

namespace inrg {

// The calling thread's block, made on first use (null only when memory runs out).
RunParmsBlock* ThreadBlock();
// The library's instance handle (word 0 of a fresh block).
void* LibraryInstance();

// Reports one message of the table (id > 0) or a phase mark (id 0; the level character is
// the first argument) to the block's callback; nothing without a callback.
void FormatRunMessageV(int id, ...);
template <class... A>
void FormatRunMessage(int id, const A&... a) {
  FormatRunMessageV(id, vx::detail::FormatArg(a)...);
}
// The row of the string table, or null.
const char* LoadRunString(void* module, int id);

struct ProductIdentity {
  CString type, product, version, task, description, eventSource, services;
  CString binPath, dllPath, etcPath, logPath, tablesPath;
};

struct CServiceDef {
  int state = 0;    // 0 lookup only, 1 defined, 2 dependency placeholder
  int action = 1;   // 1 install, -1 remove
  DWORD serviceType = 16;
  DWORD startType = 0;
  CArgLst dependencies;
  CArgLst startArgs;
  CString name, label, binaryPath, actionText, dependText;
};
using ServiceDefList = std::list<std::unique_ptr<CServiceDef>>;

// The machine's display name: the name, or "LOCAL".
CString DisplayMachine(const CString& machine);

int UpdateRegistryGroups(CIniFile& ini, const CString& machine, ProductIdentity& id, int uninstall);
int DefineServices(CIniFile& ini, ServiceDefList& defs, ProductIdentity& id, int uninstall);
CServiceDef* FindOrCreateServiceDef(ServiceDefList& defs, ServiceDefList::iterator* pos, const CString& name,
                                    int action);
// `failures` receives the number of services that could not be removed, installed or started.
int ApplyServices(ServiceDefList& defs, const CString& machine, int uninstall, int* failures);

int ProcessProductIni(int uninstall, const CString& file, const CString& machine, std::vector<CString>& work,
                      ServiceDefList& defs);
int RunInstallExit(int uninstall, const CString& file, const CString& machine, const char* phase);
int LoadIdentityEnvironment(CIniFile& ini);
int LoadVariableFile(const CString& file);

// Reader settings every file of a run is read with.
void SetUpReader(CIniFile& ini, const CString& path);

}  // namespace inrg
