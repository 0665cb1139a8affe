// ProxyInterface from a test client acting as an agent, against this process's proxy.
#include "agent/messaging/proxy/ygtpif.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "agent/messaging/proxy/internal/testutil.h"
#include "agent/messaging/proxy/ygtpimp.h"
#include "agent/messaging/proxy/ygtpreq.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "agent/messaging/ygtbureg.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/ras1.h"
#include "tests/doubles/agentwire.h"

using agtproxy::testing::Agent;
using agtproxy::testing::ClearRegistrations;

namespace {

// Each registration callback is noted as node:flag together with the record pointer, so tests can
// check which record was passed.
struct Seen {
  std::vector<std::string> calls;
  std::vector<RegBind*> records;
};
Seen g_seen;
void Note(void*, RegBind* r, const char* flag) {
  g_seen.calls.push_back(std::string(r->NodeName()) + ":" + flag);
  g_seen.records.push_back(r);
}

class ProxyWire : public ::testing::Test {
 protected:
  // The proxy and the callback are set up once per suite, which is why SetUp resets g_seen rather
  // than adding the callback again.
  static void SetUpTestSuite() {
    yrs::SetTraceLevel("ERROR");
    AGF_InitializeStandaloneProxy();
    AGF_AddRegistrationCallback(Note, nullptr);
  }
  // Every test starts with no registrations and a new binding to the proxy's internet address.
  void SetUp() override {
    ClearRegistrations();
    g_seen = {};
    const char* name = VXGT_reg_family_name(socket__internet);
    ASSERT_NE(name, nullptr);
    uint32_t len = 0;
    socket__addr_t a = agtproxy::testing::Address(name, &len);
    uint32_t st = 0;
    rpc__bind(&uuid__nil, &a, len, &h, &st);
    ASSERT_EQ(st, 0u);
  }
  void TearDown() override {
    uint32_t st;
    rpc__free_handle(h, &st);
    ClearRegistrations();
  }
  // Runs a call; the status raised, or 0.
  template <class F>
  uint32_t Raised(F&& f) {
    return ynw_protect(f);
  }
  // Sends body as op's input without the client stubs' marshalling, so malformed bodies reach the
  // server stubs.
  uint32_t Raw(uint32_t op, const std::vector<uint8_t>& body) {
    return ynw_protect([&] {
      uint8_t out[256];
      rpc__reply_t reply{};
      uint32_t st = 0;
      rpc__sar(h, 0, &ProxyInterface_v131_if_spec, op, body.data(), uint32_t(body.size()), out, sizeof out, &reply,
               &st);
      rpc__free_reply(&reply);
    });
  }
  // Empty when the node is not registered.
  std::string Address(const char* node) {
    RegBind* r = nullptr;
    if (AGF_FindRegistration(nullptr, node, &r) != 0) return "";
    char a[128];
    r->NodeAddress(a, sizeof a);
    return a;
  }
  handle_t h = nullptr;
};

// A second registration from the same host with a new port updates the record in place. The
// callback gets the same pointer, which now holds version 3 and the new affinity.
TEST_F(ProxyWire, RegisterAndRebind) {
  ASSERT_EQ(agentwire::Register(h, "nodeA", "affinity", 5555, 2, 4), 0u);
  EXPECT_EQ(Address("nodeA"), "ip:#127.0.0.1[5555]");
  RegBind* first = g_seen.records.at(0);
  ASSERT_EQ(agentwire::Register(h, "nodeA", "affinity2", 5556, 3, 0), 0u);
  EXPECT_EQ(Address("nodeA"), "ip:#127.0.0.1[5556]") << "a new port on the same host";
  EXPECT_EQ(g_seen.calls, (std::vector<std::string>{"nodeA:Y", "nodeA:Y"}));
  EXPECT_EQ(g_seen.records.at(1), first) << "notified with the record that was there";
  EXPECT_EQ(first->Version(), 3u);
  EXPECT_STREQ(first->Affinity(), "affinity2");
}

TEST_F(ProxyWire, ATakeoverFromAnotherHostIsRefused) {
  AGF_AddRegistration(nullptr, Agent("nodeB", "ip:#127.0.0.2[5000]"));
  EXPECT_EQ(agentwire::Register(h, "nodeB", "", 5001, 2, 0), AGF_REG_OTHER_HOST);
  EXPECT_EQ(Address("nodeB"), "ip:#127.0.0.2[5000]");
  EXPECT_TRUE(g_seen.calls.empty());
  // Its subnodes change only from its host either.
  EXPECT_EQ(agentwire::RegisterSubnode(h, "nodeB", "s1", "", "P", "V", "Y"), AGF_REG_OTHER_HOST);
  ASSERT_EQ(agentwire::Register(h, "nodeC", "", 5002, 2, 0), 0u);
  ASSERT_EQ(agentwire::RegisterSubnode(h, "nodeC", "s1,s2", "aff", "PROD", "V1", "Y"), 0u);
  RegBind* s = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "s2", &s), 0);
  EXPECT_STREQ(s->ThruNode(), "nodeC");
  EXPECT_STREQ(static_cast<SubnodeBind*>(s)->Product(), "PROD");
  // A registered agent's name is not taken over as a subnode from another host.
  AGF_AddRegistration(nullptr, Agent("far", "ip:#127.0.0.2[5000]"));
  ASSERT_EQ(agentwire::RegisterSubnode(h, "nodeC", "far", "", "P", "V", "Y"), 0u);
  RegBind* far = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "far", &far), 0);
  EXPECT_EQ(far->Kind(), kRPCBind);
}

