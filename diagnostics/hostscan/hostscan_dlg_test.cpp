// The dialog headless: check boxes and logons, the report they give and the Save button.
#include "diagnostics/hostscan/hostscan_dlg.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/headless.h"
#include "platform/accounts.h"
#include "platform/registry.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// Each test gets a private root with a platform.ini that names computer HOSTA and user wzq, puts
// wzq in Administrators and sets 512 MiB of physical memory. It also gets registry values for the
// processor, Internet Explorer 6.0.2600.0 and Java 1.4, an ordinary account for the logon cases
// and the dialog's resources.
class HostscanDlgTest : public ::testing::Test {
 protected:
  HostscanDlgTest() {
    vxtest::WriteFile(m_root.path() / "platform.ini",
                      "[system]\r\ncomputername=HOSTA\r\nusername=wzq\r\n[groups]\r\nAdministrators=wzq\r\n"
                      "[memory]\r\ntotalphys=536870912\r\n");
    vxtest::SetRegistryStrings("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", {{"Identifier", "x86"}});
    vxtest::SetRegistryStrings("SOFTWARE\\Microsoft\\Internet Explorer", {{"Version", "6.0.2600.0"}});
    vxtest::SetRegistryStrings("SOFTWARE\\JavaSoft\\Java Runtime Environment", {{"CurrentVersion", "1.4"}});
    platform::USER_INFO_1 u{};
    std::u16string n = u"opr1", p = u"r1ght", c = u"";
    u.usri1_name = n.data();
    u.usri1_password = p.data();
    u.usri1_priv = platform::USER_PRIV_USER;
    u.usri1_comment = c.data();
    DWORD bad = 0;
    // The account opr1 lets LogonUser succeed with r1ght and fail with any other password.
    platform::NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), &bad);
    vx::SetResourceModule(HostscanResources());
  }

  // Runs the dialog: the script types and clicks, then Gather is pressed.
  struct Outcome {
    std::string output;
    bool saveEnabled;
    std::string passwordLeft;
  };
  // A user or system value of 0 clicks the matching box. Both boxes start checked (m_userData and
  // m_systemData default to TRUE), so a click clears one.
  Outcome Gather(const char* logon, const char* password, int user, int system) {
    Outcome o;
    // The script runs inside DoModal below, once the dialog is shown. Everything is read before
    // Cancel closes it.
    m_ui.OnDialog(IDD_HOSTSCAN_DIALOG, [&](CDialog& d) {
      m_ui.Type(d, IDC_LOGON_ID, logon);
      m_ui.Type(d, IDC_PASSWORD, password);
      if (!user) m_ui.Click(d, IDC_USER_DATA);
      if (!system) m_ui.Click(d, IDC_SYSTEM_DATA);
      m_ui.Click(d, IDC_GATHER);
      o.output = vx::headless::Session::Text(d, IDC_OUTPUT).GetString();
      o.saveEnabled = vx::headless::Session::Enabled(d, IDC_SAVE);
      o.passwordLeft = vx::headless::Session::Text(d, IDC_PASSWORD).GetString();
      m_ui.Click(d, IDCANCEL);
    });
    CHostscanDlg dlg;
    dlg.DoModal();
    return o;
  }

  vxtest::TestRoot m_root;
  vx::headless::Session m_ui;
};

