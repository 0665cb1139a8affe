// regsvr32: registers or unregisters a self-registering COM server library by calling its
// DllRegisterServer or DllUnregisterServer.
//
//   regsvr32 [/u] [/s] LIBRARY
//
// /u unregisters, /s keeps it silent (no report on standard output). Exit status: 0 done,
// 1 bad arguments, 3 the library does not load, 4 it lacks the entry, 5 the entry failed.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/library.h"
#include "platform/strings.h"

namespace {

constexpr int kDone = 0, kBadArguments = 1, kLoadFailed = 3, kNoEntry = 4, kEntryFailed = 5;

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false, silent = false;
  std::string library;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string lower = platform::ToLower(a);
    if (lower == "/u" || lower == "-u") unregister = true;
    else if (lower == "/s" || lower == "-s") silent = true;
    else if (library.empty()) library = a;
    else return kBadArguments;
  }
  if (library.empty()) {
    if (!silent) std::printf("usage: regsvr32 [/u] [/s] LIBRARY\n");
    return kBadArguments;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  HMODULE lib = LoadLibrary(library);
  if (!lib) {
    if (!silent) std::printf("LoadLibrary(\"%s\") failed: %u\n", library.c_str(), unsigned(platform::GetLastError()));
    return kLoadFailed;
  }
  auto fn = reinterpret_cast<long (*)()>(GetProcAddress(lib, entry));
  int rc = kDone;
  if (!fn) {
    if (!silent) std::printf("%s was not found in %s\n", entry, library.c_str());
    rc = kNoEntry;
  } else if (long hr = fn(); hr != 0) {
    if (!silent) std::printf("%s in %s failed: 0x%08lx\n", entry, library.c_str(), static_cast<unsigned long>(hr));
    rc = kEntryFailed;
  } else if (!silent) {
    std::printf("%s in %s succeeded.\n", entry, library.c_str());
  }
  FreeLibrary(lib);
  return rc;
}
