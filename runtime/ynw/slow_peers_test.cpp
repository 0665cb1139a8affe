// Peers that send slowly or never finish: the server cuts them, honest callers get through.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ynw/ndr.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"
#include "tests/support/scoped.h"

namespace {

constexpr int kSlowPeers = 300;  // more than the server once had room for

// True when the server has closed the connection (end of stream or reset) by `ms`.
bool ClosedWithin(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char b[64];
  ssize_t n = recv(fd, b, sizeof b, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

// One server for the program; the limits are read as each connection starts.
class SlowPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uint32_t st;
    ynwtest::RegisterServer(&st);
    ASSERT_EQ(st, 0u);
    listener = std::make_unique<ynwtest::InProcessListener>();
    ASSERT_FALSE(listener->addresses().empty());
  }
  static void TearDownTestSuite() { listener.reset(); }

  static const ynwtest::InProcessListener::Address& Server() { return listener->addresses()[0]; }

  // A third connect and send nothing, a third half a header, a third a header that
  // promises a body and sends ten bytes of it.
  static std::vector<int> ConnectStalled(int count) {
    ynw::internal::Header h;
    h.drep = YNWR1_NativeDrep();
    h.body_len = 4000;
    uint8_t head[ynw::internal::kHeaderSize + 10] = {};
    ynw::internal::EncodeHeader(h, head);
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
      uint32_t st;
      int fd = ynw::internal::ConnectTo(&Server().addr, Server().len, 5000, &st);
      EXPECT_GE(fd, 0) << i;
      if (fd < 0) break;
      size_t part = i % 3 == 0 ? 0 : i % 3 == 1 ? ynw::internal::kHeaderSize / 2 : sizeof head;
      if (part) {
        EXPECT_EQ(send(fd, head, part, MSG_NOSIGNAL), ssize_t(part));
      }
      fds.push_back(fd);
    }
    return fds;
  }

  static handle_t Bind() {
    handle_t h = nullptr;
    uint32_t st;
    rpc__bind(&uuid__nil, &Server().addr, Server().len, &h, &st);
    EXPECT_EQ(st, 0u);
    return h;
  }

  static std::unique_ptr<ynwtest::InProcessListener> listener;
};
std::unique_ptr<ynwtest::InProcessListener> SlowPeers::listener;

TEST_F(SlowPeers, HonestCallerGetsThroughWhileHundredsStall) {
  std::vector<int> slow = ConnectStalled(kSlowPeers);
  ASSERT_EQ(slow.size(), size_t(kSlowPeers));
  handle_t h = Bind();
  uint32_t st = ynw_protect([&] { EXPECT_EQ(ynwtest::Echo(h, {1, 2, 1.0f, 1.0, "honest"}).text, "HONEST"); });
  EXPECT_EQ(st, 0u) << std::hex << st;
  // Every stalled peer was still connected during the call.
  int open = 0;
  for (int fd : slow) open += !ClosedWithin(fd, 0);
  EXPECT_EQ(open, kSlowPeers);
  for (int fd : slow) close(fd);
  rpc__free_handle(h, &st);
}

TEST_F(SlowPeers, UnfinishedRequestsAndIdleConnectionsAreCut) {
  vxtest::ScopedEnv request("YNW_REQUEST_TIMEOUT", "0.3");
  vxtest::ScopedEnv idle("YNW_IDLE_TIMEOUT", "0.3");
  handle_t h = Bind();
  uint32_t st = ynw_protect([&] { EXPECT_EQ(ynwtest::Sum(h, {1, 2}), 3); });
  EXPECT_EQ(st, 0u) << std::hex << st;
  auto honestIdleFrom = std::chrono::steady_clock::now();

  std::vector<int> slow = ConnectStalled(60);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int cut = 0;
  for (int fd : slow) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    cut += ClosedWithin(fd, std::max(int(left.count()), 0));
    close(fd);
  }
  EXPECT_EQ(cut, 60);

  // The honest binding's connection went idle and was closed; its next call opens a new one.
  std::this_thread::sleep_until(honestIdleFrom + std::chrono::milliseconds(500));
  st = ynw_protect([&] { EXPECT_EQ(ynwtest::Sum(h, {1, 2, 3}), 6); });
  EXPECT_EQ(st, 0u) << std::hex << st;
  rpc__free_handle(h, &st);
}

}  // namespace
