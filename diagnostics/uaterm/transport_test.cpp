// The console against a scripted data provider on loopback: discovery, target choice, the
// command flows, segmented replies and datagrams from elsewhere.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/uaterm/console_run_testing.h"
#include "diagnostics/uaterm/uaterm.h"
#include "platform/process.h"
#include "platform/root.h"
#include "platform/winsock.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// Ports used per test: scripts name base, base+1, base+2, base+5 and base+9.
constexpr int kPorts = 10;

// A base port with kPorts free UDP ports above it on 127.0.0.1.
int FreePortRange() {
  // Tries up to 200 random bases from 20000 to 59999; a base is kept only when all ten ports bind
  // on loopback, and the test sockets are closed again before returning.
  std::mt19937 rng(std::random_device{}());
  for (int attempt = 0; attempt < 200; ++attempt) {
    int base = 20000 + int(rng() % 40000);
    std::vector<int> held;
    bool ok = true;
    for (int i = 0; i < kPorts && ok; ++i) {
      int s = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(base + i));
      ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
      held.push_back(s);
    }
    for (int s : held) close(s);
    if (ok) return base;
  }
  // 0 means no range was found; callers assert on it.
  return 0;
}

// Script and expectation placeholders: {B} is the base, {B1} and {B2} the next two ports, {C}
// base+5, {X} base+9, {H} the loopback host name, {M} the metafile path; each is replaced
// everywhere it appears.
std::string Expand(std::string text, int base, const std::string& host, const std::string& metafile) {
  auto replace = [&](const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  };
  replace("{B}", std::to_string(base));
  replace("{B1}", std::to_string(base + 1));
  replace("{B2}", std::to_string(base + 2));
  replace("{C}", std::to_string(base + 5));
  replace("{X}", std::to_string(base + 9));
  replace("{H}", host);
  replace("{M}", metafile);
  return text;
}

struct FlowCase {
  const char* name;
  std::vector<std::string> args;
  const char* script;    // the provider's script
  const char* input;     // typed lines
  const char* output;    // everything the console prints
  const char* received;  // what the provider got, a line each ("PORT TEXT")
  int exitCode = 0;
  // The YUQP_MAX_DP value; with 2, discovery probes base+2, base+1 and base.
  const char* maxDp = "0";
  // The YUQP_DPCONSOLE_NOCONFIRM value, null by default.
  const char* noConfirm = nullptr;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class Flow : public ::testing::TestWithParam<FlowCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vxtest::HaveProgram("dpdouble"));
    platform::SetRootSetting(m_root.path(), "system", "computername", "UAHOST");
    platform::SetRootSetting(m_root.path(), "network", "resolver", "none");
    platform::SetRootSetting(m_root.AddComputer("HOSTB"), "system", "address", "127.0.0.1");
    m_base = FreePortRange();
    ASSERT_NE(m_base, 0);
    in_addr loop{htonl(INADDR_LOOPBACK)};
    if (!platform::ResolveHostAddress(loop, &m_host)) m_host = "127.0.0.1";
  }

  // Starts the provider and waits for its "ready".
  void StartProvider(const std::string& script) {
    // Placeholders are expanded before the provider reads its script; {M} is empty there.
    vxtest::WriteFile(m_dir / "script.txt", Expand(script, m_base, m_host, ""));
    platform::ProcessOptions opt;
    opt.stdoutFile = (m_dir / "received.txt").string();
    ASSERT_EQ(platform::CreateProcessArgv({vxtest::ProgramPath("dpdouble").string(), (m_dir / "script.txt").string(), "60"},
                                          opt, m_provider),
              0u);
    // Polls every 10 ms, up to 500 times, for the received file to begin with the ready line.
    for (int i = 0; i < 500 && vxtest::ReadFile(m_dir / "received.txt").rfind("ready\n", 0) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(vxtest::ReadFile(m_dir / "received.txt").rfind("ready\n", 0), 0u) << vxtest::ReadFile(m_dir / "received.txt");
  }

  std::string StopProvider() {
    // A short pause lets the last datagrams be logged before the provider is terminated.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m_provider.Terminate(0);
    m_provider.Wait(5000);
    std::string text = vxtest::ReadFile(m_dir / "received.txt");
    // Probes that reach several sockets at once are logged in no fixed order: sort them (the
    // order they are sent in is checked from the console's side).
    std::vector<std::string> lines;
    // Skips the ready line and collects each later line with its newline.
    for (size_t at = text.find('\n') + 1, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      lines.push_back(text.substr(at, nl - at + 1));
    // Only the leading block of GETPORT probe lines is sorted; the command lines after it keep
    // their order.
    auto probes = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" GETPORT") == std::string::npos; });
    std::sort(lines.begin(), probes);
    std::string joined;
    for (const std::string& l : lines) joined += l;
    return joined;
  }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir{"uaterm-flow"};
  platform::ProcessHandle m_provider;
  int m_base = 0;
  std::string m_host;
};

