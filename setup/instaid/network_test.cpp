// GetDNSRecord end to end against a dnsmasq on loopback, and the web launch.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/headless.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/root.h"
#include "setup/instaid/instaid.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// When this file is absent no server is started, and SetUp skips every NetworkTest.
const char* kDnsmasq = "/usr/sbin/dnsmasq";

// Binding to port 0 makes the kernel pick a free loopback port, and getsockname reads it back. The
// socket is closed so dnsmasq can bind it.
int FreeUdpPort() {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

class NetworkTest : public ::testing::Test {
 protected:
  // One name server for the whole program, stopped by its id.
  static void SetUpTestSuite() {
    if (!fs::exists(kDnsmasq)) return;
    s_port = FreeUdpPort();
    std::vector<std::string> argv = {kDnsmasq, "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv",
                                     "--no-hosts", "--bind-interfaces", "--listen-address=127.0.0.1",
                                     "--port=" + std::to_string(s_port), "--user=root", "--pid-file=",
                                     "--txt-record=example.test,v=1 the text",
                                     "--txt-record=two.test,first,second"};
    s_server = new platform::ProcessHandle;
    if (platform::CreateProcessArgv(argv, {}, *s_server) != ERROR_SUCCESS) return;
    // The loop ends early only if dnsmasq exits, so a running server always costs the full 100 ×
    // 20 ms = 2 s. SetUp then skips when the process is gone.
    for (int i = 0; i < 100 && s_server->IsRunning(); ++i) usleep(20000);  // give it time to bind
  }
  static void TearDownTestSuite() {
    if (s_server) {
      s_server->Terminate(0);
      s_server->Wait(5000);
      delete s_server;
      s_server = nullptr;
    }
  }
  void SetUp() override {
    if (!s_server || !s_server->IsRunning()) GTEST_SKIP() << "dnsmasq is not available (package dnsmasq-base)";
    if (!vxtest::HaveProgram("nslookup")) GTEST_SKIP() << "nslookup was not built";
    platform::SetRootSetting(m_root.path(), "network", "dnsserver", "127.0.0.1:" + std::to_string(s_port));
  }
  vxtest::TestRoot m_root;
  static platform::ProcessHandle* s_server;
  static int s_port;
};

platform::ProcessHandle* NetworkTest::s_server = nullptr;
int NetworkTest::s_port = 0;

TEST_F(NetworkTest, TextRecordOfAName) {
  char line[1024] = "untouched";
  // A found name returns 1 and a line of tab plus the quoted text. For the two-string record only
  // the first string lands in the buffer.
  ASSERT_EQ(GetDNSRecord("example.test", line), 1);
  EXPECT_STREQ(line, "\t\"v=1 the text\"");
  ASSERT_EQ(GetDNSRecord("two.test", line), 1);
  EXPECT_STREQ(line, "\t\"first\"");

  std::strcpy(line, "untouched");
  // An unknown name returns 0 and leaves the buffer as it was.
  EXPECT_EQ(GetDNSRecord("none.test", line), 0);
  EXPECT_STREQ(line, "untouched");
  // Only a DNS name reaches the lookup program, and as one argument.
  for (const char* bad : {"a.test; rm -rf x", "-querytype=A", "a..test", "", "a b"}) {
    EXPECT_EQ(GetDNSRecord(bad, line), 0) << bad;
    EXPECT_STREQ(line, "untouched") << bad;
  }
  // The lookup output is not left behind.
  for (const auto& e : fs::directory_iterator(platform::ResolvePath(platform::GetTempPath())))
    ADD_FAILURE() << "left in the temporary folder: " << e.path();
}

TEST(WebLaunchTest, OnlyWebAddressesReachTheBrowser) {
  if (!vxtest::HaveProgram("argdump")) GTEST_SKIP() << "argdump was not built";
  vxtest::TestRoot root;
  vxtest::TempDir dir;
  fs::path out = dir / "browser.txt";
  // The browser command becomes argdump with "%1"; argdump writes its arguments to the file named
  // by ARGDUMP_FILE.
  platform::SetRootSetting(root.path(), "commands", "browser", vxtest::ProgramPath("argdump").string() + " %1");
  platform::ScopedEnvironmentVariable dump("ARGDUMP_FILE", out.string());
  vx::headless::Session ui;
  EXPECT_NE(LaunchWebURL(nullptr, "https://example.test/a?b=1"), 0);
  // The browser runs on its own, so the file is polled up to 200 × 10 ms = 2 s.
  for (int i = 0; i < 200 && vxtest::ReadFile(out).empty(); ++i) usleep(10000);
  EXPECT_EQ(vxtest::ReadFile(out), "https://example.test/a?b=1\n");
  EXPECT_TRUE(ui.MessageBoxes().empty());
  for (const char* bad : {"file:///etc/passwd", "C:\\WINNT\\notepad.exe", "ftp://x", "http://", ""}) {
    EXPECT_EQ(LaunchWebURL(nullptr, bad), 0) << bad;
  }
  EXPECT_EQ(LaunchWebURL(nullptr, nullptr), 0);
  // Each of the five refused addresses and the null one shows one message box, while the accepted
  // address showed none: six in all.
  ASSERT_EQ(ui.MessageBoxes().size(), 6u);
  EXPECT_STREQ(ui.MessageBoxes()[0].request.caption, "GetLastError");
}

}  // namespace
