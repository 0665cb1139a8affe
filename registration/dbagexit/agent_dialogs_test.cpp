/*
 * Drives both dialogs headlessly. Each scenario registers a script with OnDialog for a dialog id
 * before the modal call that opens it, then checks list contents, button states, message boxes and
 * what ended up in the config. The fixture files two Oracle records, "orcl" and "TEST", into a
 * server list and points the configure dialog at that list and at a fresh config. It also keeps
 * DBAGEXIT_DEFAULT_LOGIN out of the environment, so the default login is the shipped "pewter". The
 * final test checks that dialog and string resources are unregistered when their registrar is
 * destroyed.
 */
#include "registration/dbagexit/agent_dialogs.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/headless.h"
#include "registration/dbagexit/scramble.h"
#include "tests/support/scoped.h"

namespace {

using S = vx::headless::Session;

// Configure-dialog ids, which must match the library's enum.
enum : int { kMonitored = 1000, kAdd = 1001, kNew = 1002, kRemove = 1003, kAvailable = 1005, kEdit = 1006 };
// Properties-dialog ids. 1005 and 1006 repeat the configure values because each dialog has its own
// template.
enum : int { kName = 1004, kLogin = 1005, kPassword = 1006, kVersion = 1007, kHome = 1008, kErrorLog = 1009 };

CString Unscrambled(const CMonitoredServer& m) {
  const char* p = UnscramblePassword(m.GetPassword(), static_cast<const char*>(m.GetLogin()),
                                     static_cast<const char*>(m.GetName()), nullptr);
  // Gives a marker string for null, so a failed unscramble shows in the comparison instead of
  // building a CString from null.
  return p ? CString(p) : CString("<null>");
}

std::vector<CString> Lines(CWnd& d, int id) {
  // Reads lines in display order, which is sorted because both lists use LBS_SORT.
  auto* list = static_cast<CListBox*>(S::Item(d, id));
  std::vector<CString> out;
  for (int i = 0; i < list->GetCount(); ++i) {
    CString s;
    list->GetText(i, s);
    out.push_back(s);
  }
  return out;
}

class AgentDialogs : public ::testing::Test {
 protected:
  AgentDialogs() {
    vx::SetResourceModule(kDbAgentResourceModule);
    for (const char* sid : {"orcl", "TEST"}) {
      auto* r = new COracleServerRec(sid);
      r->SetServerName(sid);
      r->SetHome("C:\\ora");
      r->SetVersion("9.2");
      r->SetErrorLog(CString("C:\\ora\\") + sid + ".log");
      servers.Add(r, kDbKindOracle);
    }
    dlg.m_kind = kDbKindOracle;
    dlg.m_servers = &servers;
    dlg.m_config = &config;
  }
  // Selects `line` of the available list and moves it over; `props` runs in the properties dialog.
  void AddLine(CDialog& d, int line, std::function<void(CDialog&)> props) {
    // Registered before the click, because Add opens the properties dialog modally from inside the
    // click.
    ui.OnDialog(CDbServerPropertiesDialog::IDD, std::move(props));
    ui.Focus(d, kAvailable);
    ui.Choose(d, kAvailable, line);
    ui.Click(d, kAdd);
  }
  // Unsets the variable for every test, so DefaultDbLogin falls back to "pewter".
  vxtest::ScopedEnv noDefault{"DBAGEXIT_DEFAULT_LOGIN", nullptr};
  S ui;
  CDbServerList servers{""};
  CDbAgentConfig config;
  CConfigureDbAgentsDialog dlg;
};

TEST_F(AgentDialogs, AddTakesTheRecordAndItsLoginData) {
  ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(Lines(d, kAvailable), (std::vector<CString>{"orcl", "TEST"}));
    // Remove starts enabled because records of the kind exist, even though nothing is monitored
    // yet.
    EXPECT_TRUE(S::Enabled(d, kRemove));
    // 1007 is the Verify button, which the template marks hidden.
    EXPECT_FALSE(S::Visible(d, 1007));
    AddLine(d, 0, [&](CDialog& p) {  // orcl
      EXPECT_EQ(S::Text(p, kName), "orcl");
      // Both fields show the default because InitFromRecord leaves login and password empty.
      EXPECT_EQ(S::Text(p, kLogin), "pewter");
      EXPECT_EQ(S::Text(p, kPassword), "pewter");
      EXPECT_EQ(S::Text(p, kHome), "C:\\ora");
      EXPECT_EQ(S::Text(p, kErrorLog), "C:\\ora\\orcl.log");
      ui.Type(p, kLogin, "system");
      ui.Type(p, kPassword, "manager");
      ui.Click(p, IDOK);
    });
    EXPECT_EQ(Lines(d, kAvailable), (std::vector<CString>{"TEST"}));
    EXPECT_EQ(Lines(d, kMonitored), (std::vector<CString>{"orcl"}));
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(config.GetMonitoredCount(kDbKindOracle), 1);
  CMonitoredServer* m = config.GetMonitoredAt(0, kDbKindOracle);
  EXPECT_EQ(m->GetLogin(), "system");
  // A stored password is the scrambled form, whose length is kScrambledDigits.
  EXPECT_EQ(m->GetPassword().GetLength(), int(kScrambledDigits));
  EXPECT_EQ(Unscrambled(*m), "manager");
  EXPECT_EQ(m->GetKind(), kDbKindOracle);
  // Login and password were typed, so neither default warning appears.
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST_F(AgentDialogs, CancelAfterAddRestoresBothLists) {
  ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
    AddLine(d, 0, [&](CDialog& p) { ui.Click(p, IDCANCEL); });
    EXPECT_EQ(Lines(d, kAvailable), (std::vector<CString>{"orcl", "TEST"}));
    EXPECT_TRUE(Lines(d, kMonitored).empty());
    EXPECT_FALSE(S::Enabled(d, kRemove));
    EXPECT_FALSE(S::Enabled(d, kEdit));
    EXPECT_TRUE(S::Enabled(d, kAdd));
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(config.GetMonitoredCount(kDbKindOracle), 0);
}

// The pre-added entry copies the record's name, service, log, home and version, which are exactly
// the fields FindMonitored compares. OnAdd therefore returns before opening any dialog; an empty
// Unscripted list confirms that no unscripted dialog appeared.
TEST_F(AgentDialogs, AnAlreadyMonitoredServerOpensNoDialog) {
  auto* m = new CMonitoredServer;
  m->InitFromRecord(*servers.GetAt(0, kDbKindOracle));
  config.AddMonitored(m, kDbKindOracle);
  ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
    ui.Focus(d, kAvailable);
    ui.Choose(d, kAvailable, 0);  // orcl, the first record
    ui.Click(d, kAdd);
    EXPECT_TRUE(Lines(d, kMonitored).empty());
    ui.Click(d, IDOK);
  });
  dlg.DoModal();
  EXPECT_EQ(config.GetMonitoredCount(kDbKindOracle), 1);
  EXPECT_EQ(ui.Unscripted(), (std::vector<UINT>{}));
}

