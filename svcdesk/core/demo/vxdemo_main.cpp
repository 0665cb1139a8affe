// vxdemo [ROOT]: lays the demo installation into the computer root ROOT (default
// $PLATFORM_ROOT) and says what it did. Exit status 0 when everything was laid down.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>

#include "platform/root.h"
#include "svcdesk/core/demo/demo_install.h"

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: vxdemo [computer-root]\n");
    return 2;
  }
  if (argc == 2) {
    std::filesystem::create_directories(argv[1]);
    auto root = std::filesystem::absolute(argv[1]);
    platform::SetLocalRoot(root);
    // The registration library keeps its own view of the root: it reads the variable.
    setenv("PLATFORM_ROOT", root.c_str(), 1);
  }
  DemoInstallation demo = InstallDemo();
  std::printf("demo installation in %s (%s)\n", platform::LocalRoot().c_str(), demo.strRoot.GetString());
  std::printf("services %s:", demo.bThroughLibrary ? "registered through the registration library"
                                                   : "defined directly (no registration library found)");
  for (const auto& s : demo.services) std::printf(" %s", s.c_str());
  std::printf("\n");
  for (const auto& e : demo.errors) std::fprintf(stderr, "vxdemo: %s\n", e.c_str());
  return demo.errors.empty() ? 0 : 1;
}
