// The agent dialogs, headless: the connection chain (protocols, primary and secondary
// server), the port rules with the agents' captions, the name dialogs, the warehouse
// proxy's database login and the application-server agent dialog.
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/headless.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "runtime/ysz/egg1.h"
#include "svcdesk/components/dialogs/add_variable_dialog.h"
#include "svcdesk/components/dialogs/agent_connection_dialogs.h"
#include "svcdesk/components/dialogs/app_server_agent_dialog.h"
#include "svcdesk/components/dialogs/database_login_dialog.h"
#include "svcdesk/components/dialogs/new_instance_dialog.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/servers/port_rules.h"
#include "tests/support/registry.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using F = CConnectionSettings;
using S = vx::headless::Session;

// Control ids of the dialog templates.
enum : int {
  // These must equal the dialog files' ids. Unnamed ones count on, so PRI2 is 1212 and LIST3 is
  // 1223. The 13xx values follow the server dialogs' enum order from IDC_IP_GROUP = 1301.
  FIREWALL = 1201, TRANSLATION = 1202, PRI1 = 1211, PRI2, PRI3, LIST1 = 1221, LIST2, LIST3,
  SECONDARY = 1230, SEC1 = 1231, SEC_LIST1 = 1241,
  IP_GROUP = 1301, IP_HOST = 1303, IP_PORT = 1305, POOL_INFO = 1306, SNA_GROUP = 1307, SNA_NETNAME = 1310,
  SNA_TPNAME = 1316, IPPIPE_GROUP = 1319, IPPIPE_HOST = 1321, IPPIPE_PORT = 1323, PARTITION = 1325,
  PARTITION_FILE = 1328, CASE_AS_TYPED = 1331, CASE_UPPER = 1332,
  VARIABLE = 1001, VALUE = 1002, NAME_LABEL = 1011, NAME = 1012, AGENT_ID = 1021, PORT = 1022,
  USER_ID = 1031, PASSWORD = 1032, REENTERED = 1033,
};
// Must equal the position of No HSV in the protocols dialog's list 1.
constexpr int kNoServerIndex = 3;

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("svcdesk") {}
  // Silence follows g_bSilent. The secondary test expects the warning box, so that flag must be
  // off there.
  BOOL IsSilent() const override { return g_bSilent; }
};

