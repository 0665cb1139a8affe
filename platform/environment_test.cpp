/*
 * Tests the Windows-style environment functions against the real `environ`. They cover
 * case-insensitive names with spelling folding, the buffer-size and last-error rules of
 * GetEnvironmentVariable, %NAME% expansion, the COMPUTERNAME fallback, inheritance by a spawned
 * child, and concurrent use from eight threads. Every variable a test touches is wrapped in a
 * ScopedEnvironmentVariable, so its earlier state comes back when the test ends.
 */
#include "platform/environment.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/errors.h"
#include "platform/root.h"
#include "platform/strings.h"
#include "tests/support/test_root.h"

extern char** environ;
using namespace platform;

namespace {

// Reads `environ` directly, without the module's lock, and counts every entry whose name matches
// `name` in any case: the number of spellings present.
int SpellingsInEnviron(std::string_view name) {
  int n = 0;
  for (char** e = environ; *e; ++e) {
    std::string_view s(*e);
    if (EqualsNoCase(s.substr(0, s.find('=')), name)) ++n;
  }
  return n;
}

TEST(EnvironmentTest, NamesIgnoreCaseAndKeepFirstSpelling) {
  // Makes sure the variable starts absent and is removed again when the test ends.
  ScopedEnvironmentVariable clean("VxTest_Var", std::nullopt);
  ASSERT_TRUE(SetEnvironmentVariable("VxTest_Var", "1"));
  EXPECT_EQ(GetEnvironmentValue("VXTEST_VAR"), "1");
  ASSERT_TRUE(SetEnvironmentVariable("vxtest_var", "2"));
  EXPECT_EQ(SpellingsInEnviron("vxtest_var"), 1);
  EXPECT_STREQ(getenv("VxTest_Var"), "2");
  // Two spellings made behind our back (possible on this platform) fold into one.
  setenv("vxtest_var", "3", 1);
  EXPECT_EQ(GetEnvironmentValue("vxtest_var"), "3");  // the exact spelling wins a look-up
  // Neither existing spelling is exact for VXTEST_VAR, so one is kept and the other folded away;
  // the check after it holds whichever spelling stays.
  ASSERT_TRUE(SetEnvironmentVariable("VXTEST_VAR", "4"));
  EXPECT_EQ(SpellingsInEnviron("vxtest_var"), 1);
  EXPECT_EQ(GetEnvironmentValue("VxTest_Var"), "4");
  // Null deletes every spelling; deleting again is no error.
  ASSERT_TRUE(SetEnvironmentVariable("VXTEST_var", nullptr));
  EXPECT_EQ(SpellingsInEnviron("vxtest_var"), 0);
  EXPECT_TRUE(SetEnvironmentVariable("VXTEST_var", nullptr));
  // An empty name and one containing "=" are both refused before the environment is touched.
  for (const char* bad : {"", "A=B"}) {
    EXPECT_FALSE(SetEnvironmentVariable(bad, "x")) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

TEST(EnvironmentTest, BufferSizeRules) {
  ScopedEnvironmentVariable v("VXTEST_HELLO", "hello");
  ScopedEnvironmentVariable e("VXTEST_EMPTY", "");
  ScopedEnvironmentVariable m("VXTEST_MISSING", std::nullopt);
  // An empty value with size 10 copies "" and returns 0, just as a missing variable does; only the
  // last error tells the two apart.
  struct Case {
    const char* name;
    DWORD size;
    DWORD want;
    DWORD lastError;
    const char* copied;  // null: buffer untouched
  } cases[] = {
      {"vxtest_hello", 0, 6, ERROR_SUCCESS, nullptr},
      {"vxtest_hello", 5, 6, ERROR_SUCCESS, nullptr},  // no room for the terminator
      {"vxtest_hello", 6, 5, ERROR_SUCCESS, "hello"},
      {"VXTEST_EMPTY", 10, 0, ERROR_SUCCESS, ""},
      {"VXTEST_MISSING", 10, 0, ERROR_ENVVAR_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    char buf[16];
    // The buffer is preset so that a call that must not copy can be detected.
    std::strcpy(buf, "untouched");
    // A stale last error is planted so the test proves the function itself sets ERROR_SUCCESS.
    SetLastError(12345);
    EXPECT_EQ(GetEnvironmentVariable(c.name, buf, c.size), c.want) << c.name << " " << c.size;
    EXPECT_EQ(GetLastError(), c.lastError) << c.name << " " << c.size;
    EXPECT_STREQ(buf, c.copied ? c.copied : "untouched") << c.name << " " << c.size;
  }
}

TEST(EnvironmentTest, Expansion) {
  ScopedEnvironmentVariable a("VXT_A", "alpha");
  ScopedEnvironmentVariable b("VXT_B", "C:\\b");
  ScopedEnvironmentVariable u("VXT_UNKNOWN", std::nullopt);
  // For "%VXT_UNKNOWN%VXT_A%", the unknown name emits "%VXT_UNKNOWN" and scanning resumes at its
  // closing "%", which then opens VXT_A.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"%vxt_a%", "alpha"},
      {"%VXT_B%\\bin;%VXT_A%", "C:\\b\\bin;alpha"},
      {"%VXT_A%%VXT_A%", "alphaalpha"},
      {"%VXT_UNKNOWN%", "%VXT_UNKNOWN%"},
      {"%VXT_UNKNOWN%VXT_A%", "%VXT_UNKNOWNalpha"},  // the closing % may open the next name
      {"100%", "100%"},
      {"%%", "%%"},
      {"no vars", "no vars"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandEnvironment(c.in), c.out) << c.in;

  // "alpha!" is 6 characters and needs 7 bytes with the terminator; a 4-byte buffer gets the size
  // back and stays untouched.
  char small[4];
  std::strcpy(small, "abc");
  EXPECT_EQ(ExpandEnvironmentStrings("%VXT_A%!", small, sizeof small), 7u);  // size needed
  EXPECT_STREQ(small, "abc");
  char buf[16];
  EXPECT_EQ(ExpandEnvironmentStrings("%VXT_A%!", buf, sizeof buf), 7u);
  EXPECT_STREQ(buf, "alpha!");
}

TEST(EnvironmentTest, ComputerNameFromRootWhenUnset) {
  vxtest::TestRoot root;
  // The root's computer name is set in lower case; the expectations below read it back
  // upper-cased.
  SetRootSetting(root.path(), "system", "computername", "winbox");
  {
    ScopedEnvironmentVariable unset("COMPUTERNAME", std::nullopt);
    EXPECT_EQ(GetEnvironmentValue("ComputerName"), "WINBOX");
    EXPECT_EQ(ExpandEnvironment("\\\\%COMPUTERNAME%\\C$"), "\\\\WINBOX\\C$");
    std::vector<std::string> block = EnvironmentBlock();
    EXPECT_NE(std::find(block.begin(), block.end(), "COMPUTERNAME=WINBOX"), block.end());
    // The key here matches EntryName: the name ends at the first "=" after index 0.
    EXPECT_TRUE(std::is_sorted(block.begin(), block.end(), [](const std::string& x, const std::string& y) {
      return CompareNoCase(x.substr(0, x.find('=', 1)), y.substr(0, y.find('=', 1))) < 0;
    }));
  }
  // A set COMPUTERNAME takes precedence over the root's value.
  ScopedEnvironmentVariable set("COMPUTERNAME", "OTHER");
  EXPECT_EQ(GetEnvironmentValue("COMPUTERNAME"), "OTHER");
}

TEST(EnvironmentTest, ChildProcessInheritsChanges) {
  ScopedEnvironmentVariable v("VXTEST_CHILD", "from parent");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The child's stdout is redirected to the pipe's write end and it closes the read end; passing
  // `environ` hands it the environment as changed through this module.
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  char* argv[] = {const_cast<char*>("printenv"), const_cast<char*>("VXTEST_CHILD"), nullptr};
  pid_t pid;
  ASSERT_EQ(posix_spawnp(&pid, "printenv", &fa, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must close its copy of the write end, or the read loop would never see end of file.
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fds[0]);
  int status;
  waitpid(pid, &status, 0);
  EXPECT_EQ(out, "from parent\n");
}

// Eight threads run 2000 rounds each. Even rounds set the shared variable under one of four
// spellings; every value contains "-", so a missing value or one without "-" counts as a bad read.
// Each thread's own variable must read back exactly what it just wrote.
TEST(EnvironmentTest, ConcurrentSetAndGetFromThreads) {
  ScopedEnvironmentVariable shared("VXTEST_SHARED", "0-0");
  const char* spellings[] = {"VXTEST_SHARED", "vxtest_shared", "VxTest_Shared", "vXtEsT_sHaReD"};
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      std::string own = "VXTEST_OWN" + std::to_string(t);
      for (int i = 0; i < 2000; ++i) {
        std::string value = std::to_string(t) + "-" + std::to_string(i);
        if (i % 2 == 0) SetEnvironmentVariable(spellings[(t + i) % 4], value.c_str());
        SetEnvironmentValue(own, value);
        auto s = GetEnvironmentValue(spellings[i % 4]);
        if (!s || s->find('-') == std::string::npos) ++bad;
        if (GetEnvironmentValue(own) != value) ++bad;
        char buf[64];
        DWORD n = GetEnvironmentVariable("vxtest_shared", buf, sizeof buf);
        // 0 means the variable was missing, and 64 or more would be a size-needed return; the
        // longest value, such as "7-1999", fits easily.
        if (n == 0 || n >= sizeof buf) ++bad;
      }
      DeleteEnvironmentValue(own);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  // After all the writes under four spellings, folding leaves exactly one entry.
  EXPECT_EQ(SpellingsInEnviron("VXTEST_SHARED"), 1);
}

}  // namespace
