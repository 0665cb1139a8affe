// The export server program: ywpxport SERVER in the foreground and ywpxport as the service
// VARNIX_EXPORTER of the service manager, with the location broker ynwlb and the test
// client of this process; the port and broker fall-backs and a failing start.
#include "warehouse/server/ywpxsrvc.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "platform/service.h"
#include "runtime/ynw/lb.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/uuid.h"
#include "tests/support/scoped.h"
#include "warehouse/server/rpctestclient.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpxrpcl.h"

using whtest::Created;
using whtest::StatusPosts;
using whtest::TestClient;

namespace {

// Shared by every test in the suite. They are created once in SetUpTestSuite and deleted in
// TearDownTestSuite in reverse order, so the listener goes first and the broker child last.
ynwtest::Child* g_broker = nullptr;
ynwtest::SitesFile* g_sites = nullptr;
ynwtest::InProcessListener* g_listener = nullptr;

// Returns every broker entry under the interface's object UUID as "host[port]". That is the form
// the server prints after "Ready for Operations at ", so a test can compare the two directly. At
// most 8 entries are fetched in one call. A failed lookup (st nonzero) gives an empty list, which
// the tests read as nothing being registered.
std::vector<std::string> BrokerEntries() {
  uuid__t object;
  uint32_t st, cursor = 0, count = 0;
  uuid__decode(VXRPC_ObjectUUID, &object, &st);
  lb__entry_t entries[8];
  lb__lookup_object(&object, &cursor, 8, &count, entries, &st);
  std::vector<std::string> out;
  // The lookup's status gates the loop, so entries are read only when it succeeded. The conversion
  // reports into s2 and leaves st untouched.
  for (uint32_t i = 0; st == 0 && i < count; ++i) {
    char name[socket__name_max];
    uint32_t nl = sizeof name, port = 0, s2;
    socket__to_numeric_name(&entries[i].saddr, entries[i].saddr_len, name, &nl, &port, &s2);
    out.push_back(std::string(name) + "[" + std::to_string(port) + "]");
  }
  return out;
}

// Polls f every 20 ms for about ms milliseconds. With the default of 20000 that is 1000 tries,
// then one last try after the final sleep, so a condition met right at the deadline still counts.
// f runs on every pass, and the service test relies on that to record state changes.
template <class F>
bool WaitFor(F f, int ms = 20000) {
  for (int i = 0; i < ms / 20; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return f();
}

// Concatenates count disk rows. Row i has samples i+1 and name "disk<i>", so Rows(3) gives samples
// 1, 2, 3 named disk0 to disk2.
std::string Rows(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    whtest::DiskRow r;
    r.samples = static_cast<uint32_t>(i + 1);
    r.name = "disk" + std::to_string(i);
    out += whtest::DiskRowBytes(r);
  }
  return out;
}

class ServerProgramTest : public ::testing::Test {
 protected:
  // The environment is set before any child starts, so the broker and the servers inherit it: only
  // the IP family in use and registration with the broker on.
  static void SetUpTestSuite() {
    whtest::Root();
    setenv("YNW_FAMILIES", "IP use:y IP.PIPE use:n", 1);
    setenv("YWP_REGWITHGLB", "Y", 1);
    setenv("YWP_ALLOWROUTEPARMS", "Y", 1);
    setenv("VXAGF_HIST_DIR", whtest::HistDir().c_str(), 1);
    // With port 0 the broker takes a free port. Its first output line must announce the address,
    // and the sites file then names that address so servers and clients reach this broker.
    g_broker = new ynwtest::Child("ynwlb", {"--port", "0"});
    std::string line = g_broker->ReadLine();
    ASSERT_NE(line.find("listening on"), std::string::npos) << line;
    g_sites = new ynwtest::SitesFile(ynwtest::AddressTexts(line).at(0));
    g_listener = new ynwtest::InProcessListener();
    whtest::RegisterCallback();
  }
  static void TearDownTestSuite() {
    delete g_listener;
    delete g_sites;
    delete g_broker;
  }
  // Each test gets its own warehouse (srvdw1, srvdw2 and so on), so the counts from Stored come
  // only from that test's exports.
  void SetUp() override {
    static int n = 0;
    m_w = whtest::SqliteWarehouse("srvdw" + std::to_string(++n));
  }
  // One export of rows through the server at address; the posted statuses.
  std::vector<uint32_t> ExportThrough(const std::string& address, int rows, uint32_t clientHandle) {
    // The export's callback address is the in-process listener, where the server posts statuses.
    // Wait collects the posts for clientHandle for up to 20 s, and distinct handles per test (501,
    // 502) keep them apart.
    TestClient client(address);
    Created c = client.Create(clientHandle, g_listener->Text(0), "Disk_Stats", whtest::DiskColumns(),
                              YWP_EXPORT_ODBC, {m_w.dataSource, m_w.userId, m_w.password});
    EXPECT_EQ(c.fault, 0u);
    EXPECT_EQ(c.status, 0u);
    EXPECT_EQ(client.Send(c.handle, Rows(rows), rows, true), 0u);
    return StatusPosts::Get().Wait(clientHandle, 20000);
  }
  size_t Stored(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    // A failed query also returns 0, so a missing table reads the same as an empty one.
    if (whtest::Query(m_w, "SELECT * FROM " + table, &rows)) return 0;
    return rows.size();
  }
  whtest::Warehouse m_w;
};

// Holds the interface's well-known port, so the server must take another.
class PortHolder {
 public:
  // Binds the well-known port on loopback and listens. held stays false if another server already
  // owns the port, which the test allows because only the server's fall-back is checked.
  PortHolder() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(YWP_EXPORT_WELLKNOWN_IP_PORT);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    held = bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && listen(m_fd, 1) == 0;
  }
  ~PortHolder() { close(m_fd); }
  bool held = false;

