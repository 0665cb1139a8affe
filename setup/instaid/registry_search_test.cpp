/*
 * Tests the two registry searches against keys created under the test root's registry. Both take a
 * pattern "ROOT\KEY\PREFIX*" whose last character is dropped and whose prefix is compared without
 * regard to case. FindWCRegKey copies only the first match into a buffer. FindWCRegKeys writes
 * every match to a file. Both return -1 for a pattern that cannot be split, an unknown root or a
 * key that cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "setup/instaid/instaid.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Creates five keys under HKEY_LOCAL_MACHINE\SOFTWARE and one under HKEY_CURRENT_USER before each
// test; the HKEY_CURRENT_USER key is created without a check.
class RegistrySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* k : {"SOFTWARE\\Microsoft\\Office", "SOFTWARE\\Microsoft\\windows", "SOFTWARE\\Microsoft\\WinLogon",
                          "SOFTWARE\\Abc", "SOFTWARE\\Abd", "SOFTWARE\\Varnix\\Empty"}) {
      platform::RegKey key;
      ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, k), ERROR_SUCCESS);
    }
    platform::RegKey user;
    user.Create(HKEY_CURRENT_USER, "Software\\Varnix\\Profile1");
  }
  vxtest::TestRoot m_root;
};

// "Abc" matches through the prefix "Ab". "Win*" has no backslash in its key path, so the split
// fails. HKEY_CLASSES_ROOT is not a known root. "Empty\*" opens a key with no subkeys: listing
// succeeds, nothing matches, and the result is 0. The output buffer stays "" whenever the result
// is not 1.
TEST_F(RegistrySearchTest, FirstMatchingKey) {
  struct Row {
    const char* pattern;
    int result;
    const char* name;
  } rows[] = {
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Win*", 1, "windows"},  // subkeys in name order
      {"hkey_local_machine\\SOFTWARE\\Microsoft\\WINL*", 1, "WinLogon"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Abc", 1, "Abc"},                  // the last character is dropped
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\*", 1, "Abc"},
      {"HKEY_CURRENT_USER\\Software\\Varnix\\Pro*", 1, "Profile1"},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\X*", 0, ""},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnix\\Empty\\*", 0, ""},
      {"HKEY_LOCAL_MACHINE\\Win*", -1, ""},
      {"HKEY_CLASSES_ROOT\\CLSID\\A*", -1, ""},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing\\A*", -1, ""},
      {"NoBackslash", -1, ""},
  };
  for (const Row& r : rows) {
    char out[256] = "";
    EXPECT_EQ(FindWCRegKey(r.pattern, out), r.result) << r.pattern;
    EXPECT_STREQ(out, r.name) << r.pattern;
  }
}

// The file gets one CRLF-ended name per match. An empty match rewrites the file to nothing and
// returns 0. A folder that does not exist makes the write fail, which returns -1.
TEST_F(RegistrySearchTest, AllMatchingKeysIntoAFile) {
  fs::path out = m_root.Drive('C') / "keys.txt";
  EXPECT_EQ(FindWCRegKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\*", "C:\\keys.txt"), 1);
  EXPECT_EQ(vxtest::ReadFile(out), "Office\r\nwindows\r\nWinLogon\r\n");
  EXPECT_EQ(FindWCRegKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Q*", "C:\\keys.txt"), 0);
  EXPECT_EQ(vxtest::ReadFile(out), "");
  EXPECT_EQ(FindWCRegKeys("HKEY_LOCAL_MACHINE\\Win*", "C:\\keys.txt"), -1);
  EXPECT_EQ(FindWCRegKeys("HKEY_LOCAL_MACHINE\\SOFTWARE\\*", "C:\\no\\such\\folder\\keys.txt"), -1);
}

}  // namespace
