// The export server in agent mode on the agent framework stand-in: its registration, the
// framework's main loop serving the export interface, and automation commands answered.
#include "warehouse/server/ywpxira.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/ygt/agent.h"
#include "runtime/ynw/fault.h"
#include "runtime/ynw/uuid.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/vxrpcaddress.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpxrpci.h"

namespace {

whtest::Warehouse g_w;

class AgentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    whtest::Root();
    g_w = whtest::SqliteWarehouse("agentdw");
    setenv("YWP_ODBCDATASOURCE", g_w.dataSource.c_str(), 1);
    // RunCommand reads SQLLIB on each command, so SQLFILE names resolve in the test data's sqllib
    // folder.
    setenv("SQLLIB", (std::string(getenv("TESTDATA")) + "/sqllib").c_str(), 1);
    initGlobalParms("ywpxprto");  // the agent's program mode
    TheGlobalParms->modeFlags &= ~VXMODE_REGISTER_GLB;
    // initGlobalParms runs before initAgent because InitAgentOnce creates the agent only when the
    // parameters are in agent mode.
    initAgent();
    initRPC();
  }
  static void TearDownTestSuite() {
    // Teardown stops RPC first and then the agent, the reverse of setup.
    termRPC();
    termAgent();
  }
};

TEST_F(AgentTest, RegistersAndItsMainLoopServesTheExportInterface) {
  ASSERT_NE(TheExporterAgent, nullptr);
  ygt::Registration r;
  // The agent registers on its own thread, so this polls up to 500 times at 10 ms, about 5
  // seconds, for the registration to report running.
  for (int i = 0; i < 500 && !(r = ygt::CurrentRegistration()).running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(r.running);
  EXPECT_EQ(r.product, "WP");
  EXPECT_EQ(r.version, "01.00.00");
  EXPECT_EQ(r.nodeType, "Warehouse");
  EXPECT_EQ(r.affinities, (std::vector<std::string>{"00000000000000000000G0000000000000000000000",
                                                    "0000000000000000000000000000000000000000400"}));
  EXPECT_EQ(r.commandProducts, std::vector<std::string>{"WP"});
  EXPECT_TRUE(r.loaderCalled);

  // The listen task left listening to the framework, which answers calls.
  VXRPCAddress* cursor = nullptr;
  socket__addr_t* sa;
  uint32_t len;
  int family;
  char* name;
  // The client binds to the first listening socket and calls the query operation over it.
  ASSERT_EQ(TheSocketList->GetNextSocket(&cursor, &sa, &len, &family, &name), 0);
  handle_t h;
  uint32_t st;
  rpc__bind(&uuid__nil, sa, len, &h, &st);
  ASSERT_EQ(st, 0u);
  uint16_t version = 0;
  // status starts at 9 so that the check below proves the server wrote 0.
  uint32_t i1, i2, i3, status = 9;
  YWP_VarChar* text = YWP_VarChar_new("");
  EXPECT_EQ(ynw_protect([&] { YWP_QueryServerInfo(h, &version, &i1, &i2, &i3, &text, &status); }), 0u);
  YWP_VarChar_free(text);
  rpc__free_handle(h, &st);
  EXPECT_EQ(version, YWP_SERVER_VERSION);
  EXPECT_EQ(status, 0u);
}

TEST_F(AgentTest, CommandsAndTheirAnswers) {
  std::string sqllib = std::string(getenv("TESTDATA")) + "/sqllib";
  struct Case {
    const char* name;
    const char* command;
    uint32_t result;
    std::string message;  // a part of it; empty: none
  } cases[] = {
      {"file from SQLLIB", "run:SQLFILE create.sql", 0, ""},
      {"whole text without a colon", "CREATE TABLE NoColon (b INTEGER)", 0, ""},
      {"missing file", "run:sqlfile missing.sql", 77, "SQL file \"" + sqllib + "\\missing.sql\" not found"},
      {"rejected statement", "run:EXEC nonsense here", 20, "syntax error"},
      {"file outside SQLLIB", "run:SQLFILE ../secret.sql", 1, "inside SQLLIB"},
      {"file longer than the buffer", "run:SQLFILE long.sql", 22, "longer than 8191"},
  };
  // The missing.sql message shows the path as built, with the backslash RunCommand appends,
  // because only ReadSqlFile converts it to '/'. 8191 is VXAGT_WorkBufferSize minus the
  // terminator; 1 and 77 are what RunCommand returns as VXX_InvalidParameter and
  // VXAGT_SQLFileNotFound.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ygt::CommandAnswer a = ygt::InjectCommand("WP", c.command);
    EXPECT_TRUE(a.delivered);
    EXPECT_TRUE(a.finished);
    EXPECT_EQ(a.result, c.result) << a.message;
    if (c.message.empty())
      EXPECT_EQ(a.message, "");
    else
      EXPECT_NE(a.message.find(c.message), std::string::npos) << "[" << a.message << "]";
  }
  // NoColon exists only if the command without a colon really ran; AgentMade is expected from the
  // SQLFILE case.
  std::vector<std::vector<std::string>> rows;
  EXPECT_EQ(whtest::Query(g_w, "SELECT * FROM AgentMade", &rows), 0);
  EXPECT_EQ(whtest::Query(g_w, "SELECT * FROM NoColon", &rows), 0);
}

}  // namespace
