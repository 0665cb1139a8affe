// agtnote: command lines in-process; sends and discovery with real processes on loopback;
// the discovery deadline on the fake clock; the exported base library.
#include "agent/messaging/proxy/ygtamesg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "agent/messaging/proxy/internal/testutil.h"
#include "platform/clock.h"
#include "runtime/ynw/test_util.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

// The parent's environment, copied whole into each spawned agtnote so it runs with the test's
// settings plus the entries Agtnote adds.
extern char** environ;

namespace {

// What one parseArgs call gave: its return code and the command it filled.
struct Parsed {
  int result;
  MessageCommand cmd;
};

// Runs parseArgs in-process on a zeroed command; "agtnote" is put in front as argv[0] because
// parseArgs reads options from index 1. The pointers point into the by-value args, so they stay
// valid for the call; argv has no null end, since parseArgs goes by the count.
Parsed Parse(std::vector<std::string> args) {
  args.insert(args.begin(), "agtnote");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Parsed p{};
  memset(&p.cmd, 0, sizeof p.cmd);
  p.result = parseArgs(&p.cmd, static_cast<int>(argv.size()), argv.data());
  return p;
}

// Each row gives the expected return code and, where not null, the exact command text, the table
// and a substring of the trace. "value cut at its limit" keeps 16 of 40 characters, the category
// limit; "keyword option standing last" gives -c no value, so only its ";" is added and no message
// or ")" follows; "trace command too long" builds "trace:" plus 50 letters plus a blank, 57
// characters, over the 50 limit.
TEST(AgtnoteCommandLine, Cases) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int result;
    const char* text;
    const char* table;
    const char* trace;
  } rows[] = {
      {"keywords then the message", {"-c", "A", "-s", "B", "hello"}, 0,
       "MESSAGE(category=A;severity=B;message=hello)", "YGTCOMMAND", "Sending [MESSAGE(category=A"},
      {"trace command", {"-t", "a", "b"}, 0, "trace:a b ", "CLACTRMT", nullptr},
      {"value cut at its limit", {"-c", std::string(40, 'c'), "m"}, 0,
       "MESSAGE(category=cccccccccccccccc;message=m)", "YGTCOMMAND", nullptr},
      {"every keyword", {"-o", "O", "-n", "N", "-r", "R", "-w", "W", "m"}, 0,
       "MESSAGE(originnode=O;sitname=N;table=R;timestamp=W;message=m)", "YGTCOMMAND", nullptr},
      {"keyword option standing last", {"-s", "B", "-c"}, 0, "MESSAGE(severity=B;", "YGTCOMMAND", nullptr},
      {"message not last", {"hello", "world"}, 1, nullptr, nullptr, "Invalid option: hello"},
      {"unknown option", {"-x", "m"}, 1, nullptr, nullptr, "Unknown option -x"},
      {"no arguments", {}, 1, nullptr, nullptr, nullptr},
      {"trace command too long", {"-t", std::string(50, 't')}, 1, nullptr, nullptr,
       "Trace command too long, 50 max chars."},
  };
  // Detail lines must be on, since the "Sending [...]" line the first row looks for is traced at
  // detail level.
  yrs::SetTraceLevel("ERROR DETAIL");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh capture per row, so each row's trace check sees only its own parse.
    yrs::TraceCapture trace;
    Parsed p = Parse(r.args);
    EXPECT_EQ(p.result, r.result);
    if (r.text) {
      EXPECT_STREQ(p.cmd.text, r.text);
    }
    if (r.table) {
      EXPECT_STREQ(p.cmd.tableName, r.table);
    }
    if (r.trace) {
      EXPECT_TRUE(trace.Contains(r.trace));
    }
  }
}

// VXAGF_AGENT_SOCK gives the default address; -a and -h both replace it; -h standing last empties
// it. -f keeps at most kForNodeMax characters and is empty when it stands last.
TEST(AgtnoteCommandLine, Addresses) {
  yrs::SetTraceLevel("ERROR DETAIL");
  yrs::TraceCapture quiet;
  vxtest::ScopedEnv sock("VXAGF_AGENT_SOCK", "ip:#127.0.0.1[4000]");
  EXPECT_STREQ(Parse({"m"}).cmd.agentAddress, "ip:#127.0.0.1[4000]");
  EXPECT_STREQ(Parse({"-a", "x", "-h", "ip:other", "m"}).cmd.agentAddress, "ip:other") << "the later one wins";
  yrs::TraceCapture trace;
  Parsed last = Parse({"-h"});
  EXPECT_EQ(last.result, 0);
  EXPECT_STREQ(last.cmd.agentAddress, "") << "-h last drops the environment's address";
  EXPECT_TRUE(trace.Contains("Missing agent info from environment."));
  Parsed f = Parse({"-f", std::string(40, 'n'), "m"});
  EXPECT_EQ(strlen(f.cmd.forNode), 32u);
  EXPECT_STREQ(Parse({"-f"}).cmd.forNode, "") << "-f last looks for any node";
}

