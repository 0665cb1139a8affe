// Plays the outside installer: loads INSTAID.DLL by name, as the installer does, and
//   instdrv exports NAME...          looks every name up; prints the missing ones, exit 1 if any
//   instdrv TestDefaultAdminID       calls it and prints the result
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/library.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: instdrv exports NAME... | TestDefaultAdminID\n");
    return 2;
  }
  HMODULE lib = LoadLibrary("INSTAID.DLL");
  if (!lib) {
    std::printf("cannot load INSTAID.DLL: %u\n", unsigned(platform::GetLastError()));
    return 3;
  }
  int rc = 0;
  if (std::strcmp(argv[1], "exports") == 0) {
    int found = 0;
    for (int i = 2; i < argc; ++i) {
      if (GetProcAddress(lib, argv[i])) ++found;
      else std::printf("missing %s\n", argv[i]);
    }
    std::printf("found %d of %d\n", found, argc - 2);
    rc = found == argc - 2 ? 0 : 1;
  } else if (std::strcmp(argv[1], "TestDefaultAdminID") == 0) {
    auto fn = reinterpret_cast<int (*)()>(GetProcAddress(lib, "TestDefaultAdminID"));
    if (!fn) return 4;
    std::printf("result %d\n", fn());
  } else {
    rc = 2;
  }
  FreeLibrary(lib);
  return rc;
}
