/*
 * Exercises the C lock entry points from several threads. The manager is shared by the whole
 * process, so each test uses its own file names to stay clear of the other tests' records. The
 * timing checks rest on short sleeps that give a waiter time to block before the lock is released.
 */
#include "warehouse/foundation/ywpxfila.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/yrs/ras1.h"

namespace {

using namespace std::chrono_literals;

// *status starts at -1 so that a call which fails to clear it is caught.
int Lock(const char* name) {
  int st = -1;
  int rc = YWP_LockHistoryFile(0, name, &st);
  EXPECT_EQ(st, 0);
  return rc;
}
int Unlock(const char* name) {
  int st = -1;
  int rc = YWP_UnlockHistoryFile(0, name, &st);
  EXPECT_EQ(st, 0);
  return rc;
}

TEST(HistoryFileLock, SecondLockWaitsForTheUnlock) {
  ASSERT_EQ(Lock("A1"), 0);
  std::atomic<bool> got{false};
  std::thread t([&] {
    EXPECT_EQ(Lock("A1"), 0);
    got = true;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(got);
  ASSERT_EQ(Unlock("A1"), 0);
  t.join();
  EXPECT_TRUE(got);
  // Locks belong to the name, not the thread, so the main thread may release the lock that the
  // finished thread took.
  EXPECT_EQ(Unlock("A1"), 0) << "the second thread holds it now";
}

TEST(HistoryFileLock, DifferentNamesDoNotBlockAndNamesAreCaseSensitive) {
  ASSERT_EQ(Lock("B1"), 0);
  std::thread t([&] {
    EXPECT_EQ(Lock("B2"), 0);
    // Names compare bytewise, so b1 is a separate file from the B1 that the main thread holds.
    EXPECT_EQ(Lock("b1"), 0);
    EXPECT_EQ(Unlock("B2"), 0);
    EXPECT_EQ(Unlock("b1"), 0);
  });
  t.join();
  EXPECT_EQ(Unlock("B1"), 0);
}

TEST(HistoryFileLock, RefusalsAndOutOfSequenceUnlocks) {
  yrs::TraceCapture trace;
  int st = -1;
  EXPECT_EQ(YWP_LockHistoryFile(1, "C1", &st), 1);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(YWP_LockHistoryFile(2, "C1", &st), 1);
  EXPECT_EQ(YWP_LockHistoryFile(0, "", &st), 1);
  EXPECT_EQ(YWP_LockHistoryFile(0, nullptr, &st), 1);
  EXPECT_EQ(YWP_LockHistoryFile(0, std::string(300, 'x').c_str(), &st), 1) << "does not fit a record";
  EXPECT_EQ(Unlock("never-locked"), 4);
  EXPECT_TRUE(trace.Contains("Unable to find file record for never-locked"));
  ASSERT_EQ(Lock("C2"), 0);
  EXPECT_EQ(Unlock("C2"), 0);
  EXPECT_EQ(Unlock("C2"), 4);
  EXPECT_TRUE(trace.Contains("unlock called out of sequence, file C2"));
  // The refused unlock left the record free, so this lock does not wait.
  EXPECT_EQ(Lock("C2"), 0) << "nothing was left locked";
  EXPECT_EQ(Unlock("C2"), 0);
}

// Waiters of several files at once: every unlock reaches the waiter of its own file, even
// when waiters of other files are woken first.
TEST(HistoryFileLock, UnlockReachesTheRightWaiterAmongMany) {
  const int kFiles = 4, kWaitersPerFile = 3;
  std::vector<std::string> names;
  for (int f = 0; f < kFiles; ++f) names.push_back("D" + std::to_string(f));
  for (auto& n : names) ASSERT_EQ(Lock(n.c_str()), 0);
  std::atomic<int> acquired[kFiles] = {};
  std::vector<std::thread> waiters;
  for (int f = 0; f < kFiles; ++f)
    for (int w = 0; w < kWaitersPerFile; ++w)
      waiters.emplace_back([&, f] {
        EXPECT_EQ(Lock(names[f].c_str()), 0);
        ++acquired[f];
        std::this_thread::sleep_for(2ms);
        EXPECT_EQ(Unlock(names[f].c_str()), 0);
      });
  std::this_thread::sleep_for(50ms);
  // Release only the last file: its waiters must all get through while the others wait.
  ASSERT_EQ(Unlock(names[kFiles - 1].c_str()), 0);
  // Polls up to 200 times at 5 ms, about one second, for all three waiters of the released file.
  for (int i = 0; i < 200 && acquired[kFiles - 1] < kWaitersPerFile; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(acquired[kFiles - 1], kWaitersPerFile);
  // The other files are still held by the main thread, so their waiters must not have got through,
  // even though the broadcast woke them.
  for (int f = 0; f < kFiles - 1; ++f) EXPECT_EQ(acquired[f], 0);
  for (int f = 0; f < kFiles - 1; ++f) ASSERT_EQ(Unlock(names[f].c_str()), 0);
  for (auto& t : waiters) t.join();
  for (int f = 0; f < kFiles; ++f) EXPECT_EQ(acquired[f], kWaitersPerFile);
}

TEST(HistoryFileLock, ManyThreadsOneFileStayExclusive) {
  std::atomic<int> inside{0}, maxInside{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Lock("E1"), 0);
        // n is the holder count on entry; the loop raises maxInside to n unless another thread has
        // already stored a larger value.
        int n = ++inside;
        int m = maxInside;
        while (n > m && !maxInside.compare_exchange_weak(m, n)) {
        }
        --inside;
        ASSERT_EQ(Unlock("E1"), 0);
      }
    });
  for (auto& t : threads) t.join();
  // Across 8 threads of 200 rounds each, 1600 entries in all, no two holders may ever overlap.
  EXPECT_EQ(maxInside, 1);
}

}  // namespace