TEST_F(ProxyWire, NodeLookup) {
  // Three nodes are read two at a time. The first page ends with cursor 2, and the second holds
  // only c and returns cursor 0, which ends the walk.
  for (const char* n : {"a", "b", "c"}) ASSERT_EQ(agentwire::Register(h, n, "", 6000, 2, 1), 0u);
  agentwire::LookupReply r = agentwire::NodeLookup(h, 0, 2);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.count, 2);
  ASSERT_EQ(r.entries.size(), 3u) << "one more than filled";
  EXPECT_STREQ(r.entries[0].node, "a");
  // proxyAddress carries the family name this client bound to, not the agent's own address.
  EXPECT_STREQ(r.entries[0].proxyAddress, VXGT_reg_family_name(socket__internet));
  EXPECT_EQ(r.entries[1].capabilities, 1u);
  EXPECT_EQ(r.cursor, 2u);
  r = agentwire::NodeLookup(h, r.cursor, 2);
  EXPECT_EQ(r.count, 1);
  EXPECT_STREQ(r.entries[0].node, "c");
  EXPECT_EQ(r.cursor, 0u);
  r = agentwire::NodeLookup(h, 0, 60000);
  EXPECT_EQ(r.count, 3) << "a huge maximum is capped, not allocated";
}

TEST_F(ProxyWire, StopAndRowsForAnUnknownRequest) {
  // Key 999999 names no request, so both the stop and the rows are answered with
  // AGF_REQ_NOT_FOUND.
  EXPECT_EQ(agentwire::Stopped(h, RequestKey{999999, 1}, 0), AGF_REQ_NOT_FOUND);
  std::vector<uint8_t> rows(8, 1);
  EXPECT_EQ(agentwire::Sample(h, RequestKey{999999, 1}, 999999, 8, 1, rows), AGF_REQ_NOT_FOUND);
}

// A request with one stub node whose rows arrive over the wire.
class Rows : public ProxyWire {
 protected:
  // The table's columns end at 4, 6, 12, 20 and 24 bytes, so its row length is 24. n1 is
  // registered before it is added as a target.
  void SetUp() override {
    ProxyWire::SetUp();
    request = new ProxyRequest;
    auto* t = new DSTable("TBL");
    t->AddColumn(new DSColumn("I32", 496, 4, 0));
    t->AddColumn(new DSColumn("I16", 500, 2, 4));
    t->AddColumn(new DSColumn("CH", 452, 6, 6));
    t->AddColumn(new DSColumn("CSTR", 460, 8, 12));
    t->AddColumn(new DSColumn("RAW", 0, 4, 20));
    request->SetTable(t);
    AGF_AddRegistration(nullptr, new KnownNodeBind("n1", 0, 0, ""));
    ASSERT_EQ(request->AddTarget("n1"), 0);
    node = request->FindNode("n1");
    key = node->Key();
  }
  void TearDown() override {
    request->Done();
    ProxyWire::TearDown();
  }
  ProxyRequest* request = nullptr;
  RequestImp* node = nullptr;
  RequestKey key{};
};

