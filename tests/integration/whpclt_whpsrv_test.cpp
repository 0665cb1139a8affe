// The road from an agent's history file to warehouse rows: agenthost loads WHPCLT.DLL and
// exports a real history file; the client finds ywpxport SERVER through ynwlb; the server
// stores the rows in SQLite and posts the status back to the agent's listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ynw/test_util.h"
#include "tests/support/scoped.h"
#include "warehouse/server/whtestdb.h"

namespace {

ynwtest::Child* g_broker = nullptr;
ynwtest::SitesFile* g_sites = nullptr;
whtest::Warehouse g_w;
std::filesystem::path g_agentHist, g_serverHist;

std::unique_ptr<ynwtest::Child> StartServer() {
  vxtest::ScopedEnv hist("VXAGF_HIST_DIR", g_serverHist.c_str());
  auto server = std::make_unique<ynwtest::Child>("ywpxport", std::vector<std::string>{"SERVER"});
  for (std::string l; (l = server->ReadLine(20000)) != "";)
    if (l.find("Ready for Operations at ") != std::string::npos) return server;
  ADD_FAILURE() << "the export server did not get ready";
  return server;
}

// One export by the agent; its result line's status.
int AgentExport() {
  ynwtest::Child agent("agenthost", {"EXPORT", "DISKTAB", "DISKTAB.hdr", "NO", "KNT", "DISKTAB", "Disk_Stats",
                                     "node1", "*LOOKUP"});
  std::string line = agent.ReadLine(60000);
  EXPECT_EQ(line.rfind("listening ", 0), 0u) << line;
  std::string output;
  while ((line = agent.ReadLine(60000)) != "") {
    if (line.rfind("result ", 0) == 0) return std::stoi(line.substr(7));
    output += line + "\n";
  }
  ADD_FAILURE() << "no result from the agent: " << output;
  return -1;
}

std::string Rows(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    whtest::DiskRow r;
    r.samples = static_cast<uint32_t>(i + 1);
    r.writetime = r.globts = "12312011201" + std::to_string(10000 + i).substr(1) + "0";
    bytes += whtest::DiskRowBytes(r);
  }
  return bytes;
}

size_t Stored() {
  std::vector<std::vector<std::string>> rows;
  whtest::Query(g_w, "SELECT \"SAMPLES\" FROM \"Disk_Stats\"", &rows);
  return rows.size();
}

class ClientServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    whtest::Root();
    g_w = whtest::SqliteWarehouse("e2edw");
    g_agentHist = whtest::HistDir() / "agent";
    g_serverHist = whtest::HistDir() / "server";
    std::filesystem::create_directories(g_agentHist);
    std::filesystem::create_directories(g_serverHist);
    setenv("YNW_FAMILIES", "IP use:y IP.PIPE use:n", 1);
    setenv("YWP_REGWITHGLB", "Y", 1);
    setenv("YWP_ODBCDATASOURCE", g_w.dataSource.c_str(), 1);
    setenv("YWP_STATUSTIMEOUT", "30", 1);
    setenv("VXAGF_HIST_DIR", g_agentHist.c_str(), 1);
    g_broker = new ynwtest::Child("ynwlb", {"--port", "0"});
    std::string line = g_broker->ReadLine();
    ASSERT_NE(line.find("listening on"), std::string::npos) << line;
    g_sites = new ynwtest::SitesFile(ynwtest::AddressTexts(line).at(0));
    vxtest::WriteFile(g_agentHist / "DISKTAB.hdr", whtest::kDiskMeta);
  }
  static void TearDownTestSuite() {
    delete g_sites;
    delete g_broker;
  }
};

TEST_F(ClientServerTest, AgentHistoryReachesTheWarehouseOnce) {
  auto server = StartServer();
  vxtest::WriteFile(g_agentHist / "DISKTAB", Rows(5));
  EXPECT_EQ(AgentExport(), 0);
  EXPECT_EQ(Stored(), 5u);
  // The progress is recorded: a second export sends nothing twice.
  EXPECT_TRUE(std::filesystem::exists(g_agentHist / "ywpexp.cfg"));
  EXPECT_EQ(AgentExport(), 0);
  EXPECT_EQ(Stored(), 5u);

  // Without a server the agent gets a status, the history file stays as it was, and the
  // next export with the server back stores every new row once.
  server->Stop();
  vxtest::WriteFile(g_agentHist / "DISKTAB", Rows(8));
  std::string before = vxtest::ReadFile(g_agentHist / "DISKTAB");
  EXPECT_NE(AgentExport(), 0);
  EXPECT_EQ(vxtest::ReadFile(g_agentHist / "DISKTAB"), before);
  server = StartServer();
  EXPECT_EQ(AgentExport(), 0);
  EXPECT_EQ(Stored(), 8u);
}

}  // namespace
