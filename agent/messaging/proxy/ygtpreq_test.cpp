// Proxy requests and their per-node requests, against an agent double that this process's
// proxy found by discovery.
#include "agent/messaging/proxy/ygtpreq.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "agent/messaging/proxy/internal/testutil.h"
#include "agent/messaging/proxy/ygtpdisc.h"
#include "agent/messaging/proxy/ygtpimp.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "runtime/ynw/test_util.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

namespace {

// Polls every 5 ms until done returns true, or returns false once ms (10 s by default) has passed.
// This lets a hang fail an assertion instead of blocking the suite.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The whole suite shares one agent double and its record file, which Lines reads. Each test builds
// a fresh ProxyRequest.
class Requests : public ::testing::Test {
 protected:
  // The double prints its address as its first line. The standalone proxy must be initialized
  // before discovery calls the double, because the double registers back to this proxy over RPC.
  static void SetUpTestSuite() {
    yrs::SetTraceLevel("ERROR");
    dir = new vxtest::TempDir("proxyreq");
    record = (dir->path() / "n1.rec").string();
    agent = new ynwtest::Child("agentdouble", {"--node", "N1", "--record", record, "--caps", "4"});
    address = agent->ReadLine();
    AGF_InitializeStandaloneProxy();
    // The double answers discovery's REGISTER( by registering over RPC.
    auto* d = new AgentDiscovery(1, socket__internet);
    uint32_t len = 0;
    // Converts the address text into a socket address and its length; both are then copied into
    // the discovery host.
    socket__addr_t a = agtproxy::testing::Address(address, &len);
    uint32_t st = 0;
    DiscoveryHost* host = new IPHost("#127.0.0.1");
    memcpy(&host->Address(), &a, len);
    host->AddressLength() = len;
    // Registration arrives asynchronously after this call, which is why SetUp waits for N1.
    d->CallAgent(host, 0);
    delete host;
    d->Done();
    (void)st;
  }
  static void TearDownTestSuite() {
    delete agent;
    delete dir;
  }
  // Empties the record so that each test's Lines sees only its own calls. The 8-byte row length
  // matches the rows the double returns in the first test.
  void SetUp() override {
    ASSERT_FALSE(address.empty());
    ASSERT_TRUE(WaitFor([] {
      RegBind* r = nullptr;
      return AGF_FindRegistration(nullptr, "N1", &r) == 0;
    })) << "the double registered";
    vxtest::WriteFile(record, "");
    request = new ProxyRequest;
    auto* t = new DSTable("TBL");
    t->SetRowLength(8);
    request->SetTable(t);
    strcpy(request->Table_Id().application, "APP");
    strcpy(request->Table_Id().table, "TBL");
    strcpy(request->Definition().name, "req1");
  }
  // Done is used instead of delete, because the request is released when its last use goes.
  void TearDown() override {
    if (request) request->Done();
  }
  static std::vector<std::string> Lines(const char* kind) { return agtproxy::testing::RecordLines(record, kind); }

  static vxtest::TempDir* dir;
  static std::string record;
  static ynwtest::Child* agent;
  static std::string address;
  ProxyRequest* request = nullptr;
};
vxtest::TempDir* Requests::dir = nullptr;
std::string Requests::record;
ynwtest::Child* Requests::agent = nullptr;
std::string Requests::address;

// The double records each START with its table, node, text and filter. It returns rows whose row r
// holds bytes r through r+7, as the checks below expect.
TEST_F(Requests, StartRowsThroughTheCursorStop) {
  auto* f = new Proxy_ArrayFilter;
  f->AddThreshold("COL", 2, "x");
  request->SetThresholds(f, nullptr);
  request->AppendInstructions("SAMPLE(3,8)");
  ASSERT_EQ(request->AddTarget("N1"), 0);
  ASSERT_EQ(request->Start(), 0);
  RequestImp* node = request->FindNode("N1");
  // Start returns before any rows arrive, so the test waits for the node's state.
  ASSERT_TRUE(WaitFor([&] { return node->State() == kReqRowsArrived; })) << node->State();
  auto starts = Lines("START");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].find("table=APP.TBL\tnode=N1\ttype=1\ttext=SAMPLE(3,8)\tfilter=1,1,78,77\ttriplet=COL,2,x"),
            std::string::npos)
      << starts[0];
  // requestStart zeroes the agent handle before calling, so a nonzero value shows the double
  // filled it in.
  EXPECT_NE(node->Key().agentHandle, 0u) << "the agent's handle came back";
  for (uint8_t r = 0; r < 3; ++r) {
    const uint8_t* row = request->Cursor().Next(nullptr);
    ASSERT_NE(row, nullptr) << int(r);
    EXPECT_EQ(row[0], r);
    EXPECT_EQ(row[7], r + 7);
  }
  // After the three rows, the cursor has nothing left and returns null.
  EXPECT_EQ(request->Cursor().Next(nullptr), nullptr);
  ASSERT_EQ(request->Stop(), 0);
  ASSERT_TRUE(WaitFor([&] { return node->State() == kReqStopped; }));
  EXPECT_EQ(Lines("STOP").size(), 1u);
}

