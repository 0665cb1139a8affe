// Running programs, the file search, the host name, the locale, memory and disk sizes and
// the operating-system version.
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "platform/builtin_module.h"
#include "platform/library.h"
#include "platform/locale.h"
#include "platform/memory.h"
#include "platform/process_modules.h"
#include "platform/search_path.h"
#include "platform/strings.h"
#include "platform/system.h"
#include "platform/volume.h"
#include "platform/winsock.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "setup/instaid/locale_table.h"

namespace instaid {

namespace {

// The growth step, in bytes, of ReadGrowingList.
constexpr DWORD kListStep = 2048;

// A library looked up by name, unloaded on every way out.
class Library {
 public:
  // Copying is deleted so that each loaded library is freed once, in the destructor.
  explicit Library(const char* name) : m_h(platform::LoadLibrary(name)) {}
  ~Library() {
    if (m_h) platform::FreeLibrary(m_h);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  explicit operator bool() const { return m_h != nullptr; }
  template <class F>
  F* Get(const char* name) const {
    return reinterpret_cast<F*>(platform::GetProcAddress(m_h, name));
  }

 private:
  HMODULE m_h;
};

// Fills a list that the call reports by byte count, growing the buffer in 2048-byte steps
// for as long as the call fills it exactly.
template <class T, class Call>
bool ReadGrowingList(std::vector<T>& list, Call call) {
  // Example: the first call gets 2048 bytes, which is 512 DWORDs. A reply of exactly 2048 may be
  // cut off, so the next try uses 4096. A reply of 1200 bytes keeps 300 entries. A failed call
  // returns false with the buffer still zero-filled.
  DWORD bytes = kListStep;
  for (;;) {
    list.assign(bytes / sizeof(T), T());
    DWORD got = 0;
    if (!call(list.data(), bytes, &got)) return false;
    if (got != bytes) {
      list.resize(got / sizeof(T));
      return true;
    }
    bytes += kListStep;
  }
}

std::string FileNamePart(const char* path) {
  std::string s = path;
  size_t slash = s.rfind('\\');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

std::string Megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 " MB", bytes >> 20);
  return text;
}

}  // namespace

// Loads PSAPI on each call and needs all four entry points. For each process that can be opened,
// it compares each module's base name with the image, ignoring case. The executable is one of its
// own modules, so a match on a loaded library name also counts. The search stops at the first
// match, and the process handle is closed on every round.
bool FindRunningImageNt(const char* image) {
  if (IsWindows9x()) return false;
  Library psapi("PSAPI.DLL");
  if (!psapi) return false;
  auto enumProcesses = psapi.Get<BOOL(DWORD*, DWORD, DWORD*)>("EnumProcesses");
  auto enumModules = psapi.Get<BOOL(HANDLE, HMODULE*, DWORD, DWORD*)>("EnumProcessModules");
  auto baseName = psapi.Get<DWORD(HANDLE, HMODULE, char*, DWORD)>("GetModuleBaseNameA");
  auto fileName = psapi.Get<DWORD(HANDLE, HMODULE, char*, DWORD)>("GetModuleFileNameExA");
  if (!enumProcesses || !enumModules || !baseName || !fileName) return false;

  std::vector<DWORD> ids;
  if (!ReadGrowingList(ids, enumProcesses)) return false;
  bool found = false;
  for (size_t i = 0; i < ids.size() && !found; ++i) {
    // Both rights are what module enumeration and name queries on another process need; processes
    // that refuse them are skipped.
    HANDLE process = platform::OpenProcess(platform::PROCESS_QUERY_INFORMATION | platform::PROCESS_VM_READ, FALSE, ids[i]);
    if (!process) continue;
    std::vector<HMODULE> modules;
    if (ReadGrowingList(modules, [&](HMODULE* m, DWORD cb, DWORD* got) { return enumModules(process, m, cb, got); })) {
      for (size_t m = 0; m < modules.size() && !found; ++m) {
        char name[MAX_PATH] = "", path[MAX_PATH] = "";
        baseName(process, modules[m], name, sizeof name);
        fileName(process, modules[m], path, sizeof path);
        found = platform::EqualsNoCase(name, image);
      }
    }
    platform::CloseHandle(process);
  }
  return found;
}

// Toolhelp functions are looked up in KERNEL32 at run time. Each process's executable file name
// (the text after the last backslash) is compared first. Then a module snapshot of that process is
// searched, and snapshots that fail are skipped.
bool FindRunningImage9x(const char* image) {
  if (!IsWindows9x()) return false;
  HMODULE kernel = platform::GetModuleHandle("KERNEL32.DLL");
  if (!kernel) return false;
  using platform::MODULEENTRY32;
  using platform::PROCESSENTRY32;
  auto first = reinterpret_cast<BOOL (*)(HANDLE, PROCESSENTRY32*)>(platform::GetProcAddress(kernel, "Process32First"));
  auto next = reinterpret_cast<BOOL (*)(HANDLE, PROCESSENTRY32*)>(platform::GetProcAddress(kernel, "Process32Next"));
  auto snapshot = reinterpret_cast<HANDLE (*)(DWORD, DWORD)>(platform::GetProcAddress(kernel, "CreateToolhelp32Snapshot"));
  auto moduleFirst = reinterpret_cast<BOOL (*)(HANDLE, MODULEENTRY32*)>(platform::GetProcAddress(kernel, "Module32First"));
  auto moduleNext = reinterpret_cast<BOOL (*)(HANDLE, MODULEENTRY32*)>(platform::GetProcAddress(kernel, "Module32Next"));
  if (!first || !next || !snapshot || !moduleFirst || !moduleNext) return false;

  HANDLE processes = snapshot(platform::TH32CS_SNAPPROCESS, 0);
  if (processes == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  PROCESSENTRY32 pe{};
  pe.dwSize = sizeof pe;
  for (BOOL more = first(processes, &pe); more && !found; more = next(processes, &pe)) {
    found = platform::EqualsNoCase(FileNamePart(pe.szExeFile), image);
    if (found) break;
    // A second snapshot per process lists that process's modules; it is closed before moving on.
    HANDLE modules = snapshot(platform::TH32CS_SNAPMODULE, pe.th32ProcessID);
    if (modules == INVALID_HANDLE_VALUE) continue;
    MODULEENTRY32 me{};
    me.dwSize = sizeof me;
    for (BOOL m = moduleFirst(modules, &me); m && !found; m = moduleNext(modules, &me))
      found = platform::EqualsNoCase(me.szModule, image);
    platform::CloseHandle(modules);
  }
  platform::CloseHandle(processes);
  return found;
}

}  // namespace instaid

using namespace instaid;

// Null names are skipped. Both searches are tried for each name, and each returns false outside
// its own system family, so only one does any work.
extern "C" int CheckForRunningPrograms(const char* image1, const char* image2, const char* image3,
                                       const char* image4) {
  bool found = false;
  for (const char* image : {image1, image2, image3, image4}) {
    if (!image) continue;
    // Every name is searched, also after one was found.
    if (FindRunningImageNt(image) || FindRunningImage9x(image)) found = true;
  }
  return found ? 1 : 0;
}

extern "C" int CheckForRunningProgram(const char* image) {
  if (!image) return 0;
  return CheckForRunningPrograms(image, nullptr, nullptr, nullptr);
}

// Either of the two programs running gives 1.
extern "C" int IsWksRunning() {
  return CheckForRunningPrograms("yqhinit.exe", "yplstart.exe", nullptr, nullptr) == 1 ? 1 : 0;
}

// The null search path uses the system's default search order; the found path itself is not
// returned.
extern "C" int CheckForProgramInPath(const char* fileName) {
  if (!fileName) return 0;
  char found[MAX_PATH];
  return platform::SearchPath(nullptr, fileName, nullptr, sizeof found, found, nullptr) != 0 ? 1 : 0;
}

// Resolves this computer's host name and copies the resolved entry's official name (h_name).
// WSACleanup is called only after a successful startup, and only if it was found. The result is 0
// when the library, the startup, the name or the resolution fails.
extern "C" int GetLocalDomain(char* hostName) {
  Library ws2("WS2_32.DLL");
  if (!ws2) return 0;
  auto startup = ws2.Get<int(WORD, platform::WSADATA*)>("WSAStartup");
  auto getName = ws2.Get<int(char*, int)>("gethostname");
  auto resolve = ws2.Get<hostent*(const char*)>("gethostbyname");
  auto cleanup = ws2.Get<int()>("WSACleanup");
  if (!startup || !getName || !resolve) return 0;
  platform::WSADATA data;
  if (startup(platform::MAKEWORD(2, 2), &data) != 0) return 0;
  int result = 0;
  char name[MAX_PATH] = "";
  if (getName(name, sizeof name) == 0) {
    if (hostent* entry = resolve(name); entry && entry->h_name) {
      CopyOut(hostName, entry->h_name, kNameMax);
      result = 1;
    }
  }
  if (cleanup) cleanup();
  return result;
}

extern "C" int GetLocaleCodePage(char* codePage) {
  // Six bytes hold a code page of up to five digits plus its terminator, for example "1252".
  char text[6] = "";
  if (platform::GetLocaleInfo(platform::LOCALE_SYSTEM_DEFAULT, platform::LOCALE_IDEFAULTCODEPAGE, text, sizeof text) == 0)
    return 0;
  CopyOut(codePage, text, 5);
  return 1;
}

// The system default LCID is looked up in the locale table; a missing row, or one without a short
// id, gives 0.
extern "C" int GetZUNLocaleID(char* localeId) {
  const LocaleRow* row = FindLocaleRow(platform::GetSystemDefaultLCID());
  if (!row || !row->shortId) return 0;
  CopyOut(localeId, row->shortId, 5);
  return 1;
}

// Memory figures are written before the disk query, so they are filled even when the result is 0.
// Megabytes shifts right by 20: 3221225472 bytes becomes "3072 MB".
extern "C" int GetSystemStatusInfo(const char* volumeRoot, char* freeDisk, char* totalDisk, char* totalPhysical,
                                   char* totalVirtual, char* totalPageFile) {
  platform::MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  platform::GlobalMemoryStatus(&ms);
  CopyOut(totalPhysical, Megabytes(ms.dwTotalPhys), kNameMax);
  CopyOut(totalVirtual, Megabytes(ms.dwTotalVirtual), kNameMax);
  CopyOut(totalPageFile, Megabytes(ms.dwTotalPageFile), kNameMax);

  uint64_t freeBytes = 0, totalBytes = 0;
  bool older = false;
  {
    Library kernel("KERNEL32.DLL");
    if (!kernel) return 0;
    // The call's second free-space output, the volume's total free bytes, goes to freeBytes; the
    // caller's free quota lands in callerFree.
    auto extended = kernel.Get<BOOL(const char*, uint64_t*, uint64_t*, uint64_t*)>("GetDiskFreeSpaceExA");
    uint64_t callerFree = 0;
    if (!extended) {
      // A system without the extended query takes the older one.
      older = true;
    } else if (!extended(volumeRoot, &callerFree, &totalBytes, &freeBytes)) {
      // Only a "not implemented" failure falls back to the older call; any other failure returns 0
      // with the disk outputs unwritten.
      if (platform::GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return 0;
      older = true;
    }
  }
  if (older) {
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
    if (!platform::GetDiskFreeSpace(volumeRoot, &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
      return 0;
    // The cluster size is widened to 64 bits before multiplying. Example: 8 sectors × 512 bytes is
    // 4096, and 4096 × 1000000 clusters is 4096000000, more than a DWORD can hold.
    uint64_t cluster = uint64_t(sectorsPerCluster) * bytesPerSector;
    freeBytes = cluster * freeClusters;
    totalBytes = cluster * totalClusters;
  }
  CopyOut(freeDisk, Megabytes(freeBytes), kNameMax);
  CopyOut(totalDisk, Megabytes(totalBytes), kNameMax);
  return 1;
}

// Each null number pointer is skipped. The service-pack text is copied up to 127 characters, one
// less than the 128-byte version field.
extern "C" int GetOSInfo(int* major, int* minor, int* build, char* servicePack) {
  platform::OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  if (!platform::GetVersionEx(&vi)) return 0;
  if (major) *major = int(vi.dwMajorVersion);
  if (minor) *minor = int(vi.dwMinorVersion);
  if (build) *build = int(vi.dwBuildNumber);
  CopyOut(servicePack, vi.szCSDVersion, 127);
  return 1;
}
