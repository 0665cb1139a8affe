// Service definitions of product files and their application to a machine.
#include <filesystem>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "registration/exstring.h"
#include "registration/inrg_internal.h"
#include "registration/scmanager.h"
#include "svcdesk/core/svchandle/win95_service.h"

namespace inrg {
namespace {

// Turns the Services sections of product files into a list of service definitions and applies that
// list to one machine. DefineServices reads the Add and Del entries and makes one record per name
// and action through FindOrCreateServiceDef; when a service's record is new, each dependency not
// yet listed gets a placeholder record inserted just before it. ApplyServices then walks the list
// up to three times: removals in reverse order, installs of defined records in order, and starts
// only when the block's start word is set. Each operation goes to the service control manager when
// the block marks NT and to the 9x service registration otherwise.
enum Operation { kList, kInstall, kStart, kRemove };
// Separators between the words of a service command and of its argument text.
const char kWordSeps[] = " \t\r\n";

// As Windows names it: a folder on a drive of the computer root reads C:\...
CString CurrentDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  // An unreadable current directory gives an empty folder, so the program path becomes a backslash
  // and the program name.
  if (ec) return CString();
  std::string win = platform::ToWindowsPath(cwd);
  // A host path that maps to a drive letter is used in its Windows form; any other is returned as
  // the host path text.
  if (win.size() >= 2 && win[1] == ':') return CString(win);
  return CString(cwd.string());
}

// The NUL-separated list a service record takes, ending with an empty name.
std::vector<char> DependencyList(const CArgLst& deps) {
  // Dependencies "A" and "B" give "A\0B\0\0": each name with its terminator, then the empty
  // closing name.
  std::vector<char> out;
  for (int i = 0; i < deps.GetCount(); ++i) {
    const char* d = deps[i];
    out.insert(out.end(), d, d + std::strlen(d) + 1);
  }
  out.push_back('\0');
  return out;
}

// The stored list is rebuilt up to its empty name so both sides have the same form; a null list
// equals a wanted list of just "\0".
bool SameDependencies(const char* current, const std::vector<char>& wanted) {
  std::vector<char> have;
  if (current)
    for (const char* p = current; *p; p += std::strlen(p) + 1) have.insert(have.end(), p, p + std::strlen(p) + 1);
  have.push_back('\0');
  return have == wanted;
}

void ListDefinition(const CServiceDef& d) {
  // Reports whether the record adds or deletes and whether it is a dependency placeholder (state
  // 2) or a definition.
  FormatRunMessage(219, d.action == 1 ? "Add" : "Del", d.state == 2 ? "Ref" : "Def", d.name, d.label);
}

int ApplyOneServiceNT(Operation op, CSCManager& scm, CServiceDef& d, const CString& machine) {
  CString where = DisplayMachine(machine);
  CService svc;
  // A failure here is a warning for a start and an error otherwise; either way 5 counts the
  // service as failed.
  DWORD rc = svc.Set(d.name, d.binaryPath, d.label.IsEmpty() ? nullptr : d.label.GetString());
  if (rc != 0) {
    FormatRunMessage(op == kStart ? 232 : 223, d.name, int(rc));
    return 5;
  }
  switch (op) {
    case kList:
      ListDefinition(d);
      return 0;
    case kInstall: {
      std::vector<char> deps = DependencyList(d.dependencies);
      rc = svc.Attach(scm);
      // A service not on the machine is created with every field of the definition, the label
      // falling back to the name and the account left null.
      if (rc == ERROR_SERVICE_DOES_NOT_EXIST) {
        svc.SetBinaryPathName(d.binaryPath);
        svc.SetDisplayName(d.label.IsEmpty() ? d.name : d.label);
        svc.SetServiceType(d.serviceType);
        svc.SetStartType(d.startType);
        if (d.dependencies.GetCount() > 0) {
          FormatRunMessage(4, "Setting dependencies");
          svc.SetDependencies(deps.data());
        }
        svc.SetServiceStartName(nullptr);
        rc = svc.AddTo(scm.GetSCMHandle());
        if (rc != 0) {
          FormatRunMessage(225, d.name, int(rc));
          return 5;
        }
        FormatRunMessage(204, d.name, where);
        return 0;
      }
      // Any other attach error is a failure of this service only.
      if (rc != 0) {
        FormatRunMessage(224, d.name, int(rc));
        return 5;
      }
      bool changed = false;
      // A service disabled on the machine stays disabled.
      if (svc.GetStartType() != d.startType && svc.GetStartType() != SERVICE_DISABLED) {
        svc.SetStartType(d.startType);
        changed = true;
      }
      if (svc.GetServiceType() != d.serviceType) {
        svc.SetServiceType(d.serviceType);
        changed = true;
      }
      // Each field that differs is set and noted; the machine's record changes only if one of them
      // did.
      if (d.binaryPath != svc.GetBinaryPathName()) {
        svc.SetBinaryPathName(d.binaryPath);
        changed = true;
      }
      CString label = d.label.IsEmpty() ? d.name : d.label;
      if (label != svc.GetDisplayName()) {
        svc.SetDisplayName(label);
        changed = true;
      }
      // Dependencies change only when the definition lists some, so an empty Depend keeps the
      // machine's list.
      if (d.dependencies.GetCount() > 0 && !SameDependencies(svc.GetDependencies(), deps)) {
        svc.SetDependencies(deps.data());
        changed = true;
      }
      // When nothing differs no change is sent to the machine.
      if (!changed) return 0;
      rc = svc.Change(10, 10);
      if (rc != 0) {
        FormatRunMessage(226, d.name, int(rc));
        return 5;
      }
      svc.RefreshData();
      return 0;
    }
    case kStart: {
      // Only definitions whose action is "Start", in any case, are started; all others count as
      // done.
      if (d.actionText.CompareNoCase("Start") != 0) return 0;
      rc = svc.Attach(scm);
      if (rc == 0) {
        std::vector<const char*> argv;
        for (int i = 0; i < d.startArgs.GetCount(); ++i) argv.push_back(d.startArgs[i]);
        // Start arguments were split and upper-cased when the definition was read.
        rc = svc.Start(DWORD(argv.size()), argv.empty() ? nullptr : argv.data());
      }
      switch (rc) {
        case 0:
          FormatRunMessage(207, d.name, where);
          return 0;
        case ERROR_SERVICE_ALREADY_RUNNING:
          // Already in the state the start asks for.
          return 0;
        case ERROR_FILE_NOT_FOUND:
          FormatRunMessage(239, d.name);
          return 5;
        case ERROR_SERVICE_REQUEST_TIMEOUT:
          FormatRunMessage(238, d.name);
          return 5;
        case ERROR_SERVICE_DEPENDENCY_DELETED:
          FormatRunMessage(240, d.name);
          return 5;
        // A disabled service is reported as a warning and not counted as a failure.
        case ERROR_SERVICE_DISABLED:
          FormatRunMessage(234, d.name);
          return 0;
        default:
          FormatRunMessage(232, d.name, int(rc));
          return 5;
      }
    }
    case kRemove: {
      rc = svc.Attach(scm);
      if (rc == ERROR_SERVICE_DOES_NOT_EXIST) return 0;
      if (rc != 0) {
        FormatRunMessage(224, d.name, int(rc));
        return 5;
      }
      rc = svc.Stop();
      RunParmsBlock* block = ThreadBlock();
      // A stop error is shown only in debug mode, and a service that was not running is never
      // reported; removal goes ahead in both cases.
      if (rc != 0 && rc != ERROR_SERVICE_NOT_ACTIVE && block && block->words[kRunParmDebug])
        FormatRunMessage(233, d.name, int(rc));
      std::this_thread::yield();
      rc = svc.RemoveFrom(static_cast<SC_HANDLE>(nullptr));
      if (rc != 0) {
        FormatRunMessage(227, d.name, int(rc));
        return 5;
      }
      FormatRunMessage(206, d.name, where);
      return 0;
    }
  }
  return 0;
}

// Whether either of the two values of a 9x service is there.
bool Registered95(const CString& name) {
  // Both registration keys are checked; a value of this name under either one counts as
  // registered.
  for (const char* path : {kRunServicesKey, kInstallServicesKey}) {
    platform::RegKey key;
    std::vector<BYTE> data;
    if (key.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS && key.QueryValue(name.GetString(), data) == ERROR_SUCCESS)
      return true;
  }
  return false;
}

int ApplyOneService95(Operation op, CServiceDef& d, const CString& machine) {
  switch (op) {
    case kList:
      ListDefinition(d);
      return 0;
    case kInstall:
      // The auto start type asks for a service that starts on its own; every other start type
      // passes false.
      if (!BuildStarterCommandLine(d.name, d.label.IsEmpty() ? d.name : d.label, d.binaryPath,
                                   d.startType == SERVICE_AUTO_START)) {
        // No system error on this path: the code says "not a usable program path".
        FormatRunMessage(223, d.name, int(ERROR_BAD_PATHNAME));
        return 5;
      }
      FormatRunMessage(205, d.name, DisplayMachine(machine));
      return 0;
    case kRemove:
      if (!Registered95(d.name)) return 0;  // nothing to remove, as on NT
      if (!UnregisterWin95Service(d.name, FindWin95ServiceProcess(d.name))) {
        FormatRunMessage(227, d.name, int(ERROR_ACCESS_DENIED));
        return 5;
      }
      return 0;
    case kStart:
      if (d.actionText.CompareNoCase("Start") != 0) return 0;
      // This path has no start: each service marked to start is reported and counted as failed.
      FormatRunMessage(232, d.name, int(ERROR_CALL_NOT_IMPLEMENTED));
      return 5;
  }
  return 0;
}

}  // namespace

