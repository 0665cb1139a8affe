// The portal clients' dialogs, headless: the browser-client dialog with its release rules,
// checks, page choice and OK writes; the parameter editor; the Java application's instance
// dialog and its product-environment dialog.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/components/client_dialogs/app_instance_dialog.h"
#include "svcdesk/components/client_dialogs/browser_client_dialog.h"
#include "svcdesk/components/client_dialogs/parm_edit_dialog.h"
#include "svcdesk/components/client_dialogs/product_environment_dialog.h"
#include "svcdesk/components/client_dialogs/variable_edit_dialog.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/dialogs/add_variable_dialog.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/core/current_dir.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using S = vx::headless::Session;
using B = CBrowserClientDialog;
using A = CAppInstanceDialog;

// Builds a page with the given PARAM lines ahead of two cache lines. The cache lines alone make
// every such page pass the browse check.
std::string Page(const std::string& params) {
  return "<HTML>\r\n<APPLET CODE=\"vpq.Client\">\r\n" + params +
         "<PARAM NAME=CACHE_ARCHIVE VALUE=\"aaa.jar\">\r\n<PARAM NAME=CACHE_VERSION VALUE=\"1.0\">\r\n</APPLET>\r\n</HTML>\r\n";
}

// Each test gets a fresh root with a BRW folder, its classes folder, a jar descriptor and the Java
// parameter file. The guard restores the current directory.
class ClientDialogs : public ::testing::Test {
 protected:
  ClientDialogs() {
    vx::SetResourceModule("svcdesk");
    // Files written here are the ones the code under test opens as C:\\BRW\\..., as Client shows.
    dir = root.Drive() / "BRW";
    fs::create_directories(dir / "classes");
    // Gives aaa.jar version 1.5, which the jar list and the rewritten CACHE_VERSION are expected
    // to show.
    Write("classes/aaa.inf", "aaa.jar 1.5\r\n");
    // A pipe-separated file with a header row. http.proxyHost is an own-field parameter, so the
    // browser dialog lists only the other two.
    Write("yxn.txt", "Name|Type|Default|Description\r\nynb.trace.level|s|ERROR|Trace level\r\n"
                     "http.proxyHost|s|none|Proxy\r\nvpq.autologon|s|Y|Log on at once\r\n");
  }
  void Write(const std::string& name, const std::string& text) { vxtest::WriteFile(dir / name, text); }
  std::string Read(const std::string& name) const { return vxtest::ReadFile(dir / name); }
  // Writes launch.html with `params`, plus an ini naming the release, that page and the parameter
  // file, then opens a client on the ini.
  std::unique_ptr<CClientObject> Client(const std::string& release, const std::string& params) {
    Write("launch.html", Page(params));
    Write("yxnapp.ini", "[Identity]\r\nVrxTask=YXN\r\nVrxProd=YXN\r\nYcqVers=" + release +
                            "\r\n\r\n[HTML File]\r\nlaunch.html\r\n\r\n[Java Parameter File]\r\nyxn.txt\r\n");
    return std::make_unique<CClientObject>("C:\\BRW\\yxnapp.ini");
  }
  // Casts the headless control with that ID to a list control.
  static CListCtrl* List(CDialog& d, int id) { return static_cast<CListCtrl*>(S::Item(d, id)); }
  // Counts message boxes with exactly this text, so a test can check that a message appeared once.
  int CountText(const char* text) const {
    int n = 0;
    for (const auto& m : ui.MessageBoxes()) n += m.request.text == text;
    return n;
  }

  // Members are built in declaration order: root first, then the directory guard and the session,
  // and they are destroyed in reverse.
  vxtest::TestRoot root;
  CCurrentDirectoryGuard back;
  S ui;
  fs::path dir;
};

