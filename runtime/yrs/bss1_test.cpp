/*
 * Unit tests for the base services: once-gates under 16 racing threads and with a throwing
 * routine, recursive locks, and settings from the process environment and layered files. Also
 * covered are time under fake and real clocks, the tokenizer and matcher tables, and the process
 * and thread data resolvers. Atomics let worker threads report what they saw for the main thread
 * to check after join.
 */
#include "runtime/yrs/bss1.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "tests/support/test_root.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"

namespace {

std::atomic<int> g_runs{0};
std::atomic<bool> g_inside{false};

void SlowInit(void*) {
  g_inside = true;
  // The sleep keeps the gate running long enough for other threads to arrive and have to wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ++g_runs;
  g_inside = false;
}

TEST(OnceGate, ConcurrentCallersRunTheRoutineOnceAndReturnAfterIt) {
  static BSS1_OnceGate gate = BSS1_ONCE_INIT;
  std::atomic<int> sawUnfinished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i)
    threads.emplace_back([&] {
      BSS1_INITIALIZE_ONCE(gate, SlowInit, nullptr);
      // A caller that returned before the routine ended would see g_runs at 0 or g_inside still
      // true.
      if (g_runs.load() != 1 || g_inside.load()) ++sawUnfinished;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(g_runs.load(), 1);
  EXPECT_EQ(sawUnfinished.load(), 0);
  EXPECT_LT(gate, 0);
  // Called directly rather than through the macro, a done gate still does not run the routine
  // again.
  BSS1_InitializeOnce(&gate, SlowInit, nullptr, __FILE__, __LINE__);
  EXPECT_EQ(g_runs.load(), 1);
}

TEST(OnceGate, ARoutineThatThrowsLeavesTheGateOpen) {
  static BSS1_OnceGate gate = BSS1_ONCE_INIT;
  static int calls = 0;
  auto failing = [](void*) {
    ++calls;
    throw std::runtime_error("no memory");
  };
  EXPECT_THROW(BSS1_InitializeOnce(&gate, failing, nullptr, __FILE__, __LINE__), std::runtime_error);
  EXPECT_EQ(gate, 0);
  auto working = [](void* arg) { *static_cast<int*>(arg) = 42; };
  int value = 0;
  BSS1_InitializeOnce(&gate, working, &value, __FILE__, __LINE__);
  EXPECT_EQ(value, 42);
  // The failing routine ran only once, and the second call ran the working routine on the reopened
  // gate.
  EXPECT_EQ(calls, 1);
}

TEST(Lock, OwnerMayTakeItAgainAndOthersWait) {
  BSS1_Lock lock;
  ASSERT_EQ(BSS1_InitializeLock(&lock), 0);
  ASSERT_EQ(BSS1_GetLock(&lock), 0);
  ASSERT_EQ(BSS1_GetLock(&lock), 0);
  std::atomic<bool> got{false};
  std::thread other([&] {
    BSS1_GetLock(&lock);
    got = true;
    BSS1_ReleaseLock(&lock);
  });
  // The other thread stays blocked while the lock is held twice, and one release still leaves it
  // held.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load());
  BSS1_ReleaseLock(&lock);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got.load());  // still held once
  BSS1_ReleaseLock(&lock);
  other.join();
  EXPECT_TRUE(got.load());
  EXPECT_EQ(BSS1_DestroyLock(&lock), 0);
}

class EnvTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("YRS_ENVFILE");
    unsetenv("BSS_TEST_A");
    // Reloading after unsetting keeps this test's files from reaching later tests.
    yrs::ReloadSettings();
  }
  vxtest::TestRoot m_root;
};

TEST_F(EnvTest, ProcessEnvironmentThenEnvironmentFilesInOrder) {
  std::filesystem::create_directories(m_root.path() / "drives/c/env");
  {
    // Of first.env only the two BSS_TEST_B lines and the BSS_TEST_A line count; the comment lines,
    // the blank line and "noequals" are skipped, and "two" replaces " one".
    vxtest::WriteFile(m_root.path() / "drives/c/env/first.env",
        "* BSS_TEST_B=commented\n# BSS_TEST_B=also\n\n  BSS_TEST_B = one  \r\nBSS_TEST_B=two\r\nBSS_TEST_A=file\nnoequals\n");
    // The lower-case name is the same setting as BSS_TEST_B, so it loses to first.env; BSS_TEST_E
    // is set to empty text.
    vxtest::WriteFile(m_root.path() / "second.env", "bss_test_b=second\nBSS_TEST_C=c=d\nBSS_TEST_E=\n");
  }
  // The list mixes a Windows-style path in other case that must reach drives/c/env/first.env under
  // the test root, a blank after ';', and a missing file that adds nothing.
  std::string list = "C:\\Env\\FIRST.ENV; " + (m_root.path() / "second.env").string() + ";" +
                     (m_root.path() / "missing.env").string();
  setenv("YRS_ENVFILE", list.c_str(), 1);
  setenv("BSS_TEST_A", "process", 1);
  yrs::ReloadSettings();

  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"BSS_TEST_A", "process"},   // process environment first
      {"bss_test_a", "process"},   // names without regard to case
      {"BSS_TEST_B", "two"},       // last line of a file, earlier file wins
      {"BSS_TEST_C", "c=d"},       // value is everything after the first '='
      {"BSS_TEST_E", ""},          // set, empty
      {"BSS_TEST_NONE", "dflt"},   // default
      {"", "dflt"},
  };
  for (const Case& c : cases) EXPECT_STREQ(BSS1_GetEnv(c.name, "dflt"), c.expected) << c.name;
  EXPECT_EQ(BSS1_GetEnv("BSS_TEST_NONE", nullptr), nullptr);

  // The text handed out stays valid after the setting changes.
  const char* before = BSS1_GetEnv("BSS_TEST_A", nullptr);
  // BSS_TEST_A is read again from the process environment, while the earlier pointer still holds
  // its old interned text.
  setenv("BSS_TEST_A", "changed", 1);
  EXPECT_STREQ(BSS1_GetEnv("BSS_TEST_A", nullptr), "changed");
  EXPECT_STREQ(before, "process");
}