// A 5000-character message is cut so that the closing ")" and the room kept for SENDTO still fit;
// rfind at position 0 is a prefix test.
TEST(AgtnoteCommandLine, TheWholeTextIsBounded) {
  yrs::TraceCapture quiet;
  Parsed p = Parse({"-c", "A", std::string(5000, 'm')});
  ASSERT_EQ(p.result, 0);
  std::string text = p.cmd.text;
  EXPECT_LT(text.size(), static_cast<size_t>(kCommandTextMax) - 100) << "room is kept for the SENDTO part";
  EXPECT_EQ(text.back(), ')');
  EXPECT_EQ(text.rfind("MESSAGE(category=A;message=mmm", 0), 0u);
}

// ---- whole runs ----

struct RunResult {
  int status;
  std::string log;
};

// Spawns the built agtnote with args and with the parent's environment plus env, error and detail
// tracing and a log file, then polls every 5 ms. The status is the exit code, -1 when the spawn
// fails, -2 after a kill at 60 seconds, -3 when the child ended by a signal; the log file's text
// comes back with it.
RunResult Agtnote(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& log) {
  std::vector<std::string> all{vxtest::ProgramPath("agtnote").string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.push_back(*e);
  envs.insert(envs.end(), env.begin(), env.end());
  envs.push_back("YRS_RAS1=ERROR DETAIL");
  envs.push_back("YRS_LOGFILE=" + log);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid;
  // posix_spawn does no PATH search, so argv[0] must be the full path ProgramPath gives.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return {-1, ""};
  int st = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      return {-2, vxtest::ReadFile(log)};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -3, vxtest::ReadFile(log)};
}

// Finds a loopback port p whose neighbour p+1 can also be bound, for doubles started with range 2:
// binding port 0 lets the system pick p, then p+1 is tried. Up to 50 tries, 0 when none fits; the
// bound under 65000 keeps p+1 a valid port.
int FreePortPair() {
  for (int tries = 0; tries < 50; ++tries) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    close(fd);
    int fd2 = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in b = a;
    b.sin_port = htons(static_cast<uint16_t>(port + 1));
    bool free2 = bind(fd2, reinterpret_cast<sockaddr*>(&b), sizeof b) == 0;
    close(fd2);
    if (free2 && port < 65000) return port;
  }
  return 0;
}

// Two agent doubles on two neighbouring ports, one per test program.
class AgtnoteRuns : public ::testing::Test {
 protected:
  // One temp directory and two doubles per suite, nodes N1 and N2, both given the same base port
  // and range 2 and each its own record file; the first line each prints is kept as its address.
  static void SetUpTestSuite() {
    dir = new vxtest::TempDir("agtnote");
    base = FreePortPair();
    for (int i = 0; i < 2; ++i) {
      std::string node = i == 0 ? "N1" : "N2";
      records[i] = (dir->path() / (node + ".rec")).string();
      doubles[i] = new ynwtest::Child("agentdouble", {"--port", std::to_string(base), "--range", "2", "--node", node,
                                                      "--record", records[i]});
      addresses[i] = doubles[i]->ReadLine();
    }
  }
  // The doubles are deleted before the directory that holds their records.
  static void TearDownTestSuite() {
    for (auto*& d : doubles) {
      delete d;
      d = nullptr;
    }
    delete dir;
  }
  // An empty address means a double did not start; the records are emptied so each test reads only
  // lines it caused.
  void SetUp() override {
    ASSERT_FALSE(addresses[0].empty());
    ASSERT_FALSE(addresses[1].empty());
    for (auto& r : records) vxtest::WriteFile(r, "");
  }
  // The lines of double i's record that begin with kind, such as "START" or "MESSAGE".
  static std::vector<std::string> Lines(int i, const char* kind) {
    return agtproxy::testing::RecordLines(records[i], kind);
  }
  std::string Log(const char* name) { return (dir->path() / name).string(); }

