// Discovery over registry fixtures of the four products, against the records' dumps, and the
// Oracle parameter files with IFILE lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "registration/dbagexit/discovery.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

class Discovery : public ::testing::Test {
 protected:
  // COMPUTERNAME is DBHOST in every test. The SQL Server test expects that name for the default
  // instance and as a named instance's cluster server.
  Discovery() : m_computer("COMPUTERNAME", "DBHOST") {}

  // Creates the key and sets each pair as a string value. ASSERT_EQ in a void helper returns only
  // from the helper, so the test goes on after a failed Create.
  void Key(const std::string& path, const Values& values = {}) {
    platform::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS) << path;
    for (const auto& [n, v] : values) k.SetString(n, v);
  }
  // Writes one multi-string value, used here for SQL Server's InstalledInstances list.
  void MultiValue(const std::string& path, const std::string& name, const std::vector<std::string>& v) {
    platform::RegKey k;
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, path), ERROR_SUCCESS);
    k.SetMultiString(name, v);
  }
  // Every record of the kind, dumped.
  std::vector<std::string> Dumps(const CDbServerList& list, int kind) {
    std::vector<std::string> out;
    // Records are read by index within their kind, so the vector keeps the order in which
    // discovery added them.
    for (int i = 0; i < list.GetCount(kind); ++i) {
      char* buf = nullptr;
      size_t len = 0;
      // open_memstream sends the FILE's output to a malloc'd buffer. buf and len are only valid
      // after fclose, and the buffer must then be freed.
      std::FILE* f = open_memstream(&buf, &len);
      list.GetAt(i, kind)->Dump(f);
      std::fclose(f);
      out.emplace_back(buf, len);
      std::free(buf);
    }
    return out;
  }

  vxtest::TestRoot m_root;
  vxtest::ScopedEnv m_computer;
};

TEST_F(Discovery, OracleHomesAndTheirInstances) {
  // With the registry still empty, discovery adds no Oracle record.
  CDbServerList none("");
  DiscoverOracleHomes(none);
  EXPECT_EQ(none.GetCount(kDbKindOracle), 0);
  // This 10g key, written before the others, has no ORACLE_BASE; it is expected as the fourth
  // record, server x.
  Key("Software\\Oracle\\KEY_OraDb10g_home1", {{"ORACLE_SID", "x"}, {"ORACLE_HOME", "h"}, {"ORA_X_AUTOSTART", "1"}});

  // HOME_COUNTER 2 covers HOME0 and HOME1, and the two KEY_OraDb10g keys are expected after them.
  Key("Software\\Oracle\\ALL_HOMES", {{"HOME_COUNTER", "2"}});
  // HOME0 has one SID but two AUTOSTART values and is expected to give two records: orcl first,
  // then TEST, even though TEST's AUTOSTART is FALSE.
  Key("Software\\Oracle\\HOME0", {{"ORACLE_SID", "orcl"},
                                  {"ORACLE_BASE", "C:\\oracle"},
                                  {"ORACLE_HOME", "C:\\oracle\\ora92"},
                                  {"ORA_ORCL_AUTOSTART", "TRUE"},
                                  {"ORA_TEST_AUTOSTART", "FALSE"}});
  // Files on the root's C: drive back the paths HOME1 names. The ora901 file points elsewhere
  // through a quoted IFILE line followed by blanks.
  vxtest::WriteFile(m_root.Drive('C') / "ora81/init.ora", "db_name = PROD\r\n");
  vxtest::WriteFile(m_root.Drive('C') / "ora901/init.ora", "# set up\r\nIFILE = 'C:\\ora901\\real.ora'  \r\n");
  Key("Software\\Oracle\\HOME1", {{"ORACLE_SID", "prod"},
                                  {"ORACLE_BASE", "C:\\b"},
                                  {"ORACLE_HOME", "C:\\ora81"},
                                  {"ORA_PROD_PFILE", "C:\\ora81\\init.ora"},
                                  {"ORA_PROD_AUTOSTART", "TRUE"}});
  Key("Software\\Oracle\\KEY_OraDb10g_home2", {{"ORACLE_SID", "ten"}, {"ORACLE_BASE", "C:\\t"},
                                               {"ORACLE_HOME", "C:\\t\\db"}, {"ORA_TEN_AUTOSTART", "TRUE"}});
  CDbServerList list("");
  ::testing::internal::CaptureStdout();
  DiscoverOracleHomes(list);
  ::testing::internal::GetCapturedStdout();
  std::vector<std::string> d = Dumps(list, kDbKindOracle);
  // Five records are expected: two from HOME0, one from HOME1 and two from the 10g keys.
  ASSERT_EQ(d.size(), 5u);
  // The full dump of orcl. With no PFILE value initora_filename is empty, and the alert log is
  // built as ORACLE_BASE\admin\SID\bdump\alert_SID.LOG.
  EXPECT_EQ(d[0],
            "dollar_oracle : C:\\oracle\\ora92\nORA_version : 9.2.0\nserver_type : RDBMS Server\ninitora_filename : \n"
            "server_name : orcl\nservice_name : OracleServiceorcl\n"
            "errorlog_name : C:\\oracle\\admin\\orcl\\bdump\\alert_orcl.LOG\nis_server_valid : 1\n\n");
  EXPECT_NE(d[1].find("server_name : TEST\n"), std::string::npos);
  // HOME1 is expected as version 8.1.X. It keeps its PFILE value and uses the SIDALRT.LOG name
  // under C:\b\admin\prod\bdump.
  EXPECT_NE(d[2].find("ORA_version : 8.1.X\n"), std::string::npos);
  EXPECT_NE(d[2].find("initora_filename : C:\\ora81\\init.ora\n"), std::string::npos);
  EXPECT_NE(d[2].find("errorlog_name : C:\\b\\admin\\prod\\bdump\\prodALRT.LOG\n"), std::string::npos);
  EXPECT_NE(d[3].find("server_name : x\n"), std::string::npos);  // the 10g homes, in key order
  // The second 10g key gives version 10.1 and the alert_SID.LOG form under its own ORACLE_BASE.
  EXPECT_NE(d[4].find("ORA_version : 10.1\n"), std::string::npos);
  EXPECT_NE(d[4].find("errorlog_name : C:\\t\\admin\\ten\\bdump\\alert_ten.LOG\n"), std::string::npos);

  // The IFILE target is expected without its quotes and trailing blanks. A file with no IFILE
  // line, or one that does not exist, gives back the path it was given.
  CString real = FindIncludedInitFile("C:\\ora901\\init.ora");
  EXPECT_EQ(std::string(real), "C:\\ora901\\real.ora");
  EXPECT_EQ(std::string(FindIncludedInitFile("C:\\ora81\\init.ora")), "C:\\ora81\\init.ora");
  EXPECT_EQ(std::string(FindIncludedInitFile("C:\\missing.ora")), "C:\\missing.ora");
}

