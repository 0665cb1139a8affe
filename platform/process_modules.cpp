/*
 * Builds a process's module list from /proc/<pid>/maps and serves the PSAPI and Toolhelp calls
 * from stored copies of it. OpenProcess reads the module list once into a ProcessObject, and
 * EnumProcessModules and the GetModule*Name calls later read that copy, not the live process.
 * CreateToolhelp32Snapshot stores a process list, a module list or both in a SnapshotObject. The
 * First/Next calls then walk each list with its own cursor through StepSnapshot. Handles are made
 * by MakeHandle and resolved by HandleAs, which gives null for a handle of another kind.
 */
#include "platform/process_modules.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "platform/builtin_module.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Only the image gets ".exe" when its file has no extension, so /opt/bin/sleeper becomes
// "sleeper.exe" while libc.so.6 keeps its name.
std::string WindowsName(const fs::path& file, bool image) {
  std::string name = file.filename().string();
  if (image && file.extension().empty()) name += ".exe";
  return name;
}

std::string WindowsFile(const fs::path& file, bool image) {
  std::string path = ToWindowsPath(file);
  if (image && file.extension().empty()) path += ".exe";
  return path;
}

// Native image path from the /proc/<pid>/exe link, with the trailing " (deleted)" that the kernel
// adds for a removed file taken off. Empty when the link cannot be read.
fs::path ImageOf(DWORD pid) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
  if (ec) return {};
  std::string t = exe.string();
  const std::string deleted = " (deleted)";
  if (t.size() > deleted.size() && t.compare(t.size() - deleted.size(), deleted.size(), deleted) == 0)
    t.resize(t.size() - deleted.size());
  return t;
}

// Holds the module list taken when the process was opened, with the first entry being the image
// whenever one was found.
class ProcessObject : public KernelObject {
 public:
  DWORD pid = 0;
  unsigned long long startTime = 0;
  std::vector<ModuleInfo> modules;
};

// One list of a snapshot and how far First/Next have walked it.
template <class Item>
struct SnapshotList {
  std::vector<Item> items;
  size_t next = 0;
};

// pid is the process whose modules were listed, and it becomes th32ProcessID of each module entry.
class SnapshotObject : public KernelObject {
 public:
  SnapshotList<ProcessEntry> processes;
  SnapshotList<ModuleInfo> modules;
  DWORD pid = 0;
};

