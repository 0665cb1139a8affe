// A self-registering COM server library for the tests: DllRegisterServer and
// DllUnregisterServer append "register <library>" or "unregister <library>" to the file
// $VX_COM_RECORD and succeed.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

long Record(const char* what) {
  const char* out = std::getenv("VX_COM_RECORD");
  if (!out) return 0;
  Dl_info info{};
  dladdr(reinterpret_cast<void*>(&Record), &info);
  if (FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "%s %s\n", what, info.dli_fname ? info.dli_fname : "?");
    std::fclose(f);
  }
  return 0;  // S_OK
}

}  // namespace

extern "C" long DllRegisterServer() { return Record("register"); }
extern "C" long DllUnregisterServer() { return Record("unregister"); }