class AgentDialogs : public ::testing::Test {
 protected:
  // Both dialog files register their templates under "svcdesk", which is selected before any
  // dialog is built.
  AgentDialogs() { vx::SetResourceModule("svcdesk"); }
  // Each test gets its own root with a known computer name.
  void SetUp() override { platform::SetRootSetting(root.path(), "system", "computername", "myhost"); }
  // Runs the protocols dialog on the record with the scripts given so far.
  INT_PTR RunChain(F& s, BOOL allowNoServer = TRUE, BOOL secondary = TRUE) {
    CAgentProtocolsDialog dlg(allowNoServer, "Title", &s, FALSE, secondary, nullptr);
    return dlg.DoModal();
  }
  // Returns empty when nothing is selected, which is how a cleared duplicate shows.
  static CString ListText(CDialog& d, int id) {
    auto* list = static_cast<CComboBox*>(S::Item(d, id));
    CString text;
    if (list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
    return text;
  }

  vxtest::TestRoot root;
  TestApp app;
  S ui;
};

// Ticking the firewall forces list 1 to IP.PIPE, unticks and disables Protocol 2, and enables
// Address Translation. Unticking it disables translation again. Both flags are then stored as "N"
// and Protocol2 is emptied.
TEST_F(AgentDialogs, FirewallForcesIpPipeAndUntickingStoresNo) {
  F s;
  s.SetField(F::Protocol1, "TCP/IP");
  s.SetField(F::Protocol2, "SNA");
  ui.OnDialog(CAgentProtocolsDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Title");
    EXPECT_TRUE(S::Check(d, PRI2));
    EXPECT_FALSE(S::Enabled(d, TRANSLATION));
    ui.Click(d, FIREWALL);
    EXPECT_EQ(ListText(d, LIST1), "IP.PIPE");
    EXPECT_FALSE(S::Check(d, PRI2));
    EXPECT_FALSE(S::Enabled(d, PRI2));
    EXPECT_TRUE(S::Enabled(d, TRANSLATION));
    ui.Click(d, TRANSLATION);
    ui.Click(d, FIREWALL);  // off again
    EXPECT_FALSE(S::Enabled(d, TRANSLATION));
    ui.Click(d, IDOK);
  });
  ui.OnDialog(CAgentHsvDialog::IDD, [&](CDialog& d) {
    // An IP.PIPE host is typed so the primary dialog can close with OK.
    ui.Type(d, IPPIPE_HOST, "hub");
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(RunChain(s), IDOK);
  EXPECT_EQ(s.GetField(F::IppipeFirewallFlag), "N");
  EXPECT_EQ(s.GetField(F::IppipeTranslationFlag), "N");
  EXPECT_EQ(s.GetField(F::Protocol1), "IP.PIPE");
  EXPECT_EQ(s.GetField(F::Protocol2), "");
}

// Choosing No HSV unticks Protocol 2. The primary dialog then opens with every address group
// disabled yet OK enabled, and the record ends standalone with Protocol2 and Protocol3 absent.
TEST_F(AgentDialogs, NoHsvOpensThePrimaryDialogWithEverythingOff) {
  F s;
  s.SetField(F::Protocol1, "TCP/IP");
  s.SetField(F::Protocol2, "IP.PIPE");
  ui.OnDialog(CAgentProtocolsDialog::IDD, [&](CDialog& d) {
    ui.Choose(d, LIST1, kNoServerIndex);
    EXPECT_FALSE(S::Check(d, PRI2));
    ui.Click(d, IDOK);
  });
  ui.OnDialog(CAgentHsvDialog::IDD, [&](CDialog& d) {
    for (int id : {IP_GROUP, IP_HOST, SNA_GROUP, SNA_NETNAME, IPPIPE_GROUP, IPPIPE_HOST, PARTITION, PARTITION_FILE})
      EXPECT_FALSE(S::Enabled(d, id)) << id;
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(RunChain(s), IDOK);
  EXPECT_EQ(s.GetField(F::Standalone), "Y");
  EXPECT_EQ(s.GetField(F::Protocol1), "No HSV");
  EXPECT_FALSE(s.HasField(F::Protocol2));
  EXPECT_FALSE(s.HasField(F::Protocol3));
}

TEST_F(AgentDialogs, DuplicateProtocolsAndTheOkRule) {
  // Each step acts and then states whether OK must be enabled; its name labels any failure.
  struct Step {
    const char* name;
    void (*act)(S& ui, CDialog& d);
    bool ok;
  };
  // List items 0, 1 and 2 show TCP/IP, SNA and IP.PIPE. Ticking Protocol 2 breaks OK, choosing
  // TCP/IP there duplicates list 1, and IP.PIPE mends it. List 3 repeats the check against both
  // earlier lists.
  const Step steps[] = {
      {"Opened", [](S&, CDialog&) {}, true},
      {"SecondTicked", [](S& ui, CDialog& d) { ui.Click(d, PRI2); }, false},
      {"SameAsFirst", [](S& ui, CDialog& d) { ui.Choose(d, LIST2, 0); }, false},
      {"Different", [](S& ui, CDialog& d) { ui.Choose(d, LIST2, 2); }, true},
      {"ThirdTicked", [](S& ui, CDialog& d) { ui.Click(d, PRI3); }, false},
      {"ThirdLikeSecond", [](S& ui, CDialog& d) { ui.Choose(d, LIST3, 2); }, false},
      {"ThirdOwn", [](S& ui, CDialog& d) { ui.Choose(d, LIST3, 1); }, true},
      {"SecondaryWanted", [](S& ui, CDialog& d) { ui.Click(d, SECONDARY); }, false},
      {"SecondaryProtocol", [](S& ui, CDialog& d) { ui.Click(d, SEC1); }, true},
  };
  F s;
  s.SetField(F::Protocol1, "TCP/IP");
  ui.OnDialog(CAgentProtocolsDialog::IDD, [&](CDialog& d) {
    for (const Step& step : steps) {
      step.act(ui, d);
      EXPECT_EQ(S::Enabled(d, IDOK), step.ok) << step.name;
    }
    EXPECT_EQ(ListText(d, LIST2), "IP.PIPE");
    EXPECT_EQ(ListText(d, LIST3), "SNA");
    ui.Click(d, IDCANCEL);
  });
  // Cancelling the first dialog ends the chain with IDCANCEL, and no other dialog opens.
  EXPECT_EQ(RunChain(s), IDCANCEL);
}

TEST_F(AgentDialogs, SecondaryServerIsAskedAboutAndRunsLast) {
  F s;
  s.SetField(F::Protocol1, "TCP/IP");
  s.SetField(F::TcpipHost, "hub1");
  s.SetField(F::TcpipPort, "1918");
  s.SetField(F::Case, "U");
  ui.OnDialog(CAgentProtocolsDialog::IDD, [&](CDialog& d) {
    ui.Click(d, SECONDARY);
    ui.Click(d, SEC1);
    // The first warning is cancelled, so OK leaves the dialog open. The second is accepted and the
    // chain moves on, which is why two warnings are counted.
    ui.AnswerMessageBox(0, IDCANCEL);
    ui.Click(d, IDOK);  // the warning cancelled: still here
    ui.AnswerMessageBox(0, IDOK);
    ui.Click(d, IDOK);
  });
  ui.OnDialog(CAgentHsvDialog::IDD, [&](CDialog& d) { ui.Click(d, IDOK); });
  ui.OnDialog(CAgentSecondaryHsvDialog::IDD, [&](CDialog& d) {
    // Only TCP/IP was chosen for the secondary, so the IP.PIPE host is disabled and OK waits for a
    // host name.
    EXPECT_FALSE(S::Enabled(d, IDOK));
    EXPECT_FALSE(S::Enabled(d, IPPIPE_HOST));
    ui.Type(d, IP_HOST, "hub2");
    ui.Focus(d, SNA_TPNAME);  // leaving the field shows it upper-cased
    EXPECT_EQ(S::Text(d, IP_HOST), "HUB2");
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(RunChain(s), IDOK);
  // Zero pending scripts means each dialog of the chain did open.
  EXPECT_EQ(ui.PendingScripts(), 0u);
  EXPECT_EQ(s.GetField(F::FtoFlag), "Y");
  EXPECT_EQ(s.GetField(F::FtoProtocol1), "TCP/IP");
  EXPECT_EQ(s.GetField(F::FtoTcpipHost), "HUB2");
  // The stored case "U" also upper-cases the primary host when that dialog's exchanges run.
  EXPECT_EQ(s.GetField(F::TcpipHost), "HUB1");
  int warnings = 0;
  for (const auto& box : ui.MessageBoxes()) warnings += box.request.text == kSecondaryAdvancedText;
  EXPECT_EQ(warnings, 2);
}

TEST_F(AgentDialogs, PrimaryServerPortsCaseAndCancel) {
  F s;
  s.SetField(F::Protocol1, "TCP/IP");
  s.SetField(F::Protocol2, "IP.PIPE");
  s.SetField(F::TcpipHost, "hub1");
  s.SetField(F::IppipeHost, "hub1");
  s.SetField(F::IppipePort, "1918");
  s.SetField(F::IppipePartition, "not loaded");
  s.SetField(F::IppipePartitionFile, "C:\\p.txt");
  s.SetField(F::Case, "M");
  // Cancel restores the record as it was after opening (the first exchange normalised it).
  F opened;
  ui.OnDialog(CAgentHsvDialog::IDD, [&](CDialog& d) {
    opened = s;
    // Without translation, the partition and partition file are removed from the record on
    // opening.
    EXPECT_FALSE(s.HasField(F::IppipePartition)) << "not loaded without translation";
    EXPECT_FALSE(s.HasField(F::IppipePartitionFile)) << "not the warehouse proxy";
    ui.Type(d, IP_HOST, "changed");
    ui.Click(d, IDCANCEL);
  });
  {
    CAgentHsvDialog dlg(FALSE, "T", &s, FALSE, nullptr);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  for (uint32_t id = 0; id < F::kFieldCount; ++id) EXPECT_EQ(s.GetField(id), opened.GetField(id)) << s.ValueName(id);

  // Enter in the port field normalises without closing; OK itself closes.
  ui.OnDialog(CAgentHsvDialog::IDD, [&](CDialog& d) {
    // Enter in the port field collapses the spaces but leaves the dialog open.
    ui.Type(d, IP_PORT, "  1918   5000-5010 ");
    ui.Focus(d, IP_PORT);
    ui.PressEnter(d);
    EXPECT_EQ(S::Text(d, IP_PORT), "1918 5000-5010");
    ui.Type(d, IPPIPE_PORT, "6000-6010");
    // A pool in the IP.PIPE port is refused with a message, so OK does not close the dialog.
    ui.Click(d, IDOK);  // pools are for TCP/IP only: stays
    EXPECT_EQ(S::Text(d, IPPIPE_PORT), "6000-6010");
    ui.Type(d, IPPIPE_PORT, "1918");
    // Choosing upper case shows the host in upper case at once and stores Case "U".
    ui.Click(d, CASE_UPPER);
    EXPECT_EQ(S::Text(d, IP_HOST), "HUB1");
    ui.Click(d, IDOK);
  });
  CAgentHsvDialog dlg(FALSE, "T", &s, FALSE, nullptr);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(s.GetField(F::TcpipPort), "1918 5000-5010");
  EXPECT_EQ(s.GetField(F::Case), "U");
  bool poolMessage = false;
  for (const auto& box : ui.MessageBoxes())
    poolMessage = poolMessage || box.request.text == "Port pools can only be specified for IP protocol.";
  EXPECT_TRUE(poolMessage);
}

// With translation on and the warehouse proxy flag passed, both partition fields are enabled. A TP
// name the list does not offer is dropped from the record, keeping OK off until one is chosen.
TEST_F(AgentDialogs, TranslationEnablesThePartitionAndAStrangeTpNameIsDropped) {
  F s;
  s.SetField(F::Protocol1, "IP.PIPE");
  s.SetField(F::Protocol2, "SNA");
  s.SetField(F::IppipeHost, "h");
  s.SetField(F::IppipePort, "1918");
  s.SetField(F::IppipeTranslationFlag, "Y");
  s.SetField(F::IppipePartition, "PART");
  s.SetField(F::IppipePartitionFile, "C:\\p.txt");
  s.SetField(F::SnaNetname, "N");
  s.SetField(F::SnaLuName, "L");
  s.SetField(F::SnaLogmode, "M");
  s.SetField(F::SnaTpName, "NOT-OFFERED");
  bool partitionDialog = false;
  // Only the partition-file helper is installed; it records whether it received the stored file.
  SetAgentHelperDialogs({nullptr, [&](const CString& file, CWnd*) { partitionDialog = file == "C:\\p.txt"; }});
  ui.OnDialog(CAgentHsvDialog::IDD, [&](CDialog& d) {
    EXPECT_TRUE(S::Enabled(d, PARTITION));
    EXPECT_TRUE(S::Enabled(d, PARTITION_FILE));
    EXPECT_EQ(S::Text(d, PARTITION), "PART");
    EXPECT_FALSE(S::Enabled(d, IDOK)) << "no TP name";
    EXPECT_FALSE(s.HasField(F::SnaTpName));
    // 1329 is the Modify button, the id after PARTITION_FILE.
    ui.Click(d, 1329);  // Modify
    ui.Choose(d, SNA_TPNAME, 0);
    ui.Focus(d, IPPIPE_HOST);
    ui.Focus(d, PARTITION);  // leaving a field runs the rule
    EXPECT_TRUE(S::Enabled(d, IDOK));
    ui.Click(d, IDCANCEL);
  });
  CAgentHsvDialog dlg(FALSE, "T", &s, TRUE, nullptr);
  dlg.DoModal();
  // Clears the helpers so later tests start without them.
  SetAgentHelperDialogs({});
  EXPECT_TRUE(partitionDialog);
}

TEST_F(AgentDialogs, PortRulesWithTheAgentsCaptions) {
  const char* kNumber = "Port numbers must be positive integers less than 65535.";
  const char* kReserved =
      "Specifying a TCP/IP port number between 0 and 1024 may cause a\nconflict as these ports are reserved for "
      "well-known services.";
  // kind selects the TCP/IP or IP.PIPE rules, and ok is the expected result. A nullptr caption is
  // left unchecked. Reserved ports pass with a warning, while a pool running backwards gets the
  // same message as one too large.
  struct {
    const char* name;
    int kind;
    const char* text;
    BOOL ok;
    const char* message;
    const char* caption;
  } cases[] = {
      {"PortAndPool", kPortsTcpip, " 1918  5000-5010 ", TRUE, "", ""},
      {"ReservedPortStays", kPortsTcpip, "500", TRUE, kReserved, "Invalid Port Number"},
      {"ReservedPool", kPortsTcpip, "1000-1100", TRUE, kReserved, "Invalid Port Number"},
      {"PoolTooLarge", kPortsTcpip, "5000-7000", FALSE,
       "Port pool ranges must not exceed 1024 ports for one specified range.", "Invalid Port Pool"},
      {"PoolEndingBelowItsStart", kPortsTcpip, "6000-5000", FALSE,
       "Port pool ranges must not exceed 1024 ports for one specified range.", "Invalid Port Pool"},
      {"LetterInPort", kPortsTcpip, "19a8", FALSE, kNumber, "Invalid Port Number"},
      {"AbovePortRange", kPortsTcpip, "70000", FALSE, kNumber, "Invalid Port Number"},
      {"PoolForIpPipe", kPortsIppipe, "5000-5010", FALSE, "Port pools can only be specified for IP protocol.", nullptr},
  };
  // Each case gets its own session, so the message list holds only that case's boxes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    S s;
    CString text = c.text;
    CDialog owner;
    EXPECT_EQ(ValidatePortsAndPools(&owner, c.kind, text, FALSE, "Invalid Port Number"), c.ok);
    auto boxes = s.MessageBoxes();
    // A case with no message must leave its text normalised in place.
    if (!*c.message) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(text, "1918 5000-5010");
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, c.message);
    if (c.caption) {
      EXPECT_EQ(boxes[0].request.caption, c.caption);
    }
  }
}

// --- name dialogs -----------------------------------------------------------------------------------

TEST_F(AgentDialogs, NewInstanceNamesAreChecked) {
  // invalid adds characters to refuse, and an empty label changes the wording to Task Name.
  // Rejected names appear trimmed in the message.
  struct {
    const char* typed;
    const char* invalid;
    const char* label;
    bool accepted;
    const char* message;
  } cases[] = {
      {"Primary2", "", "Instance Name:", true, ""},
      {" Template ", "", "Instance Name:", false, "Illegal value for Instance Name: Template"},
      {"primary", " .", "Instance Name:", false, "Illegal value for Instance Name: primary"},
      {"   ", "", "", false, "Illegal value for Task Name: "},
      {"MY.TASK", "", "", false, "Illegal character used in task name: ."},
      {"a_b c", " ._", "Subsystem ID:", false, "Illegal character used in task name: _"},
      {"C:\\x", "", "", false, "Illegal character used in task name: :"},
      {"a/b", " .", "Instance Name:", false, "Illegal character used in task name: /"},
      {"sub_1", " .", "Subsystem ID:", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    S s;
    CNewInstanceDialog dlg("Agent", c.label);
    dlg.m_strInvalidChars = c.invalid;
    s.OnDialog(CNewInstanceDialog::IDD, [&](CDialog& d) {
      EXPECT_EQ(d.m_hWnd->text, "Agent");
      s.Type(d, NAME, c.typed);
      s.Click(d, IDOK);
      // A refused name leaves the dialog open, so the script must cancel it.
      if (!c.accepted) s.Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), c.accepted ? IDOK : IDCANCEL);
    auto boxes = s.MessageBoxes();
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(dlg.m_strName, c.typed);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].request.text, c.message);
    }
  }
  // A name longer than the maximum cannot be typed.
  S s;
  CNewInstanceDialog dlg("", "");
  // The edit accepts at most m_nMaxLength characters, so longer typing is cut.
  dlg.m_nMaxLength = 4;
  s.OnDialog(CNewInstanceDialog::IDD, [&](CDialog& d) {
    s.Type(d, NAME, "abcdefgh");
    EXPECT_EQ(S::Text(d, NAME), "abcd");
    s.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strName, "abcd");
}

TEST_F(AgentDialogs, AddVariableShowsTheBareName) {
  CStringArray entries;
  // Only the middle entry carries a description.
  for (const char* e : {"YRS_RAS1", "YNW_PORTS -- the ports", "OTHER"}) entries.Add(e);
  CAddVariableDialog dlg(entries);
  ui.OnDialog(CAddVariableDialog::IDD, [&](CDialog& d) {
    auto* box = static_cast<CComboBox*>(S::Item(d, VARIABLE));
    // Choosing it shows the bare name, and the list keeps three items with that name moved last.
    ui.Choose(d, VARIABLE, 1);
    EXPECT_EQ(S::Text(d, VARIABLE), "YNW_PORTS");
    ASSERT_EQ(box->GetCount(), 3);
    CString last;
    box->GetLBText(2, last);
    EXPECT_EQ(last, "YNW_PORTS");
    // An edit change refills the list with every full entry.
    ui.Notify(d, VARIABLE, CBN_EDITCHANGE);
    box->GetLBText(1, last);
    EXPECT_EQ(last, "YNW_PORTS -- the ports") << "typing brings every entry back";
    ui.Type(d, VALUE, "(2 135 1918)");
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strVariable, "YNW_PORTS");
  EXPECT_EQ(dlg.m_strValue, "(2 135 1918)");
}

TEST_F(AgentDialogs, AppServerAgentIdAndPort) {
  // focus is the control expected to hold the focus after a refusal.
  struct {
    const char* id;
    const char* port;
    bool accepted;
    const char* message;
    int focus;
  } cases[] = {
      {"Primary1", "65535", true, "", 0},
      {"", "1", false, "The Agent ID cannot be blank.", AGENT_ID},
      {"primary", "1", false, "The Agent ID contains at least one illegal character.", AGENT_ID},
      {"my agent", "1", false, "The Agent ID contains at least one illegal character.", AGENT_ID},
      {"..\\up", "1", false, "The Agent ID contains at least one illegal character.", AGENT_ID},
      {"a", "", false, "The JVMProfilingPort cannot be blank.", PORT},
      {"a", "-1", false, "The JVMProfilingPort must be a positive integer less than 65535.", PORT},
      {"a", "12a", false, "The JVMProfilingPort must be a positive integer less than 65535.", PORT},
      {"a", "65536", false, "The JVMProfilingPort must be a positive integer between 0 and 65535.", PORT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.id) + "/" + c.port);
    S s;
    CAppServerAgentDialog dlg;
    // Space and dot are refused in the agent id.
    dlg.m_strIllegalChars = " .";
    s.OnDialog(CAppServerAgentDialog::IDD, [&](CDialog& d) {
      // The port field starts at 65535.
      EXPECT_EQ(S::Text(d, PORT), "65535");
      s.Type(d, AGENT_ID, c.id);
      s.Type(d, PORT, c.port);
      s.Click(d, IDOK);
      if (!c.accepted) {
        EXPECT_EQ(S::FocusId(), c.focus);
        s.Click(d, IDCANCEL);
      }
    });
    EXPECT_EQ(dlg.DoModal(), c.accepted ? IDOK : IDCANCEL);
    auto boxes = s.MessageBoxes();
    if (c.accepted) {
      EXPECT_EQ(dlg.m_strAgentId, c.id);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].request.text, c.message);
    }
  }
}

// --- the warehouse proxy's database login --------------------------------------------------------

class LoginDialog : public AgentDialogs {
 protected:
  // The library is copied only when it was built; tests that need it skip otherwise.
  void SetUp() override {
    AgentDialogs::SetUp();
    install = root.Drive() / "wp";
    fs::create_directories(install);
    if (fs::exists(YSZBASE_PATH)) fs::copy_file(YSZBASE_PATH, install / "libyszbase.so");
  }
  bool HaveLibrary() const { return fs::exists(install / "libyszbase.so"); }
  // A NUL is appended so the scramble covers it, and c_str() then cuts the result at its first
  // NUL.
  static std::string Scrambled(const char* clear) {
    std::string text = clear;
    text.push_back('\0');
    EGG1_Scramble(text.data(), int(text.size()), 1);
    return text.c_str();
  }
  fs::path install;
  // Guards the working directory, which the login dialog changes while it is open.
  CCurrentDirectoryGuard back;
};

TEST_F(LoginDialog, ChecksInOrderWithTheFocusOnTheField) {
  if (!HaveLibrary()) GTEST_SKIP() << "libyszbase.so is not built";
  // The checks run in field order. Each failure shows one message and moves the focus to the field
  // at fault.
  struct {
    const char* user;
    const char* password;
    const char* reentered;
    const char* message;
    int focus;
  } cases[] = {
      {"", "p", "p", "Please provide a user ID.", USER_ID},
      {"u", "", "p", "Please provide a password.", PASSWORD},
      {"u", "p", "", "Please re-enter password for verification.", REENTERED},
      {"u", "p", "q", "The two passwords do not match.  Please re-enter one or both", REENTERED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    S s;
    CDatabaseLoginDialog dlg("C:\\wp", "350");
    s.OnDialog(CDatabaseLoginDialog::IDD, [&](CDialog& d) {
      // The user id starts at the default login.
      EXPECT_EQ(S::Text(d, USER_ID), "Pewter");
      s.Type(d, USER_ID, c.user);
      s.Type(d, PASSWORD, c.password);
      s.Type(d, REENTERED, c.reentered);
      s.Click(d, IDOK);
      EXPECT_EQ(S::FocusId(), c.focus);
      s.Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    auto boxes = s.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].request.text, c.message);
  }
  // Accepted: both texts handed back scrambled, the folder restored.
  CString cwd = GetCurrentDirectoryPath();
  S s;
  CDatabaseLoginDialog dlg("C:\\wp", "350");
  s.OnDialog(CDatabaseLoginDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(GetCurrentDirectoryPath(), "C:\\wp");
    s.Click(d, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strScrambledUserId, Scrambled("Pewter").c_str());
  EXPECT_EQ(dlg.m_strScrambledPassword, Scrambled("Pewter").c_str());
  EXPECT_NE(dlg.m_strScrambledPassword, "Pewter");
  EXPECT_EQ(GetCurrentDirectoryPath(), cwd);
}

TEST_F(LoginDialog, AStoredPasswordShowsAndMustBeTypedAgain) {
  if (!HaveLibrary()) GTEST_SKIP() << "libyszbase.so is not built";
  // Stored values come from the Environment key and show unscrambled. The re-enter field still
  // holds the default, so the first OK reports a mismatch.
  ASSERT_TRUE(vxtest::SetRegistryStrings("SOFTWARE\\Varnix\\YWP\\Ver350\\Primary\\Environment",
                                         {{"ODBCUSERID", Scrambled("dbuser")}, {"ODBCPASSWORD", Scrambled("stored")}}));
  CDatabaseLoginDialog dlg("C:\\wp", "350");
  ui.OnDialog(CDatabaseLoginDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, USER_ID), "dbuser");
    EXPECT_EQ(S::Text(d, PASSWORD), "stored");
    EXPECT_EQ(S::Text(d, REENTERED), "Pewter");
    EXPECT_EQ(static_cast<CEdit*>(S::Item(d, PASSWORD))->GetPasswordChar() != 0, true) << "masked";
    ui.Click(d, IDOK);
    ui.Type(d, REENTERED, "stored");
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strScrambledPassword, Scrambled("stored").c_str());
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].request.text, "The two passwords do not match.  Please re-enter one or both");
}

TEST_F(LoginDialog, WithoutTheLibraryOnlyCancelLeaves) {
  // Without the library, OK reports Encoding failed and the dialog stays open.
  fs::remove(install / "libyszbase.so");
  CDatabaseLoginDialog dlg("C:\\wp", "350");
  ui.OnDialog(CDatabaseLoginDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, PASSWORD), "Pewter");
    ui.Click(d, IDOK);
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].request.text, "Encoding failed");
}

TEST_F(LoginDialog, TheDefaultLoginIsASetting) {
  // DefaultLogin reads warehouse/dblogin from the root settings.
  platform::SetRootSetting(root.path(), "warehouse", "dblogin", "Other");
  EXPECT_EQ(CDatabaseLoginDialog::DefaultLogin(), "Other");
}

}  // namespace
