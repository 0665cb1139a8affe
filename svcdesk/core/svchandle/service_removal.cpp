/*
 * Helpers on top of the handle layer: deleting a service, checking whether it runs, finding a
 * service by its display name, and testing whether a program's folder lies in or below a
 * directory. Each function opens the manager and the service only for its own call. ScHandle
 * closes them when it leaves scope, on every return path.
 */
#include "svcdesk/core/svchandle/service_removal.h"

#include "platform/service.h"
#include "platform/volume.h"
#include "svcdesk/core/svchandle/string_tokenizer.h"

namespace {

// Owns one manager or service handle; copying is deleted so that the handle is closed only once.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h) : m_h(h) {}
  ~ScHandle() {
    if (m_h) CloseServiceHandle(m_h);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE get() const { return m_h; }
  explicit operator bool() const { return m_h != nullptr; }

 private:
  SC_HANDLE m_h;
};

// An empty machine name becomes null, meaning the local computer. Connect access is enough, since
// each service is opened afterwards with the access its call needs.
SC_HANDLE OpenManager(const CString& machine) {
  return OpenSCManager(machine.IsEmpty() ? nullptr : machine.GetString(), SERVICES_ACTIVE_DATABASE,
                       SC_MANAGER_CONNECT);
}

// Short form, upper case; a native path's "/" counts as a folder separator too.
CString Comparable(const CString& path) {
  // When no short form comes back, the text is used as given; for example "c:/App/bin" becomes
  // "C:\APP\BIN".
  std::string shortForm = platform::ShortPathName(path.str());
  CString out = shortForm.empty() ? path : CString(shortForm);
  out.Replace('/', '\\');
  out.MakeUpper();
  return out;
}

}  // namespace

BOOL DeleteNtService(CString machine, CString serviceName) {
  // The stop's result is ignored; the deletion is attempted whatever it returned.
  StopServiceAndWait(machine, serviceName);
  ScHandle scm(OpenManager(machine));
  if (!scm) return FALSE;
  ScHandle svc(OpenService(scm.get(), serviceName, DELETE));
  if (!svc) return FALSE;
  return DeleteService(svc.get());
}

BOOL IsNtServiceRunning(CString machine, CString serviceName) {
  ScHandle scm(OpenManager(machine));
  if (!scm) return FALSE;
  ScHandle svc(OpenService(scm.get(), serviceName, SERVICE_QUERY_STATUS));
  if (!svc) return FALSE;
  SERVICE_STATUS st;
  return QueryServiceStatus(svc.get(), &st) && st.dwCurrentState == SERVICE_RUNNING;
}

CNtServiceHandle* FindServiceByDisplayName(CString machine, CString displayName) {
  // Room for 260 characters and a terminator; the size passed leaves out that last byte.
  char keyName[261] = "";
  {
    ScHandle scm(OpenManager(machine));
    if (!scm) return nullptr;
    DWORD size = sizeof keyName - 1;
    if (!GetServiceKeyName(scm.get(), displayName, keyName, &size)) return nullptr;
  }
  // The manager used for the look-up was closed at the end of the block; OpenNtServiceHandle opens
  // its own.
  return OpenNtServiceHandle(machine, keyName);
}

BOOL IsPathInDirectory(CString directory, CString programPath) {
  CString dir = Comparable(directory);
  CString program = Comparable(programPath);
  int cut = program.ReverseFind('\\');
  // Drops the file name so that the program's folder is compared.
  if (cut >= 0) program = program.Left(cut);
  CStringTokenizer dirTokens(dir, "\\", TRUE);
  CStringTokenizer programTokens(program, "\\", TRUE);
  // Each folder of the directory must equal the program's next folder, and an empty directory
  // token ends the loop with TRUE. With "C:\APP" and "C:\APP\BIN\X.EXE", C: and APP match, then
  // the empty token gives TRUE; "C:\APPLE\X.EXE" fails at APP against APPLE.
  for (;;) {
    CString d = dirTokens.NextToken();
    if (d.IsEmpty()) return TRUE;
    if (d.Compare(programTokens.NextToken()) != 0) return FALSE;
  }
}
