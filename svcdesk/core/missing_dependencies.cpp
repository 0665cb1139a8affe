// Whether a component's programs can run here: the libraries its main service program
// imports that cannot be found, and the services it depends on that do not exist.
#include <filesystem>
#include <system_error>

#include "platform/path.h"
#include "platform/system.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/depwalk/module_dependency_walker.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/core/svchandle/service_handle.h"

int CServiceConfigObject::ReportMissingDependencies(CString& report) {
  if (!m_bHasService || !m_pServiceHandle) return 0;
  // Libraries are searched as the service control manager would: from the system folder.
  std::error_code ec;
  std::filesystem::path saved = std::filesystem::current_path(ec);
  std::filesystem::path system = platform::ResolvePath(platform::GetSystemDirectoryPath());
  std::filesystem::create_directories(system, ec);
  std::filesystem::current_path(system, ec);
  auto restore = [&] {
    std::error_code ignored;
    std::filesystem::current_path(saved, ignored);
  };

  int result = 0;
  CString program = m_pServiceHandle->GetExecutablePath();
  {
    CModuleDependencyWalker walker(program);
    if (walker.GetStatus() != CModuleDependencyWalker::kNoError) {
      report.Format("Error: %s %s\n", program.GetString(), CModuleDependencyWalker::GetStatusText(walker.GetStatus()));
      restore();
      return 1;
    }
    for (auto* m = walker.GetNextModule(nullptr); m; m = walker.GetNextModule(m))
      for (auto* x = walker.GetNextMissing(m, nullptr); x; x = walker.GetNextMissing(m, x)) {
        report += CString(x->baseName) + "\n";
        result = -1;
      }
  }
  if (!IsWindows9x()) {
    CStringArray needed;
    if (auto* nt = dynamic_cast<CNtServiceHandle*>(m_pServiceHandle); nt && nt->GetDependencies(needed)) {
      for (const CString& name : needed) {
        CNtServiceHandle* other = OpenNtServiceHandle("", name);
        if (other) {
          delete other;
          continue;
        }
        report += name + " Service\n";
        result = -1;
      }
    }
  }
  restore();
  return result;
}
