/*
 * Tests the POP3 source against shared mail servers and a PostgreSQL warehouse. Rows are mailed
 * through the e-mail exporter, then read back by a POP3 client task or by the export command. The
 * tests check that exported mails are deleted while foreign mails and mails whose export failed
 * stay. They also check the status each broken package gives at open and at a poll, and the TLS,
 * big-mail and bad-password paths. Tests skip when either server is missing.
 */
#include "warehouse/mail/ywpxpop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/peers/mail.h"
#include "tests/support/scoped.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/mailtest.h"
#include "warehouse/mail/ywpxmals.h"
#include "warehouse/mail/ywpxpopt.h"
#include "warehouse/mail/ywpxqdnt.h"
#include "warehouse/server/whtestdb.h"
#include "warehouse/server/ywpxcmd.h"
#include "warehouse/server/ywpxodex.h"

namespace {

using mailtest::Row;
using mailtest::RowSource;

const std::string B = VX_MAIL_BOUNDARY;
// Two columns in a 20-byte row: Server_Name at bytes 0–15 and Busy at 16–19. The row count is
// filled in by SchemaFor.
const char kSchema[] = "CPU_Stats CUST42 2 20 %d\nServer_Name 16 452 0 0 0\nBusy 4 496 0 0 16\n";

// SchemaFor(3) gives the header "CPU_Stats CUST42 2 20 3".
std::string SchemaFor(int rows) {
  char text[256];
  snprintf(text, sizeof text, kSchema, rows);
  return text;
}

// A remote package as the exporter writes it, with the parts given.
std::string Package(const std::string& schema, const std::string& customer, const std::string& data,
                     bool versionHeader = true) {
  auto part = [](const std::string& name, const std::string& bytes) {
    return "\r\n--" + B + "\r\nContent-type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-transfer-encoding: base64\r\n\r\n" + mailtest::EncodeBase64(bytes);
  };
  std::string m = "From:CUST42\r\n";
  // Without this header the source skips the mail as not coming from the exporter.
  if (versionHeader) m += "X-Vx-Exporter-Version: 100\r\n";
  m += "MIME-Version: 1.0\r\nSubject: \r\nContent-Type: multipart/mixed; boundary=\"" + B +
       "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n\r\n--" + B +
       "\r\nContent-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: 7bit\r\n\r\n\r\n\r\n";
  // An empty schema or customer string leaves that part out, which the NoSchemaPart and
  // NoCustomerPart cases use.
  if (!schema.empty()) m += part("Schema", schema);
  if (!customer.empty()) m += part("QDNCust", customer);
  // The data part is named after the object; the source takes it as the next named part.
  m += part("CPU_Stats", data);
  return m + "\r\n--" + B + "--\r\n\r\n";
}

class POP3Test : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    whtest::Root();
    std::string why;
    s_mail = vxpeers::SharedMailServers(&why);
    if (!s_mail) return;
    s_warehouse = whtest::PostgresWarehouse("dwpop", &why);
    mailtest::UseMailServers(*s_mail, "dwpop");
    // Global parameters are rebuilt after UseMailServers so that sessions pick up the test's mail
    // settings.
    termGlobalParms();
    initGlobalParms(nullptr);
  }
  void SetUp() override {
    if (!s_mail) GTEST_SKIP() << "mail servers missing";
    if (s_warehouse.name.empty()) GTEST_SKIP() << "PostgreSQL missing";
    // Each test starts with an empty mailbox and without the target and log tables.
    s_mail->Clear();
    Psql("DROP TABLE IF EXISTS \"Pewter\".\"CPU_Stats\"; DROP TABLE IF EXISTS \"Pewter\".warehouselog;");
  }
  static std::string Psql(const std::string& sql) {
    std::string why, out;
    vxpeers::SharedPostgres(&why)->Psql(sql, &out);
    return out;
  }
  // Mails rows as the digest does: a remote package with the customer part.
  static void MailRows(const std::vector<std::string>& rows) {
    VXExporterParameters parms;
    parms.setOptions(VXOPT_TELLURIX);
    VXEMailExporter mail(&parms);
    ASSERT_EQ(mail.initInstance(), 0);
    ASSERT_EQ(mail.specifyTarget(nullptr, nullptr, 0, nullptr, nullptr, nullptr, false, nullptr, nullptr, 0), 0);
    RowSource source(&parms, rows);
    int n = 0;
    ASSERT_EQ(mail.driveExport(&source, VX_FORMAT_NATIVE, &n), 0);
  }
  // One pass of the POP3 client task; its status is what the tests compare.
  static int Poll() {
    POP3ClientTask task;
    task.initInstance();
    return task.run();
  }
  static vxpeers::MailServers* s_mail;
  static whtest::Warehouse s_warehouse;
};
vxpeers::MailServers* POP3Test::s_mail = nullptr;
whtest::Warehouse POP3Test::s_warehouse;

