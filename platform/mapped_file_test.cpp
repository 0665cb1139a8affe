// Read-only mappings through Windows paths, and the default file search order.
#include "platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/search_path.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

TEST(MappedFile, MapsThroughWindowsPathsWithWindowsErrors) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.Drive() / "bin/agent.exe", "MZ-bytes");
  vxtest::WriteFile(root.Drive() / "bin/empty.dll", "");
  platform::MappedFile f;
  // Lookup ignores case.
  ASSERT_EQ(f.Open("C:\\BIN\\AGENT.EXE"), ERROR_SUCCESS);  // names found without regard to case
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(std::memcmp(f.data(), "MZ-bytes", 8), 0);
  // Moving leaves the source closed and the target holding the mapping.
  platform::MappedFile moved = std::move(f);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(moved.IsOpen());
  // A folder gives 5; an empty file opens successfully.
  struct Case { const char* path; DWORD error; } cases[] = {
      {"C:\\bin\\none.exe", ERROR_FILE_NOT_FOUND}, {"C:\\nofolder\\x.exe", ERROR_PATH_NOT_FOUND},
      {"C:\\bin", ERROR_ACCESS_DENIED}, {"C:\\bin\\empty.dll", ERROR_SUCCESS}};
  for (const Case& c : cases) {
    platform::MappedFile m;
    EXPECT_EQ(m.Open(c.path), c.error) << c.path;
    EXPECT_EQ(m.IsOpen(), c.error == ERROR_SUCCESS) << c.path;
    // Every case leaves the size at 0, whether it failed or opened an empty file.
    EXPECT_EQ(m.size(), 0u);
  }
}

// The test changes the process's current folder and restores it at the end.
TEST(MappedFile, DefaultSearchOrderStartsInTheCurrentFolder) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.Drive() / "here/lib.dll", "1");
  vxtest::WriteFile(root.Drive() / "WINNT/system32/lib.dll", "2");
  vxtest::WriteFile(root.Drive() / "WINNT/system32/sys.dll", "3");
  std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(root.Drive() / "here");
  // The copy in the current folder wins over the one in system32.
  EXPECT_EQ(platform::FindFileOnDefaultPath("lib.dll"), (root.Drive() / "here/lib.dll").string());
  // SYS.DLL exists only in system32, and it is found regardless of case.
  std::string sys = platform::FindFileOnDefaultPath("SYS.DLL");
  EXPECT_FALSE(sys.empty());
  // A name found nowhere gives an empty string.
  EXPECT_EQ(platform::FindFileOnDefaultPath("nowhere.dll"), "");
  std::filesystem::current_path(cwd);
}

}  // namespace
