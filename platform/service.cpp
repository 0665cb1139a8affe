/*
 * Provides the service control manager functions on a POSIX host. A service's configuration lives
 * as values under the Services registry key of the handle's computer. Its run-time state lives in
 * a per-service folder under the computer root: the status record, the process record, the start
 * arguments, a start lock and an output log. A running service is reached through a Unix-domain
 * control socket. Manager handles lead to service handles, which are counted per process, so
 * DeleteService only sets a flag and removal waits for a stopped service with no open handles
 * here. LiveStatus turns a record whose process is gone into stopped.
 */
#include "platform/service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/internal/service_state.h"
#include "platform/strings.h"

// ServiceEnvironment copies the caller's environment from this array into each service it starts.
extern char** environ;

namespace fs = std::filesystem;
using platform::RegKey;
using platform::svc::ProcessRecord;
using platform::svc::ServiceFolder;
using platform::svc::StatusRecord;

// The handle and lock functions check these tags before they use any other field, so a lock passed
// as a service handle, or a service handle passed as a manager, is rejected with an error.
constexpr uint32_t kManagerMagic = 0x53434D31;  // "SCM1"
constexpr uint32_t kServiceMagic = 0x53564331;  // "SVC1"
constexpr uint32_t kLockMagic = 0x4C4B3031;

// One struct serves both handle kinds. `access` holds the specific rights granted at open time.
// Every operation tests it, and it is never recomputed, so later changes to the denied rights
// affect only handles opened afterwards.
struct SC_HANDLE__ {
  uint32_t magic;
  fs::path root;
  std::string machine;  // as given; empty for the local computer
  DWORD access;
  std::string name;     // service key name as stored (services only)
};

// Holds the identity (pid and process start time) that was written into the lock file, so
// UnlockServiceDatabase removes the file only while it still names this lock.
struct SC_LOCK__ {
  uint32_t magic;
  fs::path file;
  uint32_t pid;
  unsigned long long startTime;
};

namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services";
// Limits on the manager's own waits: for a control reply, for a dependency to reach running, and
// for a new service to reach its ServiceMain.
constexpr DWORD kControlTimeoutMs = 30000;
constexpr DWORD kDependencyWaitMs = 30000;
constexpr DWORD kConnectTimeoutMs = 30000;

// Lets each API function set the thread's last error and return its failure value in one
// statement.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// The same for functions that return a handle or a lock pointer.
template <class T>
T* FailNull(DWORD code) {
  SetLastError(code);
  return nullptr;
}

// Open service handles of this process, per computer root and service, so a service
// marked for deletion goes once its last handle here closes.
std::mutex g_openMutex;
// Maps a computer root and an upper-cased service name to the number of open service handles in
// this process. An entry is erased when its count drops to zero, so a missing entry and a zero
// count mean the same.
std::map<std::pair<std::string, std::string>, int> g_openHandles;

// Upper-casing makes handles opened as "Foo" and "FOO" share one count, matching the
// case-insensitive lookup of StoredName.
std::pair<std::string, std::string> OpenKey(const fs::path& root, const std::string& name) {
  return {root.string(), platform::ToUpper(name)};
}

// Both tests accept a null handle and report it as the wrong kind.
bool IsManager(SC_HANDLE h) { return h && h->magic == kManagerMagic; }
bool IsService(SC_HANDLE h) { return h && h->magic == kServiceMagic; }

// The registry root of a handle's computer.
class MachineKey {
 public:
  // A local computer uses HKEY_LOCAL_MACHINE directly. Any other name is connected, and m_remote
  // records that, so the destructor never closes the predefined local key. On a failed connect,
  // m_key stays null and status() reports the connect error.
  explicit MachineKey(const std::string& machine) {
    if (machine.empty() || platform::IsLocalComputer(machine)) {
      m_key = HKEY_LOCAL_MACHINE;
      m_status = ERROR_SUCCESS;
      return;
    }
    HKEY remote = nullptr;
    m_status = DWORD(RegConnectRegistry(machine.c_str(), HKEY_LOCAL_MACHINE, &remote));
    if (m_status == ERROR_SUCCESS) {
      m_key = remote;
      m_remote = true;
    }
  }
  ~MachineKey() {
    if (m_remote && m_key) RegCloseKey(m_key);
  }
  // Copying is disabled because two copies would both close the same remote key.
  MachineKey(const MachineKey&) = delete;
  MachineKey& operator=(const MachineKey&) = delete;
  DWORD status() const { return m_status; }
  HKEY get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
  bool m_remote = false;
  DWORD m_status = ERROR_INVALID_HANDLE;
};

// The MachineKey goes out of scope on return. Only the opened Services subkey in `out` is handed
// back to the caller.
DWORD OpenServicesKey(const std::string& machine, REGSAM access, RegKey& out) {
  MachineKey m(machine);
  if (m.status() != ERROR_SUCCESS) return m.status();
  return out.Create(m.get(), kServicesKey, access);
}

// The parent key is opened read-only, and `access` applies only to the service's own subkey. A
// missing subkey becomes ERROR_SERVICE_DOES_NOT_EXIST, so callers receive the service error rather
// than a file error.
DWORD OpenServiceKey(const std::string& machine, const std::string& name, REGSAM access, RegKey& out) {
  RegKey services;
  DWORD rc = OpenServicesKey(machine, KEY_READ, services);
  if (rc != ERROR_SUCCESS) return rc;
  rc = out.Open(services.get(), name, access);
  if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SERVICE_DOES_NOT_EXIST;
  return rc;
}

// The defaults stand in for any value that is absent from the key, because ReadConfig ignores the
// result of each single query. `marked` mirrors a non-zero DeleteFlag.
struct Config {
  DWORD type = SERVICE_WIN32_OWN_PROCESS;
  DWORD start = SERVICE_DEMAND_START;
  DWORD errorControl = SERVICE_ERROR_NORMAL;
  DWORD tag = 0;
  std::string image, display, group, account, description;
  std::vector<std::string> deps, groupDeps;
  bool marked = false;
};

// Only opening the key can fail. For example, a key "Spooler" with no values reads as an
// own-process, demand-start service with display name "Spooler".
DWORD ReadConfig(const std::string& machine, const std::string& name, Config& c) {
  RegKey key;
  DWORD rc = OpenServiceKey(machine, name, KEY_READ, key);
  if (rc != ERROR_SUCCESS) return rc;
  key.QueryDword("Type", c.type);
  key.QueryDword("Start", c.start);
  key.QueryDword("ErrorControl", c.errorControl);
  key.QueryDword("Tag", c.tag);
  key.QueryString("ImagePath", c.image);
  key.QueryString("DisplayName", c.display);
  key.QueryString("Group", c.group);
  key.QueryString("ObjectName", c.account);
  key.QueryString("Description", c.description);
  key.QueryMultiString("DependOnService", c.deps);
  key.QueryMultiString("DependOnGroup", c.groupDeps);
  DWORD flag = 0;
  c.marked = key.QueryDword("DeleteFlag", flag) == ERROR_SUCCESS && flag != 0;
  if (c.display.empty()) c.display = name;
  return ERROR_SUCCESS;
}

// The stored spelling of a service name, or empty when there is no such service.
std::string StoredName(const std::string& machine, const std::string& name) {
  // Compares case-insensitively and returns the first key that matches. For example, "spooler"
  // finds "Spooler". An empty result also covers a Services key that cannot be opened.
  RegKey services;
  if (OpenServicesKey(machine, KEY_READ, services) != ERROR_SUCCESS) return {};
  std::vector<std::string> names;
  services.SubKeyNames(names);
  for (const std::string& n : names)
    if (platform::EqualsNoCase(n, name)) return n;
  return {};
}