TEST_P(Flow, PrintsAndSends) {
  const FlowCase& c = GetParam();
  std::string metafile = (m_dir / "m1.mdl").string();
  // The metafile holds one table, which the ValidateThenRefresh output counts.
  vxtest::WriteFile(metafile, "APPL App1\r\nNAME Disk\r\nATTR Used N 8\r\n");
  StartProvider(c.script);
  // The console probes from the base port, and a command wait of 1 s keeps unanswered cases short.
  vxtest::ScopedEnv port("YUQP_DPCONSOLE_PORT", std::to_string(m_base).c_str());
  vxtest::ScopedEnv maxDp("YUQP_MAX_DP", c.maxDp);
  vxtest::ScopedEnv wait("YUQP_CONSOLE_COMMAND_WAIT", "1");
  vxtest::ScopedEnv confirm("YUQP_DPCONSOLE_NOCONFIRM", c.noConfirm);
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a, m_base, m_host, metafile));
  std::string output;
  // The console runs in this process on the typed input while the provider runs in another.
  int rc = RunUaterm(args, c.input, &output);
  std::string received = StopProvider();
  EXPECT_EQ(rc, c.exitCode);
  EXPECT_EQ(output, Expand(c.output, m_base, m_host, metafile));
  EXPECT_EQ(received, Expand(c.received, m_base, m_host, metafile));
}

// The shared provider: the base port answers discovery with status 0, type 6 and the command port
// {C}, while {C} and {X} only listen.
constexpr const char* kOneProvider = "listen {B} 0 6 {C}\nlisten {C}\nlisten {X}\n";