 private:
  int m_fd;
};

TEST_F(ServerProgramTest, ForegroundServerFallsBackFromTheWellKnownPortRegistersAndExports) {
  PortHolder port;
  ynwtest::Child server("ywpxport", {"SERVER"});
  std::string output, ready;
  // An empty line from ReadLine (timeout or exit) ends the loop. ready becomes the address text
  // after " at ".
  for (std::string line; (line = server.ReadLine(20000)) != "";) {
    output += line + "\n";
    if (line.find("Ready for Operations at ") != std::string::npos) {
      ready = line.substr(line.find(" at ") + 4);
      break;
    }
  }
  ASSERT_FALSE(ready.empty()) << output;
  // The well-known port was taken (by us or by another test's server): a free port instead.
  EXPECT_NE(output.find("Unable to obtain well know port for family 2"), std::string::npos) << output;
  EXPECT_NE(output.find("Will attempt to obtain first available"), std::string::npos) << output;
  // The printed address must not carry the well-known port.
  EXPECT_EQ(ready.find("[34543]"), std::string::npos);
  // Exactly one broker entry, and it equals the printed address.
  EXPECT_EQ(BrokerEntries(), std::vector<std::string>{ready});

  std::vector<uint32_t> posts = ExportThrough(ready, 5, 501);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], 0u);
  EXPECT_EQ(Stored("\"Disk_Stats\""), 5u);
  EXPECT_EQ(Stored("WAREHOUSELOG"), 1u);

  server.Stop();
  // Stopping the child must remove its broker entry.
  EXPECT_TRUE(BrokerEntries().empty());
}

TEST_F(ServerProgramTest, ServiceStartsFoundThroughTheBrokerAndStops) {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE svc = CreateService(scm, VXSRV_ServiceName, "Warehouse Proxy", SERVICE_ALL_ACCESS,
                                SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                vxtest::ProgramPath("ywpxport").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(svc, nullptr) << GetLastError();
  LPCSTR args[] = {"TRACE", "svc.trc"};
  ASSERT_TRUE(StartService(svc, 2, args)) << GetLastError();
  SERVICE_STATUS st{};
  std::vector<DWORD> states;
  // states keeps each distinct state in the order seen. The wait also ends on STOPPED, so a failed
  // start returns at once and the assert shows its specific exit code.
  ASSERT_TRUE(WaitFor([&] {
    QueryServiceStatus(svc, &st);
    if (states.empty() || states.back() != st.dwCurrentState) states.push_back(st.dwCurrentState);
    return st.dwCurrentState == SERVICE_RUNNING || st.dwCurrentState == SERVICE_STOPPED;
  }));
  ASSERT_EQ(st.dwCurrentState, SERVICE_RUNNING) << st.dwServiceSpecificExitCode;
  EXPECT_EQ(st.dwControlsAccepted, static_cast<DWORD>(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN));
  // No pause is offered: nothing of the server could perform it.
  SERVICE_STATUS ctl{};
  EXPECT_FALSE(ControlService(svc, SERVICE_CONTROL_PAUSE, &ctl));

  std::vector<std::string> entries;
  // Registration with the broker can come after RUNNING is reported, so the broker is polled until
  // an entry appears.
  ASSERT_TRUE(WaitFor([&] { return !(entries = BrokerEntries()).empty(); }));
  std::vector<uint32_t> posts = ExportThrough(entries.at(0), 3, 502);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], 0u);
  EXPECT_EQ(Stored("\"Disk_Stats\""), 3u);

  ASSERT_TRUE(ControlService(svc, SERVICE_CONTROL_STOP, &ctl)) << GetLastError();
  EXPECT_TRUE(WaitFor([&] {
    QueryServiceStatus(svc, &st);
    // states is non-empty here because the first wait pushed at least one state.
    if (states.back() != st.dwCurrentState) states.push_back(st.dwCurrentState);
    return st.dwCurrentState == SERVICE_STOPPED;
  }));
  EXPECT_TRUE(BrokerEntries().empty());
  // The service's trace file: its records in order, one a line.
  std::string trace = vxtest::ReadFile(whtest::Root().path() / "svc.trc");
  // The records are compared by position in the file. Handler registration comes first, then the
  // running status, then the stop records.
  size_t registered = trace.find("Service Handler Registered"), running = trace.find("Service Status Set to 4"),
         stopping = trace.find("Stopping Service"), stopped = trace.find("Service Stopped");
  EXPECT_NE(registered, std::string::npos) << trace;
  EXPECT_LT(registered, running);
  EXPECT_LT(running, stopping);
  EXPECT_LT(stopping, stopped);
  EXPECT_EQ(states.back(), static_cast<DWORD>(SERVICE_STOPPED));
  DeleteService(svc);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
}

