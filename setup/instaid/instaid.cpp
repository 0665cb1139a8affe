/*
 * Holds the export-name table and the helpers the exported functions share. Text results reach the
 * caller through bounded copies into their buffers, and progress goes to standard output one
 * flushed line at a time. Commands are started as child processes whose end can be awaited. The
 * startup batch file is changed by writing a filtered work copy, which replaces the original only
 * after every line has been written.
 */
#include "setup/instaid/instaid.h"

#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "platform/process.h"
#include "platform/system.h"
#include "setup/instaid/internal/instaid_internal.h"

// Index i holds the name of ordinal i + 1, so each name must keep its position; the array bound
// makes the compiler reject a 42nd name.
const char* const kInstaidExports[41] = {
    "IsNTFSDrive",          "AddKeyDef",           "AppendPath",
    "BackupRegistryKeys",   "BroadcastEnvironmentUpdate", "CheckForProgramInPath",
    "CheckForRunningProgram", "CheckForRunningPrograms", "CheckRegistryServices",
    "ClearReadOnly",        "CopyRegistryKey",     "DeleteRegistryKeys",
    "DirectoriesToLowerCase", "DoesServiceExist",  "FindWCRegKey",
    "FindWCRegKeys",        "GetADFHeader",        "GetDNSRecord",
    "GetFileVersion",       "GetZUNLocaleID",      "GetLocalDomain",
    "GetLocaleCodePage",    "GetOSInfo",           "GetSystemStatusInfo",
    "IsBackupCompatible",   "IsWksRunning",        "IsServiceStarted",
    "LaunchWebURL",         "QueryAccessRights",   "RemoveKeyDef",
    "RemoveService",        "ReplaceRegistryKey",  "RestoreRegistryKeys",
    "SetAccessRights",      "SetReadOnly",         "StartServiceAndWait",
    "StartServiceNoWait",   "StopService",         "StopServicesInDirectory",
    "TestDefaultAdminID",   "UpdateString",
};

namespace instaid {

// Copies at most max characters and then terminates, so out must hold max + 1 bytes; a null out is
// ignored.
void CopyOut(char* out, std::string_view text, size_t max) {
  if (!out) return;
  size_t n = text.size() < max ? text.size() : max;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// GetVersionEx's result is not checked; the zeroed struct then reads as platform id 0, which is
// not the 9x family.
bool IsWindows9x() {
  platform::OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  platform::GetVersionEx(&vi);
  return vi.dwPlatformId == platform::VER_PLATFORM_WIN32_WINDOWS;
}

// Each line is flushed at once, so it is out before the next step runs.
void Trace(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Returns the creation error when the start fails, -1 when not waiting, and otherwise the exit
// code, so an exit code can equal an error number. The WORD show setting is unused.
int RunCommandLine(const CString& commandLine, WORD, bool wait) {
  Trace("About to call CreateProcess with lpCmdLine: " + commandLine.str());
  // No console window to show on this platform: the show setting has nothing to act on.
  platform::ProcessOptions options;
  platform::ProcessHandle process;
  DWORD err = platform::CreateProcess(commandLine.str(), options, process);
  if (err != ERROR_SUCCESS) return int(err);
  if (!wait) return -1;
  // The process's end decides, not its exit code: a program may end with 259 itself.
  while (process.Wait(1000) != WAIT_OBJECT_0) {
  }
  DWORD code = 0;
  process.GetExitCode(code);
  return int(code);
}

// Writes the lines keep accepts, then last as given with no line end added, and only then copies
// the work copy over the batch file, so a failure earlier leaves the batch file as it was. The
// work copy is not removed afterwards.
bool RewriteAutoexec(const std::function<bool(const std::string&)>& keep, const std::string& last) {
  // The work copy from an earlier run is removed first.
  if (platform::FileExists(kAutoexecWorkCopy) && platform::DeleteFile(kAutoexecWorkCopy) != ERROR_SUCCESS)
    return false;  // an old work copy that stays would be copied over the batch file
  std::vector<std::string> lines;
  if (platform::ReadTextLines(kAutoexecBat, lines) != ERROR_SUCCESS) return false;
  platform::File work;
  if (work.Create(kAutoexecWorkCopy, platform::File::kText) != ERROR_SUCCESS) return false;
  for (const std::string& line : lines)
    if (keep(line) && work.WriteLine(line) != ERROR_SUCCESS) return false;
  if (!last.empty() && work.Write(last) != ERROR_SUCCESS) return false;
  if (work.Close() != ERROR_SUCCESS) return false;
  return platform::CopyFile(kAutoexecWorkCopy, kAutoexecBat, false) == ERROR_SUCCESS;
}

}  // namespace instaid
