// The portal server's interface definitions, headless: the keys of its environment file
// read and written back, the URLs of each row, the edit checks, Delete, Copy URL, and the
// close box against Cancel.
#include <gtest/gtest.h>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/servers/vpqs_interfaces_dialog.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using S = vx::headless::Session;
using C = CVpqsInterfacesDialog;

// Must equal the dialog's control IDs: Add is 2402, after the help list 2400 and the interface
// list 2401, and the edit fields start at 2420.
enum : int { kAdd = 2402, kEdit, kDelete, kCopyUrl1, kCopyUrl2, kName = 2420, kHost, kPort, kProxyHost, kProxyPort };

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("svcdesk") {}
};

class Interfaces : public ::testing::Test {
 protected:
  // Selects the module under which the dialog file registers its strings and templates.
  Interfaces() { vx::SetResourceModule("svcdesk"); }
  void SetUp() override {
    // The URL checks expect this computer name back as "MYHOST".
    platform::SetRootSetting(root.path(), "system", "computername", "myhost");
    portal.SetEnvFilePath("C:\\Varnix\\VPQS\\yplenv");
    // This is the folder that the env file path names, and WriteEnv and ReadEnv reach the file
    // through the test root's drive.
    std::filesystem::create_directories(root.Drive() / "varnix" / "vpqs");
    // The writer leaves its copy "tmpenv" in the current folder.
    SetCurrentDirectoryPath("C:\\Varnix\\VPQS");
  }
  void WriteEnv(const std::string& text) { vxtest::WriteFile(root.Drive() / "varnix" / "vpqs" / "yplenv", text); }
  std::string ReadEnv() { return vxtest::ReadFile(root.Drive() / "varnix" / "vpqs" / "yplenv"); }
  // Gathers column c of every row, top to bottom, so whole columns can be compared.
  static std::vector<std::string> Column(CListCtrl& l, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < l.GetItemCount(); ++r) out.push_back(std::string(l.GetItemText(r, c)));
    return out;
  }

  // Members are built in declaration order and destroyed in reverse, so the test root exists
  // before the folder guard, the app and the session.
  vxtest::TestRoot root;
  CCurrentDirectoryGuard folder;
  TestApp app;
  // Built without a service handle; the tests set only its env file path.
  CAgentObject portal{static_cast<CServiceHandle*>(nullptr)};
  S ui;
};

