// The management server's Browse Settings report on the demo installation, against a
// fixture (apart from its time line and the computer root's folder).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/servers/hsv_object.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

// Makes the report comparable with the fixture. Every occurrence of the root path becomes <root>,
// and the text from after the first `" as of ` to the end of that line becomes <time>. Eight is
// the length of `" as of `, so `x" as of 10:00\r\n` becomes `x" as of <time>\r\n`.
std::string Normalised(std::string text, const std::string& root) {
  for (size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<root>");
  size_t of = text.find("\" as of ");
  if (of != std::string::npos) text.replace(of + 8, text.find_first_of("\r\n", of) - of - 8, "<time>");
  return text;
}

TEST(HsvSettingsReport, DemoServerMatchesTheFixture) {
  vxtest::TestRoot root;
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.errors.empty());
  CHSVObject hsv("C:\\Varnix\\HSV");
  // Before the report runs, a relative sites file name and a password value are added to the
  // server's environment key.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, hsv.GetEnvironmentKeyPath(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                           nullptr),
            0);
  const char sites[] = "glb_site.txt";  // relative: found in the template folder
  RegSetValueEx(k, "YNW_GLBSITES", 0, REG_SZ, reinterpret_cast<const BYTE*>(sites), sizeof sites);
  // This value must not appear anywhere in the report; the check follows the report.
  const char secret[] = "hunter2";
  RegSetValueEx(k, "DB_PASSWORD", 0, REG_SZ, reinterpret_cast<const BYTE*>(secret), sizeof secret);
  RegCloseKey(k);

  platform::CreateDirectoryTree("C:\\TEMP");
  CString before = GetCurrentDirectoryPath();
  {
    // The environment holds for the report only, pinning the root, hub list, a password variable,
    // the UTC time zone and a computer name; it is restored when the scope ends.
    vxtest::ScopedEnvironment env({{"PLATFORM_ROOT", root.path().string()}, {"VX_HSVLIST", "IP.PIPE:#127.0.0.1"},
                          {"YNW_PASSWORD", "secret"}, {"TZ", "UTC0"}, {"COMPUTERNAME", "SEEDHOST"}});
    hsv.WriteSettingsReport("C:\\TEMP\\tmpsett.txt");
  }
  // The report changes the current folder while it writes and must restore it.
  EXPECT_EQ(GetCurrentDirectoryPath(), before);
  std::string report = vxtest::ReadFile(platform::ResolvePath("C:\\TEMP\\tmpsett.txt"));
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.find("hunter2"), std::string::npos);
  std::string expected = vxtest::ReadFile(vxtest::TestData("hsv_settings_report.txt"));
  // The fixture is compared only after the root and the time are normalised.
  EXPECT_EQ(Normalised(report, root.path().string()), expected);
}

TEST(HsvSettingsReport, WithoutTemplateOnlyHeaderAndService) {
  vxtest::TestRoot root;
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.errors.empty());
  CHSVObject hsv("C:\\Varnix\\HSV");
  platform::CreateDirectoryTree("C:\\TEMP");
  // With an empty template path the report has service information but no environment variables
  // section.
  hsv.SetTemplatePath("");
  hsv.WriteSettingsReport("C:\\TEMP\\short.txt");
  std::string report = vxtest::ReadFile(platform::ResolvePath("C:\\TEMP\\short.txt"));
  EXPECT_NE(report.find("[Service Information]"), std::string::npos);
  EXPECT_EQ(report.find("[Environment Variables]"), std::string::npos);
  // A report file that cannot be opened is skipped; the current folder stays.
  CString before = GetCurrentDirectoryPath();
  // With the template restored, the report path lies in a folder that does not exist. The open
  // fails and the report returns early, yet the guard still restores the current folder.
  hsv.SetTemplatePath("C:\\Varnix\\HSV\\ydrhsv.ini");
  hsv.WriteSettingsReport("C:\\no\\such\\folder\\r.txt");
  EXPECT_EQ(GetCurrentDirectoryPath(), before);
}

}  // namespace
