// One product initialization file: identity, exits, includes, service definitions and the
// registry pass.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/path.h"
#include "registration/exstring.h"
#include "registration/inrg_internal.h"

namespace inrg {
namespace {

// Applies one product file: its Identity and InstallInfo values are loaded into the environment,
// its PreProcess, VarUpdate and PostProcess exits run, its included files join the caller's work
// list, and its services and registry groups are processed. ProcessProductIni fixes the order: the
// variable load and PreProcess run before the file is opened, VarUpdate after its values are
// loaded again from the open file, and PostProcess only once services and registry have succeeded.
// Each failure has its own result: 2 missing or unreadable file, 4 registry, 5 services, 6 an
// early exit, 7 the PostProcess exit.
bool FileExists(const CString& name) {
  std::error_code ec;
  std::filesystem::path p = platform::ResolvePath(name.str());
  return std::filesystem::is_regular_file(p, ec);
}

CString EnvText(const char* name) {
  std::optional<std::string> v = platform::GetEnvironmentValue(name);
  return v ? CString(*v) : CString();
}

}  // namespace

int LoadIdentityEnvironment(CIniFile& ini) {
  bool wasOpen = ini.IsOpen();
  // A file the caller opened stays open; one opened here is closed again, so the call works either
  // way.
  if (!wasOpen && !ini.CExFile::Open(CIniFile::kReadFlags)) return 2;
  ini.LoadEnv("Identity");
  ini.LoadEnv("InstallInfo");
  if (!wasOpen) ini.Close();
  return 0;
}

int LoadVariableFile(const CString& file) {
  CIniFile ini;
  SetUpReader(ini, file);
  return LoadIdentityEnvironment(ini);
}

int RunInstallExit(int uninstall, const CString& file, const CString& machine, const char* phase) {
  CIniFile ini;
  SetUpReader(ini, file);
  CString library = ini.GetText("Exits", "ExitDLL", "");
  library.Trim();
  // A file with no ExitDLL, or with no entry for this phase, counts as a successful exit.
  if (library.IsEmpty()) return 0;
  CExString value(ini.GetText("Exits", phase, ""));
  value.TrimLeft();
  if (value.IsEmpty()) return 0;
  const char seps[] = " \t\r\n";
  // The first word names the exported function and the text after one separator is its argument
  // text: "Setup /q x" gives entry "Setup" and arguments "/q x".
  CExString entry = value.Word(1, 1, seps);
  std::string args = value.GetLength() > entry.GetLength() ? value.Mid(entry.GetLength() + 1).str() : std::string();

  // Buffered output is written before code from the exit library runs.
  std::fflush(nullptr);
  HMODULE lib = LoadLibrary(library.str());
  if (!lib) {
    FormatRunMessage(24, library, int(GetLastError()));
    // A library that will not load and an entry that is not found both give -1, which the caller
    // handles like any nonzero exit result.
    return -1;
  }
  auto fn = reinterpret_cast<InstallExitEntry>(GetProcAddress(lib, entry));
  if (!fn) {
    FreeLibrary(lib);
    return -1;
  }
  std::vector<char> writable(args.begin(), args.end());
  // Room for an exit that rewrites its arguments in place.
  writable.resize(args.size() + 1024, '\0');
  int rc = fn(uninstall, file, machine, writable.data());
  FreeLibrary(lib);
  return rc;
}

int ProcessProductIni(int uninstall, const CString& file, const CString& machine, std::vector<CString>& work,
                      ServiceDefList& defs) {
  FormatRunMessage(0, '2');
  FormatRunMessage(13, file);
  if (!FileExists(file)) {
    FormatRunMessage(21, file);
    return 2;
  }
  LoadVariableFile(file);
  if (RunInstallExit(uninstall, file, machine, "PreProcess") != 0) return 6;

  CIniFile ini;
  SetUpReader(ini, file);
  if (!ini.CExFile::Open(CIniFile::kReadFlags)) {
    FormatRunMessage(21, file);
    return 2;
  }
  LoadIdentityEnvironment(ini);
  if (RunInstallExit(uninstall, file, machine, "VarUpdate") != 0) return 6;

  ProductIdentity id;
  id.type = EnvText("Type");
  id.binPath = EnvText("BinPath");
  id.dllPath = EnvText("DllPath");
  id.logPath = EnvText("LogPath");
  id.etcPath = EnvText("EtcPath");
  id.tablesPath = EnvText("TablesPath");
  // Defaults are "Common", "CurrentVersion" and "Primary"; the event source falls back to the
  // product name read just before.
  id.product = ini.GetText("Identity", "VrxProd", "Common");
  id.version = ini.GetText("Identity", "VrxVers", "CurrentVersion");
  id.task = ini.GetText("Identity", "VrxTask", "Primary");
  id.description = ini.GetText("Identity", "VrxDesc", "");
  id.eventSource = ini.GetText("Identity", "EventSource", id.product);

  CString key, value, type;
  // EnumKeys with a section name starts that section and with null continues it, answering 0 after
  // its last key.
  for (int more = ini.EnumKeys(key, value, type, "Include"); more; more = ini.EnumKeys(key, value, type, nullptr)) {
    if (key.CompareNoCase("Add") != 0) continue;
    value.Trim();
    if (value.IsEmpty()) continue;
    // A name without a dot gets ".INI" and every name is upper-cased, so "tools" and "TOOLS.INI"
    // are one entry and are queued only once.
    if (value.Find('.') < 0) value += ".INI";
    value.MakeUpper();
    bool known = false;
    for (const CString& w : work) known = known || w == value;
    // The list is the one DllRun is walking, so included files are processed after the files
    // already queued, in order.
    if (!known) work.push_back(value);
  }

  // Anything other than 1 fails the file, including 10 when the thread has no block.
  if (DefineServices(ini, defs, id, uninstall) != 1) {
    FormatRunMessage(222, file, DisplayMachine(machine));
    return 5;
  }
  FormatRunMessage(uninstall ? 101 : 100, id.description);
  if (!UpdateRegistryGroups(ini, machine, id, uninstall)) {
    FormatRunMessage(122, file, DisplayMachine(machine));
    return 4;
  }
  FormatRunMessage(uninstall ? 103 : 102, id.description);
  ini.Close();
  if (RunInstallExit(uninstall, file, machine, "PostProcess") != 0) return 7;
  return 0;
}

}  // namespace inrg