// Release V195 is expected to hide the server block and write no ORBagentPort.
TEST_F(ClientDialogs, NewReleaseHidesTheServerAndWritesNoPort) {
  auto client = Client("V195", "<PARAM NAME=\"vpq.autologon\" VALUE=\"N\">\r\n");
  ui.OnDialog(B::IDD, [&](CDialog& d) {
    for (int id : {B::IDC_HOST, B::IDC_PORT, B::IDC_SERVER_GROUP}) EXPECT_FALSE(S::Visible(d, id)) << id;
    // No proxy port is stored, so the default 80 shows. No proxy host is stored either, so the
    // proxy fields start disabled.
    EXPECT_EQ(S::Text(d, B::IDC_PROXY_PORT), "80");
    EXPECT_FALSE(S::Enabled(d, B::IDC_PROXY_HOST));
    CListCtrl* parms = List(d, B::IDC_PARM_LIST);
    ASSERT_EQ(parms->GetItemCount(), 2);  // http.proxyHost has a field of its own
    // ynb.trace.level has no page value, so its default shows without "*".
    EXPECT_EQ(parms->GetItemText(0, kParmColValue), "ERROR");  // the default: not in use
    EXPECT_EQ(parms->GetItemText(1, kParmColInUse), "*");
    EXPECT_EQ(parms->GetItemText(1, kParmColValue), "N");
    CListCtrl* jars = List(d, B::IDC_JAR_LIST);
    ASSERT_EQ(jars->GetItemCount(), 1);
    // Column 1 is the version column for this release; 1.5 comes from classes/aaa.inf.
    EXPECT_EQ(jars->GetItemText(0, 1), "1.5");
    // This handler runs when Configure below opens the dialog, and clicking OK ends it.
    ui.Click(d, IDOK);
  });
  ASSERT_TRUE(client->Configure());
  std::string page = Read("launch.html");
  EXPECT_EQ(page.find("ORBagentPort"), std::string::npos) << page;
  EXPECT_NE(page.find("<PARAM NAME=\"vpq.autologon\" VALUE=\"N\">"), std::string::npos) << page;
  EXPECT_NE(page.find("CACHE_ARCHIVE VALUE=\"aaa.jar\""), std::string::npos) << page;
  // The cache version on the page goes from 1.0 to the descriptor's 1.5.
  EXPECT_NE(page.find("CACHE_VERSION VALUE=\"1.5\""), std::string::npos) << page;
  // The client records the page by its full path.
  EXPECT_NE(Read("yxnapp.ini").find("[HTML File]\r\nC:\\BRW\\launch.html\r\n\r\n"), std::string::npos);
}

// A stored port of 0 acts like no port: both fields show their defaults.
TEST_F(ClientDialogs, StoredZeroPortsShowTheDefaultsAndOkChecksInOrder) {
  auto client = Client("V194", "<PARAM NAME=\"ORBagentPort\" VALUE=\"0\">\r\n<PARAM NAME=\"http.proxyPort\" VALUE=\"0\">\r\n");
  ui.OnDialog(B::IDD, [&](CDialog& d) {
    EXPECT_TRUE(S::Visible(d, B::IDC_PORT));
    EXPECT_EQ(S::Text(d, B::IDC_PORT), "14000");
    EXPECT_EQ(S::Text(d, B::IDC_PROXY_PORT), "80");
    // Each OK below stops at the next check in turn: empty host, then empty proxy host once the
    // proxy is on, then empty launch URL.
    ui.Type(d, B::IDC_HOST, "");
    ui.Click(d, B::IDC_PROXY);
    ui.Click(d, IDOK);
    EXPECT_EQ(CountText("Invalid host name specified"), 1);
    EXPECT_EQ(S::FocusId(), B::IDC_HOST);
    ui.Type(d, B::IDC_HOST, "server1");
    ui.Click(d, IDOK);
    EXPECT_EQ(CountText("Invalid HTTP Proxy Server host name specified"), 1);
    EXPECT_EQ(S::FocusId(), B::IDC_PROXY_HOST);
    ui.Type(d, B::IDC_PROXY_HOST, "gate");
    // The launch URL field is read-only, so its text is set directly.
    d.SetDlgItemText(B::IDC_LAUNCH_URL, "");
    ui.Click(d, IDOK);
    EXPECT_EQ(CountText("Please enter a launch URL"), 1);
    EXPECT_EQ(S::FocusId(), B::IDC_LAUNCH_URL);
    d.SetDlgItemText(B::IDC_LAUNCH_URL, "http://x/");
    // V194 shows the port field, so this value is written and read back as the server port.
    ui.Type(d, B::IDC_PORT, "15555");
    ui.Click(d, IDOK);
  });
  ASSERT_TRUE(client->Configure());
  EXPECT_EQ(client->GetServerPort(), "15555");
  EXPECT_EQ(client->GetProxyHost(), "gate");
  EXPECT_EQ(client->GetLaunchUrl(), "http://x/");
  std::string page = Read("launch.html");
  // The proxy port kept its default 80, which is written now that the proxy is on.
  EXPECT_NE(page.find("<PARAM NAME=\"http.proxyPort\" VALUE=\"80\">"), std::string::npos) << page;
}

