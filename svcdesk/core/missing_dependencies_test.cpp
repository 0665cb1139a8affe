// A component's missing libraries and services, found with the dependency walker.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/service.h"
#include "svcdesk/core/depwalk/test_images.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/core/svchandle/service_handle.h"
#include "tests/support/programs.h"
#include "tests/support/test_root.h"

namespace {

// Registers a demand-start, own-process service under the given image and dependency list. A
// failed ASSERT returns from this helper only, so the test body goes on.
void Define(const char* name, const char* image, const char* dependencies) {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE s = CreateService(scm, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                              SERVICE_ERROR_NORMAL, image, nullptr, nullptr, dependencies, nullptr, nullptr);
  ASSERT_NE(s, nullptr) << name;
  CloseServiceHandle(s);
  CloseServiceHandle(scm);
}

TEST(MissingDependencies, LibrariesServicesAndUnreadablePrograms) {
  vxtest::TestRoot root;
  platform::CreateDirectoryTree("C:\\Varnix\\bin");
  // agent.exe imports gone.dll, which is never written, and here.dll, which is, so only gone.dll
  // should be reported as missing.
  platform::RewriteFileBytes("C:\\Varnix\\bin\\agent.exe", depwalk_test::MakePe({{"gone.dll", "here.dll"}}));
  platform::RewriteFileBytes("C:\\Varnix\\bin\\here.dll", depwalk_test::MakePe({}));
  // Dependencies: one service that exists, one that does not ("\0"-separated list).
  Define("Base_Svc", "C:\\Varnix\\bin\\here.dll", nullptr);
  // The literal's own terminator follows the last "\0", which gives the double-null ending the
  // dependency list needs.
  Define("Agent_Svc", "C:\\Varnix\\bin\\agent.exe", "Base_Svc\0No_Such_Svc\0");
  // lost.exe is never written, so the walker fails on it. That produces result 1 and a single
  // "Error:" line.
  Define("Lost_Svc", "C:\\Varnix\\bin\\lost.exe", nullptr);
  Define("Real_Svc", vxtest::ProgramPath("vxdemoagent").c_str(), nullptr);

  // Expected results: -1 when a library or service is missing, 1 when the program cannot be read,
  // 0 when nothing is missing.
  struct Case { const char* service; int result; const char* report; } cases[] = {
      {"Agent_Svc", -1, "gone.dll\nNo_Such_Svc Service\n"},
      {"Lost_Svc", 1, "Error: C:\\Varnix\\bin\\lost.exe File not found\n"},
      {"Real_Svc", 0, ""},
  };
  for (const Case& c : cases) {
    CServiceConfigObject component(OpenNtServiceHandle("", c.service));
    CString report;
    EXPECT_EQ(component.ReportMissingDependencies(report), c.result) << c.service;
    EXPECT_EQ(report, c.report) << c.service;
  }
  // A default-constructed object has no service handle, so the call returns 0 before it looks at
  // anything.
  CServiceConfigObject none;
  CString report;
  EXPECT_EQ(none.ReportMissingDependencies(report), 0);
}

}  // namespace
