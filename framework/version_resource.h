// Version resources: the version block that vx_version_block (framework/version_block.cmake)
// puts into a program or library, read with the Windows calls' shapes.
//
//   DWORD size = GetFileVersionInfoSize(path, nullptr);
//   std::vector<BYTE> buf(size);
//   GetFileVersionInfo(path, 0, size, buf.data());
//   VS_FIXEDFILEINFO* fixed; UINT len;
//   VerQueryValue(buf.data(), "\\", (void**)&fixed, &len);
//   char* name;
//   VerQueryValue(buf.data(), "\\StringFileInfo\\040904e4\\ProductName", (void**)&name, &len);
//
// Paths are Windows or native (platform::ResolvePath). A file that is not ELF, or an ELF file
// without the section, has no version information (size 0, ERROR_RESOURCE_TYPE_NOT_FOUND).
#pragma once

#include <string>

#include "framework/cstring.h"

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
constexpr DWORD VFT_APP = 1, VFT_DLL = 2;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

DWORD GetFileVersionInfoSize(const char* path, DWORD* handle);
BOOL GetFileVersionInfo(const char* path, DWORD handle, DWORD size, void* data);
// Sub-blocks: "\" (the fixed record), "\VarFileInfo\Translation" (language and code page
// words), "\StringFileInfo\llllcccc\Key" (a NUL-terminated text, lower- or upper-case hex).
BOOL VerQueryValue(const void* block, const char* subBlock, void** value, UINT* length);

// The running program's own file (module NULL), or a loaded library by its Windows or
// file name ("INRGLIB.DLL" finds libinrglib.so); 0 when none is loaded.
DWORD GetModuleFileName(const char* module, char* out, DWORD size);

// The raw section of a file, for tools: empty when there is none.
std::string ReadVersionSection(const char* path);