TEST_F(Discovery, SqlServerInstances) {
  Key("Software\\Microsoft\\MSSQLServer\\Setup", {{"SQLPath", "C:\\MSSQL"}});
  Key("Software\\Microsoft\\MSSQLServer\\MSSQLServer\\CurrentVersion", {{"CurrentVersion", "8.00.194"}});
  // The -d argument names the master data file and -e the error log. The blanks around the first
  // argument are expected to be dropped.
  Key("Software\\Microsoft\\MSSQLServer\\MSSQLServer\\Parameters",
      {{"SQLArg0", " -dC:\\MSSQL\\data\\master.mdf "}, {"SQLArg1", "-eC:\\MSSQL\\LOG\\ERRORLOG"}});
  CDbServerList one("");
  // With no InstalledInstances value, only the default instance is expected, named after
  // COMPUTERNAME.
  DiscoverSqlServerInstances(one);
  ASSERT_EQ(one.GetCount(kDbKindSqlServer), 1);
  auto* def = static_cast<CSqlServerRec*>(one.GetAt(0, kDbKindSqlServer));
  EXPECT_EQ(std::string(def->GetServerName()), "DBHOST");
  EXPECT_EQ(std::string(def->GetMasterDataFile()), "C:\\MSSQL\\data\\master.mdf");
  EXPECT_EQ(std::string(def->GetErrorLog()), "C:\\MSSQL\\LOG\\ERRORLOG");

  // MSSQLSERVER in the list stands for the default instance, whose keys from above are still in
  // place.
  MultiValue("Software\\Microsoft\\Microsoft SQL Server", "InstalledInstances", {"BROKEN", "NAMED", "MSSQLSERVER"});
  std::string base = "Software\\Microsoft\\Microsoft SQL Server\\NAMED";
  Key(base + "\\Setup", {{"SQLPath", "C:\\Named"}});
  Key(base + "\\MSSQLServer\\CurrentVersion", {{"CurrentVersion", "8.00.760"}});
  Key(base + "\\MSSQLServer\\Parameters", {{"SQLArg0", "-dD:\\n.mdf"}});
  // BROKEN gets only a Setup key.
  Key("Software\\Microsoft\\Microsoft SQL Server\\BROKEN\\Setup", {{"SQLPath", "C:\\Broken"}});
  CDbServerList list("");
  DiscoverSqlServerInstances(list);
  // BROKEN lacks its version key: it alone is skipped.
  ASSERT_EQ(list.GetCount(kDbKindSqlServer), 2);
  // Instances are expected in list order, so NAMED comes first and the default instance is at
  // index 1.
  auto* named = static_cast<CSqlServerRec*>(list.GetAt(0, kDbKindSqlServer));
  EXPECT_EQ(std::string(named->GetServerName()), "NAMED");
  // The named instance takes the computer name as its cluster server and MSSQLServer as its
  // service. Its error log is empty because its arguments carry no -e.
  EXPECT_EQ(std::string(named->GetClusterServer()), "DBHOST");
  EXPECT_EQ(std::string(named->GetServiceName()), "MSSQLServer");
  EXPECT_EQ(std::string(named->GetErrorLog()), "");
  EXPECT_EQ(std::string(list.GetAt(1, kDbKindSqlServer)->GetHome()), "C:\\MSSQL");
}

