// Export requests in a server of this process: rows created, sent and exported into SQLite
// and PostgreSQL with their status posted back, the request's life cycle, both storage
// modes, and refused requests and buffers.
#include "warehouse/server/ywpxrpcs.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/yrs/ras1.h"
#include "tests/support/scoped.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/rpctestclient.h"
#include "warehouse/server/vxrpcaddress.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpxrpcl.h"
#include "warehouse/server/ywpxrpcm.h"

using whtest::Created;
using whtest::DiskRow;
using whtest::StatusPosts;
using whtest::TestClient;

namespace {

// Name of the first listening socket, set once per suite; every client connects to it and every
// create with notification posts its status back to it.
std::string g_address;

// Builds count rows numbered from first, each serialized by DiskRowBytes: Rows(3, 2) gives samples
// 3 and 4, busy 30 and 40, names disk3 and disk4, and both timestamps end in the first five digits
// of 10000 + n ("10003" for row 3).
std::string Rows(int first, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    DiskRow r;
    r.samples = static_cast<uint32_t>(first + i);
    r.busy = 10 * (first + i);
    r.name = "disk" + std::to_string(first + i);
    r.writetime = r.globts = "12312011200" + std::to_string(10000 + first + i).substr(0, 5);
    out += whtest::DiskRowBytes(r);
  }
  return out;
}

class RequestTest : public ::testing::Test {
 protected:
  // Runs once for the suite: the process becomes a listening RPC server with the
  // global-registration flag cleared, and the callback is registered only after the address is
  // known.
  static void SetUpTestSuite() {
    whtest::Root();
    setenv("YWP_ALLOWROUTEPARMS", "Y", 1);
    initGlobalParms("requesttest");
    TheGlobalParms->setRPCListenMode();
    TheGlobalParms->modeFlags &= ~VXMODE_REGISTER_GLB;
    initRPC();
    ASSERT_NE(TheListenTask, nullptr);
    VXRPCAddress* cursor = nullptr;
    socket__addr_t* sa;
    uint32_t len;
    int family;
    char* name;
    ASSERT_EQ(TheSocketList->GetNextSocket(&cursor, &sa, &len, &family, &name), 0);
    g_address = name;
    whtest::RegisterCallback();
  }
  void SetUp() override {
    // Gives each test its own SQLite warehouse (reqdw1, reqdw2, ...), so row and log counts never
    // include rows from earlier tests.
    static int counter = 0;
    m_w = whtest::SqliteWarehouse("reqdw" + std::to_string(++counter));
    m_route = {m_w.dataSource, m_w.userId, m_w.password};
    m_client = std::make_unique<TestClient>(g_address);
    // Every test starts in memory mode; only BothStorageModesGiveTheSameRows turns on the row
    // file, and it clears the flag again.
    TheGlobalParms->environmentFlags &= ~VXENV_TEMPFILE;
  }
  // Client handles start at 1001 and never repeat within the process, so StatusPosts counts for
  // one handle never include posts from another test.
  uint32_t NextClientHandle() {
    static uint32_t h = 1000;
    return ++h;
  }
  // With notify false the notify socket is empty, and LifeCycle checks that no status is then
  // posted.
  Created Create(uint32_t clientHandle, bool notify = true) {
    return m_client->Create(clientHandle, notify ? g_address : "", "Disk_Stats", whtest::DiskColumns(),
                            YWP_EXPORT_ODBC, m_route);
  }
  size_t StoredRows(const whtest::Warehouse& w) {
    std::vector<std::vector<std::string>> rows;
    // Counts 0 when the query fails, for instance when no export has created Disk_Stats yet.
    if (whtest::Query(w, "SELECT " + whtest::Q("SAMPLES") + " FROM " + whtest::Q("Disk_Stats"), &rows)) return 0;
    return rows.size();
  }
  // Exports rows in buffers of the given row counts; returns the posted statuses.
  std::vector<uint32_t> Export(const std::vector<int>& buffers, uint32_t* clientHandle = nullptr) {
    uint32_t ch = NextClientHandle();
    if (clientHandle) *clientHandle = ch;
    Created c = Create(ch);
    EXPECT_EQ(c.fault, 0u);
    EXPECT_EQ(c.status, 0u);
    int first = 1;
    // Row numbers continue across buffers: {3, 4} sends rows 1–3, then rows 4–7. Only the final
    // buffer is sent with last set, and that is the buffer the server exports on.
    for (size_t i = 0; i < buffers.size(); ++i) {
      EXPECT_EQ(m_client->Send(c.handle, Rows(first, buffers[i]), buffers[i], i + 1 == buffers.size()), 0u);
      first += buffers[i];
    }
    // Waits up to 20000 for the posts of this client handle; a test expects one post, with status
    // 0.
    return StatusPosts::Get().Wait(ch, 20000);
  }

