/*
 * Tests the profile functions against a temporary root whose drives/c folder stands for drive C,
 * so "C:\\Srv\\YCQ.INI" reads the file written at drives/c/srv/ycq.ini whatever the case of the
 * path. One test reads a sample file, one writes to it and compares the exact bytes, one replaces
 * sections and checks where files go, and one runs writers in forked processes against one file.
 * The helper List turns a returned list of terminated strings into a vector.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/errors.h"
#include "platform/root.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A terminated-string list as a vector.
std::vector<std::string> List(const char* buf, DWORD n) {
  std::vector<std::string> out;
  // Each step skips one string and its terminator, so n must end on a terminator:
  // "Server\0Client\0" with n = 14 gives two strings.
  for (DWORD i = 0; i < n;) {
    out.emplace_back(buf + i);
    i += DWORD(out.back().size()) + 1;
  }
  return out;
}

// Each line covers a rule: blanks around '=', a quoted value, a line without '=', comments, a
// blank line and a lone LF line end.
const char* kIni =
    "; leading comment\r\n"
    "[Server]\r\n"
    "Port = 1918\r\n"
    "Name=\"quoted value\"\r\n"
    "not a key line\r\n"
    "; comment inside\r\n"
    "\r\n"
    "[Client]\n"  // a Unix line end among CRLF ones
    "Host=alpha\r\n";

TEST(ProfileTest, ReadsWithWindowsRules) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.path() / "drives/c/srv/ycq.ini", kIni);
  const char* file = "C:\\Srv\\YCQ.INI";
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    DWORD size;
    const char* want;
  } cases[] = {
      {"server", "PORT", "x", 80, "1918"},
      {"Server", "Name", "", 80, "quoted value"},  // quotes removed
      {"SERVER", "missing", "dflt  ", 80, "dflt"},  // default loses trailing blanks
      {"Nosuch", "Port", nullptr, 80, ""},
      {"Client", "Host", "", 80, "alpha"},
      {"Server", "Port", "", 3, "19"},  // cut to size - 1
      {"Server", "; comment inside", "d", 80, "d"},  // comments are no keys
  };
  for (const auto& c : cases) {
    char buf[80];
    // Filling with '#' makes a missing terminator show up as extra characters in EXPECT_STREQ.
    std::memset(buf, '#', sizeof buf);
    DWORD n = GetPrivateProfileString(c.section, c.key, c.def, buf, c.size, file);
    EXPECT_STREQ(buf, c.want) << c.section << "/" << c.key;
    // The count excludes the terminator; with size 3, "1918" is cut to size - 1 = 2 characters,
    // "19", so n is 2.
    EXPECT_EQ(n, std::strlen(c.want)) << c.section << "/" << c.key;
  }
  char buf[64];
  // A null section lists section names in file order.
  DWORD n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Server", "Client"}));
  n = GetPrivateProfileString("server", nullptr, "", buf, sizeof buf, file);
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Port", "Name"}));
  // A list too long for the buffer is cut to size - 2 and still ends with two terminators.
  n = GetPrivateProfileSectionNames(buf, 8, file);
  // A buffer of 8 holds "Server" (6 = 8 - 2 characters) and then the two terminators checked
  // below.
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(buf[6], '\0');
  EXPECT_EQ(buf[7], '\0');
  n = GetPrivateProfileSection("Server", buf, sizeof buf, file);
  // Section entries lose the blanks around '=' but keep quotes; the non-key line and the comment
  // are not entries.
  EXPECT_EQ(List(buf, n), (std::vector<std::string>{"Port=1918", "Name=\"quoted value\""}));

  EXPECT_EQ(GetPrivateProfileInt("Server", "Port", 5, file), 1918u);
  EXPECT_EQ(GetPrivateProfileInt("Server", "Missing", 5, file), 5u);
  // A value that is not a number gives 0, not the default.
  EXPECT_EQ(GetPrivateProfileInt("Client", "Host", 5, file), 0u);

  // A missing file gives the default.
  n = GetPrivateProfileString("a", "b", "fallback", buf, sizeof buf, "C:\\none.ini");
  EXPECT_STREQ(buf, "fallback");
  // A missing file still fills in the default and also sets the last error.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ProfileTest, WritesKeepEveryOtherLine) {
  vxtest::TestRoot root;
  fs::path p = root.path() / "drives/c/srv/ycq.ini";
  vxtest::WriteFile(p, kIni);
  const char* file = "C:\\SRV\\ycq.ini";
  ASSERT_TRUE(WritePrivateProfileString("SERVER", "port", "1920", file));       // keeps "Port"
  ASSERT_TRUE(WritePrivateProfileString("Server", "Timeout", "30", file));      // after the last key
  ASSERT_TRUE(WritePrivateProfileString("client", "Host", nullptr, file));      // delete a key
  ASSERT_TRUE(WritePrivateProfileString("New", "A", "1", file));                // new section at the end
  ASSERT_TRUE(WritePrivateProfileString("Nosuch", "A", nullptr, file));         // nothing to delete
  // "Timeout" lands after the last key, ahead of the non-key line, and "[Client]" now ends with
  // CRLF after the file is rewritten.
  EXPECT_EQ(vxtest::ReadFile(p),
            "; leading comment\r\n"
            "[Server]\r\n"
            "Port=1920\r\n"
            "Name=\"quoted value\"\r\n"
            "Timeout=30\r\n"
            "not a key line\r\n"
            "; comment inside\r\n"
            "\r\n"
            "[Client]\r\n"
            "[New]\r\n"
            "A=1\r\n");
  EXPECT_EQ(ProfileString(file, "server", "PORT"), "1920");
  ASSERT_TRUE(WritePrivateProfileString("Client", nullptr, nullptr, file));  // delete a section
  EXPECT_EQ(ProfileSectionNames(file), (std::vector<std::string>{"Server", "New"}));
  EXPECT_EQ(ProfileString(file, "New", "A"), "1");

  // Text that would add lines or keys of its own is refused and changes nothing.
  std::string before = vxtest::ReadFile(p);
  struct Bad {
    const char *section, *key, *value;
  } bad[] = {
      {"Server", "Port", "1\r\n[Evil]\r\nx=1"},
      {"Server", "a=b", "1"},
      {"Server", "[Evil]", "1"},
      {"Server", "", "1"},
      {"Ev]il", "k", "1"},
      {"Server\n", "k", "1"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, file)) << b.key;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The literal's own terminator ends the list; the one entry holding '\n' makes the whole call
  // fail.
  EXPECT_FALSE(WritePrivateProfileSection("Server", "ok=1\0bad\nline=2\0", file));
  EXPECT_EQ(vxtest::ReadFile(p), before);
}

TEST(ProfileTest, SectionReplaceAndFileRules) {
  vxtest::TestRoot root;
  const char* file = "C:\\cfg\\s.ini";
  fs::create_directories(root.path() / "drives/c/cfg");
  ASSERT_TRUE(WritePrivateProfileString("JAVA", "Old", "x", file));
  // "java" matches the existing "[JAVA]", keeps that spelling, and the entry "Old" is dropped.
  ASSERT_TRUE(WritePrivateProfileSection("java", "Current=1.4\0Version=1.3\0", file));
  ASSERT_TRUE(WritePrivateProfileSection("OS", "Name=NT\0", file));
  EXPECT_EQ(vxtest::ReadFile(root.path() / "drives/c/cfg/s.ini"), "[JAVA]\r\nCurrent=1.4\r\nVersion=1.3\r\n[OS]\r\nName=NT\r\n");
  EXPECT_EQ(ProfileSection(file, "Java"),
            (std::vector<std::pair<std::string, std::string>>{{"Current", "1.4"}, {"Version", "1.3"}}));

  // A folder that is missing is not made; the file is.
  EXPECT_FALSE(WritePrivateProfileString("a", "b", "c", "C:\\nodir\\x.ini"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // A bare file name lives in the Windows directory of the family.
  fs::create_directories(root.path() / "drives/c/WINNT");
  // With the default family a bare name goes under WINNT; after the setting below says 9x it goes
  // under WINDOWS.
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "nt", "bare.ini"));
  EXPECT_TRUE(fs::exists(root.path() / "drives/c/WINNT/bare.ini"));
  SetRootSetting(root.path(), "system", "family", "9x");
  fs::create_directories(root.path() / "drives/c/WINDOWS");
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "9x", "bare.ini"));
  EXPECT_TRUE(fs::exists(root.path() / "drives/c/WINDOWS/bare.ini"));
  EXPECT_EQ(ProfileString("bare.ini", "s", "k"), "9x");
}

TEST(ProfileTest, WritersInSeveralProcessesLoseNothing) {
  vxtest::TestRoot root;
  fs::create_directories(root.path() / "drives/c/srv");
  const char* file = "C:\\srv\\shared.ini";
  // 4 processes with 25 distinct keys each make 100 keys; a count of 100 shows that no rewrite
  // dropped another process's key.
  constexpr int kProcs = 4, kKeys = 25;
  std::vector<pid_t> pids;
  for (int p = 0; p < kProcs; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool ok = true;
      for (int k = 0; k < kKeys; ++k) {
        std::string key = "p" + std::to_string(p) + "k" + std::to_string(k);
        // The call comes before "&& ok", so every write still runs after an earlier one failed.
        ok = WritePrivateProfileString("Shared", key.c_str(), std::to_string(k).c_str(), file) && ok;
      }
      // _exit skips the atexit handlers and static destructors that the child shares with the test
      // runner.
      _exit(ok ? 0 : 1);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ProfileKeys(file, "Shared").size(), size_t(kProcs * kKeys));
  // Upper-case "P3K24" and lower-case "shared" find what was written as "p3k24" in "Shared".
  EXPECT_EQ(ProfileString(file, "shared", "P3K24"), "24");
}

}  // namespace
