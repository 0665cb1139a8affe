/*
 * Tests the installer library's exported file functions and the string tokenizer against a
 * temporary drive root whose C drive reports NTFS, while the tests mark D as FAT through a root
 * setting. The fixture reads and replaces whole access lists directly through the platform
 * security calls. Each test can then set a known list, call SetAccessRights or QueryAccessRights,
 * and compare entries or the eight query outputs. Ace values are type, flags, mask and account:
 * flags 9 mark a file-inheritance entry and 2 an own-rights entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/headless.h"
#include "platform/file.h"
#include "platform/root.h"
#include "platform/security.h"
#include "setup/instaid/instaid.h"
#include "svcdesk/core/svchandle/string_tokenizer.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using platform::Ace;
using platform::Sid;

namespace {

class FileRightsTest : public ::testing::Test {
 protected:
  // Every test has C:\App to work on.
  void SetUp() override { fs::create_directories(m_root.Drive('C') / "App"); }
  // Returns the entries in stored order, so order checks compare whole vectors.
  std::vector<Ace> Entries(const char* path) {
    platform::SecurityDescriptor sd;
    platform::GetFileSecurity(path, platform::DACL_SECURITY_INFORMATION, sd);
    return sd.dacl.entries;
  }
  // Replaces the whole list; an empty vector leaves a present but empty list, which
  // SetAccessRights reads as having no Everyone entry.
  void SetEntries(const char* path, std::vector<Ace> entries) {
    platform::SecurityDescriptor sd;
    sd.daclPresent = true;
    sd.dacl.entries = std::move(entries);
    ASSERT_EQ(platform::SetFileSecurity(path, platform::DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  }
  std::vector<int> Query(const char* path) {
    // Every output starts at -1, so an output the call never wrote would show up.
    std::vector<int> v(8, -1);
    QueryAccessRights(path, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]);
    return v;
  }
  vxtest::TestRoot m_root;
};

TEST_F(FileRightsTest, NtfsDrive) {
  m_root.Drive('D');
  // D reports FAT, so a path on D gives 0 though the drive exists.
  platform::SetRootSetting(m_root.path(), "filesystems", "D", "FAT");
  struct Row {
    const char* path;
    int result;
  } rows[] = {
      {"C:\\Program Files", 1}, {"C:\\", 1}, {"D:\\data", 0}, {"C:", 0}, {"App\\x", 0}, {"\\\\server\\share", 0},
      {"\\\\server", 0}, {"Q:\\x", 0},
  };
  // Both UNC rows give 0: "\\server" has no share, and "\\server\share" has no backslash after it.
  // Q has no drive folder.
  for (const Row& r : rows) EXPECT_EQ(IsNTFSDrive(r.path), r.result) << r.path;
}

TEST_F(FileRightsTest, ReadOnlyKeepsTheOtherAttributes) {
  vxtest::WriteFile(m_root.Drive('C') / "App" / "a.txt", "x");
  const char* file = "C:\\App\\a.txt";
  const DWORD hiddenTemp = platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_TEMPORARY;
  ASSERT_EQ(platform::SetFileAttributes(file, hiddenTemp), ERROR_SUCCESS);
  EXPECT_EQ(SetReadOnly(file), 1);
  EXPECT_EQ(platform::GetFileAttributes(file), hiddenTemp | platform::FILE_ATTRIBUTE_READONLY);
  // The second call finds the bit set and returns 1 without writing.
  EXPECT_EQ(SetReadOnly(file), 1);
  // Clearing takes every bit above the lowest eight with it (temporary included).
  EXPECT_EQ(ClearReadOnly(file), 1);
  EXPECT_EQ(platform::GetFileAttributes(file), platform::FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(ClearReadOnly(file), 1);
  // A missing file fails both calls at the attribute read.
  EXPECT_EQ(SetReadOnly("C:\\App\\missing.txt"), 0);
  EXPECT_EQ(ClearReadOnly("C:\\App\\missing.txt"), 0);
}

TEST_F(FileRightsTest, SetThenQueryRights) {
  struct Row {
    int own, inherited;
    std::vector<int> expected;
  } rows[] = {
      {15, 15, {1, 1, 1, 1, 1, 1, 1, 1}},
      {1, 0x10, {1, 0, 0, 0, 0, 0, 0, 0}},
      {1, 0, {1, 0, 0, 0, 0, 0, 0, 0}},
      {2, 1, {0, 1, 0, 0, 1, 0, 0, 0}},
      {4 | 8, 2 | 8, {0, 0, 1, 1, 0, 1, 0, 1}},
      {0, 4, {0, 0, 0, 0, 0, 0, 1, 0}},
  };
  // Each row starts from an empty list. Row 2/1 gives an own entry with FILE_GENERIC_WRITE, which
  // holds only the write bits, and a file-inheritance entry with GENERIC_READ, so outputs 1 and 4
  // are set.
  for (const Row& r : rows) {
    SetEntries("C:\\App", {});
    ASSERT_NE(SetAccessRights("C:\\App", r.own, r.inherited), 0) << r.own << "/" << r.inherited;
    EXPECT_EQ(Query("C:\\App"), r.expected) << r.own << "/" << r.inherited;
  }
  // Without new inherited rights the old file-inheritance entry of Everyone stays.
  SetAccessRights("C:\\App", 15, 15);
  SetAccessRights("C:\\App", 1, 0);
  // The 15/15 file-inheritance entry survives the second call, so all four inherited rights stay
  // 1.
  EXPECT_EQ(Query("C:\\App"), (std::vector<int>{1, 0, 0, 0, 1, 1, 1, 1}));
  // Own rights 0 still leave an own-rights entry, with mask 0.
  SetAccessRights("C:\\App", 0, 0x10);
  std::vector<Ace> e = Entries("C:\\App");
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back(), (Ace{0, platform::CONTAINER_INHERIT_ACE, 0, Sid::Everyone()}));
}

TEST_F(FileRightsTest, EverybodyElseKeepsTheirPlace) {
  Sid users = *Sid::FromText("S-1-5-32-545");
  Ace admins{0, 3, 0x1F01FF, Sid::Administrators()};
  Ace everyoneFiles{0, 9, GENERIC_READ, Sid::Everyone()};
  Ace everyoneOwn{0, 2, 0x1F01FF, Sid::Everyone()};
  Ace everyoneDenied{1, 2, 0x10000, Sid::Everyone()};
  Ace usersAce{0, 3, 0x1200A9, users};
  // Everyone appears three times: a file-inheritance entry, an own entry and a denied entry after
  // the users entry.
  SetEntries("C:\\App", {admins, everyoneFiles, usersAce, everyoneOwn, everyoneDenied});

  // Without inherited rights the file-inheritance entry stays, and the new own-rights entry
  // takes the first Everyone entry's place.
  ASSERT_NE(SetAccessRights("C:\\App", 1, 0x10), 0);
  Ace newOwn{0, 2, 0x120089, Sid::Everyone()};
  EXPECT_EQ(Entries("C:\\App"), (std::vector<Ace>{admins, everyoneFiles, newOwn, usersAce}));

  // With inherited read, the kept file-inheritance entry is replaced as well; both new entries
  // stand where the first Everyone entry stood, ahead of the users entry.
  ASSERT_NE(SetAccessRights("C:\\App", 2, 1), 0);
  Ace files{0, 9, GENERIC_READ, Sid::Everyone()};
  Ace own{0, 2, 0x120116, Sid::Everyone()};
  EXPECT_EQ(Entries("C:\\App"), (std::vector<Ace>{admins, files, own, usersAce}));

  // Denied entries of Everyone are not read as rights.
  SetEntries("C:\\App", {everyoneDenied, usersAce});
  EXPECT_EQ(Query("C:\\App"), std::vector<int>(8, 0));
  // Generic all in a file-inheritance entry gives all four inherited rights.
  SetEntries("C:\\App", {Ace{0, 9, GENERIC_ALL, Sid::Everyone()}});
  EXPECT_EQ(Query("C:\\App"), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
}

TEST_F(FileRightsTest, NoAccessListOnFat) {
  vx::headless::Session ui;
  fs::create_directories(m_root.Drive('D') / "data");
  platform::SetRootSetting(m_root.path(), "filesystems", "D", "FAT");
  // D has no access list, so the query shows one GetLastError box and leaves all eight at 0.
  EXPECT_EQ(Query("D:\\data"), std::vector<int>(8, 0));
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_STREQ(ui.MessageBoxes()[0].request.caption, "GetLastError");
  EXPECT_EQ(SetAccessRights("D:\\data", 15, 15), 0);
  EXPECT_EQ(SetAccessRights("C:\\missing", 15, 15), 0);
  // Each failed SetAccessRights adds one box: D lacks a list, and the missing path fails the read.
  EXPECT_EQ(ui.MessageBoxes().size(), 3u);
}

TEST_F(FileRightsTest, FileVersions) {
  // VERSIONED_LIBS comes from the build and names the folder of a library that has a version
  // resource.
  const std::string libs = VERSIONED_LIBS;
  char text[260] = "untouched";
  EXPECT_EQ(GetFileVersion("C:\\App\\missing.dll", text), -1);
  vxtest::WriteFile(m_root.Drive('C') / "App" / "readme.txt", "plain text");
  // A file without a version resource returns 0 and leaves the buffer as it was.
  EXPECT_EQ(GetFileVersion("C:\\App\\readme.txt", text), 0);
  EXPECT_STREQ(text, "untouched");
  ASSERT_EQ(GetFileVersion((libs + "/libinstaid_version_new.so").c_str(), text), 1);
  EXPECT_STREQ(text, "3.5.0.12");
}

TEST(StringTokenizerTest, Tokens) {
  struct Row {
    const char* text;
    const char* delimiters;
    BOOL keepCase;
    std::vector<std::string> tokens;
  } rows[] = {
      {"C:\\\\Dir\\Sub", "\\", TRUE, {"C:", "Dir", "Sub", ""}},
      {"C:\\\\Dir\\Sub", "\\", FALSE, {"C:", "DIR", "SUB", ""}},
      {"a;b,,c;", ";,", TRUE, {"a", "b", "c", ""}},
      {"", ";", TRUE, {""}},
      {";;;", ";", TRUE, {"", ""}},
  };
  for (const Row& r : rows) {
    CStringTokenizer tok(r.text, r.delimiters, r.keepCase);
    // NextToken is called once per expected token; the rows expect runs of delimiters to give no
    // empty token between words, one empty token after the last word, and upper-case words with
    // keepCase FALSE.
    for (const std::string& t : r.tokens) EXPECT_EQ(tok.NextToken().str(), t) << r.text;
  }
}

}  // namespace
