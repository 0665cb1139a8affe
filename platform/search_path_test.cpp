// The file search over the folders a caller gives: case, the built-program spelling of
// "X.EXE", and that nothing else is looked at.
#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/search_path.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

struct SearchCase {
  const char* name;
  const char* path;
  const char* file;
  const char* found;  // "" when nothing is found
};

TEST(SearchPathTest, OnlyTheGivenFoldersInAnyCase) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.Drive('C') / "hsv" / "yhbtsns", "tool");
  vxtest::WriteFile(root.Drive('C') / "wks" / "msvcbin" / "YHBTSNS.EXE", "tool");
  vxtest::WriteFile(root.Drive('C') / "cur" / "yhbtsns", "tool");
  // A folder named like the program, which the search must pass over.
  std::filesystem::create_directories(root.Drive('C') / "dir" / "yhbtsns.exe");
  // Each search adds ".EXE". In the first case "C:\HSV\YHBTSNS.EXE" is missing, so the built
  // program C:\HSV\YHBTSNS is returned, spelled as searched.
  const SearchCase cases[] = {
      {"built_program_for_exe_name", "C:\\HSV\\", "YHBTSNS", "C:\\HSV\\YHBTSNS"},
      {"exact_exe_in_other_case", "C:\\WKS\\MSVCBIN\\", "yhbtsns", "C:\\WKS\\MSVCBIN\\yhbtsns.EXE"},
      {"empty_path_searches_nothing", "", "YHBTSNS", ""},
      {"current_folder_not_searched", "C:\\nowhere", "YHBTSNS", ""},
      {"a_folder_is_not_a_file", "C:\\dir", "YHBTSNS", ""},
      {"second_folder_of_list", "C:\\nowhere;C:\\hsv", "YHBTSNS", "C:\\hsv\\YHBTSNS"},
  };
  // The current folder holds a file that no case may find, since only the given folders are
  // searched.
  std::filesystem::current_path(root.Drive('C') / "cur");
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    char found[260] = {};
    char* part = nullptr;
    DWORD n = SearchPath(c.path, c.file, ".EXE", sizeof found, found, &part);
    if (!*c.found) {
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
      continue;
    }
    // The count excludes the terminator.
    EXPECT_EQ(n, strlen(c.found));
    EXPECT_STREQ(found, c.found);
    // The path found names a file, not the folder C:\dir\yhbtsns.exe.
    EXPECT_EQ(GetFileAttributes(found) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  }
  std::filesystem::current_path("/");
}

}  // namespace