TEST_F(POP3Test, ExporterMailsAreExportedAndDeletedOthersStay) {
  // The foreign mail is delivered first, so the exporter mail must be found past it.
  ASSERT_TRUE(s_mail->Deliver("From: someone@example.net\r\nSubject: hello\r\n\r\nnot for the warehouse\r\n"));
  MailRows({Row("alpha", 7), Row("beta", -3), Row("gamma", 2147483647)});
  ASSERT_TRUE(s_mail->WaitForMessages(2));
  EXPECT_EQ(Poll(), 0);
  // Server_Name comes back padded to its 16 bytes, and rows are ordered by Busy.
  EXPECT_EQ(Psql("SELECT \"Server_Name\", \"Busy\" FROM \"Pewter\".\"CPU_Stats\" ORDER BY \"Busy\""),
            "beta            |-3\nalpha           |7\ngamma           |2147483647\n");
  EXPECT_EQ(Psql("SELECT Originnode, Object, NumberRows FROM \"Pewter\".WAREHOUSELOG"),
            "CUST42                          |CPU_Stats                                                       |3\n");
  std::vector<std::string> left = s_mail->Messages();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("not for the warehouse"), std::string::npos);
}

TEST_F(POP3Test, AFailingInsertLeavesTheMailForTheNextPoll) {
  MailRows({Row("alpha", 1)});
  ASSERT_TRUE(s_mail->WaitForMessages(1));
  {
    // The customer's database refuses the rows: the table is a view.
    Psql("CREATE VIEW \"Pewter\".\"CPU_Stats\" AS SELECT 'x'::char(16) AS \"Server_Name\", 1 AS \"Busy\";");
    EXPECT_EQ(Poll(), 20);
    EXPECT_EQ(s_mail->Messages().size(), 1u);
    Psql("DROP VIEW \"Pewter\".\"CPU_Stats\";");
  }
  EXPECT_EQ(Poll(), 0);
  EXPECT_TRUE(s_mail->Messages().empty());
  EXPECT_EQ(Psql("SELECT count(*) FROM \"Pewter\".\"CPU_Stats\""), "1\n");
}

TEST_F(POP3Test, AnUnmappedCustomerStays) {
  // Only SOMEONE is mapped, so CUST42 finds no data source and the mail stays.
  vxtest::ScopedEnv map("YWP_POP3DATASOURCES", "SOMEONE=dwpop");
  MailRows({Row("alpha", 1)});
  ASSERT_TRUE(s_mail->WaitForMessages(1));
  testing::internal::CaptureStdout();
  EXPECT_EQ(Poll(), VXX_DSError);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Customer id \"CUST42\" maps to no data source"), std::string::npos) << console;
  EXPECT_EQ(s_mail->Messages().size(), 1u);
}

struct BrokenCase {
  const char* name;
  std::string mail;
  int status;      // of the source's open
  int pollStatus;  // of a poll (a mailbox without exporter mail is no failure)
};

