/*
 * Registers, finds, stops and removes 9x-style services kept as registry values under
 * HKEY_LOCAL_MACHINE. BuildStarterCommandLine turns a service binary path into a starter command
 * line and passes it to RegisterWin95Service, which writes the command and the label as two
 * separate values. FindWin95ServiceProcess reads the command back, extracts the program path and
 * matches it against running processes. UnregisterWin95Service stops that process and then deletes
 * both values.
 */
#include "registration/win95_services.h"

#include <filesystem>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace inrg::win95 {
namespace {

const char kRunServices[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices";
const char kInstallServices[] = "Software\\Varnix\\Install\\Services";
const char kStarter[] = "YCQSTART95.EXE";

// Creates the key when it is missing, so a first registration needs no prior setup.
bool WriteValue(const char* keyPath, const CString& name, const CString& text) {
  platform::RegKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, keyPath) != ERROR_SUCCESS) return false;
  return key.SetString(name.str(), text.str()) == ERROR_SUCCESS;
}

// 1 deleted, 0 there was none, -1 failed.
int DeleteValue(const char* keyPath, const CString& name) {
  platform::RegKey key;
  DWORD rc = key.Open(HKEY_LOCAL_MACHINE, keyPath, KEY_ALL_ACCESS);
  if (rc == ERROR_FILE_NOT_FOUND) return 0;
  if (rc != ERROR_SUCCESS) return -1;
  rc = key.DeleteValue(name.str());
  if (rc == ERROR_SUCCESS) return 1;
  return rc == ERROR_FILE_NOT_FOUND ? 0 : -1;
}

// Falls back to the path unchanged when it cannot be resolved, so the comparisons still see a
// path.
fs::path Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::weakly_canonical(p, ec);
  return ec ? p : c;
}

}  // namespace

// For "\"C:\\Program Files\\a.exe\" -x" the program is C:\Program Files\a.exe and args is " -x",
// so the command starts the starter program from C:\Program Files with the quoted program and then
// -x. A bare "a.exe" has no folder and returns 0.
int BuildStarterCommandLine(const CString& name, const CString& label, const CString& binaryPath, int autoStart) {
  std::string bin = binaryPath.str();
  std::string program, args;
  if (!bin.empty() && bin[0] == '"') {
    // A quoted program path (it holds blanks) ends at its closing quote.
    size_t close = bin.find('"', 1);
    program = bin.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos) args = bin.substr(close + 1);
  } else {
    // Without quotes the program ends at the first blank; args keeps that blank, so appending it
    // needs no separator.
    size_t blank = bin.find(' ');
    program = bin.substr(0, blank);
    if (blank != std::string::npos) args = bin.substr(blank);
  }
  size_t slash = program.rfind('\\');
  if (slash == std::string::npos) return 0;
  std::string command = "\"" + program.substr(0, slash) + "\\ycqstart95.exe\" \"" + program + "\"" + args;
  if (!autoStart) command += " -NOAUTO";
  return RegisterWin95Service(name, label, CString(command));
}

int RegisterWin95Service(const CString& name, const CString& label, const CString& command) {
  // Both values are attempted even if the first write fails.
  bool a = WriteValue(kRunServices, name, command);
  bool b = WriteValue(kInstallServices, name, label);
  return a || b ? 1 : 0;
}

DWORD FindWin95ServiceProcess(const CString& name) {
  platform::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kRunServices) != ERROR_SUCCESS) return kNoProcess;
  std::string value;
  if (key.QueryString(name.str(), value) != ERROR_SUCCESS) return kNoProcess;
  std::string upper = platform::ToUpper(value);
  size_t starter = upper.find(kStarter);
  if (starter == std::string::npos) return kNoProcess;
  // Skips past the starter's name; the next ".EXE" ends the service program, so for
  // "...start95.exe\" \"C:\\bin\\agent.exe\" -s" program becomes "\" \"C:\\bin\\agent.exe".
  size_t from = starter + sizeof kStarter - 1;
  size_t exe = upper.find(".EXE", from);
  if (exe == std::string::npos) return kNoProcess;
  // The substring is taken from the original value so the path keeps its case.
  std::string program = value.substr(from, exe + 4 - from);
  // Strips the blanks and quotes left between the two program names.
  size_t first = program.find_first_not_of(" \t\"");
  if (first == std::string::npos) return kNoProcess;
  program = program.substr(first);
  fs::path native = platform::FindProgram(program);
  if (native.empty()) return kNoProcess;
  native = Canonical(native);
  for (const platform::ProcessEntry& e : platform::ListProcesses())
    if (!e.imagePath.empty() && Canonical(e.imagePath) == native) return e.pid;
  return kNoProcess;
}

int StopWin95Service(DWORD processId) {
  return platform::TerminatePolitely(processId, 1000) != 0 ? 1 : 0;
}

int UnregisterWin95Service(const CString& name, DWORD processId) {
  if (processId != kNoProcess) StopWin95Service(processId);
  int a = DeleteValue(kRunServices, name);
  int b = DeleteValue(kInstallServices, name);
  // Fails only when both deletes fail; a value that was already absent counts as success.
  if (a < 0 && b < 0) return 0;
  return 1;
}

}  // namespace inrg::win95
