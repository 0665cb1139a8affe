// The generated product initialization files, start-up batch files and include lists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "registration/dbagexit/writers.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

// Points the etc, bin and log paths at C:\V under the test root's drive C, sets COMPUTERNAME to
// DBHOST, passes nullptr for PORTNUMBER and runs each test in a temporary working directory.
class Writers : public ::testing::Test {
 protected:
  // The setters run with standard output captured and thrown away, so their output stays out of
  // the tests' own captures.
  Writers()
      : m_etc(g_etcPath, CString("C:\\V\\etc")), m_bin(g_binPath, CString("C:\\V\\bin")),
        m_log(g_logPath, CString("C:\\V\\logs")), m_computer("COMPUTERNAME", "DBHOST"), m_port("PORTNUMBER", nullptr) {
    ::testing::internal::CaptureStdout();
    m_config.SetEtcPath("ETCPATH");
    m_config.SetBinPath("BINPATH");
    m_config.SetLogPath("LOGPATH");
    m_config.SetPortNumber("PORTNUMBER");
    ::testing::internal::GetCapturedStdout();
    m_old = fs::current_path();
    fs::current_path(m_dir.path());
  }
  // The old folder is restored in the body, before m_dir is destroyed, so the temporary folder is
  // no longer the working directory when it goes.
  ~Writers() override { fs::current_path(m_old); }

  // Kinds come from records; a monitored entry made from a record of `kind`.
  CMonitoredServer* AddOf(CDbServerRecord& rec, const char* name, const char* version) {
    rec.SetServerName(name);
    rec.SetVersion(version);
    rec.SetHome("C:\\db");
    // The entry is built from the record and registered under the record's kind, so the kind
    // decides which writers handle it.
    auto* m = new CMonitoredServer;
    m->InitFromRecord(rec);
    m->SetLogin("sa");
    m->SetPassword("0123ABCD");
    m_config.AddMonitored(m, rec.GetKind());
    return m;
  }
  // Reads from the folder that the path C:\V\etc maps to under the test root.
  std::string Etc(const char* name) { return vxtest::ReadFile(m_root.Drive('C') / "V/etc" / name); }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_dir;
  vxtest::ScopedValue<CString> m_etc, m_bin, m_log;
  vxtest::ScopedEnv m_computer, m_port;
  CDbAgentConfig m_config;
  fs::path m_old;
};

// A, added first, gets agent index 0 and B gets 1. The versions 8.1.X and 9.2.0 give different
// collector versions, YBN and YBP.
TEST_F(Writers, TwoOracleInstancesAndTheirIncludeList) {
  COracleServerRec a(""), b("");
  AddOf(a, "A", "8.1.X");
  AddOf(b, "B", "9.2.0");
  // yqbtset.ini in the working directory is copied to the end of each product file.
  vxtest::WriteFile(m_dir / "yqbtset.ini", "[Local Settings]\r\nEXTRA=1\r\n");
  ASSERT_EQ(m_config.GetMonitoredCount(kDbKindOracle), 2);
  ::testing::internal::CaptureStdout();
  int rc = WriteIncludeLists(m_config);  // the ETC folder is made on the way
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0) << out;
  EXPECT_NE(out.find("Finished generating C:\\V\\etc\\YBHQMG_A.ini file\n"), std::string::npos);
  EXPECT_EQ(Etc("ybhinc.ini"), "\r\n[Include]\r\nAdd=C:\\V\\etc\\YBHQMG_A.ini\r\nAdd=C:\\V\\etc\\YBHQMG_B.ini\r\n");
  std::string iniA = Etc("YBHQMG_A.ini");
  EXPECT_NE(iniA.find("[Identity]\r\nVrxProd=YBH\r\nVrxVers=301\r\nVrxDesc=Varnix Oracle Monitoring Agent\r\nVrxTask=A\r\n"),
            std::string::npos);
  EXPECT_NE(iniA.find("COLL_VERSION=YBN\r\n"), std::string::npos);
  EXPECT_NE(iniA.find("[TVGOracleAgent0]\r\nName=YBHAGENT0\r\n"), std::string::npos);
  EXPECT_NE(iniA.find("Service=YBNCOLL.EXE -Hkey \"@VrxProd@\\@VrxVers@\\@VrxTask@\"\r\n"), std::string::npos);
  EXPECT_NE(iniA.find("COLL_PASSWORD=0123ABCD\r\nCOLL_ERRORLOG="), std::string::npos);
  // 27 is the length of "[Local Settings]\r\nEXTRA=1\r\n": 16 + 2 + 7 + 2.
  EXPECT_EQ(iniA.substr(iniA.size() - 27), "[Local Settings]\r\nEXTRA=1\r\n");
  EXPECT_NE(Etc("YBHQMG_B.ini").find("[TVGOracleCollector1]\r\nName=YBHCOLL1\r\n"), std::string::npos);
  std::string batB = Etc("Oracle_B.bat");
  EXPECT_NE(batB.find("SET COLL_VERSION=YBP\r\n"), std::string::npos);
  EXPECT_NE(batB.find("START /MIN YBPCOLL -console \r\nSTART /MIN YBHAGENT -console -hkey \"YBH\\301\\B\"\r\n"),
            std::string::npos);
  EXPECT_NE(batB.find("SET YNW_PORTS=(2 135 1999)\r\n"), std::string::npos);
  // Credentials are in these files: owner only.
  struct stat st {};
  ASSERT_EQ(::stat((m_root.Drive('C') / "V/etc/Oracle_B.bat").c_str(), &st), 0);
  // Masking with 077 keeps the group and other permission bits, which must all be clear.
  EXPECT_EQ(st.st_mode & 077, 0u);

  // A second run replaces every file.
  ::testing::internal::CaptureStdout();
  WriteIncludeLists(m_config);
  ::testing::internal::GetCapturedStdout();
  // An identical file after the second run shows that the files are rewritten, not appended to.
  EXPECT_EQ(Etc("YBHQMG_A.ini"), iniA);
}

