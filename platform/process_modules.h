// The modules loaded in a process, and the two Windows interfaces that list processes and
// their modules: the process-status functions (PSAPI.DLL) and the Toolhelp snapshots
// (KERNEL32.DLL). Both are served as built-in modules (platform/builtin_module.h) and can
// be called directly.
//
// A process's modules are its image, then every other file mapped into it
// (/proc/<pid>/maps), then the modules every process has (KERNEL32.DLL). A program file
// without an extension is named as Windows names it, "<name>.exe", because the process layer
// runs the built program "x" for "x.exe".
//
//   HANDLE h = platform::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
//   HMODULE mods[64]; DWORD got;
//   platform::EnumProcessModules(h, mods, sizeof mods, &got);
//   char name[260];
//   platform::GetModuleBaseNameA(h, mods[0], name, sizeof name);   // "sleeper.exe"
//   platform::CloseHandle(h);
#pragma once

#include <string>
#include <vector>

#include "platform/handle.h"
#include "platform/library.h"

namespace platform {

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_SYNCHRONIZE = 0x00100000;

struct ModuleInfo {
  HMODULE handle = nullptr;  // the load address (a built-in module: its own handle)
  uintptr_t size = 0;
  std::string baseName;      // "sleeper.exe", "libc.so.6", "KERNEL32.DLL"
  std::string fileName;      // the full path, Windows form where the root holds it
};

// The modules of process `pid`; empty with the error in `*error` when it cannot be read.
std::vector<ModuleInfo> ListProcessModules(DWORD pid, DWORD* error = nullptr);

// OpenProcess in Windows form: a handle, or nullptr with ERROR_INVALID_PARAMETER (no such
// process) or ERROR_ACCESS_DENIED (its modules cannot be read) in GetLastError.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD pid);

// PSAPI. Sizes are in bytes; *needed receives the bytes the whole list takes.
BOOL EnumProcesses(DWORD* ids, DWORD cb, DWORD* needed);
BOOL EnumProcessModules(HANDLE process, HMODULE* modules, DWORD cb, DWORD* needed);
// The length copied (a long name is cut to size - 1), 0 on failure.
DWORD GetModuleBaseNameA(HANDLE process, HMODULE module, char* name, DWORD size);
DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, char* name, DWORD size);

// Toolhelp.
constexpr DWORD TH32CS_SNAPPROCESS = 0x2;
constexpr DWORD TH32CS_SNAPMODULE = 0x8;

struct PROCESSENTRY32 {
  DWORD dwSize;
  DWORD cntUsage;
  DWORD th32ProcessID;
  uintptr_t th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  char szExeFile[260];  // the image's full path
};

struct MODULEENTRY32 {
  DWORD dwSize;
  DWORD th32ModuleID;
  DWORD th32ProcessID;
  DWORD GlblcntUsage;
  DWORD ProccntUsage;
  BYTE* modBaseAddr;
  DWORD modBaseSize;
  HMODULE hModule;
  char szModule[256];
  char szExePath[260];
};

// INVALID_HANDLE_VALUE on failure.
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD pid);
BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry);
BOOL Module32First(HANDLE snapshot, MODULEENTRY32* entry);
BOOL Module32Next(HANDLE snapshot, MODULEENTRY32* entry);

}  // namespace platform