TEST_F(AgentDialogs, RemoveGivesTheRecordBackOnce) {
  ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
    AddLine(d, 1, [&](CDialog& p) { ui.Click(p, IDOK); });  // TEST
    ui.Focus(d, kMonitored);
    // Focusing the monitored list disables Add and enables Edit.
    EXPECT_FALSE(S::Enabled(d, kAdd));
    EXPECT_TRUE(S::Enabled(d, kEdit));
    ui.Choose(d, kMonitored, 0);
    ui.Click(d, kRemove);
    // The record comes back once, found by the entry's kind and name.
    EXPECT_EQ(Lines(d, kAvailable), (std::vector<CString>{"orcl", "TEST"}));
    EXPECT_TRUE(Lines(d, kMonitored).empty());
    ui.Click(d, IDOK);
  });
  dlg.DoModal();
  EXPECT_EQ(config.GetMonitoredCount(kDbKindOracle), 0);
}

TEST_F(AgentDialogs, NewWithEmptyFieldsWarnsAndUsesTheDefault) {
  ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
    ui.OnDialog(CDbServerPropertiesDialog::IDD, [&](CDialog& p) {
      EXPECT_EQ(S::Text(p, kName), "New_Server");
      ui.Type(p, kLogin, "");
      ui.Type(p, kPassword, "");
      ui.Click(p, IDOK);
    });
    ui.Click(d, kNew);
    EXPECT_EQ(Lines(d, kMonitored), (std::vector<CString>{"New_Server"}));
    ui.Click(d, IDOK);
  });
  dlg.DoModal();
  auto boxes = ui.MessageBoxes();
  // The order is login warning, then password warning, matching OnOK's steps.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].request.text, "No Login ID entered, using default login ID");
  EXPECT_EQ(boxes[1].request.text, "No Password entered, using default password");
  CMonitoredServer* m = config.GetMonitoredAt(0, kDbKindOracle);
  ASSERT_NE(m, nullptr);
  // An entry made by New keeps the default kind, even though it is filed under the Oracle slot.
  EXPECT_EQ(m->GetKind(), kMonitoredNewKind);
  EXPECT_EQ(m->GetLogin(), "pewter");
  EXPECT_EQ(Unscrambled(*m), "pewter");
}

