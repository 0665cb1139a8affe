// vrdsetup's removal in the test process, its administrator dialog answered headless.
#include "setup/vrdsetup/vrd_removal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/headless.h"
#include "platform/accounts.h"
#include "platform/odbc_config.h"
#include "setup/dsframe/data_source_dialogs.h"
#include "setup/vrdsetup/internal/odbc_calls.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/test_root.h"

namespace {

using vx::headless::Session;

// ASSERT_* in this void helper ends only the helper, so the calling test carries on after a failed
// account creation. Without a `group` the account joins no group.
void AddAccount(const char* name, const char* password, const char* comment, const char16_t* group) {
  std::u16string n = platform::ToUtf16(name), p = platform::ToUtf16(password), c = platform::ToUtf16(comment);
  platform::USER_INFO_1 u{};
  u.usri1_name = n.data();
  u.usri1_password = p.data();
  u.usri1_priv = platform::USER_PRIV_USER;
  u.usri1_comment = c.data();
  DWORD bad = 0;
  ASSERT_EQ(platform::NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), &bad), 0u);
  if (!group) return;
  platform::LOCALGROUP_MEMBERS_INFO_3 m{n.data()};
  ASSERT_EQ(platform::NetLocalGroupAddMembers(nullptr, group, 3, reinterpret_cast<BYTE*>(&m), 1), 0u);
}

// The members are built in declaration order, so `setup` receives a `log` that already exists. The
// constructor opens the log on the test root's C: drive.
struct Removal {
  vxtest::TestRoot root;
  Session ui;
  CDataSourceLog log{TRUE};
  CDataSourceSetup setup{TRUE, &log};
  Removal() {
    vxtest::ProgramDir();
    SelectDataSourceResources(DataSourceProgram::Vrd());
    EXPECT_TRUE(log.Open("C:\\run.log", "x", FALSE, TRUE));
  }
  // Answers the administrator dialog with `password` (nullptr: Cancel).
  BOOL Run(const char* password, const char* user = "TRVHQZ") {
    // The handler is registered before RemoveDataSource opens the dialog. Only the password is
    // typed, so the prefilled administrator id "wglgsyur" is what gets submitted.
    ui.OnDialog(CUserPasswordDialog::IDD, [&](CDialog& d) {
      if (!password) return ui.Click(d, IDCANCEL);
      ui.Type(d, IDC_PASSWORD, password);
      ui.Click(d, IDOK);
    });
    return RemoveDataSource("RYTVAPLT", "wglgsyur", "", user, setup);
  }
  // Closes the log so its contents are written, then keeps only what follows the first blank line,
  // so each test compares just the removal's lines.
  std::string Body() {
    log.Close();
    std::string text = vxtest::ReadFile(root.Drive('C') / "run.log");
    return text.substr(text.find("\r\n\r\n") + 4);
  }
};

// Cancel must return TRUE, log nothing after the header and leave the account with its password.
TEST(VrdRemovalTest, CancelRemovesNothing) {
  Removal r;
  AddAccount("TRVHQZ", "TRVHQZ", "WZQ Configurator", nullptr);
  EXPECT_TRUE(r.Run(nullptr));
  EXPECT_EQ(r.Body(), "");
  EXPECT_TRUE(platform::CheckAccountPassword("TRVHQZ", "TRVHQZ"));
}

// A wrong password makes the attach fail: the run returns FALSE before the data-source lookup, and
// the account survives.
TEST(VrdRemovalTest, RefusedAdministratorStops) {
  Removal r;
  AddAccount("wglgsyur", "right", "", u"Administrators");
  AddAccount("TRVHQZ", "TRVHQZ", "WZQ Configurator", nullptr);
  EXPECT_FALSE(r.Run("wrong"));
  std::string log = r.Body();
  EXPECT_EQ(log.find("Attempting to locate data source"), std::string::npos) << log;
  EXPECT_NE(log.find("   Attempt failed, user: wglgsyur\r\n"), std::string::npos) << log;
  EXPECT_TRUE(platform::CheckAccountPassword("TRVHQZ", "TRVHQZ"));
}

// With no data source and no database, both show up as warnings, and the product's account is
// still deleted.
TEST(VrdRemovalTest, NoDataSourceStillDropsAndRemovesTheAccount) {
  Removal r;
  AddAccount("wglgsyur", "right", "", u"Administrators");
  AddAccount("TRVHQZ", "TRVHQZ", "WZQ Configurator", nullptr);
  EXPECT_TRUE(r.Run("right"));
  EXPECT_EQ(r.Body(),
            "Attempting to locate data source RYTVAPLT:\r\nWARNING: Data source RYTVAPLT not found.\r\n\r\n"
            "Attempting to drop database RYTVAPLT.\r\nWARNING: Database RYTVAPLT not found.\r\n\r\n"
            "Attempting to remove user TRVHQZ.\r\nUser TRVHQZ successfully removed.\r\n");
  EXPECT_FALSE(platform::CheckAccountPassword("TRVHQZ", "TRVHQZ"));
}

// Registers the SQLite driver under the VRD driver name so that a real system data source can be
// added and then removed from odbc.ini under the test root.
TEST(VrdRemovalTest, DataSourceLeavesTheRoot) {
  const char* sqlite = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
  if (!std::filesystem::exists(sqlite)) GTEST_SKIP() << "the SQLite ODBC driver is not installed";
  Removal r;
  AddAccount("wglgsyur", "right", "", u"Administrators");
  ASSERT_EQ(platform::RegisterOdbcDriver("ZUN VRD ODBC DRIVER", sqlite), 0u);
  std::string attributes = std::string("DSN=RYTVAPLT") + '\0' + "Description=WZQ Configurator" + '\0' + '\0';
  ASSERT_TRUE(odbc_calls::AddSystemDataSource("ZUN VRD ODBC DRIVER", attributes));
  ASSERT_NE(vxtest::ReadFile(r.root.path() / "odbc.ini").find("[RYTVAPLT]"), std::string::npos);
  EXPECT_TRUE(r.Run("right"));
  EXPECT_NE(r.Body().find("Data source RYTVAPLT found and removed.\r\n\r\n"), std::string::npos);
  EXPECT_EQ(vxtest::ReadFile(r.root.path() / "odbc.ini").find("[RYTVAPLT]"), std::string::npos);
}

// "Administrator" is never created by the test, while "someone" carries a foreign comment. Both
// must give the Special User line, and the run must still return TRUE.
TEST(VrdRemovalTest, SpecialAndForeignAccountsStay) {
  for (const char* user : {"Administrator", "someone"}) {
    SCOPED_TRACE(user);
    Removal r;
    AddAccount("wglgsyur", "right", "", u"Administrators");
    if (std::string(user) == "someone") AddAccount("someone", "pw", "not ours", nullptr);
    EXPECT_TRUE(r.Run("right", user));
    EXPECT_NE(r.Body().find(std::string("Special User ") + user + " cannot be removed. Request ignored\r\n"),
              std::string::npos);
  }
}

}  // namespace