TEST_F(Rows, ShortRowsAreZeroFilledLongRowsKept) {
  // Two 16-byte rows are widened to the table's 24 bytes: byte 15 of the second row keeps 0xAB,
  // and byte 16 onward is zero.
  std::vector<uint8_t> shortRows(2 * 16, 0xAB);
  ASSERT_EQ(agentwire::Sample(h, key, key.proxyHandle, 16, 2, shortRows), 0u);
  ASSERT_EQ(node->State(), kReqRowsArrived);
  ASSERT_EQ(node->Data().RowCount(), 2u);
  ASSERT_EQ(node->Data().RowLength(), 24u) << "the table's length";
  const uint8_t* r1 = node->Data().Rows() + 24;
  EXPECT_EQ(r1[15], 0xAB);
  EXPECT_EQ(r1[16], 0);
  std::vector<uint8_t> longRows(30, 7);
  // A 30-byte row, longer than the table, keeps its length. An empty sample leaves no rows but
  // records the sent length of 16.
  ASSERT_EQ(agentwire::Sample(h, key, key.proxyHandle, 30, 1, longRows), 0u);
  EXPECT_EQ(node->Data().RowLength(), 30u);
  ASSERT_EQ(agentwire::Sample(h, key, key.proxyHandle, 16, 0, {}), 0u);
  EXPECT_EQ(node->Data().RowCount(), 0u) << "zero rows arrive as no data";
  EXPECT_EQ(node->Data().RowLength(), 16u);
}

TEST_F(Rows, ABigEndianEbcdicSendersRowsAreConverted) {
  YNWR1_InitData();
  std::vector<uint8_t> row(24, 0);
  const uint8_t i32[] = {0x01, 0x02, 0x03, 0x04};
  const uint8_t i16[] = {0x05, 0x06};
  memcpy(&row[0], i32, 4);
  memcpy(&row[4], i16, 2);
  const char ch[] = "ABCDEF";
  const char cs[] = "xyz";
  // Character columns are written through the runtime's ASCII-to-EBCDIC table, so the expected
  // result is the original ASCII text.
  for (int i = 0; i < 6; ++i) row[6 + i] = YNWR1_StaticData.ascii_to_ebcdic[uint8_t(ch[i])];
  for (int i = 0; i < 3; ++i) row[12 + i] = YNWR1_StaticData.ascii_to_ebcdic[uint8_t(cs[i])];
  const uint8_t raw[] = {0xC1, 0x00, 0xFF, 0x10};
  memcpy(&row[20], raw, 4);
  // The local representation is restored before any assertion, since a failing ASSERT returns
  // early and would leave later tests sending as a big-endian EBCDIC peer.
  uint32_t native = YNWR1_NativeDrep();
  YNWR1_SetLocalDrep(ynw_drep_int_big | ynw_drep_char_ebcdic);
  uint32_t st = 0;
  uint32_t fault = ynw_protect([&] { st = agentwire::Sample(h, key, key.proxyHandle, 24, 1, row); });
  YNWR1_SetLocalDrep(native);
  ASSERT_EQ(fault, 0u);
  ASSERT_EQ(st, 0u);
  ASSERT_EQ(node->Data().RowCount(), 1u);
  const uint8_t* got = node->Data().Rows();
  uint32_t v32;
  uint16_t v16;
  memcpy(&v32, got, 4);
  memcpy(&v16, got + 4, 2);
  // The big-endian bytes 01 02 03 04 read back natively as 0x01020304, so the integers were
  // swapped where needed.
  EXPECT_EQ(v32, 0x01020304u);
  EXPECT_EQ(v16, 0x0506);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got + 6), 6), "ABCDEF");
  EXPECT_STREQ(reinterpret_cast<const char*>(got + 12), "xyz");
  EXPECT_EQ(memcmp(got + 20, raw, 4), 0) << "bytes are copied as they are";
}

