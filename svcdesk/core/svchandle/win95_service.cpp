/*
 * Manages Windows 9x style services kept as registry values: a run-services value holds the
 * starter command line, and a second key holds the recorded path, which becomes the display name.
 * ParseStarterCommandLine is the single reader of that command line; enumeration, lookup and
 * process search all go through it, and MakeHandle turns one value into a stopped
 * CWin95ServiceHandle. A service counts as running when a listed process image equals the native
 * file its program path maps to, so enumeration and open both finish by matching processes and
 * marking handles started. Registration writes both values; unregistration stops the process and
 * then deletes both; starting launches the program directly and polls it.
 */
#include "svcdesk/core/svchandle/win95_service.h"

#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/library.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "svcdesk/core/svchandle/process_terminator.h"

namespace fs = std::filesystem;

namespace {

// Matched against the upper-cased value, so the starter is found whatever its case; its length
// plus one also gives the cut point just past the starter's closing quote.
constexpr const char* kStarterName = "YCQSTART95.EXE";
// Byte caps for value reads; the readers allocate one extra byte so the text is always terminated.
constexpr DWORD kValueBytes = 520;
constexpr DWORD kNameChars = 256;
constexpr DWORD kRecordedBytes = 260;

// The native file a program path stands for, for comparison with process images.
fs::path NativeProgram(const CString& programPath) {
  // An empty result stands for no program; callers treat it as matching no process.
  if (programPath.IsEmpty()) return {};
  // Maps the Windows path to the native file it stands for; an empty path means nothing was found.
  fs::path p = platform::FindProgram(programPath.GetString());
  if (p.empty()) return {};
  std::error_code ec;
  // The canonical form resolves symlinks and dot segments, so the comparison with process image
  // paths matches; if canonicalisation fails, the found path is used as it is.
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p : c;
}

// Returns false when the query fails, leaving out untouched; a value longer than the cap fails
// with ERROR_MORE_DATA instead of being cut.
bool ReadString(HKEY key, const char* name, DWORD bytes, CString& out) {
  std::vector<char> buf(bytes + 1, '\0');
  DWORD size = bytes, type = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS)
    return false;
  // Terminates at the reported size, clamped to the cap; the spare byte keeps this index in range
  // when the size equals the cap.
  buf[size < bytes ? size : bytes] = '\0';
  out = buf.data();
  return true;
}

// The service's recorded path from the install-services key, or empty when the key or the value
// can't be read; it becomes the handle's display name.
CString RecordedPath(const CString& serviceName) {
  CString path;
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kInstallServicesKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    ReadString(key, serviceName, kRecordedBytes, path);
    RegCloseKey(key);
  }
  return path;
}

// Walks the run-services values from index 0 until the first failure.
template <class Visit>
bool WalkRunServices(Visit visit) {
  HKEY key;
  // False only when the key can't be opened; an empty key or a visitor that stops early still
  // gives true.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRunServicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // Ends at the first error: normally ERROR_NO_MORE_ITEMS past the last value, but also at a name
  // or data too large for the buffers, so later values are then not visited.
  for (DWORD i = 0;; ++i) {
    char name[kNameChars + 1] = "";
    char data[kValueBytes + 1] = "";
    // Reset on each pass because RegEnumValue overwrites them with the sizes it read.
    DWORD nameLen = kNameChars, dataLen = kValueBytes, type = 0;
    if (RegEnumValue(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataLen) !=
        ERROR_SUCCESS)
      break;
    data[dataLen < kValueBytes ? dataLen : kValueBytes] = '\0';
    // The visitor returns false to end the walk.
    if (!visit(CString(name), CString(data))) break;
  }
  RegCloseKey(key);
  return true;
}