class BrokenPackages : public POP3Test, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenPackages, RefusedAndKept) {
  const BrokenCase& c = GetParam();
  ASSERT_TRUE(s_mail->Deliver(c.mail));
  VXExporterParameters parms;
  VXPOP3Source source(&parms);
  ASSERT_EQ(source.initInstance(), 0);
  // A null exporter is enough here, as only open is exercised.
  ASSERT_EQ(source.startSession(nullptr, VX_FORMAT_NATIVE), 0);
  EXPECT_EQ(source.getMessageCount(), 1);
  ColumnSchema* schema = nullptr;
  EXPECT_EQ(source.open(&schema), c.status);
  EXPECT_EQ(source.endSession(), 0);
  EXPECT_EQ(Poll(), c.pollStatus) << "the client task meets the same";
  EXPECT_EQ(s_mail->Messages().size(), 1u) << "the mail stays";
}

std::string Rows(int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += Row("s", i);
  return r;
}

// MoreRowsThanData needs 60 bytes but gets 40. HugeRowCount is checked in 64 bits.
// ColumnOutsideTheRow ends at 18 + 4 = 22 > 20. ColumnCountDiffers claims 3 columns with two
// lines. The 65-character name is one past kNameMax. NotAnExporterMail ends the search with
// VXX_EndOfData, which a poll treats as no failure.
INSTANTIATE_TEST_SUITE_P(
    POP3, BrokenPackages,
    testing::Values(
        BrokenCase{"NotAnExporterMail", Package(SchemaFor(1), "CUST42", Rows(1), false), VXX_EndOfData, 0},
        BrokenCase{"NoSchemaPart", Package("", "CUST42", Rows(1)), VXX_MessageParseError, VXX_MessageParseError},
        BrokenCase{"NoCustomerPart", Package(SchemaFor(1), "", Rows(1)), VXX_MessageParseError, VXX_MessageParseError},
        BrokenCase{"MalformedLastColumnLine",
                   Package("CPU_Stats CUST42 2 20 1\nServer_Name 16 452 0 0 0\nBusy 4 496\n", "CUST42", Rows(1)),
                   VXX_SchemaFormatError, VXX_SchemaFormatError},
        BrokenCase{"ShortHeaderLine", Package("CPU_Stats CUST42 2\n", "CUST42", Rows(1)), VXX_SchemaFormatError, VXX_SchemaFormatError},
        BrokenCase{"MoreRowsThanData", Package(SchemaFor(3), "CUST42", Rows(2)), VXX_SchemaFormatError, VXX_SchemaFormatError},
        BrokenCase{"HugeRowCount", Package(SchemaFor(2000000000), "CUST42", Rows(2)), VXX_SchemaFormatError, VXX_SchemaFormatError},
        BrokenCase{"ColumnOutsideTheRow",
                   Package("CPU_Stats CUST42 2 20 1\nServer_Name 16 452 0 0 0\nBusy 4 496 0 0 18\n", "CUST42", Rows(1)),
                   VXX_SchemaFormatError, VXX_SchemaFormatError},
        BrokenCase{"NegativeOffset",
                   Package("CPU_Stats CUST42 2 20 1\nServer_Name 16 452 0 0 -4\nBusy 4 496 0 0 16\n", "CUST42",
                           Rows(1)),
                   VXX_SchemaFormatError, VXX_SchemaFormatError},
        BrokenCase{"ColumnCountDiffers", Package("CPU_Stats CUST42 3 20 1\nServer_Name 16 452 0 0 0\nBusy 4 496 0 0 16\n",
                                                 "CUST42", Rows(1)),
                   VXX_SchemaFormatError, VXX_SchemaFormatError},
        BrokenCase{"NameOf65Characters",
                   Package(std::string(65, 'N') + " CUST42 2 20 1\nServer_Name 16 452 0 0 0\nBusy 4 496 0 0 16\n",
                           "CUST42", Rows(1)),
                   VXX_SchemaFormatError, VXX_SchemaFormatError}),
    [](const testing::TestParamInfo<BrokenCase>& i) { return i.param.name; });