TEST_F(Interfaces, CommaListReadAndWrittenBackWithUrls) {
  WriteEnv(
      "YRS_RAS1=ERROR\r\n"
      "YPL_INTERFACES=alpha,vpqs beta\r\n"
      "YPL_INTERFACE_alpha_HOST=ahost\r\n"
      "YPL_INTERFACE_alpha_PORT=15002\r\n"
      "YPL_INTERFACE_beta_HOST=bhost\r\n"
      "YPL_INTERFACE_beta_PROXY_HOST=proxy=1\r\n"
      "YPL_INTERFACE_beta_PROXY_PORT=8080\r\n"
      "OTHER=1\r\n");
  C dlg(&portal);
  ui.OnDialog(213, [&](CDialog& d) {
    CListCtrl& l = static_cast<C&>(d).List();
    // Both separators are accepted, and the default name is moved to the front.
    EXPECT_EQ(Column(l, C::kName), (std::vector<std::string>{"vpqs", "alpha", "beta"}));
    // Split at the first "=": the proxy host keeps its own "=".
    EXPECT_EQ(l.GetItemText(2, C::kProxyHost), "proxy=1");
    EXPECT_EQ(l.GetItemText(0, C::kUrl1), "http://MYHOST:1920///vpq/client");
    EXPECT_EQ(l.GetItemText(0, C::kUrl2), "http://MYHOST");
    // Alpha was first when it was inserted, and keeps those forms.
    EXPECT_EQ(l.GetItemText(1, C::kUrl1), "http://ahost:1920///vpq/client");
    // Rows other than 0 never get URL 1, so beta's stays empty.
    EXPECT_EQ(l.GetItemText(2, C::kUrl1), "");
    EXPECT_EQ(l.GetItemText(2, C::kUrl2), "http://proxy=1/?ior=beta.ior");
    // Copy URL 2 of the third row; Delete of the default row is refused.
    ui.Choose(d, 2401, 2);
    ui.Click(d, kCopyUrl2);
    OpenClipboard(nullptr);
    EXPECT_STREQ(static_cast<const char*>(GetClipboardData(CF_OEMTEXT)), "http://proxy=1/?ior=beta.ior");
    CloseClipboard();
    ui.Choose(d, 2401, 0);
    ui.Click(d, kDelete);
    EXPECT_EQ(ui.CountMessageBoxes(IDS_VPQS_DEFAULT_NOT_DELETED), 1);
    EXPECT_EQ(l.GetItemCount(), 3);
    d.SendMessage(WM_CLOSE);  // the close box writes as OK does
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The comma list comes back blank-separated, other keys keep their places, and only non-empty
  // fields have keys.
  EXPECT_EQ(ReadEnv(),
            "YRS_RAS1=ERROR\r\n"
            "YPL_INTERFACES=vpqs alpha beta\r\n"
            "YPL_INTERFACE_alpha_HOST=ahost\r\n"
            "YPL_INTERFACE_alpha_PORT=15002\r\n"
            "YPL_INTERFACE_beta_HOST=bhost\r\n"
            "YPL_INTERFACE_beta_PROXY_HOST=proxy=1\r\n"
            "YPL_INTERFACE_beta_PROXY_PORT=8080\r\n"
            "OTHER=1\r\n");
}

TEST_F(Interfaces, DefaultRowAndCancelWritesNothing) {
  WriteEnv("OTHER=1\r\n");
  C dlg(&portal);
  ui.OnDialog(213, [&](CDialog& d) {
    CListCtrl& l = static_cast<C&>(d).List();
    // With no names key there is just the default row, with port 15001.
    EXPECT_EQ(Column(l, C::kName), (std::vector<std::string>{"vpqs"}));
    EXPECT_EQ(l.GetItemText(0, C::kPort), "15001");
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(ReadEnv(), "OTHER=1\r\n");
  // OK on a file without the keys appends them.
  C again(&portal);
  ui.OnDialog(213, [&](CDialog& d) { ui.Click(d, IDOK); });
  EXPECT_EQ(again.DoModal(), IDOK);
  EXPECT_EQ(ReadEnv(), "OTHER=1\r\nYPL_INTERFACES=vpqs\r\nYPL_INTERFACE_vpqs_PORT=15001\r\n");
}

// One Add or Edit attempt; message is the ID the checks must show.
struct EditCase {
  const char* name;
  bool edit;  // Edit of row 1 (alpha), else Add
  const char *newName, *host, *port, *proxyHost, *proxyPort;
  UINT message;  // 0: accepted
};

TEST_F(Interfaces, EditChecks) {
  // Each case starts from vpqs plus alpha at ahost:15002. Typing AHOST shows that the clash key
  // ignores case, and both edit cases pass because the edited row is left out of the clash map.
  const EditCase cases[] = {
      {"blank_name", false, "  ", "h", "1", "", "", IDS_VPQS_NAME_BLANK},
      {"name_with_comma", false, "a,b", "h", "1", "", "", IDS_VPQS_NAME_BLANKS_COMMAS},
      {"host_and_port_taken", false, "gamma", "AHOST", "15002", "", "", IDS_VPQS_HOST_PORT_UNIQUE},
      {"proxy_port_without_port", false, "gamma", "g", "", "", "81", IDS_VPQS_PORT_FOR_PROXY},
      {"port_alone", false, "gamma", "", "15003", "", "", 0},
      {"edit_unchanged", true, "alpha", "ahost", "15002", "", "", 0},
      {"rename_keeping_host_and_port", true, "delta", "ahost", "15002", "", "", 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewriting the file for each case keeps one case from affecting the next.
    WriteEnv("YPL_INTERFACES=vpqs alpha\r\nYPL_INTERFACE_alpha_HOST=ahost\r\nYPL_INTERFACE_alpha_PORT=15002\r\n");
    S session;
    C dlg(&portal);
    session.OnDialog(213, [&](CDialog& d) {
      CListCtrl& l = static_cast<C&>(d).List();
      // The edit dialog's handler is set before the click that opens it.
      session.OnDialog(214, [&](CDialog& e) {
        session.Type(e, kName, c.newName);
        session.Type(e, kHost, c.host);
        session.Type(e, kPort, c.port);
        session.Type(e, kProxyHost, c.proxyHost);
        session.Type(e, kProxyPort, c.proxyPort);
        session.Click(e, IDOK);
        // A refused entry keeps the edit dialog open, so it is closed with Cancel.
        if (c.message) {
          EXPECT_FALSE(e.m_hWnd->endModal);
          session.Click(e, IDCANCEL);
        }
      });
      if (c.edit) session.Choose(d, 2401, 1);
      session.Click(d, c.edit ? kEdit : kAdd);
      // Two rows remain after a refusal or an edit, and three after an accepted Add, which appends
      // at row 2.
      EXPECT_EQ(l.GetItemCount(), c.message || c.edit ? 2 : 3);
      if (!c.message) { EXPECT_EQ(l.GetItemText(c.edit ? 1 : 2, C::kName), CString(c.newName).Trim()); }
      session.Click(d, IDCANCEL);
    });
    dlg.DoModal();
    // Accepted cases pass 0 and expect no message counted.
    EXPECT_EQ(session.CountMessageBoxes(c.message), c.message ? 1 : 0);
  }
}

TEST_F(Interfaces, AllBehindAProxyAsksFirst) {
  WriteEnv("YPL_INTERFACES=vpqs\r\nYPL_INTERFACE_vpqs_PORT=15001\r\nYPL_INTERFACE_vpqs_PROXY_HOST=p\r\n");
  std::string before = ReadEnv();
  C dlg(&portal);
  ui.OnDialog(213, [&](CDialog& d) {
    // Answering No to the proxy question keeps the dialog open and the file unchanged.
    ui.AnswerMessageBox(IDS_VPQS_ALL_THROUGH_PROXY, IDNO);
    ui.Click(d, IDOK);
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(ReadEnv(), before);
  // A file that cannot be read back is reported and keeps the dialog open.
  portal.SetEnvFilePath("C:\\Varnix\\VPQS\\gone\\yplenv");
  C lost(&portal);
  ui.OnDialog(213, [&](CDialog& d) {
    ui.Click(d, IDOK);
    EXPECT_FALSE(d.m_hWnd->endModal);
    ui.Click(d, IDCANCEL);
  });
  lost.DoModal();
  EXPECT_EQ(ui.CountMessageBoxes(IDS_VPQS_INTERFACES_NOT_WRITTEN), 1);
}

}  // namespace
