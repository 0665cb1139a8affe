/*
 * Exercises the system-information layer against a throwaway test root whose settings each test
 * writes with SetRootSetting. This lets the version record, the Windows folders, the names, group
 * membership, the helper commands and shutdown requests be checked without touching the host. Each
 * case builds a fresh vxtest::TestRoot. A setting written after a call takes effect on the next
 * call, as the family switch shows. Buffer-size rules are checked on both the failing and the
 * succeeding side, because they differ from call to call.
 */
#include "platform/system.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/root.h"
#include "tests/support/test_root.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Runs every version query once per family: no family setting must behave like "NT", while "9x"
// changes the platform id, the packed value and whether the extended record is accepted.
TEST(SystemTest, FamilySettingSwitchesVersionRecord) {
  struct Case {
    const char* family;  // null: not set
    DWORD platform, major, minor, build;
    const char* csd;
    bool exWorks;
    DWORD packed;
  } cases[] = {
      {nullptr, VER_PLATFORM_WIN32_NT, 5, 0, 2195, "Service Pack 4", true, 5u | (2195u << 16)},
      {"NT", VER_PLATFORM_WIN32_NT, 5, 0, 2195, "Service Pack 4", true, 5u | (2195u << 16)},
      {"9x", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A08AE, " A ", false, 0x80000A04u},
  };
  for (const auto& c : cases) {
    // A fresh root per case keeps one case's family setting from reaching the next.
    vxtest::TestRoot root;
    if (c.family) SetRootSetting(root.path(), "system", "family", c.family);
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    ASSERT_TRUE(GetVersionEx(&vi));
    EXPECT_EQ(vi.dwPlatformId, c.platform);
    EXPECT_EQ(vi.dwMajorVersion, c.major);
    EXPECT_EQ(vi.dwMinorVersion, c.minor);
    EXPECT_EQ(vi.dwBuildNumber, c.build);
    EXPECT_STREQ(vi.szCSDVersion, c.csd);
    // The packed value holds major in the low byte, minor in the next and the build in the high
    // word: 5 | 2195 << 16 on NT; the 9x value 0x80000A04 holds major 4 and minor 0x0A with the
    // top bit set and no build.
    EXPECT_EQ(GetVersion(), c.packed);
    EXPECT_EQ(IsWindows9xFamily(), c.platform == VER_PLATFORM_WIN32_WINDOWS);
    // The extended record, passed the usual way through the basic pointer type.
    OSVERSIONINFOEXA vx{};
    vx.dwOSVersionInfoSize = sizeof vx;
    // The cast passes the extended record through the basic pointer type; on NT it is filled, on
    // 9x its larger size is refused.
    EXPECT_EQ(bool(GetVersionEx(reinterpret_cast<OSVERSIONINFOA*>(&vx))), c.exWorks);
    if (c.exWorks) {
      EXPECT_EQ(vx.wProductType, VER_NT_WORKSTATION);
      EXPECT_EQ(vx.wServicePackMajor, 4);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    OSVERSIONINFOA wrong{};
    // 12 matches neither record size, so the call fails in every family.
    wrong.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionEx(&wrong));
  }
}

TEST(SystemTest, VersionNumbersCanBeSet) {
  vxtest::TestRoot root;
  SetRootSetting(root.path(), "system", "major", "4");
  SetRootSetting(root.path(), "system", "build", "1381");
  SetRootSetting(root.path(), "system", "minor", "0");
  SetRootSetting(root.path(), "system", "csdversion", "Service Pack 6");
  SetRootSetting(root.path(), "system", "producttype", "server");
  OSVERSIONINFOEXA vx{};
  vx.dwOSVersionInfoSize = sizeof vx;
  ASSERT_TRUE(GetVersionEx(&vx));
  EXPECT_EQ(vx.dwMajorVersion, 4u);
  EXPECT_EQ(vx.dwBuildNumber, 1381u);
  // The test expects the number from csdversion, 6 from "Service Pack 6", as wServicePackMajor.
  EXPECT_EQ(vx.wServicePackMajor, 6);
  EXPECT_EQ(vx.wProductType, VER_NT_SERVER);
  // On 9x the build's high word carries the version.
  SetRootSetting(root.path(), "system", "family", "9x");
  SetRootSetting(root.path(), "system", "build", "950");
  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  ASSERT_TRUE(GetVersionEx(&vi));
  // With major 4 and minor 0 still set, build 950 (0x3B6) becomes 4 << 24 | 0 << 16 | 950 =
  // 0x040003B6.
  EXPECT_EQ(vi.dwBuildNumber, 0x040003B6u);
}

