// The shared-memory transport end to end: this process is the requester, the collector double
// runs in another process on the same areas.
#include "diagnostics/pipetest/shm_exchange.h"

#include "diagnostics/collector/collector.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/pipetest/pipe_exchange.h"
#include "diagnostics/pipetest/pipe_prims.h"
#include "diagnostics/pipetest/shm_area.h"
#include "diagnostics/pipetest/yqbcomm.h"
#include "platform/clock.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// Splits on '\n' without adding an empty last element: "ready\nA|x\n" gives {"ready", "A|x"}, and
// an empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// A collector double in another process, serving the areas of `id` until it is stopped.
class CollectorDouble {
 public:
  // Forks and execs colldouble with the journal path, after setting COLL_SERVERID to the id and
  // COLL_USESHM to 1 in the child; the child exits with 127 if exec fails.
  CollectorDouble(const std::string& id, const std::filesystem::path& journal) : m_journal(journal) {
    const std::string program = vxtest::ProgramPath("colldouble").string();
    m_pid = ::fork();
    if (m_pid == 0) {
      ::setenv("COLL_SERVERID", id.c_str(), 1);
      ::setenv("COLL_USESHM", "1", 1);
      ::execl(program.c_str(), "colldouble", journal.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Polls the journal every 5 ms, up to 1000 times (about 5 seconds), for the double's "ready"
    // line, and goes on even if the line never appears.
    for (int i = 0; i < 1000 && vxtest::ReadFile(journal).find("ready\n") == std::string::npos; ++i) ::usleep(5000);
  }
  // Stops the double with SIGTERM and reaps it, so no child outlives its test.
  ~CollectorDouble() {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
  // The requests it took, one "cursor|unique|params..." line each.
  std::vector<std::string> Requests() const {
    std::vector<std::string> all = Lines(vxtest::ReadFile(m_journal));
    // The leading "ready" line is dropped, so the first element is the first request taken.
    if (!all.empty() && all.front() == "ready") all.erase(all.begin());
    return all;
  }

 private:
  std::filesystem::path m_journal;
  pid_t m_pid = 0;
};

void UseShm(const std::string& id) {
  // The settings point into `id`'s buffer, so `id` must stay alive and unchanged while the
  // settings are in use.
  comm_settings().server_id = const_cast<char*>(id.c_str());
  comm_settings().use_shm = const_cast<char*>("1");
  comm_settings().prefix_local = const_cast<char*>("C:\\tmp\\sys");
}

class ShmTransport : public ::testing::Test {
 protected:
  // probe_mode is set once for the whole suite, before any test opens areas.
  static void SetUpTestSuite() { probe_mode = 1; }
  // The id is unique per test and process. The collector double starts on it before this process
  // calls init_shm and creates the anchor, so both sides work on the same areas.
  void SetUp() override {
    if (!vxtest::HaveProgram("colldouble")) GTEST_SKIP() << "colldouble was not built";
    id = "S" + std::to_string(::getpid()) + "_" + std::to_string(++s_round);
    UseShm(id);
    collector = std::make_unique<CollectorDouble>(id, dir / "journal.txt");
    ASSERT_EQ(init_shm(id.c_str(), nullptr), 0);
    anchor = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
    ASSERT_NE(anchor, nullptr);
  }
  // The anchor is freed before the double is stopped and the areas are released.
  void TearDown() override {
    YQBCOMM("term", anchor, nullptr);
    collector.reset();
    release_shm();
  }
  curs_list* Get(const char* cursors) { return static_cast<curs_list*>(YQBCOMM("get", anchor, cursors)); }

  vxtest::TestRoot root;
  vxtest::TempDir dir;
  std::string id;
  std::unique_ptr<CollectorDouble> collector;
  ipc_anchor* anchor = nullptr;
  static inline int s_round = 0;
};

// The same anchor serves three gets in a row. Each get leaves one journal line, and the third line
// begins with "CPU|" and the unique name the last get stored in anchor->unique.
TEST_F(ShmTransport, OneCursorAndRepeatedGetsOnOneAnchor) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    curs_list* c = Get("CPU");
    ASSERT_NE(c, nullptr) << anchor->message;
    EXPECT_EQ(anchor->status, 0);
    EXPECT_STREQ(c->name, "CPU");
    ASSERT_EQ(c->rows, 3);
    ASSERT_EQ(c->len, 5);
    // The double answered "CPU" with 3 rows of 5 bytes, the name repeated: 3 × 5 = 15 bytes.
    EXPECT_EQ(std::string(c->data, 15), "CPUCPUCPUCPUCPU");
    EXPECT_EQ(c->next, nullptr);
  }
  std::vector<std::string> taken = collector->Requests();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[2].substr(0, 4 + std::string(anchor->unique).size()), std::string("CPU|") + anchor->unique);
}

