// The store shared by several processes: concurrent writers, and a writer killed mid-write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

std::string IntegrityCheck(const std::filesystem::path& db) {
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return "cannot open";
  sqlite3_stmt* st = nullptr;
  std::string result = "no result";
  if (sqlite3_prepare_v2(conn, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
  sqlite3_finalize(st);
  sqlite3_close(conn);
  return result;
}

std::string ValueText(int child, int i) { return "child " + std::to_string(child) + " value " + std::to_string(i); }

int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A deterministic payload, so a torn write would show.
std::string Payload(int i) {
  std::string s(64 + i % 50, 'a' + char(i % 26));
  s += std::to_string(i);
  return s;
}

TEST(RegistryProcessTest, EightWritersAtOnce) {
  vxtest::TestRoot root;
  constexpr int kChildren = 8, kValues = 2000;
  {
    RegKey base;
    ASSERT_EQ(base.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Load\\Shared"), ERROR_SUCCESS);
  }
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char b;
      if (read(go[0], &b, 1) != 0) _exit(90);  // all start when the pipe closes
      // Half of each child's values go into the shared key, half into a key of its own
      // that it creates in the shared tree.
      RegKey shared, own;
      if (shared.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Load\\Shared", KEY_ALL_ACCESS)) _exit(91);
      if (own.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Load\\Child" + std::to_string(c))) _exit(92);
      for (int i = 0; i < kValues; ++i) {
        RegKey& key = i % 2 ? own : shared;
        if (DWORD err = key.SetString("c" + std::to_string(c) + "v" + std::to_string(i), ValueText(c, i)))
          _exit(err == ERROR_SUCCESS ? 93 : int(err % 90) + 1);
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : pids) EXPECT_EQ(WaitExit(pid), 0);

  RegKey shared;
  ASSERT_EQ(shared.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Load\\Shared"), ERROR_SUCCESS);
  int found = 0;
  for (int c = 0; c < kChildren; ++c) {
    RegKey own;
    ASSERT_EQ(own.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Load\\Child" + std::to_string(c)), ERROR_SUCCESS);
    for (int i = 0; i < kValues; ++i) {
      std::string got;
      RegKey& key = i % 2 ? own : shared;
      ASSERT_EQ(key.QueryString("C" + std::to_string(c) + "V" + std::to_string(i), got), ERROR_SUCCESS);
      ASSERT_EQ(got, ValueText(c, i));
      ++found;
    }
  }
  EXPECT_EQ(found, kChildren * kValues);
  // Each writer's values keep their creation order in the shared key.
  std::vector<std::string> names;
  ASSERT_EQ(shared.ValueNames(names), ERROR_SUCCESS);
  ASSERT_EQ(names.size(), size_t(kChildren * kValues / 2));
  std::vector<int> last(kChildren, -1);
  for (const std::string& n : names) {
    int c = 0, i = 0;
    ASSERT_EQ(sscanf(n.c_str(), "c%dv%d", &c, &i), 2) << n;
    EXPECT_GT(i, last[c]) << n;
    last[c] = i;
  }
  std::vector<std::string> keys;
  RegKey load;
  ASSERT_EQ(load.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Load"), ERROR_SUCCESS);
  ASSERT_EQ(load.SubKeyNames(keys), ERROR_SUCCESS);
  EXPECT_EQ(keys.size(), size_t(kChildren + 1));
  EXPECT_EQ(IntegrityCheck(root.path() / "registry.db"), "ok");
}

// The writer: autocommitted values w0, w1, ... and, every 200 of them, a transaction of 2,000
// values t<n>_0..1999. It reports each autocommitted count on `report`.
[[noreturn]] void KilledWriter(int report) {
  RegKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash")) _exit(91);
  for (int i = 0;; ++i) {
    std::string p = Payload(i);
    if (key.SetString("w" + std::to_string(i), p)) _exit(92);
    if (i % 200 == 199) {
      RegTransaction tx(key.get());
      for (int j = 0; j < 2000; ++j) key.SetString("t" + std::to_string(i) + "_" + std::to_string(j), Payload(j));
      if (tx.Commit()) _exit(93);
    }
    if (write(report, &i, sizeof i) != sizeof i) _exit(94);
  }
}

TEST(RegistryProcessTest, WriterKilledMidWriteLeavesStoreConsistent) {
  vxtest::TestRoot root;
  { RegKey make; ASSERT_EQ(make.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash"), ERROR_SUCCESS); }
  // Kill at different moments: in autocommitted writes, inside a transaction, in commits.
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      KilledWriter(fds[1]);
    }
    close(fds[1]);
    // Let it reach a few hundred writes, then a little more: odd rounds land inside the
    // transaction that follows w199, w399, w599 (it takes longer than the extra sleep).
    int reported = -1, target = 100 + round * 90;
    while (reported < target && read(fds[0], &reported, sizeof reported) == sizeof reported) {
    }
    usleep(useconds_t(round * 1700));
    kill(pid, SIGKILL);
    EXPECT_EQ(WaitExit(pid), 128 + SIGKILL);
    close(fds[0]);

    EXPECT_EQ(IntegrityCheck(root.path() / "registry.db"), "ok");
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Crash", KEY_ALL_ACCESS), ERROR_SUCCESS);
    // Every reported write is there and whole; past the first missing one, nothing is.
    int present = 0;
    for (;; ++present) {
      std::string got;
      DWORD err = key.QueryString("w" + std::to_string(present), got);
      if (err == ERROR_FILE_NOT_FOUND) break;
      ASSERT_EQ(err, ERROR_SUCCESS);
      ASSERT_EQ(got, Payload(present));
    }
    EXPECT_GE(present, reported + 1);
    std::string got;
    for (int i = present; i < present + 50; ++i)
      EXPECT_EQ(key.QueryString("w" + std::to_string(i), got), ERROR_FILE_NOT_FOUND);
    // Each transaction is there in full or not at all.
    for (int t = 199; t < present + 200; t += 200) {
      int there = 0;
      for (int j = 0; j < 2000; ++j) {
        DWORD err = key.QueryString("t" + std::to_string(t) + "_" + std::to_string(j), got);
        if (err == ERROR_SUCCESS) {
          ++there;
          ASSERT_EQ(got, Payload(j));
        }
      }
      EXPECT_TRUE(there == 0 || there == 2000) << "transaction " << t << ": " << there;
      if (t < present - 1) {
        EXPECT_EQ(there, 2000) << "committed before later writes";
      }
    }
    // The next writer starts again from an empty key: the store stays writable.
    for (int i = 0; i < present; ++i) ASSERT_EQ(key.DeleteValue("w" + std::to_string(i)), ERROR_SUCCESS);
    RegTransaction tx(key.get());
    std::vector<std::string> names;
    ASSERT_EQ(key.ValueNames(names), ERROR_SUCCESS);
    for (const std::string& n : names) ASSERT_EQ(key.DeleteValue(n), ERROR_SUCCESS);
    ASSERT_EQ(tx.Commit(), ERROR_SUCCESS);
  }
}

}  // namespace