TEST(SystemTest, WindowsFoldersByFamily) {
  vxtest::TestRoot root;
  char buf[MAX_PATH];
  // On success the return is the length without the terminator: "C:\WINNT" has 8 characters.
  EXPECT_EQ(GetWindowsDirectory(buf, sizeof buf), 8u);
  EXPECT_STREQ(buf, "C:\\WINNT");
  EXPECT_EQ(GetSystemDirectory(buf, sizeof buf), 17u);
  EXPECT_STREQ(buf, "C:\\WINNT\\system32");
  // A 5-byte buffer cannot hold the 17-character path, so the call returns 18, the size including
  // the terminator.
  EXPECT_EQ(GetSystemDirectory(buf, 5), 18u);  // size needed with the terminator
  SetRootSetting(root.path(), "system", "family", "9x");
  EXPECT_EQ(GetWindowsDirectoryPath(), "C:\\WINDOWS");
  EXPECT_EQ(GetSystemDirectoryPath(), "C:\\WINDOWS\\SYSTEM");
}

TEST(SystemTest, ComputerAndUserNameBufferRules) {
  vxtest::TestRoot root;
  SetRootSetting(root.path(), "system", "computername", "winbox");
  SetRootSetting(root.path(), "system", "username", "alice");
  char buf[32];
  DWORD size = 3;
  // For "WINBOX" a 3-byte buffer fails with ERROR_BUFFER_OVERFLOW, and size becomes 7, six
  // characters plus the terminator.
  EXPECT_FALSE(GetComputerName(buf, &size));
  EXPECT_EQ(GetLastError(), ERROR_BUFFER_OVERFLOW);
  EXPECT_EQ(size, 7u);
  size = sizeof buf;
  ASSERT_TRUE(GetComputerName(buf, &size));
  // Comes back upper-cased although the setting is lower case.
  EXPECT_STREQ(buf, "WINBOX");
  EXPECT_EQ(size, 6u);

  size = 5;
  // GetUserName reports a short buffer as ERROR_INSUFFICIENT_BUFFER instead, and needs 6 bytes for
  // "alice".
  EXPECT_FALSE(GetUserName(buf, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 6u);
  size = sizeof buf;
  ASSERT_TRUE(GetUserName(buf, &size));
  EXPECT_STREQ(buf, "alice");
  EXPECT_EQ(size, 6u);  // with the terminator, unlike GetComputerName
}

// Without entries, root is in Administrators and Users and every other user is only in Users; a
// fresh root per case restores these defaults.
TEST(SystemTest, GroupsMappedFromUnixUsersAndGroups) {
  using V = std::vector<std::string>;
  struct Case {
    std::vector<std::pair<const char*, const char*>> settings;
    const char* user;
    V groups;
  } cases[] = {
      {{}, "root", {"Administrators", "Users"}},
      {{}, "alice", {"Users"}},
      {{{"Administrators", "root, Alice"}}, "alice", {"Administrators", "Users"}},
      {{{"Administrators", "alice"}}, "root", {"Users"}},  // the setting replaces the default
      {{{"Power Users", "bob"}, {"Guests", "guest1"}}, "bob", {"Power Users", "Users"}},
      {{{"Guests", "guest1"}}, "guest1", {"Guests"}},  // guests are no users by default
      {{{"Users", "alice"}}, "bob", {}},
      {{{"Administrators", "@root"}}, "root", {"Administrators", "Users"}},  // root's Unix group
      {{{"Administrators", "@root"}}, "nosuchunixuser", {"Users"}},
      {{{"Power Users", "*"}}, "anyone", {"Power Users", "Users"}},
  };
  // Entries are comma lists matched without regard to case ("root, Alice" admits alice), "@root"
  // stands for root's Unix group, "*" for any user, and an entry replaces its group's default, so
  // Users=alice leaves bob with no group.
  for (const auto& c : cases) {
    vxtest::TestRoot root;
    for (const auto& [k, v] : c.settings) SetRootSetting(root.path(), "groups", k, v);
    EXPECT_EQ(GetUserGroups(c.user), c.groups) << c.user;
  }
  vxtest::TestRoot root;
  SetRootSetting(root.path(), "system", "username", "alice");
  // IsUserAnAdmin checks the user named by [system] username, so adding ALICE to Administrators
  // turns false into true.
  EXPECT_FALSE(IsUserAnAdmin());
  SetRootSetting(root.path(), "groups", "Administrators", "ALICE");
  EXPECT_TRUE(IsUserAnAdmin());
  EXPECT_TRUE(IsUserInGroup("administrators", "alice"));
}

TEST(SystemTest, EditorAndBrowserCommands) {
  vxtest::TestRoot root;
  fs::path mapped = root.path() / "drives/c/srv/notes.txt";
  vxtest::WriteFile(mapped, "x");
  // Drive paths are mapped into the root's drives folder, C:\Srv\notes.txt to
  // drives/c/srv/notes.txt despite the case; with no setting, xdg-open gets the mapped path.
  EXPECT_EQ(EditorCommand("C:\\Srv\\notes.txt"), (std::vector<std::string>{"xdg-open", mapped.string()}));
  EXPECT_EQ(BrowserCommand("http://localhost:1920/x?a=b"),
            (std::vector<std::string>{"xdg-open", "http://localhost:1920/x?a=b"}));
  // The configured command is split like a command line: the quoted program stays one word and %1
  // becomes the mapped path.
  SetRootSetting(root.path(), "commands", "editor", "\"/opt/my editor/ed\" --new %1 --wait");
  EXPECT_EQ(EditorCommand("C:\\Srv\\notes.txt"),
            (std::vector<std::string>{"/opt/my editor/ed", "--new", mapped.string(), "--wait"}));
  SetRootSetting(root.path(), "commands", "browser", "browse --url=%1");
  // %1 is replaced inside a word too, and URLs pass through unchanged.
  EXPECT_EQ(BrowserCommand("file:///tmp/a.html"), (std::vector<std::string>{"browse", "--url=file:///tmp/a.html"}));
}

TEST(SystemTest, EditorStartsWithoutShell) {
  vxtest::TestRoot root;
  fs::create_directories(root.path() / "drives/c");
  SetRootSetting(root.path(), "commands", "editor", "touch");
  // Blanks and a semicolon reach the program as one argument.
  ASSERT_EQ(OpenWithEditor("C:\\a b;touch x"), ERROR_SUCCESS);
  fs::path made = root.path() / "drives/c/a b;touch x";
  // The editor is not waited for, so the test polls up to 500 × 10 ms before deciding the file was
  // never made.
  for (int i = 0; i < 500 && !fs::exists(made); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(made));
  // No file x shows that "touch x" after the semicolon never ran as its own command.
  EXPECT_FALSE(fs::exists(root.path() / "drives/c/x"));
  SetRootSetting(root.path(), "commands", "editor", "/nonexistent/editor");
  // A program that cannot be found is reported by the call itself as ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(OpenWithEditor("C:\\f.txt"), ERROR_FILE_NOT_FOUND);
}

// Shutdown calls only append a record per computer, stamped with the scoped fake clock's time;
// RecordedShutdowns returns them in call order.
TEST(SystemTest, ShutdownRequestsAreRecordedNeverPerformed) {
  vxtest::TestRoot root;
  fs::path other = root.AddComputer("SERVER2");
  FakeClock clock(0, 1700000000);
  ScopedClock use(clock);
  ASSERT_TRUE(ExitWindowsEx(EWX_REBOOT | EWX_FORCE, 0x40000));
  ASSERT_TRUE(InitiateSystemShutdown(nullptr, "Reboot\tfor the\nnew settings", 30, FALSE, TRUE));
  // "\\server2" matches the added SERVER2 despite case; no reboot with force is recorded as
  // EWX_SHUTDOWN | EWX_FORCE.
  ASSERT_TRUE(InitiateSystemShutdown("\\\\server2", "remote", 0, TRUE, FALSE));
  EXPECT_FALSE(InitiateSystemShutdown("\\\\GONE", "x", 0, FALSE, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_BAD_NETPATH);

  std::vector<ShutdownRequest> local = RecordedShutdowns();
  ASSERT_EQ(local.size(), 2u);
  EXPECT_EQ(local[0].call, "ExitWindowsEx");
  EXPECT_EQ(local[0].flags, EWX_REBOOT | EWX_FORCE);
  EXPECT_EQ(local[0].reason, 0x40000u);
  EXPECT_EQ(local[0].time, 1700000000);
  EXPECT_EQ(local[1].call, "InitiateSystemShutdown");
  // The local call asked for a reboot without force, so only EWX_REBOOT is recorded.
  EXPECT_EQ(local[1].flags, EWX_REBOOT);
  EXPECT_EQ(local[1].timeout, 30u);
  // The message is kept byte for byte, tab and newline included.
  EXPECT_EQ(local[1].message, "Reboot\tfor the\nnew settings");
  std::vector<ShutdownRequest> remote = RecordedShutdowns("SERVER2");
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(remote[0].flags, EWX_SHUTDOWN | EWX_FORCE);

  // A computer set to refuse: the failure branch of the callers is testable.
  SetRootSetting(root.path(), "system", "shutdown", "refuse");
  EXPECT_FALSE(ExitWindowsEx(EWX_REBOOT, 0));
  EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
  // A refused request is not recorded, so the local count stays 2.
  EXPECT_EQ(RecordedShutdowns().size(), 2u);
}

}  // namespace
