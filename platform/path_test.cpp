/*
 * Tests the path mapping: the Windows forms of MapPath, a drive moved by a drives setting,
 * case-insensitive resolution, UNC names for another computer or an unknown one, ComputerRoot
 * lookups, a round trip through ToWindowsPath, and IsPlainComponent. The tests expect the path of
 * their TestRoot to serve as the local computer root.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/errors.h"
#include "platform/root.h"
#include "tests/support/test_root.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Writes a one-byte file so that ResolvePath finds an existing entry.
void Touch(const fs::path& p) { vxtest::WriteFile(p, "x"); }

TEST(PathTest, MapsWindowsForms) {
  vxtest::TestRoot root;
  struct Case {
    const char* in;
    fs::path want;
  } cases[] = {
      {"C:\\Srv\\YCQ.INI", root.path() / "drives/c/Srv/YCQ.INI"},
      {"c:/a/b", root.path() / "drives/c/a/b"},
      {"D:\\x\\..\\y", root.path() / "drives/d/y"},
      {"\\Program Files\\tool.exe", root.path() / "drives/c/Program Files/tool.exe"},
      {"/usr/lib/x", "/usr/lib/x"},
      {"rel\\name.txt", "rel/name.txt"},
  };
  // Each case reports its input on failure, so a table row can be identified.
  for (const auto& c : cases) EXPECT_EQ(MapPath(c.in), c.want) << c.in;
}

TEST(PathTest, DriveSettingMovesDrive) {
  vxtest::TestRoot root;
  SetRootSetting(root.path(), "drives", "E", "elsewhere");
  // The relative setting value "elsewhere" is taken under the root, and the default drives/e is
  // not used.
  EXPECT_EQ(MapPath("E:\\f"), root.path() / "elsewhere/f");
}

TEST(PathTest, ResolvesWithoutRegardToCase) {
  vxtest::TestRoot root;
  Touch(root.path() / "drives/c/srv/ycq.ini");
  // The exact spelling Srv/YCQ.INI is missing, so each component resolves to the spelling found on
  // disk.
  EXPECT_EQ(ResolvePath("C:\\Srv\\YCQ.INI"), root.path() / "drives/c/srv/ycq.ini");
  // A missing leaf keeps its spelling under the resolved folder.
  EXPECT_EQ(ResolvePath("C:\\SRV\\New.txt"), root.path() / "drives/c/srv/New.txt");
}

TEST(PathTest, UncReachesOtherComputerOrFails) {
  vxtest::TestRoot root;
  fs::path other = root.AddComputer("SERVER2");
  // The computer name matches without regard to case ("server2" against SERVER2), and C$ selects
  // drive c.
  EXPECT_EQ(MapPath("\\\\server2\\C$\\x\\y"), other / "drives/c/x/y");
  DWORD err = 0;
  // An unknown computer gives an empty path and sets err to ERROR_BAD_NETPATH.
  EXPECT_TRUE(MapPath("\\\\NOSUCH\\C$\\x", &err).empty());
  EXPECT_EQ(err, ERROR_BAD_NETPATH);
}

TEST(PathTest, ComputerRootByName) {
  vxtest::TestRoot root;
  fs::path got;
  // Both the empty name and the local computer's own name give the local root.
  EXPECT_EQ(ComputerRoot("", got), ERROR_SUCCESS);
  EXPECT_EQ(got, root.path());
  EXPECT_EQ(ComputerRoot(LocalComputerName(), got), ERROR_SUCCESS);
  EXPECT_EQ(got, root.path());
  root.AddComputer("Remote1");
  // Leading backslashes are accepted, and case does not matter. ".." is refused like any name with
  // no computer behind it.
  EXPECT_EQ(ComputerRoot("\\\\REMOTE1", got), ERROR_SUCCESS);
  EXPECT_EQ(ComputerRoot("GONE", got), ERROR_BAD_NETPATH);
  EXPECT_EQ(ComputerRoot("..", got), ERROR_BAD_NETPATH);
}

TEST(PathTest, WindowsPathRoundTrip) {
  vxtest::TestRoot root;
  // The round trip holds because MapPath keeps the given spelling without looking at the disk.
  EXPECT_EQ(ToWindowsPath(MapPath("C:\\Srv\\ycq.ini")), "C:\\Srv\\ycq.ini");
}

TEST(PathTest, PlainComponent) {
  EXPECT_TRUE(IsPlainComponent("ycq.ini"));
  // "c:x" fails on its colon, and the two separator cases fail on '\\' and '/'.
  for (const char* bad : {"", ".", "..", "a\\b", "a/b", "c:x"}) EXPECT_FALSE(IsPlainComponent(bad)) << bad;
}

}  // namespace