  // Shared by every test of the suite and set once in SetUpTestSuite.
  static vxtest::TempDir* dir;
  static int base;
  static std::string records[2];
  static ynwtest::Child* doubles[2];
  static std::string addresses[2];
};
vxtest::TempDir* AgtnoteRuns::dir = nullptr;
int AgtnoteRuns::base = 0;
std::string AgtnoteRuns::records[2];
ynwtest::Child* AgtnoteRuns::doubles[2] = {nullptr, nullptr};
std::string AgtnoteRuns::addresses[2];

// A send at the double's own address goes out without discovery; the message's START line carries
// filter 1,0,78,0, the trace command's carries 1,1,78,77 and the command as a CLCMD triplet.
TEST_F(AgtnoteRuns, SendsAMessageAtTheGivenAddress) {
  RunResult r = Agtnote({"-h", addresses[0], "-c", "A", "-s", "B", "hello"}, {}, Log("direct.log"));
  EXPECT_EQ(r.status, 0) << r.log;
  auto starts = Lines(0, "START");
  ASSERT_EQ(starts.size(), 1u) << r.log;
  EXPECT_NE(starts[0].find("table=YRQ.YGTCOMMAND\tnode=\ttype=3\ttext=MESSAGE(category=A;severity=B;message=hello)"
                           "SENDTO()\tfilter=1,0,78,0"),
            std::string::npos)
      << starts[0];
  auto rows = Lines(0, "MESSAGE");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], "MESSAGE\tseverity=B\tcategory=A\tmessage=hello");
  // Nothing reached the other double.
  EXPECT_TRUE(Lines(1, "START").empty());
  // A trace command at the address: the text is the (empty) SENDTO part alone.
  r = Agtnote({"-h", addresses[0], "-t", "x"}, {}, Log("direct-trace.log"));
  EXPECT_EQ(r.status, 0) << r.log;
  starts = Lines(0, "START");
  ASSERT_EQ(starts.size(), 2u) << r.log;
  EXPECT_NE(starts[1].find("table=YRQ.CLACTRMT\tnode=\ttype=3\ttext=SENDTO()\tfilter=1,1,78,77\ttriplet=CLCMD,1,trace:x "),
            std::string::npos)
      << starts[1];
}

// With no address given, agtnote discovers on the two double ports; N1's record shows two START
// lines, the registration request first and the message second.
TEST_F(AgtnoteRuns, SendsAMessageToTheAgentDiscoveryFinds) {
  std::vector<std::string> env{"VXAGF_IP_PORT=" + std::to_string(base), "YRQ_SCAN_RANGE=2"};
  RunResult r = Agtnote({"-f", "N1", "-s", "3", "found"}, env, Log("discover-msg.log"));
  EXPECT_EQ(r.status, 0) << r.log;
  auto n1 = Lines(0, "START");
  ASSERT_EQ(n1.size(), 2u) << r.log;
  EXPECT_NE(n1[1].find("text=MESSAGE(severity=3;message=found)SENDTO(ip:#127.0.0.1["), std::string::npos) << n1[1];
  EXPECT_EQ(Lines(0, "MESSAGE"), std::vector<std::string>{"MESSAGE\tseverity=3\tcategory=\tmessage=found"});
  EXPECT_EQ(Lines(1, "START").size(), 1u) << "N2 was only asked to register";
}

TEST_F(AgtnoteRuns, SendsATraceCommandToTheAgentDiscoveryFinds) {
  std::vector<std::string> env{"VXAGF_IP_PORT=" + std::to_string(base), "YRQ_SCAN_RANGE=2"};
  // "n2" in lower case still picks node N2, since agentFound compares node names without case.
  RunResult r = Agtnote({"-h", "localhost", "-f", "n2", "-t", "a", "b"}, env, Log("discover.log"));
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_NE(r.log.find("Sending command to " + addresses[1]), std::string::npos) << r.log;
  // Both were asked to register; only N2 (the -f node, case ignored) got the command.
  for (int i = 0; i < 2; ++i) {
    auto starts = Lines(i, "START");
    ASSERT_FALSE(starts.empty()) << i;
    EXPECT_NE(starts[0].find("text=REGISTER_UMSG(ip:#127.0.0.1["), std::string::npos) << starts[0];
  }
  auto n2 = Lines(1, "START");
  ASSERT_EQ(n2.size(), 2u) << r.log;
  EXPECT_NE(n2[1].find("table=YRQ.CLACTRMT"), std::string::npos);
  EXPECT_NE(n2[1].find("text=SENDTO(ip:#127.0.0.1["), std::string::npos) << n2[1];
  EXPECT_NE(n2[1].find("filter=1,1,78,77\ttriplet=CLCMD,1,trace:a b "), std::string::npos) << n2[1];
  EXPECT_EQ(Lines(0, "START").size(), 1u);
}

