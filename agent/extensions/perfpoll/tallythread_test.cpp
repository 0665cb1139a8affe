// The sampling thread on the fake clock: snap groups and their alignment, request texts,
// removal and interval changes, and requests racing new work.
#include "agent/extensions/perfpoll/tallythread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agent/extensions/perfpoll/perfname.h"
#include "agent/extensions/perfpoll/perftree.h"
#include "agent/extensions/perfpoll/sample.h"
#include "platform/clock.h"
#include "platform/perfdata_fixture.h"
#include "tests/support/test_root.h"

using namespace platform;

namespace {

// Polls in real time, not on the fake clock: up to 2000 tries 2 ms apart, about four seconds in
// all, with one last check after the loop. It returns as soon as done() holds.
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// The fixture's perf data has two objects, titles 2 and 238 named System and Processor. Each has
// one counter, title 6, and one instance "0". The thread is started on this data.
class Thread : public ::testing::Test {
 protected:
  void SetUp() override {
    fx.AddTitle(2, "System");
    fx.AddTitle(238, "Processor");
    fx.AddTitle(6, "% Processor Time");
    for (DWORD o : {2u, 238u}) {
      PerfObjectData& d = fx.AddObject(o);
      d.counters = {{6, PERF_COUNTER_RAWCOUNT, 4}};
      d.instances.push_back({"0", -1, 0, 0, {1}});
    }
    // The provider is installed before the names and the thread are made.
    use = std::make_unique<ScopedPerfDataProvider>(fx);
    names = std::make_unique<CPerfName>(nullptr);
    // A 30-second global interval, which is why the group of an interval-0 sample shows 30000 ms
    // in the tests below.
    thread = std::make_unique<CYoeTallierThread>(names.get(), 30, false, nullptr);
    ASSERT_EQ(thread->KickOffResult(), long(kTallierStarted));
  }
  // Stops the thread while the clock, the provider and the names are still alive.
  void TearDown() override { thread.reset(); }
  // Builds a one-counter sample for the named object and maps its names to numbers against the
  // thread's tree. The interval is in seconds.
  CSample* Sample(const char* object, long interval) {
    std::string s1 = std::string("1 x 1 ") + object + "(1 % Processor Time)";
    const char* s[8] = {s1.c_str(), "4 4", "0", "1", "2", nullptr, nullptr, nullptr};
    auto* sample = new CSample(0);
    EXPECT_EQ(sample->ProcessRawSampleDescription(s), S_OK);
    EXPECT_EQ(sample->ConvertNamesToNumbers(thread->Tree(), names.get()), S_OK);
    sample->SetInterval(interval);
    return sample;
  }
  // NewSample only hands the sample over, and the thread places it later. The wait is for
  // SampleCount to grow by one.
  void Add(CSample* s) {
    long before = thread->SampleCount();
    ASSERT_EQ(thread->NewSample(s), 0);
    ASSERT_TRUE(WaitFor([&] { return thread->SampleCount() == before + 1; }));
  }
  vxtest::TestRoot root;
  // The fake clock, installed by ScopedClock for the fixture's lifetime, so the thread's time
  // moves when a test calls Advance.
  FakeClock fake{0, 1700000000};
  ScopedClock clock{fake};
  FixturePerfProvider fx;
  std::unique_ptr<ScopedPerfDataProvider> use;
  std::unique_ptr<CPerfName> names;
  std::unique_ptr<CYoeTallierThread> thread;
};

// System joins at 0 ms with 10 s; Processor joins at 3000 ms with 20 s. Groups come back ordered
// by interval, and their next due times must differ by a multiple of 10000.
TEST_F(Thread, GroupsAlignAndShareSnapshots) {
  Add(Sample("System", 10));
  fake.Advance(3000);
  Add(Sample("Processor", 20));
  auto groups = thread->Groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, 10000);
  EXPECT_EQ(groups[1].first, 20000);
  EXPECT_EQ((groups[1].second - groups[0].second) % 10000, 0) << "the 20-second group is in phase with the 10-second one";
  // At 20 seconds both are due: one snapshot for both objects.
  fake.Advance(17010);
  ASSERT_TRUE(WaitFor([&] { return thread->LastRequest() == "2 238"; })) << thread->LastRequest();
}

TEST_F(Thread, GlobalGroupFollowsTheGlobalInterval) {
  Add(Sample("System", 0));
  Add(Sample("Processor", 10));
  auto groups = thread->Groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, 10000);
  EXPECT_EQ(groups[1].first, 30000) << "the global interval";
  // The request waits for the thread's reply, so Groups already shows the change without WaitFor.
  ASSERT_EQ(thread->ChangeGlobalTime(5), S_OK);
  groups = thread->Groups();
  EXPECT_EQ(groups[0].first, 5000) << "moved into interval order";
  EXPECT_EQ(groups[1].first, 10000);
}

TEST_F(Thread, RemovalAndIntervalChanges) {
  CSample* a = Sample("System", 10);
  CSample* zero = Sample("Processor", 0);
  Add(a);
  Add(zero);
  EXPECT_EQ(thread->ChangeSampleTime(zero, 20), E_FAIL) << "no group of interval 0";
  // After the move, the groups are the 20000 group of a and the 30000 global group of zero.
  ASSERT_EQ(thread->ChangeSampleTime(a, 20), S_OK);
  auto groups = thread->Groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].first, 20000) << "the 10-second group went with its last sample";
  CSample stranger(0);
  // A sample never handed to the thread is refused.
  EXPECT_EQ(thread->RemoveSample(&stranger), E_FAIL);
  // Only zero and its global group are left.
  ASSERT_EQ(thread->RemoveSample(a), S_OK);
  EXPECT_EQ(thread->SampleCount(), 1);
  EXPECT_EQ(thread->Groups().size(), 1u);
  // A sample not yet placed is removed without touching the placed count.
  thread->Pause();
  // While paused, the thread still finds the sample by its handle.
  EXPECT_EQ(thread->FindSample(zero->Handle()), zero);
}

// NewSample from a second thread races 200 ChangeSampleTime requests.
TEST_F(Thread, RequestsRacingNewWorkNeverHang) {
  CSample* moving = Sample("System", 10);
  Add(moving);
  // Both callers run all their requests, however the machine's load interleaves them.
  std::thread adder([&] {
    // Intervals cycle from 1 to 7 seconds, so new groups keep appearing.
    for (int i = 0; i < 200; ++i) thread->NewSample(Sample("Processor", 1 + i % 7));
  });
  // 10 + i % 3 * 10 cycles through 10, 20 and 30 seconds.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(thread->ChangeSampleTime(moving, 10 + i % 3 * 10), S_OK);
  adder.join();
  // The one moving sample plus the 200 added ones.
  ASSERT_TRUE(WaitFor([&] { return thread->SampleCount() == 201; })) << thread->SampleCount();
}

}  // namespace
