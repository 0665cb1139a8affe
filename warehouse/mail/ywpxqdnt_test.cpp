/*
 * Tests the daily digest. A parameter table checks how parseRequest splits a request line and
 * which lines it refuses. DigestTest needs the shared mail servers and a PostgreSQL warehouse and
 * skips each test without them. It fills a SQLite source "dwsrc", writes request and column files
 * into the folder named by YWP_CONFIGDIR, runs the task or the digest exporter, and inspects the
 * captured mails through their decoded Schema part. One test carries a digest mail through
 * POP3ClientTask into PostgreSQL; another checks on a fake clock when the timer first pops.
 */
#include "warehouse/mail/ywpxqdnt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/peers/mail.h"
#include "tests/support/scoped.h"
#include "warehouse/foundation/ywpxcole.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/mailtest.h"
#include "warehouse/mail/ywpxpopt.h"
#include "warehouse/mail/ywpxqdne.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpxodbc.h"
#include "warehouse/server/ywpxodex.h"

namespace {

using mailtest::Row;
using mailtest::SplitLines;

// B is the MIME boundary that SchemaOf uses to find where the Schema part ends.
const std::string B = VX_MAIL_BOUNDARY;

struct ParseCase {
  const char* name;
  const char* line;
  // status is the expected result; object and statement are compared only when it is 0.
  int status;
  const char* object;
  const char* statement;
};

class ParseRequests : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseRequests, NameAndStatement) {
  const ParseCase& c = GetParam();
  std::string name, statement;
  EXPECT_EQ(QDNEMailerTask::parseRequest(c.line, &name, &statement), c.status);
  if (c.status == 0) {
    EXPECT_EQ(name, c.object);
    EXPECT_EQ(statement, c.statement);
  }
}

// Case by case: a quoted 'SELECT' stays inside the statement, and a name holding the word is cut
// at its blank. A lower-case select is refused, and NameOf64 holds 64 characters, one over the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Digest, ParseRequests,
    testing::Values(
        ParseCase{"Plain", "CPU_Stats SELECT a FROM t", 0, "CPU_Stats", "SELECT a FROM t"},
        ParseCase{"BlanksAndLineEnd", "  Disk   SELECT * FROM d WHERE x = 'SELECT'\r\n", 0, "Disk",
                  "SELECT * FROM d WHERE x = 'SELECT'"},
        ParseCase{"NameHoldingTheWord", "SELECTED_ROWS SELECT 1", 0, "SELECTED_ROWS", "SELECT 1"},
        ParseCase{"NoSelect", "CPU_Stats select a from t", 76, "", ""},
        ParseCase{"NameOnly", "CPU_Stats", 76, "", ""}, ParseCase{"Empty", "", 76, "", ""},
        ParseCase{"BlankLine", "   \n", 76, "", ""},
        ParseCase{"NameOf64", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN SELECT 1", 76, "", ""}),
    [](const testing::TestParamInfo<ParseCase>& i) { return i.param.name; });

class DigestTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    whtest::Root();
    std::string why;
    s_mail = vxpeers::SharedMailServers(&why);
    // Without mail servers s_mail stays null, and SetUp skips every test.
    if (!s_mail) return;
    s_target = whtest::PostgresWarehouse("dwtarget", &why);
    whtest::SqliteWarehouse("dwsrc");
    s_config = whtest::Root().path() / "config";
    std::filesystem::create_directories(s_config);
    setenv("YWP_CONFIGDIR", s_config.c_str(), 1);
    setenv("YWP_ODBCDATASOURCE", "dwsrc", 1);
    mailtest::UseMailServers(*s_mail, "dwtarget");
    // Global parameters are reloaded after the environment is set, so they read the config folder,
    // the source data source and the mail settings.
    termGlobalParms();
    initGlobalParms(nullptr);
    Source("CREATE TABLE CPU_Stats (Server_Name CHAR(16), Busy INTEGER)");
    Source("INSERT INTO CPU_Stats VALUES ('alpha', 7)");
    // -3 and 2147483647 carry a sign and the largest INTEGER through the round trip.
    Source("INSERT INTO CPU_Stats VALUES ('beta', -3)");
    Source("INSERT INTO CPU_Stats VALUES ('gamma', 2147483647)");
    Source("CREATE TABLE Disk (Name CHAR(8), Free INTEGER)");
    Source("INSERT INTO Disk VALUES ('c', 10)");
  }
  void SetUp() override {
    if (!s_mail) GTEST_SKIP() << "mail servers missing";
    if (s_target.name.empty()) GTEST_SKIP() << "PostgreSQL missing";
    s_mail->Clear();
    // Each test starts with no column file and no list; a list left by an earlier test would
    // change every schema.
    std::filesystem::remove(s_config / "ywpqdn.col");
    delete TheQDNColumnList;
    TheQDNColumnList = nullptr;
  }
  static void Source(const std::string& sql) {
    VXODBC db;
    db.initInstance();
    db.specifyConnectionParameters("dwsrc", "Pewter", "Pewter");
    // An ASSERT inside a void helper returns from the helper only, not from the test.
    ASSERT_EQ(db.connectDatasource(), 0);
    ASSERT_EQ(db.executeDirect(sql.c_str()), 0) << sql;
    db.disconnectDatasource();
  }
  static std::string Target(const std::string& sql) {
    std::string why, out;
    vxpeers::SharedPostgres(&why)->Psql(sql, &out);
    return out;
  }
  static void Requests(const std::string& text) { std::ofstream(s_config / "ywpqdn.cfg") << text; }
  // The decoded Schema part of a mail.
  static std::string SchemaOf(const std::string& mail) {
    size_t at = mail.find("name=\"Schema\"");
    if (at == std::string::npos) return "";
    // Adding 4 steps over the blank line that ends the part's headers; a mail without a Schema
    // part gives "".
    size_t body = mail.find("\r\n\r\n", at) + 4;
    size_t end = mail.find("\r\n--" + B, body);
    return mailtest::DecodeBase64(mail.substr(body, end - body));
  }

  static vxpeers::MailServers* s_mail;
  static whtest::Warehouse s_target;
  static std::filesystem::path s_config;
};
vxpeers::MailServers* DigestTest::s_mail = nullptr;
whtest::Warehouse DigestTest::s_target;
std::filesystem::path DigestTest::s_config;

