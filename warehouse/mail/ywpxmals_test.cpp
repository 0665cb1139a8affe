/*
 * Checks the e-mail exporter end to end against a shared test mail sink and, in one case, a
 * scripted SMTP server. Each test builds an exporter, gives it a target and rows from a RowSource,
 * runs driveExport or sendMail, and compares the single received message line by line with a
 * layout assembled by Header, Part and Close. The suite sets the digest customer and address in
 * the environment once, and SetUp points each test at the sink's port and CA file. Tests that
 * change YWP_ variables re-initialise the global parameters so the exporter reads the new values.
 */
#include "warehouse/mail/ywpxmals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/doubles/scripted_server.h"
#include "tests/peers/mail.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/mailtest.h"
#include "warehouse/server/ywpxodex.h"

namespace {

using mailtest::Row;
using mailtest::RowSource;
using mailtest::SplitLines;

// The MIME boundary, used to build the expected separator lines "--B" and the closing "--B--".
const std::string B = VX_MAIL_BOUNDARY;

class EMailExporterTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_root = new vxtest::TestRoot();
    setenv("YWP_QDNCUSTOMERID", "CUST42", 1);
    setenv("YWP_QDNEMAILADDRESS", "digest@warehouse.example", 1);
    // Reloads the global parameters so the two variables just set take effect.
    termGlobalParms();
    initGlobalParms(nullptr);
  }
  static void TearDownTestSuite() {
    termGlobalParms();
    delete s_root;
  }
  void SetUp() override {
    std::string why;
    mail = vxpeers::SharedMailServers(&why);
    // Without the shared servers the test is skipped with the reason the helper gave, not failed.
    if (!mail) GTEST_SKIP() << why;
    mail->Clear();
    server = "127.0.0.1:" + std::to_string(mail->smtpPort());
    // Lets the exporter verify the sink's certificate for the length of the test;
    // AnUntrustedCertificateIsRefused overrides it with an empty file.
    ca = std::make_unique<vxtest::ScopedEnv>("YWP_MAILCAFILE", mail->caFile().c_str());
  }
  // The one message the sink got, as lines.
  std::vector<std::string> Received() {
    // EXPECT rather than ASSERT, so a missing message still yields an empty vector and the
    // comparison reports the difference.
    EXPECT_TRUE(mail->WaitForMessages(1));
    std::vector<std::string> m = mail->Messages();
    EXPECT_EQ(m.size(), 1u);
    return m.empty() ? std::vector<std::string>{} : SplitLines(m[0]);
  }
  static std::vector<std::string> Base64Lines(const std::string& data) {
    return SplitLines(mailtest::EncodeBase64(data));
  }

  static vxtest::TestRoot* s_root;
  vxpeers::MailServers* mail = nullptr;
  std::string server;
  std::unique_ptr<vxtest::ScopedEnv> ca;
};
vxtest::TestRoot* EMailExporterTest::s_root = nullptr;

// The expected header and the start of the text part; a null subject leaves out the Subject line,
// while "" gives an empty "Subject: " line.
std::vector<std::string> Header(const std::vector<std::string>& to, const char* subject) {
  std::vector<std::string> h = {"From:proxy@example.net", "X-Vx-Exporter-Version: 100", "MIME-Version: 1.0"};
  // The first recipient goes on the "To: " line and each later one on its own line indented by
  // eight blanks.
  for (size_t i = 0; i < to.size(); ++i) h.push_back((i ? "        " : "To: ") + to[i]);
  if (subject) h.push_back(std::string("Subject: ") + subject);
  h.push_back("Content-Type: multipart/mixed; boundary=\"" + B + "\"");
  h.insert(h.end(), {"", "This is a multi-part message in MIME format.", "", "", "--" + B,
                     "Content-Type: text/plain; charset=us-ascii", "Content-Transfer-Encoding: 7bit", ""});
  return h;
}

void Append(std::vector<std::string>* lines, const std::vector<std::string>& more) {
  lines->insert(lines->end(), more.begin(), more.end());
}

