// The export client against a real export server: this process is the agent (it loads the
// client and runs the RPC listener), ywpxport SERVER stores the rows in SQLite, ynwlb
// tells the client where the server is.
#include "warehouse/client/ywpcapi.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/uuid.h"
#include "warehouse/server/ywpxrpci.h"
#include "runtime/yrs/anc1.h"
#include "tests/peers/mail.h"
#include "warehouse/client/ywpcrpc.h"
#include "tests/support/scoped.h"
#include "warehouse/client/ywpcrtex.h"
#include "warehouse/client/ywpcstat.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/whtestdb.h"

namespace {

// Rows of a query on the warehouse's database file, read with SQLite itself (the client
// library is the only warehouse code in this program).
int Sql(const whtest::Warehouse&, const std::string& sql, std::vector<std::vector<std::string>>* rows);

// These are created once in SetUpTestSuite and shared by every test, along with the history folder
// and the files written there.
ynwtest::Child* g_broker = nullptr;
ynwtest::SitesFile* g_sites = nullptr;
ynwtest::Child* g_server = nullptr;
ynwtest::InProcessListener* g_listener = nullptr;
whtest::Warehouse g_w;
std::filesystem::path g_hist;
std::string g_serverAddress;

class ExportClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    whtest::Root();
    g_w = whtest::SqliteWarehouse("clientdw");
    g_hist = whtest::HistDir() / "client";
    std::filesystem::create_directories(g_hist);
    setenv("YNW_FAMILIES", "IP use:y IP.PIPE use:n", 1);
    setenv("YWP_REGWITHGLB", "Y", 1);
    setenv("YWP_ODBCDATASOURCE", g_w.dataSource.c_str(), 1);
    setenv("YWP_EXPORTLIMIT", "1000", 1);
    // Every YWP_ExportHistory call in this program sees these values. A limit of 1000 rows makes
    // larger files take several passes.
    setenv("YWP_STATUSTIMEOUT", "5", 1);  // the time-out case waits this long
    g_broker = new ynwtest::Child("ynwlb", {"--port", "0"});
    std::string line = g_broker->ReadLine();
    // The broker's first line must announce its address; the sites file below is built from it.
    ASSERT_NE(line.find("listening on"), std::string::npos) << line;
    g_sites = new ynwtest::SitesFile(ynwtest::AddressTexts(line).at(0));
    {
      // The server keeps its own export-progress folder.
      std::filesystem::path serverHist = whtest::HistDir() / "server";
      std::filesystem::create_directories(serverHist);
      vxtest::ScopedEnv hist("VXAGF_HIST_DIR", serverHist.c_str());
      g_server = new ynwtest::Child("ywpxport", {"SERVER"});
    }
    // The address is the text after "Ready for Operations at ", which is 24 characters long. An
    // empty line from a 20-second read stops the search.
    for (std::string l; (l = g_server->ReadLine(20000)) != "";) {
      size_t at = l.find("Ready for Operations at ");
      if (at != std::string::npos) {
        g_serverAddress = l.substr(at + 24);
        break;
      }
    }
    ASSERT_FALSE(g_serverAddress.empty());
    // This is set after the server's launch, so only the client side reads g_hist.
    setenv("VXAGF_HIST_DIR", g_hist.c_str(), 1);
    g_listener = new ynwtest::InProcessListener();
    // Every export below uses this one metadata file.
    vxtest::WriteFile(g_hist / "DISKTAB.hdr", whtest::kDiskMeta);
  }
  static void TearDownTestSuite() {
    delete g_server;
    delete g_listener;
    delete g_sites;
    delete g_broker;
  }
  // The whole file is rewritten each time. Row i always has samples i + 1 and the same timestamp,
  // so a larger count reproduces the earlier rows and appends new ones.
  static void WriteRows(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      whtest::DiskRow r;
      r.samples = static_cast<uint32_t>(i + 1);
      // Dropping the leading '1' leaves nine digits; for example, i = 7 gives "000000007".
      r.writetime = r.globts = "1231201" + std::to_string(1000000000 + i).substr(1);  // HHMMSSmmm from i
      r.name = "disk" + std::to_string(i);
      bytes += whtest::DiskRowBytes(r);
    }
    vxtest::WriteFile(g_hist / "DISKTAB", bytes);
  }
  // The data-source and user-id arguments are filled with placeholders. The server uses
  // YWP_ODBCDATASOURCE instead.
  static int Export(const char* route, const char* table = "Disk_Stats") {
    std::string notify = g_listener->Text(0);
    return YWP_ExportHistory(0, "DISKTAB", "DISKTAB.hdr", "NO", "KNT", "DISKTAB", "ignored", table, "node1", nullptr,
                             "ignored", route, notify.c_str(), 0);
  }
  // Ordered by SAMPLES, so front and back are the lowest and highest values. A missing table makes
  // the query fail and leaves the list empty.
  static std::vector<std::string> Samples(const char* table = "Disk_Stats") {
    std::vector<std::vector<std::string>> rows;
    Sql(g_w, std::string("SELECT \"SAMPLES\" FROM \"") + table + "\" ORDER BY \"SAMPLES\"", &rows);
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(r.at(0));
    return out;
  }
};

