// Modules of the system that the library loader serves from the platform layer itself.
//
// KERNEL32.DLL, PSAPI.DLL and WS2_32.DLL are not files on this platform: LoadLibrary and
// GetModuleHandle hand out a handle to a table of this layer's functions, and GetProcAddress
// looks names up there. A computer root may hide a module or single functions, so that code
// that looks functions up by name can be tested on the branch a system without them takes:
//
//   [modules]
//   hidden=PSAPI.DLL, KERNEL32.DLL!GetDiskFreeSpaceExA
//
//   HMODULE k = LoadLibrary("KERNEL32.DLL");               // never a file
//   auto f = GetProcAddress(k, "GetDiskFreeSpaceExA");     // nullptr (127) when hidden
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/library.h"

namespace platform {

// The built-in module a library name stands for ("kernel32", "KERNEL32.DLL", any case), or
// nullptr when the name is no built-in module. `*hidden` tells that it is one but the root
// hides it (LoadLibrary then fails with ERROR_MOD_NOT_FOUND).
HMODULE FindBuiltinModule(std::string_view name, bool* hidden = nullptr);
bool IsBuiltinModule(HMODULE module);
// nullptr with ERROR_PROC_NOT_FOUND when the function is missing or hidden.
FARPROC BuiltinProcAddress(HMODULE module, const char* name);
// "KERNEL32.DLL" for the built-in module's handle.
std::string BuiltinModuleName(HMODULE module);
// The modules every process of this platform has loaded (as on Windows, KERNEL32.DLL).
std::vector<HMODULE> ModulesOfEveryProcess();

}  // namespace platform
