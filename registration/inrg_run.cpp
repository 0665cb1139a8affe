// DllRun: one product file with its includes applied to the local computer, one named
// computer or each computer of a machine list.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/system.h"
#include "registration/exstring.h"
#include "registration/inrg_internal.h"

namespace inrg {
namespace {

// Result of a run whose files went through but whose services could not all be applied.
constexpr int kServicesFailed = 8;
// Result of a run whose machine list could not be read: nothing was applied.
constexpr int kMachineListFailed = 3;

int IsWindowsNT() {
  platform::OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  platform::GetVersionEx(&vi);
  char text[128];
  if (vi.dwPlatformId == platform::VER_PLATFORM_WIN32_WINDOWS)
    std::snprintf(text, sizeof text, "Microsoft Windows 95 %d.%d (Build %d)", int(vi.dwMajorVersion),
                  int(vi.dwMinorVersion), int(vi.dwBuildNumber & 0xFFFF));
  else if (vi.dwPlatformId == platform::VER_PLATFORM_WIN32s)
    std::snprintf(text, sizeof text, "Microsoft Win32s %d.%d (Build %d)", int(vi.dwMajorVersion),
                  int(vi.dwMinorVersion), int(vi.dwBuildNumber & 0xFFFF));
  else
    std::snprintf(text, sizeof text, "Microsoft Windows NT %d.%d (Build %d)", int(vi.dwMajorVersion),
                  int(vi.dwMinorVersion), int(vi.dwBuildNumber & 0xFFFF));
  return vi.dwPlatformId == platform::VER_PLATFORM_WIN32_NT ? 1 : 0;
}

// false when the list file is missing or unreadable.
bool ReadMachineList(const CString& file, std::vector<CString>& machines) {
  std::error_code ec;
  std::filesystem::path p = platform::ResolvePath(file.str());
  if (!std::filesystem::exists(p, ec)) {
    FormatRunMessage(27, file);
    return false;
  }
  CStdioFile f;
  if (!std::filesystem::is_regular_file(p, ec) || !f.Open(file, CFile::modeRead | CFile::typeText)) {
    FormatRunMessage(28, file);
    return false;
  }
  CString line;
  while (f.ReadString(line)) {
    if (line.IsEmpty() || line[0] == ';' || line[0] == '*') continue;
    CExString l(line);
    CExString word = l.Word(1, 1, " \t\r\n");
    if (!word.IsEmpty()) machines.push_back(word);
  }
  return true;
}

CString Text(uintptr_t word) { return CString(word ? reinterpret_cast<const char*>(word) : ""); }

}  // namespace
}  // namespace inrg

using namespace inrg;

extern "C" int DllRun(const char* iniFile, const char* machine, int uninstall, unsigned options) {
  RunParmsBlock* block = ThreadBlock();
  if (!block) return kRunNoBlock;
  if (options != 0) {
    block->words[kRunParmDebug] = (options & kRunOptDebug) ? 1 : 0;
    block->words[kRunParmCallerSwitch] = (options & kRunOptCallerSwitch) ? 1 : 0;
    block->words[kRunParmStart] = (options & kRunOptStart) ? 1 : 0;
  }

  std::vector<CString> work;
  CString first = iniFile ? iniFile : "";
  if (first.Find('.') < 0) first += ".INI";
  first.MakeUpper();
  work.push_back(first);

  std::vector<CString> machines;
  CString target = machine ? machine : "";
  if (target.Left(1) == "@") {
    // A list that cannot be read applies nothing anywhere, rather than to this computer.
    if (!ReadMachineList(target.Mid(1), machines)) return kMachineListFailed;
    if (machines.empty()) {
      FormatRunMessage(23);
      machines.push_back(CString());
    }
  } else {
    machines.push_back(target);
  }

  if (IsWindowsNT()) block->words[kRunParmNT] = 1;

  for (uintptr_t word : {block->words[kRunParmVarFile1], block->words[kRunParmVarFile2]}) {
    CString var = Text(word);
    if (var.IsEmpty()) continue;
    if (LoadVariableFile(var) != 0) FormatRunMessage(20, var);
  }

  // A computer that fails is reported and does not keep the others from their configuration;
  // the run answers the first failure.
  int result = 0;
  for (CString name : machines) {
    if (name == "*") name.Empty();
    FormatRunMessage(0, '1');
    FormatRunMessage(12, DisplayMachine(name));
    // Each computer starts from the product files alone.
    ServiceDefList defs;
    std::vector<CString> files = work;
    int rc = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      // A copy: the list grows while the file is processed.
      CString file = files[i];
      // Included names come from a product file: one that climbs out with ".." or names a
      // host path is refused at its turn like a file that cannot be processed.
      if (i > 0 && !platform::IsWindowsFileName(file.str())) {
        FormatRunMessage(0, '2');
        FormatRunMessage(21, file);
        SetLastError(ERROR_BAD_PATHNAME);
        rc = 2;
        break;
      }
      rc = ProcessProductIni(uninstall, file, name, files, defs);
      if (rc != 0) break;
    }
    int failures = 0;
    int applied = ApplyServices(defs, name, uninstall, &failures);
    if (applied == 0) FormatRunMessage(uninstall ? 221 : 220);
    if (rc == 0 && (applied != 1 || failures > 0)) rc = applied == 10 ? kRunNoBlock : kServicesFailed;
    if (result == 0) result = rc;
  }
  return result;
}
