/*
 * Wraps the service control manager for one named service on a local or remote computer. Each call
 * opens the manager and the service afresh through ScHandle, asks only for the access it needs,
 * and closes both on return, so a CNtServiceHandle holds only names and a cached state text. That
 * text comes from the service's reported state through StateToText, and IsStarted and IsStopped
 * compare against it instead of querying again. Configuration reads go through WithConfig and
 * changes through ChangeConfig or ChangeServiceConfig. User-facing messages go through a
 * message-box callback that may be left unset.
 */
#include "svcdesk/core/svchandle/service_handle.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/service.h"

namespace {

// Set by SetServiceMessageBox; atomic, so it can be set on one thread and read on another. While
// it is null, messages are dropped and ServiceMessageBox returns 0.
std::atomic<ServiceMessageBoxFn> g_messageBox{nullptr};

// Manager and service handles that close themselves on every way out.
class ScHandle {
 public:
  // Takes ownership of h; a null handle is allowed and is never closed.
  explicit ScHandle(SC_HANDLE h = nullptr) : m_h(h) {}
  ~ScHandle() {
    if (m_h) CloseServiceHandle(m_h);
  }
  // A copy would close the same handle twice.
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }

 private:
  SC_HANDLE m_h;
};

SC_HANDLE OpenManager(const CString& machine, DWORD access = SC_MANAGER_CONNECT) {
  // An empty machine name means the local computer; SC_MANAGER_CONNECT is enough to open a
  // service, and enumeration asks for more.
  return OpenSCManager(machine.IsEmpty() ? nullptr : machine.GetString(), SERVICES_ACTIVE_DATABASE, access);
}

// Reads the configuration the documented way: an empty buffer first, and only on
// ERROR_INSUFFICIENT_BUFFER the size asked for; the result is that of the last query.
template <class Take>
BOOL WithConfig(const CString& machine, const CString& service, Take take) {
  ScHandle scm(OpenManager(machine));
  if (!scm) return FALSE;
  ScHandle svc(OpenService(scm.get(), service, SERVICE_QUERY_CONFIG));
  if (!svc) return FALSE;
  DWORD needed = 0;
  if (QueryServiceConfig(svc.get(), nullptr, 0, &needed)) return TRUE;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return FALSE;
  // The buffer holds the fixed structure plus the strings it points to, so cfg's pointers are
  // valid only while buf lives, that is, inside take.
  std::vector<unsigned char> buf(needed);
  auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIG*>(buf.data());
  if (!QueryServiceConfig(svc.get(), cfg, needed, &needed)) return FALSE;
  take(*cfg);
  return TRUE;
}

BOOL ChangeConfig(const CString& machine, const CString& service, DWORD type, DWORD start, LPCSTR deps,
                  LPCSTR account = nullptr, LPCSTR password = nullptr) {
  ScHandle scm(OpenManager(machine));
  if (!scm) return FALSE;
  ScHandle svc(OpenService(scm.get(), service, SERVICE_CHANGE_CONFIG));
  if (!svc) return FALSE;
  // Only what is passed changes; SERVICE_NO_CHANGE and null pointers leave the other settings as
  // they are.
  return ChangeServiceConfig(svc.get(), type, start, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr, deps, account,
                             password, nullptr);
}

CString ImagePath(const CString& machine, const CString& service) {
  CString image;
  WithConfig(machine, service, [&](const QUERY_SERVICE_CONFIG& c) {
    // An unreadable configuration leaves the image path empty.
    if (c.lpBinaryPathName) image = c.lpBinaryPathName;
  });
  return image;
}

// A quoted path up to its closing quote; an unquoted one up to its first blank.
CString ProgramPart(CString path) {
  // "\"C:\\Program Files\\a.exe\" -x" gives C:\Program Files\a.exe, an unquoted "C:\\a.exe -x"
  // gives C:\a.exe, and a missing closing quote keeps the rest of the text.
  if (!path.IsEmpty() && path[0] == '"') {
    path = path.Mid(1);
    int close = path.Find('"');
    return close >= 0 ? path.Left(close) : path;
  }
  int blank = path.Find(' ');
  return blank >= 0 ? path.Left(blank) : path;
}

}  // namespace

