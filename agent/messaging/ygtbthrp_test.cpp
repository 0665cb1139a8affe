// The two thread pools.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/messaging/internal/ygtballoc.h"
#include "agent/messaging/ygtbthrp.h"
#include "agent/messaging/ygtbthrq.h"
#include "agent/messaging/ygtbthsp.h"

namespace {

using namespace std::chrono_literals;

// A gate tasks wait at until the test opens it, and a log of what ran, in order.
struct Board {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> ran;
  std::vector<std::string> started;
  std::vector<bool> open;

  explicit Board(size_t gates) : open(gates, false) {}
  void Open(size_t g) {
    std::lock_guard l(m);
    open[g] = true;
    cv.notify_all();
  }
  bool WaitStarted(size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 5s, [&] { return started.size() >= n; });
  }
  bool WaitRan(size_t n) {
    std::unique_lock l(m);
    return cv.wait_for(l, 5s, [&] { return ran.size() >= n; });
  }
};

struct Job {
  Board* board;
  std::string name;
  int gate;  // -1: none
};

void RunJob(void* p) {
  Job* j = static_cast<Job*>(p);
  std::unique_lock l(j->board->m);
  j->board->started.push_back(j->name);
  j->board->cv.notify_all();
  if (j->gate >= 0) j->board->cv.wait(l, [&] { return j->board->open[j->gate]; });
  j->board->ran.push_back(j->name);
  j->board->cv.notify_all();
}

TEST(SyncThreadPools, SingleThreadModeRunsOnTheCaller) {
  for (bool noStorage : {false, true}) {
    std::unique_ptr<agtbase::internal::ScopedAllocFailure> fail;
    if (noStorage) fail = std::make_unique<agtbase::internal::ScopedAllocFailure>("SyncThreadPool");
    SyncThreadPool pool(noStorage ? 3 : 0);
    std::thread::id ranOn;
    static std::thread::id* where;
    where = &ranOn;
    EXPECT_EQ(pool.Enqueue([](void*) { *where = std::this_thread::get_id(); }, nullptr, -1), 0);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(pool.DetermineAvailThread(-1), -3);
  }
}

TEST(SyncThreadPools, RequestThreadsRoundRobin) {
  SyncThreadPool pool(3);
  std::vector<int> got;
  for (int i = 0; i < 5; ++i) got.push_back(pool.DetermineRequestThread("node"));
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST(SyncThreadPools, WorkerChoiceAndOnDemandOvertaking) {
  Board board(8);
  SyncThreadPool pool(3);
  // Idle workers: -1 picks worker 0.
  EXPECT_EQ(pool.DetermineAvailThread(-1), 0);
  std::vector<std::unique_ptr<Job>> jobs;
  auto job = [&](const std::string& name, int gate) {
    jobs.push_back(std::make_unique<Job>(Job{&board, name, gate}));
    return jobs.back().get();
  };
  // Worker 0 busy with an empty queue: -1 picks worker 1.
  ASSERT_EQ(pool.Enqueue(RunJob, job("w0-busy", 0), 0), 0);
  ASSERT_TRUE(board.WaitStarted(1));
  pool.Lock();
  EXPECT_EQ(pool.DetermineAvailThread(-1), 1);
  pool.Unlock();
  ASSERT_EQ(pool.Enqueue(RunJob, job("w1-busy", 1), 1), 0);
  ASSERT_EQ(pool.Enqueue(RunJob, job("w2-busy", 2), 2), 0);
  ASSERT_TRUE(board.WaitStarted(3));
  // Queue lengths 2, 1, 1 with every worker busy.
  ASSERT_EQ(pool.Enqueue(RunJob, job("w0-a", -1), 0), 0);
  ASSERT_EQ(pool.Enqueue(RunJob, job("w0-b", -1), 0), 0);
  ASSERT_EQ(pool.Enqueue(RunJob, job("w1-a", 3), 1), 0);
  ASSERT_EQ(pool.Enqueue(RunJob, job("w2-a", 4), 2), 0);
  // The fewest queued requests win, the lower index on equal counts; on demand: the priority queue.
  pool.Lock();
  EXPECT_EQ(pool.DetermineAvailThread(-1), 1);
  EXPECT_EQ(pool.DetermineAvailThread(-2), -2);
  pool.Unlock();
  // An index outside the pool goes to the best worker (1) rather than past the array.
  ASSERT_EQ(pool.Enqueue(RunJob, job("outside", 5), 7), 0);
  ASSERT_EQ(pool.Enqueue(RunJob, job("on-demand", -1), -2), 0);
  // Worker 0 finishes first: it runs the on-demand request before its own two.
  board.Open(0);
  ASSERT_TRUE(board.WaitRan(4));
  {
    std::lock_guard l(board.m);
    EXPECT_EQ(board.ran, (std::vector<std::string>{"w0-busy", "on-demand", "w0-a", "w0-b"}));
  }
  for (int g = 1; g < 8; ++g) board.Open(g);
  ASSERT_TRUE(board.WaitRan(9));
  std::lock_guard l(board.m);
  // Worker 1 kept its order: its own two, then the request that missed the array.
  auto pos = [&](const char* n) { return std::find(board.ran.begin(), board.ran.end(), n) - board.ran.begin(); };
  EXPECT_LT(pos("w1-busy"), pos("w1-a"));
  EXPECT_LT(pos("w1-a"), pos("outside"));
}

TEST(SyncThreadPools, NoWakeUpIsLost) {
  // Each round hands one task to an idle worker and waits for it; a lost wake-up hangs here.
  SyncThreadPool pool(2);
  static std::atomic<int> done;
  done = 0;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(pool.Enqueue([](void*) { done.fetch_add(1); }, nullptr, i % 2), 0);
    for (int spin = 0; done.load() <= i; ++spin) {
      ASSERT_LT(spin, 5000000) << "task " << i << " never ran";
      std::this_thread::yield();
    }
  }
}

