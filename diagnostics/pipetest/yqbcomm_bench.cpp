// Requests per second through YQBCOMM on each transport, against the collector double in
// another process, with 1-row and 1,000-row replies (100-byte rows), beside a plain Unix-socket
// exchange of the same bytes (connect, request, reply) in the same program.
// Goal: each transport at least half of the plain exchange's rate.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/pipetest/pipe_exchange.h"
#include "diagnostics/pipetest/pipe_prims.h"
#include "diagnostics/pipetest/shm_area.h"
#include "diagnostics/pipetest/yqbcomm.h"
#include "platform/named_pipe.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// Size of every plain-socket request; the server reads exactly this many bytes before it replies.
constexpr size_t kRequestBytes = 32;
// Width of each row in the plain exchange's reply.
constexpr size_t kRowBytes = 100;

// Forks and execs the collector double with its journal path, then polls the journal every 2 ms,
// up to 2000 times (about 4 s), for its ready line; the pid is returned even if ready never
// appears.
pid_t StartDouble(const std::filesystem::path& journal) {
  const std::string program = vxtest::ProgramPath("colldouble").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), "colldouble", journal.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 2000 && vxtest::ReadFile(journal).find("ready\n") == std::string::npos; ++i) ::usleep(2000);
  return pid;
}

// Sends SIGTERM and reaps the child so it does not outlive the benchmark.
void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// One body for both transports: useShm is the COLL_USESHM value, so "1" selects shared memory and
// "0" named pipes.
void Transport(benchmark::State& state, const char* useShm) {
  vxtest::TestRoot root;
  vxtest::TempDir dir;
  const int rows = static_cast<int>(state.range(0));
  // A server id distinct per transport and per process, for example "B1" followed by the pid, so
  // separate runs name separate objects.
  const std::string id = std::string("B") + useShm + std::to_string(::getpid());
  // The cursor name carries the wanted row count, for example "R1000", and each reply is checked
  // for exactly that many rows.
  const std::string cursor = "R" + std::to_string(rows);
  probe_mode = 1;
  // Both ends read the same settings from the environment, so they name the same objects.
  ::setenv("COLL_SERVERID", id.c_str(), 1);
  ::setenv("COLL_USESHM", useShm, 1);
  ::setenv("COLL_PREFIX_LOCAL", "C:\\tmp\\bench", 1);
  // Resets the cached settings before loading, so the values set above replace any left by an
  // earlier benchmark in this process.
  comm_settings() = CollSettings{};
  comm_load_settings();
  std::filesystem::create_directories(root.Drive('C') / "tmp" / "bench");
  pid_t collector = StartDouble(dir / "journal.txt");
  // Shared memory is set up on this side once the double has started; the pipe path instead waits,
  // up to 2000 tries, for the collector's pipe to become connectable.
  if (std::string(useShm) == "1") init_shm(id.c_str(), nullptr);
  if (std::string(useShm) == "0") {
    std::string os = std::string("\\\\.\\pipe\\") + make_pipe_name("col", nullptr);
    for (int i = 0; i < 2000 && !platform::WaitNamedPipe(os, 10); ++i) ::usleep(2000);
  }
  // init goes to the probe side of the channel, whose get requests fetch cursor data.
  auto* a = static_cast<ipc_anchor*>(YQBCOMM("init", nullptr, nullptr));
  for (auto _ : state) {
    auto* c = static_cast<curs_list*>(YQBCOMM("get", a, cursor.c_str()));
    // A missing reply or a wrong row count ends the loop with an error instead of timing a broken
    // exchange.
    if (!c || c->rows != rows) {
      state.SkipWithError("no rows");
      break;
    }
    benchmark::DoNotOptimize(c->data);
  }
  // Items are requests, so items per second is the request rate compared against the plain
  // exchange.
  state.SetItemsProcessed(state.iterations());
  // Teardown order: free the anchor, stop the double, then release shared memory, which is called
  // for both transports.
  YQBCOMM("term", a, nullptr);
  Stop(collector);
  release_shm();
}

void BM_SharedMemory(benchmark::State& state) { Transport(state, "1"); }
void BM_NamedPipes(benchmark::State& state) { Transport(state, "0"); }

// Loops over short reads; returns false on end of file or error, so a peer that closes early ends
// the exchange.
bool ReadAll(int fd, void* buffer, size_t n) {
  auto* p = static_cast<char*>(buffer);
  while (n > 0) {
    ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}
// Loops over short writes; returns false as soon as a write fails or writes nothing.
bool WriteAll(int fd, const void* buffer, size_t n) {
  auto* p = static_cast<const char*>(buffer);
  while (n > 0) {
    ssize_t put = ::write(fd, p, n);
    if (put <= 0) return false;
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

// The same bytes over one Unix-socket connection per request: request, header and rows.
void BM_PlainUnixSocket(benchmark::State& state) {
  vxtest::TempDir dir;
  const int rows = static_cast<int>(state.range(0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The socket path lies in the temporary directory; snprintf cuts it short if it exceeds
  // sun_path.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "plain.sock").c_str());
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 16);
  // The forked child serves forever on the inherited listener until Stop kills it.
  pid_t server = ::fork();
  if (server == 0) {
    // The reply is an 8-byte header of two int32 values (row count, row width) followed by rows of
    // 'r' bytes; 1000 rows make 100,008 bytes.
    std::vector<char> reply(8 + static_cast<size_t>(rows) * kRowBytes, 'r');
    const int32_t header[2] = {rows, static_cast<int32_t>(kRowBytes)};
    std::memcpy(reply.data(), header, 8);
    for (;;) {
      int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      char request[kRequestBytes];
      if (ReadAll(fd, request, sizeof request)) WriteAll(fd, reply.data(), reply.size());
      ::close(fd);
    }
  }
  ::close(listener);
  // The client reads exactly the number of bytes the server sends, so the header is never parsed.
  std::vector<char> reply(8 + static_cast<size_t>(rows) * kRowBytes);
  char request[kRequestBytes] = "R1000";
  for (auto _ : state) {
    // A new connection per request, so connect and close are part of each iteration's time.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !WriteAll(fd, request, sizeof request) || !ReadAll(fd, reply.data(), reply.size())) {
      state.SkipWithError("exchange failed");
      ::close(fd);
      break;
    }
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations());
  Stop(server);
}

// Real time is measured because the work happens partly in another process, which this process's
// CPU time would not show.
BENCHMARK(BM_PlainUnixSocket)->Arg(1)->Arg(1000)->UseRealTime();
BENCHMARK(BM_SharedMemory)->Arg(1)->Arg(1000)->UseRealTime();
BENCHMARK(BM_NamedPipes)->Arg(1)->Arg(1000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