TEST_F(ShmTransport, SeveralCursorsEachGetTheirOwnRows) {
  // Three cursors on one call each receive rows for their own request: "A" gets 3 rows, "BB" gets
  // 3 rows and "EMPTY" gets none. The journal keeps the order of the cursor list.
  curs_list* c = Get("A,BB,EMPTY");
  ASSERT_NE(c, nullptr) << anchor->message;
  EXPECT_EQ(anchor->status, 0);
  EXPECT_STREQ(c->name, "A");
  ASSERT_EQ(c->rows, 3);
  EXPECT_EQ(std::string(c->data, 15), std::string(15, 'A'));
  ASSERT_NE(c->next, nullptr);
  EXPECT_STREQ(c->next->name, "BB");
  ASSERT_EQ(c->next->rows, 3);
  EXPECT_EQ(std::string(c->next->data, 4), "BBBB");
  ASSERT_NE(c->next->next, nullptr);
  EXPECT_EQ(c->next->next->rows, 0);
  std::vector<std::string> taken = collector->Requests();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].substr(0, 2), "A|");
  EXPECT_EQ(taken[1].substr(0, 3), "BB|");
  EXPECT_EQ(taken[2].substr(0, 6), "EMPTY|");
}

TEST_F(ShmTransport, LargeResultsCrossInBlocks) {
  curs_list* c = Get("BIG");
  ASSERT_NE(c, nullptr) << anchor->message;
  ASSERT_EQ(c->rows, 250);
  ASSERT_EQ(c->len, 1000);
  bool whole = true;
  // 250 × 1000 = 250000 bytes must repeat "BIG" with no gap or shift where one block ends and the
  // next begins.
  for (size_t i = 0; i < 250000; ++i) whole = whole && c->data[i] == "BIG"[i % 3];
  EXPECT_TRUE(whole);
}

TEST_F(ShmTransport, ParametersGoWithANewCursorListOnly) {
  char p1[] = "p1";
  // The parameter goes with the first get, which builds the list anew, and not with the second,
  // which reuses it; params[0] is cleared afterwards because p1 lives on this stack.
  anchor->params[0] = p1;
  ASSERT_NE(Get("CPU"), nullptr) << anchor->message;
  ASSERT_NE(Get("CPU"), nullptr) << anchor->message;
  std::vector<std::string> taken = collector->Requests();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_NE(taken[0].find("|p1"), std::string::npos) << taken[0];
  EXPECT_EQ(taken[1].find("|p1"), std::string::npos) << taken[1];
  anchor->params[0] = nullptr;
}

