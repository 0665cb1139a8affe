// The FTP client against the loopback server, plain and over TLS: login, folders, the raw
// listing, ASCII puts, the server's refusals and the error numbers.
#include "platform/ftp.h"

#include <gtest/gtest.h>

#include "platform/root.h"
#include "tests/peers/ftp.h"
#include "tests/peers/postgres.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using platform::FtpConnection;
using platform::FtpSecurity;

// Gets the shared loopback server of the given kind; when it cannot start, the test is marked
// failed with the reason and callers return on nullptr.
vxpeers::FtpServer* Server(bool tls) {
  std::string why;
  vxpeers::FtpServer* s = vxpeers::SharedFtpServer(tls, &why);
  if (!s) ADD_FAILURE() << why;
  return s;
}

TEST(Ftp, FoldersListingAndPutsOnAPlainServer) {
  vxpeers::FtpServer* s = Server(false);
  if (!s) return;
  vxtest::TestRoot root;
  // The server's root stands for the host: HILEV holds MIDLEV.TQZXDATV, which already holds the
  // member OLDatr.
  fs::create_directories(s->root() / "HILEV" / "MIDLEV.TQZXDATV");
  vxtest::WriteFile(s->root() / "HILEV" / "MIDLEV.TQZXDATV" / "OLDatr", "x");
  // The local file put below as C:\a.atr; its CRLF line ends must arrive unchanged.
  vxtest::WriteFile(root.Drive() / "a.atr", "line one\r\nline two\r\n");
  // The server refuses a store of BADcat with 550; cleared at the end because the server is shared
  // between tests.
  s->RefuseMembers("BADcat");

  FtpConnection ftp;
  ASSERT_EQ(ftp.Connect("127.0.0.1", s->port(), s->user(), s->password(), FtpSecurity::kPlain), 0u);
  EXPECT_FALSE(ftp.IsSecure());
  ASSERT_EQ(ftp.SetCurrentDirectory("'HILEV'"), 0u);
  std::vector<std::string> lines;
  ASSERT_EQ(ftp.List(lines), 0u);
  // Two lines, the second ending in the folder's kind and name, 19 characters.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 19), "PO  MIDLEV.TQZXDATV");
  // A refused CWD gives ERROR_INTERNET_EXTENDED_ERROR while the server's 550 stays readable.
  EXPECT_EQ(ftp.SetCurrentDirectory("NOSUCH"), platform::ERROR_INTERNET_EXTENDED_ERROR);
  EXPECT_EQ(ftp.LastResponseCode(), 550);
  ASSERT_EQ(ftp.SetCurrentDirectory("MIDLEV.TQZXDATV"), 0u);
  ASSERT_EQ(ftp.PutFile("C:\\a.atr", "Aatr", true), 0u);
  EXPECT_EQ(ftp.PutFile("C:\\a.atr", "BADcat", true), platform::ERROR_INTERNET_EXTENDED_ERROR);
  EXPECT_EQ(ftp.LastResponseCode(), 550);
  EXPECT_NE(ftp.LastResponseText().find("BADcat refused"), std::string::npos);
  ASSERT_EQ(ftp.List(lines), 0u);  // the folder holds after a refusal
  // Aatr and OLDatr follow the first line; the refused BADcat left no entry.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(0, 4), "Aatr");
  EXPECT_EQ(lines[2].substr(0, 6), "OLDatr");
  EXPECT_EQ(vxtest::ReadFile(s->root() / "HILEV" / "MIDLEV.TQZXDATV" / "Aatr"), "line one\r\nline two\r\n");
  s->RefuseMembers("");
}

TEST(Ftp, TlsWhenOfferedRefusedByAPlainServerAndErrorNumbers) {
  vxpeers::FtpServer* tls = Server(true);
  vxpeers::FtpServer* plain = Server(false);
  if (!tls || !plain) return;
  vxtest::TestRoot root;
  // Points the root's [ftp] cafile at the test server's authority so its certificate passes.
  platform::SetRootSetting(root.path(), "ftp", "cafile", tls->caFile());
  fs::create_directories(tls->root() / "HILEV");
  {
    // Scoped so this connection closes before the plain-server part.
    FtpConnection ftp;
    ASSERT_EQ(ftp.Connect("127.0.0.1", tls->port(), tls->user(), tls->password(), FtpSecurity::kTls), 0u);
    EXPECT_TRUE(ftp.IsSecure());
    // Login and folder changes go over the encrypted control connection.
    ASSERT_EQ(ftp.SetCurrentDirectory("'HILEV'"), 0u);
    EXPECT_EQ(ftp.SetCurrentDirectory("NOSUCH"), platform::ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(ftp.LastResponseCode(), 550);
  }
  FtpConnection ftp;
  // A server without TLS hears AUTH TLS and nothing more.
  EXPECT_EQ(ftp.Connect("127.0.0.1", plain->port(), plain->user(), plain->password(), FtpSecurity::kTls),
            platform::ERROR_INTERNET_TLS_NOT_OFFERED);
  // A refused AUTH TLS leaves the object unconnected.
  EXPECT_FALSE(ftp.IsConnected());
  // The same object connects again after a failure; a wrong password gives
  // ERROR_INTERNET_LOGIN_FAILURE.
  EXPECT_EQ(ftp.Connect("127.0.0.1", plain->port(), plain->user(), "wrong", FtpSecurity::kPlain),
            platform::ERROR_INTERNET_LOGIN_FAILURE);
  // Nothing listens on a free port, so the connect itself fails.
  EXPECT_EQ(ftp.Connect("127.0.0.1", vxpeers::FreeLoopbackPort(), "u", "p", FtpSecurity::kPlain),
            platform::ERROR_INTERNET_CANNOT_CONNECT);
  // Without the test's authority the certificate is refused.
  platform::SetRootSetting(root.path(), "ftp", "cafile", "");
  EXPECT_EQ(ftp.Connect("127.0.0.1", tls->port(), tls->user(), tls->password(), FtpSecurity::kTls),
            platform::ERROR_INTERNET_INVALID_CA);
  // The failed connect leaves no session, so commands give ERROR_INTERNET_INCORRECT_HANDLE_STATE.
  EXPECT_EQ(ftp.SetCurrentDirectory("x"), platform::ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_NE(platform::InternetErrorText(platform::ERROR_INTERNET_CANNOT_CONNECT), "");
  EXPECT_EQ(platform::InternetErrorText(platform::ERROR_INTERNET_EXTENDED_ERROR), "");
}

}  // namespace
