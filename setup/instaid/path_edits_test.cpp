/*
 * Tests AppendPath, UpdateString, DirectoriesToLowerCase and BroadcastEnvironmentUpdate against a
 * test root whose drive C folder, registry and recorded broadcasts the platform calls use. The
 * fixture creates three folders and records a short name for "C:\Program Files". NT-family rows
 * read and write the machine environment key; UseNineX switches the root to the 9x family, where
 * AUTOEXEC.BAT is edited instead. Results are checked as exact lengths, file contents and registry
 * text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/broadcast.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

class PathEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(m_root.Drive('C') / "Program Files" / "App");
    fs::create_directories(m_root.Drive('C') / "TOOLS");
    fs::create_directories(m_root.Drive('C') / "BIN");
    // ShortPathName then turns "C:\Program Files\App" into "C:\PROGRA~1\App", while C:\TOOLS and
    // C:\BIN keep their own names.
    platform::SetRootSetting(m_root.path(), "shortnames", "C:\\Program Files", "C:\\PROGRA~1");
  }
  // Makes IsWindows9x true for this root, so the PATH reads and writes go through AUTOEXEC.BAT.
  void UseNineX() { platform::SetRootSetting(m_root.path(), "system", "family", "9x"); }
  void SetNtValue(const char* name, const std::string& value) {
    platform::RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, instaid::kEnvironmentKey), ERROR_SUCCESS);
    // The key is created even for an empty value, but nothing is stored. The row loop then deletes
    // any value left from the row before.
    if (!value.empty()) key.SetString(name, value, REG_EXPAND_SZ);
  }
  std::string NtValue(const char* name, DWORD* type = nullptr) {
    platform::RegKey key;
    key.Open(HKEY_LOCAL_MACHINE, instaid::kEnvironmentKey);
    std::vector<BYTE> data;
    // "<missing>" stands for an unreadable value. The text is cut at its first NUL, as
    // ReadPathVariable does.
    if (key.QueryValue(name, data, type) != ERROR_SUCCESS) return "<missing>";
    std::string s(data.begin(), data.end());
    return s.substr(0, s.find('\0'));
  }
  fs::path Autoexec() { return m_root.Drive('C') / "AUTOEXEC.BAT"; }
  vxtest::TestRoot m_root;
};

TEST_F(PathEditsTest, AppendPathOnTheNtFamily) {
  struct Row {
    const char* name;
    const char* before;  // "" : no value yet
    const char* directory;
    const char* after;
    int result;
  } rows[] = {
      {"long spelling replaced", "C:\\WINNT;C:\\Program Files\\App", "C:\\Program Files\\App",
       "C:\\WINNT;C:\\PROGRA~1\\App", 24},
      {"quoted spelling replaced", "C:\\WINNT;\"C:\\Program Files\\App\";C:\\X", "C:\\Program Files\\App",
       "C:\\WINNT;C:\\X;C:\\PROGRA~1\\App", 29},
      {"present: nothing written", "C:\\WINNT;C:\\PROGRA~1\\app", "C:\\Program Files\\App",
       "C:\\WINNT;C:\\PROGRA~1\\app", 25},
      {"a longer name does not hold it", "C:\\TOOLS2;C:\\WINNT", "C:\\TOOLS", "C:\\TOOLS2;C:\\WINNT;C:\\TOOLS", 27},
      {"new variable", "", "C:\\BIN", "C:\\BIN", 6},
      {"missing directory", "C:\\WINNT", "C:\\NOWHERE", "C:\\WINNT", 0},
  };
  for (const Row& r : rows) {
    SetNtValue("PATH", r.before);
    if (!*r.before) {
      platform::RegKey key;
      key.Open(HKEY_LOCAL_MACHINE, instaid::kEnvironmentKey, KEY_ALL_ACCESS);
      key.DeleteValue("PATH");
    }
    EXPECT_EQ(AppendPath("PATH", r.directory), r.result) << r.name;
    DWORD type = 0;
    // A row with result 0 and no after text must leave no value at all. The type is fetched only
    // when a write happened.
    EXPECT_EQ(NtValue("PATH", r.result ? &type : nullptr), *r.after || r.result ? r.after : "<missing>") << r.name;
  }
  DWORD type = 0;
  NtValue("PATH", &type);
  EXPECT_EQ(type, REG_EXPAND_SZ);

  // The second call finds it: the length with the ";" and no change.
  SetNtValue("PATH", "C:\\WINNT");
  EXPECT_EQ(AppendPath("PATH", "C:\\BIN"), 15);
  // The second call finds C:\BIN and returns the length with the added ";", without writing.
  EXPECT_EQ(AppendPath("PATH", "C:\\BIN"), 16);
  EXPECT_EQ(NtValue("PATH"), "C:\\WINNT;C:\\BIN");
  EXPECT_FALSE(platform::RecordedBroadcasts().empty());
  // 0x001A is WM_SETTINGCHANGE, sent after the last store.
  EXPECT_EQ(platform::RecordedBroadcasts().back(), "0x001A Environment");
}

TEST_F(PathEditsTest, AStoreThatFailsReturnsZero) {
  SetNtValue("PATH", "C:\\WINNT");
  // Denying KEY_SET_VALUE makes the key Open in WritePathVariable fail; passing 0 lifts the denial
  // again.
  platform::RegDenyAccess(HKEY_LOCAL_MACHINE, instaid::kEnvironmentKey, KEY_SET_VALUE);
  EXPECT_EQ(AppendPath("PATH", "C:\\BIN"), 0);
  platform::RegDenyAccess(HKEY_LOCAL_MACHINE, instaid::kEnvironmentKey, 0);
  EXPECT_EQ(NtValue("PATH"), "C:\\WINNT");
}

TEST_F(PathEditsTest, AppendPathOnWindows9x) {
  UseNineX();
  struct Row {
    const char* name;
    const char* before;
    const char* after;
  } rows[] = {
      {"every SET PATH line goes, one comes last", "@ECHO OFF\r\nSET PATH=C:\\WINDOWS\r\nSET PATH=%PATH%;C:\\BIN\r\nREM end\r\n",
       "@ECHO OFF\r\nREM end\r\nSET PATH=C:\\WINDOWS;C:\\PROGRA~1\\App"},
      {"a lower-case line is not ours", "set path=C:\\DOS\r\n", "set path=C:\\DOS\r\nSET PATH=C:\\PROGRA~1\\App"},
  };
  for (const Row& r : rows) {
    vxtest::WriteFile(Autoexec(), r.before);
    AppendPath("PATH", "C:\\Program Files\\App");
    EXPECT_EQ(vxtest::ReadFile(Autoexec()), r.after) << r.name;
    // The work copy stays, holding the new content.
    EXPECT_EQ(vxtest::ReadFile(m_root.Drive('C') / "ybtpbat.bak"), r.after) << r.name;
  }
  // No batch file: nothing is written, and the store's failure is the result.
  fs::remove(Autoexec());
  // With no batch file the read gives an empty value and the rewrite fails.
  EXPECT_EQ(AppendPath("PATH", "C:\\BIN"), 0);
  EXPECT_FALSE(fs::exists(Autoexec()));
}

TEST_F(PathEditsTest, UpdateStringPairs) {
  fs::path src = m_root.Drive('C') / "in.txt";
  vxtest::WriteFile(src, "A=1\r\nAA and A\r\nno line end A");
  // A→B then B→C leaves every A as C, and the nullptr and "" searches are skipped. The last line
  // gains "\r\n" in the copy.
  ASSERT_EQ(UpdateString("C:\\in.txt", "C:\\out.txt", "A", "B", "B", "C", nullptr, "x", "", "y"), 1);
  EXPECT_EQ(vxtest::ReadFile(m_root.Drive('C') / "out.txt"), "C=1\r\nCC and C\r\nno line end C\r\n");
  // A null replacement deletes each "A", and "=" becomes "==".
  ASSERT_EQ(UpdateString("C:\\in.txt", "C:\\out.txt", "A", nullptr, "=", "==", nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(vxtest::ReadFile(m_root.Drive('C') / "out.txt"), "==1\r\n and \r\nno line end \r\n");
  // Letter case counts.
  ASSERT_EQ(UpdateString("C:\\in.txt", "C:\\out.txt", "a", "z", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  // Only the "a" of "and" is lower case, so only it changes.
  EXPECT_EQ(vxtest::ReadFile(m_root.Drive('C') / "out.txt"), "A=1\r\nAA znd A\r\nno line end A\r\n");
  // An unreadable source returns 0 and creates no target.
  EXPECT_EQ(UpdateString("C:\\missing.txt", "C:\\out2.txt", "a", "b", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(fs::exists(m_root.Drive('C') / "out2.txt"));
}

TEST_F(PathEditsTest, DirectoriesToLowerCase) {
  fs::path top = m_root.Drive('C') / "Prod";
  vxtest::WriteFile(top / "BIN" / "SUB" / "Deep" / "File.TXT", "x");
  vxtest::WriteFile(top / "Etc" / "Conf.INI", "x");
  vxtest::WriteFile(top / "Top.TXT", "x");

  // Without the flags only the direct subfolders change: SUB and Deep keep their case, and Prod
  // keeps its name.
  EXPECT_EQ(DirectoriesToLowerCase("C:\\Prod", 0, 0), 0);
  EXPECT_TRUE(fs::exists(top / "bin" / "SUB" / "Deep" / "File.TXT"));
  EXPECT_TRUE(fs::exists(top / "etc" / "Conf.INI"));

  // Recursing lower-cases every level, and includeItself renames Prod to prod. File names are
  // never touched.
  EXPECT_EQ(DirectoriesToLowerCase("C:\\Prod", 1, 1), 0);
  EXPECT_TRUE(fs::exists(m_root.Drive('C') / "prod" / "bin" / "sub" / "deep" / "File.TXT"));
  EXPECT_TRUE(fs::exists(m_root.Drive('C') / "prod" / "Top.TXT"));

  // A path ending in a separator leaves the top folder's own name alone; flags count by
  // their low byte.
  vxtest::WriteFile(m_root.Drive('C') / "Other" / "IN" / "x", "x");
  // 0x100 | 1 has low byte 1, so recursion is on. The trailing separator keeps Other from being
  // renamed.
  EXPECT_EQ(DirectoriesToLowerCase("C:\\Other\\", 0x100 | 1, 1), 0);
  EXPECT_TRUE(fs::exists(m_root.Drive('C') / "Other" / "in" / "x"));

  // A folder that cannot be entered renames nothing.
  EXPECT_EQ(DirectoriesToLowerCase("C:\\Nowhere", 1, 1), 1);
}

TEST_F(PathEditsTest, BroadcastIsRecorded) {
  // 0 because no window replied, leaving the reply value at 0.
  EXPECT_EQ(BroadcastEnvironmentUpdate(), 0);  // no window of this process answered
  ASSERT_EQ(platform::RecordedBroadcasts().size(), 1u);
  EXPECT_EQ(platform::RecordedBroadcasts()[0], "0x001A Environment");
}

}  // namespace