TEST_F(ShmTransport, CallersOnSeveralThreadsTakeTurns) {
  std::atomic<int> served{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i)
    callers.emplace_back([&] {
      // Three threads share one anchor; every call must be served, and comm_busy must be back at 0
      // once all have returned.
      if (YQBCOMM("get", anchor, "CPU")) ++served;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(served.load(), 3);
  EXPECT_EQ(comm_busy.load(), 0);
}

TEST(ShmWithoutCollector, TheRequesterTimesOutWithStatus20) {
  vxtest::TestRoot root;
  probe_mode = 1;
  const std::string id = "N" + std::to_string(::getpid());
  UseShm(id);
  ASSERT_EQ(init_shm(id.c_str(), nullptr), 0);
  // With no collector running, the requests are never taken. Each get must spend at least
  // comm_wait_seconds on the fake clock before it reports kStatusShmTimeout.
  platform::FakeClock fake(0, 1800000000);
  platform::ScopedClock use(fake);
  auto* a = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  // The first request is written, its rows never come; the second finds the area still full.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const uint64_t before = fake.NowMs();
    EXPECT_EQ(YQBCOMM("get", a, "CPU"), nullptr);
    EXPECT_EQ(a->status, kStatusShmTimeout);
    EXPECT_STREQ(a->message, "Share memory time out");
    EXPECT_GE(fake.NowMs() - before, comm_wait_seconds() * 1000u);
  }
  YQBCOMM("term", a, nullptr);
  release_shm();
}

TEST(ShmDispatch, TheSettingChoosesTheTransport) {
  vxtest::TestRoot root;
  probe_mode = 1;
  struct Case {
    const char* name;
    const char* use_shm;
    bool shm;
  };
  const std::vector<Case> cases = {
      {"unset", nullptr, true}, {"1", "1", true}, {"1 and more", "1yes", true}, {"0", "0", false}, {"2", "2", false},
  };
  const std::string id = "D" + std::to_string(::getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseShm(id);
    comm_settings().use_shm = const_cast<char*>(c.use_shm);
    EXPECT_EQ(comm_uses_shm(), c.shm);
    auto* a = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::string(a->coll_pipe_name) == kShmCollectorName, c.shm) << a->coll_pipe_name;
    YQBCOMM("term", a, nullptr);
  }
  // "shut" destroys the areas on shared memory only.
  UseShm(id);
  ASSERT_EQ(init_shm(id.c_str(), nullptr), 0);
  comm_settings().use_shm = const_cast<char*>("0");
  // With the pipes chosen, "shut" leaves the areas in place; after switching back to shared memory
  // it releases them, and an unknown function name returns nullptr.
  YQBCOMM("shut", nullptr, nullptr);
  EXPECT_NE(shm_request_area(), nullptr);
  comm_settings().use_shm = const_cast<char*>("1");
  YQBCOMM("shut", nullptr, nullptr);
  EXPECT_EQ(shm_request_area(), nullptr);
  EXPECT_EQ(YQBCOMM2("bogus", nullptr, nullptr), nullptr);
}

TEST(ShmCollectorSide, RowsThatCannotBeSentAreRefused) {
  vxtest::TestRoot root;
  auto* a = static_cast<ipc_anchor*>(YQBCOMM2("initc", nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->coll_pipe_name, "COL");
  EXPECT_STREQ(a->probe_pipe_name, "AGT");
  struct Case {
    const char* name;
    int32_t rows, len;
  };
  // Negative rows, and 2^20 × 2^20 bytes, which does not fit an int32, are both refused before
  // anything is sent.
  for (const Case& c : {Case{"negative rows", -1, 4}, Case{"overflowing size", 1 << 20, 1 << 20}}) {
    SCOPED_TRACE(c.name);
    auto* entry = static_cast<curs_list*>(coll_malloc(sizeof(curs_list), __FILE__, __LINE__, "entry"));
    std::memset(entry, 0, sizeof *entry);
    entry->rows = c.rows;
    entry->len = c.len;
    a->curs_list = entry;
    // A refused put returns the anchor's own list and sets kStatusShmError, so the test frees the
    // list itself.
    EXPECT_EQ(YQBCOMM2("put", a, nullptr), entry) << "the list stays with the anchor";
    EXPECT_EQ(a->status, kStatusShmError);
    release_curs_list(a->curs_list);
    a->curs_list = nullptr;
  }
  YQBCOMM2("term", a, nullptr);
  // A requester anchor cannot put.
  auto* p = static_cast<ipc_anchor*>(YQBCOMM2("init", nullptr, nullptr));
  // A requester anchor cannot put: the call sets kStatusPipeRead with its own message.
  YQBCOMM2("put", p, nullptr);
  EXPECT_EQ(p->status, kStatusPipeRead);
  EXPECT_STREQ(p->message, "Invalid request type for probe.");
  YQBCOMM2("term", p, nullptr);
}

}  // namespace