std::vector<FlowCase> Flows() {
  // Static so the script texts outlive Flows, since each case keeps only a pointer into them.
  static std::vector<std::string> scripts;  // keeps the scripts' text alive
  auto one = [](const std::string& rules) {
    scripts.push_back(std::string(kOneProvider) + rules);
    return scripts.back().c_str();
  };
  // After => comes the provider's reply to a command; || separates datagrams sent in turn, and
  // @{X} sends one from port {X}, which the console ignores. With noConfirm Y a delete goes ahead
  // unasked, yet refreshing a known application and shutdown still ask.
  std::vector<FlowCase> rows = {
      {"DeleteWithoutConfirmation", {"Delete", "APP1"}, one("on {C} CHECK => 4\non {C} DELETE => 0\n"), "",
       "Console input accepted.\nDelete successful.\n", "{B} GETPORT\n{C} CHECK APP1\n{C} DELETE APP1\n", 0, "0", "Y"},
      {"DeleteCancelled", {"Delete", "APP1"}, one("on {C} CHECK => 4\n"), "n\n",
       "Console input accepted.\nConfirm <Yes/No> to delete APP1\nDelete cancelled for APP1\n",
       "{B} GETPORT\n{C} CHECK APP1\n"},
      {"DeleteUnknown", {"Delete", "APP1"}, one("on {C} CHECK => 3\n"), "",
       "Console input accepted.\nDelete failed. Specified application or metafile not defined to selected DP.\n",
       "{B} GETPORT\n{C} CHECK APP1\n"},
      {"ImportNew", {"Import", "APP1"}, one("on {C} CHECK => 3\non {C} IMPORT => 0\n"), "",
       "Console input accepted.\nImport successfully completed for APP1\n",
       "{B} GETPORT\n{C} CHECK APP1\n{C} IMPORT APP1\n"},
      {"ImportKnownAndRemoved", {"Import", "APP1"}, one("on {C} CHECK => 6\non {C} DELETE => 0\n"), "n\n",
       "Console input accepted.\nApplication already known to agent.\n"
       "Confirm <Yes/No> to accept existing data definition for APP1\n"
       "Removing imported application definition...\nImport cancelled.\n",
       "{B} GETPORT\n{C} CHECK APP1\n{C} DELETE APP1\n"},
      {"ImportAlreadyDefined", {"Import", "APP1"}, one("on {C} CHECK => 4\n"), "",
       "Console input accepted.\nAPP1 already defined. Use REFRESH command to reload data definition.\n",
       "{B} GETPORT\n{C} CHECK APP1\n"},
      {"ImportOtherStatus", {"Import", "APP1"}, one("on {C} CHECK => 42\n"), "",
       "Console input accepted.\nImport failed, return code 42\n", "{B} GETPORT\n{C} CHECK APP1\n"},
      {"RefreshAsksEvenWithoutConfirmation", {"Refresh", "APP1"}, one("on {C} CHECK => 6\non {C} ACCEPT => 0\n"), "y\n",
       "Console input accepted.\nApplication already known to agent.\n"
       "Confirm <Yes/No> to accept existing data definition for APP1\nRefresh successful.\n",
       "{B} GETPORT\n{C} CHECK APP1\n{C} ACCEPT APP1\n", 0, "0", "Y"},
      {"RefreshConfirmed", {"Refresh", "APP1"}, one("on {C} CHECK => 4\non {C} REFRESH => 0\n"), "yes\n",
       "Console input accepted.\nConfirm <Yes/No> to refresh APP1\nRefresh successful.\n",
       "{B} GETPORT\n{C} CHECK APP1\n{C} REFRESH APP1\n"},
      {"StillInProgress", {"Import", "APP1"}, one("on {C} CHECK => 7 3\n"), "",
       "Console input accepted.\nCommand rejected. Console command is still in progress. Active command is IMPORT\n",
       "{B} GETPORT\n{C} CHECK APP1\n"},
      {"StillInProgressWithoutACommandNumber", {"Import", "APP1"}, one("on {C} CHECK => 7 x9\n"), "",
       "Console input accepted.\nCommand rejected. Console command is still in progress. Active command is x9\n",
       "{B} GETPORT\n{C} CHECK APP1\n"},
      {"PackagedProduct", {"Refresh", "APP1"}, one("on {C} CHECK => 13\n"), "",
       "Console input accepted.\nCommand not supported for packaged product configuration.\n",
       "{B} GETPORT\n{C} CHECK APP1\n"},
      {"ShowInSegments", {"Show", "APP1"},
       one("on {C} SHOW => 0 0 early; || 0 1 0 MF1; || 99 || 0 1 App1; || 3 4 Used N\n"), "",
       "Console input accepted.\nCommand in progress ...\n \nDefined application specification:\n"
       "   MetaFile: MF1\n      Application: App1\n                            Used N\n",
       "{B} GETPORT\n{C} SHOW APP1\n"},
      {"ShowWhole", {"Show", "APP1"}, one("on {C} SHOW => 0 2 2 G1 K;3 FILE /x\n"), "",
       "Console input accepted.\n \nDefined application specification:\n\n            Group: G1 K\n"
       "           SOURCE: FILE /x\n",
       "{B} GETPORT\n{C} SHOW APP1\n"},
      {"ShowNotDefined", {"Show", "APP1"}, one("on {C} SHOW => 3\n"), "",
       "Console input accepted.\nAPP1 not defined.\n", "{B} GETPORT\n{C} SHOW APP1\n"},
      {"ListWithAReplyFromElsewhere", {"List"}, one("on {C} LIST => @{X} 0 Evil || 0 App1;App2\n"), "",
       "Console input accepted.\n \nActive application definitions:\n  App1\n  App2\n", "{B} GETPORT\n{C} LIST\n"},
      {"ListNone", {"List"}, one("on {C} LIST => 2\n"), "", "Console input accepted.\nNo application defined.\n",
       "{B} GETPORT\n{C} LIST\n"},
      {"ListUnanswered", {"List"}, one(""), "", "Console input accepted.\n", "{B} GETPORT\n{C} LIST\n"},
      {"DeleteUnanswered", {"Delete", "APP1"}, one(""), "",
       "Console input accepted.\nConsole to DP communication timed out. Retry, if DP is active.\n",
       "{B} GETPORT\n{C} CHECK APP1\n"},
      {"ShutdownAsksFirst", {"Shutdown"}, one("on {C} SHUTDOWN => 0\n"), "n\n",
       "Console input accepted.\nConfirm <Yes/No> to shutdown DP\nShutdown command cancelled.\n", "{B} GETPORT\n",
       0, "0", "Y"},
      {"ShutdownFailed", {"Shutdown", "Later"}, one("on {C} SHUTDOWN => 5\n"), "y\n",
       "Console input accepted.\nConfirm <Yes/No> to shutdown DP\nDP shutdown failed, return code 5\n",
       "{B} GETPORT\n{C} SHUTDOWN Later\n"},
      {"ShutdownImmediateToEveryProvider", {"Shutdown", "Immed"},
       "listen {B} 0 6\nlisten {B1} 0 6\nlisten {B2} 0 8\non {B} SHUTDOWN => 0\non {B1} SHUTDOWN => 0\n"
       "on {B2} SHUTDOWN => 0\n",
       "", "Console input accepted.\nDP shutdown completed.\n",
       "{B} GETPORT\n{B1} GETPORT\n{B2} GETPORT\n{B} SHUTDOWN Immed\n{B1} SHUTDOWN Immed\n{B2} SHUTDOWN Immed\n", 0, "2"},
      {"ChoiceOfProviders", {"List"},
       "listen {B} 0 6 {B} inst1\nlisten {B1} 0 6\nlisten {B2} 0 8\non {B2} LIST => 0 Traps\n", "9\n3\n",
       "Console input accepted.\n \n     01 ODBC - {H} (inst1) \n     02 SNMP - {H} (inst1) \n \nSelect an active DP:\n"
       "Invalid selection. Select a DP listed above:\n \nActive application definitions:\n  Traps\n",
       "{B} GETPORT\n{B1} GETPORT\n{B2} GETPORT\n{B2} LIST\n", 0, "2"},
      {"ChoiceByTypeTakesItsFirstProvider", {"LoadComm"},
       "listen {B} 0 6\nlisten {B1} 0 6\nlisten {B2} 0 8\non {B} LOADCOMM => 10\n", "1\n",
       "Console input accepted.\n \n     01 ODBC - {H} \n     02 SNMP - {H} \n \nSelect an active DP:\n"
       "Load SNMP agent community name command rejected by Non-SNMP DP.\n",
       "{B} GETPORT\n{B1} GETPORT\n{B2} GETPORT\n{B} LOADCOMM\n", 0, "2"},
      {"DiscoveryReplyFromOutsideTheRangeIsIgnored", {"Trapcnfg"},
       "listen {B} 0 8\nlisten {B1} @{X} 0 6\nlisten {X}\non {B} TRAPCNFG => 11\n", "",
       "Console input accepted.\nCommand failed. SNMP trap configuration file not found.\n",
       "{B} GETPORT\n{B1} GETPORT\n{B} TRAPCNFG\n", 0, "1"},
      {"SetChoosesTheHost", {}, one("on {C} LOADLIST => 60\n"), "set hostb\nloadlist\nnodes.txt\n",
       "Enter console command <Application name or Metafile name or file name>\nTarget DP set to hostb\n"
       "Enter console command <Application name or Metafile name or file name>\nEnter list file name\n"
       "Console input accepted.\nLoad SNMP managed node list file not found.\n",
       "{B} GETPORT\n{C} LOADLIST nodes.txt\n"},
      {"ValidateThenRefresh", {"Validate", "{M}"}, one("on {C} CHECK => 0\n"), "r\n",
       "Console input accepted.\nMetafile {M} is valid: application App1, 1 table(s).\n \n"
       "Do you wish to Import or Refresh this metafile? <Import/Refresh/Cancel>\nRefresh successful.\n",
       "{B} GETPORT\n{C} CHECK {M}\n"},
  };
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, Flow, ::testing::ValuesIn(Flows()),
                         [](const auto& info) { return std::string(info.param.name); });

