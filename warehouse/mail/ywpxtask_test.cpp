// The server-start routines of the mail tasks when their mode is off. Each starts once per
// process, so this program holds only these cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "warehouse/foundation/ywptimer.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/mail/ywpxpopt.h"
#include "warehouse/mail/ywpxqdne.h"
#include "warehouse/mail/ywpxqdnt.h"

namespace {

TEST(MailTasks, NothingStartsWithoutTheirMode) {
  vxtest::TempDir config;
  std::ofstream(config.path() / "ywpqdn.cfg") << "CPU_Stats SELECT 1\n";
  std::ofstream(config.path() / "ywpqdn.col") << "CPU_Stats.*\n";
  vxtest::ScopedEnv dir("YWP_CONFIGDIR", config.path().c_str());
  vxtest::ScopedEnv customer("YWP_QDNCUSTOMERID", nullptr);
  termGlobalParms();
  initGlobalParms("ywpxport");  // not the POP3 client program
  EXPECT_EQ(initQDNEMailerTask(), 0);
  EXPECT_EQ(TheQDNEMailerTask, nullptr) << "no customer id: no digest, with both files there";
  EXPECT_EQ(TheQDNColumnList, nullptr);
  EXPECT_EQ(initPOP3ClientTask(), 0);
  EXPECT_EQ(ThePOP3ClientTask, nullptr);
  EXPECT_EQ(termQDNEMailerTask(), 0);
  EXPECT_EQ(termPOP3ClientTask(), 0);
  termTimerMgr();
  termGlobalParms();
}

}  // namespace
