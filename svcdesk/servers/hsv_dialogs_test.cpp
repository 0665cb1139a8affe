// The management server's dialog chain, headless: the port rules, the protocol, hot-standby
// and configuration dialogs, and the partition-file editor.
#include <gtest/gtest.h>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/servers/hsv_config_dialog.h"
#include "svcdesk/servers/partition_dialogs.h"
#include "svcdesk/servers/port_rules.h"
#include "svcdesk/servers/protocol_dialogs.h"
#include "svcdesk/servers/standby_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

using F = CHsvSettings;
using S = vx::headless::Session;

// Dialogs ask the application whether to be silent, and the answer follows g_bSilent, which tests
// switch with ScopedValue.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("svcdesk") {}
  BOOL IsSilent() const override { return g_bSilent; }
};

class Dialogs : public ::testing::Test {
 protected:
  Dialogs() { vx::SetResourceModule("svcdesk"); }
  // The computer name "myhost" is what the dialogs propose as the local host. This is why the
  // tests expect "MYHOST", "HUB_MYHOST" and "REMOTE_MYHOST".
  void SetUp() override { platform::SetRootSetting(root.path(), "system", "computername", "myhost"); }
  vxtest::TestRoot root;
  TestApp app;
  vx::headless::Session ui;
};

// One ValidatePortsAndPools call: the protocol, the typed text, the verdict, the rewritten text on
// success, and the box expected with its text and caption. An empty message means no box.
struct PortCase {
  const char* name;
  int protocol;
  const char* text;
  BOOL ok;
  const char* rewritten;
  const char* message;  // "" none
  const char* caption;
};

TEST_F(Dialogs, PortTextsWithMessagesAndCaptions) {
  const char* kNumber = "Port numbers must be positive integers less than 65535.";
  const char* kReserved =
      "Specifying a TCP/IP port number between 0 and 1024 may cause a\nconflict as these ports are reserved for "
      "well-known services.";
  const char* kTooLarge = "Port pool ranges must not exceed 1024 ports for one specified range.";
  // Boundaries pinned here: 5000-6023 is 1024 ports and passes, 5000-6024 fails, and a reversed
  // range fails with the same too-large message. Ports up to 1024 pass with a reserved-port
  // warning, 1025 passes silently, and 65536 is refused. Pools are refused for protocol 2. Doubled
  // blanks are collapsed on success.
  const PortCase cases[] = {
      {"port_and_pool", 1, "1918 5000-5100", TRUE, "1918 5000-5100", "", ""},
      {"pool_for_ippipe", 2, "1918 5000-5100", FALSE, "", "Port pools can only be specified for IP protocol.",
       "svcdesk"},
      {"ports_rejoined", 2, "1918  1920", TRUE, "1918 1920", "", ""},
      {"pool_of_1024", 1, "5000-6023", TRUE, "5000-6023", "", ""},
      {"pool_of_1025", 1, "5000-6024", FALSE, "", kTooLarge, "Invalid Port Pool"},
      {"reversed_pool", 1, "6000-5000", FALSE, "", kTooLarge, "Invalid Port Pool"},
      {"reserved_port", 1, "80", TRUE, "80", kReserved, "Invalid Port Number"},
      {"reserved_pool_hub", 1, "100-200", TRUE, "100-200", kReserved, "Invalid Port Pool"},
      {"first_free_port", 1, "1025", TRUE, "1025", "", ""},
      {"comma", 1, "1918,1920", FALSE, "", kNumber, "Invalid Port Number"},
      {"letter_in_pool", 1, "5a00-5100", FALSE, "", kNumber, "Invalid Port Pool"},
      {"letter_in_port", 1, "12a", FALSE, "", kNumber, "Invalid Port Number"},
      {"above_65535", 1, "65536", FALSE, "", kNumber, "Invalid Port Number"},
      {"highest_port", 1, "65535", TRUE, "65535", "", ""},
      {"empty", 2, "", TRUE, "", "", ""},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh session per case, so MessageBoxes shows only that case's boxes.
    vx::headless::Session s;
    CString text = c.text;
    CDialog owner;
    EXPECT_EQ(ValidatePortsAndPools(&owner, c.protocol, text, FALSE, "Invalid Port Pool"), c.ok);
    if (c.ok) { EXPECT_EQ(text, c.rewritten); }
    auto boxes = s.MessageBoxes();
    if (*c.message) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].request.text, c.message);
      EXPECT_EQ(boxes[0].request.caption, c.caption);
      EXPECT_EQ(boxes[0].request.type & MB_ICONEXCLAMATION, MB_ICONEXCLAMATION);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    // Silent: the same verdict without a box.
    vx::headless::Session quiet;
    CString copy = c.text;
    EXPECT_EQ(ValidatePortsAndPools(&owner, c.protocol, copy, TRUE, "Invalid Port Pool"), c.ok);
    EXPECT_TRUE(quiet.MessageBoxes().empty());
  }
  // The helpers on their own: an empty text counts as all digits, and 1024 is still a reserved
  // port.
  EXPECT_TRUE(IsPoolSizeValid(6000, 5000));
  EXPECT_TRUE(IsAllDigits(""));
  EXPECT_FALSE(IsNonReservedPort(1024));
}