// Covers a double click with no row chosen, a refused and an accepted browse, and editing a row in
// the parameter editor.
TEST_F(ClientDialogs, PageChoiceAndParameterEditing) {
  auto client = Client("V196", "");
  Write("plain.html", "<HTML></HTML>\r\n");
  Write("other.html", Page("<PARAM NAME=\"ynb.trace.level\" VALUE=\"ALL\">\r\n"));
  ui.OnDialog(B::IDD, [&](CDialog& d) {
    ui.DoubleClick(d, B::IDC_PARM_LIST);  // nothing selected
    EXPECT_EQ(ui.CountMessageBoxes(IDS_DOUBLE_CLICK_PARM), 1);

    // The file dialog answers with a page that has no PARAM line, so it is refused and the combo
    // keeps launch.html.
    ui.AnswerFileDialog("C:\\BRW\\plain.html");
    ui.Click(d, B::IDC_BROWSE);
    EXPECT_EQ(CountText("C:\\BRW\\plain.html is not a valid VarnixNet Portal Browser html file"), 1);
    EXPECT_EQ(S::Text(d, B::IDC_PAGE), "C:\\BRW\\launch.html");

    ui.AnswerFileDialog("C:\\BRW\\other.html");
    ui.Click(d, B::IDC_BROWSE);
    EXPECT_EQ(S::Text(d, B::IDC_PAGE), "C:\\BRW\\other.html");
    CListCtrl* parms = List(d, B::IDC_PARM_LIST);
    // other.html sets ynb.trace.level to ALL, so row 0 is in use; the file parameters carried over
    // from the first page.
    ASSERT_EQ(parms->GetItemText(0, kParmColInUse), "*");
    EXPECT_EQ(parms->GetItemText(0, kParmColValue), "ALL");

    // Row 1 is vpq.autologon, which other.html leaves unset, so the editor opens with In Use
    // cleared.
    ui.Choose(d, B::IDC_PARM_LIST, 1);
    // Registered before the double click below that opens the editor.
    ui.OnDialog(CParmEditDialog::IDD, [&](CDialog& e) {
      EXPECT_EQ(e.m_hWnd->text, "Edit VarnixNet Portal Browser Parm");
      EXPECT_EQ(S::Text(e, CParmEditDialog::IDC_PARM), "vpq.autologon");
      EXPECT_EQ(S::Check(e, CParmEditDialog::IDC_IN_USE), 0);
      // An empty value is refused, focus returns to the value field and the editor stays open.
      ui.Type(e, CParmEditDialog::IDC_VALUE, "");
      ui.Click(e, IDOK);  // an empty value is refused
      EXPECT_EQ(S::FocusId(), CParmEditDialog::IDC_VALUE);
      // The quote is expected to reach the page escaped as &quot;.
      ui.Type(e, CParmEditDialog::IDC_VALUE, "Q\"");
      ui.Click(e, CParmEditDialog::IDC_IN_USE);
      ui.Click(e, IDOK);
    });
    ui.DoubleClick(d, B::IDC_PARM_LIST);
    EXPECT_EQ(CountText("Please enter a valid value."), 1);
    EXPECT_EQ(parms->GetItemText(1, kParmColInUse), "*");
    ui.Click(d, IDOK);
  });
  ASSERT_TRUE(client->Configure());
  EXPECT_EQ(client->GetHtmlPagePath(), "C:\\BRW\\other.html");
  std::string page = Read("other.html");
  EXPECT_NE(page.find("<PARAM NAME=\"vpq.autologon\" VALUE=\"Q&quot;\">"), std::string::npos) << page;
  // Only the page chosen on OK is rewritten.
  EXPECT_EQ(Read("launch.html"), Page(""));  // the first page stays as it was
  // The chosen page heads the section, and the previous page follows.
  EXPECT_NE(Read("yxnapp.ini").find("[HTML File]\r\nC:\\BRW\\other.html\r\nC:\\BRW\\launch.html\r\n"),
            std::string::npos);
}