TEST_F(Rows, MalformedSamplesAreRefused) {
  std::vector<uint8_t> rows(512, 1);
  // More rows than the blocks hold, rows of length 0, more blocks than the capacity.
  EXPECT_EQ(Raised([&] { agentwire::Sample(h, key, key.proxyHandle, 100, 10, rows); }), ynw_s_invalid_bound);
  EXPECT_EQ(Raised([&] { agentwire::Sample(h, key, key.proxyHandle, 0, 3, rows); }), ynw_s_invalid_bound);
  // 1024 bytes make two 512-byte blocks against a capacity of one.
  EXPECT_EQ(Raised([&] { agentwire::Sample(h, key, key.proxyHandle, 8, 1, std::vector<uint8_t>(1024, 1), 1); }),
            ynw_s_invalid_bound);
  EXPECT_EQ(node->State(), kReqCreated) << "nothing arrived";
}

TEST_F(ProxyWire, MalformedPacketsAreRefusedWithAStatus) {
  for (uint32_t op = 0; op < 5; ++op) {
    SCOPED_TRACE(op);
    // An empty body and a 3-byte body are each refused with a nonzero status for every operation.
    EXPECT_NE(Raw(op, {}), 0u);
    EXPECT_NE(Raw(op, {1, 2, 3}), 0u);
  }
  // A subnode list whose count passes its maximum.
  std::vector<uint8_t> body(200, 0);
  NdrWriter w2(body.data(), uint32_t(body.size()));
  char thru[33] = "t";
  w2.PutChars(thru, 33);
  // After thru come the list length 3, then the list's maximum 2 and count 50; a count above the
  // maximum is refused as ynw_s_invalid_bound.
  w2.PutU16(3);
  w2.PutU16(2);   // maximum
  w2.PutU16(50);  // count
  body.resize(w2.Size() + 10);
  EXPECT_EQ(Raw(kOpRegisterSubnode, body), ynw_s_invalid_bound);
  // A string longer than its maximum in a registration.
  std::vector<uint8_t> reg(400);
  NdrWriter w3(reg.data(), uint32_t(reg.size()));
  // A string length of 200 exceeds the registration node's maximum of 127, and 200 bytes of 'x'
  // follow it.
  w3.PutU16(200);
  reg.resize(w3.Size() + 200, 'x');
  EXPECT_NE(Raw(kOpRegister, reg), 0u);
  EXPECT_EQ(agentwire::Register(h, "still", "", 7000, 2, 0), 0u) << "the proxy goes on";
}

TEST(AgentInterfaceStubs, NodeNameOver127IsRefusedBeforeSending) {
  // No server: the stub refuses before it touches the binding's peer.
  uint32_t len = 0;
  // Port 1 on loopback has no server, so the second call fails in transport.
  socket__addr_t a = agtproxy::testing::Address("ip:#127.0.0.1[1]", &len);
  handle_t h = nullptr;
  uint32_t st = 0;
  rpc__bind(&uuid__nil, &a, len, &h, &st);
  ASSERT_EQ(st, 0u);
  RequestKey key{1, 0};
  TableId table{};
  RequestDefinition def{};
  Proxy_ArrayFilter f;
  // 128 characters is one past kNodeNameMax.
  AGF_NCS_StartAgent(h, 0, &key, &table, std::string(128, 'n').c_str(), &def, 1, "x", &f, &st);
  EXPECT_EQ(st, ynw_s_string_too_long);
  AGF_NCS_StartAgent(h, 0, &key, &table, "n", &def, 1, "x", &f, &st);
  EXPECT_EQ(st, ynw_s_comm_failure) << "a communication failure comes back as the status";
  rpc__free_handle(h, &st);
}

}  // namespace