// Null when the value doesn't name the starter; otherwise the caller owns a stopped handle. It
// gets the upper-case program path and the program command line without -NOAUTO, and keeps the
// full value as its starter line for later start-type edits.
CWin95ServiceHandle* MakeHandle(const CString& name, const CString& value) {
  CStarterCommandLine parsed = ParseStarterCommandLine(value);
  if (!parsed.bIsService) return nullptr;
  auto* h = new CWin95ServiceHandle(kNoProcess, parsed.strProgramPath, name, RecordedPath(name),
                                    LoadServiceString(IDS_SVC_STOPPED), parsed.strCommandLine);
  h->SetStarterCommandLine(value);
  return h;
}

// Resolved by name at run time, so a missing export gives FALSE instead of failing to load;
// otherwise TRUE only when the call returns 1.
BOOL CallRegisterServiceProcess(DWORD processId, DWORD type) {
  HMODULE kernel = GetModuleHandle("KERNEL32.DLL");
  if (!kernel) return FALSE;
  using Fn = DWORD (*)(DWORD, DWORD);
  auto fn = reinterpret_cast<Fn>(GetProcAddress(kernel, "RegisterServiceProcess"));
  if (!fn) return FALSE;
  return fn(processId, type) == 1;
}

}  // namespace

// Finds the starter in an upper-cased copy and cuts both copies at the same offset: the program
// path comes from the upper copy, the command line from the stored case. For "C:\VX\<starter>"
// "C:\VX\Kxx.exe" -a -NOAUTO, the program is C:\VX\KXX.EXE and the command line is "C:\VX\Kxx.exe"
// -a with its trailing blank kept.
CStarterCommandLine ParseStarterCommandLine(CString value) {
  CStarterCommandLine out;
  // Trimming both ends first keeps trailing blanks after the arguments out of the command line and
  // gives both copies the same offsets.
  value.Trim();
  CString upper = value;
  upper.MakeUpper();
  int at = upper.Find(kStarterName);
  if (at < 0) return out;
  out.bIsService = TRUE;
  int cut = at + int(std::strlen(kStarterName)) + 1;  // and the starter's closing quote
  upper = upper.Mid(cut);
  CString stored = value.Mid(cut);

  CString program = upper;
  // The program ends at the first .EXE; without one, the whole remainder, arguments included,
  // becomes the program path.
  int exe = program.Find(".EXE");
  if (exe >= 0) program = program.Left(exe + 4);
  program.TrimLeft();
  // Blanking the opening quote and then trimming removes it; the closing quote lies past .EXE and
  // was already cut off.
  if (!program.IsEmpty() && program[0] == '"') program.SetAt(0, ' ');
  program.Trim();
  out.strProgramPath = program;

  // Searched in the stored case, so a lower-case -noauto stays among the arguments; everything
  // from the flag on is dropped, but the blank before it stays.
  int noAuto = stored.Find("-NOAUTO");
  if (noAuto >= 0) stored = stored.Left(noAuto);
  stored.TrimLeft();
  out.strCommandLine = stored;
  return out;
}

CWin95ServiceHandle::CWin95ServiceHandle(DWORD processId, CString programPath, CString serviceName,
                                         CString recordedPath, CString stateText, CString commandLine)
    : m_dwProcessId(processId),
      m_strProgramPath(std::move(programPath)),
      m_strState(std::move(stateText)),
      m_strServiceName(std::move(serviceName)),
      m_strCommandLine(std::move(commandLine)),
      m_strRecordedPath(std::move(recordedPath)) {}

void CWin95ServiceHandle::SetStateText(CString text) { m_strState = std::move(text); }
CString CWin95ServiceHandle::GetStateText() { return m_strState; }
// Empty when no recorded path was found.
CString CWin95ServiceHandle::GetDisplayName() { return m_strRecordedPath; }
CString CWin95ServiceHandle::GetServiceName() { return m_strServiceName; }
CString CWin95ServiceHandle::GetMachineName() { return CString(); }
CString CWin95ServiceHandle::GetExecutablePath() { return m_strProgramPath; }
// Log-on accounts can't be set for these services; always FALSE.
BOOL CWin95ServiceHandle::SetLogOnAccount(CString, CString) { return FALSE; }