// With no provider and a 1 s wait, the console reports the host and port after its discovery
// rounds are spent.
TEST(Discovery, NoProviderNamesTheHostAndPort) {
  vxtest::TestRoot root;
  platform::SetRootSetting(root.path(), "system", "computername", "UAHOST");
  platform::SetRootSetting(root.path(), "network", "resolver", "none");
  int base = FreePortRange();
  ASSERT_NE(base, 0);
  vxtest::ScopedEnv port("YUQP_DPCONSOLE_PORT", std::to_string(base).c_str());
  vxtest::ScopedEnv maxDp("YUQP_MAX_DP", "0");
  vxtest::ScopedEnv wait("YUQP_CONSOLE_COMMAND_WAIT", "1");
  std::string output;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunUaterm({"List"}, "", &output), 0);
  auto took = std::chrono::steady_clock::now() - start;
  // Fifteen empty rounds of one second: the budget, then the console gives up.
  EXPECT_GE(took, std::chrono::seconds(14));
  EXPECT_EQ(output, "Console input accepted.\nProxy/Gateway DataProvider not active on UAHOST[" + std::to_string(base) + "]\n");

  // With transport type R, the send/receive call returns 0 for LIST.
  DPSB dpsb{};
  dpsb.transportType = 'R';
  char* text = static_cast<char*>(calloc(16, 1));
  EXPECT_EQ(YUQP_SendReceiveDPcommand(&dpsb, text, 16, 0, CMD_LIST), 0);
  free(text);
}