CServiceDef* FindOrCreateServiceDef(ServiceDefList& defs, ServiceDefList::iterator* pos, const CString& name,
                                    int action) {
  // Lookups are positioned only when the caller's iterator points at a record, which is how
  // dependencies are resolved.
  bool positioned = pos && *pos != defs.end();
  for (auto& d : defs) {
    // Records match by action and by name in any case, so an Add and a Del of one service are two
    // records.
    if (d->action != action || d->name.CompareNoCase(name) != 0) continue;
    // An install record already defined, met outside dependency resolution, means two sections
    // define one name; placeholders and lookup records are reused instead.
    if (!positioned && d->state == 1 && d->action == 1) {
      FormatRunMessage(231, name);
      return nullptr;
    }
    return d.get();
  }
  std::unique_ptr<CServiceDef> made(new (std::nothrow) CServiceDef);
  if (!made) {
    FormatRunMessage(25, 413);
    return nullptr;
  }
  made->name = name;
  made->action = action;
  CServiceDef* raw = made.get();
  if (positioned) {
    // The placeholder goes before the position and the position moves onto it: dependencies "A B"
    // of a new record S give the order B, A, S.
    made->state = 2;
    *pos = defs.insert(*pos, std::move(made));
  } else {
    // A new record stays a lookup (state 0) until its caller marks it defined.
    made->state = 0;
    auto it = defs.insert(defs.end(), std::move(made));
    if (pos) *pos = it;
  }
  return raw;
}

