// Dynamic libraries with Windows names.
//
//   HMODULE lib = LoadLibrary("INRGLIB.DLL");        // finds libinrglib.so
//   auto run = reinterpret_cast<int (*)(const char*)>(GetProcAddress(lib, "DllRun"));
//   FreeLibrary(lib);
//
// Name mapping: the file name's stem in lower case with "lib" before it and ".so" after it
// ("INRGLIB.DLL" and "inrglib" both give libinrglib.so); a name that is already a native
// library name ("libx.so", "libx.so.1") is kept. A name with a folder maps through
// ResolvePath and is looked for in that folder only.
//
// Search order of a bare name, as Windows: the folder of the running program, $VX_BIN,
// the current directory, the computer root's system folder, then LD_LIBRARY_PATH and the
// dynamic linker's own folders. Not found: ERROR_MOD_NOT_FOUND (126) through SetLastError.
//
// System libraries of Windows that a real library of this platform stands in for are
// aliases: a bare "odbccp32.dll" (the ODBC installer) loads unixODBC's libodbcinst.so.2.
// The computer root's platform.ini can point an alias elsewhere, or at nothing:
//   [libraries]
//   odbccp32.dll=/opt/odbc/lib/libodbcinst.so.2
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

using HMODULE = void*;
using HINSTANCE = void*;
// void (*)() casts to any function type without a warning.
using FARPROC = void (*)();

namespace platform {

// The native file name a Windows library name maps to ("INRGLIB.DLL" -> "libinrglib.so").
std::string NativeLibraryName(std::string_view name);

// The library an alias stands for ([libraries] of the root, else the built-in table; an
// empty setting stands for no library), or nullopt when `name` is no alias.
std::optional<std::string> LibraryAlias(std::string_view name);

// The file LoadLibrary would load, or empty when the search finds nothing.
std::filesystem::path FindLibrary(std::string_view name);

HMODULE LoadLibrary(std::string_view name);
// A module already loaded in this process, or nullptr (nothing is loaded).
HMODULE GetModuleHandle(const char* name);
// dlsym; nullptr with ERROR_PROC_NOT_FOUND (127) when the symbol is missing.
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

// The file of a loaded module (nullptr: the running program), as a Windows path when it
// lies on a drive of the computer root, else native. Returns the length copied without the
// NUL; a short buffer gets a truncated, terminated name, size, and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, char* buffer, DWORD size);
std::string ModuleFileName(HMODULE module = nullptr);

}  // namespace platform

using platform::FreeLibrary;
using platform::GetModuleFileName;
using platform::GetModuleHandle;
using platform::GetProcAddress;
using platform::LoadLibrary;