// This runs first among these tests; the files it writes, DISKTAB and its rows, are read again by
// later tests.
TEST_F(ExportClientTest, HistoryGoesThroughTheBrokerFoundServerOnceEach) {
  WriteRows(2500);
  // 2,500 rows, 1,000 a pass: three passes, each continuing from the recorded progress.
  EXPECT_EQ(Export("*LOOKUP"), 0);
  std::vector<std::string> stored = Samples();
  ASSERT_EQ(stored.size(), 2500u);
  EXPECT_EQ(stored.front(), "1");
  EXPECT_EQ(stored.back(), "2500");
  // Nothing new: nothing sent twice.
  EXPECT_EQ(Export("*LOOKUP"), 0);
  EXPECT_EQ(Samples().size(), 2500u);
  // The agent appends two rows: only they go.
  WriteRows(2502);
  // This time the server's address is given directly, skipping the broker.
  EXPECT_EQ(Export(g_serverAddress.c_str()), 0);
  EXPECT_EQ(Samples().size(), 2502u);
  std::vector<std::vector<std::string>> log;
  ASSERT_EQ(Sql(g_w, "SELECT NumberRows FROM WAREHOUSELOG", &log), 0);
  // Three passes for 2,500 rows plus one for the two new rows make 4. The export with nothing new
  // adds no row.
  EXPECT_EQ(log.size(), 4u);  // one row per request that carried rows
}

TEST_F(ExportClientTest, RoutesWithoutAServer) {
  struct Case {
    const char* name;
    const char* route;
    int status;
  } cases[] = {
      {"the agent framework's route", "*AGF", VXC_NoServerAddress},
      {"an address nobody listens on", "ip:#127.0.0.1[1]", VXX_RPCError},
  };
  // Two rows exist, so a failed export cannot be put down to an empty file.
  WriteRows(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Export(c.route, "Nowhere"), c.status);
  }
  // Neither failing route may have created the table or stored rows.
  EXPECT_TRUE(Samples("Nowhere").empty());
}

TEST_F(ExportClientTest, AStatusThatNeverComesEndsTheWaitWith53) {
  // The server cannot reach this notify address: the export runs there, no status comes.
  std::string rows = vxtest::ReadFile(g_hist / "DISKTAB");
  // The file holds one row copied from the DISKTAB that an earlier test wrote.
  vxtest::WriteFile(g_hist / "DISKLOST", rows.substr(0, whtest::kDiskRowLength));
  std::string before = vxtest::ReadFile(g_hist / "DISKLOST");
  EXPECT_EQ(YWP_ExportHistory(0, "DISKLOST", "DISKTAB.hdr", "NO", "KNT", "DISKLOST", nullptr, "Disk_Lost", "node1",
                              nullptr, nullptr, g_serverAddress.c_str(), "ip:#127.0.0.1[1]", 0),
            VXX_ServerDied);
  // The history file stays byte for byte as it was, because RENAME is "NO" and the wait failed.
  EXPECT_EQ(vxtest::ReadFile(g_hist / "DISKLOST"), before);
}