// Sets up three jars with descriptors for two of them, a V194 Java application, and the parallel
// arrays the instance dialog receives: two file parameters and three current properties.
class AppDialogs : public ClientDialogs {
 protected:
  AppDialogs() {
    for (const char* f : {"aaa.jar", "bbb.jar", "ccc.jar"}) Write(f, "jar");
    Write("aaa.inf", "aaa.jar 1.0\r\n");
    Write("bbb.inf", "bbb.jar 2.0\r\n");
    Write("yxwapp.ini", "[Identity]\r\nVrxTask=Java_YXW\r\nVrxProd=YXW\r\nYcqVers=V194\r\n");
    app = std::make_unique<CJavaAppObject>("C:\\BRW\\yxwapp.ini", FALSE);
    parmNames.Add("my.prop");
    parmDefaults.Add("dflt");
    parmDescriptions.Add("Mine");
    parmNames.Add("ORBagentPort");
    parmDefaults.Add("");
    parmDescriptions.Add("");
    names.Add("ORBagentAddr");
    values.Add("host1");
    names.Add("http.proxyHost");
    values.Add("gate");
    names.Add("my.prop");
    values.Add("v1");
  }
  // Runs the instance dialog on the fixture's arrays. names, values, add and remove carry its
  // results back.
  INT_PTR Run(int release) {
    CAppInstanceDialog dlg("", "", parmNames, parmDefaults, parmDescriptions, names, values, add, remove, release,
                           app.get());
    return dlg.DoModal();
  }
  // Exact, case-sensitive lookup that returns -1 when the name is absent.
  static INT_PTR Find(const CStringArray& list, const char* name) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
      if (list[i] == name) return i;
    return -1;
  }

  std::unique_ptr<CJavaAppObject> app;
  CStringArray parmNames, parmDefaults, parmDescriptions, names, values, add, remove;
};

TEST_F(AppDialogs, InstanceDialogChecksAndWrites) {
  ui.OnDialog(A::IDD, [&](CDialog& d) {
    // For release 194 the instance field is hidden and the port shows its default.
    EXPECT_FALSE(S::Visible(d, A::IDC_INSTANCE));
    EXPECT_TRUE(S::Visible(d, A::IDC_PORT));
    EXPECT_EQ(S::Text(d, A::IDC_PORT), "14000");
    EXPECT_EQ(S::Text(d, A::IDC_HOST), "host1");
    EXPECT_EQ(S::Check(d, A::IDC_PROXY), 1);
    CListCtrl* jars = List(d, A::IDC_JAR_LIST);
    ASSERT_EQ(jars->GetItemCount(), 2);  // ccc.jar has no descriptor
    CListCtrl* parms = List(d, A::IDC_PARM_LIST);
    ASSERT_EQ(parms->GetItemCount(), 1);  // ORBagentPort has its field
    // Emptying the proxy host with the proxy on makes OK refuse and focus that field.
    ui.Type(d, A::IDC_PROXY_HOST, "");
    ui.Click(d, IDOK);
    EXPECT_EQ(ui.CountMessageBoxes(IDS_INVALID_PROXY_HOST), 1);
    EXPECT_EQ(S::FocusId(), A::IDC_PROXY_HOST);
    ui.Click(d, A::IDC_PROXY);  // cleared: both proxy properties go
    ui.Choose(d, A::IDC_PARM_LIST, 0);
    ui.OnDialog(CParmEditDialog::IDD, [&](CDialog& e) {
      ui.Click(e, CParmEditDialog::IDC_IN_USE);  // no longer in use
      ui.Click(e, IDOK);
    });
    ui.DoubleClick(d, A::IDC_PARM_LIST);
    ui.Click(d, IDOK);
  });
  // The release is passed here as a plain number.
  ASSERT_EQ(Run(194), IDOK);
  EXPECT_EQ(Find(names, "http.proxyHost"), -1);
  EXPECT_EQ(Find(names, "http.proxyPort"), -1);
  EXPECT_EQ(Find(names, "my.prop"), -1);
  EXPECT_EQ(Find(names, "ORBagentPort"), -1);  // not there, not added
  // add is expected to receive two entries, the first being aaa.
  ASSERT_EQ(add.GetSize(), 2);
  EXPECT_EQ(add[0], "aaa");
  EXPECT_EQ(remove.GetSize(), 0);
}