TEST_F(AgentDialogs, TheDefaultLoginIsASetting) {
  vxtest::ScopedEnv setting("DBAGEXIT_DEFAULT_LOGIN", "dbmon");
  CDbServerPropertiesDialog props;
  ui.OnDialog(CDbServerPropertiesDialog::IDD, [&](CDialog& p) {
    EXPECT_EQ(S::Text(p, kLogin), "dbmon");
    ui.Click(p, IDOK);
  });
  props.m_serverName = "db1";
  ASSERT_EQ(props.DoModal(), IDOK);
  // The password also took the default, "dbmon", and was scrambled with login "dbmon" and server
  // "db1".
  EXPECT_STREQ(UnscramblePassword(props.m_password, "dbmon", "db1", nullptr), "dbmon");
}

TEST_F(AgentDialogs, EditRescramblesAndARenameUpdatesTheLine) {
  ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
    AddLine(d, 0, [&](CDialog& p) {
      ui.Type(p, kPassword, "tiger");
      ui.Click(p, IDOK);
    });
    CString first = config.GetMonitoredAt(0, kDbKindOracle)->GetPassword();
    ui.OnDialog(CDbServerPropertiesDialog::IDD, [&](CDialog& p) {
      EXPECT_EQ(S::Text(p, kPassword), "tiger");
      ui.Type(p, kName, "orcl2");
      ui.Click(p, IDOK);
    });
    ui.Focus(d, kMonitored);
    ui.Choose(d, kMonitored, 0);
    // A double-click on the monitored list runs OnEdit, like the Edit button.
    ui.DoubleClick(d, kMonitored);
    EXPECT_EQ(Lines(d, kMonitored), (std::vector<CString>{"orcl2"}));
    CMonitoredServer* m = config.GetMonitoredAt(0, kDbKindOracle);
    EXPECT_EQ(m->GetName(), "orcl2");
    EXPECT_EQ(Unscrambled(*m), "tiger");
    // The scramble key includes the server name, so the same password gives new text after the
    // rename.
    EXPECT_NE(m->GetPassword(), first);  // keyed with the new name
    ui.Click(d, IDOK);
  });
  dlg.DoModal();
}

