// The SOAP server hubs file and its editor, headless: a file read back and rewritten byte
// for byte, the reader's statuses, well-formed output, the tree operations and the hub
// specification checks.
#include <expat.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/servers/soap_hubs_dialog.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using S = vx::headless::Session;

// These are the control IDs the tests drive. The first group is on the hubs editor (IDD 197); the
// group from kProtocol on is on the hub specification dialog (IDD 200).
enum : int {
  kTree = 2326, kAddHub = 2332, kAddUser = 2335, kClearTree = 2344, kUserName = 2354, kQuery = 2355,
  kUpdate = 2356, kDeleteItem = 2368,
  kProtocol = 2343, kAlias = 2345, kHost = 2346, kPort = 2347, kNetId = 2337, kLuName = 2339, kLogMode = 2341,
  kTpName = 2352,
};

// The dialogs run under an application object named "svcdesk", and each fixture holds one.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("svcdesk") {}
};

// The editor without a main view: no management server on the list.
class Editor : public CSoapHubsDialog {
 public:
  Editor() : CSoapHubsDialog(nullptr) {}
};

// One IP hub with both user lists and one SNA hub without Access, laid out exactly as the writers
// emit them, with CRLF line ends and none after the last tag, so the rewritten file must equal it
// byte for byte.
const char kBothKinds[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<?xml-stylesheet type=\"text/xsl\" href=\"hubdef.xsl\" ?>\r\n"
    "\r\n"
    "<ENTERPRISE>\r\n"
    "\r\n"
    "<HUB>\r\n"
    "<HSV_Name>ip:hub1[1918]</HSV_Name>\r\n"
    "<Service_Name>SOAP</Service_Name>\r\n"
    "<Alias>SOAP</Alias>\r\n"
    "<Access>\r\n"
    "   <Query>\r\n"
    "      <User>amy</User>\r\n"
    "      <User>bob</User>\r\n"
    "   </Query>\r\n"
    "   <Update>\r\n"
    "      <User>sysadmin</User>\r\n"
    "   </Update>\r\n"
    "</Access>\r\n"
    "</HUB>\r\n"
    "\r\n"
    "<HUB>\r\n"
    "<HSV_Name>sna:NET1.LU1.VRXVXDCS.YVNMSNAP.QAUTOMON[135]</HSV_Name>\r\n"
    "<Service_Name>mvs</Service_Name>\r\n"
    "<Alias>mvs</Alias>\r\n"
    "</HUB>\r\n"
    "\r\n"
    "</ENTERPRISE>";

class Hubs : public ::testing::Test {
 protected:
  // Resources are looked up under "svcdesk", the module name the registrars use.
  Hubs() { vx::SetResourceModule("svcdesk"); }
  void SetUp() override {
    // Only bin and hsv are created here. The html folder is named but not created: tests that need
    // a file there create it, and otherwise the editor's OK must create it.
    std::filesystem::create_directories(root.Drive() / "varnix" / "bin");
    std::filesystem::create_directories(root.Drive() / "varnix" / "hsv");
    html = root.Drive() / "varnix" / "hsv" / "html";
    // The install folders are found from this program path. With the test root standing for C:,
    // the hubs file resolves to html under it. TearDown resets the override.
    SetProgramPathOverride("C:\\Varnix\\BIN\\svcdesk.exe");
  }
  void TearDown() override { SetProgramPathOverride(CString()); }

  // Returns the texts of the item's direct children, in tree order.
  std::vector<std::string> Children(CTreeCtrl& t, HTREEITEM item) {
    std::vector<std::string> out;
    for (HTREEITEM c = t.GetChildItem(item); c; c = t.GetNextSiblingItem(c)) out.push_back(std::string(t.GetItemText(c)));
    return out;
  }
  // Returns the first direct child with exactly this text, or null.
  HTREEITEM Child(CTreeCtrl& t, HTREEITEM item, const char* text) {
    for (HTREEITEM c = t.GetChildItem(item); c; c = t.GetNextSiblingItem(c))
      if (t.GetItemText(c) == text) return c;
    return nullptr;
  }

  vxtest::TestRoot root;
  std::filesystem::path html;
  TestApp app;
  S ui;
};

TEST_F(Hubs, FileReadsBackAndRewritesByteForByte) {
  std::filesystem::create_directories(html);
  vxtest::WriteFile(html / "yjpxhubs.xml", kBothKinds);
  Editor dlg;
  // The handler drives the editor once it is shown, and DoModal returns after the handler clicks
  // OK.
  ui.OnDialog(197, [&](CDialog& d) {
    auto& e = static_cast<Editor&>(d);
    CTreeCtrl& t = e.Tree();
    HTREEITEM root = t.GetRootItem();
    // Hubs appear as "host[port]" or as the SNA names with [135], in file order.
    EXPECT_EQ(Children(t, root), (std::vector<std::string>{"hub1[1918]", "NET1.LU1.VRXVXDCS.YVNMSNAP.QAUTOMON[135]"}));
    HTREEITEM hub = Child(t, root, "hub1[1918]");
    // An IP hub's description items come as Protocol, Alias, Service Name, Access, unlike the
    // file, which puts Service_Name before Alias.
    EXPECT_EQ(Children(t, hub), (std::vector<std::string>{"Protocol:ip", "Alias:SOAP", "Service Name:SOAP", "Access"}));
    HTREEITEM access = Child(t, hub, "Access");
    EXPECT_EQ(Children(t, Child(t, access, "Query")), (std::vector<std::string>{"amy", "bob"}));
    HTREEITEM sna = Child(t, root, "NET1.LU1.VRXVXDCS.YVNMSNAP.QAUTOMON[135]");
    // An SNA hub's names hang under its Protocol item, and the TP name keeps its dot.
    EXPECT_EQ(Children(t, Child(t, sna, "Protocol:sna")),
              (std::vector<std::string>{"Network ID:NET1", "Logical Unit:LU1", "Log Mode:VRXVXDCS",
                                        "TP Name:YVNMSNAP.QAUTOMON"}));
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Reading and then OK rewrite the same bytes. The backup equals kBothKinds too, which here is
  // both the old and the new text.
  EXPECT_EQ(vxtest::ReadFile(html / "yjpxhubs.xml"), kBothKinds);
  EXPECT_EQ(vxtest::ReadFile(html / "yjpxhubs.backup"), kBothKinds);
}

struct ReadCase {
  const char* name;
  const char* text;
  int status;
  int hubs;  // how many the reader handed out
};

TEST(HubsFileReader, StatusesOfSmallFiles) {
  // text_on_its_own_line fails at "SOAP</Alias>", which starts with text. hub_still_open and
  // hub_without_address end OK with no hub handed out. The unterminated_tag lines have no '>' and
  // open nothing. In after_closing_ignored, closing HSV_Name drops " junk <Alias>", so </HUB>
  // closes a hub that has an address. Two opening tags of HUB or of Access with no closing tag
  // between them give kHubsBadGrammar.
  const ReadCase cases[] = {
      {"declaration_only", "<?xml version=\"1.0\"?>\n", kHubsReadOk, 0},
      {"one_hub", "<HUB>\n<HSV_Name>ip:h[1918]</HSV_Name>\n</HUB>\n", kHubsReadOk, 1},
      {"text_on_its_own_line", "<HUB>\n<Alias>\nSOAP</Alias>\n", kHubsNotATag, 0},
      {"hub_opened_twice", "<HUB>\n<HUB>\n", kHubsBadGrammar, 0},
      {"user_outside_lists", "<HUB>\n<User>amy</User>\n", kHubsBadGrammar, 0},
      {"hub_without_address", "<HUB>\n<Alias>x</Alias>\n</HUB>\n", kHubsReadOk, 0},
      {"hub_still_open", "<HUB>\n<HSV_Name>ip:h[1]</HSV_Name>\n", kHubsReadOk, 0},
      {"address_without_port", "<HUB>\n<HSV_Name>ip:h</HSV_Name>\n", kHubsBadGrammar, 0},
      {"tag_without_end", "<HUB>\n<Access>text without end\n</Access>\n</HUB>\n", kHubsReadOk, 0},
      {"unterminated_tag", "<HUB\n<ENTERPRISE\n", kHubsReadOk, 0},
      {"after_closing_ignored", "<HUB>\n<HSV_Name>ip:h[1]</HSV_Name> junk <Alias>\n</HUB>\n", kHubsReadOk, 1},
      {"blank_led_closing_lost", "<HUB>\n<Access>\n<Access>\n", kHubsBadGrammar, 0},
  };
  vxtest::TestRoot root;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::WriteFile(root.Drive() / "hubs.xml", c.text);
    int hubs = 0;
    // ++hubs > 0 is true for these counts, so the callback never stops the reading.
    CHubsFileReader reader([&](const SoapHub&) { return ++hubs > 0; });
    EXPECT_EQ(reader.ReadFile("C:\\hubs.xml"), c.status);
    EXPECT_EQ(hubs, c.hubs);
  }
  CHubsFileReader reader([](const SoapHub&) { return true; });
  // An empty path fails before any file is opened; a missing file gives kHubsCannotOpen.
  EXPECT_EQ(reader.ReadFile(""), kHubsNoPath);
  EXPECT_EQ(reader.ReadFile("C:\\missing.xml"), kHubsCannotOpen);
}

TEST_F(Hubs, WrittenFilesAreWellFormedAndReadBack) {
  Editor dlg;
  ui.OnDialog(197, [&](CDialog& d) {
    ui.OnDialog(200, [&](CDialog& s) {
      // No protocol is chosen, so the default one is used, and it takes a host and port.
      ui.Type(s, kAlias, "a<b & \"c\"");
      ui.Type(s, kHost, "host&1");
      ui.Type(s, kPort, "1918");
      ui.Click(s, IDOK);
    });
    ui.Click(d, kAddHub);
    // The user name "<amy>" is added under Update.
    ui.Type(d, kUserName, "<amy>");
    ui.Click(d, kUpdate);
    ui.Click(d, kAddUser);
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  std::string text = vxtest::ReadFile(html / "yjpxhubs.xml");
  XML_Parser parser = XML_ParserCreate(nullptr);
  // expat must parse the whole file as well-formed XML, which holds only if every value was
  // escaped.
  EXPECT_EQ(XML_Parse(parser, text.data(), int(text.size()), 1), XML_STATUS_OK) << XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  std::vector<SoapHub> read;
  CHubsFileReader reader([&](const SoapHub& h) {
    read.push_back(h);
    return true;
  });
  // This is the same file as html / "yjpxhubs.xml", by its path under the test root's C:.
  EXPECT_EQ(reader.ReadFile("C:\\Varnix\\HSV\\html\\yjpxhubs.xml"), kHubsReadOk);
  ASSERT_EQ(read.size(), 1u);
  // The reader hands back the texts as typed, with the entities turned back.
  EXPECT_EQ(read[0].address, "host&1");
  EXPECT_EQ(read[0].alias, "a<b & \"c\"");
  ASSERT_EQ(read[0].update.size(), 1u);
  EXPECT_EQ(read[0].update[0], "<amy>");
}

TEST_F(Hubs, EditorOperationsOnTheTree) {
  Editor dlg;
  ui.OnDialog(197, [&](CDialog& d) {
    auto& e = static_cast<Editor&>(d);
    CTreeCtrl& t = e.Tree();
    HTREEITEM root = t.GetRootItem();
    // The tree's root item is HUBS before any hub is added.
    EXPECT_EQ(t.GetItemText(root), "HUBS");
    // Add User on the root without hubs opens the hub specification.
    ui.ChooseTreeItem(d, kTree, root);
    ui.OnDialog(200, [&](CDialog& s) {
      // The specification dialog opens with these log mode and TP name defaults, the host controls
      // on and the SNA ones off.
      EXPECT_EQ(S::Text(s, kLogMode), "VRXVXDCS");
      EXPECT_EQ(S::Text(s, kTpName), "SNASOCKETS");
      EXPECT_TRUE(S::Enabled(s, kHost));
      EXPECT_FALSE(S::Enabled(s, kNetId));
      ui.Type(s, kAlias, "one");
      ui.Type(s, kHost, "hubhost");
      ui.Type(s, kPort, "1918");
      ui.Click(s, IDOK);
    });
    // OnDialog 200 was set before the click, so Add User on the empty root runs the specification
    // and adds hubhost[1918].
    ui.Click(d, kAddUser);
    HTREEITEM hub = Child(t, root, "hubhost[1918]");
    ASSERT_NE(hub, nullptr);
    // With hubs, Add User on the root asks for a hub.
    ui.ChooseTreeItem(d, kTree, root);
    ui.Click(d, kAddUser);
    EXPECT_EQ(ui.CountMessageBoxes(IDS_HUB_SELECT_FOR_USER), 1);
    // A user from a description item goes to its hub; Update first, then Query not again.
    ui.ChooseTreeItem(d, kTree, Child(t, hub, "Alias:one"));
    ui.Type(d, kUserName, "amy");
    ui.Click(d, kUpdate);
    ui.Click(d, kAddUser);
    ui.Click(d, kQuery);
    ui.Click(d, kAddUser);
    ui.Type(d, kUserName, "bob");
    ui.Click(d, kAddUser);
    ui.Click(d, kAddUser);  // listed already: nothing changes
    HTREEITEM access = Child(t, hub, "Access");
    ASSERT_NE(access, nullptr);
    // Access's children are in the order their lists first got a user. Each list holds one name,
    // with amy only under Update.
    EXPECT_EQ(Children(t, access), (std::vector<std::string>{"Update", "Query"}));
    EXPECT_EQ(Children(t, Child(t, access, "Query")), (std::vector<std::string>{"bob"}));
    EXPECT_EQ(Children(t, Child(t, access, "Update")), (std::vector<std::string>{"amy"}));
    // Delete on a description item does nothing; a right click on it shows no menu.
    HTREEITEM protocol = Child(t, hub, "Protocol:ip");
    ui.ChooseTreeItem(d, kTree, protocol);
    ui.KeyDown(d, kTree, VK_DELETE);
    // The hub still has four children: the description item wasn't deleted.
    EXPECT_EQ(Children(t, hub).size(), 4u);
    // The popup's Delete on a user item.
    RECT r{};
    t.Expand(Child(t, access, "Update"), TVE_EXPAND);
    HTREEITEM amy = Child(t, Child(t, access, "Update"), "amy");
    ASSERT_TRUE(t.GetItemRect(amy, &r, TRUE));
    // The command is chosen before the right click that shows the popup. The click point lies
    // inside amy's text, so the click selects amy.
    ui.ChoosePopupCommand(ID_HUB_DELETE_ITEM);
    ui.RightClick(d, kTree, CPoint(r.left + 2, r.top + 2));
    EXPECT_TRUE(Children(t, Child(t, access, "Update")).empty());
    ASSERT_TRUE(t.GetItemRect(protocol, &r, TRUE));
    ui.RightClick(d, kTree, CPoint(r.left + 2, r.top + 2));
    EXPECT_EQ(t.GetSelectedItem(), protocol);
    // Right-clicking the protocol item selects it but shows no popup; only the first popup was
    // ever shown.
    EXPECT_EQ(ui.PopupsShown().size(), 1u);
    // The same hub again, in another case: replaced on Yes, with empty access lists.
    ui.OnDialog(200, [&](CDialog& s) {
      ui.Type(s, kAlias, "two");
      ui.Type(s, kHost, "HUBHOST");
      ui.Type(s, kPort, "1918");
      ui.Click(s, IDOK);
    });
    // The answer is set before Add Hub asks. The host is matched without regard to case.
    ui.AnswerMessageBox(IDS_HUB_REPLACE, IDYES);
    ui.Click(d, kAddHub);
    // The replacement keeps the new case and has three children, one fewer than the hub with users
    // had.
    EXPECT_EQ(Children(t, root), (std::vector<std::string>{"HUBHOST[1918]"}));
    EXPECT_EQ(Children(t, Child(t, root, "HUBHOST[1918]")).size(), 3u);
    // Delete on the root clears every hub.
    ui.ChooseTreeItem(d, kTree, root);
    ui.Click(d, kDeleteItem);
    EXPECT_TRUE(Children(t, root).empty());
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(vxtest::ReadFile(html / "yjpxhubs.xml"), "");  // an empty tree: an empty file
}

struct SpecCase {
  const char* name;
  int protocol;  // -1: none chosen
  const char* alias;
  const char* host;
  const char* port;
  const char* netId;
  const char* luName;
  const char* logMode;
  UINT message;  // 0: accepted
};

TEST_F(Hubs, HubSpecificationChecksInOrder) {
  // Each case fills only the fields it needs and expects the first failing check. no_alias leaves
  // host and port empty yet reports the alias, so the alias is checked before them. no_protocol
  // reports the transport although everything else is filled. Ports 99 and 65536 fail, as does one
  // with letters; port 100 passes.
  const SpecCase cases[] = {
      {"no_protocol", -1, "a", "h", "1918", "", "", "M", IDS_HUB_NO_TRANSPORT},
      {"no_alias", 0, "", "", "", "", "", "M", IDS_HUB_NO_ALIAS},
      {"no_host", 1, "a", "", "1918", "", "", "M", IDS_HUB_NO_HOST},
      {"port_99", 0, "a", "h", "99", "", "", "M", IDS_HUB_BAD_PORT},
      {"port_65536", 0, "a", "h", "65536", "", "", "M", IDS_HUB_BAD_PORT},
      {"port_with_letters", 0, "a", "h", "1918abc", "", "", "M", IDS_HUB_BAD_PORT},
      {"port_100", 0, "a", "h", "100", "", "", "M", 0},
      {"sna_no_network_id", 2, "a", "", "", "", "LU", "M", IDS_HUB_NO_NETWORK_ID},
      {"sna_no_lu", 2, "a", "", "", "N", "", "M", IDS_HUB_NO_LU_NAME},
      {"sna_no_log_mode", 2, "a", "", "", "N", "L", "", IDS_HUB_NO_LOG_MODE},
      {"sna_complete", 2, "a", "", "", "N", "L", "M", 0},
  };
  for (const SpecCase& c : cases) {
    SCOPED_TRACE(c.name);
    S session;
    CHubSpecDialog spec("HUB", "HUB_MYHOST");
    session.OnDialog(200, [&](CDialog& s) {
      // -1 clears the protocol list's selection.
      if (c.protocol >= 0) session.Choose(s, kProtocol, c.protocol);
      else static_cast<CComboBox*>(S::Item(s, kProtocol))->SetCurSel(-1);
      session.Type(s, kAlias, c.alias);
      // Protocols 0 and 1 take a host and port; protocol 2 disables the host and takes the SNA
      // names.
      if (c.protocol < 2) {
        session.Type(s, kHost, c.host);
        session.Type(s, kPort, c.port);
      } else {
        EXPECT_FALSE(S::Enabled(s, kHost));
        session.Type(s, kNetId, c.netId);
        session.Type(s, kLuName, c.luName);
        session.Type(s, kLogMode, c.logMode);
      }
      session.Click(s, IDOK);
      if (c.message) {
        // A failing check keeps the dialog open, and a bad port also clears the port box; Cancel
        // then ends the dialog.
        EXPECT_FALSE(s.m_hWnd->endModal);
        if (c.message == IDS_HUB_BAD_PORT) { EXPECT_EQ(S::Text(s, kPort), ""); }
        session.Click(s, IDCANCEL);
      }
    });
    EXPECT_EQ(spec.DoModal(), c.message ? IDCANCEL : IDOK);
    auto boxes = session.MessageBoxes();
    if (c.message) {
      // There must be exactly one message box, the expected one; an accepted case shows none.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(session.CountMessageBoxes(c.message), 1);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

TEST_F(Hubs, LocalServerNameLocksTheAlias) {
  // With the server name HUB_MYHOST, the host myhost fills the alias with SOAP and disables it.
  // Any other host enables the alias again but leaves its text.
  CHubSpecDialog spec("HUB", "HUB_MYHOST");
  ui.OnDialog(200, [&](CDialog& s) {
    ui.Type(s, kHost, "myhost");
    EXPECT_EQ(S::Text(s, kAlias), "SOAP");
    EXPECT_FALSE(S::Enabled(s, kAlias));
    ui.Type(s, kHost, "other");
    EXPECT_TRUE(S::Enabled(s, kAlias));
    EXPECT_EQ(S::Text(s, kAlias), "SOAP");
    ui.Click(s, IDCANCEL);
  });
  spec.DoModal();
}

}  // namespace
