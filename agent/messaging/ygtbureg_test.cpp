// The RPC registration base on real loopback sockets, with the location broker program.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "agent/messaging/ygtbureg.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"

namespace {

// Turns UUID text into a uuid__t for the constants and interface specs of the tests.
uuid__t Uuid(const char* text) {
  uuid__t u;
  uint32_t st;
  uuid__decode(text, &u, &st);
  return u;
}

// One object is registered under two types: kObject with kType is accepted, and the same object
// under kOtherType is refused while kType holds it.
const uuid__t kObject = Uuid("4a6f8b2c0000.02.7f.00.00.01.00.00.01");
const uuid__t kType = Uuid("4a6f8b2d0000.02.7f.00.00.01.00.00.02");
const uuid__t kOtherType = Uuid("4a6f8b2e0000.02.7f.00.00.01.00.00.03");

// Answers every call with empty output. The vector holds one stub to match the opcnt of 1 set by
// MakeSpec.
void Stub(handle_t, rpc__call_t* call, const void*) { call->out_len = 0; }
const rpc__server_stub_t kServerEpv[] = {Stub};
// Only its address matters, because RegisterMgr refuses a null manager vector.
struct Manager {
  int unused;
} kManager;

// Builds version 1 of an interface with one operation. Each test passes its own interface id.
rpc__if_spec_t MakeSpec(const char* id) {
  rpc__if_spec_t spec{};
  spec.vers = 1;
  spec.opcnt = 1;
  spec.id = Uuid(id);
  return spec;
}

// A loopback port nothing listens on at the moment.
int FreePort() {
  // Binding to port 0 lets the system choose a free port, and getsockname reads it back. The
  // socket is closed at once, so the port is known to be free only at that moment.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// A port p below the system's ephemeral range with p and p + 1 both free now: outgoing
// connections of other programs take ephemeral ports, so a neighbour of a port the system
// handed out is often taken a moment later.
int FreePortPair() {
  // A port counts as free when a socket can bind it on every address. The socket is closed right
  // after the check.
  auto free = [](int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
  };
  // Seeding with the process id gives each test process its own sequence of candidates.
  unsigned seed = static_cast<unsigned>(getpid());
  for (int i = 0; i < 200; ++i) {
    // Candidates lie in 20000 to 28999, so port + 1 is at most 29000.
    int port = 20000 + static_cast<int>(rand_r(&seed) % 9000);
    if (free(port) && free(port + 1)) return port;
  }
  // After 200 failed draws, falls back to a system-chosen port whose neighbour is not checked.
  return FreePort();
}

// Holds a loopback port, so that a listen on it fails.
class PortBlocker {
 public:
  // Binds and listens on the loopback port for the blocker's whole lifetime. The close in the
  // destructor releases it.
  explicit PortBlocker(int port) {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(m_fd, 1);
  }
  ~PortBlocker() { close(m_fd); }

 private:
  int m_fd;
};

// Collects every broker entry for the object, eight at a time. The cursor starts at 0 and the
// broker sets it back to 0 after the last batch. A failed lookup ends the loop with the entries
// gathered so far, so nothing found gives an empty vector.
std::vector<lb__entry_t> Lookup(const uuid__t& object) {
  std::vector<lb__entry_t> all;
  uint32_t cursor = 0, st = 0;
  do {
    lb__entry_t e[8];
    uint32_t n = 0;
    lb__lookup_object(&object, &cursor, 8, &n, e, &st);
    if (st) break;
    all.insert(all.end(), e, e + n);
  } while (cursor != 0);
  return all;
}

class Registration : public ::testing::Test {
 protected:
  // Starts one location broker for the whole suite on a system-chosen port and reads its first
  // output line for the addresses it listens on. The first address goes into a sites file, so that
  // loads in these tests announce to this broker.
  static void SetUpTestSuite() {
    broker = std::make_unique<ynwtest::Child>("ynwlb", std::vector<std::string>{"--port", "0"});
    std::string line = broker->ReadLine();
    auto texts = ynwtest::AddressTexts(line);
    ASSERT_FALSE(texts.empty()) << "ynwlb printed: " << line;
    sites = std::make_unique<ynwtest::SitesFile>(texts[0] + "\n");
  }
  // Removes the sites file before stopping the broker, the reverse of set-up.
  static void TearDownTestSuite() {
    sites.reset();
    broker.reset();
  }
  static std::unique_ptr<ynwtest::Child> broker;
  static std::unique_ptr<ynwtest::SitesFile> sites;
};
std::unique_ptr<ynwtest::Child> Registration::broker;
std::unique_ptr<ynwtest::SitesFile> Registration::sites;

TEST_F(Registration, StatusesOfRegisterMgr) {
  // The 63- and 64-character annotations mark the length limit: 63 is accepted, and 64 gets
  // VXGT_REG_BAD_ANNOTATION.
  const std::string a63(63, 'a'), a64(64, 'a');
  struct Case {
    const char* name;
    const uuid__t* type;
    // Each flag says whether the interface spec, the server vector or the manager vector is
    // passed, or null instead.
    bool spec, server, manager;
    const char* annotation;
    // r1 and r2 are the two reserved arguments and must be 0. A flags value of 1 is accepted and 2
    // is refused.
    unsigned r1, r2, flags;
    unsigned status;
  } cases[] = {
      {"valid", &kType, true, true, true, "proxy", 0, 0, 0, 0},
      {"63 characters", &kType, true, true, true, a63.c_str(), 0, 0, 1, 0},
      {"64 characters", &kType, true, true, true, a64.c_str(), 0, 0, 0, VXGT_REG_BAD_ANNOTATION},
      {"no annotation", &kType, true, true, true, nullptr, 0, 0, 0, VXGT_REG_BAD_ANNOTATION},
      {"first reserved", &kType, true, true, true, "x", 1, 0, 0, VXGT_REG_RESERVED1},
      {"second reserved", &kType, true, true, true, "x", 0, 1, 0, VXGT_REG_RESERVED2},
      {"flags", &kType, true, true, true, "x", 0, 0, 2, VXGT_REG_BAD_FLAGS},
      {"no interface", &kType, false, true, true, "x", 0, 0, 0, VXGT_REG_NO_IFSPEC},
      {"no server vector", &kType, true, false, true, "x", 0, 0, 0, VXGT_REG_NO_SERVER_EPV},
      {"no manager vector", &kType, true, true, false, "x", 0, 0, 0, VXGT_REG_NO_MANAGER_EPV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VXGT_reg_base base;
    rpc__if_spec_t spec = MakeSpec("4a6f8b300000.02.7f.00.00.01.00.00.10");
    // Starts at 99, so a status that RegisterMgr never writes would fail the check.
    unsigned st = 99;
    int id = base.RegisterMgr(&kObject, c.type, c.spec ? &spec : nullptr, c.server ? kServerEpv : nullptr,
                              c.manager ? &kManager : nullptr, c.annotation, c.r1, c.r2, c.flags, &st);
    EXPECT_EQ(st, c.status);
    // A registration gets a non-zero id exactly when its status is 0.
    EXPECT_EQ(id != 0, c.status == 0);
    // A refused registration leaves nothing behind: there is nothing to load.
    if (c.status) {
      base.Load(&st);
      EXPECT_EQ(st, VXGT_REG_NOT_FOUND);
    }
  }
}

TEST_F(Registration, DuplicatesAndUnregistering) {
  VXGT_reg_base base;
  rpc__if_spec_t spec = MakeSpec("4a6f8b310000.02.7f.00.00.01.00.00.11");
  rpc__if_spec_t other = MakeSpec("4a6f8b320000.02.7f.00.00.01.00.00.12");
  static const rpc__server_stub_t otherEpv[] = {Stub};
  unsigned st;
  int id = base.RegisterMgr(&kObject, &kType, &spec, kServerEpv, &kManager, "one", 0, 0, 0xFFFF, &st);
  ASSERT_EQ(st, 0u);
  // The same object, type and interface again is refused as a duplicate, whatever the annotation.
  EXPECT_EQ(base.RegisterMgr(&kObject, &kType, &spec, kServerEpv, &kManager, "two", 0, 0, 0xFFFF, &st), 0);
  EXPECT_EQ(st, VXGT_REG_DUPLICATE_IF);
  // The object already has kType, so another type is refused even with a new interface.
  EXPECT_EQ(base.RegisterMgr(&kObject, &kOtherType, &other, otherEpv, &kManager, "three", 0, 0, 0xFFFF, &st), 0);
  EXPECT_EQ(st, VXGT_REG_OTHER_TYPE);
  int id2 = base.RegisterMgr(&kObject, &kType, &other, otherEpv, &kManager, "four", 0, 0, 0xFFFF, &st);
  EXPECT_EQ(st, 0u);
  // A second interface under the same type is accepted, and its id is larger than the first one's.
  EXPECT_GT(id2, id);
  base.UnregisterMgr(id, &st);
  EXPECT_EQ(st, 0u);
  // An id can be unregistered only once.
  base.UnregisterMgr(id, &st);
  EXPECT_EQ(st, VXGT_REG_NOT_FOUND);
  base.UnregisterMgr(id2, &st);
  EXPECT_EQ(st, 0u);
  // With both registrations gone, there is nothing to load.
  base.Load(&st);
  EXPECT_EQ(st, VXGT_REG_NOT_FOUND);
}

TEST_F(Registration, BrokerFlagsWithoutSockets) {
  rpc__if_spec_t spec = MakeSpec("4a6f8b330000.02.7f.00.00.01.00.00.13");
  unsigned st;
  {
    VXGT_reg_base base;
    // VXGT_REG_NO_BROKER lets a base with no socket families load.
    base.RegisterMgr(&kObject, &kType, &spec, kServerEpv, &kManager, "skip", 0, 0, VXGT_REG_NO_BROKER, &st);
    base.Load(&st);
    EXPECT_EQ(st, 0u);
  }
  {
    VXGT_reg_base base;
    // Without the flag, the load needs a socket for the broker and this base has none.
    base.RegisterMgr(&kObject, &kType, &spec, kServerEpv, &kManager, "needs", 0, 0, 0, &st);
    base.Load(&st);
    EXPECT_EQ(st, VXGT_REG_NO_LB_SOCKET);
  }
}

TEST_F(Registration, GlobalFunctionsLoadNameAndAnnounce) {
  unsigned st;
  rpc__if_spec_t spec = MakeSpec("4a6f8b340000.02.7f.00.00.01.00.00.14");
  // The global functions keep state across calls. The internet family can be added once, and its
  // name stays empty until a load gives it an address. A family never added has no name, port 0
  // and VXGT_REG_NO_SOCKET.
  VXGT_reg_use_family(socket__internet, &st);
  ASSERT_EQ(st, 0u);
  VXGT_reg_use_family(socket__internet, &st);
  EXPECT_EQ(st, VXGT_REG_DUPLICATE_SOCKET);
  ASSERT_NE(VXGT_reg_family_name(socket__internet), nullptr);
  EXPECT_STREQ(VXGT_reg_family_name(socket__internet), "");
  EXPECT_EQ(VXGT_reg_family_name(socket__ip_pipe), nullptr);
  EXPECT_EQ(VXGT_reg_family_port(socket__ip_pipe, &st), 0);
  EXPECT_EQ(st, VXGT_REG_NO_SOCKET);

  int id = VXGT_reg_register_mgr(&kObject, &kType, &spec, kServerEpv, &kManager, "agent proxy", 0, 0, 0, &st);
  ASSERT_EQ(st, 0u);
  ASSERT_NE(id, 0);
  VXGT_reg_load(&st);
  ASSERT_EQ(st, 0u);
  int port = VXGT_reg_family_port(socket__internet, &st);
  EXPECT_EQ(st, 0u);
  EXPECT_GT(port, 0);
  std::string name = VXGT_reg_family_name(socket__internet);
  EXPECT_EQ(name, "ip:#127.0.0.1[" + std::to_string(port) + "]");

  // The broker finds the entry at the address the family listens on.
  auto found = Lookup(kObject);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_STREQ(found[0].annotation, "agent proxy");
  EXPECT_TRUE(uuid__equal(&found[0].obj_interface, &spec.id));
  // The entry's address carries the same port as the family.
  uint32_t p = socket__inq_port(&found[0].saddr, found[0].saddr_len, &st);
  EXPECT_EQ(static_cast<int>(p), port);

  // A binding to that address names the entry's port.
  socket__addr_t a;
  uint32_t len = sizeof a;
  // Turns the family's name back into an address so that a client binding can be made to it.
  socket__from_name(socket__unspec, name.c_str(), static_cast<uint32_t>(name.size()), 0, &a, &len, &st);
  ASSERT_EQ(st, 0u);
  handle_t h;
  rpc__bind(&uuid__nil, &a, len, &h, &st);
  ASSERT_EQ(st, 0u);
  // Reads the port out of the binding handle and checks it against the family's port.
  EXPECT_EQ(VXGT_reg_binding_port(h, &st), port);
  EXPECT_EQ(st, 0u);
  rpc__free_handle(h, &st);

  // Unloading withdraws the broker entry. The registration stays until it is unregistered.
  VXGT_reg_unload(&st);
  EXPECT_EQ(st, 0u);
  EXPECT_TRUE(Lookup(kObject).empty());
  VXGT_reg_unregister_mgr(id, &st);
  EXPECT_EQ(st, 0u);
}

TEST_F(Registration, WellKnownPortTrials) {
  // Turns on STATE tracing for the ygtbureg unit so that the per-port "Use family" lines reach the
  // capture.
  yrs::SetTraceLevel("ERROR (UNIT:ygtbureg STATE)");
  yrs::TraceCapture trace;
  // port is held by the blocker below and port + 1 was free when drawn, so the first trial of the
  // load fails and the next one succeeds.
  int port = FreePortPair();
  PortBlocker blocked(port);
  rpc__if_spec_t spec = MakeSpec("4a6f8b350000.02.7f.00.00.01.00.00.15");
  unsigned st;
  {
    VXGT_reg_base base;
    base.AddSocket(socket__internet, port, 3, &st);
    ASSERT_EQ(st, 0u);
    base.RegisterMgr(&kObject, &kType, &spec, kServerEpv, &kManager, "well known", 0, 0, 0, &st);
    base.Load(&st);
    EXPECT_EQ(st, 0u);
    // The status of the trial on the blocked port is left open; only the trial on port + 1 must
    // report 0.
    EXPECT_TRUE(trace.Contains("Use family 2, port " + std::to_string(port) + ", status = "));
    EXPECT_TRUE(trace.Contains("Use family 2, port " + std::to_string(port + 1) + ", status = 0"));
    EXPECT_EQ(base.FamilyPort(socket__internet, &st), port + 1);
    // Bound to the interface's well-known port: nothing for the broker.
    EXPECT_TRUE(Lookup(kObject).empty());
    // The load writes the port it got into the interface spec's entry for the family.
    EXPECT_EQ(spec.port[socket__internet], port + 1);
  }
  // Puts tracing back to errors only, for the tests that follow.
  yrs::SetTraceLevel("ERROR");
}

TEST_F(Registration, IpPipePortTrials) {
  yrs::SetTraceLevel("ERROR (UNIT:ygtbureg STATE)");
  yrs::TraceCapture trace;
  rpc__if_spec_t spec = MakeSpec("4a6f8b360000.02.7f.00.00.01.00.00.16");
  unsigned st;
  {
    VXGT_reg_base base;
    // 1918 is the port asked for, yet the trials traced below start at 8191.
    base.AddSocket(socket__ip_pipe, 1918, 1, &st);
    base.RegisterMgr(&kObject, &kType, &spec, kServerEpv, &kManager, "pipe", 0, 0, VXGT_REG_NO_BROKER, &st);
    base.Load(&st);
    EXPECT_EQ(st, 0u);
    std::vector<int> tried;
    for (auto& l : trace.Lines("TEXT")) {
      int family = 0, p = 0;
      unsigned s = 0;
      // Keeps only the port of each trial line; other trace lines do not match all three fields.
      if (sscanf(l.text.c_str(), "Use family %d, port %d, status = %x", &family, &p, &s) == 3) tried.push_back(p);
    }
    ASSERT_FALSE(tried.empty());
    // 8191 first, then 0x1000 further each time, at most 15 ports.
    EXPECT_LE(tried.size(), 15u);
    // Trial i uses 8191 + 4096 * i, so the trials run 8191, 12287, 16383 and so on. The 15th is
    // 8191 + 14 * 4096 = 65535, the highest port.
    for (size_t i = 0; i < tried.size(); ++i) EXPECT_EQ(tried[i], 8191 + 0x1000 * static_cast<int>(i));
    int port = base.FamilyPort(socket__ip_pipe, &st);
    EXPECT_GT(port, 0);
    // If every trial failed, the base falls back to a default port after all 15 trials; otherwise
    // it keeps the last port tried.
    if (trace.Contains("Use a default ip.pipe port.")) EXPECT_EQ(tried.size(), 15u);
    else EXPECT_EQ(port, tried.back());
  }
  yrs::SetTraceLevel("ERROR");
}

// An address parsed from its text can be added as a socket family, and the family's name is that
// same text.
TEST_F(Registration, SocketsFromAddresses) {
  VXGT_reg_base base;
  socket__addr_t a;
  uint32_t len = sizeof a, st;
  const char* text = "ip:#127.0.0.1[4321]";
  socket__from_name(socket__unspec, text, static_cast<uint32_t>(strlen(text)), 0, &a, &len, &st);
  ASSERT_EQ(st, 0u);
  unsigned s;
  base.AddSocketAddress(&a, static_cast<int>(len), &s);
  EXPECT_EQ(s, 0u);
  EXPECT_STREQ(base.FamilyName(socket__internet), "ip:#127.0.0.1[4321]");
  base.AddSocketAddress(&a, static_cast<int>(len), &s);
  EXPECT_EQ(s, VXGT_REG_DUPLICATE_SOCKET);
  // Only the length differs from the accepted call, and that alone gets VXGT_REG_NO_SOCKET.
  base.AddSocketAddress(&a, 200, &s);
  EXPECT_EQ(s, VXGT_REG_NO_SOCKET);
  base.RemoveSocketAddress(&a, static_cast<int>(len), &s);
  EXPECT_EQ(s, 0u);
  // RemoveSocketAddress already removed the internet family, so removing it by family finds
  // nothing.
  base.RemoveSocket(socket__internet, 0, &s);
  EXPECT_EQ(s, VXGT_REG_NOT_FOUND);
}

}  // namespace