TEST_F(POP3Test, AMailOfNRowsGivesNFetchesThen18) {
  MailRows({Row("a", 1), Row("b", 2), Row("c", 3), Row("d", 4)});
  ASSERT_TRUE(s_mail->WaitForMessages(1));
  VXExporterParameters parms;
  VXPOP3Source source(&parms);
  ASSERT_EQ(source.initInstance(), 0);
  ASSERT_EQ(source.startSession(nullptr, VX_FORMAT_NATIVE), 0);
  ColumnSchema* schema = nullptr;
  ASSERT_EQ(source.open(&schema), 0);
  EXPECT_STREQ(source.getObjectName(), "CPU_Stats");
  EXPECT_STREQ(source.getOriginnode(), "CUST42");
  EXPECT_EQ(schema->getPropertyCount(), 2);
  int fetched = 0;
  while (source.fetch() == 0) ++fetched;
  EXPECT_EQ(fetched, 4);
  EXPECT_EQ(source.fetch(), VXX_EndOfData);
  // A nonzero close status keeps the mail and still returns 0.
  EXPECT_EQ(source.close(1), 0) << "a failed export deletes nothing";
  EXPECT_EQ(source.endSession(), 0);
  EXPECT_EQ(s_mail->Messages().size(), 1u);
}

TEST_F(POP3Test, BigMailsGrowTheBuffer) {
  std::vector<std::string> rows;
  for (int i = 0; i < 5000; ++i) rows.push_back(Row(("s" + std::to_string(i)).c_str(), i));
  MailRows(rows);
  ASSERT_TRUE(s_mail->WaitForMessages(1));
  vxtest::ScopedEnv limit("YWP_EXPORTLIMIT", "100000");
  EXPECT_EQ(Poll(), 0);
  // 5000 rows with Busy 0 to 4999 sum to 4999 × 5000 / 2 = 12497500.
  EXPECT_EQ(Psql("SELECT count(*), sum(\"Busy\") FROM \"Pewter\".\"CPU_Stats\""), "5000|12497500\n");
}

TEST_F(POP3Test, StlsRequired) {
  vxtest::ScopedEnv tls("YWP_MAILTLS", "REQUIRED");
  MailRows({Row("alpha", 5)});
  ASSERT_TRUE(s_mail->WaitForMessages(1));
  // Under REQUIRED the session only goes on when the server offers STLS, so a poll status of 0
  // shows TLS was started.
  EXPECT_EQ(Poll(), 0);
  EXPECT_EQ(Psql("SELECT \"Busy\" FROM \"Pewter\".\"CPU_Stats\""), "5\n");
  EXPECT_TRUE(s_mail->Messages().empty());
}

TEST_F(POP3Test, TheExportCommandMovesOneMail) {
  MailRows({Row("alpha", 11), Row("beta", 12)});
  MailRows({Row("gamma", 13)});
  ASSERT_TRUE(s_mail->WaitForMessages(2));
  std::vector<std::string> args = {"ywpxport", "ODBC", "DATASOURCE=dwpop",
                                   "POP3SERVER=127.0.0.1:" + std::to_string(s_mail->pop3Port()),
                                   "POP3USERID=" + s_mail->user(), "POP3PASSWORD=" + s_mail->password()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // One command exports one mail: the first mail is exported and deleted, and the second stays.
  EXPECT_EQ(YWP_ExportCommand(static_cast<int>(argv.size()), argv.data()), 0);
  EXPECT_EQ(Psql("SELECT \"Busy\" FROM \"Pewter\".\"CPU_Stats\" ORDER BY 1"), "11\n12\n");
  ASSERT_EQ(s_mail->Messages().size(), 1u) << "one mail per command";
  // The start of the gamma row's base64 shows the remaining mail is the second one.
  EXPECT_NE(s_mail->Messages()[0].find(mailtest::EncodeBase64(Row("gamma", 13)).substr(0, 20)), std::string::npos);
}

TEST_F(POP3Test, ABadPasswordFailsTheSession) {
  vxtest::ScopedEnv pwd("YWP_POP3PASSWORD", "wrong");
  // Global parameters are rebuilt to pick up the wrong password, then torn down after the poll.
  termGlobalParms();
  initGlobalParms(nullptr);
  EXPECT_EQ(Poll(), 32);
  termGlobalParms();
}

}  // namespace