// Only a successful stop clears the process id and sets the stopped text; on failure the handle
// keeps its state.
BOOL CWin95ServiceHandle::Stop() {
  BOOL ok = StopWin95Service(m_dwProcessId);
  if (ok) {
    m_strState = LoadServiceString(IDS_SVC_STOPPED);
    m_dwProcessId = kNoProcess;
  }
  return ok;
}

// Needs both the started text and a known process id; the localized text is reloaded on each call.
BOOL CWin95ServiceHandle::IsStarted() {
  m_strStartedText = LoadServiceString(IDS_SVC_STARTED);
  return m_strState.Compare(m_strStartedText) == 0 && m_dwProcessId != kNoProcess;
}

// Either condition is enough, so a handle showing the started text but holding kNoProcess still
// counts as stopped.
BOOL CWin95ServiceHandle::IsStopped() {
  m_strStoppedText = LoadServiceString(IDS_SVC_STOPPED);
  return m_strState.Compare(m_strStoppedText) == 0 || m_dwProcessId == kNoProcess;
}

BOOL CWin95ServiceHandle::GetStartType(DWORD& type) {
  // Read from the stored starter line, case-sensitively: -NOAUTO gives 3 (demand start), otherwise
  // 2 (auto start); always succeeds.
  type = m_strStarterCommandLine.Find("-NOAUTO") >= 0 ? 3 : 2;
  return TRUE;
}

CString CWin95ServiceHandle::GetStartTypeText() {
  DWORD type = 0;
  GetStartType(type);
  return type == 2 || type == 3 ? StartTypeToText(type) : CString();
}

// Edits the stored starter line and writes it back along with the recorded path. Type 2 drops
// -NOAUTO, everything after it and the trailing blanks; 3 appends it when absent; any other type
// rewrites the line unchanged. For example, a line ending in -x becomes -x -NOAUTO under 3 and
// goes back to -x under 2.
BOOL CWin95ServiceHandle::SetStartType(DWORD type) {
  int noAuto = m_strStarterCommandLine.Find("-NOAUTO");
  CString line = m_strStarterCommandLine;
  if (type == 2 && noAuto >= 0) {
    line = line.Left(noAuto);
    line.TrimRight();
  } else if (type == 3 && noAuto < 0) {
    line += " -NOAUTO";
  }
  m_strStarterCommandLine = line;
  RegisterWin95Service(m_strServiceName, m_strRecordedPath, line);
  return TRUE;
}

// Strips the folder and everything from the first .EXE: C:\VX\KXX.EXE gives KXX. The search is
// case-sensitive, which fits the upper-case program path.
CString CWin95ServiceHandle::GetExecutableName() {
  CString name = m_strProgramPath;
  int slash = name.ReverseFind('\\');
  if (slash >= 0) name = name.Mid(slash + 1);
  int exe = name.Find(".EXE");
  if (exe >= 0) name = name.Left(exe);
  return name;
}

// Searches by service name, which rereads the registry value, and sets the id and the state text
// together.
void CWin95ServiceHandle::RefreshState() {
  DWORD pid = FindWin95ServiceProcess(m_strServiceName);
  m_dwProcessId = pid;
  m_strState = LoadServiceString(pid != kNoProcess ? IDS_SVC_STARTED : IDS_SVC_STOPPED);
}

// Creates each key if needed and writes one value in each; TRUE when at least one write succeeded.
// The length passed counts the terminating null.
BOOL RegisterWin95Service(CString serviceName, CString recordedPath, CString starterCommandLine) {
  BOOL any = FALSE;
  HKEY key;
  DWORD disp = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kRunServicesKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                     nullptr, &key, &disp) == ERROR_SUCCESS) {
    if (RegSetValueEx(key, serviceName, 0, REG_SZ, reinterpret_cast<const BYTE*>(starterCommandLine.GetString()),
                      DWORD(starterCommandLine.GetLength() + 1)) == ERROR_SUCCESS)
      any = TRUE;
    RegCloseKey(key);
  }
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kInstallServicesKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                     nullptr, &key, &disp) == ERROR_SUCCESS) {
    if (RegSetValueEx(key, serviceName, 0, REG_SZ, reinterpret_cast<const BYTE*>(recordedPath.GetString()),
                      DWORD(recordedPath.GetLength() + 1)) == ERROR_SUCCESS)
      any = TRUE;
    RegCloseKey(key);
  }
  return any;
}