// Returns an empty list when the Services key cannot be opened, so the callers that loop over it
// simply find no services.
std::vector<std::string> ServiceNames(const std::string& machine) {
  RegKey services;
  std::vector<std::string> names;
  if (OpenServicesKey(machine, KEY_READ, services) == ERROR_SUCCESS) services.SubKeyNames(names);
  return names;
}

// A double-NUL-terminated list split into services and groups ('+' names).
void SplitDependencies(LPCSTR list, std::vector<std::string>& services, std::vector<std::string>& groups) {
  // Example: "A\0+G\0B\0\0" gives services {A, B} and groups {G}. A lone "+" is dropped, and a
  // null list leaves both vectors empty.
  services.clear();
  groups.clear();
  if (!list) return;
  // The loop stops at the first empty string, which is the second NUL of the terminator.
  for (const char* p = list; *p; p += std::strlen(p) + 1) {
    if (*p == '+') {
      if (p[1]) groups.emplace_back(p + 1);
    } else {
      services.emplace_back(p);
    }
  }
}

// True when starting from `deps` the graph of DependOnService reaches `self`.
bool ReachesSelf(const std::string& machine, const std::string& self, const std::vector<std::string>& deps) {
  // A depth-first walk with an explicit stack, using upper-cased names so the comparison ignores
  // case. `seen` stops the walk from looping in an existing cycle that does not pass through
  // `self`. A dependency whose key cannot be read is treated as a leaf. Only DependOnService is
  // followed, never the groups.
  std::set<std::string> seen;
  std::vector<std::string> todo = deps;
  while (!todo.empty()) {
    std::string n = platform::ToUpper(todo.back());
    todo.pop_back();
    // `self` is tested before `seen`, so a direct dependency on itself is reported on the first
    // pop.
    if (n == platform::ToUpper(self)) return true;
    if (!seen.insert(n).second) continue;
    Config c;
    if (ReadConfig(machine, n, c) == ERROR_SUCCESS) todo.insert(todo.end(), c.deps.begin(), c.deps.end());
  }
  return false;
}

// Skips the service named `except`, so a service may keep or re-set its own display name. A
// candidate collides with another service's display name or with its key name, ignoring case. This
// reads every service's configuration on each call.
bool DisplayNameTaken(const std::string& machine, const std::string& display, const std::string& except) {
  for (const std::string& n : ServiceNames(machine)) {
    if (platform::EqualsNoCase(n, except)) continue;
    Config c;
    if (ReadConfig(machine, n, c) != ERROR_SUCCESS) continue;
    if (platform::EqualsNoCase(c.display, display) || platform::EqualsNoCase(n, display)) return true;
  }
  return false;
}

// Rejects null, empty, longer than 256 characters, either slash and control characters before the
// final component check.
bool ValidServiceName(LPCSTR name) {
  if (!name || !*name || std::strlen(name) > 256) return false;
  for (const char* p = name; *p; ++p)
    if (*p == '/' || *p == '\\' || static_cast<unsigned char>(*p) < 0x20) return false;
  return platform::IsPlainComponent(name);
}

// --- Run-time state ----------------------------------------------------------------------

bool ProcessMatches(const ProcessRecord& pr) {
  // The start time guards against pid reuse: a recycled pid belongs to a process with a different
  // start time. A record with pid 0 never matches.
  return pr.pid != 0 && platform::IsProcessAlive(pr.pid) && platform::ProcessStartTime(pr.pid) == pr.startTime;
}

// The status as it is now: a service whose process has gone reads stopped, and the record
// says so from then on.
SERVICE_STATUS LiveStatus(const fs::path& root, const std::string& name, DWORD type) {
  // A service that was never started has no status record and reads as stopped, with the caller's
  // type.
  fs::path folder = ServiceFolder(root, name);
  StatusRecord rec;
  if (!platform::svc::ReadStatus(folder, rec)) {
    SERVICE_STATUS s{};
    s.dwServiceType = type;
    s.dwCurrentState = SERVICE_STOPPED;
    return s;
  }
  // A record that is already stopped is returned without any process check, keeping its exit code.
  if (rec.status.dwCurrentState == SERVICE_STOPPED) return rec.status;
  ProcessRecord pr;
  bool alive;
  // A process record means the child was spawned, so its identity decides. Without one, the status
  // belongs to the starter, whose pid StartByName wrote while it was still spawning.
  if (platform::svc::ReadProcess(folder, pr))
    alive = ProcessMatches(pr);
  else
    alive = rec.pid != 0 && platform::IsProcessAlive(rec.pid);  // the starter, until it records the child
  if (alive) return rec.status;
  // Writing the stopped record back makes every later query and enumeration agree. It also lets
  // RemoveIfDeletable and StartByName treat the service as stopped.
  rec.status.dwCurrentState = SERVICE_STOPPED;
  rec.status.dwControlsAccepted = 0;
  rec.status.dwCheckPoint = 0;
  rec.status.dwWaitHint = 0;
  rec.status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
  rec.status.dwServiceSpecificExitCode = 0;
  rec.pid = 0;
  platform::svc::WriteStatus(folder, rec);
  return rec.status;
}

// Removes the registry record and state of a service marked for deletion once it has
// stopped and no handle of this process refers to it.
void RemoveIfDeletable(const fs::path& root, const std::string& machine, const std::string& name) {
  // Checks in order: marked for deletion, stopped (which may itself rewrite the status record),
  // then no open handle here. Any failure leaves everything in place until the next OpenService or
  // CloseServiceHandle tries again.
  Config c;
  if (ReadConfig(machine, name, c) != ERROR_SUCCESS || !c.marked) return;
  if (LiveStatus(root, name, c.type).dwCurrentState != SERVICE_STOPPED) return;
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    auto it = g_openHandles.find(OpenKey(root, name));
    // The count is read under the mutex. The registry and folder removal below run outside it.
    if (it != g_openHandles.end() && it->second > 0) return;
  }
  RegKey services;
  // Without write access to the Services key, nothing is removed and the service stays marked.
  if (OpenServicesKey(machine, KEY_ALL_ACCESS, services) != ERROR_SUCCESS) return;
  // Subkeys (Parameters, Enum, ...) first: a key with subkeys cannot be deleted.
  std::function<void(HKEY, const std::string&)> removeTree = [&](HKEY parent, const std::string& sub) {
    // Removes the children depth-first, then the key itself from its parent. Open and delete
    // errors are ignored, so whatever can be deleted is.
    RegKey k;
    if (k.Open(parent, sub, KEY_ALL_ACCESS) == ERROR_SUCCESS) {
      std::vector<std::string> children;
      k.SubKeyNames(children);
      for (const std::string& ch : children) removeTree(k.get(), ch);
    }
    RegDeleteKey(parent, sub.c_str());
  };
  // After the registry tree, the service's state folder is removed as well, with errors ignored.
  // The function reports no result.
  removeTree(services.get(), name);
  std::error_code ec;
  fs::remove_all(ServiceFolder(root, name), ec);
}

// `which` is "SCManager" or the upper-cased service name. strtoul with base 0 reads the "0x..."
// text that SetServiceAccessDenied writes, so "0x10" gives 16. A missing setting denies nothing.
DWORD DeniedRights(const fs::path& root, const std::string& which) {
  auto v = platform::RootSetting(root, "serviceaccess", which);
  return v ? DWORD(std::strtoul(v->c_str(), nullptr, 0)) : 0;
}