// Fixed English texts stand for the ids, and an unknown id gives an empty string; the three log-on
// texts are printf formats taking one or two %s.
CString LoadServiceString(UINT id) {
  switch (id) {
    case IDS_SVC_STARTED: return "Started";
    case IDS_SVC_STOPPED: return "Stopped";
    case IDS_SVC_UNKNOWN: return "Unknown";
    case IDS_SVC_START_PENDING: return "Start Pending";
    case IDS_SVC_STOP_PENDING: return "Stop Pending";
    case IDS_SVC_CONTINUE_PENDING: return "Continue Pending";
    case IDS_SVC_PAUSE_PENDING: return "Pause Pending";
    case IDS_SVC_PAUSED: return "Paused";
    case IDS_SVC_AUTO: return "Auto";
    case IDS_SVC_MANUAL: return "Manual";
    case IDS_SVC_DISABLED: return "Disabled";
    case IDS_LOGON_CHANGED: return "%s\nwill now log on as %s.\n";
    case IDS_LOGON_CHANGE_FAILED: return "Error in changing log on account for %s.";
    case IDS_LOGON_CAPTION: return "Service Log On Change";
    default: return CString();
  }
}

void SetServiceMessageBox(ServiceMessageBoxFn fn) { g_messageBox.store(fn); }

int ServiceMessageBox(const char* text, const char* caption, UINT type) {
  ServiceMessageBoxFn fn = g_messageBox.load();
  return fn ? fn(text, caption, type) : 0;
}

// Any value not listed maps to "Unknown".
CString StateToText(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED: return LoadServiceString(IDS_SVC_STOPPED);
    case SERVICE_START_PENDING: return LoadServiceString(IDS_SVC_START_PENDING);
    case SERVICE_STOP_PENDING: return LoadServiceString(IDS_SVC_STOP_PENDING);
    case SERVICE_RUNNING: return LoadServiceString(IDS_SVC_STARTED);
    case SERVICE_CONTINUE_PENDING: return LoadServiceString(IDS_SVC_CONTINUE_PENDING);
    case SERVICE_PAUSE_PENDING: return LoadServiceString(IDS_SVC_PAUSE_PENDING);
    case SERVICE_PAUSED: return LoadServiceString(IDS_SVC_PAUSED);
    default: return LoadServiceString(IDS_SVC_UNKNOWN);
  }
}

// Boot and system start types, like any other value, give an empty string.
CString StartTypeToText(DWORD startType) {
  switch (startType) {
    case SERVICE_AUTO_START: return LoadServiceString(IDS_SVC_AUTO);
    case SERVICE_DEMAND_START: return LoadServiceString(IDS_SVC_MANUAL);
    case SERVICE_DISABLED: return LoadServiceString(IDS_SVC_DISABLED);
    default: return CString();
  }
}

CNtServiceHandle::CNtServiceHandle(CString machine, CString serviceName, CString stateText, CString displayName)
    : m_strMachine(std::move(machine)),
      m_strServiceName(std::move(serviceName)),
      m_strState(std::move(stateText)),
      m_strDisplayName(std::move(displayName)) {}

void CNtServiceHandle::SetStateText(CString text) { m_strState = std::move(text); }
CString CNtServiceHandle::GetStateText() { return m_strState; }
CString CNtServiceHandle::GetDisplayName() { return m_strDisplayName; }
CString CNtServiceHandle::GetServiceName() { return m_strServiceName; }
CString CNtServiceHandle::GetMachineName() { return m_strMachine; }

// StopServiceAndWait returns 1 when the service stopped or was not running; the state is then
// re-read, and the old text stays if that query fails.
BOOL CNtServiceHandle::Stop() {
  int result = StopServiceAndWait(m_strMachine, m_strServiceName);
  if (result == 1) {
    ScHandle scm(OpenManager(m_strMachine));
    ScHandle svc(scm ? OpenService(scm.get(), m_strServiceName, SERVICE_QUERY_STATUS) : nullptr);
    SERVICE_STATUS st;
    if (svc && QueryServiceStatus(svc.get(), &st)) m_strState = StateToText(st.dwCurrentState);
    return TRUE;
  }
  // A stop still under way when the wait ends shows as "Stop Pending"; every other failure shows
  // as "Unknown".
  m_strState = LoadServiceString(result == int(ERROR_TIMEOUT) ? IDS_SVC_STOP_PENDING : IDS_SVC_UNKNOWN);
  return FALSE;
}

// Compares the cached text, so the answer is only as fresh as the last call that set m_strState,
// such as RefreshState.
BOOL CNtServiceHandle::IsStarted() {
  m_strStartedText = LoadServiceString(IDS_SVC_STARTED);
  return m_strState.Compare(m_strStartedText) == 0;
}

BOOL CNtServiceHandle::IsStopped() {
  m_strStoppedText = LoadServiceString(IDS_SVC_STOPPED);
  return m_strState.Compare(m_strStoppedText) == 0;
}

