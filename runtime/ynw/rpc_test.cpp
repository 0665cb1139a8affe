// Calls between two processes on loopback: a server found through the location broker.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"

namespace {

// Object id given to the server on its command line and looked up in the broker; Lookup turns it
// into a uuid with uuid__decode.
constexpr const char* kObject = "37b667e53428.79.3f.56.cf.86.22.27.53";

// A broker process and a server process, for the whole suite.
class TwoProcesses : public ::testing::Test {
 protected:
  // The broker gets port 0, and its first output line must announce "listening on". The first
  // address text in that line builds the sites file before the server is launched with kObject and
  // the annotation "test server". An ASSERT failure returns from this function early, leaving the
  // later members unset.
  static void SetUpTestSuite() {
    broker = std::make_unique<ynwtest::Child>("ynwlb", std::vector<std::string>{"--port", "0"});
    std::string first = broker->ReadLine();
    ASSERT_NE(first.find("listening on"), std::string::npos) << first;
    sites = std::make_unique<ynwtest::SitesFile>(ynwtest::AddressTexts(first).at(0));
    server = std::make_unique<ynwtest::Child>("ynw_testpeer", std::vector<std::string>{kObject, "test server"});
    std::string ready = server->ReadLine();
    // rfind with position 0 matches only at the start, so this is a prefix check for "ready ".
    ASSERT_EQ(ready.rfind("ready ", 0), 0u) << ready;
  }
  // The server is reset before the broker, so the broker is still running while the server stops.
  static void TearDownTestSuite() {
    server.reset();
    broker.reset();
    sites.reset();
  }

  // The server's entries as the broker lists them.
  static std::vector<lb__entry_t> Lookup(const char* object = kObject) {
    uuid__t obj;
    uint32_t st, cursor = 0, count = 0;
    uuid__decode(object, &obj, &st);
    // Room for five entries and a cursor starting at 0: a single call returns at most five, and
    // count says how many were filled.
    lb__entry_t entries[5];
    lb__lookup_object(&obj, &cursor, 5, &count, entries, &st);
    EXPECT_EQ(st, 0u);
    // Only the first count entries are copied; the rest of the array stays uninitialised.
    return std::vector<lb__entry_t>(entries, entries + count);
  }

  // The object id is nil and the entry's socket address picks the server. EXPECT rather than
  // ASSERT means the handle is returned even when binding fails.
  static handle_t Bind(const lb__entry_t& e) {
    handle_t h = nullptr;
    uint32_t st;
    rpc__bind(&uuid__nil, &e.saddr, e.saddr_len, &h, &st);
    EXPECT_EQ(st, 0u);
    return h;
  }

