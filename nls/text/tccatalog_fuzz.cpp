// libFuzzer entry: random bytes as a catalog file, loaded whole and read on demand; every
// look-up gives a message or 71/72, never a read outside the file.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "nls/text/internal/tccatalog.h"
#include "platform/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    const char* dir = std::getenv("YLG_LOCALEDIR");
    return TCInit(dir, nullptr, nullptr, nullptr, nullptr, 0, 0) == 0;
  }();
  if (!started) return 0;
  const char* root = std::getenv("VX_FUZZ_ROOT");
  std::string path = std::string(root ? root : "/tmp") + "/ylg-fuzz-" + std::to_string(getpid()) + ".cat";
  if (platform::RewriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size)) != ERROR_SUCCESS)
    return 0;
  TCLocale* loc = TCGetLocale("Japanese.UTF-8", 0, nullptr);
  for (uint32_t options : {0u, TC_CATALOG_WHOLE}) {
    TCCatalog* cat = TCOpenCatalog(loc, nullptr, path.c_str(), options);
    if (!cat) continue;
    char out[64];
    char16_t u[16];
    for (int s = 0; s < 4; ++s)
      for (int m = 0; m < 4; ++m) {
        TCGetMessage(cat, s, m, out, sizeof out, (s + m) % 2 ? "default" : nullptr);
        TCGetMessageU(cat, s, m, u, 16, nullptr);
      }
    TCCloseCatalog(cat);
  }
  TCReleaseLocale(loc, 0);
  std::remove(path.c_str());
  return 0;
}
