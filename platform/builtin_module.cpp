/*
 * Serves KERNEL32.DLL, PSAPI.DLL and WS2_32.DLL from a fixed table of this layer's functions
 * instead of library files. A module handle is the address of its Module entry in that table, so
 * ModuleOf recognises a handle by comparing addresses. Every module or function lookup rereads the
 * local root's [modules] hidden= list. FindBuiltinModule turns a library name into a handle, and
 * BuiltinProcAddress matches function names exactly.
 */
#include "platform/builtin_module.h"

#include <cstring>

#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/process_modules.h"
#include "platform/root.h"
#include "platform/strings.h"
#include "platform/volume.h"
#include "platform/winsock.h"

namespace platform {

namespace {

// Names are compared case-sensitively with strcmp, so "gethostname" and "GetHostName" differ.
struct Function {
  const char* name;
  FARPROC proc;
};

struct Module {
  const char* name;
  std::vector<Function> functions;
};

// Erases any function's type. Callers must cast the result back to its real signature before
// calling it.
template <class F>
FARPROC Proc(F* f) {
  return reinterpret_cast<FARPROC>(f);
}

// Plain functions for the table to point at, forwarding to this layer's disk and memory calls.
BOOL DiskFreeSpaceExA(const char* root, uint64_t* a, uint64_t* b, uint64_t* c) { return GetDiskFreeSpaceEx(root, a, b, c); }
BOOL DiskFreeSpaceA(const char* root, DWORD* a, DWORD* b, DWORD* c, DWORD* d) { return GetDiskFreeSpace(root, a, b, c, d); }
BOOL MemoryStatusEx(MEMORYSTATUSEX* m) { return GlobalMemoryStatusEx(m); }

// The table is built once on the heap and never freed, so handles, which are entry addresses, stay
// valid for the life of the process.
const std::vector<Module>& Modules() {
  static const auto* modules = new std::vector<Module>{
      {"KERNEL32.DLL",
       {{"GetDiskFreeSpaceExA", Proc(&DiskFreeSpaceExA)},
        {"GetDiskFreeSpaceA", Proc(&DiskFreeSpaceA)},
        {"GlobalMemoryStatusEx", Proc(&MemoryStatusEx)},
        {"CreateToolhelp32Snapshot", Proc(&CreateToolhelp32Snapshot)},
        {"Process32First", Proc(&Process32First)},
        {"Process32Next", Proc(&Process32Next)},
        {"Module32First", Proc(&Module32First)},
        {"Module32Next", Proc(&Module32Next)}}},
      {"PSAPI.DLL",
       {{"EnumProcesses", Proc(&EnumProcesses)},
        {"EnumProcessModules", Proc(&EnumProcessModules)},
        {"GetModuleBaseNameA", Proc(&GetModuleBaseNameA)},
        {"GetModuleFileNameExA", Proc(&GetModuleFileNameExA)}}},
      {"WS2_32.DLL",
       {{"WSAStartup", Proc(&WSAStartup)},
        {"WSACleanup", Proc(&WSACleanup)},
        {"WSAGetLastError", Proc(&WSAGetLastError)},
        {"gethostname", Proc(&gethostname)},
        {"gethostbyname", Proc(&gethostbyname)}}},
  };
  return *modules;
}

// A linear scan over the three entries; nullptr and any foreign handle give nullptr.
const Module* ModuleOf(HMODULE h) {
  for (const Module& m : Modules())
    if (h == static_cast<const void*>(&m)) return &m;
  return nullptr;
}

// "kernel32" and "C:\WINNT\system32\KERNEL32.DLL" name KERNEL32.DLL.
std::string CanonicalName(std::string_view name) {
  // Only the text after the last slash or backslash counts, so a directory in the name is ignored.
  size_t slash = name.find_last_of("\\/");
  std::string leaf = ToUpper(slash == std::string_view::npos ? name : name.substr(slash + 1));
  // A trailing dot means "no extension" and is removed without adding one ("MYLIB." gives
  // "MYLIB"). A name with no dot gets ".DLL" ("kernel32" gives "KERNEL32.DLL"). "A.B" stays as it
  // is.
  if (!leaf.empty() && leaf.back() == '.') leaf.pop_back();
  else if (leaf.find('.') == std::string::npos) leaf += ".DLL";
  return leaf;
}

// "[modules] hidden=" items: a module name, or module!function.
bool Hidden(std::string_view module, std::string_view function) {
  // The setting is read on each call, so changing the root takes effect without a restart.
  std::string list = RootSetting(LocalRoot(), "modules", "hidden", "");
  size_t at = 0;
  // An empty list runs once with an empty item, which matches nothing. A trailing comma likewise
  // adds an empty item that is ignored.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    std::string_view item = TrimBlanks(std::string_view(list).substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    size_t bang = item.find('!');
    // A bare item hides the whole module. A module!function item matches only when a function is
    // asked for, so it never stops the module itself from loading. Module names match in any case,
    // function names exactly.
    if (bang == std::string_view::npos) {
      if (!item.empty() && EqualsNoCase(CanonicalName(item), module)) return true;
    } else if (!function.empty() && EqualsNoCase(CanonicalName(item.substr(0, bang)), module) &&
               item.substr(bang + 1) == function) {
      return true;
    }
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return false;
}

}  // namespace

// `*hidden` becomes true only for a real built-in name that the list hides; unknown names leave it
// false.
HMODULE FindBuiltinModule(std::string_view name, bool* hidden) {
  if (hidden) *hidden = false;
  std::string canonical = CanonicalName(name);
  for (const Module& m : Modules()) {
    if (canonical != m.name) continue;
    if (Hidden(m.name, {})) {
      if (hidden) *hidden = true;
      return nullptr;
    }
    // The handle is the table entry's address; nothing is written through it.
    return const_cast<Module*>(&m);
  }
  return nullptr;
}

bool IsBuiltinModule(HMODULE module) { return ModuleOf(module) != nullptr; }

FARPROC BuiltinProcAddress(HMODULE module, const char* name) {
  const Module* m = ModuleOf(module);
  // A module-level entry also hides functions looked up through a handle obtained before the
  // module was hidden.
  if (m && name && !Hidden(m->name, name))
    for (const Function& f : m->functions)
      if (std::strcmp(f.name, name) == 0) return f.proc;
  // Set on every failure: an unknown handle, a null name, a hidden name or a name not in the
  // table.
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

std::string BuiltinModuleName(HMODULE module) {
  const Module* m = ModuleOf(module);
  return m ? m->name : "";
}

// Goes through FindBuiltinModule, so hiding KERNEL32.DLL makes the list empty.
std::vector<HMODULE> ModulesOfEveryProcess() {
  HMODULE kernel = FindBuiltinModule("KERNEL32.DLL");
  if (!kernel) return {};
  return {kernel};
}

}  // namespace platform
