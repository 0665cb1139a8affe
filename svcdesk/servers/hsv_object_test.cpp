// The management-server component object of the demo installation: its flags from its
// folder and its registry Environment values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/servers/hsv_object.h"

namespace {

TEST(ManagementServer, FlagsFromItsFolder) {
  vxtest::TestRoot root;
  DemoInstallation demo = InstallDemo();
  ASSERT_TRUE(demo.errors.empty());
  CHSVObject hsv("C:\\Varnix\\HSV");
  EXPECT_TRUE(hsv.IsAuditing());
  EXPECT_TRUE(hsv.IsSoapServer());
  EXPECT_FALSE(hsv.IsHotStandby());
  EXPECT_FALSE(hsv.IsInstance());
  EXPECT_FALSE(hsv.HasInstanceTemplate());
  EXPECT_EQ(hsv.GetLevelFilePath(), "C:\\Varnix\\HSV\\ydrwihsv.lvl");
  EXPECT_EQ(hsv.GetEnvFilePath(), "C:\\Varnix\\HSV\\yrsenv");

  // Only the first active YHB_RUN line counts, so "YHB_RUN=OTHER" makes the first case FALSE
  // despite a later auditing line; the HSV_FTO check ignores case.
  struct Case {
    std::vector<std::string> env;
    BOOL auditing, hotStandby;
  } cases[] = {
      {{"*YHB_RUN=YTVFEPRB.YTVCCTII", "YHB_RUN=OTHER", "YHB_RUN=YTVFEPRB.YTVCCTII"}, FALSE, FALSE},
      {{"*YHB_RUN=OTHER", "YHB_RUN=YTVFEPRB.YTVCCTII"}, TRUE, FALSE},
      {{"hsv_fto=yes"}, FALSE, TRUE},
      {{"HSV_FTO=NO"}, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(platform::RewriteTextFile("C:\\Varnix\\HSV\\yrsenv", c.env), 0u);
    // Flags are read when an object is built, so each case needs a new one.
    CHSVObject h("C:\\Varnix\\HSV");
    EXPECT_EQ(h.IsAuditing(), c.auditing) << c.env.front();
    EXPECT_EQ(h.IsHotStandby(), c.hotStandby) << c.env.front();
  }

  // Loading again re-reads the folder, so the deleted files clear the SOAP flag and the level
  // path.
  ASSERT_EQ(platform::DeleteFile("C:\\Varnix\\HSV\\yjpsrvr.dll"), 0u);
  ASSERT_EQ(platform::DeleteFile("C:\\Varnix\\HSV\\ydrwihsv.lvl"), 0u);
  ASSERT_TRUE(hsv.Load());
  EXPECT_FALSE(hsv.IsSoapServer());
  EXPECT_EQ(hsv.GetLevelFilePath(), "");
}

TEST(ManagementServer, RegistryEnvironmentValue) {
  vxtest::TestRoot root;
  InstallDemo();
  CHSVObject hsv("C:\\Varnix\\HSV");
  EXPECT_EQ(hsv.GetRegistryEnvValue("YNW_GLBSITES"), "");
  HKEY k;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, hsv.GetEnvironmentKeyPath(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                           nullptr),
            0);
  // 13 bytes: the twelve characters and the terminating NUL.
  RegSetValueEx(k, "YNW_GLBSITES", 0, REG_SZ, reinterpret_cast<const BYTE*>("glb_site.txt"), 13);
  RegCloseKey(k);
  EXPECT_EQ(hsv.GetEnvironmentKeyPath(), "SOFTWARE\\Varnix\\YDR\\350\\HSV\\Environment");
  EXPECT_EQ(hsv.GetRegistryEnvValue("YNW_GLBSITES"), "glb_site.txt");
}

}  // namespace
