// vxdemo [--list] [ROOT]: lays the demo installation into the computer root ROOT (default
// $PLATFORM_ROOT) and says what it did; with --list it then lists the installed components
// as the configuration manager finds them, with their services' states.
// Exit status 0 when everything was laid down (and listed).
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/root.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/core/svchandle/service_handle.h"

namespace {

int ListComponents(const DemoInstallation& demo) {
  InstallDirectories dirs;
  if (!DiscoverInstallDirectoriesFrom(demo.strProgramPath, dirs, FALSE)) {
    std::fprintf(stderr, "vxdemo: no installation found under %s\n", demo.strRoot.GetString());
    return 1;
  }
  CComponentList list;
  BOOL ok = list.Load(dirs.strHsv, TRUE, TRUE) && list.Load(dirs.strVpqs, TRUE, TRUE);
  for (const CString* folder : {&dirs.strQmg, &dirs.strBrw, &dirs.strVpq, &dirs.strCommonBin})
    ok = list.Load(*folder, FALSE, TRUE) && ok;
  std::printf("\n%-4s %-8s %-44s %-22s %-14s %s\n", "Code", "Task", "Component", "Service", "State",
              "Start type");
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CServiceConfigObject* o = list[i];
    CServiceHandle* service = o->GetServiceHandle();
    std::printf("%-4s %-8s %-44s %-22s %-14s %s\n", o->GetProductCode().GetString(), o->GetTask().GetString(),
                o->GetDescription().GetString(), service ? o->GetServiceName().GetString() : "-",
                service ? o->GetStateText().GetString() : "-",
                service ? o->GetStartTypeText().GetString() : "-");
  }
  list.DeleteAll();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool list = false;
  const char* rootArg = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) {
      list = true;
    } else if (argv[i][0] == '-' || rootArg) {
      std::fprintf(stderr, "usage: vxdemo [--list] [computer-root]\n");
      return 2;
    } else {
      rootArg = argv[i];
    }
  }
  if (rootArg) {
    std::filesystem::create_directories(rootArg);
    auto root = std::filesystem::absolute(rootArg);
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
  if (!demo.errors.empty()) return 1;
  return list ? ListComponents(demo) : 0;
}