// Generic bits expand to the specific service rights, then all generic bits and MAXIMUM_ALLOWED
// are cleared, so a handle stores only specific rights. For example, GENERIC_EXECUTE alone gives
// start, stop, pause/continue and user-defined control.
DWORD MapServiceAccess(DWORD a) {
  if (a & GENERIC_ALL) a |= SERVICE_ALL_ACCESS;
  if (a & GENERIC_READ) a |= SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE;
  if (a & GENERIC_WRITE) a |= SERVICE_CHANGE_CONFIG;
  if (a & GENERIC_EXECUTE) a |= SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL;
  // MAXIMUM_ALLOWED becomes every right before the denied-rights test in OpenService, so such a
  // request fails whenever any right of that service is denied.
  if (a & MAXIMUM_ALLOWED) a |= SERVICE_ALL_ACCESS;
  return a & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | MAXIMUM_ALLOWED);
}

// Each generic read, write or execute request also grants connect. OpenSCManager adds connect to
// every request anyway.
DWORD MapManagerAccess(DWORD a) {
  if (a & (GENERIC_ALL | MAXIMUM_ALLOWED)) a |= SC_MANAGER_ALL_ACCESS;
  if (a & GENERIC_READ) a |= SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
  if (a & GENERIC_WRITE) a |= SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE;
  if (a & GENERIC_EXECUTE) a |= SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
  return a & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | MAXIMUM_ALLOWED);
}

// --- The database lock --------------------------------------------------------------------

fs::path LockFile(const fs::path& root) { return root / "services" / "lock"; }

// A missing or unreadable lock file counts as not held. With `mine` given, the caller's own lock
// is excluded. StartService passes none, so even a lock held by the calling process blocks its
// starts while that process lives.
bool LockHeldByOther(const fs::path& root, const SC_LOCK__* mine = nullptr) {
  std::ifstream in(LockFile(root));
  ProcessRecord pr;
  if (!(in >> pr.pid >> pr.startTime)) return false;
  // Both pid and start time must match, so another process that reuses the pid is still counted as
  // another holder.
  if (mine && mine->pid == pr.pid && mine->startTime == pr.startTime) return false;
  return ProcessMatches(pr);
}

// --- Starting -----------------------------------------------------------------------------