  // Shared by every test in the suite; they are defined just below the class.
  static std::unique_ptr<ynwtest::Child> broker, server;
  static std::unique_ptr<ynwtest::SitesFile> sites;
};
std::unique_ptr<ynwtest::Child> TwoProcesses::broker, TwoProcesses::server;
std::unique_ptr<ynwtest::SitesFile> TwoProcesses::sites;

TEST_F(TwoProcesses, ClientFindsServerThroughBrokerAndCallsEachOperation) {
  auto entries = Lookup();
  ASSERT_EQ(entries.size(), 2u);  // one per family
  for (const lb__entry_t& e : entries) {
    EXPECT_STREQ(e.annotation, "test server");
    EXPECT_TRUE(uuid__equal(&e.obj_interface, &ynwtest::kSpec.id));
    handle_t h = Bind(e);
    // ynw_protect runs the calls and returns their status: 0 when all complete, otherwise the
    // failing call's status, as the later tests rely on.
    uint32_t st = ynw_protect([&] {
      // The expected values follow the server's transformation: i16 41 gives 42 (plus one), i32
      // 1000 gives 2000 (doubled), f32 1.25 gives 2.5 (doubled), f64 2.0 gives 2.5 (plus 0.5), and
      // the text is upper-cased.
      ynwtest::EchoOut o = ynwtest::Echo(h, {41, 1000, 1.25f, 2.0, "hello"});
      EXPECT_EQ(o.i16, 42);
      EXPECT_EQ(o.i32, 2000);
      EXPECT_EQ(o.f32, 2.5f);
      EXPECT_EQ(o.f64, 2.5);
      EXPECT_EQ(o.text, "HELLO");
      EXPECT_EQ(o.seen_drep, YNWR1_NativeDrep());
      // 1 - 2 + 300000 = 299999; Blob returns its bytes unchanged.
      EXPECT_EQ(ynwtest::Sum(h, {1, -2, 300000}), 299999);
      EXPECT_EQ(ynwtest::Blob(h, {1, 2, 3}), (std::vector<uint8_t>{1, 2, 3}));
      // The server learns the caller's address: this process, on the entry's family.
      std::string who = ynwtest::WhoAmI(h);
      EXPECT_EQ(who.rfind(e.saddr.family == socket__ip_pipe ? "ip.pipe:#127.0.0.1[" : "ip:#127.0.0.1[", 0), 0u)
          << who;
    });
    EXPECT_EQ(st, 0u);
    // Each handle is freed before the next entry is bound.
    rpc__free_handle(h, &st);
  }
}

TEST_F(TwoProcesses, UnknownOperationAndTooLongStringGiveTheirStatuses) {
  handle_t h = Bind(Lookup().at(0));
  // Operation numbers 4 and 60000 both come back as ynw_s_op_range, not as a communication
  // failure.
  EXPECT_EQ(ynw_protect([&] { ynwtest::CallRaw(h, 4, nullptr, 0); }), ynw_s_op_range);
  EXPECT_EQ(ynw_protect([&] { ynwtest::CallRaw(h, 60000, nullptr, 0); }), ynw_s_op_range);
  // Refused by the sender: nothing is sent.
  EXPECT_EQ(ynw_protect([&] { ynwtest::Echo(h, {0, 0, 0, 0, std::string(33, 'x')}); }), ynw_s_string_too_long);
  // The handle stays usable after each.
  EXPECT_EQ(ynw_protect([&] { EXPECT_EQ(ynwtest::Echo(h, {0, 0, 0, 0, std::string(32, 'x')}).text.size(), 32u); }),
            0u);
  uint32_t st;
  rpc__free_handle(h, &st);
}

TEST_F(TwoProcesses, LargePacketsBothWays) {
  handle_t h = Bind(Lookup().at(0));
  // kept is reused from call to call, growing and shrinking.
  std::vector<uint8_t> kept;
  // Sizes grow to 5 MiB plus 3 bytes (an odd length) and then fall to 0 and 77, so kept must both
  // grow and shrink.
  for (size_t size : {size_t{1000}, size_t{1} << 20, (size_t{5} << 20) + 3, size_t{0}, size_t{77}}) {
    std::vector<uint8_t> data(size);
    // The byte pattern wraps, for example i = 0, 1, 2 give 7, 138, 13, so a shifted or repeated
    // block would not compare equal.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> back;
    EXPECT_EQ(ynw_protect([&] { back = ynwtest::Blob(h, data); }), 0u);
    EXPECT_EQ(back, data) << size;
    EXPECT_EQ(ynw_protect([&] { ynwtest::Blob(h, data, &kept); }), 0u);
    EXPECT_EQ(kept, data) << size;
  }
  uint32_t st;
  rpc__free_handle(h, &st);
}

// Gathered requests and scattered replies: a reply that fits the pieces lands in them in
// order; a longer one comes in a packet of its own, whole.
TEST_F(TwoProcesses, GatherAndScatter) {
  handle_t h = Bind(Lookup().at(0));
  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  uint8_t head[8];
  // The head holds two 32-bit values of 3000, written in the local data representation.
  NdrWriter w(head, sizeof head);
  w.PutU32(3000);
  w.PutU32(3000);
  // The array in two pieces after the head.
  rpc__iov_t in[3] = {{head, 8}, {data.data(), 1000}, {data.data() + 1000, 2000}};
  struct Case {
    uint32_t room;  // room offered for the array after the count
    bool inPacket;
  };
  // A room of 3000 fits the array exactly and 5000 leaves spare room; both scatter into the
  // pieces. A room of 2999 is one byte short, so the whole reply stays in a packet.
  for (Case c : {Case{3000, false}, Case{5000, false}, Case{2999, true}}) {
    uint8_t count[4];
    std::vector<uint8_t> bytes(c.room);
    rpc__iov_t out[3] = {{count, 4}, {nullptr, 100}, {bytes.data(), c.room}};  // a piece without a buffer counts for nothing
    rpc__reply_t r{};
    uint32_t callSt;
    uint32_t st = ynw_protect([&] { rpc__sar_v(h, 0, &ynwtest::kSpec, 2, in, 3, out, 3, &r, &callSt); });
    ASSERT_EQ(st, 0u) << c.room;
    // 3004 is the 4-byte count plus the 3000-byte array.
    ASSERT_EQ(r.len, 3004u);
    EXPECT_EQ(r.pkt != nullptr, c.inPacket) << c.room;
    // In the packet case the array starts right after the 4-byte count at the start of the body.
    const uint8_t* got = c.inPacket ? r.body + 4 : bytes.data();
    EXPECT_EQ(r.body, c.inPacket ? static_cast<const uint8_t*>(r.pkt) : count);
    // The count is read with the reply's own drep label, whichever way it arrived.
    NdrReader cr(r.body, 4, r.drep);
    EXPECT_EQ(cr.GetU32(), 3000u);
    EXPECT_EQ(memcmp(got, data.data(), data.size()), 0) << c.room;
    // Each case frees its reply, which releases the packet when there is one.
    rpc__free_reply(&r);
  }
  uint32_t st;
  rpc__free_handle(h, &st);
}

TEST_F(TwoProcesses, BigEndianEbcdicClientIsUnderstood) {
  handle_t h = Bind(Lookup().at(0));
  const uint32_t bigEbcdic = ynw_drep_int_big | ynw_drep_char_ebcdic;
  // The calls below go out labelled big-endian and EBCDIC.
  YNWR1_SetLocalDrep(bigEbcdic);
  ynwtest::EchoOut o{};
  int32_t sum = 0;
  uint32_t st = ynw_protect([&] {
    o = ynwtest::Echo(h, {-3, -100000, 3.25f, -1e-5, "Hello, World 42!"});
    sum = ynwtest::Sum(h, {-70000, 5, 1 << 20});
  });
  // The native label is restored before any ASSERT, so an early return cannot leave the forced
  // label on for later tests.
  YNWR1_SetLocalDrep(YNWR1_NativeDrep());
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(o.seen_drep, bigEbcdic);  // the server saw the forced label and converted
  EXPECT_EQ(o.i16, -2);
  EXPECT_EQ(o.i32, -200000);
  EXPECT_EQ(o.f32, 6.5f);
  // -1e-5 + 0.5 is not exact in binary, so an ULP-tolerant compare is used.
  EXPECT_DOUBLE_EQ(o.f64, 0.5 - 1e-5);
  EXPECT_EQ(o.text, "HELLO, WORLD 42!");
  EXPECT_EQ(sum, -70000 + 5 + (1 << 20));
  rpc__free_handle(h, &st);
}

TEST_F(TwoProcesses, RebindMovesTheHandleToAnotherAddress) {
  auto entries = Lookup();
  ASSERT_EQ(entries.size(), 2u);
  handle_t h = Bind(entries[0]);
  std::string first, second;
  uint32_t st;
  EXPECT_EQ(ynw_protect([&] { first = ynwtest::WhoAmI(h); }), 0u);
  // The same handle is moved to the second entry's address, which has the other family.
  rpc__set_binding(h, &entries[1].saddr, entries[1].saddr_len, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(ynw_protect([&] { second = ynwtest::WhoAmI(h); }), 0u);
  // Only the text before the first ':' is compared, that is the family name ("ip" against
  // "ip.pipe").
  EXPECT_NE(first.substr(0, first.find(':')), second.substr(0, second.find(':')));
  socket__addr_t a;
  // len is capacity in and the address length out.
  uint32_t len = sizeof a;
  rpc__inq_binding(h, &a, &len, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_TRUE(socket__equal(&a, len, &entries[1].saddr, entries[1].saddr_len, &st));
  rpc__free_handle(h, &st);
}

TEST_F(TwoProcesses, ServerThatWentAwayIsACommunicationFailure) {
  const char* other = "0123456789ab.01.02.03.04.05.06.07.08";
  ynwtest::Child peer("ynw_testpeer", {other});
  ASSERT_EQ(peer.ReadLine().rfind("ready ", 0), 0u);
  // A second peer with its own object id, so stopping it leaves the suite's server untouched.
  handle_t h = Bind(Lookup(other).at(0));
  EXPECT_EQ(ynw_protect([&] { ynwtest::Sum(h, {1}); }), 0u);
  peer.Stop();
  uint32_t st = ynw_protect([&] { ynwtest::Sum(h, {1}); });
  // Printed in hex on failure to show the status code.
  EXPECT_TRUE(ynw_is_comm_failure(st)) << std::hex << st;
  EXPECT_NE(st, 0u);
  rpc__free_handle(h, &st);
  EXPECT_TRUE(Lookup(other).empty());  // it left the broker on its way out
}

}  // namespace
