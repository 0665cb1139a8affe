// The portal server's connection dialogs, headless: the protocol rules, the case option,
// port lists, Enter, and the change of hub with the portal server's reconfigure.bat.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/servers/vpqs_connection_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

using F = CConnectionSettings;
using S = vx::headless::Session;

// Copies of the dialog's control ids: kIpHost 1603 is IDC_IP_GROUP 1601 + 2, and kCaseAsTyped 1629
// is IDC_CASE_AS_TYPED. Renumbering that enum breaks these.
enum : int {
  kFirewall = 1501,
  kTranslation = 1502,
  kCheck1 = 1511,
  kList1 = 1521,
  kIpHost = 1603,
  kIpPort = 1605,
  kIppipeHost = 1609,
  kIppipePort = 1611,
  kSnaNetname = 1620,
  kCaseAsTyped = 1629,
};

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("svcdesk") {}
};

class VpqsDialogs : public ::testing::Test {
 protected:
  // Uses the same module name as the kResources registration, so the dialog templates and strings
  // are found.
  VpqsDialogs() { vx::SetResourceModule("svcdesk"); }
  void SetUp() override {
    platform::SetRootSetting(root.path(), "system", "computername", "myhost");
    std::filesystem::create_directories(root.Drive() / "varnix" / "bin");
    vpqs = root.Drive() / "varnix" / "vpqs";
    // The sqllib directory must exist because the export-done marker ChangeOfServer checks lives
    // there.
    std::filesystem::create_directories(vpqs / "sqllib");
    SetProgramPathOverride("C:\\Varnix\\BIN\\svcdesk.exe");
  }
  // Cleared so the program path override does not carry into other tests.
  void TearDown() override { SetProgramPathOverride(CString()); }

  // The last saved portal-server connection, the "previous" one of the next run.
  static void SavePrevious(const char* protocol, const char* host, const char* port) {
    // Saved as the VPQ server defaults, which the protocols dialog's OnInitDialog reads back into
    // m_previous.
    CConnectionSettings prev;
    prev.LoadVpqServerDefaults();
    prev.SetField(F::Protocol1, protocol);
    prev.SetField(F::Protocol2, "");
    prev.SetField(F::Protocol3, "");
    // The host and port go to the IP.PIPE fields for "IP.PIPE" and to the TCP/IP fields for
    // anything else.
    prev.SetField(protocol == CString("IP.PIPE") ? F::IppipeHost : F::TcpipHost, host);
    prev.SetField(protocol == CString("IP.PIPE") ? F::IppipePort : F::TcpipPort, port);
    prev.SaveVpqServerDefaults();
  }

  vxtest::TestRoot root;
  std::filesystem::path vpqs;
  TestApp app;
  S ui;
};