// For C:\Prod\agent.exe -x with autoStart FALSE, the program is C:\Prod\agent.exe and the
// arguments are " -x", giving "C:\Prod\<starter>" "C:\Prod\agent.exe" -x -NOAUTO, with the starter
// name written in lower case.
BOOL BuildStarterCommandLine(CString serviceName, CString label, CString binaryPath, BOOL autoStart) {
  CString program, args;
  if (binaryPath.GetLength() > 0 && binaryPath[0] == '"') {
    // A quoted program path holds blanks: it ends at its closing quote.
    int quote = binaryPath.Find('"', 1);
    // Without a closing quote, all that follows the opening quote is the program, and there are no
    // arguments.
    program = quote > 0 ? binaryPath.Mid(1, quote - 1) : binaryPath.Mid(1);
    if (quote > 0) args = binaryPath.Mid(quote + 1);
  } else {
    int blank = binaryPath.Find(' ');
    program = blank >= 0 ? binaryPath.Left(blank) : binaryPath;
    if (blank >= 0) args = binaryPath.Mid(blank);  // keeps its leading blank
  }
  int slash = program.ReverseFind('\\');
  // A program without a backslash has no folder to hold the starter, so nothing is written.
  if (slash < 0) return FALSE;
  CString command = "\"" + program.Left(slash) + "\\ycqstart95.exe\" \"" + program + "\"" + args;
  if (!autoStart) command += " -NOAUTO";
  return RegisterWin95Service(serviceName, label, command);
}

BOOL UnregisterWin95Service(CString serviceName, DWORD processId) {
  // The stop result doesn't matter; the values are deleted either way.
  if (processId != kNoProcess) StopWin95Service(processId);
  BOOL any = FALSE;
  // Each key is tried on its own; a key that won't open or a missing value is skipped.
  for (const char* path : {kRunServicesKey, kInstallServicesKey}) {
    HKEY key;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) continue;
    if (RegDeleteValue(key, serviceName) == ERROR_SUCCESS) any = TRUE;
    RegCloseKey(key);
  }
  return any;
}

// 1 registers and 0 unregisters, the type values RegisterServiceProcess takes.
BOOL RegisterAsServiceProcess(DWORD processId) { return CallRegisterServiceProcess(processId, 1); }
BOOL UnregisterServiceProcess(DWORD processId) { return CallRegisterServiceProcess(processId, 0); }

// Reads and parses the service's value, then returns the id of the first listed process whose
// image is the program's native file; kNoProcess when any step fails.
DWORD FindWin95ServiceProcess(CString serviceName) {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRunServicesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return kNoProcess;
  CString value;
  bool read = ReadString(key, serviceName, kValueBytes, value);
  RegCloseKey(key);
  if (!read) return kNoProcess;
  CStarterCommandLine parsed = ParseStarterCommandLine(value);
  if (!parsed.bIsService) return kNoProcess;
  fs::path program = NativeProgram(parsed.strProgramPath);
  if (program.empty()) return kNoProcess;
  for (const platform::ProcessEntry& e : platform::ListProcesses())
    if (!e.imagePath.empty() && e.imagePath == program) return e.pid;
  return kNoProcess;
}