TEST_F(ExportClientTest, ThreadExportsReachTheDatabaseThroughTheWarehouseThread) {
  std::string notify = g_listener->Text(0);
  std::string rows = vxtest::ReadFile(g_hist / "DISKTAB");
  // The file holds two rows, so the poll below expects samples "1" and "2".
  vxtest::WriteFile(g_hist / "DISKTB2", rows.substr(0, 2 * whtest::kDiskRowLength));
  int last = -1;
  // Trigger 2: the first roll-off only counts, the second queues the export.
  EXPECT_EQ(YWP_ExportHistoryThread(2, 0, "DISKTB2", "DISKTAB.hdr", "NO", "KNT", "DISKTB2", nullptr, "Disk_Thread",
                                    "node1", nullptr, nullptr, "*LOOKUP", notify.c_str(), 0, &last),
            0);
  EXPECT_EQ(last, 0);
  EXPECT_TRUE(Samples("Disk_Thread").empty());
  EXPECT_EQ(YWP_ExportHistoryThread(2, 0, "DISKTB2", "DISKTAB.hdr", "NO", "KNT", "DISKTB2", nullptr, "Disk_Thread",
                                    "node1", nullptr, nullptr, "*LOOKUP", notify.c_str(), 0, &last),
            0);
  std::vector<std::string> stored;
  // The poll waits up to 500 × 20 ms, which is 10 seconds, because the warehouse thread stores the
  // rows after the call returns.
  for (int i = 0; i < 500 && (stored = Samples("Disk_Thread")).size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stored, (std::vector<std::string>{"1", "2"}));
}

TEST_F(ExportClientTest, ThreadExportsRefuseBadArguments) {
  struct Case {
    const char* name;
    unsigned count;
    const char* table;
    const char* appl;
  } cases[] = {
      {"zero trigger", 0, "DISKTAB", "KNT"},
      {"empty table", 1, "", "KNT"},
      {"table longer than 12", 1, "THIRTEENCHARS", "KNT"},
      {"application longer than 10", 1, "DISKTAB", "ELEVENCHARS"},
  };
  // Each case is refused by both thread entry points. The status out-parameter keeps its -1, so it
  // is left alone on refusal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int last = -1;
    EXPECT_EQ(YWP_ExportHistoryThread(c.count, 0, "H", nullptr, nullptr, c.appl, c.table, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, 0, &last),
              VXX_InvalidParameter);
    EXPECT_EQ(YWP_ExportHistoryThreadEVT(c.count, 99, 0, "H", nullptr, nullptr, c.appl, c.table, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, 0, &last),
              VXX_InvalidParameter);
    EXPECT_EQ(last, -1);
  }
  // A status-managed export of a table no thread export registered exports nothing.
  std::string notify = g_listener->Text(0);
  EXPECT_EQ(YWP_ExportHistory(YWP_OPT_STATUS_MANAGED, "DISKTAB", "DISKTAB.hdr", "NO", "KNT", "NOREC", nullptr,
                              "Disk_Stats", "node1", nullptr, nullptr, "*LOOKUP", notify.c_str(), 0),
            VXC_NoStatusRecord);
}