// Targets that are subnodes of N1 fold into a single RequestImp for N1, with each name followed by
// a comma. Starting it appends SUBNODES(...) to the instructions.
TEST_F(Requests, SubnodesTravelWithTheirThruNode) {
  const char list[] = "s1,s2";
  ASSERT_EQ(AGF_Register_Subnode(nullptr, "N1", sizeof list - 1, list, "", "P", "V", "Y"), 0u);
  ASSERT_EQ(request->AddTarget("s1"), 0);
  ASSERT_EQ(request->AddTarget("s2"), 0);
  ASSERT_EQ(request->Nodes().NumEntries(), 1) << "one request for the thru-node";
  RequestImp* node = request->FindNode("N1");
  EXPECT_STREQ(node->SubnodeList(), "s1,s2,");
  request->AppendInstructions("X");
  ASSERT_EQ(request->Start(), 0);
  ASSERT_TRUE(WaitFor([&] { return node->State() == kReqStarted; }));
  auto starts = Lines("START");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NE(starts[0].find("text=X,SUBNODES(s1,s2,)\t"), std::string::npos) << starts[0];
  // Stopping one subnode restarts the thru-node with the other.
  ASSERT_EQ(request->StopNodeOrSubnode("s1"), 0);
  // Removing s1 sends a second START that carries only s2.
  ASSERT_TRUE(WaitFor([&] { return Lines("START").size() == 2; }));
  EXPECT_NE(Lines("START")[1].find("text=X,SUBNODES(s2,)\t"), std::string::npos) << Lines("START")[1];
  // The subnode registrations are removed and deleted so that later tests, such as the one using
  // *ALL, do not pick them up.
  for (const char* n : {"s1", "s2"}) {
    RegBind* r = nullptr;
    ASSERT_EQ(AGF_FindRegistration(nullptr, n, &r), 0);
    AGF_RemoveRegistration(nullptr, n);
    delete r;
  }
}

// An unknown name returns 2 and counts as a bad target. A known-node record fails to start with
// AGF_REQ_NOT_REGISTERED. An entry read from a file with an unparseable address stays unbound and
// fails before any call, so the double records no START.
TEST_F(Requests, NodesThatCannotBeReached) {
  AGF_AddRegistration(nullptr, new KnownNodeBind("known1", 0, 0, ""));
  vxtest::WriteFile(dir->path() / "regs", "*\r\n1\r\nunbound\r\n\r\n0\r\n0\r\nnot an address\r\n");
  ASSERT_EQ(ReadRegistrationFile((dir->path() / "regs").string().c_str()), 0);
  EXPECT_EQ(request->AddTarget("ghost"), 2) << "a bad target";
  EXPECT_EQ(request->BadTargets(), 1);
  ASSERT_EQ(request->AddTarget("known1"), 0);
  ASSERT_EQ(request->AddTarget("unbound"), 0);
  ASSERT_EQ(request->Start(), 0);
  RequestImp* stub = request->FindNode("known1");
  RequestImp* unbound = request->FindNode("unbound");
  ASSERT_TRUE(WaitFor([&] { return stub->State() == kReqStartFailed && unbound->State() == kReqStartFailed; }));
  EXPECT_EQ(stub->Reason(), AGF_REQ_NOT_REGISTERED);
  EXPECT_EQ(unbound->Reason(), AGF_BINDING_NOT_BOUND) << "no call on an unbound record";
  // Stopping a node whose start failed still reaches the stopped state, with reason 0.
  ASSERT_EQ(request->StopNode("known1"), 0);
  ASSERT_TRUE(WaitFor([&] { return stub->State() == kReqStopped; }));
  EXPECT_EQ(stub->Reason(), 0u);
  EXPECT_TRUE(Lines("START").empty());
  // The records stay: the requests' stops still read them.
}

