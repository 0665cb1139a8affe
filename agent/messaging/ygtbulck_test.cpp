// The element pool and the lock classes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "agent/messaging/internal/ygtballoc.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbumem.h"
#include "agent/messaging/ygtburlk.h"
#include "agent/messaging/ygtburwl.h"
#include "runtime/yrs/ras1.h"

namespace {

using namespace std::chrono_literals;

// True when flag becomes set within a second of real time.
bool Eventually(const std::atomic<bool>& flag) {
  for (int i = 0; i < 1000 && !flag; ++i) std::this_thread::sleep_for(1ms);
  return flag;
}
// True when flag stays clear for a while: the other thread is blocked.
bool StaysClear(const std::atomic<bool>& flag) {
  std::this_thread::sleep_for(50ms);
  return !flag;
}

TEST(MemPools, SpacingGrowthAndReuse) {
  MemPool pool(6, 3);
  EXPECT_EQ(pool.elementSize(), 8u);
  char* a = static_cast<char*>(pool.alloc());
  char* b = static_cast<char*>(pool.alloc());
  char* c = static_cast<char*>(pool.alloc());
  EXPECT_EQ(b - a, 8);
  EXPECT_EQ(c - b, 8);
  char* d = static_cast<char*>(pool.alloc());  // a second chunk
  EXPECT_TRUE(d < a || d > c + 8);
  pool.unalloc(b);
  EXPECT_EQ(pool.alloc(), b);
  {
    agtbase::internal::ScopedAllocFailure fail("MemPool");
    EXPECT_NE(pool.alloc(), nullptr);  // the second chunk still has two
    EXPECT_NE(pool.alloc(), nullptr);
    EXPECT_EQ(pool.alloc(), nullptr);  // no chunk can be had
  }
  EXPECT_NE(pool.alloc(), nullptr);
  MemPool tiny(1, 2);  // an element holds at least the free-list link
  EXPECT_EQ(tiny.elementSize(), sizeof(void*));
}

TEST(ReaderWriterLocks, ReadersShareAndAreFavouredAWriterWaits) {
  VXAGF_RWLock lock;
  lock.GetReaderLock();
  std::atomic<bool> writer{false}, reader2{false};
  std::thread w([&] {
    lock.GetWriterLock();
    writer = true;
    lock.ReleaseWriterLock();
  });
  EXPECT_TRUE(StaysClear(writer));
  std::thread r([&] {
    lock.GetReaderLock();  // admitted although a writer waits
    reader2 = true;
  });
  EXPECT_TRUE(Eventually(reader2));
  r.join();
  lock.ReleaseReaderLock();
  EXPECT_TRUE(StaysClear(writer));  // the second reader still holds it
  lock.ReleaseReaderLock();
  w.join();
  EXPECT_TRUE(writer);
}

TEST(ReaderWriterLocks, WriteHeldFromTheStartBlocksReaders) {
  VXAGF_RWLock lock(2);
  std::atomic<bool> got{false};
  std::thread r([&] {
    lock.GetReaderLock();
    got = true;
    lock.ReleaseReaderLock();
  });
  EXPECT_TRUE(StaysClear(got));
  lock.ReleaseWriterLock();
  r.join();
  EXPECT_TRUE(got);
  yrs::TraceCapture trace;
  lock.ReleaseReaderLock();  // not held: ignored, so a writer still gets in
  EXPECT_TRUE(trace.Contains("Reader release of lock"));
  lock.GetWriterLock();
  lock.ReleaseWriterLock();
}

TEST(RecursiveLocks, DepthAndOwner) {
  VXAGF_RecursiveLock lock;
  for (int i = 0; i < 3; ++i) lock.Lock();
  std::atomic<bool> got{false};
  std::thread other([&] {
    lock.Unlock();  // not the owner: ignored
    lock.Lock();
    got = true;
    lock.Unlock();
  });
  lock.Unlock();
  lock.Unlock();
  EXPECT_TRUE(StaysClear(got));
  lock.Unlock();
  other.join();
  EXPECT_TRUE(got);
  yrs::TraceCapture trace;
  lock.Unlock();  // depth 0: ignored
  EXPECT_TRUE(trace.Contains("not locked"));
  lock.Lock();
  lock.Unlock();
}

TEST(LockPools, RoundRobin) {
  VXAGF_LockPool pool(3);
  VXAGF_Lock* seen[5];
  for (auto& s : seen) s = pool.AcquireLock();
  EXPECT_EQ(seen[3], seen[0]);
  EXPECT_EQ(seen[2] - seen[0], -1);  // 1, 2, 0, 1, 2
  EXPECT_EQ(seen[1] - seen[0], 1);
  EXPECT_EQ(seen[4], seen[1]);
  VXAGF_LockPool one(1);
  EXPECT_EQ(one.AcquireLock(), one.AcquireLock());
  VXAGF_LockPool none(0);
  EXPECT_EQ(none.AcquireLock(), nullptr);

  VXAGF_RecursiveLockPool rpool(2);
  VXAGF_RecursiveLock* a = rpool.AcquireLock();
  VXAGF_RecursiveLock* b = rpool.AcquireLock();
  EXPECT_NE(a, b);
  EXPECT_EQ(rpool.AcquireLock(), a);
}

TEST(Locks, PooledLocksAndScopedHolders) {
  VXAGF_Lock* lock = new VXAGF_Lock;
  ASSERT_NE(lock, nullptr);
  std::atomic<bool> got{false};
  std::thread t;
  {
    VXAGF_LockMutex hold(lock);
    t = std::thread([&] {
      VXAGF_LockMutex again(lock);
      got = true;
    });
    EXPECT_TRUE(StaysClear(got));
  }
  t.join();
  EXPECT_TRUE(got);
  delete lock;
  VXAGF_Lock* reused = new VXAGF_Lock;
  EXPECT_EQ(reused, lock);  // back to the pool and handed out again
  delete reused;
}

}  // namespace