TEST(Time, GetTimeAndSleepFollowTheInstalledClock) {
  platform::FakeClock fake(0, 1700000000);
  platform::ScopedClock use(fake);
  struct timespec ts;
  EXPECT_EQ(BSS1_GetTime(&ts), 1700000000);
  EXPECT_EQ(ts.tv_sec, 1700000000);
  EXPECT_EQ(ts.tv_nsec, 0);
  // The fake clock's wall time moves by the 90 seconds slept.
  BSS1_Sleep(90);
  EXPECT_EQ(BSS1_GetTime(nullptr), 1700000090);
}

TEST(Time, RealClockHasSubSeconds) {
  struct timespec ts;
  time_t now = BSS1_GetTime(&ts);
  // One second of slack covers a second boundary between the two reads.
  EXPECT_LE(std::abs(now - time(nullptr)), 1);
  EXPECT_GE(ts.tv_nsec, 0);
  EXPECT_LT(ts.tv_nsec, 1000000000L);
}

std::vector<std::string> Tokens(std::string text, int length, const char* delimiters) {
  std::vector<std::string> out;
  char* cursor = text.data();
  int remaining = length < 0 ? int(text.size()) : length;
  char* token;
  int tokenLength;
  while (BSS1_Tokenize(&cursor, &remaining, &token, &tokenLength, delimiters) == 0) {
    out.emplace_back(token, size_t(tokenLength));
    // Writing a NUL over the ending delimiter is allowed because the cursor has already moved past
    // it.
    token[tokenLength] = '\0';  // callers terminate tokens in place
  }
  // The loop ended on 1, which also sets the token length to 0.
  EXPECT_EQ(tokenLength, 0);
  return out;
}

TEST(Tokenize, Table) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    int length;
    const char* delimiters;
    V expected;
  } cases[] = {
      {"ip:1.2.3.4[1918];ip.pipe:#1.2.3.4[1918]", -1, ";", V{"ip:1.2.3.4[1918]", "ip.pipe:#1.2.3.4[1918]"}},
      {";;a;;b;", -1, ";", V{"a", "b"}},
      {"", -1, ";", V{}},
      {";;;", -1, ";", V{}},
      {"single", -1, ";", V{"single"}},
      {"a b,c", -1, " ,", V{"a", "b", "c"}},
      {"abc;def", 5, ";", V{"abc", "d"}},  // the length ends the text
      {"ab", -1, "", V{"ab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text, c.length, c.delimiters), c.expected) << c.text;
  // Null arguments give the no-token result.
  EXPECT_NE(BSS1_Tokenize(nullptr, nullptr, nullptr, nullptr, ";"), 0);
}

TEST(Match, ComparesLengthBytesWithoutCase) {
  EXPECT_EQ(BSS1_Match("threshold", "THRESHOLD", 9), 0);
  // Only the first 9 bytes count, so the extra 's' is ignored.
  EXPECT_EQ(BSS1_Match("situation", "situations", 9), 0);
  EXPECT_NE(BSS1_Match("situation", "situatiox", 9), 0);
  EXPECT_EQ(BSS1_Match("a", "b", 0), 0);
}

std::atomic<int> g_processInits{0};
std::atomic<int> g_threadTerms{0};

void InitProcess(void* data) {
  ++g_processInits;
  *static_cast<int*>(data) = 7;
}
void InitThread(void* data) { *static_cast<int*>(data) = 100; }
void TermThread(void* data) { g_threadTerms += *static_cast<int*>(data); }

TEST(Resolve, ProcessDataOnceThreadDataPerThread) {
  // The initialisers follow the field order size, init, term, gate, data, key, with size 4 for one
  // int.
  static BSS1_ControlBlock processBlock = {4, InitProcess, nullptr, 0, nullptr, 0};
  static BSS1_ControlBlock threadBlock = {4, InitThread, TermThread, 0, nullptr, 0};
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      auto* p = static_cast<int*>(BSS1_ResolveProcess(&processBlock, "ylgnls1", __LINE__));
      if (!p || *p != 7) ++bad;
      auto* t = static_cast<int*>(BSS1_ResolveThread(&threadBlock, "ylgnls1", __LINE__));
      if (!t || *t != 100) ++bad;
      *t = i + 1;
      // A second resolve on the same thread returns the same area, not a new one.
      if (BSS1_ResolveThread(&threadBlock, "ylgnls1", __LINE__) != t) ++bad;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(g_processInits.load(), 1);
  // The threads store 1 through 8, so the term routines add 1+2+...+8 = 36.
  EXPECT_EQ(g_threadTerms.load(), 36);  // each thread's own value, at its end
  EXPECT_NE(processBlock.data, nullptr);
}

}  // namespace
