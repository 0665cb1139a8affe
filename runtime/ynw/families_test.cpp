// Every family the runtime knows, in every call that takes one: ip.pipe (34) as much as ip.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"
#include "tests/support/scoped.h"

namespace {

// The port the exporter's ip.pipe address names.
constexpr uint16_t kIpPipeWellKnownPort = 4097;

// A loopback port nobody listens on right now.
uint16_t FreePort() {
  // Binding port 0 lets the kernel pick a port, which is read back before the socket closes. The
  // port is only known to be free at that moment.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t sl = sizeof sin;
  bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &sl);
  close(fd);
  return ntohs(sin.sin_port);
}

bool PortTaken(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  // SO_REUSEADDR keeps a port lingering after a closed connection from counting as taken; a failed
  // bind means a socket holds it.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(port);
  sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool taken = bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0;
  close(fd);
  return taken;
}

TEST(Families, EveryKnownFamilyInEveryCall) {
  struct Case {
    const char* name;
    uint16_t family;
  };
  // Each family goes through the same sequence of calls.
  for (const Case& c : {Case{"ip", socket__internet}, Case{"ip.pipe", socket__ip_pipe}}) {
    SCOPED_TRACE(c.name);
    uint32_t st;
    // Name to family; family_to_name below must give the same name back.
    EXPECT_EQ(socket__family_from_name(c.name, uint32_t(strlen(c.name)), &st), c.family);
    char name[socket__name_max];
    uint32_t nl = sizeof name;
    socket__family_to_name(c.family, name, &nl, &st);
    EXPECT_EQ(st, 0u);
    EXPECT_STREQ(name, c.name);
    EXPECT_NE(socket__valid_family(c.family, &st), 0);
    socket__net_addr_t net;
    socket__inq_my_netaddr(c.family, &net, &st);
    EXPECT_EQ(st, 0u);

    std::string text = std::string(c.name) + ":#127.0.0.1";
    socket__addr_t a;
    uint32_t len = sizeof a;
    socket__from_name(c.family, text.c_str(), uint32_t(text.size()), 0, &a, &len, &st);
    ASSERT_EQ(st, 0u);
    // Well-known port index 1 must resolve to port 1918 for both families.
    socket__set_wk_port(&a, &len, 1, &st);
    EXPECT_EQ(st, 0u);
    EXPECT_EQ(socket__inq_port(&a, len, &st), 1918u);

    // The family's slot of an interface's well-known port table.
    ASSERT_LT(c.family, socket__num_families);
    rpc__if_spec_t spec{};
    // A free port in the family's slot of the table; rpc__use_family_wk must put exactly that port
    // into the address.
    spec.port[c.family] = FreePort();
    len = sizeof a;
    rpc__use_family_wk(c.family, &spec, &a, &len, &st);
    EXPECT_EQ(st, 0u) << std::hex << st;
    EXPECT_EQ(socket__inq_port(&a, len, &st), spec.port[c.family]);
  }
  // A family past the table is refused, not read past its end.
  rpc__if_spec_t spec{};
  socket__addr_t a;
  uint32_t len = sizeof a, st;
  // An index equal to socket__num_families is one past the last slot.
  rpc__use_family_wk(uint16_t(socket__num_families), &spec, &a, &len, &st);
  EXPECT_EQ(st, ynw_s_no_wk_port);
}

// ip.pipe alone, as a host may be set up: the broker starts on that family's port and
// answers; a server serves on the interface's ip.pipe well-known port.
TEST(Families, IpPipeAloneServedByBrokerAndServer) {
  uint16_t brokerPort = FreePort();
  // Restricts the runtime to ip.pipe, with the broker on a freshly chosen port.
  vxtest::ScopedEnv families("YNW_FAMILIES", ("IP.PIPE PORT:" + std::to_string(brokerPort)).c_str());
  ynwtest::Child broker("ynwlb", {});
  std::string line = broker.ReadLine();
  // The broker's first output line names its address; that address is written into the sites file
  // the location broker calls read.
  ASSERT_EQ(line, "ynwlb listening on ip.pipe:#127.0.0.1[" + std::to_string(brokerPort) + "]");
  ynwtest::SitesFile sites(ynwtest::AddressTexts(line).at(0));

  // The well-known port is fixed, so a busy port skips the test instead of failing it.
  if (PortTaken(kIpPipeWellKnownPort)) GTEST_SKIP() << "port " << kIpPipeWellKnownPort << " is in use";
  uint32_t st;
  ynwtest::RegisterServer(&st);
  ASSERT_EQ(st, 0u);
  rpc__if_spec_t spec = ynwtest::kSpec;
  spec.port[socket__ip_pipe] = kIpPipeWellKnownPort;
  socket__addr_t addr;
  uint32_t len = sizeof addr;
  rpc__use_family_wk(socket__ip_pipe, &spec, &addr, &len, &st);
  ASSERT_EQ(st, 0u) << std::hex << st;
  EXPECT_EQ(addr.family, socket__ip_pipe);
  EXPECT_EQ(socket__inq_port(&addr, len, &st), kIpPipeWellKnownPort);

  uuid__t object;
  uuid__decode("4a4a5b5b6c6c.01.02.03.04.05.06.07.08", &object, &st);
  lb__entry_t entry;
  // The returned entry is what lb__unregister needs later.
  lb__register(&object, &uuid__nil, &ynwtest::kSpec.id, 0, "ip.pipe only", &addr, len, &entry, &st);
  ASSERT_EQ(st, 0u) << std::hex << st;

  uint32_t listenStatus = 1;
  // The listener runs on its own thread. listenStatus starts at 1, so the later check proves
  // rpc__listen wrote 0.
  std::thread listener([&] { rpc__listen(4, &listenStatus); });
  lb__entry_t found[2];
  uint32_t cursor = 0, count = 0;
  // Cursor 0 with room for 2: exactly one registration must come back.
  lb__lookup_object(&object, &cursor, 2, &count, found, &st);
  ASSERT_EQ(st, 0u);
  ASSERT_EQ(count, 1u);
  handle_t h = nullptr;
  rpc__bind(&uuid__nil, &found[0].saddr, found[0].saddr_len, &h, &st);
  ASSERT_EQ(st, 0u);
  // Inside ynw_protect a raised status lands in st instead of leaving the test. The echo must
  // return the text in upper case.
  st = ynw_protect([&] { EXPECT_EQ(ynwtest::Echo(h, {1, 2, 0.5f, 1.0, "pipe"}).text, "PIPE"); });
  EXPECT_EQ(st, 0u) << std::hex << st;
  rpc__free_handle(h, &st);
  lb__unregister(&entry, &st);
  EXPECT_EQ(st, 0u);

  // Shutdown is retried every 10 ms, up to 500 times (about 5 s), until it succeeds.
  for (int i = 0; i < 500; ++i) {
    rpc__shutdown(&st);
    if (st == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  listener.join();
  EXPECT_EQ(listenStatus, 0u);
  // The broker must exit with status 0 once stopped.
  EXPECT_EQ(WEXITSTATUS(broker.Stop()), 0);
}

}  // namespace