std::string ExpandVariables(const std::string& s) {
  // Replaces %NAME% with the environment value. An unset or empty name keeps the '%' and resumes
  // scanning at the next character. For example, with HOME=/h, "%HOME%/x" gives "/h/x", while
  // "a%%b" stays "a%%b".
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Only a '%' that has a closing '%' later in the string starts a variable.
    size_t close = s[i] == '%' ? s.find('%', i + 1) : std::string::npos;
    if (close == std::string::npos) {
      out += s[i];
      continue;
    }
    std::string name = s.substr(i + 1, close - i - 1);
    // The empty name of "%%" is never looked up.
    const char* v = name.empty() ? nullptr : std::getenv(name.c_str());
    if (v) {
      out += v;
      i = close;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Builds the child's environment from the caller's, with the root and the service name appended
// last.
std::vector<std::string> ServiceEnvironment(const fs::path& root, const std::string& name) {
  std::vector<std::string> env;
  auto replaced = [](const char* e) {
    for (const char* n : {"PLATFORM_ROOT=", "VX_SERVICE_NAME=", "VX_SERVICE_ROOT="})
      if (std::strncmp(e, n, std::strlen(n)) == 0) return true;
    return false;
  };
  // Inherited entries with these prefixes are dropped, so the values appended below are the only
  // ones the service sees.
  for (char** e = environ; e && *e; ++e)
    if (!replaced(*e)) env.emplace_back(*e);
  env.push_back("PLATFORM_ROOT=" + root.string());
  env.push_back(std::string(platform::svc::kEnvServiceRoot) + "=" + root.string());
  env.push_back(std::string(platform::svc::kEnvServiceName) + "=" + name);
  return env;
}

// Declared ahead because EnsureDependencyRunning and StartByName call each other.
DWORD StartByName(const fs::path& root, const std::string& machine, const std::string& name,
                  const std::vector<std::string>& args, std::set<std::string>& visiting);

// As Windows, a start returns once the program has connected and its ServiceMain has run (it
// reported a first status or returned): then the first query reads what the service said.
// A program that ends first failed to start (1067); one that never gets there within the
// time-out is ended (1053). The wait is the manager's own, in real time.
DWORD WaitForServiceMain(const fs::path& folder, platform::ProcessHandle& child, StatusRecord rec) {
  // `rec` is a copy of the start-pending record, so a failure rewrites only the status fields and
  // the pid. The "started" file is polled every 2 ms.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
  for (;;) {
    std::ifstream in(folder / "started");
    uint32_t pid = 0;
    // The pid must be the child's, so a file naming another process is ignored. StartByName has
    // already deleted any earlier one.
    if (in >> pid && pid == child.Id()) return ERROR_SUCCESS;
    DWORD failure = 0;
    if (!child.IsRunning()) {
      failure = ERROR_PROCESS_ABORTED;
    } else if (std::chrono::steady_clock::now() > deadline) {
      // The child is given up to 5 s to end after termination before the timeout is recorded.
      child.Terminate(ERROR_SERVICE_REQUEST_TIMEOUT);
      child.Wait(5000);
      failure = ERROR_SERVICE_REQUEST_TIMEOUT;
    }
    if (failure) {
      rec.status.dwCurrentState = SERVICE_STOPPED;
      rec.status.dwWaitHint = 0;
      rec.status.dwWin32ExitCode = failure;
      rec.pid = 0;
      platform::svc::WriteStatus(folder, rec);
      return failure;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Starts a dependency that is not running and waits (real time: this is the manager's own
// wait, not a caller's) until it runs.
DWORD EnsureDependencyRunning(const fs::path& root, const std::string& machine, const std::string& dep,
                              std::set<std::string>& visiting) {
  // The dependency is looked up by its stored spelling. A missing or marked dependency gives
  // ERROR_SERVICE_DEPENDENCY_DELETED.
  Config c;
  std::string stored = StoredName(machine, dep);
  // A key that exists but cannot be read is reported the same way as a missing one.
  if (stored.empty() || ReadConfig(machine, stored, c) != ERROR_SUCCESS || c.marked)
    return ERROR_SERVICE_DEPENDENCY_DELETED;
  SERVICE_STATUS s = LiveStatus(root, stored, c.type);
  if (s.dwCurrentState == SERVICE_RUNNING) return ERROR_SUCCESS;
  // Only a stopped dependency is started. A pending one is left alone and merely awaited below.
  if (s.dwCurrentState == SERVICE_STOPPED) {
    DWORD rc = StartByName(root, machine, stored, {}, visiting);
    // Any other start failure is reported as ERROR_SERVICE_DEPENDENCY_FAIL. Circularity is passed
    // through so the first caller sees the real cause.
    if (rc != ERROR_SUCCESS) return rc == ERROR_CIRCULAR_DEPENDENCY ? rc : ERROR_SERVICE_DEPENDENCY_FAIL;
  }
  // StartByName returns once ServiceMain has reported, which may still be start-pending, so the
  // dependency is polled every 10 ms until it runs, stops or times out.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDependencyWaitMs);
  for (;;) {
    s = LiveStatus(root, stored, c.type);
    if (s.dwCurrentState == SERVICE_RUNNING) return ERROR_SUCCESS;
    if (s.dwCurrentState == SERVICE_STOPPED || std::chrono::steady_clock::now() > deadline)
      return ERROR_SERVICE_DEPENDENCY_FAIL;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Serialises starts of one service across processes, so two callers cannot both see it
// stopped and both spawn it.
class StartLock {
 public:
  // Creates the folder first, because a service that was never started has none. The exclusive
  // flock is held until the descriptor closes in the destructor, and an interrupted wait is
  // retried.
  explicit StartLock(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    m_fd = ::open((folder / "start.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // When the file cannot be opened, no lock is taken and the start runs without it.
    if (m_fd >= 0)
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~StartLock() {
    if (m_fd >= 0) ::close(m_fd);
  }
  StartLock(const StartLock&) = delete;
  StartLock& operator=(const StartLock&) = delete;

 private:
  int m_fd = -1;
};

DWORD StartByName(const fs::path& root, const std::string& machine, const std::string& name,
                  const std::vector<std::string>& args, std::set<std::string>& visiting) {
  // `visiting` collects the upper-cased names of every service started within one StartService
  // call and is never pruned. A diamond of dependencies still works, because
  // EnsureDependencyRunning restarts only a stopped service.
  std::string upper = platform::ToUpper(name);
  // This test comes before taking StartLock. A dependency cycle therefore returns here instead of
  // blocking on a flock of its own folder, which a second descriptor in the same process would not
  // get.
  if (!visiting.insert(upper).second) return ERROR_CIRCULAR_DEPENDENCY;
  // The lock covers the configuration read, the stopped test and the spawn. Two processes cannot
  // both see the service stopped and both start it.
  StartLock serialised(ServiceFolder(root, name));
  Config c;
  DWORD rc = ReadConfig(machine, name, c);
  if (rc != ERROR_SUCCESS) return rc;
  if (c.marked) return ERROR_SERVICE_MARKED_FOR_DELETE;
  if (c.start == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
  // Any state other than stopped, including start-pending or paused, counts as already running.
  if (LiveStatus(root, name, c.type).dwCurrentState != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
  // Dependencies start in listed order, and the first failure ends the start before anything is
  // spawned. DependOnGroup is not consulted.
  for (const std::string& dep : c.deps)
    if (DWORD d = EnsureDependencyRunning(root, machine, dep, visiting)) return d;

  // The image path is expanded before it is split, so a variable may hold spaces that then
  // separate arguments.
  std::vector<std::string> argv = platform::CommandLineToArgv(ExpandVariables(c.image));
  if (argv.empty()) return ERROR_FILE_NOT_FOUND;
  DWORD err = ERROR_SUCCESS;
  fs::path exe = platform::FindProgram(argv[0], &err);
  // Every lookup failure other than a missing path is reported as a missing file.
  if (exe.empty()) return err == ERROR_PATH_NOT_FOUND ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;

  fs::path folder = ServiceFolder(root, name);
  std::error_code ec;
  fs::create_directories(folder, ec);
  // ServiceMain's arguments: the service name, then the start arguments.
  std::string argText = name + '\0';
  for (const std::string& a : args) argText += a + '\0';
  // NUL-separated, with the name first. For example, "Svc" started with {"-v"} writes "Svc\0-v\0".
  platform::svc::WriteStateFile(folder / "args", argText);
  // Removing both files before the new status is written makes LiveStatus fall back to the
  // starter's pid. It also keeps WaitForServiceMain from reading an earlier run's files.
  fs::remove(folder / "process", ec);
  fs::remove(folder / "started", ec);
  StatusRecord rec;
  // The interactive bit is never reported in the status type.
  rec.status.dwServiceType = c.type & ~SERVICE_INTERACTIVE_PROCESS;
  rec.status.dwCurrentState = SERVICE_START_PENDING;
  rec.status.dwWaitHint = 2000;
  // While this process lives and no process record exists, LiveStatus reads the service as
  // start-pending rather than stopped.
  rec.pid = uint32_t(getpid());  // until the child is recorded
  platform::svc::WriteStatus(folder, rec);

  // The service is detached and runs in the computer root. Its stdout and stderr are appended to
  // one log in its folder.
  platform::ProcessOptions opt;
  opt.detached = true;
  opt.environment = ServiceEnvironment(root, name);
  opt.workingDirectory = root.string();
  opt.stdoutFile = (folder / "output.log").string();
  opt.appendOutput = true;
  opt.stderrToStdout = true;
  platform::ProcessHandle child;
  // The resolved path replaces the name as written, and the other arguments keep their text.
  argv[0] = exe.string();
  rc = platform::CreateProcessArgv(argv, opt, child);
  if (rc != ERROR_SUCCESS) {
    rec.status.dwCurrentState = SERVICE_STOPPED;
    rec.status.dwWaitHint = 0;
    rec.status.dwWin32ExitCode = rc;
    rec.pid = 0;
    platform::svc::WriteStatus(folder, rec);
    return rc;
  }
  // The pair of pid and start time lets every later check tell the child from a process that
  // reuses its pid.
  ProcessRecord pr{child.Id(), platform::ProcessStartTime(child.Id())};
  if (pr.startTime == 0) pr.startTime = 1;  // ended already: never matches a live process
  platform::svc::WriteProcess(folder, pr);
  return WaitForServiceMain(folder, child, rec);
}

// --- Controls -----------------------------------------------------------------------------

DWORD SendControl(const fs::path& root, const std::string& name, DWORD control, SERVICE_STATUS& status) {
  // Every failure to create, connect, send, or receive a whole reply carrying the magic tag yields
  // ERROR_SERVICE_REQUEST_TIMEOUT. In those cases `status` is left as passed in.
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ERROR_SERVICE_REQUEST_TIMEOUT;
  std::string addrName = platform::svc::ControlSocketName(root, name);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, addrName.data(), addrName.size());
  // The address length is the exact name length with no terminating byte added.
  socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + addrName.size());
  DWORD result = ERROR_SERVICE_REQUEST_TIMEOUT;
  platform::svc::ControlRequest req{platform::svc::kControlMagic, control};
  // MSG_NOSIGNAL makes a peer that has closed the socket fail the send instead of raising SIGPIPE.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::send(fd, &req, sizeof req, MSG_NOSIGNAL) == ssize_t(sizeof req)) {
    platform::svc::ControlReply reply{};
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kControlTimeoutMs);
    // The reply may arrive in pieces. The time left is recomputed before each poll, so the whole
    // read stays within one timeout.
    while (got < sizeof reply) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, int(left.count())) <= 0) break;
      ssize_t n = ::recv(fd, reinterpret_cast<char*>(&reply) + got, sizeof reply - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    // A short or wrongly tagged reply is ignored, and the timeout result stands.
    if (got == sizeof reply && reply.magic == platform::svc::kControlMagic) {
      result = reply.result;
      status = reply.status;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

// --- Manager --------------------------------------------------------------------------------

SC_HANDLE OpenSCManager(LPCSTR machine, LPCSTR database, DWORD access) {
  // A null or empty database name, or the active database's name, is accepted. A null machine
  // means the local computer.
  if (database && *database && !platform::EqualsNoCase(database, SERVICES_ACTIVE_DATABASE))
    return FailNull<SC_HANDLE__>(ERROR_DATABASE_DOES_NOT_EXIST);
  fs::path root;
  std::string m = machine ? machine : "";
  DWORD rc = platform::ComputerRoot(m, root);
  if (rc != ERROR_SUCCESS) return FailNull<SC_HANDLE__>(rc);
  // Connect is always granted and always tested against the manager's denied rights, so denying
  // connect blocks every OpenSCManager.
  DWORD want = MapManagerAccess(access) | SC_MANAGER_CONNECT;
  if (want & DeniedRights(root, "SCManager")) return FailNull<SC_HANDLE__>(ERROR_ACCESS_DENIED);
  SetLastError(ERROR_SUCCESS);
  // A local computer is stored as the empty name, so later registry access goes straight to
  // HKEY_LOCAL_MACHINE.
  return new SC_HANDLE__{kManagerMagic, root, platform::IsLocalComputer(m) ? std::string() : m, want, {}};
}

// Resolves the stored spelling first, so the handle's name and its open count use the registry
// key's case.
SC_HANDLE OpenService(SC_HANDLE scm, LPCSTR serviceName, DWORD access) {
  if (!IsManager(scm)) return FailNull<SC_HANDLE__>(ERROR_INVALID_HANDLE);
  if (!serviceName || !*serviceName) return FailNull<SC_HANDLE__>(ERROR_INVALID_NAME);
  std::string stored = StoredName(scm->machine, serviceName);
  if (stored.empty()) return FailNull<SC_HANDLE__>(ERROR_SERVICE_DOES_NOT_EXIST);
  // A service marked for deletion that has stopped since goes now.
  RemoveIfDeletable(scm->root, scm->machine, stored);
  // The service is looked up again because RemoveIfDeletable may just have deleted its key.
  if (StoredName(scm->machine, stored).empty()) return FailNull<SC_HANDLE__>(ERROR_SERVICE_DOES_NOT_EXIST);
  RegKey key;
  DWORD rc = OpenServiceKey(scm->machine, stored, KEY_READ, key);
  if (rc != ERROR_SUCCESS) return FailNull<SC_HANDLE__>(rc);
  DWORD want = MapServiceAccess(access);
  // Denied rights are keyed by the upper-cased stored name, matching what SetServiceAccessDenied
  // writes.
  if (want & DeniedRights(scm->root, platform::ToUpper(stored))) return FailNull<SC_HANDLE__>(ERROR_ACCESS_DENIED);
  {
    // The count rises only after every check has passed, so a failed open leaves no count behind.
    std::lock_guard<std::mutex> lock(g_openMutex);
    ++g_openHandles[OpenKey(scm->root, stored)];
  }
  SetLastError(ERROR_SUCCESS);
  return new SC_HANDLE__{kServiceMagic, scm->root, scm->machine, want, stored};
}

// Checks the handle, the create right, the name and the parameters, then an existing service, the
// display name and dependency cycles, before anything is written. The password is ignored.
SC_HANDLE CreateService(SC_HANDLE scm, LPCSTR serviceName, LPCSTR displayName, DWORD access, DWORD serviceType,
                        DWORD startType, DWORD errorControl, LPCSTR binaryPathName, LPCSTR loadOrderGroup,
                        LPDWORD tagId, LPCSTR dependencies, LPCSTR serviceStartName, LPCSTR /*password*/) {
  if (!IsManager(scm)) return FailNull<SC_HANDLE__>(ERROR_INVALID_HANDLE);
  if (!(scm->access & SC_MANAGER_CREATE_SERVICE)) return FailNull<SC_HANDLE__>(ERROR_ACCESS_DENIED);
  if (!ValidServiceName(serviceName)) return FailNull<SC_HANDLE__>(ERROR_INVALID_NAME);
  if (!binaryPathName || !*binaryPathName || startType > SERVICE_DISABLED || errorControl > SERVICE_ERROR_CRITICAL ||
      !(serviceType & (SERVICE_WIN32 | SERVICE_DRIVER)))
    return FailNull<SC_HANDLE__>(ERROR_INVALID_PARAMETER);
  // An existing key in any case blocks creation. A marked key gives
  // ERROR_SERVICE_MARKED_FOR_DELETE, so callers can tell a pending removal apart.
  std::string existing = StoredName(scm->machine, serviceName);
  if (!existing.empty()) {
    Config c;
    ReadConfig(scm->machine, existing, c);
    return FailNull<SC_HANDLE__>(c.marked ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
  }
  // With no display name, the service name serves as one and must be unique like any other.
  std::string display = displayName && *displayName ? displayName : serviceName;
  if (DisplayNameTaken(scm->machine, display, serviceName)) return FailNull<SC_HANDLE__>(ERROR_DUPLICATE_SERVICE_NAME);
  std::vector<std::string> deps, groups;
  SplitDependencies(dependencies, deps, groups);
  // For example, creating "A" with dependency "B", where B already depends on "a", reports a
  // cycle.
  if (ReachesSelf(scm->machine, serviceName, deps)) return FailNull<SC_HANDLE__>(ERROR_CIRCULAR_DEPENDENCY);

  RegKey services, key;
  DWORD rc = OpenServicesKey(scm->machine, KEY_ALL_ACCESS, services);
  if (rc == ERROR_SUCCESS) rc = key.Create(services.get(), serviceName, KEY_ALL_ACCESS);
  if (rc != ERROR_SUCCESS) return FailNull<SC_HANDLE__>(rc);
  // After the key is created, the results of the single value writes are not checked.
  key.SetDword("Type", serviceType);
  key.SetDword("Start", startType);
  key.SetDword("ErrorControl", errorControl);
  key.SetString("ImagePath", binaryPathName, REG_EXPAND_SZ);
  key.SetString("DisplayName", display);
  if (loadOrderGroup && *loadOrderGroup) key.SetString("Group", loadOrderGroup);
  if (!deps.empty()) key.SetMultiString("DependOnService", deps);
  if (!groups.empty()) key.SetMultiString("DependOnGroup", groups);
  // Only Win32 services get an account value, which defaults to LocalSystem.
  if (serviceType & SERVICE_WIN32)
    key.SetString("ObjectName", serviceStartName && *serviceStartName ? serviceStartName : "LocalSystem");
  // Tags are not assigned, and the caller always reads 0.
  if (tagId) *tagId = 0;
  {
    std::lock_guard<std::mutex> lock(g_openMutex);
    // The new handle is counted like one from OpenService, so deletion waits for it to close.
    ++g_openHandles[OpenKey(scm->root, serviceName)];
  }
  SetLastError(ERROR_SUCCESS);
  // The rights are mapped but not tested against the denied rights as OpenService does. The name
  // is stored as the caller spelled it, which is also the new key's spelling.
  return new SC_HANDLE__{kServiceMagic, scm->root, scm->machine, MapServiceAccess(access), serviceName};
}

// Closing a service handle drops its count and then attempts removal. This is where a deletion
// requested while handles were open takes effect.
BOOL CloseServiceHandle(SC_HANDLE h) {
  if (!IsManager(h) && !IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (IsService(h)) {
    {
      std::lock_guard<std::mutex> lock(g_openMutex);
      auto it = g_openHandles.find(OpenKey(h->root, h->name));
      // The count is decremented under the mutex before RemoveIfDeletable reads it.
      if (it != g_openHandles.end() && --it->second <= 0) g_openHandles.erase(it);
    }
    RemoveIfDeletable(h->root, h->machine, h->name);
  }
  // The tag is cleared before the object is freed.
  h->magic = 0;
  delete h;
  return TRUE;
}

// --- Service operations ------------------------------------------------------------------------

BOOL StartService(SC_HANDLE h, DWORD argc, LPCSTR* argv) {
  // A new, empty `visiting` set is used for each call, so cycle detection covers only this start
  // and its dependencies.
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (!(h->access & SERVICE_START)) return Fail(ERROR_ACCESS_DENIED);
  // The database lock blocks starts while the process that wrote it is alive, whichever process
  // that is.
  if (LockHeldByOther(h->root)) return Fail(ERROR_SERVICE_DATABASE_LOCKED);
  std::vector<std::string> args;
  // A null argv means no arguments whatever argc says. A null entry becomes an empty string.
  for (DWORD i = 0; i < argc && argv; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  std::set<std::string> visiting;
  DWORD rc = StartByName(h->root, h->machine, h->name, args, visiting);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The configuration is read only for the service type. LiveStatus may rewrite the record as
// stopped.
BOOL QueryServiceStatus(SC_HANDLE h, LPSERVICE_STATUS status) {
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  if (!(h->access & SERVICE_QUERY_STATUS)) return Fail(ERROR_ACCESS_DENIED);
  Config c;
  DWORD rc = ReadConfig(h->machine, h->name, c);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  *status = LiveStatus(h->root, h->name, c.type & ~SERVICE_INTERACTIVE_PROCESS);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Each control needs its right. Stop and pause/continue also need the service to accept them.
// Interrogate needs only the right. Codes 128 to 255 are user-defined, and any other code is
// rejected before the right is checked.
BOOL ControlService(SC_HANDLE h, DWORD control, LPSERVICE_STATUS status) {
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  DWORD need = 0;
  DWORD accept = 0;
  // For example, 200 needs the user-defined right with no accept flag, and 100 fails with
  // ERROR_INVALID_PARAMETER.
  switch (control) {
    case SERVICE_CONTROL_STOP:
      need = SERVICE_STOP;
      accept = SERVICE_ACCEPT_STOP;
      break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
      need = SERVICE_PAUSE_CONTINUE;
      accept = SERVICE_ACCEPT_PAUSE_CONTINUE;
      break;
    case SERVICE_CONTROL_INTERROGATE:
      need = SERVICE_INTERROGATE;
      break;
    default:
      if (control < 128 || control > 255) return Fail(ERROR_INVALID_PARAMETER);
      need = SERVICE_USER_DEFINED_CONTROL;
  }
  // The rights test comes before any state is read, so a handle without the right learns nothing
  // about the state.
  if (!(h->access & need)) return Fail(ERROR_ACCESS_DENIED);
  Config c;
  DWORD rc = ReadConfig(h->machine, h->name, c);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  SERVICE_STATUS s = LiveStatus(h->root, h->name, c.type & ~SERVICE_INTERACTIVE_PROCESS);
  *status = s;
  // `status` already holds the current state when this and the following checks fail.
  if (s.dwCurrentState == SERVICE_STOPPED) return Fail(ERROR_SERVICE_NOT_ACTIVE);
  if (s.dwCurrentState == SERVICE_START_PENDING || s.dwCurrentState == SERVICE_STOP_PENDING)
    return Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
  // For example, a running service whose status lacks the stop-accept flag rejects stop with
  // ERROR_INVALID_SERVICE_CONTROL.
  if (accept && !(s.dwControlsAccepted & accept)) return Fail(ERROR_INVALID_SERVICE_CONTROL);
  SERVICE_STATUS reply = s;
  // The reply starts as the current status, so only a complete reply from the service replaces it.
  rc = SendControl(h->root, h->name, control, reply);
  if (rc != ERROR_SUCCESS) {
    // A process that went away meanwhile has simply stopped.
    SERVICE_STATUS now = LiveStatus(h->root, h->name, s.dwServiceType);
    *status = now;
    return Fail(now.dwCurrentState == SERVICE_STOPPED ? ERROR_SERVICE_NOT_ACTIVE : rc);
  }
  *status = reply;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// The strings are packed right after the struct in the caller's buffer, and the pointers point
// into it. The size needed is reported whether or not the buffer suffices.
BOOL QueryServiceConfig(SC_HANDLE h, LPQUERY_SERVICE_CONFIG config, DWORD bufSize, LPDWORD bytesNeeded) {
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (!bytesNeeded) return Fail(ERROR_INVALID_ADDRESS);
  if (!(h->access & SERVICE_QUERY_CONFIG)) return Fail(ERROR_ACCESS_DENIED);
  Config c;
  DWORD rc = ReadConfig(h->machine, h->name, c);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  std::string deps;
  // Service dependencies come first, then groups with their '+' prefix. For example, {A} and {G}
  // give "A\0+G\0\0", which is 6 bytes.
  for (const std::string& d : c.deps) deps += d + '\0';
  for (const std::string& g : c.groupDeps) deps += "+" + g + '\0';
  deps += '\0';
  // With no dependencies, the first terminator alone would be one byte. The second makes "\0\0",
  // which is 2 bytes.
  if (deps.size() == 1) deps += '\0';  // an empty list is still double-NUL terminated
  // For example, image "C:\x.exe", no group, no dependencies, account "LocalSystem" and display
  // "Svc" need the struct plus 9 + 1 + 2 + 12 + 4 = 28 bytes.
  size_t need = sizeof(QUERY_SERVICE_CONFIG) + c.image.size() + 1 + c.group.size() + 1 + deps.size() +
                c.account.size() + 1 + c.display.size() + 1;
  *bytesNeeded = DWORD(need);
  // A null buffer is a size query that fails with the size already set.
  if (!config || bufSize < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  char* p = reinterpret_cast<char*>(config) + sizeof(QUERY_SERVICE_CONFIG);
  // With `raw`, no terminator is added, because the dependency text already carries its own.
  auto put = [&p](const std::string& s, bool raw = false) {
    char* at = p;
    std::memcpy(p, s.data(), s.size());
    p += s.size();
    if (!raw) *p++ = '\0';
    return at;
  };
  config->dwServiceType = c.type;
  config->dwStartType = c.start;
  config->dwErrorControl = c.errorControl;
  config->dwTagId = c.tag;
  config->lpBinaryPathName = put(c.image);
  config->lpLoadOrderGroup = put(c.group);
  // The dependency text goes in raw, so it keeps both of its terminators.
  config->lpDependencies = put(deps, true);
  config->lpServiceStartName = put(c.account);
  config->lpDisplayName = put(c.display);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// SERVICE_NO_CHANGE and null strings leave a setting as it is. The password is ignored.
BOOL ChangeServiceConfig(SC_HANDLE h, DWORD serviceType, DWORD startType, DWORD errorControl,
                         LPCSTR binaryPathName, LPCSTR loadOrderGroup, LPDWORD tagId, LPCSTR dependencies,
                         LPCSTR serviceStartName, LPCSTR /*password*/, LPCSTR displayName) {
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (!(h->access & SERVICE_CHANGE_CONFIG)) return Fail(ERROR_ACCESS_DENIED);
  Config c;
  DWORD rc = ReadConfig(h->machine, h->name, c);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  if (c.marked) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  // Each check applies only to a value that is being changed.
  if ((startType != SERVICE_NO_CHANGE && startType > SERVICE_DISABLED) ||
      (errorControl != SERVICE_NO_CHANGE && errorControl > SERVICE_ERROR_CRITICAL) ||
      (serviceType != SERVICE_NO_CHANGE && !(serviceType & (SERVICE_WIN32 | SERVICE_DRIVER))))
    return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::string> deps, groups;
  // An empty list ("\0") splits into nothing and clears both dependency values below.
  if (dependencies) {
    SplitDependencies(dependencies, deps, groups);
    if (ReachesSelf(h->machine, h->name, deps)) return Fail(ERROR_CIRCULAR_DEPENDENCY);
  }
  // An empty display name skips this test and is then reset to the key name.
  if (displayName && *displayName && DisplayNameTaken(h->machine, displayName, h->name))
    return Fail(ERROR_DUPLICATE_SERVICE_NAME);
  RegKey key;
  rc = OpenServiceKey(h->machine, h->name, KEY_ALL_ACCESS, key);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  // Keeps the first failed write as the result but carries on with the others, so a failure can
  // leave some values changed.
  auto check = [&](DWORD r) {
    if (r != ERROR_SUCCESS && rc == ERROR_SUCCESS) rc = r;
  };
  if (serviceType != SERVICE_NO_CHANGE) check(key.SetDword("Type", serviceType));
  if (startType != SERVICE_NO_CHANGE) check(key.SetDword("Start", startType));
  if (errorControl != SERVICE_NO_CHANGE) check(key.SetDword("ErrorControl", errorControl));
  if (binaryPathName) check(key.SetString("ImagePath", binaryPathName, REG_EXPAND_SZ));
  if (loadOrderGroup) check(key.SetString("Group", loadOrderGroup));
  if (dependencies) {
    // A delete's own result is not checked, and it counts as success.
    check(deps.empty() ? (key.DeleteValue("DependOnService"), DWORD(ERROR_SUCCESS)) : key.SetMultiString("DependOnService", deps));
    check(groups.empty() ? (key.DeleteValue("DependOnGroup"), DWORD(ERROR_SUCCESS)) : key.SetMultiString("DependOnGroup", groups));
  }
  if (serviceStartName) check(key.SetString("ObjectName", serviceStartName));
  // For example, passing "" makes the display name the service's key name again.
  if (displayName) check(key.SetString("DisplayName", *displayName ? displayName : h->name.c_str()));
  // The tag is not changed, and the caller receives the stored one.
  if (tagId) *tagId = c.tag;
  if (rc != ERROR_SUCCESS) return Fail(rc);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Only the description level is supported. Without a description, only the struct is needed and
// its pointer is null.
BOOL QueryServiceConfig2(SC_HANDLE h, DWORD infoLevel, LPBYTE buffer, DWORD bufSize, LPDWORD bytesNeeded) {
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (infoLevel != SERVICE_CONFIG_DESCRIPTION || !bytesNeeded) return Fail(ERROR_INVALID_PARAMETER);
  if (!(h->access & SERVICE_QUERY_CONFIG)) return Fail(ERROR_ACCESS_DENIED);
  Config c;
  DWORD rc = ReadConfig(h->machine, h->name, c);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  // For example, the description "Prints" needs the struct plus 7 bytes. An empty one needs the
  // struct alone.
  size_t need = sizeof(SERVICE_DESCRIPTION) + (c.description.empty() ? 0 : c.description.size() + 1);
  *bytesNeeded = DWORD(need);
  if (!buffer || bufSize < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
  auto* d = reinterpret_cast<SERVICE_DESCRIPTION*>(buffer);
  if (c.description.empty()) {
    d->lpDescription = nullptr;
  } else {
    d->lpDescription = reinterpret_cast<char*>(buffer) + sizeof(SERVICE_DESCRIPTION);
    std::memcpy(d->lpDescription, c.description.c_str(), c.description.size() + 1);
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Only the description level is supported. A null text leaves it unchanged, and an empty one
// deletes it.
BOOL ChangeServiceConfig2(SC_HANDLE h, DWORD infoLevel, LPVOID info) {
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (infoLevel != SERVICE_CONFIG_DESCRIPTION || !info) return Fail(ERROR_INVALID_PARAMETER);
  if (!(h->access & SERVICE_CHANGE_CONFIG)) return Fail(ERROR_ACCESS_DENIED);
  RegKey key;
  DWORD rc = OpenServiceKey(h->machine, h->name, KEY_ALL_ACCESS, key);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  const char* text = static_cast<SERVICE_DESCRIPTION*>(info)->lpDescription;
  // Returns success without setting the last error.
  if (!text) return TRUE;  // null leaves the description as it is
  // The value's absence makes QueryServiceConfig2 report a null description.
  rc = *text ? key.SetString("Description", text) : (key.DeleteValue("Description"), DWORD(ERROR_SUCCESS));
  if (rc != ERROR_SUCCESS) return Fail(rc);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Only sets DeleteFlag. The key and the state folder stay until RemoveIfDeletable finds the
// service stopped with no open handle in this process. A second delete fails with
// ERROR_SERVICE_MARKED_FOR_DELETE.
BOOL DeleteService(SC_HANDLE h) {
  if (!IsService(h)) return Fail(ERROR_INVALID_HANDLE);
  if (!(h->access & DELETE)) return Fail(ERROR_ACCESS_DENIED);
  Config c;
  DWORD rc = ReadConfig(h->machine, h->name, c);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  if (c.marked) return Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
  RegKey key;
  rc = OpenServiceKey(h->machine, h->name, KEY_ALL_ACCESS, key);
  // With the flag set, further starts and configuration changes fail as marked for deletion.
  if (rc == ERROR_SUCCESS) rc = key.SetDword("DeleteFlag", 1);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// --- Lock ------------------------------------------------------------------------------------

SC_LOCK LockServiceDatabase(SC_HANDLE scm) {
  // The lock is a file holding the owner's pid and start time, created exclusively so only one
  // process can create it.
  if (!IsManager(scm)) return FailNull<SC_LOCK__>(ERROR_INVALID_HANDLE);
  if (!(scm->access & SC_MANAGER_LOCK)) return FailNull<SC_LOCK__>(ERROR_ACCESS_DENIED);
  fs::path file = LockFile(scm->root);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  uint32_t pid = uint32_t(getpid());
  unsigned long long start = platform::ProcessStartTime(pid);
  std::string text = std::to_string(pid) + ' ' + std::to_string(start) + '\n';
  // Two attempts: one to create the file, and a second after removing a stale lock. If someone
  // else creates it in between, the second attempt fails as locked.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // O_EXCL makes creation and the existence test one atomic step.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
      ::close(fd);
      if (!ok) {
        fs::remove(file, ec);
        return FailNull<SC_LOCK__>(ERROR_WRITE_FAULT);
      }
      SetLastError(ERROR_SUCCESS);
      return new SC_LOCK__{kLockMagic, file, pid, start};
    }
    // Any failure other than an existing file is reported as it came.
    if (errno != EEXIST) return FailNull<SC_LOCK__>(platform::ErrorFromErrno(errno));
    // Held: by a live process (this one included, as on Windows), or stale.
    std::ifstream in(file);
    ProcessRecord owner;
    // A file that cannot be read as a pid and a start time is treated as stale and removed.
    if ((in >> owner.pid >> owner.startTime) && ProcessMatches(owner))
      return FailNull<SC_LOCK__>(ERROR_SERVICE_DATABASE_LOCKED);
    // The owner's process is gone or was replaced, so its lock is discarded and creation is
    // retried.
    fs::remove(file, ec);
  }
  // Reached only when both attempts found the file existing.
  return FailNull<SC_LOCK__>(ERROR_SERVICE_DATABASE_LOCKED);
}

// The handle is freed whether or not the file still names it. A lock that was removed as stale, or
// taken over since, fails with ERROR_INVALID_SERVICE_LOCK and its file stays.
BOOL UnlockServiceDatabase(SC_LOCK lock) {
  if (!lock || lock->magic != kLockMagic) return Fail(ERROR_INVALID_SERVICE_LOCK);
  std::ifstream in(lock->file);
  ProcessRecord owner;
  // Both pid and start time must match the values this lock wrote.
  bool ours = (in >> owner.pid >> owner.startTime) && owner.pid == lock->pid && owner.startTime == lock->startTime;
  in.close();
  lock->magic = 0;
  fs::path file = lock->file;
  // The path is copied before the free, because it is still needed below.
  delete lock;
  // Another owner's file is left untouched.
  if (!ours) return Fail(ERROR_INVALID_SERVICE_LOCK);
  std::error_code ec;
  fs::remove(file, ec);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// --- Enumeration and names -------------------------------------------------------------------------

BOOL EnumServicesStatus(SC_HANDLE scm, DWORD serviceType, DWORD serviceState, LPENUM_SERVICE_STATUS services,
                        DWORD bufSize, LPDWORD bytesNeeded, LPDWORD servicesReturned, LPDWORD resumeHandle) {
  // Rebuilds the filtered list on each call. The resume handle is an index into that list, so a
  // later call continues at the same position only while the set of services is unchanged.
  if (!IsManager(scm)) return Fail(ERROR_INVALID_HANDLE);
  if (!bytesNeeded || !servicesReturned) return Fail(ERROR_INVALID_ADDRESS);
  if (!(scm->access & SC_MANAGER_ENUMERATE_SERVICE)) return Fail(ERROR_ACCESS_DENIED);
  // The state must name active, inactive or both, and the type must include at least one known
  // type bit.
  if (serviceState == 0 || serviceState > SERVICE_STATE_ALL || !(serviceType & SERVICE_TYPE_ALL))
    return Fail(ERROR_INVALID_PARAMETER);
  struct Entry {
    std::string name, display;
    SERVICE_STATUS status;
  };
  std::vector<Entry> list;
  for (const std::string& n : ServiceNames(scm->machine)) {
    Config c;
    if (ReadConfig(scm->machine, n, c) != ERROR_SUCCESS) continue;
    // A service is listed when its type shares a Win32 or driver bit with the requested types.
    if (!(c.type & serviceType & (SERVICE_WIN32 | SERVICE_DRIVER))) continue;
    SERVICE_STATUS s = LiveStatus(scm->root, n, c.type & ~SERVICE_INTERACTIVE_PROCESS);
    bool active = s.dwCurrentState != SERVICE_STOPPED;
    // Pending and paused states count as active. Only stopped counts as inactive.
    if ((active && !(serviceState & SERVICE_ACTIVE)) || (!active && !(serviceState & SERVICE_INACTIVE))) continue;
    list.push_back({n, c.display, s});
  }
  // A resume index at or past the end returns success with no entries.
  DWORD from = resumeHandle ? *resumeHandle : 0;
  size_t structs = 0, strings = 0;
  DWORD stored = 0;
  size_t i = from;
  char* base = reinterpret_cast<char*>(services);
  for (; i < list.size(); ++i) {
    size_t textLen = list[i].name.size() + 1 + list[i].display.size() + 1;
    // Structs fill the buffer from the front and strings from the back. Copying stops at the first
    // entry that would make them overlap.
    if (!services || structs + sizeof(ENUM_SERVICE_STATUS) + strings + textLen > bufSize) break;
    ENUM_SERVICE_STATUS& e = services[stored];
    strings += textLen;
    // For example, name "Abcd" and display "Wxyz" take 10 bytes. The first such entry's text
    // starts at bufSize − 10 from the buffer's start.
    char* text = base + bufSize - strings;
    std::memcpy(text, list[i].name.c_str(), list[i].name.size() + 1);
    e.lpServiceName = text;
    e.lpDisplayName = text + list[i].name.size() + 1;
    std::memcpy(e.lpDisplayName, list[i].display.c_str(), list[i].display.size() + 1);
    e.ServiceStatus = list[i].status;
    structs += sizeof(ENUM_SERVICE_STATUS);
    ++stored;
  }
  *servicesReturned = stored;
  // The size reported covers only the entries not returned, so a second call with that much room
  // gets the rest.
  size_t rest = 0;
  for (size_t j = i; j < list.size(); ++j)
    rest += sizeof(ENUM_SERVICE_STATUS) + list[j].name.size() + 1 + list[j].display.size() + 1;
  *bytesNeeded = DWORD(rest);
  // The index of the first entry not returned goes back as the resume handle.
  if (i < list.size()) {
    if (resumeHandle) *resumeHandle = DWORD(i);
    return Fail(ERROR_MORE_DATA);
  }
  if (resumeHandle) *resumeHandle = 0;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// The size is counted in characters without the terminator, both on input as room and on output as
// length. For example, "Svc" fails with a size of 3 and succeeds with 4, which copies 4 bytes and
// reports 3.
BOOL CopyName(const std::string& text, LPSTR buffer, LPDWORD size) {
  if (!size) return Fail(ERROR_INVALID_ADDRESS);
  // A buffer that is too short gets an empty string, so it never holds a partial name.
  if (!buffer || *size <= text.size()) {
    *size = DWORD(text.size());
    if (buffer && *size > 0) buffer[0] = '\0';
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  *size = DWORD(text.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

// The key name is matched ignoring case. A service with no display name reports its key name.
BOOL GetServiceDisplayName(SC_HANDLE scm, LPCSTR serviceName, LPSTR displayName, LPDWORD size) {
  if (!IsManager(scm)) return Fail(ERROR_INVALID_HANDLE);
  std::string stored = serviceName ? StoredName(scm->machine, serviceName) : std::string();
  Config c;
  if (stored.empty() || ReadConfig(scm->machine, stored, c) != ERROR_SUCCESS) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  return CopyName(c.display, displayName, size);
}

// Returns the stored key name of the first service whose display name matches, ignoring case. A
// service without a display name matches on its key name, because ReadConfig uses that name as its
// display.
BOOL GetServiceKeyName(SC_HANDLE scm, LPCSTR displayName, LPSTR serviceName, LPDWORD size) {
  if (!IsManager(scm)) return Fail(ERROR_INVALID_HANDLE);
  if (!displayName) return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
  for (const std::string& n : ServiceNames(scm->machine)) {
    Config c;
    // A service whose key cannot be read is skipped rather than ending the search.
    if (ReadConfig(scm->machine, n, c) == ERROR_SUCCESS && platform::EqualsNoCase(c.display, displayName))
      return CopyName(n, serviceName, size);
  }
  return Fail(ERROR_SERVICE_DOES_NOT_EXIST);
}

namespace platform {

// Writes the bitmask that DeniedRights reads, under "SCManager" for a null service name. It takes
// effect only for handles opened afterwards, since rights are tested only at open time.
DWORD SetServiceAccessDenied(LPCSTR machine, LPCSTR serviceName, DWORD denied) {
  fs::path root;
  DWORD rc = ComputerRoot(machine ? machine : "", root);
  if (rc != ERROR_SUCCESS) return rc;
  char text[16];
  // For example, 16 is written as "0x10", which strtoul with base 0 reads back as 16.
  std::snprintf(text, sizeof text, "0x%X", denied);
  SetRootSetting(root, "serviceaccess", serviceName ? ToUpper(serviceName) : std::string("SCManager"), text);
  return ERROR_SUCCESS;
}

// Walks every entry under the root's services folder and collects the pid of each recorded process
// that is still the same process.
std::vector<DWORD> ServiceProcessIds(const std::filesystem::path& root) {
  std::vector<DWORD> pids;
  std::error_code ec;
  for (const auto& dir : std::filesystem::directory_iterator(root / "services", ec)) {
    svc::ProcessRecord pr;
    if (!svc::ReadProcess(dir.path(), pr) || pr.pid == 0) continue;
    // Both a different start time and a dead pid exclude the record, so a reused pid is never
    // reported.
    if (ProcessStartTime(pr.pid) != pr.startTime || !IsProcessAlive(pr.pid)) continue;
    pids.push_back(pr.pid);
  }
  return pids;
}

}  // namespace platform