BOOL CNtServiceHandle::GetStartType(DWORD& type) {
  return WithConfig(m_strMachine, m_strServiceName, [&](const QUERY_SERVICE_CONFIG& c) { type = c.dwStartType; });
}

CString CNtServiceHandle::GetStartTypeText() {
  DWORD type = 0;
  if (!GetStartType(type)) return CString();
  return StartTypeToText(type);
}

BOOL CNtServiceHandle::SetStartType(DWORD type) {
  return ChangeConfig(m_strMachine, m_strServiceName, SERVICE_NO_CHANGE, type, nullptr);
}

// Upper-casing first lets ".EXE" be found in any case. For example, "\"C:\\App\\bin\\agent.exe\"
// -x" becomes C:\APP\BIN\AGENT.EXE after ProgramPart, then AGENT.EXE, and finally AGENT.
CString CNtServiceHandle::GetExecutableName() {
  CString path = ImagePath(m_strMachine, m_strServiceName);
  path.MakeUpper();
  path.TrimLeft();
  path = ProgramPart(path);
  // A native path on this platform separates its folders with '/'.
  int slash = path.ReverseFind('\\');
  int nativeSlash = path.ReverseFind('/');
  if (nativeSlash > slash) slash = nativeSlash;
  if (slash >= 0) path = path.Mid(slash + 1);
  // Find, not ReverseFind, so the name is cut at the first ".EXE".
  int exe = path.Find(".EXE");
  if (exe >= 0) path = path.Left(exe);
  return path;
}

// Keeps the path's case and folders, dropping only the quotes and arguments.
CString CNtServiceHandle::GetExecutablePath() { return ProgramPart(ImagePath(m_strMachine, m_strServiceName)); }

void CNtServiceHandle::RefreshState() {
  ScHandle scm(OpenManager(m_strMachine));
  // If the manager cannot be opened or the status query fails, m_strState stays as it was.
  if (!scm) return;
  ScHandle svc(OpenService(scm.get(), m_strServiceName, SERVICE_QUERY_STATUS));
  SERVICE_STATUS st;
  if (svc && QueryServiceStatus(svc.get(), &st)) m_strState = StateToText(st.dwCurrentState);
}

BOOL CNtServiceHandle::SetLogOnAccount(CString account, CString password) {
  ScHandle scm(OpenManager(m_strMachine));
  if (!scm) return FALSE;
  BOOL ok = FALSE;
  {
    ScHandle svc(OpenService(scm.get(), m_strServiceName, SERVICE_CHANGE_CONFIG));
    if (svc) {
      // The system account has no password: whatever was typed is not passed on.
      bool system = account.Compare("LocalSystem") == 0;
      ok = ChangeServiceConfig(svc.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                               nullptr, nullptr, system ? "LocalSystem" : account.GetString(),
                               system ? "" : password.GetString(), nullptr);
    }
  }
  // The outcome goes through the message-box callback whether or not the change worked.
  CString caption = LoadServiceString(IDS_LOGON_CAPTION);
  CString text;
  if (ok) {
    text.Format(LoadServiceString(IDS_LOGON_CHANGED).GetString(), m_strDisplayName, account);
    ServiceMessageBox(text, caption, 0 /* MB_OK */);
  } else {
    text.Format(LoadServiceString(IDS_LOGON_CHANGE_FAILED).GetString(), m_strDisplayName);
    ServiceMessageBox(text, caption, 0x30 /* MB_ICONEXCLAMATION */);
  }
  return ok;
}