// The expected lines for one base64 attachment; parameter, when given, follows the name after a
// blank, as in "size=40".
void Part(std::vector<std::string>* lines, const std::string& name, const std::string& data, const char* parameter) {
  Append(lines, {"", "--" + B,
                 "Content-type: application/octet-stream; name=\"" + name + "\"" + (parameter ? std::string(" ") + parameter : ""),
                 "Content-transfer-encoding: base64", ""});
  // An empty attachment adds no line at all instead of the single empty line SplitLines would
  // give.
  Append(lines, mailtest::EncodeBase64(data).empty() ? std::vector<std::string>{} : SplitLines(mailtest::EncodeBase64(data)));
}

// A blank line, the closing boundary and a final empty line: the three lines every message ends
// with.
void Close(std::vector<std::string>* lines) { Append(lines, {"", "--" + B + "--", ""}); }

// A started exporter with parameters of its own, aimed at `server` to ops@example.net from
// proxy@example.net with subject "s" and text "m", and the rows it is to export.
struct OpsExport {
  OpsExport(const std::string& server, bool remotePackage, std::vector<std::string> rows)
      : source(&parms, std::move(rows)) {
    exporter.initInstance();
    const char* to[] = {"ops@example.net"};
    targeted = exporter.specifyTarget(server.c_str(), to, 1, "proxy@example.net", "s", "m", remotePackage, nullptr,
                                      nullptr, 0);
  }
  // What driveExport returns for the rows.
  int Export(int format = VX_FORMAT_NATIVE) {
    int rows = 0;
    return exporter.driveExport(&source, format, &rows);
  }

  // Declared before exporter and source because both take its address during construction.
  VXExporterParameters parms;
  VXEMailExporter exporter{&parms};
  RowSource source;
  int targeted = -1;  // what specifyTarget returned
};

TEST_F(EMailExporterTest, RecipientsMailFollowsTheLayout) {
  VXExporterParameters parms;
  VXEMailExporter exporter(&parms);
  ASSERT_EQ(exporter.initInstance(), 0);
  const char* to[] = {"a@example.net", "b@example.net", "c@example.net"};
  ASSERT_EQ(exporter.specifyTarget(server.c_str(), to, 3, "proxy@example.net", "CPU rows", "first\n.\n..two\nlast", false,
                                   nullptr, nullptr, 0),
            0);
  RowSource source(&parms, {Row("alpha", 7), Row("beta", -1)});
  int rows = 0;
  ASSERT_EQ(exporter.driveExport(&source, VX_FORMAT_NATIVE, &rows), 0);
  EXPECT_EQ(rows, 2);
  std::vector<std::string> expected = Header({"a@example.net", "b@example.net", "c@example.net"}, "CPU rows");
  // The lines that begin with "." come back as given, since the doubling on the wire is undone by
  // the receiving server.
  Append(&expected, {"first", ".", "..two", "last", ""});
  std::string data = Row("alpha", 7) + Row("beta", -1);
  // Two native rows give size=40, three give size=60 below and one gives size=20, so the size
  // parameter grows by 20 per row.
  Part(&expected, "CPU_Stats", data, "size=40");
  Close(&expected);
  EXPECT_EQ(Received(), expected);
  // One envelope per message: the originator, then each recipient, each ending in a line feed.
  EXPECT_EQ(mail->Envelopes(), std::vector<std::string>{"proxy@example.net\na@example.net\nb@example.net\nc@example.net\n"}) ;
}

TEST_F(EMailExporterTest, RemotePackageCarriesTheSchema) {
  VXExporterParameters parms;
  VXEMailExporter exporter(&parms);
  ASSERT_EQ(exporter.initInstance(), 0);
  const char* to[] = {"ops@example.net"};
  ASSERT_EQ(exporter.specifyTarget(server.c_str(), to, 1, "proxy@example.net", nullptr, nullptr, true, nullptr,
                                   nullptr, 0),
            0);
  RowSource source(&parms, {Row("alpha", 1), Row("beta", 2), Row("gamma", 3)});
  source.setOriginnode("NODE1");
  int rows = 0;
  ASSERT_EQ(exporter.driveExport(&source, VX_FORMAT_NATIVE, &rows), 0);
  std::vector<std::string> expected = Header({"ops@example.net"}, "");
  // The layout expected here has an empty Subject header and an empty text part followed by a
  // blank line.
  Append(&expected, {"", ""});  // the empty text
  // The schema's first line ends with the row count (3 here, 1 in the digest test) and carries the
  // origin node set on the source; without one the digest test expects "*".
  Part(&expected, "Schema", "CPU_Stats NODE1 2 20 3\nServer_Name 16 452 0 0 0\nBusy 4 496 0 0 16\n", nullptr);
  Part(&expected, "CPU_Stats", Row("alpha", 1) + Row("beta", 2) + Row("gamma", 3), "size=60");
  Close(&expected);
  EXPECT_EQ(Received(), expected);
}