TEST_F(DigestTest, EachGoodLineMailsItsRowsABadLineDoesNotStopTheRest) {
  // Lines two and four both give 76, the second through its lower-case select. Only the two good
  // lines are mailed, and the run returns 76 because the last line failed.
  Requests("CPU_Stats SELECT Server_Name, Busy FROM CPU_Stats ORDER BY Busy\n"
           "Broken select lower case\n"
           "Disk SELECT Name, Free FROM Disk\n"
           "Nothing\n");
  QDNEMailerTask task;
  ASSERT_EQ(task.initInstance(), 0);
  EXPECT_EQ(task.run(), 76) << "the last line's status";
  ASSERT_TRUE(s_mail->WaitForMessages(2));
  std::vector<std::string> mails = s_mail->Messages();
  ASSERT_EQ(mails.size(), 2u);
  // CUST42 is the origin node that run sets from the customer id; the plain row source in the
  // exporter test shows "*" there instead.
  EXPECT_EQ(SchemaOf(mails[0]), "CPU_Stats CUST42 2 21 3\nServer_Name 17 452 0 0 0\nBusy 4 496 0 0 17\n");
  EXPECT_EQ(SchemaOf(mails[1]), "Disk CUST42 2 13 1\nName 9 452 0 0 0\nFree 4 496 0 0 9\n");
  for (const std::string& m : mails) {
    EXPECT_EQ(m.find("\r\nTo:"), std::string::npos);
    EXPECT_NE(m.find("name=\"QDNCust\""), std::string::npos);
  }
  EXPECT_EQ(s_mail->Envelopes()[0], "VarnixCustomer\nPewter@localhost\n");
}

TEST_F(DigestTest, TheColumnListKeepsOnlyItsColumns) {
  // Only CPU_Stats.Busy is listed, so the CPU_Stats mail keeps that one column. The Disk mail,
  // whose object the list never names, keeps both columns.
  std::ofstream(s_config / "ywpqdn.col") << "* digest columns\nCPU_Stats.Busy\n";
  TheQDNColumnList = new ColumnEditList();
  ASSERT_EQ(TheQDNColumnList->buildList(VXQDNFilePath("ywpqdn.col").c_str()), 0);
  Requests("CPU_Stats SELECT Server_Name, Busy FROM CPU_Stats\nDisk SELECT Name, Free FROM Disk\n");
  QDNEMailerTask task;
  task.initInstance();
  EXPECT_EQ(task.run(), 0);
  ASSERT_TRUE(s_mail->WaitForMessages(2));
  std::vector<std::string> mails = s_mail->Messages();
  EXPECT_EQ(SchemaOf(mails[0]), "CPU_Stats CUST42 1 4 3\nBusy 4 496 0 0 0\n");
  EXPECT_EQ(SchemaOf(mails[1]), "Disk CUST42 2 13 1\nName 9 452 0 0 0\nFree 4 496 0 0 9\n") << "objects it does not name";
}