// Polls every five seconds until the service runs, fails, or stays pending past
// kStartPendingLimitMs; a StartService failure is shown through the callback with the platform's
// error text.
BOOL CNtServiceHandle::StartAndWait(DWORD argc, const char** argv) {
  ScHandle scm(OpenManager(m_strMachine));
  if (!scm) return FALSE;
  ScHandle svc(OpenService(scm.get(), m_strServiceName, SERVICE_START | SERVICE_QUERY_STATUS));
  if (!svc) return FALSE;
  if (!StartService(svc.get(), argc, argv)) {
    CString text = platform::ErrorText(GetLastError());
    ServiceMessageBox(text, nullptr, 0x40 /* MB_ICONINFORMATION */);
    return FALSE;
  }
  SERVICE_STATUS st;
  if (!QueryServiceStatus(svc.get(), &st)) return FALSE;
  // Records whether the service was ever seen starting, which decides how a later SERVICE_STOPPED
  // is read.
  bool seenPending = st.dwCurrentState == SERVICE_START_PENDING;
  int extraWaits = 0;
  DWORD started = platform::GetTickCount();
  for (;;) {
    platform::Sleep(5000);
    if (!QueryServiceStatus(svc.get(), &st)) return FALSE;
    switch (st.dwCurrentState) {
      case SERVICE_RUNNING:
        m_strState = LoadServiceString(IDS_SVC_STARTED);
        return TRUE;
      case SERVICE_START_PENDING:
        seenPending = true;
        m_strState = LoadServiceString(IDS_SVC_START_PENDING);
        // A service may not stay pending for ever: the caller's thread would hang.
        if (platform::GetTickCount() - started >= kStartPendingLimitMs) return FALSE;
        break;
      // A stop that follows a pending state means the start failed. A stop without one gets up to
      // five more rounds, each sleeping 5 s here and 5 s at the top of the loop, about 50 s in
      // all.
      case SERVICE_STOPPED:
        if (seenPending || extraWaits >= 5) return FALSE;
        platform::Sleep(5000);
        ++extraWaits;
        m_strState = LoadServiceString(IDS_SVC_START_PENDING);
        break;
      // Paused, stop-pending or any other state counts as failure.
      default:
        return FALSE;
    }
  }
}

// Does not wait: the state text becomes "Start Pending" without asking the service.
BOOL CNtServiceHandle::StartNoWait(DWORD argc, const char** argv) {
  ScHandle scm(OpenManager(m_strMachine));
  if (!scm) return FALSE;
  ScHandle svc(OpenService(scm.get(), m_strServiceName, SERVICE_START | SERVICE_QUERY_STATUS));
  if (!svc || !StartService(svc.get(), argc, argv)) return FALSE;
  m_strState = LoadServiceString(IDS_SVC_START_PENDING);
  return TRUE;
}

BOOL CNtServiceHandle::SetDependencies(const CStringArray& names) {
  // An empty list, or one whose names are all empty, returns FALSE and changes nothing.
  if (names.GetSize() == 0) return FALSE;
  ScHandle scm(OpenManager(m_strMachine));
  if (!scm) return FALSE;
  ScHandle svc(OpenService(scm.get(), m_strServiceName, SERVICE_CHANGE_CONFIG));
  if (!svc) return FALSE;
  int longest = 0;
  for (INT_PTR i = 0; i < names.GetSize(); ++i)
    if (names[i].GetLength() > longest) longest = names[i].GetLength();
  if (longest == 0) return FALSE;
  size_t count = size_t(names.GetSize());
  // Leaves room for every name at the longest length, a terminator after each, and a final one
  // ending the list; for {"A","BC"}, longest is 2 and count is 2, giving 2*2+2+1 = 7 bytes filled
  // as "A\0BC\0\0".
  std::vector<char> list(count * size_t(longest) + count + 1, '\0');
  size_t at = 0;
  for (size_t i = 0; i < count; ++i) {
    const CString& n = names[INT_PTR(i)];
    std::copy(n.GetString(), n.GetString() + n.GetLength(), list.begin() + long(at));
    // Each name starts right after the previous terminator, so the zero-filled rest ends the list
    // with a double null.
    at += size_t(n.GetLength()) + 1;
  }
  return ChangeServiceConfig(svc.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                             nullptr, list.data(), nullptr, nullptr, nullptr);
}

BOOL CNtServiceHandle::GetDependencies(CStringArray& names) {
  return WithConfig(m_strMachine, m_strServiceName, [&](const QUERY_SERVICE_CONFIG& c) {
    // Walks the double-null-terminated list; a null or empty list adds nothing, and names are
    // appended to whatever the array already holds.
    for (const char* p = c.lpDependencies; p && *p; p += std::strlen(p) + 1) names.Add(p);
  });
}

BOOL CNtServiceHandle::SetServiceType(DWORD type) {
  return ChangeConfig(m_strMachine, m_strServiceName, type, SERVICE_NO_CHANGE, nullptr);
}

BOOL CNtServiceHandle::GetServiceType(DWORD& type) {
  return WithConfig(m_strMachine, m_strServiceName, [&](const QUERY_SERVICE_CONFIG& c) { type = c.dwServiceType; });
}

BOOL CNtServiceHandle::GetLogOnAccount(CString& account) {
  return WithConfig(m_strMachine, m_strServiceName, [&](const QUERY_SERVICE_CONFIG& c) {
    account = c.lpServiceStartName ? c.lpServiceStartName : "";
  });
}