// With *ALL, a node's distribution equals its registration's RequestIndex, and becomes -2 once the
// sample type is on-demand.
TEST_F(Requests, AllNodesAndOnDemandDistribution) {
  ASSERT_EQ(request->AddTarget("*ALL"), 0);
  EXPECT_TRUE(request->AllNodes());
  RequestImp* node = request->FindNode("N1");
  ASSERT_NE(node, nullptr);
  RegBind* r = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "N1", &r), 0);
  EXPECT_EQ(node->Distribution(), r->RequestIndex());
  request->Definition().sampleType = kSampleOnDemand;
  EXPECT_EQ(node->Distribution(), -2);
  // After *ALL a node that was not there gets its request on a restart.
  ASSERT_EQ(request->Restart_node("later"), 0);
  EXPECT_NE(request->FindNode("later"), nullptr);
}

// SetReqVersions accepts "1A" and rejects "1!". The checks below expect IsSupportedVersion to read
// the affinity characters at offsets 32 and 33.
TEST(RequestFilters, VersionsAndSearch) {
  ProxyRequest* req = new ProxyRequest;
  EXPECT_EQ(req->SetReqVersions("1A"), 0);
  EXPECT_EQ(req->SetReqVersions("1!"), 1);
  std::string aff(34, 'z');
  aff[32] = '1';
  EXPECT_TRUE(req->IsSupportedVersion(aff.c_str()));
  aff[32] = '0';
  aff[33] = '0';
  EXPECT_FALSE(req->IsSupportedVersion(aff.c_str())) << "b = 1 against version 2 (10)";
  aff[33] = '1';
  EXPECT_FALSE(req->IsSupportedVersion(aff.c_str())) << "10 AND 1 = 0";
  aff[33] = '2';
  EXPECT_TRUE(req->IsSupportedVersion(aff.c_str())) << "10 AND 2 = 2";
  aff[33] = 'A';
  EXPECT_TRUE(req->IsSupportedVersion(aff.c_str()));

  // Clears the process-wide registrations left over from other tests first.
  agtproxy::testing::ClearRegistrations();
  std::string good(34, 'z');
  good[32] = '1';
  KnownNodeBind versioned("v", 0, 0, good.c_str());
  KnownNodeBind noAffinity("x", 0, 0, "");
  // While versioning is required, a record with a supported affinity passes (0); an empty affinity
  // and a null record are both refused (1).
  EXPECT_EQ(req->FilterTarget(&versioned, nullptr), 0);
  EXPECT_EQ(req->FilterTarget(&noAffinity, nullptr), 1);
  EXPECT_EQ(req->FilterTarget(nullptr, nullptr), 1);

  ProxyRequest* search = new ProxyRequest;
  // With requirement 1, a node with capabilities 4 passes and one with 0 is refused; a subnode
  // record is refused even with capabilities 4.
  search->SetRequirements(1);
  KnownNodeBind withSearch("s", 0, 4, "");
  KnownNodeBind without("w", 0, 0, "");
  SubnodeBind sub("sub", "s", "", "", "", 4);
  EXPECT_EQ(search->FilterTarget(&withSearch, nullptr), 0);
  EXPECT_EQ(search->FilterTarget(&without, nullptr), 1);
  EXPECT_EQ(search->FilterTarget(&sub, nullptr), 1);
  req->Done();
  search->Done();
}

// Edits to the subnode list match whole comma-terminated names only. The list grows to fit a
// 5000-character entry. The stub is released with BaseDestroy and then BaseDrop.
TEST(RequestImpSubnodes, WholeNamesAreEdited) {
  ProxyRequest* req = new ProxyRequest;
  StubRequestImp* imp = new StubRequestImp("thru", req);
  imp->AppendSubnodeList("ba");
  imp->AppendSubnodeList("a");
  imp->AppendSubnodeList("a");
  EXPECT_STREQ(imp->SubnodeList(), "ba,a,") << "\"a\" is not found in \"ba,\"; the second \"a\" is";
  imp->AppendSubnodeList("c");
  EXPECT_TRUE(imp->RemoveSubnode("a"));
  EXPECT_STREQ(imp->SubnodeList(), "ba,c,");
  EXPECT_TRUE(imp->RemoveSubnode("ba"));
  EXPECT_STREQ(imp->SubnodeList(), "c,");
  EXPECT_FALSE(imp->RemoveSubnode("x"));
  EXPECT_TRUE(imp->HasSubnodes());
  imp->RemoveSubnode("c");
  EXPECT_FALSE(imp->HasSubnodes());
  std::string big(5000, 'n');
  imp->AppendSubnodeList(big.c_str());
  EXPECT_EQ(strlen(imp->SubnodeList()), 5001u) << "the list grows past its first 3200 bytes";
  imp->BaseDestroy();
  imp->BaseDrop();
  req->Done();
}

}  // namespace
