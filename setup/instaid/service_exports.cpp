// Stopping, removing and starting the product's services, the existence and running tests,
// and the portal set-up program's default-administrator test.
#include <deque>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "platform/library.h"
#include "platform/process.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "setup/instaid/internal/service_list.h"
#include "svcdesk/core/svchandle/service_handle.h"
#include "svcdesk/core/svchandle/service_removal.h"
#include "svcdesk/core/svchandle/win95_service.h"

namespace instaid {

// The layer's listing takes a capacity: it is asked again with a larger one until
// everything fits.
bool ListServices(ServiceList& list) {
  // Capacities grow 256, 1024, 4096 and so on. The list is cleared on each round, so only the
  // last, complete answer is kept. A full buffer (count == capacity) may mean the answer was cut
  // off, so the layer is asked again.
  for (int capacity = 256;; capacity *= 4) {
    std::vector<CServiceHandle*> raw(size_t(capacity), nullptr);
    int count = capacity;
    BOOL ok = IsWindows9x() ? EnumWin95Services(raw.data(), &count) : EnumNtServices("", raw.data(), &count);
    if (!ok) return false;
    list.clear();
    for (int i = 0; i < count; ++i) list.emplace_back(raw[size_t(i)]);
    // An empty listing counts as failure, so the exports that call this return 0.
    if (count < capacity) return !list.empty();
  }
}

namespace {

// On the 9x family a service is only a registration, which is unregistered. On NT the service is
// deleted from the local service manager by its service name.
void Remove(CServiceHandle& service) {
  if (IsWindows9x()) UnregisterWin95Service(service.GetServiceName(), kNoProcess);
  else DeleteNtService("", service.GetServiceName());
}

// The name is taken by value so that upper-casing does not touch the caller's string. A name
// shorter than the prefix gives a shorter Left() that cannot be equal.
bool StartsWithNoCase(CString name, const CString& upperPrefix) {
  name.MakeUpper();
  return name.Left(upperPrefix.GetLength()) == upperPrefix;
}

// Stops (and, with remove, also deletes) one service by exact name, or every service whose name
// starts with the text before a trailing "*". Null or empty input returns 0. A prefix search
// returns 1 once the listing succeeds, even if nothing matched. Stop results are never checked.
int StopOrRemove(const char* serviceName, bool remove) {
  if (!serviceName || !*serviceName) return 0;
  CString name(serviceName);
  if (name.Right(1) != "*") {
    std::unique_ptr<CServiceHandle> service(IsWindows9x() ? static_cast<CServiceHandle*>(OpenWin95ServiceHandle(name))
                                                          : OpenNtServiceHandle("", name));
    if (!service) return 0;
    service->Stop();
    if (remove) Remove(*service);
    return 1;
  }
  // Example: "AGT*" gives the prefix "AGT", which matches "AgtOne" and "agtTwo".
  CString prefix = name.Left(name.GetLength() - 1);
  // A lone "*" would take every service of the computer with it.
  if (prefix.IsEmpty()) return 0;
  prefix.MakeUpper();
  ServiceList list;
  if (!ListServices(list)) return 0;
  for (auto& service : list) {
    if (!StartsWithNoCase(service->GetServiceName(), prefix)) continue;
    service->Stop();
    if (remove) Remove(*service);
  }
  return 1;
}

}  // namespace

}  // namespace instaid

using namespace instaid;

extern "C" int StopService(const char* serviceName) { return StopOrRemove(serviceName, false); }

extern "C" int RemoveService(const char* serviceName) { return StopOrRemove(serviceName, true); }

// Only services whose executable lies in the directory are collected. Services with dependencies
// are pushed to the front in reverse list order, and the rest go to the back in list order. Listed
// B, C (both with dependencies) and A give the order C, B, A. The result is 1 whenever listing
// succeeds, even if nothing matched.
extern "C" int StopServicesInDirectory(const char* directory) {
  if (!directory) return 0;
  ServiceList list;
  if (!ListServices(list)) return 0;
  bool nt = !IsWindows9x();
  std::deque<CServiceHandle*> stopList;
  for (auto& service : list) {
    if (!IsPathInDirectory(directory, service->GetExecutablePath())) continue;
    CStringArray dependencies;
    // On 9x the cast is skipped, so every matching service lands at the back in list order.
    auto* ntService = nt ? dynamic_cast<CNtServiceHandle*>(service.get()) : nullptr;
    // Services that depend on others go first, so that they stop before what they need.
    if (ntService && ntService->GetDependencies(dependencies) && dependencies.GetSize() > 0)
      stopList.push_front(service.get());
    else
      stopList.push_back(service.get());
  }
  for (CServiceHandle* service : stopList) service->Stop();
  return 1;
}

// NT only. A null machine means the local one, and a negative argc is treated as 0. The result is
// 1 once the service opens, whatever the start does; the tests expect 1 for a disabled service.
extern "C" int StartServiceNoWait(const char* machine, const char* serviceName, int argc, const char** argv) {
  if (IsWindows9x() || !serviceName) return 0;
  std::unique_ptr<CNtServiceHandle> service(OpenNtServiceHandle(machine ? machine : "", serviceName));
  if (!service) return 0;
  service->StartNoWait(DWORD(argc < 0 ? 0 : argc), argv);
  return 1;
}

// Unlike the no-wait form, the result is the start's own outcome.
extern "C" int StartServiceAndWait(const char* machine, const char* serviceName, int argc, const char** argv) {
  if (IsWindows9x() || !serviceName) return 0;
  std::unique_ptr<CNtServiceHandle> service(OpenNtServiceHandle(machine ? machine : "", serviceName));
  if (!service) return 0;
  return service->StartAndWait(DWORD(argc < 0 ? 0 : argc), argv) ? 1 : 0;
}

// Opening first makes a missing service return 0 before the running state is asked.
extern "C" int IsServiceStarted(const char* machine, const char* serviceName) {
  if (IsWindows9x() || !serviceName) return 0;
  CString m = machine ? machine : "";
  std::unique_ptr<CNtServiceHandle> service(OpenNtServiceHandle(m, serviceName));
  if (!service) return 0;
  return IsNtServiceRunning(m, serviceName) ? 1 : 0;
}

// The service is looked up by display name, and its service name (not the display name) is copied.
// The buffer is left untouched when the result is 0.
extern "C" int DoesServiceExist(const char* displayName, char* serviceName) {
  if (!displayName || IsWindows9x()) return 0;
  std::unique_ptr<CNtServiceHandle> service(FindServiceByDisplayName("", displayName));
  if (!service) return 0;
  CopyOut(serviceName, service->GetServiceName().str(), kNameMax);
  return 1;
}

// Runs "ptlsetup.exe -t" hidden from the folder of the running program, with the installer's
// separator kept. Example: "C:\Setup\setup.exe" becomes "C:\Setup\ptlsetup.exe". The result is 0
// when the path has no separator or the program is not found; otherwise it is RunCommandLine's
// value, which the tests expect to be the program's exit code.
extern "C" int TestDefaultAdminID() {
  // The installer's own program, not this library.
  std::string program = platform::ModuleFileName(nullptr);
  if (program.size() > MAX_PATH) program.resize(MAX_PATH);
  size_t cut = program.find_last_of("\\/");
  if (cut == std::string::npos) return 0;
  std::string path = program.substr(0, cut) + (program[cut] == '/' ? "/" : "\\") + "ptlsetup.exe";
  if (platform::FindProgram(path).empty()) return 0;
  return RunCommandLine(CString("\"" + path + "\" -t"), SW_HIDE, true);
}
