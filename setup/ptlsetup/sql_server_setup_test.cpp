// ptlsetup's engine in the test process: its statements, what the log shows of them, the
// server name from the registry and the error text.
#include "setup/ptlsetup/sql_server_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"

namespace {

// Shows what the log would show of a statement.
class LoggedSetup : public CSqlServerSetup {
 public:
  // No logging and no log, so statements are built and masked without being written anywhere.
  LoggedSetup() : CSqlServerSetup(FALSE, nullptr) {}
  using CSqlServerSetup::LoggedStatement;
};

// Writes into the setup settings key that SetupSetting reads; a failed ASSERT leaves only this
// helper.
void SetSetting(const char* name, const char* value) {
  platform::RegKey key;
  ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kSetupSettingsKey), 0u);
  ASSERT_EQ(key.SetString(name, value), 0u);
}

// With no settings written, every name comes from the built-in defaults.
TEST(SqlServerSetupTest, EightStatementsInOrder) {
  vxtest::TestRoot root;
  LoggedSetup setup;
  std::vector<std::string> got;
  for (const CString& s : setup.CreationStatements()) got.push_back(s.str());
  EXPECT_EQ(got, (std::vector<std::string>{"create database vpqs", "sp_addlogin 'vpqs', 'zurf'", "use vpqs",
                                           "sp_adduser 'vpqs'", "sp_addrolemember 'db_datareader', 'vpqs'",
                                           "sp_addrolemember 'db_datawriter', 'vpqs'",
                                           "sp_addrolemember 'db_owner', 'vpqs'", "sp_defaultdb 'vpqs', 'vpqs'"}));
}

// A password holding a quote shows both the doubling in the statement and the mask in its logged
// form; other statements log unchanged.
TEST(SqlServerSetupTest, LoginPasswordIsASettingQuotedAndMasked) {
  vxtest::TestRoot root;
  SetSetting("PortalPassword", "it's");
  LoggedSetup setup;
  CString addLogin = setup.CreationStatements()[1];
  EXPECT_STREQ(addLogin, "sp_addlogin 'vpqs', 'it''s'");
  EXPECT_EQ(setup.LoggedStatement(addLogin), "sp_addlogin 'vpqs', '********'");
  EXPECT_EQ(setup.LoggedStatement(CString("use vpqs")), "use vpqs");
}

TEST(SqlServerSetupTest, ServerNameFromInstalledInstances) {
  // Computed the same way as ServerName, so the expected names match its host part.
  char host[261] = {};
  gethostname(host, sizeof host - 1);
  struct Case {
    const char* name;
    std::vector<std::string> instances;  // empty: no value
    std::string server;
  };
  const std::vector<Case> cases = {
      {"no value", {}, "(local)"},
      {"default instance", {"MSSQLSERVER"}, "(local)"},
      {"named instance", {"PORTAL", "OTHER"}, std::string(host) + "\\PORTAL"},
      {"cut at a space", {"PORTAL TWO"}, std::string(host) + "\\PORTAL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh root per case, made before that case writes its registry value.
    vxtest::TestRoot root;
    // The "no value" case writes nothing, so the key is missing entirely.
    if (!c.instances.empty()) {
      platform::RegKey key;
      ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Microsoft SQL Server"), 0u);
      ASSERT_EQ(key.SetMultiString("InstalledInstances", c.instances), 0u);
    }
    EXPECT_STREQ(CSqlServerSetup::ServerName(), c.server.c_str());
  }
}

TEST(SqlServerSetupTest, LastErrorTextNeedsRoom) {
  char buffer[255];
  // Code 2 should appear as "(0x2)" after the message text.
  SetLastError(ERROR_FILE_NOT_FOUND);
  std::string text = CSqlServerSetup::GetLastErrorText(buffer, sizeof buffer);
  EXPECT_NE(text.find(" (0x2)"), std::string::npos) << text;
  // Set again so the short-buffer call reads the same code.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_STREQ(CSqlServerSetup::GetLastErrorText(buffer, 10), "");
}

// A quote in the login fails IsPlainIdentifier, so the call fails before any connection is tried.
TEST(SqlServerSetupTest, UnsafeLoginNameRunsNothing) {
  vxtest::TestRoot root;
  SetSetting("PortalLogin", "vpqs'; drop table x; --");
  CSqlServerSetup setup(FALSE, nullptr);
  EXPECT_FALSE(setup.BuildSqlServerStatements());
  EXPECT_FALSE(setup.m_bConnected);
}

}  // namespace