TEST_F(EMailExporterTest, DigestGoesToTheDigestAddressWithTheCustomer) {
  VXExporterParameters parms;
  parms.setOptions(VXOPT_TELLURIX);
  VXEMailExporter exporter(&parms);
  ASSERT_EQ(exporter.initInstance(), 0);
  // The Tellurix option alone makes the exporter a remote package, before any target is given.
  EXPECT_TRUE(exporter.remotePackage());
  vxtest::ScopedEnv smtp("YWP_SMTPSERVER", server.c_str());
  termGlobalParms();
  initGlobalParms(nullptr);
  // No recipients are given, yet the envelope names the digest address from YWP_QDNEMAILADDRESS
  // and the header has no To line.
  ASSERT_EQ(exporter.specifyTarget(nullptr, nullptr, 0, "proxy@example.net", nullptr, nullptr, false, nullptr, nullptr,
                                   0),
            0);
  RowSource source(&parms, {Row("alpha", 9)});
  int rows = 0;
  ASSERT_EQ(exporter.driveExport(&source, VX_FORMAT_NATIVE, &rows), 0);
  std::vector<std::string> expected = Header({}, "");
  Append(&expected, {"", ""});
  Part(&expected, "Schema", "CPU_Stats * 2 20 1\nServer_Name 16 452 0 0 0\nBusy 4 496 0 0 16\n", nullptr);
  // In the digest the customer part comes between the schema and the rows.
  Part(&expected, "QDNCust", "CUST42", nullptr);
  Part(&expected, "CPU_Stats", Row("alpha", 9), "size=20");
  Close(&expected);
  EXPECT_EQ(Received(), expected);
  EXPECT_EQ(mail->Envelopes(), std::vector<std::string>{"proxy@example.net\ndigest@warehouse.example\n"});
}

TEST_F(EMailExporterTest, OneExporterExportsTheSameSourceTwice) {
  OpsExport x(server, true, {Row("alpha", 1)});
  ASSERT_EQ(x.targeted, 0);
  ASSERT_EQ(x.Export(), 0);
  ASSERT_EQ(x.Export(), 0) << "the schema keeps its row buffer";
  ASSERT_TRUE(mail->WaitForMessages(2));
  std::vector<std::string> m = mail->Messages();
  // The second export of the same source must produce a message identical to the first.
  EXPECT_EQ(SplitLines(m[0]), SplitLines(m[1]));
}

TEST_F(EMailExporterTest, APackageWithoutRowsIsNotSent) {
  OpsExport x(server, true, {});
  ASSERT_EQ(x.targeted, 0);
  EXPECT_EQ(x.Export(), 0);
  // A remote package with no rows is not sent at all, so the wait runs out with no message.
  EXPECT_FALSE(mail->WaitForMessages(1)) << "a package of no rows would wait in the mailbox unread";
}

TEST_F(EMailExporterTest, CharacterRowsEndWithALineFeed) {
  OpsExport x(server, false, {Row("alpha", 42)});
  ASSERT_EQ(x.targeted, 0);
  ASSERT_EQ(x.Export(VX_FORMAT_CHARACTER), 0);
  std::vector<std::string> lines = Received();
  ASSERT_GE(lines.size(), 5u);
  // The line just before the three closing lines is the attachment's only base64 line, since one
  // short row fits in a single line.
  std::string data = mailtest::DecodeBase64(lines[lines.size() - 4]);
  ASSERT_FALSE(data.empty());
  EXPECT_EQ(data.back(), '\n');
  EXPECT_NE(data.find("alpha"), std::string::npos);
  // In character format the number is right-aligned in a blank-padded field rather than written as
  // bare digits.
  EXPECT_NE(data.find("          42"), std::string::npos) << data;
}

struct InjectionCase {
  const char* name;
  const char* to;
  const char* from;
  const char* subject;
};

class Injection : public EMailExporterTest, public testing::WithParamInterface<InjectionCase> {};

