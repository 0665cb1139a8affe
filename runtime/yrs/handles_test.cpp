/*
 * Tests the alias table and the resource registry through their C entry points: handle numbering
 * and reuse, lookups after release, class checks, and a destroy that waits until the last use is
 * dropped.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "runtime/yrs/anc1.h"
#include "runtime/yrs/res1.h"

namespace {

TEST(Alias, ReserveConvertRelease) {
  int a = 1, b = 2;
  uint32_t ha = 0, hb = 0;
  ASSERT_EQ(ANC1_ReserveAlias(&ha, &a), 0);
  ASSERT_EQ(ANC1_ReserveAlias(&hb, &b), 0);
  EXPECT_NE(ha, 0u);
  EXPECT_NE(ha, hb);
  void* p = nullptr;
  ASSERT_EQ(ANC1_ConvertAlias(ha, &p), 0);
  EXPECT_EQ(p, &a);
  EXPECT_EQ(ANC1_ReleaseAlias(ha), 0);
  EXPECT_NE(ANC1_ConvertAlias(ha, &p), 0);
  EXPECT_EQ(p, nullptr);
  EXPECT_NE(ANC1_ReleaseAlias(ha), 0);
  // 0 is never handed out, so it never converts.
  EXPECT_NE(ANC1_ConvertAlias(0, &p), 0);
  EXPECT_NE(ANC1_ReserveAlias(nullptr, &a), 0);
  ANC1_ReleaseAlias(hb);
}

TEST(Alias, ReleasedNumbersAreNotReusedSoon) {
  std::set<uint32_t> released;
  // Each number is released at once and must not come back within 20000 reservations, because the
  // table counts upward past released numbers.
  for (int i = 0; i < 20000; ++i) {
    uint32_t h = 0;
    ASSERT_EQ(ANC1_ReserveAlias(&h, &released), 0);
    ASSERT_EQ(released.count(h), 0u) << "handle " << h << " came back after " << i;
    ANC1_ReleaseAlias(h);
    released.insert(h);
  }
}

std::atomic<int> g_destroyed{0};
std::atomic<void*> g_destroyedObject{nullptr};
void DestroyRequest(void* object) {
  ++g_destroyed;
  g_destroyedObject = object;
}

TEST(Resource, DestroyWaitsForTheLastUse) {
  RES1_Class cls = 0, other = 0;
  // The last argument is the name's length, 11 for "VXRPCSource".
  ASSERT_EQ(RES1_Register(&cls, DestroyRequest, "VXRPCSource", 11), 0);
  ASSERT_EQ(RES1_Register(&other, nullptr, "Other", 5), 0);
  int request = 0;
  uint32_t h = 0;
  ASSERT_EQ(RES1_Create(&h, cls, 0, &request), 0);
  EXPECT_NE(h, 0u);
  g_destroyed = 0;

  void* obj = nullptr;
  // A handle used with a class other than its own is refused.
  EXPECT_EQ(RES1_Use(h, other, &obj), RES1_WRONG_CLASS);
  std::atomic<bool> inUse{false}, workerDone{false};
  std::thread worker([&] {
    void* o = nullptr;
    ASSERT_EQ(RES1_Use(h, cls, &o), 0);
    EXPECT_EQ(o, &request);
    inUse = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    workerDone = true;
    RES1_Drop(h);
  });
  while (!inUse) std::this_thread::yield();

  // The export thread's end: mark destroyed, end the creation's use.
  EXPECT_EQ(RES1_Destroy(h), 0);
  // Once destroyed, the handle refuses a second destroy and new uses, and a refused use clears the
  // object pointer.
  EXPECT_EQ(RES1_Destroy(h), RES1_DESTROYED);
  EXPECT_EQ(RES1_Use(h, cls, &obj), RES1_DESTROYED);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(RES1_Drop(h), 0);
  EXPECT_EQ(g_destroyed.load(), 0);  // the worker still uses it
  worker.join();
  EXPECT_TRUE(workerDone.load());
  // The worker's drop was the last use, so the destroy routine ran once, with the created object.
  EXPECT_EQ(g_destroyed.load(), 1);
  EXPECT_EQ(g_destroyedObject.load(), &request);
  // After that last drop the handle is gone, not just destroyed.
  EXPECT_EQ(RES1_Use(h, cls, &obj), RES1_NOT_FOUND);
  EXPECT_EQ(RES1_Drop(h), RES1_NOT_FOUND);
}

TEST(Resource, DestroyWithoutUsesRunsAtOnceAndDropNeverGoesBelowZero) {
  RES1_Class cls = 0;
  ASSERT_EQ(RES1_Register(&cls, DestroyRequest, "C", 1), 0);
  int object = 0;
  uint32_t h = 0;
  ASSERT_EQ(RES1_Create(&h, cls, 0, &object), 0);
  EXPECT_EQ(RES1_Drop(h), 0);
  // Create's use was already dropped, so a second drop would go below zero and is refused.
  EXPECT_EQ(RES1_Drop(h), RES1_BAD_ARGUMENT);
  g_destroyed = 0;
  EXPECT_EQ(RES1_Destroy(h), 0);
  EXPECT_EQ(g_destroyed.load(), 1);
  // A class number that was never registered is not found.
  EXPECT_EQ(RES1_Create(&h, 9999, 0, &object), RES1_NOT_FOUND);
}

}  // namespace