int DefineServices(CIniFile& ini, ServiceDefList& defs, ProductIdentity& id, int uninstall) {
  RunParmsBlock* block = ThreadBlock();
  // 10 matches what ApplyServices answers without a block, which DllRun maps to its own result.
  if (!block) return 10;
  std::vector<CString> installs, removes;
  CString key, value, type;
  for (int more = ini.EnumKeys(key, value, type, "Services"); more; more = ini.EnumKeys(key, value, type, nullptr)) {
    value.Trim();
    // On uninstall Add sections are removed as well, so uninstalling and Del share the removal
    // path.
    if (key == "Add")
      (uninstall ? removes : installs).push_back(value);
    else if (key == "Del")
      removes.push_back(value);
  }
  // A file with no service entries succeeds without reading any section.
  if (installs.empty() && removes.empty()) return 1;

  // A definition whose texts still hold marked names is not a definition of that service.
  bool unexpanded = false;
  // Every read folds ExpandFailed into one flag, so a failure in any of several reads is caught at
  // the next check.
  auto text = [&](const CString& section, const char* key, const char* def) {
    CString v = ini.GetText(section, key, def);
    unexpanded = unexpanded || ini.ExpandFailed();
    return v;
  };
  auto refuse = [&](const CString& section) {
    CString message;
    message.Format("Service definition %s could not be expanded.", section.GetString());
    FormatRunMessage(9, message);
    return 0;
  };

  for (const CString& section : removes) {
    CString name = text(section, "Name", "");
    if (unexpanded) return refuse(section);
    if (name.IsEmpty()) {
      FormatRunMessage(230, section);
      return 0;
    }
    CServiceDef* d = FindOrCreateServiceDef(defs, nullptr, name, -1);
    if (!d) return 0;
    // Removals are always marked defined, so a second Del of one name reuses its record.
    d->state = 1;
  }

  for (const CString& section : installs) {
    CString name = text(section, "Name", "");
    CExString service(text(section, "Service", ""));
    if (unexpanded) return refuse(section);
    if (name.IsEmpty() || service.IsEmpty()) {
      FormatRunMessage(230, section);
      return 0;
    }
    CString path = text(section, "Path", "");
    CString start = text(section, "Start", "Disabled");
    CString kind = text(section, "Type", "Own");
    int interactive = ini.GetFlag(section, "Interactive", 0);
    // The flag is read through the reader too, so its expansion is checked like the texts.
    unexpanded = unexpanded || ini.ExpandFailed();
    CString label = text(section, "Label", "");
    CString dependText = text(section, "Depend", "");
    CString actionText = text(section, "Action", "NoStart");
    if (unexpanded) return refuse(section);
    // The position starts at the end so the service's own lookup is not positioned; a new record
    // is appended and the position then points at it for its dependencies.
    ServiceDefList::iterator pos = defs.end();
    CServiceDef* d = FindOrCreateServiceDef(defs, &pos, name, 1);
    if (!d) return 0;
    // A record found by a name in another case takes this section's spelling.
    d->name = name;
    d->label = label;
    d->dependText = dependText;
    d->actionText = actionText;
    // The run's start option marks every defined service for starting, whatever its Action says.
    if (block->words[kRunParmStart]) d->actionText = "Start";

    CString program = service, args;
    // "svc.exe -a b" in folder "C:\\Prog" gives program "svc.exe" and arguments "-a b", so the
    // command is "C:\\Prog\\svc.exe -a b".
    if (service.Words(kWordSeps) >= 2) {
      program = service.Word(1, 1, kWordSeps);
      if (service.GetLength() > program.GetLength() + 1) args = service.Mid(program.GetLength() + 1);
    }
    CString folder = path.IsEmpty() ? CurrentDirectory() : path;
    CString programPath = folder + "\\" + program;
    // In folder "C:\\My Prog" the same service becomes "\"C:\\My Prog\\svc.exe\" -a b".
    if (programPath.Find(' ') >= 0) {
      // Quoted, so that no part of a path with blanks can be taken for another program.
      CString rest = args;
      rest.Trim();
      d->binaryPath = "\"" + programPath + "\"" + (rest.IsEmpty() ? CString() : " " + rest);
    } else {
      d->binaryPath = folder + "\\" + service;
    }
    args.Trim();
    if (!args.IsEmpty()) {
      // Arguments and dependency names alike are upper-cased and split on blanks and tabs.
      args.MakeUpper();
      d->startArgs.Set(args, " \t");
    } else {
      d->startArgs.Reset();
    }
    if (!d->dependText.IsEmpty()) {
      FormatRunMessage(4, "Converting dependency list string to arglst for");
      FormatRunMessage(4, d->dependText);
      CString deps = d->dependText;
      deps.MakeUpper();
      d->dependencies.Set(deps, " \t");
      // Each dependency gets a record, a placeholder when it is new; an allocation failure stops
      // the file.
      for (int i = 0; i < d->dependencies.GetCount(); ++i)
        if (!FindOrCreateServiceDef(defs, &pos, d->dependencies[i], 1)) return 0;
    }
    CString k = kind;
    k.MakeUpper();
    // "Share" in any case gives a shared process; every other type, the default "Own" included, an
    // own process.
    d->serviceType = (k == "SHARE" ? SERVICE_WIN32_SHARE_PROCESS : SERVICE_WIN32_OWN_PROCESS);
    if (interactive) d->serviceType |= SERVICE_INTERACTIVE_PROCESS;
    CString s = start;
    s.MakeUpper();
    // "Auto" and "Demand" in any case pick those start types; anything else, the default
    // "Disabled" included, disables the service.
    d->startType = s == "AUTO" ? SERVICE_AUTO_START : s == "DEMAND" ? SERVICE_DEMAND_START : SERVICE_DISABLED;
    // Names are gathered with a trailing blank and later stored as the product's Services identity
    // value.
    id.services += name + " ";
    d->state = 1;
  }
  return 1;
}