// The host shown for release 195 comes from vpq.http.url.host, and the port field is hidden.
TEST_F(AppDialogs, NewReleaseTakesTheHostFromTheUrlProperty) {
  names.Add("vpq.http.url.host");
  values.Add("urlhost");
  ui.OnDialog(A::IDD, [&](CDialog& d) {
    EXPECT_FALSE(S::Visible(d, A::IDC_PORT));
    EXPECT_EQ(S::Text(d, A::IDC_HOST), "urlhost");
    // 70000 is expected to be refused with the invalid proxy port message; 8080 then passes.
    ui.Type(d, A::IDC_PROXY_PORT, "70000");
    ui.Click(d, IDOK);
    EXPECT_EQ(ui.CountMessageBoxes(IDS_INVALID_PROXY_PORT), 1);
    ui.Type(d, A::IDC_PROXY_PORT, "8080");
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(Run(195), IDOK);
  EXPECT_EQ(values[Find(names, "http.proxyPort")], "8080");
}

// The stored description "  first" is expected to show as "first".
TEST_F(AppDialogs, ProductEnvironmentAddsEditsAndRemoves) {
  CStringArray descNames, descs, props, vals;
  descNames.Add("a.b");
  descs.Add("  first");
  descNames.Add("c.d");
  descs.Add("second");
  props.Add("a.b");
  vals.Add("1");
  using P = CProductEnvironmentDialog;
  ui.OnDialog(P::IDD, [&](CDialog& d) {
    CListCtrl* list = List(d, P::IDC_LIST);
    EXPECT_EQ(list->GetItemText(0, 2), "first");
    EXPECT_FALSE(S::Enabled(d, P::IDC_EDIT));
    ui.OnDialog(CAddVariableDialog::IDD, [&](CDialog& a) {
      // Two handlers wait for the add dialog, and the single Add click below uses both. A.B is
      // refused as already present against a.b, then c.d with value 2 is added and shows its
      // description.
      ui.Type(a, 1001, "A.B");
      ui.Click(a, IDOK);
    });
    ui.OnDialog(CAddVariableDialog::IDD, [&](CDialog& a) {
      ui.Type(a, 1001, "c.d");
      ui.Type(a, 1002, "2");
      ui.Click(a, IDOK);
    });
    ui.Click(d, P::IDC_ADD);
    EXPECT_EQ(ui.CountMessageBoxes(IDS_VARIABLE_EXISTS), 1);
    EXPECT_EQ(ui.MessageBoxes().back().request.text, "Variable A.B already created.");
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemText(1, 2), "second");
    // Row 1 is c.d; the double click opens the variable editor, which sets its value to 3.
    ui.Choose(d, P::IDC_LIST, 1);
    ui.OnDialog(CVariableEditDialog::IDD, [&](CDialog& e) {
      ui.Type(e, CVariableEditDialog::IDC_VALUE, "3");
      ui.Click(e, IDOK);
    });
    ui.DoubleClick(d, P::IDC_LIST);
    EXPECT_EQ(list->GetItemText(1, 1), "3");
    ui.Choose(d, P::IDC_LIST, 0);
    // After the click notification Remove is enabled; removing row 0 (a.b) moves focus to OK.
    ui.Notify(d, P::IDC_LIST, NM_CLICK);
    EXPECT_TRUE(S::Enabled(d, P::IDC_REMOVE));
    ui.Click(d, P::IDC_REMOVE);
    EXPECT_EQ(S::FocusId(), IDOK);
    ui.Click(d, IDOK);
  });
  // props and vals are changed in place on OK, leaving only c.d with 3.
  CProductEnvironmentDialog dlg(descNames, descs, props, vals);
  ASSERT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(props.GetSize(), 1);
  EXPECT_EQ(props[0], "c.d");
  EXPECT_EQ(vals[0], "3");
}

}  // namespace
