/*
 * Exercises the pipe transport end to end. Forked child processes act as collectors through
 * YQBCOMM "initc", "get" and "put", while the test process opens a requester with "init" and asks
 * for cursors with "get". Fill fixes the rows a collector answers, so each check on rows, lengths
 * and bytes can be worked out from a cursor name. AwaitCollector must run after the fork and
 * before the first request. Reap turns the child's exit code into the number of requests it
 * served, or into the status of a refused one.
 */
#include "diagnostics/pipetest/pipe_exchange.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "diagnostics/pipetest/pipe_prims.h"
#include "diagnostics/pipetest/yqbcomm.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/named_pipe.h"
#include "tests/support/test_root.h"

namespace {

// The rows a collector answers for a cursor: EMPTY has none, BIG 250 rows of 1000 bytes,
// any other name three rows of five bytes that spell it.
void Fill(curs_list* c) {
  // EMPTY returns with rows and data untouched, so the requester gets an entry with no rows.
  std::string name = c->name;
  if (name == "EMPTY") return;
  c->len = name == "BIG" ? 1000 : 5;
  c->rows = name == "BIG" ? 250 : 3;
  // Worked size: BIG gives 250 * 1000 = 250000 bytes and any other name 3 * 5 = 15. The bytes
  // repeat the name, so A fills fifteen A's.
  size_t bytes = static_cast<size_t>(c->rows) * static_cast<size_t>(c->len);
  c->data = static_cast<char*>(coll_malloc(bytes, __FILE__, __LINE__, "rows"));
  for (size_t i = 0; i < bytes; ++i) c->data[i] = name[i % name.size()];
}

// A collector in another process that serves `requests` requests, then ends; its exit code
// counts the requests it took.
pid_t StartCollector(int requests) {
  // The parent gets the child's pid back at once; only the child goes on to serve.
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  auto* a = static_cast<ipc_anchor*>(YQBCOMM("initc", nullptr, nullptr));
  if (!a) ::_exit(100);
  int taken = 0;
  // A null get does not count as taken. Up to five such misses beyond `requests` are allowed
  // before the loop gives up, so the child always ends.
  for (int tries = 0; taken < requests && tries < requests + 5; ++tries) {
    auto* c = static_cast<curs_list*>(YQBCOMM("get", a, nullptr));
    if (!c) continue;
    ++taken;
    for (curs_list* e = c; e; e = e->next) Fill(e);
    // put sends back the list that get returned, after Fill has written rows into each entry.
    YQBCOMM("put", a, nullptr);
  }
  YQBCOMM("term", a, nullptr);
  ::_exit(taken);
}

// Waits until the collector pipe exists: a requester that finds none gives up at once.
void AwaitCollector() {
  // Stops as soon as the pipe answers, or when the error is anything but file-not-found (a busy
  // pipe, for instance). Otherwise it retries up to 2000 times, 2 ms apart.
  std::string os = std::string("\\\\.\\pipe\\") + make_pipe_name("col", nullptr);
  for (int i = 0; i < 2000 && !platform::WaitNamedPipe(os, 10) && GetLastError() == ERROR_FILE_NOT_FOUND; ++i)
    ::usleep(2000);
}

int Reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal reads as -1, which no test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PipeTransport : public ::testing::Test {
 protected:
  void SetUp() override {
    // "0" picks the pipe transport over shared memory. The pid in the server id gives each test
    // program its own pipe names.
    comm_settings().use_shm = const_cast<char*>("0");
    id = "T" + std::to_string(::getpid());
    comm_settings().server_id = id.data();
    comm_settings().prefix_local = const_cast<char*>("C:\\tmp\\sys");
    comm_settings().version = const_cast<char*>("yqb");
    comm_settings().host_name = const_cast<char*>("HOSTA");
  }
  vxtest::TestRoot root;
  std::string id;
};

TEST_F(PipeTransport, NamesFollowTheSettings) {
  CollSettings saved = comm_settings();
  // The names are built once per process; this test runs them first in its own program.
  EXPECT_EQ(std::string(make_pipe_name("col", nullptr)), "C:\\tmp\\sys\\col_" + id + "_yqb_pipe");
  // With the counter reset, the next requester name carries sequence 0001.
  reset_pipe_counter();
  std::string probe = make_pipe_name("agt", nullptr);
  const std::string stem = "C:\\tmp\\sys\\prb_" + id + "_yqb_HOSTA_";
  EXPECT_EQ(probe.substr(0, stem.size()), stem);
  // The 18 characters after the host are an 8-digit time stamp, an underscore, the 4-digit counter
  // and "_pipe" (8 + 1 + 4 + 5).
  EXPECT_EQ(probe.size(), stem.size() + 18);  // ddhhmmss_0001_pipe
  EXPECT_EQ(probe.substr(probe.size() - 10), "_0001_pipe");
  EXPECT_TRUE(valid_requester_name(probe.c_str(), "C:\\tmp\\sys"));
  // Restored so later tests in the same process see the fixture's settings.
  comm_settings() = saved;
}

TEST_F(PipeTransport, RequesterGetsRowsFromACollectorInAnotherProcess) {
  // Six requests follow: two rounds of "A,BB", then EMPTY, then BIG. The child's exit code must
  // count all six.
  pid_t collector = StartCollector(6);
  AwaitCollector();
  auto* a = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  for (int round = 0; round < 2; ++round) {
    // One request carries both names, and the answer is one list with an entry per cursor in the
    // order given.
    auto* c = static_cast<curs_list*>(YQBCOMM("get", a, "A,BB"));
    ASSERT_NE(c, nullptr) << a->message;
    EXPECT_EQ(a->status, 0);
    EXPECT_STREQ(c->name, "A");
    ASSERT_EQ(c->rows, 3);
    // A has 3 rows of 5 bytes, so 15 bytes that all read A.
    EXPECT_EQ(std::string(c->data, 15), std::string(15, 'A'));
    ASSERT_NE(c->next, nullptr);
    EXPECT_STREQ(c->next->name, "BB");
    EXPECT_EQ(std::string(c->next->data, 4), "BBBB");
    EXPECT_EQ(c->next->next, nullptr);
  }
  auto* e = static_cast<curs_list*>(YQBCOMM("get", a, "EMPTY"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->rows, 0);
  EXPECT_EQ(e->data, nullptr);
  auto* b = static_cast<curs_list*>(YQBCOMM("get", a, "BIG"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->rows, 250);
  EXPECT_EQ(b->len, 1000);
  // The last of 250000 bytes is at index 249999, and 249999 % 3 = 0, so it holds the B of "BIG".
  EXPECT_EQ(b->data[249999], "BIG"[249999 % 3]);
  YQBCOMM("term", a, nullptr);
  EXPECT_EQ(Reap(collector), 6);
}

TEST_F(PipeTransport, CallsFromSeveralThreadsTakeTurns) {
  // Three threads share one anchor, and each call waits for the one in progress. All three must
  // succeed and leave the busy flag at zero.
  pid_t collector = StartCollector(3);
  AwaitCollector();
  auto* a = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  std::atomic<int> served{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 3; ++i)
    callers.emplace_back([&] {
      if (YQBCOMM("get", a, "CPU")) ++served;
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(served.load(), 3);
  // Zero here shows that no call left the channel marked busy.
  EXPECT_EQ(comm_busy.load(), 0);
  YQBCOMM("term", a, nullptr);
  EXPECT_EQ(Reap(collector), 3);
}

TEST_F(PipeTransport, NoCollectorLeavesStatus3) {
  auto* a = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
  ASSERT_NE(a, nullptr);
  // With no collector pipe the open fails at once. The call returns null, and the anchor carries
  // status 3 with an open error message.
  EXPECT_EQ(YQBCOMM("get", a, "CPU"), nullptr);
  EXPECT_EQ(a->status, 3);
  EXPECT_NE(std::string(a->message).find("Open Pipe error"), std::string::npos);
  YQBCOMM("term", a, nullptr);
}

TEST_F(PipeTransport, CollectorRefusesHostileRequests) {
  // A message starts with a 2-byte total length and a 2-byte cursor-name length, then the cursor
  // name, the requester path with its NUL, and parameters. This requester is 17 bytes with its
  // NUL.
  const std::string requester = std::string("C:\\tmp\\sys\\prb_x") + '\0';
  // Worked size: 2 + 2 + 1 name byte + 17 requester + 276 parameter + 3 NUL bytes = 301, the same
  // as the total field. With 275 parameter bytes the total is 300.
  auto sized = [&](int16_t total, size_t param) {
    std::string r("\0\0\x01\x00" "A", 5);
    std::memcpy(r.data(), &total, 2);
    return r + requester + std::string(param, 'p') + std::string(3, '\0');
  };
  // The exit code of the collector: the status of a refused request, 1 for one taken.
  struct Row {
    const char* name;
    std::string bytes;
    // A rejected requester path or cursor name ends with status 4. A total over 300 ends with no
    // list and status 0; a total of 300 yields a list, reported as 1.
    int code;
  } rows[] = {
      {"requester path of the peer's choice", std::string("\x12\x00\x01\x00" "A/etc/passwd\0\0\0", 18), 4},
      {"requester without its NUL", std::string("\x0a\x00\x01\x00" "Aprb_a", 10), 4},
      {"cursor name of 9", std::string("\x13\x00\x09\x00" "ABCDEFGHIprb_a\0\0\0", 19), 4},
      {"total 301 is refused unread", sized(301, 276), 0},
      {"total 300 is taken", sized(300, 275), 1},
  };
  for (const Row& r : rows) {
    // Each case gets its own collector process, so one refused request cannot affect the next.
    pid_t pid = ::fork();
    if (pid == 0) {
      auto* a = static_cast<ipc_anchor*>(YQBCOMM("initc", nullptr, nullptr));
      if (!a) ::_exit(100);
      auto* c = YQBCOMM("get", a, nullptr);
      int code = c ? 1 : a->status;
      YQBCOMM("term", a, nullptr);
      ::_exit(code);
    }
    std::string os = std::string("\\\\.\\pipe\\") + make_pipe_name("col", nullptr);
    HANDLE h = INVALID_HANDLE_VALUE;
    // The raw client open retries up to 2000 times, 2 ms apart, until the forked collector has
    // created its pipe.
    for (int i = 0; i < 2000 && h == INVALID_HANDLE_VALUE; ++i) {
      h = platform::CreateFile(os, GENERIC_READ | GENERIC_WRITE, 0, nullptr, platform::PIPE_OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) ::usleep(2000);
    }
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << r.name;
    DWORD n = 0;
    platform::WriteFile(h, r.bytes.data(), static_cast<DWORD>(r.bytes.size()), &n, nullptr);
    // Closing right after the write leaves the collector only the bytes given.
    platform::CloseHandle(h);
    EXPECT_EQ(Reap(pid), r.code) << r.name;
  }
}

TEST_F(PipeTransport, DispatcherRoutesEachCode) {
  // An unknown code and a term without an anchor both return null.
  EXPECT_EQ(YQBCOMM("fetch", nullptr, nullptr), nullptr);
  EXPECT_EQ(YQBCOMM("term", nullptr, nullptr), nullptr);
  ipc_anchor odd{};
  odd.type = 'X';
  // Uppercase GET still reaches the get handling, which rejects an anchor of type X with status 8;
  // put rejects the same anchor with status 4.
  EXPECT_EQ(YQBCOMM("GET", &odd, "CPU"), nullptr);
  EXPECT_EQ(odd.status, 8);
  EXPECT_STREQ(odd.message, "Invalid IPC anchor for get request.");
  EXPECT_EQ(YQBCOMM("put", &odd, nullptr), nullptr);
  EXPECT_EQ(odd.status, 4);
  EXPECT_STREQ(odd.message, "Invalid IPC anchor for put request.");
  EXPECT_EQ(comm_busy.load(), 0);
  struct Row {
    const char* value;
    bool shm;
  } rows[] = {{nullptr, true}, {"1", true}, {"1xyz", true}, {"0", false}, {"no", false}};
  // An unset value counts as shared memory, as do "1" and "1xyz"; "0" and "no" do not.
  for (const Row& r : rows) {
    comm_settings().use_shm = const_cast<char*>(r.value);
    EXPECT_EQ(comm_uses_shm(), r.shm) << (r.value ? r.value : "(unset)");
  }
}

TEST_F(PipeTransport, ShutDoesNotWaitForABusyChannel) {
  platform::FakeClock fake;
  platform::ScopedClock use(fake);
  // Marks a get as in progress. shut must return without waiting on it, which the fake clock shows
  // by staying at 0 ms, and must leave the flag as it was.
  comm_busy.store(kCommGet);
  EXPECT_EQ(YQBCOMM("shut", nullptr, nullptr), nullptr);
  EXPECT_EQ(fake.NowMs(), 0u);
  EXPECT_EQ(comm_busy.load(), kCommGet);
  // Cleared so later tests start with an idle channel.
  comm_busy.store(0);
}

}  // namespace