TEST_F(ServerProgramTest, RefusedRegistrationIsRetriedWhileTheServerServes) {
  // A broker that is not there: every pass fails and the next comes after the retry time.
  std::filesystem::path sites = whtest::Root().path() / "dead.sites";
  // Port 1 on loopback has no broker, so every registration pass is refused. YWP_GLBRETRY shortens
  // the wait between passes.
  vxtest::WriteFile(sites, "ip:#127.0.0.1[1]");
  vxtest::ScopedEnv glb("YNW_GLBSITES", sites.c_str());
  vxtest::ScopedEnv retry("YWP_GLBRETRY", "1");
  ynwtest::Child server("ywpxport", {"SERVER"});
  int refusals = 0, retries = 0;
  std::string output;
  // The loop ends after the second refusal, which shows that a later pass ran.
  for (std::string line; refusals < 2 && (line = server.ReadLine(20000)) != "";) {
    output += line + "\n";
    if (line.find("Unable to Register with Location Broker") != std::string::npos) ++refusals;
    if (line.find("Will try again in 5 minutes") != std::string::npos) ++retries;
  }
  EXPECT_EQ(refusals, 2) << output;
  EXPECT_GE(retries, 1) << output;
  // The RPC interface is registered even though the broker refused, so the server serves without
  // it.
  EXPECT_NE(output.find("rpc interface registration successful"), std::string::npos) << output;
}

TEST_F(ServerProgramTest, FailingStartStopsWhatWasStarted) {
  // An export-progress file with a short header: the configuration step fails (66).
  std::filesystem::path hist = whtest::Root().path() / "badhist";
  std::filesystem::create_directories(hist);
  // A configuration file too short to hold its header makes start-up fail before listening.
  vxtest::WriteFile(hist / "ywpexp.cfg", "bad");
  vxtest::ScopedEnv histDir("VXAGF_HIST_DIR", hist.c_str());
  ynwtest::Child server("ywpxport", {"SERVER"});
  std::string output;
  // Reads until the output ends, that is, until the child exits on its own. Stop then returns the
  // wait status.
  for (std::string line; (line = server.ReadLine(20000)) != "";) output += line + "\n";
  int status = server.Stop();
  ASSERT_TRUE(WIFEXITED(status)) << output;
  int code = WEXITSTATUS(status);
  EXPECT_EQ(code, VXX_ConfigIOError) << output;
  // Nothing listened or registered.
  EXPECT_EQ(output.find("rpc interface registration successful"), std::string::npos) << output;
  EXPECT_TRUE(BrokerEntries().empty());

  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  // The same program, started as a service with no start parameters. The service manager must
  // report ERROR_SERVICE_SPECIFIC_ERROR with the foreground exit code.
  SC_HANDLE svc = CreateService(scm, "VXFAILING", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, vxtest::ProgramPath("ywpxport").c_str(),
                                nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(svc, nullptr);
  ASSERT_TRUE(StartService(svc, 0, nullptr));
  SERVICE_STATUS st{};
  EXPECT_TRUE(WaitFor([&] {
    QueryServiceStatus(svc, &st);
    return st.dwCurrentState == SERVICE_STOPPED;
  }));
  EXPECT_EQ(st.dwWin32ExitCode, static_cast<DWORD>(ERROR_SERVICE_SPECIFIC_ERROR));
  EXPECT_EQ(static_cast<int>(st.dwServiceSpecificExitCode), code);
  DeleteService(svc);
  CloseServiceHandle(svc);
  CloseServiceHandle(scm);
}

}  // namespace