// The smallest hub record the protocol dialogs accept: a name, TCP/IP in slot 1 and one port.
CHsvSettings HubRecord() {
  CHsvSettings s;
  s.SetField(F::Type, "HUB");
  s.SetField(F::HsvName, "HUB_MYHOST");
  s.SetField(F::Protocol1, "TCP/IP");
  s.SetField(F::TcpipPort, "1918");
  return s;
}

TEST_F(Dialogs, EnterInAFieldStoresAClickOnOkCloses) {
  CHsvSettings s = HubRecord();
  s.SetField(F::Case, "U");
  CHsvHubDialog dlg(&s);
  bool stayed = false;
  // The handler runs when dialog 135, the hub protocol dialog, opens. Enter in the host field
  // stores the value upper-cased, because Case is "U", and does not end the dialog. OK with a bad
  // port list shows one box and leaves the dialog open.
  ui.OnDialog(135, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, 1088), "MYHOST");  // the local host name is proposed
    EXPECT_TRUE(S::Enabled(d, 2002));
    EXPECT_FALSE(S::Enabled(d, 2160));
    EXPECT_FALSE(S::Enabled(d, 1089));
    ui.Focus(d, 1088);
    ui.Type(d, 1088, "hub9");
    ui.PressEnter(d);
    stayed = !d.m_hWnd->endModal;
    EXPECT_EQ(s.GetField(F::TcpipHost), "HUB9");
    ui.Type(d, 2002, "1918 abc");
    ui.Click(d, IDOK);  // refused: the box, and the dialog stays
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.Type(d, 2002, "1918 6014-6023");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(ui.CountMessageBoxes(0), 1);
  // A valid port list goes to the record exactly as typed, not in a rewritten form.
  EXPECT_EQ(s.GetField(F::TcpipPort), "1918 6014-6023");  // kept as typed
  EXPECT_EQ(s.GetField(F::Case), "U");
}