TEST_F(ExportClientTest, PostsCountOnlyFromTheBoundServer) {
  // The client is driven by hand here, without an export, to test how it checks where status posts
  // come from.
  VXODBCExporterClient client(nullptr);
  std::string notify = g_listener->Text(0);
  ASSERT_EQ(client.specifyRouteParameters(g_serverAddress.c_str(), notify.c_str(), 0, "node1"), 0);
  // Before any bind nobody may post.
  auto addr = [](const char* text) {
    // The lambda turns an address text into the socket form that postFromBoundServer takes, and
    // fails the test if the text does not parse.
    socket__addr_t a;
    uint32_t len = sizeof a, st;
    socket__from_name(socket__unspec, text, static_cast<uint32_t>(strlen(text)), 0, &a, &len, &st);
    EXPECT_EQ(st, 0u) << text;
    return std::make_pair(a, len);
  };
  auto local = addr("ip:#127.0.0.1[4000]"), other = addr("ip:#127.0.0.2[4000]");
  // With no server bound yet, even the local host is rejected.
  EXPECT_FALSE(client.postFromBoundServer(&local.first, local.second));
  ASSERT_EQ(client.bindServer(), 0);
  // After the bind, the notify socket the client reports matches the listener text given above.
  EXPECT_EQ(std::string(client.getMatchedNotifySocket()), notify);
  struct Row {
    const char* name;
    std::pair<socket__addr_t, uint32_t> caller;
    bool accepted;
  } rows[] = {{"the server's host, any port", local, true}, {"another host", other, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(client.postFromBoundServer(&r.caller.first, r.caller.second), r.accepted);
  }
  // A post without a caller or for an unknown handle changes nothing.
  uint32_t alias = 0;
  // The alias maps to this client. A post with a null caller handle, and a post for an alias 1000
  // higher that nothing reserved, both return 0.
  ASSERT_EQ(ANC1_ReserveAlias(&alias, &client), 0);
  EXPECT_EQ(postStatus(nullptr, alias, 0, 0, 0, 0, 0, 0, 0, ""), 0);
  EXPECT_EQ(postStatus(nullptr, alias + 1000, 0, 0, 0, 0, 0, 0, 0, ""), 0);
  ANC1_ReleaseAlias(alias);
}

TEST_F(ExportClientTest, BrokerLookupAndItsTester) {
  char address[128] = {};
  ASSERT_EQ(lookupWarehouseProxy(0, address, sizeof address), 0);
  EXPECT_EQ(std::string(address), g_serverAddress);
  // The registered flag is cleared first, so the check after run() shows the tester itself set it
  // again.
  VXGLBTester tester;
  TheGlobalParms->modeFlags &= ~VXMODE_REGISTERED;
  EXPECT_EQ(tester.run(), 0);
  EXPECT_TRUE(TheGlobalParms->modeFlags & VXMODE_REGISTERED);
  // A broker that is not there keeps the tester going.
  std::filesystem::path dead = g_hist / "dead.sites";
  vxtest::WriteFile(dead, "ip:#127.0.0.1[1]");
  // The broker sites now name port 1, where no broker listens, so the lookup fails.
  vxtest::ScopedEnv sites("YNW_GLBSITES", dead.c_str());
  EXPECT_EQ(lookupWarehouseProxy(0, address, sizeof address), VXC_LookupFailed);
}

// A server of this process that records the buffers it gets and posts 0 on the last one.
struct FakeServer {
  // There is one instance per process. The lock guards every field, because the RPC managers fill
  // them while the test body reads them.
  static FakeServer& Get() {
    static FakeServer f;
    return f;
  }
  std::mutex lock;
  std::vector<int> rowCounts;
  std::vector<bool> lastFlags;
  std::string notify;
  uint32_t clientHandle = 0;
  int rowLength = 0;
};

// A new export clears the per-buffer records. It keeps the client handle, notify text and row
// length for FakeSend to use, and hands back handle 1.
uint32_t FakeCreate(handle_t, uint32_t clientHandle, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t,
                    uint16_t, uint16_t rowLength, YWP_VarChar*, YWP_VarChar* notify, YWP_VarChar*, YWP_VarChar*,
                    YWP_VarChar*, YWP_VarChar*[8], YWP_PropertyList_V101*, YWP_VarChar*, uint32_t* handle,
                    uint32_t* status) {
  FakeServer& f = FakeServer::Get();
  std::lock_guard<std::mutex> l(f.lock);
  f.clientHandle = clientHandle;
  // A negative length is clamped to 0, so a null-like varchar gives an empty notify text.
  f.notify.assign(notify->text, static_cast<size_t>(std::max(0, notify->length)));
  f.rowLength = rowLength;
  f.rowCounts.clear();
  f.lastFlags.clear();
  *handle = 1;
  *status = 0;
  return 0;
}
uint32_t FakeCreateV100(handle_t, uint32_t, uint16_t, uint16_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t,
                        uint16_t, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*, YWP_VarChar*,
                        YWP_VarChar*[8], YWP_PropertyList*, YWP_VarChar*, uint32_t*, uint32_t* status) {
  // A call here answers VXX_InternalError through the status while the RPC itself succeeds.
  return *status = VXX_InternalError, 0;
}
// Each buffer's row count and last flag are recorded under the lock. The status post for the last
// buffer happens outside the lock, on copies of the notify text and client handle.
uint32_t FakeSend(handle_t, YWP_SendBuff* b, uint32_t* status) {
  FakeServer& f = FakeServer::Get();
  std::string notify;
  uint32_t clientHandle;
  {
    std::lock_guard<std::mutex> l(f.lock);
    f.rowCounts.push_back(b->rowCount);
    f.lastFlags.push_back(b->flags & YWP_SENDBUFF_LAST);
    notify = f.notify;
    clientHandle = f.clientHandle;
  }
  *status = 0;
  // Only the last buffer triggers the status post of 0, bound to the notify address the client
  // gave in FakeCreate, which ends the client's wait.
  if (b->flags & YWP_SENDBUFF_LAST) {
    socket__addr_t a;
    uint32_t len = sizeof a, st;
    socket__from_name(socket__unspec, notify.c_str(), static_cast<uint32_t>(notify.size()), 0, &a, &len, &st);
    handle_t h;
    rpc__bind(&uuid__nil, &a, len, &h, &st);
    YWP_VarChar* none = YWP_VarChar_new(nullptr, -1);
    uint32_t call;
    // ynw_protect wraps the outgoing call.
    ynw_protect([&] { YWP_PostStatus(h, clientHandle, 0, 0, 0, 0, 0, 0, 0, none, &call); });
    YWP_VarChar_free(none);
    rpc__free_handle(h, &st);
  }
  return 0;
}
uint32_t FakeDestroy(handle_t, uint32_t, uint32_t* status) { return *status = 0, 0; }
// It reports 101 in the first output and zeros in the other three.
uint32_t FakeQuery(handle_t, uint16_t* v, uint32_t* a, uint32_t* b, uint32_t* c, YWP_VarChar**, uint32_t* status) {
  *v = 101;
  *a = *b = *c = 0;
  return *status = 0, 0;
}

TEST_F(ExportClientTest, RowsTravelInBuffersOfWholeRows) {
  // The order of these managers follows the field order of YWP_EXPORT_v100_epv_t.
  static const YWP_EXPORT_v100_epv_t managers = {FakeCreateV100, FakeSend, FakeDestroy, FakeQuery, FakeCreate};
  uint32_t st;
  // The managers are registered under the nil object UUID in this process. The route below is this
  // process's own listener, so the client's export calls land in the fakes above.
  rpc__register_mgr(&uuid__nil, &YWP_EXPORT_v100_s_ifspec, YWP_EXPORT_v100_server_epv(), &managers, &st);
  ASSERT_EQ(st, 0u);
  std::string route = g_listener->Text(0);
  // The exported row is the history row without its ZATTRIB column: 86 bytes, 381 a buffer.
  const int outRow = whtest::kDiskRowLength - 2;
  // With the 86-byte rows, this comes to 381 rows a buffer; 2 × 381 + 5 = 767 rows go as 381, 381
  // and 5.
  const int perBuffer = VXC_BufferSize / outRow;
  struct Case {
    const char* name;
    int rows;
    std::vector<int> buffers;  // rows of each buffer; the last one carries the last flag
  } cases[] = {
      {"fewer than a buffer", 10, {10}},
      {"an exact buffer: an empty last one follows", perBuffer, {perBuffer, 0}},
      {"one row more", perBuffer + 1, {perBuffer, 1}},
      {"two buffers and a half", 2 * perBuffer + 5, {perBuffer, perBuffer, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = "BUF" + std::to_string(c.rows);
    std::string bytes;
    for (int i = 0; i < c.rows; ++i) {
      whtest::DiskRow r;
      r.writetime = r.globts = "1231201" + std::to_string(1000000000 + i).substr(1);
      bytes += whtest::DiskRowBytes(r);
    }
    vxtest::WriteFile(g_hist / file, bytes);
    std::string notify = g_listener->Text(0);
    std::string target = "Buffers" + std::to_string(c.rows);  // each its own export progress
    ASSERT_EQ(YWP_ExportHistory(0, file.c_str(), "DISKTAB.hdr", "NO", "KNT", file.c_str(), nullptr, target.c_str(),
                                "node1", nullptr, nullptr, route.c_str(), notify.c_str(), 0),
              0);
    FakeServer& f = FakeServer::Get();
    // The export has returned, so the last buffer's post has already reached the client. Holding
    // the lock gives a consistent view of what the fakes recorded.
    std::lock_guard<std::mutex> l(f.lock);
    EXPECT_EQ(f.rowLength, outRow);
    EXPECT_EQ(f.rowCounts, c.buffers);
    std::vector<bool> flags(c.buffers.size(), false);
    // Only the final buffer of each export carries the last flag.
    flags.back() = true;
    EXPECT_EQ(f.lastFlags, flags);
  }
  // The registration is undone so the fake managers stay only for this test.
  rpc__unregister(&YWP_EXPORT_v100_s_ifspec, &st);
}

TEST_F(ExportClientTest, SendMailWithAndWithoutAttachment) {
  std::string why;
  vxpeers::MailServers* mail = vxpeers::SharedMailServers(&why);
  // Without the shared mail peers the test is skipped, not failed.
  if (!mail) GTEST_SKIP() << "mail servers: " << why;
  // The mail route trusts the peers' certificate through YWP_MAILCAFILE.
  vxtest::ScopedEnv ca("YWP_MAILCAFILE", mail->caFile().c_str());
  // Messages from earlier runs are cleared so the counts below cover only this test.
  mail->Clear();
  std::string server = "127.0.0.1:" + std::to_string(mail->smtpPort());
  EXPECT_EQ(YWP_SendMail(0, server.c_str(), "ops@example.com", "agent@example.com", "Disk full", "Drive C is full",
                         nullptr, nullptr, 0),
            0);
  const char report[] = "line one\nline two\n";
  EXPECT_EQ(YWP_SendMail(0, server.c_str(), "ops@example.com", "agent@example.com", "Report", "Attached",
                         "report.txt", report, static_cast<int>(sizeof report - 1)),
            0);
  // The mail route's checks hold: a header with a line end is refused before anything goes.
  EXPECT_EQ(YWP_SendMail(0, server.c_str(), "ops@example.com\r\nBcc: all@example.com", "agent@example.com", "x",
                         "y", nullptr, nullptr, 0),
            VXX_InvalidParameter);
  // Two messages are expected because the third call was refused. Its recipient text never reaches
  // the server.
  ASSERT_TRUE(mail->WaitForMessages(2));
  std::vector<std::string> messages = mail->Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("Subject: Disk full"), std::string::npos);
  // The first message has no attachment, so the attachment name must not appear in it; the second
  // must carry it.
  EXPECT_EQ(messages[0].find("report.txt"), std::string::npos);
  EXPECT_NE(messages[1].find("report.txt"), std::string::npos);
}

int Sql(const whtest::Warehouse& w, const std::string& sql, std::vector<std::vector<std::string>>* rows) {
  rows->clear();
  sqlite3* db = nullptr;
  // The database is the file named by the data source plus ".db" under the test root.
  std::string file = (whtest::Root().path() / (w.dataSource + ".db")).string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // A failed open can still leave a handle, which is closed before returning 1.
    sqlite3_close(db);
    return 1;
  }
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  // Rows are collected while preparing succeeded and stepping yields rows. A query on a missing
  // table fails at prepare, leaving the rows empty and returning 1.
  while (rc == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* t = sqlite3_column_text(st, i);
      // SQL NULL columns come back as the text "<null>".
      row.push_back(t ? reinterpret_cast<const char*>(t) : "<null>");
    }
    rows->push_back(row);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return rc == SQLITE_OK ? 0 : 1;
}

}  // namespace