// count is in and out: on entry the capacity of handles, on return the number filled, which never
// exceeds it. Handles beyond the capacity are built and deleted, so three services with count 1
// give one handle. The caller owns the handles returned.
BOOL EnumWin95Services(CServiceHandle** handles, int* count) {
  int capacity = count ? *count : 0;
  std::vector<CWin95ServiceHandle*> stored;
  bool opened = WalkRunServices([&](const CString& name, const CString& value) {
    CWin95ServiceHandle* h = MakeHandle(name, value);
    if (!h) return true;
    if (int(stored.size()) < capacity)
      stored.push_back(h);
    else
      delete h;
    return true;
  });
  // Neither handles nor count is written when the run-services key can't be opened.
  if (!opened) return FALSE;
  for (size_t i = 0; i < stored.size(); ++i) handles[i] = stored[i];
  *count = int(stored.size());

  std::vector<fs::path> programs;
  // Native paths are worked out once per handle, so the process list is walked only once.
  for (CWin95ServiceHandle* h : stored) programs.push_back(NativeProgram(h->GetExecutablePath()));
  for (const platform::ProcessEntry& e : platform::ListProcesses()) {
    if (e.imagePath.empty()) continue;
    for (size_t i = 0; i < stored.size(); ++i) {
      // When several processes run the same program, the last one listed sets the id.
      if (!programs[i].empty() && programs[i] == e.imagePath) {
        stored[i]->SetStateText(LoadServiceString(IDS_SVC_STARTED));
        stored[i]->SetProcessId(e.pid);
      }
    }
  }
  return TRUE;
}

// The name matches ignoring case, and the handle keeps the registered spelling; null when no value
// has the name or its value doesn't name the starter.
CWin95ServiceHandle* OpenWin95ServiceHandle(CString serviceName) {
  CWin95ServiceHandle* found = nullptr;
  WalkRunServices([&](const CString& name, const CString& value) {
    if (name.CompareNoCase(serviceName) != 0) return true;
    found = MakeHandle(name, value);
    return found == nullptr;
  });
  if (!found) return nullptr;
  // Searches again by the registered name, which rereads the value.
  DWORD pid = FindWin95ServiceProcess(found->GetServiceName());
  if (pid != kNoProcess) {
    found->SetProcessId(pid);
    found->SetStateText(LoadServiceString(IDS_SVC_STARTED));
  }
  return found;
}

BOOL StopWin95Service(DWORD processId) {
  // Its result is ignored; the process is ended whether or not it was on the service list.
  UnregisterServiceProcess(processId);
  try {
    // The terminator does its work in its constructor and throws when the process can't be ended,
    // which gives FALSE; a process that ignores the close is forced only after at least 1000 ms.
    CProcessTerminator end(processId, 1000);
  } catch (...) {
    return FALSE;
  }
  return TRUE;
}

DWORD StartWin95ServiceProcess(CString commandLine, CString priority, BOOL newConsole) {
  int niceness = 0;
  // Letters match ignoring case; any other letter keeps niceness 0.
  if (priority.CompareNoCase("h") == 0) niceness = -10;
  else if (priority.CompareNoCase("i") == 0) niceness = 19;
  platform::ProcessOptions opt;
  // Its own process group either way; without a console it is cut off from ours.
  opt.detached = !newConsole;
  opt.niceness = niceness;
  platform::ProcessHandle process;
  if (platform::CreateProcess(commandLine.GetString(), opt, process) != ERROR_SUCCESS) return kNoProcess;
  // Polls up to 20 times, 500 ms apart. The first check that sees STILL_ACTIVE waits 2000 ms more
  // and returns, so a normal start takes 2500 ms; a child never seen running costs 10000 ms and
  // gives kNoProcess.
  for (int check = 0; check < 20; ++check) {
    platform::Sleep(500);
    DWORD code = 0;
    if (process.GetExitCode(code) && code == STILL_ACTIVE) {
      platform::Sleep(2000);
      // Set after the wait on the started process, and only when a priority other than normal was
      // asked.
      if (niceness) setpriority(PRIO_PROCESS, id_t(process.Id()), niceness);
      return process.Id();
    }
  }
  return kNoProcess;
}
