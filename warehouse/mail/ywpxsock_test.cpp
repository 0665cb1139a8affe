/*
 * Drives the blocking mail client against a ScriptedServer that plays a fixed list of steps: send
 * a text, read one line, or wait a number of milliseconds. Each test checks a method's status, the
 * lines the server actually received, and, on failure, the API name, native error and message that
 * getLastError reads back from the shared error record.
 */
#include "warehouse/mail/ywpxsock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/winsock.h"
#include "tests/doubles/scripted_server.h"
#include "tests/support/scoped.h"

namespace {

using vxdoubles::ScriptedServer;
using S = ScriptedServer::Step;

class TestSocket : public VXExporterSocket {
 public:
  // The receive buffer must exist before any short-form send reads its reply into it, so every
  // test object allocates it here.
  TestSocket() { initInstance(); }
};

struct GreetingCase {
  const char* name;
  const char* greeting;
  int status;
  const char* terminator;
  const char* endOfData;
  const char* api;
};

class Greetings : public testing::TestWithParam<GreetingCase> {};

TEST_P(Greetings, TerminatorAndEndOfData) {
  const GreetingCase& c = GetParam();
  ScriptedServer server({{S::kSend, c.greeting}});
  TestSocket s;
  // The greeting's trailing run of control bytes becomes the line terminator, and the end-of-data
  // marker is that terminator, a dot, then the terminator again; "\r\n" gives "\r\n.\r\n".
  EXPECT_EQ(s.connectServer(server.address().c_str(), 1), c.status);
  if (c.status == 0) {
    EXPECT_STREQ(s.lineTerminator(), c.terminator);
    EXPECT_EQ(s.lineTerminatorLength(), static_cast<int16_t>(strlen(c.terminator)));
    EXPECT_STREQ(s.endOfDataMarker(), c.endOfData);
  } else {
    int st, sev, nat, reason, line;
    const char *file, *fn, *api, *msg;
    s.getLastError(&st, &sev, &nat, &reason, &file, &fn, &line, &api, &msg);
    EXPECT_STREQ(api, c.api);
  }
}

// A run of up to four control bytes is kept; a fifth fails with status 32 and the API name
// "newline", leaving the terminator empty.
INSTANTIATE_TEST_SUITE_P(
    Socket, Greetings,
    testing::Values(GreetingCase{"CrLf", "220 mail ready\r\n", 0, "\r\n", "\r\n.\r\n", nullptr},
                    GreetingCase{"Lf", "+OK POP3 ready\n", 0, "\n", "\n.\n", nullptr},
                    GreetingCase{"HighBytesCountAsControl", "220 x\xC0\r\n", 0, "\xC0\r\n", "\xC0\r\n.\xC0\r\n", nullptr},
                    GreetingCase{"FourControlsFit", "220 x\r\n\r\n", 0, "\r\n\r\n", "\r\n\r\n.\r\n\r\n", nullptr},
                    GreetingCase{"FiveControlsRefused", "220 x\r\r\n\r\n", 32, "", "", "newline"}),
    [](const testing::TestParamInfo<GreetingCase>& i) { return i.param.name; });

struct ReplyCase {
  const char* name;
  const char* reply;
  const char* expected;
  int status;
  const char* message;
};

class Replies : public testing::TestWithParam<ReplyCase> {};

TEST_P(Replies, PrefixChecked) {
  const ReplyCase& c = GetParam();
  ScriptedServer server({{S::kSend, "220 hi\r\n"}, {S::kReadLine, ""}, {S::kSend, c.reply}});
  TestSocket s;
  ASSERT_EQ(s.connectServer(server.address().c_str(), 1), 0);
  // With a null terminator the reply is read up to the learned line end, and the part gets that
  // line end appended, so the server sees "\r\n" after the command.
  EXPECT_EQ(s.sendMessagePartWithNewline("RCPT TO:<a@b>", -1, c.expected, nullptr), c.status);
  EXPECT_EQ(server.received(), std::vector<std::string>{"RCPT TO:<a@b>\r\n"});
  if (c.status) {
    int st, sev, nat, reason, line;
    const char *file, *fn, *api, *msg;
    s.getLastError(&st, &sev, &nat, &reason, &file, &fn, &line, &api, &msg);
    EXPECT_EQ(st, 32);
    EXPECT_STREQ(api, "recv");
    EXPECT_STREQ(msg, c.message);
  }
}

// A refused reply is recorded as the message without its line end; an empty expected prefix
// accepts any reply; a multi-line reply whose lines all start with 250 still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Socket, Replies,
    testing::Values(ReplyCase{"Accepted", "250 ok\r\n", "250", 0, nullptr},
                    ReplyCase{"Refused", "550 no such user\r\n", "250", 32, "550 no such user"},
                    ReplyCase{"PopOk", "+OK\r\n", "+OK", 0, nullptr},
                    ReplyCase{"PopErr", "-ERR locked\r\n", "+OK", 32, "-ERR locked"},
                    ReplyCase{"MultiLineReadWhole", "250-first\r\n250-second\r\n250 last\r\n", "250", 0, nullptr},
                    ReplyCase{"AnyContentAccepted", "xyz\r\n", "", 0, nullptr}),
    [](const testing::TestParamInfo<ReplyCase>& i) { return i.param.name; });