// Usage errors and unusable addresses exit 1; a send that finds nobody at port 1 still exits 0 and
// only traces the RPC status.
TEST_F(AgtnoteRuns, ExitStatuses) {
  struct Row {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* line;
  } rows[] = {
      {"usage", {"a", "b"}, 1, "agtnote [-h host] [-f for_node]"},
      {"port without family", {"-h", "localhost[38213]", "m"}, 1, "localhost[38213] missing family specification."},
      {"unknown family", {"-h", "xyz:localhost[38213]", "m"}, 1, "Unable to determine family from xyz:localhost"},
      {"nobody listening", {"-h", "ip:#127.0.0.1[1]", "m"}, 0, "Unable to send message, status = 1c010001"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row logs to its own file, so no row reads another row's lines.
    RunResult r = Agtnote(row.args, {}, Log(("exit" + std::to_string(n++) + ".log").c_str()));
    EXPECT_EQ(r.status, row.status);
    EXPECT_NE(r.log.find(row.line), std::string::npos) << r.log;
  }
}

// Discovery scans one port, port 1, where nothing answers, so only the deadline ends it; the
// ticker moves the fake clock one second every 2 ms of real time.
TEST(AgtnoteDiscovery, GivesUpAfterNinetySecondsOnTheClock) {
  vxtest::ScopedEnv range("YRQ_SCAN_RANGE", "1");
  vxtest::ScopedEnv port("VXAGF_IP_PORT", "1");
  yrs::SetTraceLevel("ERROR");
  yrs::TraceCapture trace;
  platform::FakeClock fake;
  platform::ScopedClock use(fake);
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done) {
      fake.Advance(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  // A zeroed command has no address, so discovery goes to localhost.
  MessageCommand cmd{};
  uint64_t start = fake.NowMs();
  int32_t st = DiscoverAgent(&cmd);
  uint64_t waited = fake.NowMs() - start;
  // The ticker stops only after DiscoverAgent returned, so the clock keeps moving through the
  // whole wait.
  done = true;
  ticker.join();
  EXPECT_EQ(st, kDiscoveryWaiting);
  // One second under 90, since the deadline is counted from whole seconds.
  EXPECT_GE(waited, 89000u);
  EXPECT_TRUE(trace.Contains("Timeout trying to find agent."));
}

// Lists the program's defined dynamic symbols, demangled, with nm, and looks for each name as a
// substring, so every listed class and function must be exported from the program itself.
TEST(AgtnoteProgram, ExportsTheBaseLibrary) {
  vxtest::TempDir dir;
  std::string out = (dir.path() / "nm.txt").string();
  std::string cmd = "nm -DC --defined-only '" + vxtest::ProgramPath("agtnote").string() + "' > '" + out + "'";
  ASSERT_EQ(system(cmd.c_str()), 0);
  std::string symbols = vxtest::ReadFile(out);
  for (const char* s : {"LinkedList::AppendEntry(void*)", "LinkedListIter::Next()", "OrderedArray::AddEntry(void*, void*)",
                        "MemPool::alloc()", "VXAGF_Lock::Lock()", "VXAGF_RWLock::GetWriterLock()",
                        "VXAGF_RecursiveLock::Lock()", "ThreadPool::Enqueue(void (*)(void*), void*)",
                        "SyncThreadPool::DetermineRequestThread(char const*)", "VXGT_periodically::start",
                        "VXGT_reg_base::RegisterMgr", "VXGT_reg_family_name(int)", "AGF_CaseCompare",
                        "AGF_GenerateTimeStamp(char*, int)", "YRQ_CreateDynamicLibrary()",
                        "vxagf_ras_throw_sa(int, char const*, int)"})
    EXPECT_NE(symbols.find(s), std::string::npos) << s;
}

}  // namespace