// A Sybase 12.5 home gains the OCS-12_5 subfolder, while 11.9.2 uses the home itself. A SQL Server
// entry named like COMPUTERNAME (here differing only in case) is not a named instance; any other
// name is.
TEST_F(Writers, KindSpecificLines) {
  CSybaseServerRec s125, s119;
  AddOf(s125, "SYB1", "12.5");
  AddOf(s119, "SYB2", "11.9.2");
  CSqlServerRec local, named;
  AddOf(local, "dbhost", "8.00");
  AddOf(named, "NAMED", "8.00");
  ::testing::internal::CaptureStdout();
  WriteIncludeLists(m_config);
  ::testing::internal::GetCapturedStdout();
  EXPECT_NE(Etc("YBMQMG_SYB1.ini").find("SYBASE_OCS=C:\\db\\OCS-12_5\r\n"), std::string::npos);
  EXPECT_NE(Etc("YBMQMG_SYB2.ini").find("SYBASE_OCS=C:\\db\r\n"), std::string::npos);
  EXPECT_EQ(Etc("Sybase_SYB1.bat").substr(0, 5), "REM B");
  EXPECT_NE(Etc("YBJQMG_dbhost.ini").find("YBJ_NAMED_INSTANCE=0\r\n"), std::string::npos);
  EXPECT_NE(Etc("MSMSQL_NAMED.bat").find("SET YBJ_NAMED_INSTANCE=1\r\n"), std::string::npos);
  EXPECT_NE(Etc("ybjinc.ini").find("Add=C:\\V\\etc\\YBJQMG_NAMED.ini\r\n"), std::string::npos);
}

// regcopy is linked into the home's bin folder, C:\db\bin, and each run adds one line to
// REGCOPY_LOG.
TEST_F(Writers, InformixRunsTheProductsRegcopyForEachFile) {
  fs::path bin = m_root.Drive('C') / "db/bin";
  fs::create_directories(bin);
  fs::create_symlink(fs::path(std::getenv("VX_BIN")) / "regcopy", bin / "regcopy");
  vxtest::ScopedEnv log("REGCOPY_LOG", (m_dir / "regcopy.log").c_str());
  CInformixServerRec ifx;
  AddOf(ifx, "ol_db", "9.40");
  ::testing::internal::CaptureStdout();
  WriteIncludeLists(m_config);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(vxtest::ReadFile(m_dir / "regcopy.log"), "regcopy\nregcopy\n");  // product file and batch file
}

// Opening the log fails (0) while its folder is missing. The console channel writes to both
// standard output and the log, channel 7 writes only to the log, and the ini channel with no file
// open writes nowhere. The log gets "\r\n" line ends, and the 500-character line shows that
// nothing is cut.
TEST_F(Writers, ChannelsAndLog) {
  ASSERT_EQ(OpenDbAgentLog(m_config, "C:\\V\\run.log"), 0);  // its folder does not exist
  fs::create_directories(m_root.Drive('C') / "V");
  ASSERT_EQ(OpenDbAgentLog(m_config, "C:\\V\\run.log"), 1);
  std::string longText(500, 'L');
  ::testing::internal::CaptureStdout();
  WriteDbAgentChannel(m_config, kChannelConsole, "%s\n", longText.c_str());
  WriteDbAgentChannel(m_config, 7, "log only\n");
  WriteDbAgentChannel(m_config, kChannelIni, "nowhere: no file open\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), longText + "\n");
  CloseDbAgentLog(m_config);
  EXPECT_EQ(vxtest::ReadFile(m_root.Drive('C') / "V/run.log"), longText + "\r\nlog only\r\n");
}

}  // namespace