TEST_F(VpqsDialogs, FirewallForcesIppipeAndOneProtocol) {
  CConnectionSettings s;
  s.LoadVpqServerDefaults();
  s.SetField(F::Protocol1, "tcp");  // matched by its beginning, ignoring case
  s.SetField(F::Protocol2, "SNA");
  CVpqsProtocolsDialog dlg("VPQ Server Configuration", nullptr, nullptr, &s, TRUE, FALSE);
  ui.OnDialog(186, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, kList1), "TCP/IP");
    EXPECT_EQ(S::Check(d, kCheck1 + 1), 1);
    EXPECT_TRUE(S::Enabled(d, kCheck1 + 2));
    EXPECT_FALSE(S::Enabled(d, kTranslation));
    // The same protocol twice clears the second list and greys OK.
    ui.Choose(d, kList1 + 1, 0);
    EXPECT_EQ(S::Text(d, kList1 + 1), "");
    EXPECT_FALSE(S::Enabled(d, IDOK));
    // The firewall forces IP.PIPE into slot 1 and drops slot 2, which makes OK usable again.
    ui.Click(d, kFirewall);
    EXPECT_EQ(S::Text(d, kList1), "IP.PIPE");
    EXPECT_EQ(S::Check(d, kCheck1 + 1), 0);
    EXPECT_TRUE(S::Enabled(d, kTranslation));
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.Click(d, kTranslation);
    ui.Click(d, kFirewall);  // off again: translation greyed but still marked
    EXPECT_FALSE(S::Enabled(d, kTranslation));
    EXPECT_EQ(S::Check(d, kTranslation), 1);
    ui.Click(d, IDOK);
  });
  // Cancelling the connection dialog keeps every write the protocols dialog's OnOK already made to
  // the record.
  ui.OnDialog(187, [&](CDialog& d) { ui.Click(d, IDCANCEL); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Both flags are stored as "N" because the firewall box was off at OK, even though translation
  // stayed marked.
  EXPECT_EQ(s.GetField(F::IppipeFirewallFlag), "N");
  EXPECT_EQ(s.GetField(F::IppipeTranslationFlag), "N");
  EXPECT_EQ(s.GetField(F::Protocol1), "IP.PIPE");
  EXPECT_EQ(s.GetField(F::Protocol2), "");
  EXPECT_EQ(s.GetField(F::FtoFlag), "N");
  EXPECT_EQ(s.GetField(F::Standalone), "N");
}

TEST_F(VpqsDialogs, CaseOptionPortListsAndEnter) {
  CConnectionSettings s;
  s.LoadVpqServerDefaults();
  // With an empty Case field, the first entry turns the host to upper case and stores "U", as the
  // next checks show.
  s.SetField(F::Case, "");
  s.SetField(F::Protocol1, "TCP/IP");
  s.SetField(F::Protocol2, "IP.PIPE");
  s.SetField(F::Protocol3, "");
  s.SetField(F::IppipeTranslationFlag, "N");
  s.SetField(F::IppipePartition, "stale");
  CVpqsHsvConnectionDialog dlg(nullptr, nullptr, &s, nullptr, "T", TRUE, FALSE);
  ui.OnDialog(187, [&](CDialog& d) {
    EXPECT_FALSE(S::Enabled(d, kSnaNetname));
    ui.Type(d, kIpHost, "hub.example");
    EXPECT_EQ(s.GetField(F::TcpipHost), "HUB.EXAMPLE");  // upper case at once
    EXPECT_EQ(s.GetField(F::Case), "U");
    ui.Type(d, kIpPort, "  1918   1920  ");
    ui.Type(d, kIppipeHost, "pipehost");
    ui.Type(d, kIppipePort, " 1918  1920 ");
    ui.Focus(d, kIpHost);
    // Enter runs the port checks and rewrites the TCP/IP port list as "1918 1920".
    ui.PressEnter(d);  // checks and rewrites, but only the OK button closes
    EXPECT_FALSE(d.m_hWnd->endModal);
    EXPECT_EQ(S::Text(d, kIpPort), "1918 1920");
    ui.Click(d, kCaseAsTyped);
    ui.Type(d, kIppipeHost, "MixedCase");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(s.GetField(F::TcpipPort), "1918 1920");
  // The IP.PIPE port loses only its outer blanks; the inner double blank is kept.
  EXPECT_EQ(s.GetField(F::IppipePort), "1918  1920");
  EXPECT_EQ(s.GetField(F::IppipeHost), "MixedCase");
  // The stale partition is emptied because translation is "N", which leaves the partition field
  // disabled.
  EXPECT_EQ(s.GetField(F::IppipePartition), "");
  EXPECT_EQ(s.GetField(F::Case), "M");
}

// One hub switch: the saved previous connection, what is typed, and the expected question, batch
// arguments and final message box.
struct SwitchCase {
  const char* name;
  const char* prevProtocol;
  const char* prevHost;
  const char* prevPort;
  const char* newProtocol;
  const char* newHost;
  const char* newPort;
  bool asked;
  const char* args;  // what reconfigure.bat got, "" none
  const char* markerA;
  const char* markerB;
  const char* outcome;  // "" no outcome box
};

TEST_F(VpqsDialogs, ChangeOfServerRunsReconfigure) {
  // argdump must be available; the arguments the batch file received are compared through
  // ARGDUMP_FILE.
  ASSERT_TRUE(vxtest::HaveProgram("argdump"));
  std::filesystem::copy_file(RECONFIGURE_BAT, vpqs / "reconfigure.bat");
  std::filesystem::create_directories(vpqs / "hsv" / "OLDHUB_1918");
  const char* kDone = "sqllib\\migrate-export-done";
  const char* kSaved = "HSV\\OLDHUB_1918\\saveexport.sql";
  const char* kLost = "Reconfigured, but custom data for OLDHUB on 1918 lost.";
  // case_only differs only in case, so nothing is asked. first_port_of_a_list passes only 1918.
  // host_not_a_host_name fails at '&', so the batch file is skipped and the "lost" message appears
  // even though both marker names are valid.
  const SwitchCase cases[] = {
      {"case_only", "TCP/IP", "oldhub", "1918", "TCP/IP", "OLDHUB", "1918", false, "", "a", "b", ""},
      {"ippipe_port_both_markers", "IP.PIPE", "OLDHUB", "1918", "IP.PIPE", "OLDHUB", "1920", true,
       "OLDHUB\n1918\nOLDHUB\n1920\n", kDone, kSaved, "Reconfiguration successful."},
      {"one_marker", "IP.PIPE", "OLDHUB", "1918", "IP.PIPE", "NEWHUB", "1918", true, "OLDHUB\n1918\nNEWHUB\n1918\n",
       kDone, "elsewhere", kLost},
      {"first_port_of_a_list", "TCP/IP", "OLDHUB", "1918 1920", "TCP/IP", "NEWHUB", "1918", true,
       "OLDHUB\n1918\nNEWHUB\n1918\n", kDone, kSaved, "Reconfiguration successful."},
      {"ip_not_used_before", "IP.PIPE", "OLDHUB", "1918", "TCP/IP", "NEWHUB", "1918", false, "", "a", "b", ""},
      {"host_not_a_host_name", "IP.PIPE", "OLDHUB", "1918", "IP.PIPE", "NEW&HUB", "1918", true, "", kDone, kSaved,
       kLost},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session for each case, so dialog handlers and recorded message boxes from earlier
    // cases do not count.
    S session;
    // Markers and the dump file are removed each time, so files left by an earlier case cannot
    // make this one pass.
    std::filesystem::remove(vpqs / "sqllib" / "migrate-export-done");
    std::filesystem::remove(vpqs / "hsv" / "OLDHUB_1918" / "saveexport.sql");
    std::filesystem::path dump = vpqs / "args.txt";
    std::filesystem::remove(dump);
    vxtest::ScopedEnv a("RECONFIGURE_MARKER_A", c.markerA), b("RECONFIGURE_MARKER_B", c.markerB);
    vxtest::ScopedEnv file("ARGDUMP_FILE", dump.c_str());
    SavePrevious(c.prevProtocol, c.prevHost, c.prevPort);
    CConnectionSettings s;
    s.LoadVpqServerDefaults();
    s.SetField(F::Protocol1, c.newProtocol);
    CVpqsProtocolsDialog dlg("VPQ Server Configuration", nullptr, nullptr, &s, TRUE, TRUE);
    session.OnDialog(186, [&](CDialog& d) { session.Click(d, IDOK); });
    session.OnDialog(187, [&](CDialog& d) {
      bool pipe = CString(c.newProtocol) == "IP.PIPE";
      session.Type(d, pipe ? kIppipeHost : kIpHost, c.newHost);
      session.Type(d, pipe ? kIppipePort : kIpPort, c.newPort);
      session.Click(d, IDOK);
    });
    // Answers Yes to the save question, so every case that asks goes on to the batch step.
    session.AnswerMessageBox(IDS_VPQS_SAVE_BEFORE_SWITCH, IDYES);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(session.CountMessageBoxes(IDS_VPQS_SAVE_BEFORE_SWITCH), c.asked ? 1 : 0);
    // No dump file means the batch file did not run, which is compared as "".
    EXPECT_EQ(std::filesystem::exists(dump) ? vxtest::ReadFile(dump) : std::string(), c.args);
    auto boxes = session.MessageBoxes();
    if (*c.outcome) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().request.text, c.outcome);
    } else {
      // With no outcome expected, the save question, if it was asked, is the only box.
      EXPECT_EQ(boxes.size(), c.asked ? 1u : 0u);
    }
  }
}

TEST(VpqsHostChecks, HostAndPortTexts) {
  EXPECT_TRUE(IsCheckedHostText("hub-1.example.com"));
  EXPECT_TRUE(IsCheckedHostText("10.0.0.1"));
  EXPECT_FALSE(IsCheckedHostText(""));
  EXPECT_FALSE(IsCheckedHostText("-x"));
  EXPECT_FALSE(IsCheckedHostText("a b"));
  EXPECT_FALSE(IsCheckedHostText("a\"&b"));
  EXPECT_EQ(FirstCheckedPort(" 1918 1920"), "1918");
  EXPECT_EQ(FirstCheckedPort("0"), "");
  EXPECT_EQ(FirstCheckedPort("65536"), "");
  // A range as the first entry fails even though a valid port follows it.
  EXPECT_EQ(FirstCheckedPort("6014-6023 1918"), "");
}

}  // namespace