TEST_F(HostscanDlgTest, CheckBoxesAndLogonsAndWhatTheyShow) {
  // Each row gives what the output must and must not contain, and whether Save ends enabled. wzq
  // is in Administrators, so its group list shows S-1-5-32-544; opr1 is an ordinary user and shows
  // neither that SID nor wzq. A wrong password appends the logon error, yet system data still
  // follows and enables Save.
  struct Row {
    const char* name;
    const char* logon;
    const char* password;
    int user, system;
    std::vector<std::string> has, hasNot;
    bool save;
  } rows[] = {
      {"nothing chosen", "", "", 0, 0, {"ERROR: Select type of data to gather.\r\n"}, {"USER SID"}, false},
      {"current user only",
       "",
       "",
       1,
       0,
       {"USER SID:\r\n\r\nSID:\t\tS-1-5-21-", "Name:\t\twzq\r\nDomain Name:\tHOSTA", "GROUP SIDS:",
        "SID:\t\tS-1-5-32-544\r\nUse:\t\tAlias SID", "Priveleges\r\nSeChangeNotifyPrivilege\r\n\tSE_PRIVILEGE_ENABLED_BY_DEFAULT"},
       {"SYSTEM INFORMATION"},
       false},
      {"logon, right password", "opr1", "r1ght", 1, 0, {"Name:\t\topr1\r\n"}, {"S-1-5-32-544", "Name:\t\twzq"}, false},
      {"logon, wrong password, system still gathered",
       "opr1",
       "wrong",
       1,
       1,
       {"Logon failure: unknown user name or bad password.\r\n", "\r\nSYSTEM INFORMATION:\r\n",
        "\r\nLocal host name = HOSTA", "\r\nHas Admin Privileges? YES\r\n", "\r\nTotal Physical memory = 512M",
        "\r\nCurrent JAVA version = 1.4", "Internet Explorer 6"},
       {"USER SID"},
       true},
  };
  for (const Row& r : rows) {
    Outcome o = Gather(r.logon, r.password, r.user, r.system);
    for (const std::string& s : r.has) EXPECT_NE(o.output.find(s), std::string::npos) << r.name << ": " << s << "\n" << o.output;
    for (const std::string& s : r.hasNot) EXPECT_EQ(o.output.find(s), std::string::npos) << r.name << ": " << s;
    EXPECT_EQ(o.saveEnabled, r.save) << r.name;
    // The password control is empty after every run, including runs with an empty or wrong
    // password.
    EXPECT_EQ(o.passwordLeft, "") << r.name;
  }
}

TEST_F(HostscanDlgTest, AFailedCollectionShowsNothingAndKeepsItsError) {
  HKEY key = nullptr;
  // Deleting the Java key makes CollectJava, the last step, fail with the key's open error.
  // Nothing then reaches the output and Save stays off.
  ASSERT_EQ(::RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(::RegDeleteKey(key, "Java Runtime Environment"), ERROR_SUCCESS);
  ::RegCloseKey(key);
  Outcome o = Gather("", "", 0, 1);
  EXPECT_EQ(o.output, "");
  EXPECT_FALSE(o.saveEnabled);
}

TEST_F(HostscanDlgTest, SaveWritesTheReportBesideTheProgramAndConfirms) {
  vxtest::TempDir dir;
  m_ui.OnDialog(IDD_HOSTSCAN_DIALOG, [&](CDialog& d) {
    auto& dlg = static_cast<CHostscanDlg&>(d);
    // Points ReportPath at the temporary folder, so the report lands there.
    dlg.m_programPath = (dir / "hostscan").string();
    // Clears the user box, leaving only system data.
    m_ui.Click(d, IDC_USER_DATA);
    m_ui.Click(d, IDC_GATHER);
    // Answers the confirmation box that Save will show.
    m_ui.AnswerMessageBox(0, IDOK);
    m_ui.Click(d, IDC_SAVE);
    m_ui.Click(d, IDCANCEL);
  });
  CHostscanDlg dlg;
  dlg.DoModal();
  std::string report = vxtest::ReadFile(dir / "VarnixSysInfo.dat");
  EXPECT_NE(report.find("[Windows OS]"), std::string::npos);
  auto boxes = m_ui.MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(std::string(boxes.back().request.text.GetString()),
            "Data successfully written to " + (dir / "VarnixSysInfo.dat").string());
}

TEST_F(HostscanDlgTest, TheOutputBufferGrowsInsteadOfOverflowing) {
  m_ui.OnDialog(IDD_HOSTSCAN_DIALOG, [&](CDialog& d) {
    auto& dlg = static_cast<CHostscanDlg&>(d);
    // The first 131062 bytes fit the first reservation with room for the NUL. The next 100 need
    // 131163, which forces growth to 262144.
    std::string big(CHostscanDlg::kOutputReserve - 10, 'a');
    dlg.AppendText(big);
    dlg.AppendText(std::string(100, 'b'));
    // Both pieces survive the move to the new block.
    EXPECT_EQ(dlg.BufferText().size(), big.size() + 100);
    EXPECT_EQ(dlg.BufferText().substr(big.size()), std::string(100, 'b'));
    m_ui.Click(d, IDCANCEL);
  });
  CHostscanDlg dlg;
  dlg.DoModal();
}

}  // namespace
