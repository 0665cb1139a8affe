/*
 * Runs the export command's MAIL route in-process and checks its exit status and console text in
 * two cases: a command line that names no data source, and a refused sender address.
 */
#include "warehouse/mail/ywpxmcmd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_root.h"
#include "warehouse/server/ywpxcmd.h"

namespace {

// Puts the program name in front so that args matches argv as the command parses it. The strings
// must outlive argv, because argv only points into them. Stdout is captured around the call, so
// whatever the command prints comes back in console.
int Command(std::vector<std::string> args, std::string* console) {
  args.insert(args.begin(), "ywpxport");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  int status = YWP_ExportCommand(static_cast<int>(argv.size()), argv.data());
  *console = testing::internal::GetCapturedStdout();
  return status;
}

TEST(MailCommand, WithoutASourceEndsWith58BeforeConnecting) {
  vxtest::TestRoot root;
  std::string console;
  // Nothing listens on port 1: the export must end before any connection.
  EXPECT_EQ(Command({"MAIL", "SMTPSERVER=127.0.0.1:1", "TO=a@example.net"}, &console), 58);
  EXPECT_NE(console.find("No Valid Property Names Found.  Attribute File Missing?\n"), std::string::npos) << console;
  EXPECT_EQ(console.find("Connection established"), std::string::npos);
}

TEST(MailCommand, ARefusedAddressIsStatus1) {
  vxtest::TestRoot root;
  std::string console;
  EXPECT_EQ(Command({"MAIL", "SMTPSERVER=127.0.0.1:1", "TO=a@example.net", "FROM=bad address"}, &console), 1);
  EXPECT_NE(console.find("Originator \"bad address\" refused"), std::string::npos) << console;
}

}  // namespace