TEST(SyncThreadPools, DestructionFreesQueuedRequestsUnrun) {
  Board board(1);
  Job blocker{&board, "blocker", 0}, queued{&board, "queued", -1};
  std::thread opener;
  {
    SyncThreadPool pool(1);
    ASSERT_EQ(pool.Enqueue(RunJob, &blocker, 0), 0);
    ASSERT_TRUE(board.WaitStarted(1));
    ASSERT_EQ(pool.Enqueue(RunJob, &queued, 0), 0);
    opener = std::thread([&] {
      std::this_thread::sleep_for(50ms);
      board.Open(0);
    });
  }
  opener.join();
  EXPECT_EQ(board.ran, (std::vector<std::string>{"blocker"}));
}

// A derived pool whose destructor the test observes.
std::atomic<int> g_deleted{0};
class CountingPool : public ThreadPool {
 public:
  using ThreadPool::ThreadPool;
  ~CountingPool() override { g_deleted.fetch_add(1); }
};

TEST(ThreadPools, TasksRunOnWorkersAndStopDropsTheQueue) {
  Board board(1);
  g_deleted = 0;
  auto* pool = new CountingPool(2);
  EXPECT_EQ(pool->Workers(), 2);
  Job a{&board, "a", 0}, b{&board, "b", 0}, c{&board, "c", -1}, d{&board, "d", -1};
  ASSERT_EQ(pool->Enqueue(RunJob, &a), 0);
  ASSERT_EQ(pool->Enqueue(RunJob, &b), 0);
  ASSERT_TRUE(board.WaitStarted(2));
  ASSERT_EQ(pool->Enqueue(RunJob, &c), 0);
  ASSERT_EQ(pool->Enqueue(RunJob, &d), 0);
  pool->Stop();  // c and d are dropped unrun
  board.Open(0);
  for (int i = 0; i < 5000 && g_deleted == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(g_deleted.load(), 1);  // the last worker deleted the pool, derived part included
  std::lock_guard l(board.m);
  EXPECT_EQ(board.ran.size(), 2u);
  EXPECT_EQ(std::count(board.ran.begin(), board.ran.end(), "c"), 0);
}

TEST(ThreadPools, SingleThreadModeWithoutStorage) {
  agtbase::internal::ScopedAllocFailure fail("ThreadPool");
  ThreadPool pool(4);
  EXPECT_EQ(pool.Workers(), 0);
  static int ran;
  ran = 0;
  EXPECT_EQ(pool.Enqueue([](void*) { ++ran; }, nullptr), 0);
  EXPECT_EQ(ran, 1);
}

TEST(ThreadPools, NoTaskRecordIsReported) {
  g_deleted = 0;
  auto* pool = new CountingPool(1);
  std::vector<ThreadTask*> held;
  {
    agtbase::internal::ScopedAllocFailure fail("MemPool");
    while (ThreadTask* t = new ThreadTask(nullptr, nullptr)) held.push_back(t);
    EXPECT_EQ(pool->Enqueue([](void*) {}, nullptr), 0x21020002);
  }
  for (ThreadTask* t : held) delete t;
  pool->Stop();  // the worker deletes it
  for (int i = 0; i < 5000 && g_deleted == 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(g_deleted.load(), 1);
}

}  // namespace
