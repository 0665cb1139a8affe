/*
 * Checks the platform's Winsock layer over loopback and the computer root: datagram truncation,
 * non-blocking reads, the start-up and clean-up order, and host name lookup. Each test runs
 * between the fixture's start-up and clean-up, and the test root supplies the settings that name
 * and address the computers.
 */
#include "platform/winsock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/root.h"
#include "tests/support/test_root.h"

namespace {

class Winsock : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(platform::WSAStartup(0x0101, &m_wsa), 0); }
  void TearDown() override { platform::WSACleanup(); }

  // Binds to loopback with port zero left in the zeroed address, so the system picks a port;
  // getsockname then reads that port back so the test can send datagrams to its own socket.
  SOCKET BoundDatagramSocket(sockaddr_in* where) {
    SOCKET s = platform::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(platform::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *where = a;
    return s;
  }

  platform::WSADATA m_wsa{};
  vxtest::TestRoot m_root;
};

// A 10-byte datagram read into a 4-byte buffer fails with WSAEMSGSIZE, yet the buffer still holds
// the first 4 bytes and the sender address is filled in, here the socket itself.
TEST_F(Winsock, CutDatagramIsReportedAsMessageTooLongWithItsFirstBytes) {
  sockaddr_in to{};
  SOCKET s = BoundDatagramSocket(&to);
  const std::string text = "0123456789";
  ASSERT_EQ(platform::sendto(s, text.data(), int(text.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 10);
  char buf[4] = {};
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  EXPECT_EQ(platform::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen), SOCKET_ERROR);
  EXPECT_EQ(platform::WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(from.sin_port, to.sin_port);
  platform::closesocket(s);
}

TEST_F(Winsock, NonBlockingReadWithNothingWaitingWouldBlock) {
  sockaddr_in to{};
  SOCKET s = BoundDatagramSocket(&to);
  unsigned long on = 1;
  // After ioctlsocket with on set to 1, a read on an empty socket must return at once with
  // WSAEWOULDBLOCK, and a zero-timeout select reports no readable socket.
  ASSERT_EQ(platform::ioctlsocket(s, static_cast<long>(0x8004667E), &on), 0);
  char buf[8];
  EXPECT_EQ(platform::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(platform::WSAGetLastError(), WSAEWOULDBLOCK);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval zero{0, 0};
  EXPECT_EQ(platform::select(0, &set, nullptr, nullptr, &zero), 0);
  platform::closesocket(s);
}

TEST_F(Winsock, CallsBeforeStartUpFailNotInitialised) {
  // Undoes SetUp's start-up so socket calls fail with WSANOTINITIALISED and a second clean-up
  // fails; the last start-up restores the state that TearDown cleans up.
  platform::WSACleanup();
  EXPECT_EQ(platform::socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
  EXPECT_EQ(platform::WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(platform::WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(platform::WSAStartup(0x0001, nullptr), WSAVERNOTSUPPORTED);
  ASSERT_EQ(platform::WSAStartup(0x0202, &m_wsa), 0);
  EXPECT_EQ(m_wsa.wVersion, 0x0202);
}

TEST_F(Winsock, HostNamesComeFromTheComputerRoot) {
  platform::SetRootSetting(m_root.path(), "system", "computername", "UAHOST");
  char name[64];
  ASSERT_EQ(platform::gethostname(name, sizeof name), 0);
  EXPECT_STREQ(name, "UAHOST");
  char tiny[3];
  // UAHOST needs 7 bytes with its terminator, so a 3-byte buffer fails with WSAEFAULT.
  EXPECT_EQ(platform::gethostname(tiny, sizeof tiny), SOCKET_ERROR);
  EXPECT_EQ(platform::WSAGetLastError(), WSAEFAULT);

  // The own name in another case, the empty name and localhost resolve to loopback, a dotted
  // address comes back as itself, and an added computer resolves through its address setting.
  struct Row { const char* name; const char* address; } rows[] = {
      {"uahost", "127.0.0.1"}, {"", "127.0.0.1"}, {"localhost", "127.0.0.1"},
      {"10.1.2.3", "10.1.2.3"}, {"HOSTB", "127.0.0.7"},
  };
  platform::SetRootSetting(m_root.AddComputer("HOSTB"), "system", "address", "127.0.0.7");
  for (const Row& r : rows) {
    in_addr a{};
    ASSERT_EQ(platform::ResolveHostName(r.name, &a), 0) << r.name;
    char text[INET_ADDRSTRLEN];
    EXPECT_STREQ(inet_ntop(AF_INET, &a, text, sizeof text), r.address) << r.name;
  }
  // With the resolver set to none, an unknown name is not found; ResolveHostAddress maps a known
  // address back to its computer name and fails for any other.
  platform::SetRootSetting(m_root.path(), "network", "resolver", "none");
  in_addr a{};
  EXPECT_EQ(platform::ResolveHostName("no-such-host", &a), WSAHOST_NOT_FOUND);
  std::string found;
  inet_pton(AF_INET, "127.0.0.7", &a);
  ASSERT_TRUE(platform::ResolveHostAddress(a, &found));
  EXPECT_EQ(found, "HOSTB");
  inet_pton(AF_INET, "127.0.0.9", &a);
  EXPECT_FALSE(platform::ResolveHostAddress(a, &found));
}

}  // namespace
