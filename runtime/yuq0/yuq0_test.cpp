/*
 * Checks the yuq0 services end to end. It covers the product-specification setting with its
 * default, a valid value and a rejected one. It also runs the text helpers on a tokenised line,
 * and checks host-name lookup plus a nonblocking datagram socket.
 */
#include "runtime/yuq0/yuq0.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

TEST(ProductSpec, ItemTwentyThreeIsASettingThatDefaultsToZero) {
  {
    // With the setting absent, item 23 defaults to "0"; an item outside 1 to 64, such as 0, gives
    // null.
    vxtest::ScopedEnv unset("YUQ0_PRODUCT_SPEC_23", nullptr);
    char buf[21] = {0};
    ASSERT_NE(YUQ0_InitializeProductSpec(buf), 0);
    EXPECT_STREQ(YUQ0_QueryProductSpec(YUQ0_SPEC_CONSOLE_PORT_OFFSET), "0");
    EXPECT_STREQ(YUQ0_QueryProductSpec(1), "0");
    EXPECT_EQ(YUQ0_QueryProductSpec(0), nullptr);
  }
  {
    vxtest::ScopedEnv set("YUQ0_PRODUCT_SPEC_23", "40");
    char buf[21] = {0};
    ASSERT_NE(YUQ0_InitializeProductSpec(buf), 0);
    EXPECT_STREQ(YUQ0_QueryProductSpec(YUQ0_SPEC_CONSOLE_PORT_OFFSET), "40");
  }
  // A value with trailing characters makes initialisation fail.
  vxtest::ScopedEnv bad("YUQ0_PRODUCT_SPEC_23", "4x");
  char buf[21] = {0};
  EXPECT_EQ(YUQ0_InitializeProductSpec(buf), 0);
}

TEST(TextHelpers, TokensCaseAndLineEnds) {
  char text[] = "  0 6  7757 inst1";
  std::string tokens;
  for (char* t = YUQ0_strtok(text, " "); t; t = YUQ0_strtok(nullptr, " ")) tokens += std::string(t) + "|";
  EXPECT_EQ(tokens, "0|6|7757|inst1|");
  char line[] = "show\r\n app\r\n";
  YUQ0_RemoveCRandLF(line, YUQ0_REMOVE_CR_LF);
  EXPECT_STREQ(line, "show app");
  YUQ0_ConvertStringToUpper(line, 0);
  EXPECT_STREQ(line, "SHOW APP");
}

TEST(Names, TheLocalHostIsLoopback) {
  vxtest::TestRoot root;
  ASSERT_NE(YUQ0_WinSockInitialization(), 0);
  sockaddr_in a{};
  ASSERT_NE(YUQ0_ConvertNameToAddr(YUQ0_LocalHostNameString(), 0, &a), 0);
  EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  int err = -1;
  // Port 0 asks for any port, so a nonzero sin_port shows the address was read back after binding.
  SOCKET s = YUQ0_OpenLocalSocket(YUQ0_DATAGRAM, 0, &a, 0, &err);
  ASSERT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(err, 0);
  EXPECT_NE(a.sin_port, 0);
  char buf[4];
  // Nothing has been sent to the socket, so the nonblocking receive fails with WSAEWOULDBLOCK
  // instead of waiting.
  EXPECT_EQ(platform::recvfrom(s, buf, sizeof buf, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(platform::WSAGetLastError(), WSAEWOULDBLOCK);
  platform::closesocket(s);
  // Kind 1 is not YUQ0_DATAGRAM, so the call must fail and set err to WSAEINVAL.
  EXPECT_EQ(YUQ0_OpenLocalSocket(1, 0, &a, 0, &err), INVALID_SOCKET);
  EXPECT_EQ(err, WSAEINVAL);
}

}  // namespace
