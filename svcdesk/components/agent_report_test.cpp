// An agent's Browse Settings report on the demo installation: its sections in order, read in
// the template folder, with no global-site section and no secret in the clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/demo/demo_install.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

// The demo agent's template; the report reads the agent's files from this file's folder.
constexpr const char* kTemplate = "C:\\Varnix\\QMG\\yoeqmg.ini";

// Collects every heading that opens a line with '[', cut before its first ':' or ']'. For example,
// "\n[Service Registry: X]" gives "[Service Registry". A heading on the report's very first line
// is missed, because a newline must come before it.
std::vector<std::string> Headings(const std::string& report) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = report.find("\n[", at)) != std::string::npos) {
    ++at;
    size_t end = report.find_first_of(":]", at);
    // When neither ':' nor ']' follows, end is npos, so substr takes the rest of the report.
    out.push_back(report.substr(at, end - at));
  }
  return out;
}

TEST(AgentSettingsReport, SectionsInOrderFromTheTemplateFolder) {
  vxtest::TestRoot root;
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.errors.empty());
  CAgentObject agent(kTemplate);
  {
    platform::RegKey key;
    // Puts a secret into the agent's environment key, so the report's registry listing has
    // something to mask.
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, agent.GetEnvironmentKeyPath().str()), 0u);
    ASSERT_EQ(key.SetString("YNW_PASSWORD", "hunter2"), 0u);
  }
  platform::CreateDirectoryTree("C:\\TEMP");
  // The report switches to the template folder; comparing against this value proves the guard put
  // the old directory back.
  CString before = GetCurrentDirectoryPath();
  {
    vxtest::ScopedEnvironment env({{"PLATFORM_ROOT", root.path().string()}, {"YNW_PASSWORD", "hunter2"}, {"TZ", "UTC0"}});
    agent.WriteSettingsReport("C:\\TEMP\\tmpsett.txt");
  }
  EXPECT_EQ(GetCurrentDirectoryPath(), before);
  std::string report = vxtest::ReadFile(platform::ResolvePath("C:\\TEMP\\tmpsett.txt"));
  ASSERT_EQ(report.rfind("Note: The data shown is for browsing purposes only.", 0), 0u) << report;
  std::vector<std::string> headings = Headings(report);
  const std::vector<std::string> order = {"[Service Information", "[Service Registry", "[Environment Information",
                                          "[Environment Variables", "[Service Build Level Information"};
  // This is a subsequence check. Other headings may sit between the expected ones, but these five
  // must appear in this order.
  size_t next = 0;
  for (const std::string& h : headings)
    if (next < order.size() && h == order[next]) ++next;
  EXPECT_EQ(next, order.size()) << report;
  EXPECT_EQ(report.find("[Global Site Text Information]"), std::string::npos);
  // The secret must be absent everywhere and masked in both places it shows up: the registry form
  // ("name: value") and the environment form ("name=value").
  EXPECT_EQ(report.find("hunter2"), std::string::npos);
  EXPECT_NE(report.find("YNW_PASSWORD: ********"), std::string::npos) << report;
  EXPECT_NE(report.find("YNW_PASSWORD=********"), std::string::npos) << report;
}

TEST(AgentSettingsReport, AServiceWithoutTemplateGetsTheShortReport) {
  vxtest::TestRoot root;
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.errors.empty());
  CAgentObject agent(kTemplate);
  // An empty template path makes the agent take the configuration-only branch.
  agent.SetTemplatePath("");
  platform::CreateDirectoryTree("C:\\TEMP");
  agent.WriteSettingsReport("C:\\TEMP\\short.txt");
  std::string report = vxtest::ReadFile(platform::ResolvePath("C:\\TEMP\\short.txt"));
  EXPECT_NE(report.find("[Service Information]"), std::string::npos);
  // The short report has no environment variables section.
  EXPECT_EQ(report.find("[Environment Variables]"), std::string::npos);
}

}  // namespace
