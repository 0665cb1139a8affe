/*
 * Tests settings writes under two kinds of stress. In one, two forked processes add keys to the
 * same file. In the other, an injected crash stops the write at each successive write step in
 * turn.
 */
#include "platform/root.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/fault_env.h"
#include "platform/file.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

// Two processes rewriting the settings file at once: every line whole, no setting lost,
// nothing left beside it.
TEST(RootSettings, ConcurrentWritersLeaveAWholeFile) {
  vxtest::TestRoot root;
  constexpr int kEach = 25;
  pid_t children[2];
  // Each child writes 25 distinct keys into section test, with 40 'a's as values from child 0 and
  // 40 'b's from child 1.
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (int i = 0; i < kEach; ++i) {
        std::string key = "w" + std::to_string(c) + "k" + std::to_string(i);
        if (platform::SetRootSetting(root.path(), "test", key, std::string(40, char('a' + c))) != ERROR_SUCCESS)
          _exit(1);
      }
      // _exit leaves without unwinding the stack, so the child runs no destructors, including
      // root's.
      _exit(0);
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text = vxtest::ReadFile(root.path() / "platform.ini");
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kEach; ++i) {
      std::string key = "w" + std::to_string(c) + "k" + std::to_string(i);
      EXPECT_EQ(platform::RootSetting(root.path(), "test", key, ""), std::string(40, char('a' + c))) << key;
    }
  }
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n';
  // One [test] header plus 50 entries means 51 newlines, so no line was lost, doubled or split.
  EXPECT_EQ(lines, size_t(1 + 2 * kEach)) << text;
  for (const auto& e : std::filesystem::directory_iterator(root.path()))
    EXPECT_EQ(e.path().filename().string().find(".platform.ini.~"), std::string::npos) << e.path();
}

// A crash anywhere in a settings write leaves the old or the new file.
TEST(RootSettings, InterruptedWriteKeepsOldSettings) {
  vxtest::TestRoot root;
  ASSERT_EQ(platform::SetRootSetting(root.path(), "system", "computername", "ONE"), ERROR_SUCCESS);
  std::string before = vxtest::ReadFile(root.path() / "platform.ini");
  platform::FaultEnv faults(platform::CurrentEnv());
  // At step n the crash comes at write n. The loop ends at the first step that the write finishes
  // before reaching.
  for (long step = 1;; ++step) {
    faults.CrashAtWrite(step);
    DWORD rc;
    {
      // faults is the current environment only inside this block, so the reads below go through
      // the real environment.
      platform::UseEnv use(faults);
      rc = platform::SetRootSetting(root.path(), "system", "computername", "TWO");
    }
    std::string now = platform::RootSetting(root.path(), "system", "computername", "");
    if (!faults.Crashed()) {
      EXPECT_EQ(rc, ERROR_SUCCESS);
      EXPECT_EQ(now, "TWO");
      break;
    }
    EXPECT_NE(rc, ERROR_SUCCESS);
    // A crashed run must report failure and leave the file byte for byte as it was.
    EXPECT_EQ(vxtest::ReadFile(root.path() / "platform.ini"), before) << step;
  }
}

}  // namespace