TEST_F(DigestTest, RoundTripIntoTheWarehouse) {
  // Each round runs once with YWP_MAILTLS empty, which tlsPolicy reads as VXTLS_WHEN_OFFERED, and
  // once with it REQUIRED.
  for (const char* tls : {"", "REQUIRED"}) {
    SCOPED_TRACE(tls);
    vxtest::ScopedEnv policy("YWP_MAILTLS", tls);
    s_mail->Clear();
    // Both target tables are dropped first, so each round's rows and log entry are its own.
    Target("DROP TABLE IF EXISTS \"Pewter\".\"CPU_Stats\"; DROP TABLE IF EXISTS \"Pewter\".warehouselog;");
    Requests("CPU_Stats SELECT Server_Name, Busy FROM CPU_Stats\n");
    QDNEMailerTask digest;
    digest.initInstance();
    ASSERT_EQ(digest.run(), 0);
    ASSERT_TRUE(s_mail->WaitForMessages(1));
    POP3ClientTask pop;
    pop.initInstance();
    EXPECT_EQ(pop.run(), 0);
    EXPECT_EQ(Target("SELECT \"Server_Name\", length(\"Server_Name\"), \"Busy\" FROM \"Pewter\".\"CPU_Stats\" ORDER BY \"Busy\""),
              "beta             |4|-3\nalpha            |5|7\ngamma            |5|2147483647\n");
    EXPECT_EQ(Target("SELECT Originnode, Object, NumberRows FROM \"Pewter\".warehouselog"),
              "CUST42                          |CPU_Stats                                                       |3\n");
    // The empty mailbox shows that the POP3 poll deleted the mail once its rows went in.
    EXPECT_TRUE(s_mail->Messages().empty());
  }
}

TEST_F(DigestTest, TheDigestExporterMailsRequestsToTheDigestAddress) {
  VXExporterParameters parms;
  VXQDNEMailExporter mail(&parms);
  ASSERT_EQ(mail.initInstance(), 0);
  EXPECT_EQ(mail.specifyTarget(nullptr, nullptr, nullptr, nullptr), 0);
  VXRouteParameters route{};
  // The route names another server, which extractRouteParameters ignores: the mail still reaches
  // the test servers, sent from CUST42.
  const char* other = "elsewhere.example:25";
  route.text[0] = other;
  route.length[0] = static_cast<int32_t>(strlen(other));
  ASSERT_EQ(mail.extractRouteParameters(&route), 0);
  EXPECT_STREQ(mail.originatorName(), "CUST42");
  mailtest::RowSource source(&parms, {Row("alpha", 1)});
  int rows = 0;
  ASSERT_EQ(mail.driveExport(&source, VX_FORMAT_NATIVE, &rows), 0);
  ASSERT_TRUE(s_mail->WaitForMessages(1));
  std::string m = s_mail->Messages()[0];
  EXPECT_EQ(m.find("\r\nSubject:"), std::string::npos);
  EXPECT_EQ(m.find("\r\nTo:"), std::string::npos);
  EXPECT_NE(m.find("Content-Transfer-Encoding: 7bit\r\n\r\n\r\n--"), std::string::npos) << "an empty text part";
  EXPECT_EQ(SchemaOf(m), "CPU_Stats * 2 20 1\nServer_Name 16 452 0 0 0\nBusy 4 496 0 0 16\n");
  EXPECT_EQ(s_mail->Envelopes()[0], "CUST42\nPewter@localhost\n");
}

TEST_F(DigestTest, WithoutACustomerIdRequestsFailWith78) {
  // Unsetting the customer id takes effect only once the global parameters are reloaded.
  vxtest::ScopedEnv customer("YWP_QDNCUSTOMERID", nullptr);
  termGlobalParms();
  initGlobalParms(nullptr);
  VXExporterParameters parms;
  VXQDNEMailExporter mail(&parms);
  mail.initInstance();
  testing::internal::CaptureStdout();
  EXPECT_EQ(mail.extractRouteParameters(nullptr), 78);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "QDN Customer ID Not Set\n");
  termGlobalParms();
}

TEST_F(DigestTest, TheTaskStartsAtTheNextHourOfTheDigest) {
  constexpr int64_t kMidnight = 1700006400;  // a day's 00:00 UTC
  Requests("CPU_Stats SELECT Busy FROM CPU_Stats\n");
  std::ofstream(s_config / "ywpqdn.col") << "CPU_Stats.*\n";
  termGlobalParms();
  initGlobalParms(nullptr);
  // The clock stands at 01:30 of the day. With the digest hour 2, the first pop falls at kMidnight
  // + 2 * 3600, the same day's 02:00, and it repeats every 86400 seconds.
  platform::FakeClock clock(0, kMidnight + 1 * 3600 + 30 * 60);
  platform::ScopedClock use(clock);
  ASSERT_EQ(initQDNEMailerTask(), 0);
  ASSERT_NE(TheQDNEMailerTask, nullptr);
  ASSERT_NE(TheQDNColumnList, nullptr);
  EXPECT_EQ(TheQDNColumnList->entryCount(), 1u);
  ASSERT_NE(TheTimerManager, nullptr);
  // The timer chain stays locked while the element is found and read.
  ywh_mutex_lock(&TheTimerManager->chainLock);
  VXTimerElement* e = TheTimerManager->findTimer(TheQDNEMailerTask->getTimerHandle());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->popTime, kMidnight + 2 * 3600);
  EXPECT_EQ(e->interval, 86400u);
  ywh_mutex_unlock(&TheTimerManager->chainLock);
  termQDNEMailerTask();
  termTimerMgr();
  EXPECT_EQ(TheQDNEMailerTask, nullptr);
}

}  // namespace