TEST_F(Discovery, SybaseServers) {
  // The SQLServer key's RootDir and CurrentVersion give the home and version expected in each
  // server's record.
  Key("Software\\Sybase\\SQLServer", {{"RootDir", "C:\\sybase"}, {"CurrentVersion", "12.5"}});
  Key("Software\\Sybase\\Server\\SYB1", {{"ServerType", "SQLServer"}});
  Key("Software\\Sybase\\Server\\SYB1\\Parameters",
      {{"Arg0", "-dC:\\sybase\\data\\master.dat"}, {"Arg1", "-sSYB1"}, {"Arg2", "-eC:\\sybase\\SYB1.log"}});
  // The BackupServer entry is expected to give no record, which is why only two records are
  // checked.
  Key("Software\\Sybase\\Server\\SYB1_BS", {{"ServerType", "BackupServer"}});
  Key("Software\\Sybase\\Server\\SYB2", {{"ServerType", "SQLServer"}});
  Key("Software\\Sybase\\Server\\SYB2\\Parameters", {{"Arg1", "-sSYB2"}});
  CDbServerList list("");
  DiscoverSybaseServers(list);
  std::vector<std::string> d = Dumps(list, kDbKindSybase);
  ASSERT_EQ(d.size(), 2u);
  // The server name comes from -s and the error log from -e; the service name is Sybase SQLServer_
  // followed by the server.
  EXPECT_EQ(d[0],
            "dollar_sybase : C:\\sybase\nsyb_version : 12.5\nserver_type : SQL Server\nserver_name : SYB1\n"
            "service_name : Sybase SQLServer_SYB1\nerrorlog_name : C:\\sybase\\SYB1.log\nis_server_valid : 1\n\n");
  // Nothing carries over from SYB1.
  EXPECT_NE(d[1].find("errorlog_name : \n"), std::string::npos);
}

TEST_F(Discovery, InformixLayouts) {
  // One set of Online keys is expected to yield two records: d[0] from the CurrentVersion sub-key
  // and d[1] for Online itself.
  Key("Software\\Informix\\Online\\CurrentVersion\\Environment",
      {{"INFORMIXDIR", "C:\\ifx"}, {"INFORMIXSERVER", "ol_one"}, {"ONCONFIG", "onconfig.one"}});
  Key("Software\\Informix\\Online\\CurrentVersion\\Setup", {{"Version", "9.40"}});
  CDbServerList list("");
  DiscoverInformixServers(list);
  std::vector<std::string> d = Dumps(list, kDbKindInformix);
  ASSERT_EQ(d.size(), 2u);
  // Online's sub-key CurrentVersion has an Environment key: the first record reads it too.
  EXPECT_NE(d[0].find("server_name : ol_one\nservice_name : ol_ol_one\n"), std::string::npos) << d[0];
  // The Online record puts the error log at INFORMIXDIR\online.log and the config file at
  // INFORMIXDIR\etc\ONCONFIG.
  EXPECT_EQ(d[1],
            "dollar_server : C:\\ifx\nserver_version : 9.40\nserver_type : Online\nserver_name : ol_one\n"
            "service_name : OnLine\nerrorlog_name : C:\\ifx\\online.log\nconfig_file : C:\\ifx\\etc\\onconfig.one\n"
            "is_server_valid : 1\n\n");
}

}  // namespace
