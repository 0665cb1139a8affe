// Calls on loopback against a plain TCP echo of the same bytes: round trips per second of
// a small call, and MB/s of a call that carries 1 MB each way.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>
#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"

using namespace ynw::internal;

namespace {

// Echo server: each message is a 4-byte length and that many bytes; it sends them back.
class EchoServer {
 public:
  // Port 0 from the zeroed address lets the kernel pick a free loopback port, which getsockname
  // reads back into m_port. The accept thread starts a detached thread for each connection. That
  // thread reads a 4-byte length in native byte order, then that many bytes, and writes both back.
  // It stops when a read or write fails or the peer closes.
  EchoServer() {
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t sl = sizeof sin;
    bind(m_fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    listen(m_fd, 8);
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sin), &sl);
    m_port = ntohs(sin.sin_port);
    // The loop ends only when accept fails, which the destructor brings about by shutting down and
    // closing m_fd.
    m_thread = std::thread([this] {
      for (;;) {
        int c = accept(m_fd, nullptr, nullptr);
        if (c < 0) return;
        SetNoDelay(c);
        std::thread([c] {
          std::vector<uint8_t> buf;
          for (;;) {
            uint32_t n;
            if (ReadFull(c, &n, 4) != ReadResult::kOk) break;
            // buf lives as long as the connection, so resize allocates only when a message is
            // longer than any before it.
            buf.resize(n);
            if (ReadFull(c, buf.data(), n) != ReadResult::kOk) break;
            // The length goes back first and the body after it, in one gather write, so the client
            // reads them in the order it sent them.
            iovec iov[2] = {{&n, 4}, {buf.data(), n}};
            if (!WriteAll(c, iov, 2)) break;
          }
          close(c);
        }).detach();
      }
    });
  }
  ~EchoServer() {
    // Shutting down the listen socket wakes the accept blocked in m_thread, so the join below
    // returns.
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    m_thread.join();
  }
  uint16_t port() const { return m_port; }

 private:
  int m_fd;
  uint16_t m_port;
  std::thread m_thread;
};

// W builds this once. It registers the test server, binds a handle on the in-process listener's
// first address, then starts the echo server and connects one client socket to it, so each
// benchmark reuses a connection already open.
struct World {
  World() {
    uint32_t st;
    ynwtest::RegisterServer(&st);
    listener = new ynwtest::InProcessListener;
    // at(0) throws if the listener reports no address.
    const auto& a = listener->addresses().at(0);
    rpc__bind(&uuid__nil, &a.addr, a.len, &binding, &st);
    echo = new EchoServer;
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(echo->port());
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    echoFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    connect(echoFd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
    SetNoDelay(echoFd);
  }
  ynwtest::InProcessListener* listener;
  EchoServer* echo;
  handle_t binding = nullptr;
  int echoFd = -1;
};

World& W() {
  static World* w = new World;  // left to process end: the listener threads outlive main's benchmarks
  return *w;
}

// The bytes a small call puts on the wire: the packet header and the Sum body.
constexpr uint32_t kSmallCallBytes = static_cast<uint32_t>(kHeaderSize) + 16;

// Sends the whole buffer with its length and reads the echo back into the same buffer. For the
// small case that is 4 + kSmallCallBytes bytes each way.
void EchoRoundTrip(int fd, std::vector<uint8_t>& buf) {
  uint32_t n = static_cast<uint32_t>(buf.size());
  iovec iov[2] = {{&n, 4}, {buf.data(), n}};
  WriteAll(fd, iov, 2);
  uint32_t back;
  ReadFull(fd, &back, 4);
  ReadFull(fd, buf.data(), back);
}

void BM_SmallCall(benchmark::State& state) {
  handle_t h = W().binding;
  for (auto _ : state) {
    int32_t sum = 0;
    // ynw_protect catches a raised fault, so a failed call returns here instead of unwinding out
    // of the timing loop.
    ynw_protect([&] { sum = ynwtest::Sum(h, {1, 2, 3}); });
    benchmark::DoNotOptimize(sum);
  }
  // kIsRate divides the iteration count by elapsed time, giving calls per second.
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
// Wall time is measured because most of each iteration is spent waiting on the server thread, not
// running on this one.
BENCHMARK(BM_SmallCall)->UseRealTime();

void BM_SmallTcpEcho(benchmark::State& state) {
  // The buffer is as large as the call's header plus body, so both benchmarks move about the same
  // bytes per round trip.
  std::vector<uint8_t> buf(kSmallCallBytes, 1);
  for (auto _ : state) EchoRoundTrip(W().echoFd, buf);
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SmallTcpEcho)->UseRealTime();

constexpr size_t kMB = 1 << 20;

void BM_OneMegabyteCall(benchmark::State& state) {
  handle_t h = W().binding;
  std::vector<uint8_t> data(kMB, 7), back;
  for (auto _ : state) {
    ynw_protect([&] { ynwtest::Blob(h, data, &back); });  // back kept, as the echo keeps its buffer
    benchmark::DoNotOptimize(back.data());
  }
  // Only one direction's 1 MB is counted per iteration, although the data crosses the wire both
  // ways.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMB));
}
BENCHMARK(BM_OneMegabyteCall)->UseRealTime();

void BM_OneMegabyteTcpEcho(benchmark::State& state) {
  std::vector<uint8_t> buf(kMB, 7);
  for (auto _ : state) EchoRoundTrip(W().echoFd, buf);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMB));
}
BENCHMARK(BM_OneMegabyteTcpEcho)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