  whtest::Warehouse m_w;
  std::vector<std::string> m_route;
  std::unique_ptr<TestClient> m_client;
};

TEST_F(RequestTest, RowsLandInSqliteAndPostgresWithOneLogRowAndOneStatus) {
  std::string why;
  whtest::Warehouse pg = whtest::PostgresWarehouse("reqpg", &why);
  std::vector<whtest::Warehouse> targets = {m_w};
  if (!pg.name.empty()) targets.push_back(pg);
  else ADD_FAILURE() << "PostgreSQL not available: " << why;
  for (const whtest::Warehouse& w : targets) {
    SCOPED_TRACE(w.name);
    m_route = {w.dataSource, w.userId, w.password};
    uint32_t ch = 0;
    std::vector<uint32_t> posts = Export({3, 4}, &ch);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], 0u);
    EXPECT_EQ(StoredRows(w), 7u);
    std::vector<std::vector<std::string>> log;
    // Each export writes one WAREHOUSELOG row; here it should hold the 3 + 4 = 7 rows and origin
    // node node1.
    ASSERT_EQ(whtest::Query(w, "SELECT NumberRows, Originnode FROM WAREHOUSELOG", &log), 0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0][0], "7");
    EXPECT_EQ(log[0][1], "node1");
  }
}

TEST_F(RequestTest, BothStorageModesGiveTheSameRows) {
  struct Mode {
    const char* name;
    bool tempFile;
  } modes[] = {{"memory", false}, {"row file", true}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    // A fresh warehouse per mode, so StoredRows sees only that mode's 10 + 0 + 5 = 15 rows.
    m_w = whtest::SqliteWarehouse(std::string("modes") + (m.tempFile ? "t" : "m"));
    m_route = {m_w.dataSource, m_w.userId, m_w.password};
    if (m.tempFile) TheGlobalParms->environmentFlags |= VXENV_TEMPFILE;
    // An empty buffer in the middle is stepped over in both modes.
    std::vector<uint32_t> posts = Export({10, 0, 5});
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0], 0u);
    EXPECT_EQ(StoredRows(m_w), 15u);
    TheGlobalParms->environmentFlags &= ~VXENV_TEMPFILE;
  }
  // The row files went with their requests, and the folder is the owner's only.
  std::filesystem::path folder = std::filesystem::current_path() / "ywprows";
  // The folder is checked only if some row-file export created it; it must then be empty and grant
  // nothing to the group.
  if (std::filesystem::exists(folder)) {
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::group_all,
              std::filesystem::perms::none);
  }
}