TEST_F(AgentDialogs, EditOfAnUnreadablePasswordKeepsItUnlessOneIsTyped) {
  // Text of the scrambled length that the expectations treat as failing to unscramble, so Edit
  // shows it as an empty field.
  const CString garbled(std::string(kScrambledDigits, 'A').c_str());
  // The empty case must keep the garbled text unchanged; the typed case must replace it with
  // "fresh" scrambled under "sa" and "db1".
  for (const char* typed : {"", "fresh"}) {
    CDbAgentConfig cfg;
    CConfigureDbAgentsDialog d2;
    d2.m_kind = kDbKindOracle;
    d2.m_servers = &servers;
    d2.m_config = &cfg;
    ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
      ui.OnDialog(CDbServerPropertiesDialog::IDD, [&](CDialog& p) {
        ui.Type(p, kName, "db1");
        ui.Type(p, kLogin, "sa");
        ui.Click(p, IDOK);
      });
      ui.Click(d, kNew);
      cfg.GetMonitoredAt(0, kDbKindOracle)->SetPassword(garbled);
      ui.OnDialog(CDbServerPropertiesDialog::IDD, [&](CDialog& p) {
        EXPECT_EQ(S::Text(p, kPassword), "");
        ui.Type(p, kPassword, typed);
        ui.Click(p, IDOK);
      });
      ui.Focus(d, kMonitored);
      ui.Choose(d, kMonitored, 0);
      ui.Click(d, kEdit);
      ui.Click(d, IDOK);
    });
    d2.DoModal();
    // Both scripted properties dialogs must have run.
    EXPECT_EQ(ui.PendingScripts(), 0u);
    CMonitoredServer* m = cfg.GetMonitoredAt(0, kDbKindOracle);
    ASSERT_NE(m, nullptr);
    if (*typed) EXPECT_STREQ(UnscramblePassword(m->GetPassword(), "sa", "db1", nullptr), "fresh");
    else EXPECT_EQ(m->GetPassword(), garbled);
  }
}

TEST_F(AgentDialogs, UnsafeFieldsAreRefused) {
  struct Case { const char* name; int field; const char* text; };
  // Covers the name rule (slash, "..", empty) and one shell character for each of login, home and
  // error log.
  for (auto c : {Case{"slash in name", kName, "a/b"}, Case{"dots in name", kName, "a..b"},
                 Case{"empty name", kName, ""}, Case{"ampersand in login", kLogin, "a&b"},
                 Case{"percent in home", kHome, "C:\\%x%"}, Case{"pipe in error log", kErrorLog, "a|b"}}) {
    // A separate session per case, so each case's message box count starts at zero.
    S s;
    CDbServerPropertiesDialog props;
    props.m_serverName = "db1";
    s.OnDialog(CDbServerPropertiesDialog::IDD, [&](CDialog& p) {
      s.Type(p, c.field, c.text);
      s.Click(p, IDOK);  // refused: the dialog stays open
      EXPECT_EQ(s.MessageBoxes().size(), 1u) << c.name;
      s.Click(p, IDCANCEL);
    });
    // A refused OK never closes the dialog; only the scripted Cancel does.
    EXPECT_EQ(props.DoModal(), IDCANCEL) << c.name;
  }
}

// With no records of the kind, Remove stays disabled even when the monitored list has focus, and
// New still adds.
TEST_F(AgentDialogs, WithNoServersOnlyNewAdds) {
  CDbServerList none("");
  dlg.m_servers = &none;
  ui.OnDialog(CConfigureDbAgentsDialog::IDD, [&](CDialog& d) {
    EXPECT_TRUE(Lines(d, kAvailable).empty());
    EXPECT_FALSE(S::Enabled(d, kRemove));
    ui.Focus(d, kMonitored);
    EXPECT_FALSE(S::Enabled(d, kRemove));
    ui.OnDialog(CDbServerPropertiesDialog::IDD, [&](CDialog& p) { ui.Click(p, IDOK); });
    ui.Click(d, kNew);
    EXPECT_EQ(Lines(d, kMonitored).size(), 1u);
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(config.GetMonitoredCount(kDbKindOracle), 1);
}

TEST(DbAgentResources, LeaveWithTheirRegistrar) {
  // Uses ids of its own so that dropping this registrar cannot touch the library's templates.
  auto registrar = std::make_unique<vx::ResourceRegistrar>(
      "dbagexit-unloaded", std::vector<vx::StringEntry>{{64001, "gone"}},
      std::vector<vx::DialogTemplate>{{64002, "Gone", {{vx::Ctl::PushButton, IDOK, "OK"}}}});
  EXPECT_STREQ(vx::FindString(64001), "gone");
  ASSERT_NE(vx::FindDialog(64002), nullptr);
  registrar.reset();
  EXPECT_EQ(vx::FindString(64001), nullptr);
  EXPECT_EQ(vx::FindDialog(64002), nullptr);
  // The library's static registrar is unaffected by another registrar's destruction.
  EXPECT_NE(vx::FindDialog(CConfigureDbAgentsDialog::IDD), nullptr);  // the library's own stay
}

}  // namespace
