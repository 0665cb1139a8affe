// Discovery probes and auto-discovery through the library double.
#include "agent/messaging/proxy/ygtpdisc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agent/messaging/proxy/internal/testutil.h"
#include "agent/messaging/proxy/ygtprpc.h"
#include "agent/messaging/ygtbuffd.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

namespace {

// Each registration the proxy reports, as node name, colon and the callback's flag, e.g.
// "hostA:H"; the auto-discovery test clears it first.
std::vector<std::string> g_found;
void Found(void*, RegBind* r, const char* flag) { g_found.push_back(std::string(r->NodeName()) + ":" + flag); }

class Discovery : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    nodes = new vxtest::TempDir("disc");
    vxtest::WriteFile(nodes->path() / "nodes", "hostA 127.0.0.1\n");
    setenv("YUQS_NODES_FILE", (nodes->path() / "nodes").c_str(), 1);
    yrs::SetTraceLevel("ERROR");
    AGF_InitializeStandaloneProxy();
    // The callback must be in place before any discovery runs, or its reports are not recorded.
    AGF_AddRegistrationCallback(Found, nullptr);
  }
  static void TearDownTestSuite() { delete nodes; }
  // The ports a discovery probed, from its trace.
  static std::vector<std::string> Probes(const yrs::TraceCapture& t) {
    std::vector<std::string> ports;
    for (const auto& l : t.Lines("TEXT"))
      if (l.text.rfind("Trying port ", 0) == 0) ports.push_back(l.text.substr(12, l.text.find(' ', 12) - 12));
    return ports;
  }
  static vxtest::TempDir* nodes;
};
vxtest::TempDir* Discovery::nodes = nullptr;

TEST_F(Discovery, IPHostsAreProbedOnTheScanRange) {
  // IPHost::Setup reads these, so the base port is 38213 and three probes cover 38213 to 38215.
  vxtest::ScopedEnv port("VXAGF_IP_PORT", "38213");
  vxtest::ScopedEnv range("YRQ_SCAN_RANGE", "3");
  IPHost::Setup();
  yrs::AddTraceFilter("ygtpdisc", "FLOW");
  std::vector<std::string> ports;
  {
    yrs::TraceCapture t;
    auto* d = new AgentDiscovery(1, socket__internet);
    ASSERT_EQ(d->AddHost("#127.0.0.1"), 0);
    d->Done();
    // Probes run on the pool's threads after Done, so the test waits before reading the trace,
    // then sorts because the order is not fixed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ports = Probes(t);
  }
  std::sort(ports.begin(), ports.end());
  EXPECT_EQ(ports, (std::vector<std::string>{"38213", "38214", "38215"}));
  yrs::SetTraceLevel("ERROR");
}

TEST_F(Discovery, PipeHostsAreProbedSixteenTimesPortsApart) {
  yrs::AddTraceFilter("ygtpdisc", "FLOW");
  std::vector<std::string> ports;
  {
    yrs::TraceCapture t;
    auto* d = new AgentDiscovery(2, socket__ip_pipe);
    ASSERT_EQ(d->AddHost("#127.0.0.1"), 0);
    d->Done();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ports = Probes(t);
  }
  ASSERT_EQ(ports.size(), 16u);
  std::vector<long> p;
  for (auto& s : ports) p.push_back(std::stol(s));
  std::sort(p.begin(), p.end());
  // The lowest port has its low twelve bits all set, e.g. 4095, and each next one is 4096 higher.
  EXPECT_EQ(p[0] & 0xFFF, 0xFFF);
  for (size_t i = 1; i < p.size(); ++i) EXPECT_EQ(p[i] - p[i - 1], 4096);
  yrs::SetTraceLevel("ERROR");
}

TEST_F(Discovery, AFamilyWithoutAHandler) {
  // Family 7 has no handler, and AddHost reports VXAGF_NO_MEMORY for it.
  auto* d = new AgentDiscovery(1, 7);
  EXPECT_EQ(d->AddHost("#127.0.0.1"), static_cast<int>(VXAGF_NO_MEMORY));
  d->Done();
}

TEST_F(Discovery, AutoDiscoveryReportsTheLibrarysNodes) {
  {
    vxtest::ScopedEnv off("YRQ_AUTODISCOVER", "no");
    // With auto-discovery switched off the start entry returns 4. A second start while running
    // returns 3, and a second stop returns 2.
    EXPECT_EQ(YRQS_InitiateAutoDiscovery(nullptr, nullptr, 0), 4);
  }
  g_found.clear();
  ASSERT_EQ(YRQS_InitiateAutoDiscovery("127.0.0.0", "255.0.0.0", 0), 0) << "the library double was loaded";
  EXPECT_EQ(YRQS_InitiateAutoDiscovery(nullptr, nullptr, 0), 3);
  // Waits up to 500 rounds of 5 ms for the first node callback.
  for (int i = 0; i < 500 && g_found.empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(YRQS_StopAutoDiscovery(), 0);
  EXPECT_EQ(YRQS_StopAutoDiscovery(), 2);
  ASSERT_FALSE(g_found.empty());
  EXPECT_EQ(g_found[0], "hostA:H");
  RegBind* r = nullptr;
  ASSERT_EQ(AGF_FindRegistration(nullptr, "hostA", &r), 0);
  // A node found by auto-discovery is registered as a known node.
  EXPECT_EQ(r->Kind(), kKnownNode);
}

}  // namespace