TEST_F(RequestTest, LifeCycle) {
  // Destroy before the last buffer: released at once, later buffers answer 56.
  Created a = Create(NextClientHandle());
  ASSERT_EQ(a.status, 0u);
  EXPECT_EQ(m_client->Send(a.handle, Rows(1, 2), 2, false), 0u);
  EXPECT_EQ(m_client->Destroy(a.handle), 0u);
  // Request a was destroyed before its last buffer, so its two rows are never exported and the
  // later send finds no request.
  EXPECT_EQ(m_client->Send(a.handle, Rows(3, 2), 2, true), static_cast<uint32_t>(VXX_RPCRequestHandleError));

  // Destroy while the export waits for the export lock: the export completes and posts,
  // then the request goes.
  uint32_t ch = NextClientHandle();
  Created b = Create(ch);
  // Holding the export lock keeps b's export from running, so both destroys below arrive while the
  // export still holds its own use.
  VXRPCLockExports();
  EXPECT_EQ(m_client->Send(b.handle, Rows(1, 2), 2, true), 0u);
  EXPECT_EQ(m_client->Destroy(b.handle), 0u);
  EXPECT_EQ(m_client->Destroy(b.handle), 0u);  // twice: the creation's use is ended once
  // The pause gives the export thread time; no post yet shows it is still blocked on the lock,
  // despite the destroys.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(StatusPosts::Get().Count(ch), 0u);
  VXRPCUnlockExports();
  std::vector<uint32_t> posts = StatusPosts::Get().Wait(ch, 20000);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], 0u);
  // Polls for up to 2 seconds: the request goes only after the export thread drops its use.
  for (int i = 0; i < 200 && !VXRPCSource::OpenRequests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(VXRPCSource::OpenRequests().empty());

  // Destroy after the export finished: nothing left, answer 0.
  EXPECT_EQ(m_client->Destroy(b.handle), 0u);

  // No notify socket: the export runs, nothing is posted.
  uint32_t silent = NextClientHandle();
  Created c = Create(silent, false);
  // The warehouse now holds b's 2 rows plus this 1, giving the 3 checked below; a's rows were
  // never exported.
  EXPECT_EQ(m_client->Send(c.handle, Rows(50, 1), 1, true), 0u);
  // Polls for up to 5 seconds, because without a notify socket there is no post to wait for.
  for (int i = 0; i < 500 && !VXRPCSource::OpenRequests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(StatusPosts::Get().Count(silent), 0u);
  EXPECT_EQ(StoredRows(m_w), 3u);
}

TEST_F(RequestTest, LastBuffersOfTwoRequestsExportOneAtATime) {
  uint32_t ch1 = NextClientHandle(), ch2 = NextClientHandle();
  Created r1 = Create(ch1), r2 = Create(ch2);
  VXRPCLockExports();
  // Each thread uses its own client. Both sends return while the lock is still held, so a send
  // does not wait for its export.
  std::thread t1([&] { EXPECT_EQ(TestClient(g_address).Send(r1.handle, Rows(1, 3), 3, true), 0u); });
  std::thread t2([&] { EXPECT_EQ(TestClient(g_address).Send(r2.handle, Rows(4, 3), 3, true), 0u); });
  t1.join();
  t2.join();
  // Both threads started; neither exports while the lock is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(StatusPosts::Get().Count(ch1) + StatusPosts::Get().Count(ch2), 0u);
  VXRPCUnlockExports();
  // After the unlock, each request posts exactly once, with status 0; together they store 3 + 3
  // rows.
  EXPECT_EQ(StatusPosts::Get().Wait(ch1, 20000), std::vector<uint32_t>{0});
  EXPECT_EQ(StatusPosts::Get().Wait(ch2, 20000), std::vector<uint32_t>{0});
  EXPECT_EQ(StoredRows(m_w), 6u);
}

TEST_F(RequestTest, RefusedRequestsAndBuffers) {
  struct Case {
    const char* name;
    uint16_t exportType;
    int rowLength;
    uint32_t status;
  } cases[] = {
      {"export type 3", 3, -1, VXX_InvalidExportType},
      {"row length 0", YWP_EXPORT_ODBC, 0, VXX_ParmDataLengthError},
      {"row length below the columns", YWP_EXPORT_ODBC, 80, VXX_ParmDataLengthError},
      {"row length above the columns", YWP_EXPORT_ODBC, 96, VXX_ParmDataLengthError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Created r = m_client->Create(NextClientHandle(), g_address, "Disk_Stats", whtest::DiskColumns(), c.exportType,
                                 m_route, c.rowLength);
    EXPECT_EQ(r.fault, 0u);
    EXPECT_EQ(r.status, c.status);
    // Each refused create answers handle 0, so the client has nothing to destroy.
    EXPECT_EQ(r.handle, 0u);
  }
  // Nothing of the refused creates is left.
  EXPECT_TRUE(VXRPCSource::OpenRequests().empty());

  Created r = Create(NextClientHandle());
  ASSERT_EQ(r.status, 0u);
  // 100 bytes cannot be two whole rows, so the server refuses the buffer before storing it.
  EXPECT_EQ(m_client->Send(r.handle, Rows(1, 2).substr(0, 100), 2, false),
            static_cast<uint32_t>(VXX_ParmDataLengthError));  // bytes unlike rows x row length
  // Offsetting the valid handle gives one that names no request.
  EXPECT_EQ(m_client->Send(r.handle + 7777, Rows(1, 1), 1, false), static_cast<uint32_t>(VXX_RPCRequestHandleError));
  EXPECT_EQ(m_client->Send(r.handle, Rows(1, 1), 1, true), 0u);
  // After a buffer marked last, any further buffer is refused, whether or not it is also marked
  // last.
  EXPECT_EQ(m_client->Send(r.handle, Rows(2, 1), 1, true), static_cast<uint32_t>(VXX_InvalidInitCall));
}

TEST_F(RequestTest, DigestModeMakesEveryRequestADigest) {
  TheGlobalParms->environmentFlags |= VXENV_QDNMODE;
  // Type 3 alone is refused; in the digest mode any type becomes the digest.
  Created r = m_client->Create(NextClientHandle(), g_address, "Disk_Stats", whtest::DiskColumns(), 3, m_route);
  // The digest flag is cleared right after the create, so later tests see the normal export types.
  TheGlobalParms->environmentFlags &= ~VXENV_QDNMODE;
  EXPECT_EQ(r.fault, 0u);
  EXPECT_NE(r.status, static_cast<uint32_t>(VXX_InvalidExportType));
  // The handle may be 0 if the create failed for a reason other than the export type; only a real
  // handle is destroyed.
  if (r.handle) {
    EXPECT_EQ(m_client->Destroy(r.handle), 0u);
  }
}

TEST_F(RequestTest, LimitsOnOpenRequests) {
  // Waits up to 5 seconds for export threads from earlier tests to release their requests;
  // otherwise they would count against the limit of 2.
  for (int i = 0; i < 500 && !VXRPCSource::OpenRequests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(VXRPCSource::OpenRequests().empty());
  vxtest::ScopedEnv max("YWP_MAXREQUESTS", "2");
  Created a = Create(NextClientHandle()), b = Create(NextClientHandle());
  EXPECT_EQ(a.status, 0u);
  EXPECT_EQ(b.status, 0u);
  // A third open request over YWP_MAXREQUESTS is refused with VXX_NoMemory.
  EXPECT_EQ(Create(NextClientHandle()).status, static_cast<uint32_t>(VXX_NoMemory));
  m_client->Destroy(a.handle);
  m_client->Destroy(b.handle);
  // An idle request goes with the next create.
  {
    vxtest::ScopedEnv idle("YWP_REQUESTIDLE", "1");
    Created c = Create(NextClientHandle());
    // Sleeps 2.1 seconds, past the 1-second idle limit, so c is idle when d is created.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    Created d = Create(NextClientHandle());
    // Creating d swept c away, so its handle no longer names a request.
    EXPECT_EQ(m_client->Send(c.handle, Rows(1, 1), 1, false), static_cast<uint32_t>(VXX_RPCRequestHandleError));
    m_client->Destroy(d.handle);
  }
}

}  // namespace