// On entry *count is the room in handles, and on return it is how many were stored; each stored
// handle is allocated with new and belongs to the caller, and services beyond the room are
// dropped.
BOOL EnumNtServices(CString machine, CServiceHandle** handles, int* count) {
  int capacity = count ? *count : 0;
  ScHandle scm(OpenManager(machine, SC_MANAGER_ENUMERATE_SERVICE));
  if (!scm) return FALSE;
  DWORD needed = 0, returned = 0, resume = 0;
  // The first call passes no buffer, only to learn the size needed; a size of zero is reported as
  // FALSE.
  EnumServicesStatus(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned, &resume);
  if (needed == 0) return FALSE;
  std::vector<unsigned char> buf(needed);
  auto* list = reinterpret_cast<ENUM_SERVICE_STATUS*>(buf.data());
  // The resume point is reset, so the second call lists from the start.
  resume = 0;
  // With ERROR_MORE_DATA the first `returned` entries are still valid, so a partial list is used.
  if (!EnumServicesStatus(scm.get(), SERVICE_WIN32, SERVICE_STATE_ALL, list, needed, &needed, &returned, &resume) &&
      GetLastError() != ERROR_MORE_DATA)
    return FALSE;
  int stored = 0;
  for (DWORD i = 0; i < returned && stored < capacity; ++i)
    handles[stored++] = new CNtServiceHandle(machine, list[i].lpServiceName,
                                             StateToText(list[i].ServiceStatus.dwCurrentState),
                                             list[i].lpDisplayName);
  *count = stored;
  return TRUE;
}

// Returns null if the manager or service cannot be opened or the status query fails; otherwise it
// returns a new handle the caller owns, with an empty display name if that lookup fails.
CNtServiceHandle* OpenNtServiceHandle(CString machine, CString serviceName) {
  ScHandle scm(OpenManager(machine));
  if (!scm) return nullptr;
  ScHandle svc(OpenService(scm.get(), serviceName, SERVICE_QUERY_STATUS));
  if (!svc) return nullptr;
  char display[260] = "";
  DWORD size = sizeof display;
  if (!GetServiceDisplayName(scm.get(), serviceName, display, &size)) display[0] = '\0';
  SERVICE_STATUS st;
  if (!QueryServiceStatus(svc.get(), &st)) return nullptr;
  return new CNtServiceHandle(machine, serviceName, StateToText(st.dwCurrentState), display);
}

// Sends a stop and waits up to 90 s; returns 1 when the service stopped or was not active,
// ERROR_TIMEOUT when the deadline passes, and 0 on any other failure.
int StopServiceAndWait(CString machine, CString serviceName) {
  ScHandle scm(OpenManager(machine));
  if (!scm) return 0;
  ScHandle svc(OpenService(scm.get(), serviceName, SERVICE_STOP | SERVICE_QUERY_STATUS));
  if (!svc) return 0;
  SERVICE_STATUS st;
  if (!ControlService(svc.get(), SERVICE_CONTROL_STOP, &st)) {
    DWORD err = GetLastError();
    if (err == ERROR_SERVICE_NOT_ACTIVE) return 1;
    // ERROR_SERVICE_REQUEST_TIMEOUT still goes on to the wait, since the service may yet stop.
    if (err != ERROR_SERVICE_REQUEST_TIMEOUT) return 0;
  }
  DWORD deadline = platform::GetTickCount() + 90000;
  if (!QueryServiceStatus(svc.get(), &st)) return 0;
  bool first = true;
  DWORD lastState = 0, lastCheckPoint = 0;
  for (;;) {
    if (st.dwCurrentState == SERVICE_STOPPED) return 1;
    // Signed difference: the tick count may wrap during the wait.
    if (int32_t(platform::GetTickCount() - deadline) > 0) return int(ERROR_TIMEOUT);
    // Checkpoints are compared only while the state stays the same; a new state starts the
    // comparison over.
    if (first || st.dwCurrentState != lastState) {
      first = false;
      lastState = st.dwCurrentState;
      lastCheckPoint = st.dwCheckPoint;
    } else {
      if (st.dwCheckPoint < lastCheckPoint) return 0;  // the service went backwards
      lastCheckPoint = st.dwCheckPoint;
    }
    // A tenth of the wait hint, held between 1 and 10 s: a 30000 ms hint gives 3000 ms, a 5000 ms
    // hint gives 1000 ms, and a 200000 ms hint gives 10000 ms.
    DWORD wait = st.dwWaitHint / 10;
    if (wait < 1000) wait = 1000;
    if (wait > 10000) wait = 10000;
    platform::Sleep(wait);
    if (!QueryServiceStatus(svc.get(), &st)) return 0;
  }
}
