/*
 * Tests the fault regions: a raise deep inside a call unwinds to the nearest PFM1_PROTECT region,
 * running destructors on the way, and hands its code to the PFM1_RECOVER block. The tests check
 * the per-thread anchor's frame chain and depth before, during and after each region, including
 * nested regions, frames pushed and dropped by hand, and one anchor per thread.
 */
#include "runtime/yrs/pfm1.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// Counts Guard destructions, so a test can see that a raise unwound Deep's frame.
int g_destroyed = 0;
struct Guard {
  ~Guard() { ++g_destroyed; }
};

// Raises with a live Guard on the stack, so recovery is reached only by unwinding through it.
void Deep(unsigned code) {
  Guard g;
  PFM1__Raise(PFM1_Thread(), code);
}

// Status stays 0 only if neither the body's end nor recovery ran; recovery overwrites it with the
// raised code.
unsigned Region(unsigned code) {
  unsigned status = 0;
  PFM1_PROTECT {
    Deep(code);
    status = 99;  // never reached
  }
  PFM1_RECOVER(raised) {
    status = raised;
  }
  PFM1_END_PROTECT;
  return status;
}

TEST(Fault, RegionReturnsTheRaisedStatusAndUnwinds) {
  g_destroyed = 0;
  EXPECT_EQ(Region(0x21020002u), 0x21020002u);
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(Region(0), PFM1_FOREIGN_FAULT);  // a raise always fails its region
  EXPECT_EQ(PFM1_Thread()->current, nullptr);
  EXPECT_EQ(PFM1_Thread()->depth, 0);
}

TEST(Fault, InnerRegionCatchesAndARaiseInRecoveryGoesOutward) {
  unsigned inner = 0;
  // The test expects yrs::Protect to open the outer region, so depth is 1 inside the lambda and
  // its result is the code that escaped from it.
  unsigned outer = yrs::Protect([&] {
    EXPECT_EQ(PFM1_Thread()->depth, 1);
    PFM1_PROTECT {
      EXPECT_EQ(PFM1_Thread()->depth, 2);
      EXPECT_EQ(PFM1_Thread()->current->marker, PFM1_FRAME_MARKER);
      PFM1__Raise(PFM1_Thread(), 5);
    }
    PFM1_RECOVER(code) {
      inner = code;
      EXPECT_EQ(PFM1_Thread()->depth, 1);  // the inner frame is gone before recovery runs
      PFM1__Raise(PFM1_Thread(), 6);
    }
    PFM1_END_PROTECT;
  });
  EXPECT_EQ(inner, 5u);
  EXPECT_EQ(outer, 6u);
  // An empty body is expected to return 0 and leave no frame behind.
  EXPECT_EQ(yrs::Protect([] {}), 0u);
  EXPECT_EQ(PFM1_Thread()->depth, 0);
}

TEST(Fault, OtherExceptionsFailTheRegionToo) {
  EXPECT_EQ(yrs::Protect([] { throw std::runtime_error("rpc"); }), PFM1_FOREIGN_FAULT);
}

TEST(Fault, DropFrameOfAnOuterFrameDropsTheInnerOnes) {
  PFM1_Anchor* a = PFM1_Thread();
  PFM1_Frame outer, inner;
  // Frames are pushed by hand here, so the test can drop them out of order.
  PFM1__PushFrame(a, &outer, __FILE__, __LINE__);
  PFM1__PushFrame(a, &inner, __FILE__, __LINE__);
  PFM1_Frame stranger{};
  PFM1__DropFrame(a, &stranger, __FILE__, __LINE__);  // not on the chain: nothing happens
  EXPECT_EQ(a->depth, 2);
  PFM1__DropFrame(a, &outer, __FILE__, __LINE__);
  EXPECT_EQ(a->current, nullptr);
  EXPECT_EQ(a->depth, 0);
  // The test expects a frame dropped along with its outer frame to have its marker cleared.
  EXPECT_EQ(inner.marker, 0u);
}

TEST(Fault, EachThreadHasItsOwnAnchor) {
  PFM1_Anchor* mine = PFM1_Thread();
  PFM1_Anchor* theirs = nullptr;
  // Joined before the comparison, so theirs has been set.
  std::thread([&] { theirs = PFM1_Thread(); }).join();
  EXPECT_NE(mine, theirs);
}

}  // namespace