// OK on the hub dialog opens the hot-standby dialog 145, and cancelling that dialog keeps the hub
// dialog open. The two handlers for 145 serve its two runs in turn. The second run shows that the
// net name typed before the cancel was kept, upper-cased, and that OK waits for an LU name.
TEST_F(Dialogs, CancelAtTheStandbyStepKeepsTheProtocolDialogOpen) {
  CHsvSettings s = HubRecord();
  s.SetField(F::FtoFlag, "Y");
  s.SetField(F::FtoHubProtocol1, "SNA");
  int standbyRuns = 0;
  ui.OnDialog(135, [&](CDialog& d) {
    ui.Click(d, IDOK);  // the hot-standby dialog is cancelled (below)
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.Click(d, IDOK);
    EXPECT_TRUE(d.m_hWnd->endModal);
  });
  ui.OnDialog(145, [&](CDialog& d) {
    ++standbyRuns;
    EXPECT_TRUE(S::Enabled(d, 1106));
    EXPECT_FALSE(S::Enabled(d, 1101));
    EXPECT_EQ(S::Text(d, 1108), "VRXVXDCS");
    EXPECT_EQ(S::Text(d, 1109), "SNASOCKETS");
    ui.Type(d, 1106, "net");
    ui.Click(d, IDCANCEL);
  });
  ui.OnDialog(145, [&](CDialog& d) {
    ++standbyRuns;
    EXPECT_EQ(S::Text(d, 1106), "NET");  // kept in the record, upper-cased
    EXPECT_FALSE(S::Enabled(d, IDOK));
    ui.Type(d, 1107, "lu");
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.Click(d, IDOK);
  });
  s.SetField(F::Case, "U");
  CHsvHubDialog dlg(&s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(standbyRuns, 2);
  EXPECT_EQ(s.GetField(F::FtoHubSnaNetname), "NET");
  EXPECT_EQ(s.GetField(F::FtoHubSnaLuName), "LU");
}

// Case "u" is not upper case, so box 1081 starts checked and text is kept as typed. Clicking 1082
// upper-cases the host already typed and stores Case "U". In silent mode a 300-character host is
// accepted whole.
TEST_F(Dialogs, StandbyCaseRuleAndSilentHosts) {
  CHsvSettings s;
  s.SetField(F::Case, "u");  // lower case: as typed
  s.SetField(F::Type, "REMOTE");
  s.SetField(F::FtoFlag, "Y");
  s.SetField(F::FtoRemoteProtocol1, "TCP/IP");
  std::string longHost(300, 'h');
  vxtest::ScopedValue<BOOL> silent(g_bSilent, TRUE);
  ui.OnDialog(146, [&](CDialog& d) {
    EXPECT_EQ(S::Check(d, 1081), 1);
    ui.Type(d, 1128, longHost.c_str());
    ui.Click(d, 1082);  // upper case from now on
    EXPECT_EQ(S::Text(d, 1128), CString(longHost).MakeUpper());
    ui.Click(d, IDOK);
  });
  CHsvRemoteStandbyDialog dlg(&s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(s.GetField(F::Case), "U");
  EXPECT_EQ(s.GetField(F::FtoRemoteTcpipHost).GetLength(), 300);
}

// The constructor drops hosts that name the local computer, ignoring case, so "MyHost" and
// "myhost" both come out empty. OK stays off because the record has no server name.
TEST_F(Dialogs, NonResidentDialogNeverKeepsTheLocalHost) {
  CHsvSettings s;
  s.SetField(F::Protocol1, "IP.PIPE");
  s.SetField(F::TcpipHost, "MyHost");
  s.SetField(F::IppipeHost, "myhost");
  s.SetField(F::IppipeTransFlag, "Y");
  CNonResidentHsvDialog dlg(&s);
  EXPECT_EQ(dlg.m_strTcpipHost, "");
  EXPECT_EQ(dlg.m_strIppipeHost, "");
  ui.OnDialog(185, [&](CDialog& d) {
    EXPECT_TRUE(S::Enabled(d, 2162));
    EXPECT_TRUE(S::Enabled(d, 2191));
    EXPECT_FALSE(S::Enabled(d, IDOK));  // no server name in the record
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The editor command is the argdump double, which writes its arguments to ARGDUMP_FILE, so the
// dump proves the partition file's path was passed. OK then asks about the missing file: No keeps
// the dialog open, Yes closes it, giving two boxes in all.
TEST_F(Dialogs, PartitionFileInTheEditorAndTheMissingFileQuestion) {
  if (!vxtest::HaveProgram("argdump")) GTEST_SKIP() << "argdump of tests/doubles is not built";
  vxtest::TempDir out;
  std::string dump = (out.path() / "args.txt").string();
  vxtest::ScopedEnv dumpFile("ARGDUMP_FILE", dump.c_str());
  platform::SetRootSetting(root.path(), "commands", "editor", vxtest::ProgramPath("argdump").string() + " %1");
  CHsvSettings s = HubRecord();
  s.SetField(F::Protocol1, "IP.PIPE");
  s.SetField(F::IppipeHost, "hub");
  s.SetField(F::IppipePort, "1918");
  s.SetField(F::IppipeTransFlag, "Y");
  s.SetField(F::IppipePartFile, "C:\\parts\\p.txt");
  ui.OnDialog(135, [&](CDialog& d) {
    ui.Click(d, 2194);  // Edit File...: the editor runs and is waited for
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.AnswerMessageBox(0, IDNO);
    ui.Click(d, IDOK);  // the file does not exist: No stays
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.AnswerMessageBox(0, IDYES);
    ui.Click(d, IDOK);
  });
  CHsvHubDialog dlg(&s);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_NE(vxtest::ReadFile(dump).find("p.txt"), std::string::npos);
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].request.caption, "IP.PIPE Warning");
  EXPECT_EQ(boxes[0].request.text, "The partition file specified does not exist.\nAre you sure you wish to continue?");
}

// Without a server object, auditing is unavailable. Slot 2 cannot repeat slot 1: the choice is
// cleared and OK is disabled. IP.PIPE offers address translation. Unchecking slot 2 also unchecks
// slot 3. Hot standby requires a partner protocol, and checking partner slot 1 proposes TCP/IP.
TEST_F(Dialogs, ConfigurationDialogProtocolRules) {
  CHsvSettings s = HubRecord();
  CHsvConfigDialog dlg(s, nullptr);
  ui.OnDialog(134, [&](CDialog& d) {
    EXPECT_EQ(S::Check(d, 2180), 1);
    EXPECT_TRUE(S::Enabled(d, IDOK));
    EXPECT_FALSE(S::Enabled(d, 2056));  // no auditing without the server object's flag
    EXPECT_FALSE(S::Enabled(d, 2324));
    ui.Click(d, 2181);
    ui.Choose(d, 2184, 0);  // the same as slot 1: cleared, OK off
    EXPECT_EQ(S::Text(d, 2184), "");
    EXPECT_FALSE(S::Enabled(d, IDOK));
    ui.Choose(d, 2184, 2);  // IP.PIPE: address translation offered
    EXPECT_TRUE(S::Enabled(d, IDOK));
    EXPECT_TRUE(S::Enabled(d, 2021));
    ui.Click(d, 2182);
    EXPECT_TRUE(S::Enabled(d, 2185));
    ui.Click(d, 2181);  // unchecking 2 clears 3
    EXPECT_EQ(S::Check(d, 2182), 0);
    EXPECT_FALSE(S::Enabled(d, 2021));
    ui.Click(d, 2100);
    EXPECT_TRUE(S::Enabled(d, 2183));
    EXPECT_FALSE(S::Enabled(d, 2186));
    EXPECT_FALSE(S::Enabled(d, IDOK));  // a partner protocol is needed
    ui.Click(d, 2183);
    EXPECT_EQ(S::Text(d, 2188), "TCP/IP");
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// The lower-case type "remote" is read as a hub. Batch mode shows box 2020 checked but disabled,
// and the switch to remote clears it. Each switch proposes a name from the type and the local
// host, and a remote name is upper-cased as typed. A blank in the name is refused without a box
// because silent mode is on.
TEST_F(Dialogs, ConfigurationDialogNamesOnATypeSwitch) {
  CHsvSettings s = HubRecord();
  s.SetField(F::HsvName, "remote_old");
  s.SetField(F::Type, "remote");  // lower case: a hub
  s.SetField(F::TcpipHost, "hubhost");
  s.SetField(F::SecurityFlag, "Y");
  vxtest::ScopedValue<BOOL> batch(g_bBatchMode, TRUE);
  vxtest::ScopedValue<BOOL> silent(g_bSilent, TRUE);
  CHsvConfigDialog dlg(s, nullptr);
  ui.OnDialog(134, [&](CDialog& d) {
    EXPECT_EQ(S::Check(d, 2013), 1);
    EXPECT_EQ(S::Text(d, 2134), "HUB_MYHOST");
    EXPECT_FALSE(S::Enabled(d, 2020));  // batch mode: shown, not offered
    EXPECT_EQ(S::Check(d, 2020), 1);
    ui.Click(d, 2014);
    EXPECT_EQ(S::Text(d, 2134), "REMOTE_MYHOST");
    EXPECT_EQ(S::Check(d, 2020), 0);
    ui.Type(d, 2134, "myhost");
    EXPECT_EQ(S::Text(d, 2134), "MYHOST");  // a remote server's name is upper case
    ui.Click(d, 2013);
    EXPECT_EQ(S::Text(d, 2134), "HUB_MYHOST");  // the host name itself is cleared on a hub
    ui.Click(d, 2014);
    ui.Type(d, 2134, "A B");
    ui.Click(d, IDOK);  // a blank in the name: refused silently
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.Type(d, 2134, "R1");
    ui.Click(d, 2100);
    ui.Click(d, 2183);
    ui.Click(d, IDOK);  // silent: no hot-standby warning
  });
  // After the change from hub to remote, the remote protocol dialog 136 opens with its hosts
  // emptied. The standby dialog 146 follows it.
  ui.OnDialog(136, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, 1088), "");  // hub to remote empties the hosts
    ui.Type(d, 1088, "primary");
    ui.Click(d, IDOK);
  });
  ui.OnDialog(146, [&](CDialog& d) {
    ui.Type(d, 1128, "sb");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(ui.MessageBoxes().size(), 0u);
  EXPECT_EQ(s.GetField(F::Type), "REMOTE");
  EXPECT_EQ(s.GetField(F::HsvName), "R1");
  EXPECT_EQ(s.GetField(F::FtoFlag), "Y");
  EXPECT_EQ(s.GetField(F::FtoRemoteProtocol1), "TCP/IP");
  EXPECT_EQ(s.GetField(F::FtoRemoteTcpipHost), "sb");  // Case "M": as typed
  EXPECT_EQ(s.GetField(F::TcpipHost), "primary");
}

// The comment line and the blank line are dropped. "P2:ip.pipe:hostc" is read like the
// blank-separated form, and P3 has no hosts. Each host is shown followed by two blanks.
TEST_F(Dialogs, PartitionFileWithCommentsOpenedEditedAndSaved) {
  vxtest::WriteFile(root.Drive() / "p.txt",
                    "# partitions\r\nP1  IP.PIPE:hosta  IP.PIPE:hostb\r\n\r\nP2:ip.pipe:hostc\r\nP3\r\n");
  CPartitionFileDialog dlg("C:\\p.txt");
  ui.OnDialog(183, [&](CDialog& d) {
    auto* list = static_cast<CListCtrl*>(S::Item(d, 1334));
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->GetItemText(0, 0), "P1");
    EXPECT_EQ(list->GetItemText(0, 1), "hosta  hostb  ");
    EXPECT_EQ(list->GetItemText(2, 1), "");
    // Edit on P3 opens the first 184 dialog, and Add opens the second. The name "new part" is
    // refused there before "P4" is accepted.
    ui.Choose(d, 1334, 2);
    ui.Click(d, 1337);  // Edit... on P3
    ui.Click(d, 1335);  // Add...
    ui.Click(d, IDOK);
  });
  ui.OnDialog(184, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Add Partition");  // no hosts filled in
    ui.Type(d, 1338, "h1   h2");
    ui.Click(d, IDOK);
  });
  ui.OnDialog(184, [&](CDialog& d) {
    ui.Type(d, 1338, "h9");
    ui.Type(d, 1340, "new part");
    ui.Click(d, IDOK);  // a blank in the name: refused
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.Type(d, 1340, "P4");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // On saving, comments are lost, names and hosts are upper-cased, each host is written as
  // IP.PIPE:host followed by two blanks, and each line ends with CRLF.
  EXPECT_EQ(vxtest::ReadFile(root.Drive() / "p.txt"),
            "P1  IP.PIPE:HOSTA  IP.PIPE:HOSTB  \r\nP2  IP.PIPE:HOSTC  \r\nP3  IP.PIPE:H1  IP.PIPE:H2  \r\n"
            "P4  IP.PIPE:H9  \r\n");
  EXPECT_EQ(ui.CountMessageBoxes(0), 1);
}

// A missing file opens an empty list with OK disabled, and Cancel creates nothing. With an empty
// path, an added partition enables OK, but writing fails with an error box and the editor stays
// open.
TEST_F(Dialogs, PartitionEditorOnAMissingFileAndAnEmptyPath) {
  CPartitionFileDialog missing("C:\\none.txt");
  ui.OnDialog(183, [&](CDialog& d) {
    EXPECT_FALSE(S::Enabled(d, IDOK));
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(missing.DoModal(), IDCANCEL);
  EXPECT_FALSE(std::filesystem::exists(root.Drive() / "none.txt"));

  CPartitionFileDialog empty("");
  ui.OnDialog(183, [&](CDialog& d) {
    ui.Click(d, 1335);
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.Click(d, IDOK);  // cannot be written: the error, the editor stays
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.Click(d, IDCANCEL);
  });
  ui.OnDialog(184, [&](CDialog& d) {
    ui.Type(d, 1338, "h");
    ui.Type(d, 1340, "P");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(empty.DoModal(), IDCANCEL);
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, "Error encountered writing file, unable to complete operation.");
}

}  // namespace
