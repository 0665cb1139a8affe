// The configuration's settings in their four forms, and its monitored servers.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path.h"
#include "registration/dbagexit/agentconfig.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

TEST(AgentConfig, SettingsInTheirForms) {
  vxtest::TestRoot root;
  std::string cwd = platform::ToWindowsPath(std::filesystem::current_path());
  {
    vxtest::ScopedEnv etc("ETCPATH", nullptr), log("LOGPATH", nullptr), bin("BINPATH", nullptr),
        port("PORTNUMBER", nullptr);
    ::testing::internal::CaptureStdout();
    CDbAgentConfig c;
    c.SetEtcPath("ETCPATH");
    c.SetLogPath("LOGPATH");
    c.SetBinPath("BINPATH");
    c.SetPortNumber("PORTNUMBER");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(c.GetEtcPath(kFormEffective)), cwd);
    EXPECT_EQ(std::string(c.GetLogPath(kFormEffective)), "\\log");
    EXPECT_EQ(std::string(c.GetBinPath(kFormEffective)), cwd);
    EXPECT_EQ(std::string(c.GetPortNumber(kFormEffective)), "1999");
    EXPECT_EQ(std::string(c.GetPortNumber(kFormIniVariable)), "@PORTNUMBER@");
    EXPECT_EQ(std::string(c.GetBinPath(kFormBatchVariable)), "%BINPATH%");
    EXPECT_EQ(std::string(c.GetPortNumber(7)), "");
    EXPECT_EQ(std::string(c.GetEtcPath(7)), "");
  }
  vxtest::ScopedEnv etc("ETCPATH", "C:\\env\\etc"), log("LOGPATH", "C:\\env\\log");
  vxtest::ScopedValue<CString> reg(g_etcPath, CString("C:\\reg\\etc"));
  CDbAgentConfig c;
  c.SetEtcPath("ETCPATH");
  c.SetLogPath("LOGPATH");
  EXPECT_EQ(std::string(c.GetEtcPath(kFormStored)), "C:\\reg\\etc");
  EXPECT_EQ(std::string(c.GetLogPath(kFormStored)), "C:\\env\\log");
  EXPECT_EQ(std::string(c.GetLogPath(kFormIniVariable)), "@LOGPATH@");
}

TEST(AgentConfig, MonitoredServers) {
  CDbAgentConfig c;
  CSybaseServerRec rec;
  rec.SetServerName("SYB1");
  rec.SetVersion("12.5");
  auto* m = new CMonitoredServer;
  EXPECT_EQ(m->GetKind(), kMonitoredNewKind);
  m->InitFromRecord(rec);
  m->SetLogin("sa");
  c.AddMonitored(m, rec.GetKind());
  EXPECT_EQ(m->GetKind(), kDbKindSybase);
  EXPECT_EQ(c.FindMonitored(rec, kDbKindSybase), m);
  rec.SetVersion("12.5A");
  EXPECT_EQ(c.FindMonitored(rec, kDbKindSybase), nullptr);
  EXPECT_EQ(c.GetMonitoredAt(1, kDbKindSybase), nullptr);
  c.AddMonitored(new CMonitoredServer, kDbKindSybase);
  c.RemoveMonitored(m, kDbKindSybase);
  EXPECT_EQ(c.GetMonitoredCount(kDbKindSybase), 1);
  CMonitoredServer stranger;
  c.RemoveMonitored(&stranger, kDbKindSybase);
  EXPECT_EQ(c.GetMonitoredCount(kDbKindSybase), 1);
}

}  // namespace