TEST_P(Injection, RefusedBeforeAnythingIsSent) {
  const InjectionCase& c = GetParam();
  VXExporterParameters parms;
  VXEMailExporter exporter(&parms);
  exporter.initInstance();
  const char* to[] = {c.to};
  testing::internal::CaptureStdout();
  EXPECT_EQ(exporter.specifyTarget(server.c_str(), to, 1, c.from, c.subject, "text", false, nullptr, nullptr, 0), 1);
  RowSource source(&parms, {Row("alpha", 1)});
  int rows = 0;
  // driveExport repeats the status from specifyTarget without connecting, which the absence of
  // "Connection established" below confirms.
  EXPECT_EQ(exporter.driveExport(&source, VX_FORMAT_NATIVE, &rows), 1);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("refused"), std::string::npos) << console;
  EXPECT_EQ(console.find("Connection established"), std::string::npos) << console;
  EXPECT_TRUE(mail->Messages().empty());
}

// Each case puts CR, LF, a blank or an empty local part into one field; the test name comes from
// the case's name.
INSTANTIATE_TEST_SUITE_P(
    EMail, Injection,
    testing::Values(InjectionCase{"RecipientWithCommand", "a@example.net\r\nRCPT TO:<evil@x>", "p@example.net", "s"},
                    InjectionCase{"RecipientWithBlank", "a b@example.net", "p@example.net", "s"},
                    InjectionCase{"RecipientNoLocalPart", "@example.net", "p@example.net", "s"},
                    InjectionCase{"OriginatorWithLineFeed", "a@example.net", "p@example.net\nBcc: x@y", "s"},
                    InjectionCase{"SubjectWithHeader", "a@example.net", "p@example.net", "hi\r\nBcc: evil@x"},
                    InjectionCase{"SubjectWithBareCr", "a@example.net", "p@example.net", "hi\rthere"}),
    [](const testing::TestParamInfo<InjectionCase>& i) { return i.param.name; });

TEST_F(EMailExporterTest, SendMailCarriesBinaryAttachmentsWhole) {
  VXExporterParameters parms;
  VXEMailExporter exporter(&parms);
  exporter.initInstance();
  // A NUL, lines that start with "." and a CRLF pair, which must reach the recipient unchanged
  // through base64.
  std::string binary("\x00\x01.\r\n.\xff\x00z", 9);
  const char* to[] = {"ops@example.net"};
  ASSERT_EQ(exporter.specifyTarget(server.c_str(), to, 1, "proxy@example.net", "status", "see attached", false,
                                   "status.bin", binary.data(), static_cast<long>(binary.size())),
            0);
  // sendMail sends only the target's text and the extra attachment, with no rows and no
  // driveExport.
  ASSERT_EQ(exporter.sendMail(), 0);
  std::vector<std::string> expected = Header({"ops@example.net"}, "status");
  Append(&expected, {"see attached", ""});
  Part(&expected, "status.bin", binary, nullptr);
  Close(&expected);
  EXPECT_EQ(Received(), expected);
}

TEST_F(EMailExporterTest, TlsRequiredUsesStartTls) {
  vxtest::ScopedEnv tls("YWP_MAILTLS", "REQUIRED");
  OpsExport x(server, false, {Row("alpha", 1)});
  ASSERT_EQ(x.targeted, 0);
  ASSERT_EQ(x.Export(), 0);
  // Header lines plus 2 text lines ("m" and the blank), 6 for the one-line attachment part and 3
  // closing lines: STARTTLS must leave the message layout unchanged.
  EXPECT_EQ(Received().size(), Header({"ops@example.net"}, "s").size() + 2 + 6 + 3);
}

TEST_F(EMailExporterTest, AnUntrustedCertificateIsRefused) {
  // An empty CA file makes the sink's certificate untrusted, so the export ends with status 32 and
  // nothing is delivered.
  vxtest::ScopedEnv noCa("YWP_MAILCAFILE", (s_root->path() / "empty.pem").c_str());
  { std::ofstream(s_root->path() / "empty.pem") << ""; }
  OpsExport x(server, false, {Row("alpha", 1)});
  ASSERT_EQ(x.targeted, 0);
  EXPECT_EQ(x.Export(), 32);
  EXPECT_TRUE(mail->Messages().empty());
}

