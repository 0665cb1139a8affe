// ".." in drive paths: it climbs within the drive and stops at the drive's root, as on
// Windows, so no drive path reaches the computer root or the host's own files.
#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/path.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

struct ClimbCase {
  const char* name;
  const char* in;
  const char* computer;  // "" for this computer
  const char* drive;     // the drive folder's letter
  const char* rest;      // what is left below it
};

const ClimbCase kClimbs[] = {
    {"AtTheDriveRoot", "C:\\..\\x", "", "c", "x"},
    {"FarAboveTheDriveRoot", "C:\\..\\..\\..\\..\\..\\etc\\passwd", "", "c", "etc/passwd"},
    {"DriveRelative", "C:..\\..\\x", "", "c", "x"},
    {"BelowTheRoot", "C:\\a\\b\\..\\c", "", "c", "a/c"},
    {"BelowThenAbove", "C:\\a\\..\\..\\b", "", "c", "b"},
    {"AnotherDrive", "D:\\x\\..\\..\\y", "", "d", "y"},
    {"MixedSeparators", "C:/a\\../..\\registry/x", "", "c", "registry/x"},
    {"OnlyDots", "C:\\..\\.\\..", "", "c", ""},
    {"RootedOnTheCurrentDrive", "\\..\\..\\drives\\x", "", "c", "drives/x"},
    {"RemoteDriveShare", "\\\\SERVER2\\C$\\..\\..\\x", "SERVER2", "c", "x"},
    {"RemoteOtherDriveShare", "\\\\SERVER2\\D$\\a\\..\\..\\..\\y", "SERVER2", "d", "y"},
    {"RemoteShareNamedDots", "\\\\SERVER2\\..\\..\\x", "SERVER2", "c", "x"},
};

void PrintTo(const ClimbCase& c, std::ostream* os) { *os << c.in; }

class PathClimb : public ::testing::TestWithParam<ClimbCase> {};

TEST_P(PathClimb, StaysInsideItsDriveFolder) {
  const ClimbCase& c = GetParam();
  vxtest::TestRoot root;
  fs::path computer = *c.computer ? root.AddComputer(c.computer) : root.path();
  fs::path want = computer / "drives" / c.drive;
  if (*c.rest) want /= c.rest;
  DWORD err = 1;
  EXPECT_EQ(platform::MapPath(c.in, &err), want);
  EXPECT_EQ(err, ERROR_SUCCESS);
  EXPECT_EQ(platform::ResolvePath(c.in), want);
}

INSTANTIATE_TEST_SUITE_P(DrivePaths, PathClimb, ::testing::ValuesIn(kClimbs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathClimbResolve, FindsExistingFoldersWithoutRegardToCaseAfterClimbing) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.Drive('C') / "Srv/ycq.ini", "x");
  EXPECT_EQ(platform::ResolvePath("C:\\..\\..\\SRV\\YCQ.INI"), root.Drive('C') / "Srv/ycq.ini");
}

}  // namespace