int ApplyServices(ServiceDefList& defs, const CString& machine, int uninstall, int* failures) {
  (void)uninstall;
  if (failures) *failures = 0;
  // With no definitions nothing is opened and the pass succeeds.
  if (defs.empty()) return 1;
  RunParmsBlock* block = ThreadBlock();
  if (!block) return 10;
  if (block->words[kRunParmDebug]) {
    FormatRunMessage(0, '3');
    for (auto& d : defs) ListDefinition(*d);
    FormatRunMessage(0, '3');
  }
  bool nt = block->words[kRunParmNT] != 0;
  CSCManager scm;
  // Only the NT path opens the manager, on the local computer when no machine is named; a denied
  // open has its own message.
  if (nt && !scm.Open(machine.IsEmpty() ? nullptr : machine.GetString(), SC_MANAGER_ALL_ACCESS)) {
    if (scm.GetStatus() == ERROR_ACCESS_DENIED)
      FormatRunMessage(235);
    else
      FormatRunMessage(228, DisplayMachine(machine), int(scm.GetStatus()));
    return 0;
  }
  auto apply = [&](Operation op, CServiceDef& d) {
    return nt ? ApplyOneServiceNT(op, scm, d, machine) : ApplyOneService95(op, d, machine);
  };
  int failed = 0;

  FormatRunMessage(0, '0');
  FormatRunMessage(201);
  int bad = 0;
  // Reverse list order removes a service before the dependencies listed ahead of it.
  for (auto it = defs.rbegin(); it != defs.rend(); ++it)
    if ((*it)->action == -1 && apply(kRemove, **it) != 0) ++bad;
  FormatRunMessage(bad ? 221 : 203);
  failed += bad;

  FormatRunMessage(0, '0');
  FormatRunMessage(200);
  bad = 0;
  for (auto& d : defs)
    if (d->action == 1 && d->state == 1 && apply(kInstall, *d) != 0) ++bad;
  FormatRunMessage(bad ? 220 : 202);
  failed += bad;

  FormatRunMessage(0, '0');
  FormatRunMessage(210);
  bad = 0;
  if (block->words[kRunParmStart])
    for (auto& d : defs)
      if (d->action == 1 && d->state != 0 && apply(kStart, *d) != 0) ++bad;
  FormatRunMessage(bad ? 236 : 212);
  failed += bad;

  scm.Close();
  // The result is 1 whenever the manager opened; the failure count tells how many removals,
  // installs and starts failed.
  if (failures) *failures = failed;
  return 1;
}

}  // namespace inrg