// The module `module` of the process behind `process`, its program for a null module; null
// for an unknown process, and with ERROR_INVALID_HANDLE for an unknown module.
const ModuleInfo* ModuleOf(HANDLE process, HMODULE module) {
  auto* p = HandleAs<ProcessObject>(process);
  if (!p) return nullptr;
  if (!module) {
    if (!p->modules.empty()) return &p->modules[0];
  } else {
    for (const ModuleInfo& m : p->modules)
      if (m.handle == module) return &m;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// Returns the characters copied, without the terminator. "sleeper.exe" into a buffer of size 8
// gives "sleeper" and returns 7. A null or zero-sized buffer gives 0 with
// ERROR_INSUFFICIENT_BUFFER.
DWORD CopyName(const std::string& text, char* out, DWORD size) {
  if (!out || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return DWORD(n);
}

// Callers pass fixed arrays, so size is never 0 here and size - 1 cannot wrap.
void CopyField(const std::string& text, char* out, size_t size) {
  size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Clears an entry but for the size its caller set.
template <class Entry>
void ClearEntry(Entry* e) {
  // The caller's dwSize survives the wipe, and every other field starts at zero.
  DWORD size = e->dwSize;
  std::memset(e, 0, sizeof *e);
  e->dwSize = size;
}

void FillEntry(const ProcessEntry& p, DWORD, PROCESSENTRY32* e) {
  ClearEntry(e);
  // The usage count, thread count and base priority are fixed values. Only the ids and the path
  // come from the process.
  e->cntUsage = 1;
  e->th32ProcessID = p.pid;
  e->th32ParentProcessID = p.parentPid;
  e->cntThreads = 1;
  e->pcPriClassBase = 8;
  // The full Windows path when /proc gave the image, otherwise just the bare exe name.
  std::string path = p.imagePath.empty() ? p.exeName : WindowsFile(p.imagePath, true);
  CopyField(path, e->szExeFile, sizeof e->szExeFile);
}

void FillEntry(const ModuleInfo& m, DWORD pid, MODULEENTRY32* e) {
  ClearEntry(e);
  e->th32ModuleID = 1;
  e->th32ProcessID = pid;
  e->GlblcntUsage = e->ProccntUsage = 1;
  e->modBaseAddr = static_cast<BYTE*>(m.handle);
  e->modBaseSize = DWORD(m.size);
  e->hModule = m.handle;
  CopyField(m.baseName, e->szModule, sizeof e->szModule);
  CopyField(m.fileName, e->szExePath, sizeof e->szExePath);
}

// Overloads pick the list by the entry's pointer type, so StepSnapshot serves processes and
// modules alike.
SnapshotList<ProcessEntry>& ListOf(SnapshotObject& s, PROCESSENTRY32*) { return s.processes; }
SnapshotList<ModuleInfo>& ListOf(SnapshotObject& s, MODULEENTRY32*) { return s.modules; }

// Process32First/Next and Module32First/Next: the next item of the snapshot's list of that
// kind into `entry`, from the list's start when `first`; ERROR_NO_MORE_FILES past its end.
template <class Entry>
BOOL StepSnapshot(HANDLE snapshot, Entry* entry, bool first) {
  auto* s = HandleAs<SnapshotObject>(snapshot);
  if (!s) return FALSE;
  auto& list = ListOf(*s, entry);
  // The cursor is reset before the null-entry check, so a First call with a null entry still
  // rewinds the list.
  if (first) list.next = 0;
  if (!entry) return FALSE;
  if (list.next >= list.items.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  FillEntry(list.items[list.next++], s->pid, entry);
  return TRUE;
}

}  // namespace

std::vector<ModuleInfo> ListProcessModules(DWORD pid, DWORD* error) {
  std::vector<ModuleInfo> out;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  // The process exists but its maps are unreadable gives access denied. No such process gives
  // invalid parameter.
  if (!maps) {
    if (error) *error = IsProcessAlive(pid) ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER;
    return out;
  }
  fs::path image = ImageOf(pid);
  std::set<std::string> seen;
  std::vector<ModuleInfo> others;
  ModuleInfo imageModule;
  std::string line;
  while (std::getline(maps, line)) {
    // start-end perms offset dev inode path
    std::istringstream in(line);
    std::string range, perms, offset, dev, inode, path;
    in >> range >> perms >> offset >> dev >> inode;
    std::getline(in >> std::ws, path);
    // Anonymous mappings and names such as [heap] or [stack] do not start with '/' and are
    // skipped.
    if (path.empty() || path[0] != '/') continue;
    size_t dash = range.find('-');
    uintptr_t start = std::stoull(range.substr(0, dash), nullptr, 16);
    uintptr_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
    bool isImage = !image.empty() && path == image.string();
    // A file mapped in several segments is kept once. A later segment stretches the size from the
    // first start: 0x400000-0x401000 followed by a segment ending at 0x405000 gives a size of
    // 0x5000. Non-image entries are found again by the Windows name made with image=false, the
    // same way they were made.
    if (!seen.insert(path).second) {
      ModuleInfo& m = isImage ? imageModule : *std::find_if(others.begin(), others.end(), [&](const ModuleInfo& x) {
        return x.fileName == WindowsFile(path, false);
      });
      if (end > reinterpret_cast<uintptr_t>(m.handle)) m.size = end - reinterpret_cast<uintptr_t>(m.handle);
      continue;
    }
    ModuleInfo m;
    m.handle = reinterpret_cast<HMODULE>(start);
    m.size = end - start;
    m.baseName = WindowsName(path, isImage);
    m.fileName = WindowsFile(path, isImage);
    if (isImage) imageModule = m;
    else others.push_back(m);
  }
  // The image goes first so that a null module, or mods[0], names the program. The image is left
  // out when it was not found in the maps.
  if (imageModule.handle) out.push_back(imageModule);
  out.insert(out.end(), others.begin(), others.end());
  // Built-in modules have no size and are named as files in the system folder.
  for (HMODULE b : ModulesOfEveryProcess()) {
    ModuleInfo m;
    m.handle = b;
    m.baseName = BuiltinModuleName(b);
    m.fileName = ToWindowsPath(SearchSystemFolder() / m.baseName);
    out.push_back(m);
  }
  return out;
}

HANDLE OpenProcess(DWORD, BOOL, DWORD pid) {
  if (pid == 0 || !IsProcessAlive(pid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DWORD error = ERROR_SUCCESS;
  auto object = std::make_unique<ProcessObject>();
  object->pid = pid;
  object->startTime = ProcessStartTime(pid);
  object->modules = ListProcessModules(pid, &error);
  // An empty list fails the open with the error from ListProcessModules, or with
  // ERROR_ACCESS_DENIED when it gave none.
  if (object->modules.empty()) {
    SetLastError(error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error);
    return nullptr;
  }
  return MakeHandle(std::move(object));
}

BOOL EnumProcesses(DWORD* ids, DWORD cb, DWORD* needed) {
  std::vector<ProcessEntry> all = ListProcesses();
  // Copies as many ids as fit, and *needed is only the bytes filled. With cb 16 and 10 processes,
  // 4 ids are copied and needed is 16.
  DWORD room = cb / sizeof(DWORD);
  DWORD n = std::min<DWORD>(room, DWORD(all.size()));
  for (DWORD i = 0; i < n; ++i) ids[i] = all[i].pid;
  if (needed) *needed = n * DWORD(sizeof(DWORD));
  return TRUE;
}

BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD cb, DWORD* needed) {
  auto* p = HandleAs<ProcessObject>(process);
  if (!p) return FALSE;
  // *needed is the whole list's size even when fewer handles fit, so needed > cb shows a cut list.
  DWORD room = cb / sizeof(HMODULE);
  for (DWORD i = 0; i < room && i < p->modules.size(); ++i) modules[i] = p->modules[i].handle;
  if (needed) *needed = DWORD(p->modules.size() * sizeof(HMODULE));
  return TRUE;
}

DWORD GetModuleBaseNameA(HANDLE process, HMODULE module, char* name, DWORD size) {
  const ModuleInfo* m = ModuleOf(process, module);
  return m ? CopyName(m->baseName, name, size) : 0;
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, char* name, DWORD size) {
  const ModuleInfo* m = ModuleOf(process, module);
  return m ? CopyName(m->fileName, name, size) : 0;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD pid) {
  auto snap = std::make_unique<SnapshotObject>();
  if (flags & TH32CS_SNAPPROCESS) snap->processes.items = ListProcesses();
  if (flags & TH32CS_SNAPMODULE) {
    DWORD error = ERROR_SUCCESS;
    // A pid of 0 lists the caller's own modules. A failed module list fails the whole snapshot,
    // even when processes were asked for too.
    snap->pid = pid ? pid : DWORD(::getpid());
    snap->modules.items = ListProcessModules(snap->pid, &error);
    if (snap->modules.items.empty()) {
      SetLastError(error == ERROR_SUCCESS ? ERROR_ACCESS_DENIED : error);
      return INVALID_HANDLE_VALUE;
    }
  }
  return MakeHandle(std::move(snap));
}

// Each list keeps its own cursor, so process and module walks on one snapshot do not disturb each
// other.
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) { return StepSnapshot(snapshot, entry, true); }
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) { return StepSnapshot(snapshot, entry, false); }
BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry) { return StepSnapshot(snapshot, entry, true); }
BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry) { return StepSnapshot(snapshot, entry, false); }

}  // namespace platform