TEST_F(EMailExporterTest, ARequestChoosesServerAndSenderOnlyWhenAllowed) {
  // Slot 0 gives the server and slot 1 the originator; the remaining slots are not checked by this
  // test.
  const char* values[8] = {"elsewhere.example:25", "someone@elsewhere.example", "", "Subject of the request",
                           "Text of the request", "", "", ""};
  VXRouteParameters route{};
  for (int i = 0; i < 8; ++i) {
    route.text[i] = values[i];
    route.length[i] = static_cast<int32_t>(strlen(values[i]));
  }
  vxtest::ScopedEnv smtp("YWP_SMTPSERVER", server.c_str());
  termGlobalParms();
  initGlobalParms(nullptr);
  {
    VXExporterParameters parms;
    VXEMailExporter exporter(&parms);
    exporter.initInstance();
    ASSERT_EQ(exporter.extractRouteParameters(&route), 0);
    // Without YWP_ALLOWROUTEPARMS the request's server and originator are ignored in favour of
    // YWP_SMTPSERVER and the default originator, and the route still marks the exporter as a
    // remote package.
    EXPECT_STREQ(exporter.smtpServerName(), server.c_str()) << "the server's own";
    EXPECT_STREQ(exporter.originatorName(), "VarnixCustomer");
    EXPECT_TRUE(exporter.remotePackage());
  }
  {
    vxtest::ScopedEnv allow("YWP_ALLOWROUTEPARMS", "Y");
    VXExporterParameters parms;
    VXEMailExporter exporter(&parms);
    exporter.initInstance();
    ASSERT_EQ(exporter.extractRouteParameters(&route), 0);
    EXPECT_STREQ(exporter.smtpServerName(), "elsewhere.example:25");
    EXPECT_STREQ(exporter.originatorName(), "someone@elsewhere.example");
  }
}

// The dialogue with a server that refuses a recipient, and one without extensions.
TEST(EMailDialogue, RejectedRecipientEndsWith32AndStillQuits) {
  using vxdoubles::ScriptedServer;
  using S = ScriptedServer::Step;
  vxtest::TestRoot root;
  // Greeting, EHLO refused with 502, HELO accepted, MAIL FROM and the first RCPT accepted, the
  // second RCPT refused with 550, then the reply to QUIT.
  ScriptedServer smtp({{S::kSend, "220 test\r\n"},
                       {S::kReadLine, ""},
                       {S::kSend, "502 no extensions\r\n"},
                       {S::kReadLine, ""},
                       {S::kSend, "250 hello\r\n"},
                       {S::kReadLine, ""},
                       {S::kSend, "250 ok\r\n"},
                       {S::kReadLine, ""},
                       {S::kSend, "250 ok\r\n"},
                       {S::kReadLine, ""},
                       {S::kSend, "550 no such user\r\n"},
                       {S::kReadLine, ""},
                       {S::kSend, "221 bye\r\n"}});
  VXExporterParameters parms;
  VXEMailExporter exporter(&parms);
  exporter.initInstance();
  const char* to[] = {"a@example.net", "nobody@example.net", "c@example.net"};
  ASSERT_EQ(exporter.specifyTarget(smtp.address().c_str(), to, 3, "proxy@example.net", "s", "m", false, nullptr,
                                   nullptr, 0),
            0);
  RowSource source(&parms, {Row("alpha", 1)});
  int rows = 0;
  EXPECT_EQ(exporter.driveExport(&source, VX_FORMAT_NATIVE, &rows), 32);
  int st, sev, nat, reason, line;
  const char *file, *fn, *api, *msg;
  exporter.getLastError(&st, &sev, &nat, &reason, &file, &fn, &line, &api, &msg);
  // The recorded message is the server's reply without its CRLF.
  EXPECT_STREQ(msg, "550 no such user");
  const std::vector<std::string>& got = smtp.received();
  ASSERT_EQ(got.size(), 6u);
  EXPECT_TRUE(got[0].starts_with("EHLO "));
  EXPECT_TRUE(got[1].starts_with("HELO "));
  EXPECT_EQ(got[2], "MAIL FROM:<proxy@example.net>\r\n");
  EXPECT_EQ(got[3], "RCPT TO:<a@example.net>\r\n");
  EXPECT_EQ(got[4], "RCPT TO:<nobody@example.net>\r\n");
  EXPECT_EQ(got[5], "QUIT\r\n");
}

}  // namespace