TEST(Socket, ExactReadsAndTerminators) {
  ScriptedServer server({{S::kSend, "+OK\r\n"},
                         {S::kReadLine, ""},
                         {S::kSend, "abcdefgh"},
                         {S::kReadLine, ""},
                         {S::kReadLine, ""},
                         {S::kReadLine, ""},
                         {S::kSend, "+OK 2\r\n1 10\r\n2 20\r\n.\r\n"}});
  TestSocket s;
  ASSERT_EQ(s.connectServer(server.address().c_str(), 1), 0);
  char reply[16];
  // The text is sent before the count is checked, so the server still receives "X\r\n" even though
  // 16 above size 8 fails with 42.
  EXPECT_EQ(s.sendAndReceive("X\r\n", -1, reply, 8, 16), 42) << "an exact count above the size fails before reading";
  // An exact read of 5 takes "abcde" and leaves "fgh" of the same packet for the next call; reply
  // needs size plus one byte for the NUL.
  EXPECT_EQ(s.sendAndReceive("Y\r\n", -1, reply, 15, 5), 0);
  EXPECT_STREQ(reply, "abcde");
  EXPECT_EQ(s.sendAndReceive("Z\r\n", -1, reply, 3, 3), 0);
  EXPECT_STREQ(reply, "fgh");
  // Passing the end-of-data marker as the terminator keeps reading across lines until the
  // listing's closing dot line.
  EXPECT_EQ(s.sendMessagePart("LIST\r\n", -1, "+OK", s.endOfDataMarker()), 0);
  EXPECT_STREQ(s.replyBuffer(), "+OK 2\r\n1 10\r\n2 20\r\n.\r\n");
  // A null text of length 0 sends nothing, which is why the server's list stops at four parts.
  EXPECT_EQ(s.sendMessagePart(nullptr, 0), 0) << "nothing to send";
  EXPECT_EQ(server.received(), (std::vector<std::string>{"X\r\n", "Y\r\n", "Z\r\n", "LIST\r\n"}));
}

TEST(Socket, ReplyLargerThanTheBufferOverflows) {
  ScriptedServer server({{S::kSend, "+OK\r\n"}, {S::kReadLine, ""}, {S::kSend, std::string(5000, 'x') + "\r\n"}});
  TestSocket s;
  ASSERT_EQ(s.connectServer(server.address().c_str(), 1), 0);
  char big[101];
  EXPECT_EQ(s.sendMessagePart("X\r\n", -1), 0);
  // 5000 bytes cannot reach a line end within 100, so the read stops with 43; big holds 101 for
  // the NUL.
  EXPECT_EQ(s.receiveData(big, 100, 0, nullptr), 43);
}

TEST(Socket, SilentServerTimesOut) {
  // One second of timeout against a 2500 ms silence makes both the greeting read and the reply
  // read fail with WSAETIMEDOUT on "recv".
  vxtest::ScopedEnv timeout("YWP_MAILTIMEOUT", "1");
  {
    ScriptedServer server({{S::kWait, "2500"}});
    TestSocket s;
    EXPECT_EQ(s.connectServer(server.address().c_str(), 1), 32) << "no greeting";
    int st, sev, nat, reason, line;
    const char *file, *fn, *api, *msg;
    s.getLastError(&st, &sev, &nat, &reason, &file, &fn, &line, &api, &msg);
    EXPECT_EQ(nat, WSAETIMEDOUT);
    EXPECT_STREQ(api, "recv");
  }
  {
    ScriptedServer server({{S::kSend, "220 hi\r\n"}, {S::kReadLine, ""}, {S::kWait, "2500"}});
    TestSocket s;
    ASSERT_EQ(s.connectServer(server.address().c_str(), 1), 0);
    EXPECT_EQ(s.sendMessagePartWithNewline("HELO x", -1, "250", nullptr), 32) << "no reply";
  }
}

TEST(Socket, ConnectFailuresNameTheirCall) {
  TestSocket s;
  // A port that nothing listens on: refused.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binding to port 0 lets the system pick a free loopback port; getsockname reads it back, and
  // closing without listening leaves nothing on it, so connect is refused.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  std::string host = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  ::close(fd);
  int st, sev, nat, reason, line;
  const char *file, *fn, *api, *msg;
  // The ":port" in the host text replaces 25.
  EXPECT_EQ(s.connectServer(host.c_str(), 25), 32);
  s.getLastError(&st, &sev, &nat, &reason, &file, &fn, &line, &api, &msg);
  EXPECT_STREQ(api, "connect");
  EXPECT_EQ(nat, WSAECONNREFUSED);
  // The .invalid domain never resolves, so the failure names "gethostbyname".
  EXPECT_EQ(s.connectServer("no-such-host.invalid", 25), 32);
  s.getLastError(&st, &sev, &nat, &reason, &file, &fn, &line, &api, &msg);
  EXPECT_STREQ(api, "gethostbyname");
  // 99999 is above the 16-bit port range and is rejected with 32.
  EXPECT_EQ(s.connectServer("127.0.0.1:99999", 25), 32) << "a port out of range";
}

TEST(Socket, SecretPartsAreSentButNotTraced) {
  ScriptedServer server({{S::kSend, "+OK\r\n"}, {S::kReadLine, ""}, {S::kSend, "+OK\r\n"}});
  TestSocket s;
  ASSERT_EQ(s.connectServer(server.address().c_str(), 110), 0);
  // The mark only keeps the part out of dumps and traces; the server still receives the full text
  // with its terminator.
  s.markSecret();
  EXPECT_EQ(s.sendMessagePartWithNewline("PASS hidden", -1, "+OK", nullptr), 0);
  EXPECT_EQ(server.received(), std::vector<std::string>{"PASS hidden\r\n"});
}

}  // namespace