// A wait of -5 counts as 3 s; one provider on base+1 answers, so a single empty round of about 3 s
// is expected, checked as at least 2.5 s.
TEST(Discovery, ProbesFromTheHighestPortDown) {
  vxtest::TestRoot root;
  platform::SetRootSetting(root.path(), "network", "resolver", "none");
  int base = FreePortRange();
  ASSERT_NE(base, 0);
  vxtest::ScopedEnv port("YUQP_DPCONSOLE_PORT", std::to_string(base).c_str());
  vxtest::ScopedEnv maxDp("YUQP_MAX_DP", "2");
  vxtest::ScopedEnv wait("YUQP_CONSOLE_COMMAND_WAIT", "-5");  // counts as three seconds
  yrs::TraceCapture trace;
  // The detail trace of unit yuqpicti records each sendto with its port in brackets, which the end
  // of the test reads back.
  yrs::SetTraceLevel("ERROR (UNIT:yuqpicti DETAIL)");
  // A provider that answers at once, so discovery ends after one empty round.
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(base + 1));
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  std::thread provider([&] {
    char buf[64];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    if (recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) > 0) {
      unsigned char reply[] = "0 6";
      // The reply is sent in EBCDIC like a real provider's.
      AsciiToEbcdic(reply, 3);
      sendto(s, reply, 3, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  });
  DPSB dpsb{};
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(YUQP_InitializeConsoleTransportInterface(&dpsb), 1);
  auto took = std::chrono::steady_clock::now() - start;
  provider.join();
  close(s);
  // The test closes the console socket that the init call leaves in dpsb.
  platform::closesocket(dpsb.socket);
  // Restores the trace level before the checks, so a failing check does not leave detail tracing
  // on.
  yrs::SetTraceLevel("ERROR");
  EXPECT_GE(took, std::chrono::milliseconds(2500));
  EXPECT_EQ(dpsb.numDP, 1);
  EXPECT_EQ(dpsb.slot[1].DPtype, DP_ODBC);
  EXPECT_EQ(ntohs(dpsb.slot[1].address.sin_port), base + 1);
  std::vector<int> probed;
  for (const auto& line : trace.Lines("TEXT")) {
    size_t open = line.text.rfind('[');
    // Lines beginning with "### sendto" give the probed port after the last '['.
    if (line.text.rfind("### sendto", 0) == 0 && open != std::string::npos) probed.push_back(atoi(line.text.c_str() + open + 1));
  }
  // Probes go from the highest port down to the base.
  EXPECT_EQ(probed, (std::vector<int>{base + 2, base + 1, base}));
}

// Null and unknown types fall back to I; lowercase "rpc" still gives R.
TEST(Transport, ValidatedTypes) {
  EXPECT_EQ(YUQP_ValidateTransportType(nullptr), 'I');
  EXPECT_EQ(YUQP_ValidateTransportType("rpc"), 'R');
  EXPECT_EQ(YUQP_ValidateTransportType("i"), 'I');
  EXPECT_EQ(YUQP_ValidateTransportType("x"), 'I');
}

}  // namespace
