// The main view's commands on the demo installation, through the headless backend.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <chrono>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "framework/headless.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/service.h"
#include "svcdesk/core/app/service_manager_app.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/demo/demo_install.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/env_file_choice_dialog.h"
#include "framework/styles.h"
#include "svcdesk/core/override_dialogs.h"
#include "svcdesk/components/dialogs/agent_connection_dialogs.h"
#include "svcdesk/components/dialogs/new_instance_dialog.h"
#include "svcdesk/core/trace_dialogs/trace_parameters_dialog.h"
#include "framework/commdlg.h"
#include "svcdesk/core/service_dialogs/service_dialogs.h"
#include "svcdesk/core/trace_dialogs/service_info_dialog.h"
#include "svcdesk/core/view/qmg_view.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/components/client_dialogs/app_instance_dialog.h"
#include "svcdesk/components/client_dialogs/browser_client_dialog.h"
#include "svcdesk/components/client_dialogs/product_environment_dialog.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/servers/hsv_object.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "svcdesk/core/app/view_test_fixture.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

// A point packed as a mouse message's lParam.
LPARAM PointParam(int x, int y) { return LPARAM((DWORD(WORD(y)) << 16) | WORD(x)); }

namespace {

using Lines = std::vector<std::string>;

// Each command test runs against a freshly installed demo, with the agent component creator
// installed and argument-recording programs standing in for the editor and the log viewer, so a
// test can read back what a command launched.
class ViewCommands : public DemoViewTest {
 protected:
  // The base SetUp must run first: it installs the demo and loads the resources that the rest of
  // this set-up and every view opened later depend on.
  void SetUp() override {
    DemoViewTest::SetUp();
    InstallAgentComponentCreator();
    // Every test here runs as if the user were an administrator.
    g_bIsAdministrator = TRUE;
    // Programs the commands start record their arguments: the editor and the log viewer.
    dump = root.path() / "args.txt";
    // The recording program writes its arguments to the file named by ARGDUMP_FILE. Holding the
    // ScopedEnv in a member keeps the variable set for the whole test and lets it go when the
    // fixture is destroyed.
    dumpEnv = std::make_unique<vxtest::ScopedEnv>("ARGDUMP_FILE", dump.string().c_str());
    // The editor command is the recording program followed by %1, which stands for the file the
    // command opens, so the edit-file tests see the path they passed.
    platform::SetRootSetting(root.path(), "commands", "editor", vxtest::ProgramPath("argdump").string() + " %1");
    // The copy replaces the viewer the trace-log command starts. overwrite_existing lets the copy
    // succeed whether or not the demo already placed a file under that name.
    fs::copy_file(vxtest::ProgramPath("argdump"), root.path() / "drives/c/Varnix/SVCDESK/logscope",
                  fs::copy_options::overwrite_existing);
  }
  // Selects the rows of these descriptions only.
  void Select(CQMGView* view, const Lines& descriptions) {
    // Rows are matched on the exact text of column 0. Every row not named is deselected, so an
    // empty list clears the selection.
    CListCtrl& list = view->GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i) {
      bool on = std::find(descriptions.begin(), descriptions.end(), list.GetItemText(i, 0).str()) != descriptions.end();
      // The mask limits the change to the selected bit, so focus and other item states are left
      // alone.
      list.SetItemState(i, on ? LVIS_SELECTED : 0, LVIS_SELECTED);
    }
    // Called once, after the loop, so the view's command flags describe the final selection rather
    // than an intermediate one.
    view->UpdateCommandFlags();
  }
  // SendMessage dispatches synchronously, so any dialog scripts and message-box answers must be
  // registered before this call.
  void Command(CQMGView* view, UINT id) { view->SendMessage(WM_COMMAND, id); }
  // A command the worker thread carries out, to its end. Each poll of a wait costs a little
  // real time, so the demo agent keeps up.
  void RunWorker(CQMGView* view, UINT id) {
    // The fake clock normally returns from a sleep at once. The hook turns each sleep into 10 ms
    // of real time so the demo agent's processes, which run in real time, can move while the
    // worker polls.
    clock.SetSleepHook([](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(10)); });
    Command(view, id);
    // Messages are pumped until the view clears m_bBusy, with a 60000 ms limit. ASSERT stops the
    // test so later steps never run against a view still busy.
    ASSERT_TRUE(ui.PumpUntil([&] { return !view->m_bBusy; }, 60000));
  }
  // The demo's Windows OS agent, selected alone.
  CServiceConfigObject* SelectOsAgent(CQMGView* view, int& row) {
    // FindRowByProduct returns the component and writes its list row through the reference.
    // Callers keep that row for later checks of the row's text.
    CServiceConfigObject* agent = view->FindRowByProduct("YOE", row);
    // Selection goes by description rather than by the row found above. Both are expected to name
    // the same agent.
    Select(view, {"Varnix Windows OS Agent"});
    return agent;
  }
  Lines Args() {
    // Waits up to 10000 ms for the recording program to write something. EXPECT lets the test go
    // on and fail on the comparison of an empty result.
    EXPECT_TRUE(ui.PumpUntil([&] { return fs::exists(dump) && fs::file_size(dump) > 0; }, 10000));
    std::string text = vxtest::ReadFile(dump);
    Lines out;
    // Each '\n' ends one argument line, and text after the last newline is dropped. For example,
    // "a\nb\n" gives {"a","b"} and "a\nb" gives {"a"}.
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
    return out;
  }

  // Path of the argument record, under the test root so each test starts without it.
  fs::path dump;
  std::unique_ptr<vxtest::ScopedEnv> dumpEnv;
};

// The portal's clients as the view lists them: the desktop client's instances made, refused,
// cancelled and removed; Edit Variables reaching each Java application's own dialog; the
// browser client's dialog and its launch URL.
TEST_F(ViewCommands, PortalClientRows) {
  // Both creators must be installed before OpenLocalView, because the view builds its component
  // objects when the document opens.
  InstallJavaAppComponentCreator();
  InstallClientComponentCreator();
  fs::path vpq = root.Drive() / "Varnix/VPQ";
  // Builds an [Identity] section with CRLF line ends. For example, ("Java_YXW","YXW","Varnix
  // Desktop Client") yields VrxTask=Java_YXW, VrxProd=YXW and the description, each on its own
  // line.
  auto identity = [](const char* task, const char* code, const char* description) {
    return std::string("[Identity]\r\nVrxTask=") + task + "\r\nVrxProd=" + code + "\r\nYcqDesc=" + description +
           "\r\nYcqVers=V196\r\n\r\n";
  };
  // Only this template carries a [Java Instance] section. The Edit Variables table below expects
  // it to get the instance dialog, while the other template gets the environment dialog.
  vxtest::WriteFile(vpq / "yxwapp.ini", identity("Java_YXW", "YXW", "Varnix Desktop Client") +
                                            "[Launch Application]\r\nyxw.bat\r\n[Java Instance]\r\n");
  vxtest::WriteFile(vpq / "yxw.bat", "@echo off\r\njava -Dvpq.http.url.host=vpqhost -Dynb.trace.file=C:\\Varnix\\VPQ\\LOGS\\yxw.log vpq.Main\r\n");
  vxtest::WriteFile(vpq / "yxoapp.ini",
                    identity("Java_YXO", "YXO", "Varnix Other Client") + "[Launch Application]\r\nyxo.bat\r\n");
  vxtest::WriteFile(vpq / "yxo.bat", "@echo off\r\njava vpq.Other\r\n");
  // The quotes around the program path and %1 as the whole argument let the launch URL arrive as a
  // single recorded line.
  platform::SetRootSetting(root.path(), "commands", "browser", "\"" + vxtest::ProgramPath("argdump").string() + "\" %1");
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  CListCtrl& list = view->GetListCtrl();
  // Item data holds the row's CServiceConfigObject pointer. Template paths are compared
  // case-insensitively, and -1 means no row uses that template.
  auto rowOf = [&](const char* templatePath) {
    for (int i = 0; i < list.GetItemCount(); ++i)
      if (reinterpret_cast<CServiceConfigObject*>(list.GetItemData(i))->GetTemplatePath().CompareNoCase(templatePath) == 0)
        return i;
    return -1;
  };
  // Passing -1 deselects every row. Any other index leaves exactly that row selected.
  auto selectRow = [&](int row) {
    for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, i == row ? LVIS_SELECTED : 0, LVIS_SELECTED);
    view->UpdateCommandFlags();
  };
  const char* kTemplate = "C:\\Varnix\\VPQ\\yxwapp.ini";
  // The instance template name is built from the instance name. "Sales" on yxwapp.ini gives
  // yxw_Salesapp.ini, next to a yxw_Sales.bat.
  const char* kSales = "C:\\Varnix\\VPQ\\yxw_Salesapp.ini";
  ASSERT_GE(rowOf(kTemplate), 0);
  ASSERT_NE(dynamic_cast<CJavaAppObject*>(view->FindComponentByProduct("YXW")), nullptr);
  ASSERT_NE(dynamic_cast<CClientObject*>(view->FindComponentByProduct("YXN")), nullptr);

  // Create Instance: made, then refused by name (32897), then cancelled in the instance
  // dialog (no message, no file).
  struct Round {
    const char* name;
    bool instanceDialog;
    bool ok;
  } rounds[] = {{"Sales", true, true}, {"Sales", false, false}, {"East", true, false}};
  for (const Round& r : rounds) {
    selectRow(rowOf(kTemplate));
    ui.OnDialog(CNewInstanceDialog::IDD, [&](CDialog& d) {
      // Control 1012 is the new-instance name field.
      ui.Type(d, 1012, r.name);
      ui.Click(d, IDOK);
    });
    if (r.instanceDialog)
      ui.OnDialog(CAppInstanceDialog::IDD, [&](CDialog& d) { ui.Click(d, r.ok ? IDOK : IDCANCEL); });
    Command(view, ID_SVC_CREATE_INSTANCE);
    // Zero pending scripts means every scripted dialog of the round actually appeared and was
    // answered.
    EXPECT_EQ(ui.PendingScripts(), 0u) << r.name;
  }
  // Only the duplicate name raises message 32897, so it is counted once across all three rounds.
  EXPECT_EQ(ui.CountMessageBoxes(32897), 1);
  EXPECT_GE(rowOf(kSales), 0) << "the rebuilt list shows the new instance";
  EXPECT_FALSE(fs::exists(vpq / "yxw_Eastapp.ini"));
  EXPECT_TRUE(fs::exists(vpq / "yxw_Sales.bat"));

  // Remove Instance: the instance template stays; the instance goes with its files.
  selectRow(rowOf(kTemplate));
  // Removing on the template's own row must leave the template listed.
  Command(view, ID_SVC_REMOVE_INSTANCE);
  EXPECT_GE(rowOf(kTemplate), 0);
  selectRow(rowOf(kSales));
  // Removing the Sales row deletes both its .ini and its .bat, while the base template file
  // remains.
  Command(view, ID_SVC_REMOVE_INSTANCE);
  EXPECT_EQ(rowOf(kSales), -1);
  EXPECT_FALSE(fs::exists(vpq / "yxw_Salesapp.ini"));
  EXPECT_FALSE(fs::exists(vpq / "yxw_Sales.bat"));
  EXPECT_TRUE(fs::exists(vpq / "yxwapp.ini"));

  // Edit Variables: the desktop client's instance dialog, another application's environment
  // dialog; the browser client's dialog from Edit Variables and Reconfigure.
  struct Edit {
    const char* product;
    UINT command;
    UINT dialog;
  } edits[] = {{"YXW", ID_SVC_EDIT_VARIABLES, CAppInstanceDialog::IDD},
               {"YXO", ID_SVC_EDIT_VARIABLES, CProductEnvironmentDialog::IDD},
               {"YXN", ID_SVC_EDIT_VARIABLES, CBrowserClientDialog::IDD},
               {"YXN", ID_SVC_RECONFIGURE, CBrowserClientDialog::IDD}};
  for (const Edit& e : edits) {
    int row = -1;
    // ASSERT stops the loop if the product has no row, since selectRow(-1) would otherwise just
    // clear the selection.
    ASSERT_NE(view->FindRowByProduct(e.product, row), nullptr) << e.product;
    selectRow(row);
    // Set only from inside the dialog script, so it proves that this particular dialog appeared.
    bool shown = false;
    ui.OnDialog(e.dialog, [&](CDialog& d) {
      shown = true;
      ui.Click(d, IDCANCEL);
    });
    Command(view, e.command);
    EXPECT_TRUE(shown) << e.product << " " << e.command;
    EXPECT_EQ(ui.PendingScripts(), 0u);
  }

  // Start on the browser client opens its launch URL, as one argument.
  int client = -1;
  view->FindRowByProduct("YXN", client);
  selectRow(client);
  // Start on the browser client launches the browser command with the launch URL in place of %1.
  Command(view, ID_SVC_START);
  EXPECT_EQ(Args(), Lines{kBrowserLaunchUrl});
}

TEST_F(ViewCommands, EnableHsvModeWithBothAnswers) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  fs::path cfg = root.path() / "drives/c/Varnix/SVCDESK/standalone.cfg";
  // The demo starts in HSV mode, so the first toggle turns it off.
  ASSERT_TRUE(g_bServerMode);
  // Turning the mode off raises no question. It writes standalone.cfg and narrows column 7 to
  // zero.
  Command(view, ID_SVC_HSV_MODE);  // off: standalone.cfg made, the HotStdby column hidden
  EXPECT_FALSE(g_bServerMode);
  EXPECT_TRUE(fs::exists(cfg));
  EXPECT_EQ(view->GetListCtrl().GetColumnWidth(7), 0);
  EXPECT_EQ(frame->m_hWnd->text, "Manage Varnix Services");
  // Turning the mode back on asks with message 32988. No leaves the mode and the file unchanged.
  ui.AnswerMessageBox(32988, IDNO);
  Command(view, ID_SVC_HSV_MODE);  // No: stays off, the file stays
  EXPECT_FALSE(g_bServerMode);
  EXPECT_TRUE(fs::exists(cfg));
  // Yes deletes the file, restores column 7 to 57 pixels, adds the mode to the title and shows
  // message 32991 once.
  ui.AnswerMessageBox(32988, IDYES);
  Command(view, ID_SVC_HSV_MODE);
  EXPECT_TRUE(g_bServerMode);
  EXPECT_FALSE(fs::exists(cfg));
  EXPECT_EQ(view->GetListCtrl().GetColumnWidth(7), 57);
  EXPECT_EQ(frame->m_hWnd->text, "Manage Varnix Services - HSV Mode");
  EXPECT_EQ(ui.CountMessageBoxes(32991), 1);
}

TEST_F(ViewCommands, EditEnvFileOpensTheChosenFileWhole) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  CServiceConfigObject* agent = view->FindComponentByProduct("YOE");
  ASSERT_NE(agent, nullptr);
  // A folder with a blank: the editor still gets the path as one argument.
  platform::CreateDirectoryTree("C:\\Varnix\\QMG Files");
  platform::RewriteTextFile("C:\\Varnix\\QMG Files\\yoeenv", {"YRS_RAS1=ERROR"});
  // The stored path names a file that does not exist, so the test can see the dialog's choice
  // replace it.
  agent->SetEnvFilePath("C:\\Varnix\\QMG Files\\old");
  Select(view, {"Varnix Windows OS Agent"});
  ui.OnDialog(CEnvFileChoiceDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(vx::headless::Session::Text(d, IDCANCEL), "Cancel");
    // Index 0 of list 2220 is taken to be the yoeenv file in the same folder, as the path check
    // after the command shows.
    ui.Choose(d, 2220, 0);
    ui.Click(d, IDOK);
  });
  Command(view, ID_SVC_EDIT_ENV);
  EXPECT_EQ(agent->GetEnvFilePath(), "C:\\Varnix\\QMG Files\\yoeenv");
  Lines args = Args();
  ASSERT_EQ(args.size(), 1u);
  // The recorded argument is the resolved host path of the chosen file, not its C: form.
  EXPECT_EQ(args[0], platform::ResolvePath("C:\\Varnix\\QMG Files\\yoeenv").string());
  // A missing file: message 32984, no editor.
  fs::remove(dump);
  platform::DeleteFile("C:\\Varnix\\QMG Files\\yoeenv");
  ui.OnDialog(CEnvFileChoiceDialog::IDD, [&](CDialog& d) {
    ui.Choose(d, 2220, 0);
    ui.Click(d, IDOK);
  });
  Command(view, ID_SVC_EDIT_ENV);
  // With the chosen file gone, message 32984 appears and the editor is never launched.
  EXPECT_EQ(ui.CountMessageBoxes(32984), 1);
  EXPECT_FALSE(fs::exists(dump));
}

TEST_F(ViewCommands, ViewTraceLogStartsTheViewerWithThePathWhole) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  CServiceConfigObject* agent = view->FindComponentByProduct("YOE");
  ASSERT_NE(agent, nullptr);
  platform::CreateDirectoryTree("C:\\Varnix\\QMG Files");
  // The trace file path is taken from the YRS_RAS1 setting in the agent's env file, as the later
  // message text shows.
  platform::RewriteTextFile("C:\\Varnix\\QMG Files\\yoeenv", {"YRS_RAS1=ERROR ^> C:\\Varnix\\QMG Files\\trace.log"});
  agent->SetEnvFilePath("C:\\Varnix\\QMG Files\\yoeenv");
  Select(view, {"Varnix Windows OS Agent"});
  // The log file does not exist yet, so the command reports it in one message box captioned with
  // the agent's description and starts nothing.
  Command(view, ID_SVC_VIEW_TRACE_LOG);  // no log yet
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, "Trace Log File: C:\\Varnix\\QMG Files\\trace.log not found.");
  EXPECT_EQ(boxes[0].request.caption, "Varnix Windows OS Agent");
  platform::RewriteTextFile("C:\\Varnix\\QMG Files\\trace.log", {"line"});
  Command(view, ID_SVC_VIEW_TRACE_LOG);
  // Once the file exists, the viewer gets its path exactly as written in the env file, blank
  // included, as one argument.
  EXPECT_EQ(Args(), Lines{"C:\\Varnix\\QMG Files\\trace.log"});
}

TEST_F(ViewCommands, BrowseSettingsShowsTheReportAndRemovesItsFile) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  Select(view, {"Varnix Management Server"});
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Settings for Varnix Management Server");
    // While the dialog is open, the report it shows is the only file in the temp folder.
    EXPECT_EQ(platform::ListFiles(platform::GetTempPath() + "*").size(), 1u);  // the report, while shown
    ui.Click(d, IDCANCEL);
  });
  Command(view, ID_SVC_BROWSE_SETTINGS);
  EXPECT_EQ(ui.PendingScripts(), 0u);
  std::vector<platform::FileInfo> left = platform::ListFiles(platform::GetTempPath() + "*");
  // The streamed message runs only when the check fails, that is when the list is not empty, so
  // front() always has an element to return.
  EXPECT_TRUE(left.empty()) << left.front().name;
}

TEST_F(ViewCommands, MenusFollowTheSelection) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  CMenu menu;
  // Menu resource 129's first submenu holds the view's action commands.
  ASSERT_TRUE(menu.LoadMenu(129));
  CMenu* actions = menu.GetSubMenu(0);
  ASSERT_NE(actions, nullptr);
  auto state = [&](UINT id) { return actions->GetMenuState(id, MF_BYCOMMAND); };
  auto text = [&](UINT id) {
    CString s;
    actions->GetMenuString(id, s, MF_BYCOMMAND);
    return s;
  };
  Select(view, {"Varnix Management Server"});
  // AfxUpdateMenu runs the view's update handlers, setting the grey state and text of each item
  // from the current selection.
  AfxUpdateMenu(&menu, view);
  EXPECT_FALSE(state(ID_SVC_START) & MF_GRAYED);
  EXPECT_TRUE(state(ID_SVC_CONFIGURE) & MF_GRAYED);
  EXPECT_EQ(text(ID_SVC_CONFIGURE), "&Configure...");
  Select(view, {"Universal Agent"});
  AfxUpdateMenu(&menu, view);
  EXPECT_TRUE(state(ID_SVC_START) & MF_GRAYED);
  EXPECT_FALSE(state(ID_SVC_CONFIGURE) & MF_GRAYED);
  // Configure's menu text follows the selected component: here it reads Configure Using Defaults,
  // while the management server showed "&Configure...".
  EXPECT_EQ(text(ID_SVC_CONFIGURE), "&Configure Using Defaults");
  // Busy: what needs an idle view is grey, and the flags keep still.
  view->m_bBusy = TRUE;
  Select(view, {"Varnix Management Server"});
  AfxUpdateMenu(&menu, view);
  EXPECT_TRUE(state(ID_SVC_CONFIGURE) & MF_GRAYED);
  EXPECT_TRUE(view->GetCommandFlags().canConfigure);
  // Cleared so that later steps and teardown see an idle view.
  view->m_bBusy = FALSE;
}


TEST_F(ViewCommands, UnconfigureAndChangeStartupOfTwoRows) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  Select(view, {"Varnix Portal Server", "Varnix Windows OS Agent"});
  // The question lists every selected description, one per line, under the question text.
  // Answering No must leave the services configured.
  ui.AnswerMessageBox(32891, IDNO);
  Command(view, ID_SVC_UNCONFIGURE);
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text,
            "Do you want the following service(s) unconfigured?\n\nVarnix Portal Server\nVarnix Windows OS Agent");
  EXPECT_TRUE(view->FindComponentByProduct("YOE")->HasService());
  // Two rows: no start type chosen, the log-on part hidden, the multi-select caption.
  ui.OnDialog(CServiceStartupDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Service Startup -- Multi-Select");
    EXPECT_FALSE(vx::headless::Session::Visible(d, 2146));
    // With two rows selected, none of the start-type buttons 1003, 1004 and 1007 is checked. The
    // test picks 1004.
    for (int id : {1003, 1004, 1007}) EXPECT_EQ(vx::headless::Session::Check(d, id), 0) << id;
    ui.Click(d, 1004);
    ui.Click(d, IDOK);
  });
  Command(view, ID_SVC_CHANGE_STARTUP);
  CServiceConfigObject* agent = view->FindComponentByProduct("YOE");
  EXPECT_EQ(agent->GetStartType(), 3);  // the agent's service record now starts on demand
}


TEST_F(ViewCommands, EditVariablesWritesTheOverridesBackIntoTheTemplate) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  Select(view, {"Varnix Windows OS Agent"});
  CServiceConfigObject* agent = view->FindComponentByProduct("YOE");
  ASSERT_NE(agent, nullptr);
  CMapStringToString before, locals;
  // before holds the current settings and locals the local variables the override dialog can
  // offer. At least one local is needed to override.
  agent->ReadSettingsSections(before, locals);
  ASSERT_FALSE(locals.IsEmpty());
  CString firstLocal, firstValue;
  POSITION pos = locals.GetStartPosition();
  // Takes whichever entry the map yields first; the dialog's first choice is expected to be that
  // same variable.
  locals.GetNextAssoc(pos, firstLocal, firstValue);
  using S = vx::headless::Session;
  ui.OnDialog(COverrideSettingsDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Varnix Windows OS Agent : Override Local Variable Settings");
    // Control 2242 starts disabled, before any override exists.
    EXPECT_FALSE(S::Enabled(d, 2242));
    // This script is registered before button 2241 is clicked, because the click opens the
    // variable dialog from inside the outer script.
    ui.OnDialog(COverrideVariableDialog::IDD, [&](CDialog& v) {
      EXPECT_EQ(v.m_hWnd->text, "Add Environment Setting Override");
      // A name containing a dot is refused with IDS_ILLEGAL_VARIABLE, and the dialog stays open
      // for the next try.
      ui.Type(v, 2245, "BAD.NAME");
      ui.AnswerMessageBox(IDS_ILLEGAL_VARIABLE, IDOK);
      ui.Click(v, IDOK);  // refused, stays open
      ui.Choose(v, 2245, 0);
      // Choosing entry 0 of the name list fills field 2246 with that variable's current value.
      EXPECT_EQ(S::Text(v, 2246), firstValue);
      // The surrounding blanks are trimmed before the value is stored, so the final check expects
      // "42".
      ui.Type(v, 2246, "  42  ");
      ui.Click(v, IDOK);
    });
    ui.Click(d, 2241);
    // The second add uses a name already overridden, so the message answer is registered before
    // the click that triggers it.
    ui.OnDialog(COverrideVariableDialog::IDD, [&](CDialog& v) {
      ui.Type(v, 2245, firstLocal.str().c_str());
      ui.Click(v, IDOK);
    });
    ui.AnswerMessageBox(IDS_VARIABLE_DEFINED, IDOK);
    ui.Click(d, 2241);  // the same name again
    ui.Click(d, IDOK);
  });
  Command(view, ID_SVC_EDIT_VARIABLES);
  EXPECT_EQ(ui.PendingScripts(), 0u);
  EXPECT_EQ(ui.CountMessageBoxes(IDS_ILLEGAL_VARIABLE), 1);
  EXPECT_EQ(ui.CountMessageBoxes(IDS_VARIABLE_DEFINED), 1);
  CMapStringToString after, locals2;
  agent->ReadSettingsSections(after, locals2);
  CString value;
  // The override is read back from the agent's settings, showing it was written into the template.
  ASSERT_TRUE(after.Lookup(firstLocal, value));
  EXPECT_EQ(value, "42");
}

TEST_F(ViewCommands, UserOptionsGivesTheListTheChosenFont) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  LOGFONT lf;
  std::strcpy(lf.lfFaceName, "DejaVu Sans Mono");
  lf.lfHeight = -9;
  // The next font dialog returns this face and height, as if chosen and confirmed.
  ui.AnswerFontDialog(&lf);
  Command(view, ID_SVC_USER_OPTIONS);
  CFont* font = view->GetListCtrl().GetFont();
  ASSERT_NE(font, nullptr);
  LOGFONT back;
  ASSERT_GT(font->GetLogFont(&back), 0);
  EXPECT_STREQ(back.lfFaceName, "DejaVu Sans Mono");
  // The recorded dialog request must include CF_EFFECTS.
  EXPECT_TRUE(ui.FontDialogs()[0].flags & CF_EFFECTS);
  // nullptr scripts Cancel, and the list must keep the very same CFont object.
  ui.AnswerFontDialog(nullptr);  // Cancel keeps it
  Command(view, ID_SVC_USER_OPTIONS);
  EXPECT_EQ(view->GetListCtrl().GetFont(), font);
}


TEST_F(ViewCommands, ToolTipsContextMenuAndMouseFiltering) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  CToolTipCtrl* tips = view->GetToolTips();
  ASSERT_NE(tips, nullptr);
  // Tool ids follow the list's columns. Tool 1 is the name column and tool 11 the port column.
  EXPECT_EQ(tips->GetToolText(1), "Displays the name of a Varnix Program");
  EXPECT_EQ(tips->GetToolText(11), "Displays the port number");
  CRect hot, version;
  ASSERT_TRUE(tips->GetToolRect(8, &hot));
  ASSERT_TRUE(tips->GetToolRect(9, &version));
  // Tool 8 covers the HotStdby column at 57 pixels, and tool 9 begins at its right edge.
  EXPECT_EQ(hot.Width(), 57);
  EXPECT_EQ(version.left, hot.right);

  // The context menu's commands reach the view through the main window.
  ui.ChoosePopupCommand(ID_SVC_NETWORK_ADAPTER);
  ui.OnDialog(CNetworkAdapterDialog::IDD, [&](CDialog& d) { ui.Click(d, IDCANCEL); });
  // The point (5,5) is packed by PointParam with y in the high word and x in the low word.
  view->SendMessage(WM_CONTEXTMENU, WPARAM(view->m_hWnd), PointParam(5, 5));
  EXPECT_EQ(ui.PopupsShown().size(), 1u);
  EXPECT_EQ(ui.PendingScripts(), 0u);
  // HSV mode off hides the HotStdby column, and the tips follow.
  ASSERT_TRUE(g_bServerMode);
  Command(view, ID_SVC_HSV_MODE);
  EXPECT_FALSE(g_bServerMode);
  ASSERT_TRUE(tips->GetToolRect(9, &version));
  // With column 7 at zero width, tool 9's rect moves left to where the hidden column began.
  EXPECT_EQ(version.left, hot.left);

  // Clicks: on a row they pass; below the rows, or any press while busy, are swallowed.
  auto click = [&](UINT message, int x, int y) {
    MSG msg{};
    msg.hwnd = view->m_hWnd;
    msg.message = message;
    msg.lParam = PointParam(x, y);
    // PreTranslateMessage returns true when the view swallows the press.
    return view->PreTranslateMessage(&msg);
  };
  int rows = view->GetListCtrl().GetItemCount();
  // The geometry assumes a 20-pixel header and 16-pixel rows. With 10 rows, y = 20 + 144 + 4 = 168
  // lies inside the last row and passes.
  EXPECT_FALSE(click(WM_LBUTTONDOWN, 40, 20 + 16 * (rows - 1) + 4));
  // With 10 rows, y = 20 + 160 + 40 = 220 lies below every row and is swallowed, for double clicks
  // too.
  EXPECT_TRUE(click(WM_LBUTTONDOWN, 40, 20 + 16 * rows + 40));
  EXPECT_TRUE(click(WM_LBUTTONDBLCLK, 40, 20 + 16 * rows + 40));
  EXPECT_FALSE(click(WM_LBUTTONDOWN, 40, 5));  // the header
  view->m_bBusy = TRUE;
  // y = 24 lies inside the first row, yet every press is swallowed while the view is busy.
  EXPECT_TRUE(click(WM_LBUTTONDOWN, 40, 24));
  view->m_bBusy = FALSE;
}

TEST_F(ViewCommands, PortalLaunchStatusPane) {
  // Portal launch mode must be set before the view opens. It is cleared at the end for the
  // remaining steps.
  app.m_bPortalLaunchMode = TRUE;
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  // This local CCmdUI hides the fixture's ui session for the rest of the test.
  CCmdUI ui;
  CStatic pane;
  pane.CreateKind(WndKind::Static, 0, "", frame, 0);
  ui.m_nID = ID_INDICATOR_BUSY;
  ui.m_pOther = &pane;
  // DoUpdate runs the view's update handler for the busy indicator, which writes the portal launch
  // prompt into the pane.
  ui.DoUpdate(view, FALSE);
  EXPECT_EQ(pane.m_hWnd->text, "Select instance then select Start Service");
  app.m_bPortalLaunchMode = FALSE;
}


TEST_F(ViewCommands, EditTraceParmsOffersRecycleOfARunningService) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  int row = -1;
  CServiceConfigObject* agent = SelectOsAgent(view, row);
  ASSERT_NE(agent, nullptr);
  // The service must really run, since the recycle offer only appears for a running service.
  RunWorker(view, ID_SVC_START);
  agent->RefreshState();
  ASSERT_TRUE(agent->IsRunning());
  // Only the folder of this path matters; the choice dialog offers the env file that sits in the
  // same folder.
  agent->SetEnvFilePath("C:\\Varnix\\QMG\\old");  // the [ENV_Files] choice names the file in its folder

  ui.OnDialog(CEnvFileChoiceDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Select ENV File");
    ui.Choose(d, 2220, 0);
    ui.Click(d, IDOK);
  });
  ui.OnDialog(CTraceParametersDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Varnix Windows OS Agent : Trace Parameters");
    // Entry 1 of list 2231 is the env file's preset, UNIT:yoe ALL.
    ui.Choose(d, 2231, 1);  // the file's preset (UNIT:yoe ALL)
    ui.Click(d, IDOK);
  });
  // Message 32887 offers a recycle; answering No must leave the view idle.
  ui.AnswerMessageBox(32887, IDNO);
  Command(view, ID_SVC_EDIT_TRACE);
  EXPECT_EQ(ui.PendingScripts(), 0u);
  EXPECT_EQ(ui.CountMessageBoxes(32887), 1);
  EXPECT_FALSE(view->m_bBusy);  // No: nothing is recycled
  EXPECT_EQ(agent->GetTraceEnvFile(), "C:\\Varnix\\QMG\\yoeenv");
  std::vector<std::string> lines;
  ASSERT_EQ(platform::ReadTextLines(agent->GetTraceEnvFile().str(), lines), ERROR_SUCCESS);
  // The old setting is kept, prefixed with '*', and the new one is appended as the last line.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "*YRS_RAS1=ERROR"), lines.end());
  // rfind with position 0 tests whether the last line starts with the new setting.
  EXPECT_EQ(lines.back().rfind("YRS_RAS1=(UNIT:yoe ALL)", 0), 0u) << lines.back();

  // Stopping the service leaves nothing running after the test.
  RunWorker(view, ID_SVC_STOP);
}


TEST_F(ViewCommands, DefaultsAdvancedConfigurationAndNewInstances) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  // Set Defaults: the notice first; Cancel there opens nothing.
  ui.AnswerMessageBox(32974, IDCANCEL);
  // Cancel on notice 32974 must end the command before any dialog opens.
  Command(view, ID_SVC_SET_DEFAULTS);
  ui.AnswerMessageBox(32974, IDOK);
  ui.OnDialog(CAgentProtocolsDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Configuration Defaults for Connecting to a HSV");
    ui.Click(d, IDCANCEL);
  });
  Command(view, ID_SVC_SET_DEFAULTS);
  EXPECT_EQ(ui.PendingScripts(), 0u);
  // An empty Unscripted list means no dialog appeared that the test had not scripted.
  EXPECT_EQ(ui.Unscripted().size(), 0u);

  // Configure Advanced on one agent: its name in the title.
  Select(view, {"Varnix Windows OS Agent"});
  ui.OnDialog(CAgentProtocolsDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Agent Advanced Configuration : Varnix Windows OS Agent");
    ui.Click(d, IDCANCEL);
  });
  Command(view, ID_SVC_CONFIGURE_ADVANCED);
  EXPECT_EQ(ui.PendingScripts(), 0u);

  // Create Instance of the database agent's instance: the agent class makes it; the same
  // name again is refused with message 32897.
  // The rebuilt list shows the new instance once.
  auto rowsOf = [&](const char* templatePath) {
    // Counts rather than finds, so a duplicate row for the same template would show up as 2.
    CListCtrl& list = view->GetListCtrl();
    int n = 0;
    for (int i = 0; i < list.GetItemCount(); ++i)
      n += reinterpret_cast<CServiceConfigObject*>(list.GetItemData(i))->GetTemplatePath().CompareNoCase(templatePath) == 0;
    return n;
  };
  Select(view, {"Varnix Database Agent - db1"});
  // Round one creates db2. Round two asks for db2 again and is refused with message 32897, leaving
  // the count at one.
  for (int round = 0; round < 2; ++round) {
    ui.OnDialog(CNewInstanceDialog::IDD, [&](CDialog& d) {
      ui.Type(d, 1012, "db2");
      ui.Click(d, IDOK);
    });
    Command(view, ID_SVC_CREATE_INSTANCE);
    EXPECT_EQ(ui.PendingScripts(), 0u);
    EXPECT_EQ(rowsOf("C:\\Varnix\\QMG\\ybhqmg_db2.ini"), 1) << "round " << round;
    // The db1 row is selected again so that round two starts from the same selection as round one.
    Select(view, {"Varnix Database Agent - db1"});
  }
  EXPECT_EQ(ui.CountMessageBoxes(32897), 1);
}


// An agent whose configuration answers as told and which counts its unconfigurations.
class ScriptedAgent : public CServiceConfigObject {
 public:
  // The product code is fixed to YOQ for every scripted agent. The counter is owned by the caller
  // and must outlive the agent.
  ScriptedAgent(const char* description, BOOL result, int* unconfigured)
      : m_result(result), m_pUnconfigured(unconfigured) {
    m_strDescription = description;
    m_strProductCode = "YOQ";
  }
  // The connection settings and flags are ignored; the scripted result is returned unchanged.
  BOOL Configure(CConnectionSettings&, BOOL, BOOL, BOOL) override { return m_result; }
  void Unconfigure() override { ++*m_pUnconfigured; }

 private:
  BOOL m_result;
  int* m_pUnconfigured;
};

TEST_F(ViewCommands, ConfigureUnconfiguresOnlyTheRowsThatFailed) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  int failedUndone = 0, laterUndone = 0;
  // Rows go in at the top: the failing agent ends up first.
  for (auto* c : {new ScriptedAgent("Second Agent", TRUE, &laterUndone), new ScriptedAgent("First Agent", FALSE, &failedUndone)}) {
    view->GetComponents().Add(c);
    view->InsertRow(c);
  }
  Select(view, {"First Agent", "Second Agent"});
  // The failure message 32894 is answered once for the single failing row.
  ui.AnswerMessageBox(32894, IDOK);
  ASSERT_EQ(view->GetListCtrl().GetItemText(0, 0), "First Agent");
  Command(view, ID_SVC_CONFIGURE);
  // Only the agent whose Configure returned FALSE is unconfigured. The one that succeeded keeps
  // its configuration.
  EXPECT_EQ(failedUndone, 1);
  EXPECT_EQ(laterUndone, 0);
  EXPECT_EQ(ui.CountMessageBoxes(32894), 1);
}


TEST_F(ViewCommands, RecycleAndUnconfigureOnRealServices) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  int row = -1;
  CServiceConfigObject* agent = SelectOsAgent(view, row);
  ASSERT_NE(agent, nullptr);
  // The recycle runs on the worker thread. At its end the frame's busy text is back to empty.
  RunWorker(view, ID_SVC_RECYCLE);
  EXPECT_EQ(frame->m_strBusyText, "");  // given back at the end
  agent->RefreshState();
  // The service was stopped before, so the recycle starts it.
  EXPECT_TRUE(agent->IsRunning());  // a stopped service is started by the recycle
  RunWorker(view, ID_SVC_STOP);

  // Unconfigure through the registration library: the service is gone, the row says so.
  ui.AnswerMessageBox(32891, IDYES);
  Command(view, ID_SVC_UNCONFIGURE);
  // Column 2 of the agent's row reports the service as gone.
  EXPECT_EQ(view->GetListCtrl().GetItemText(row, 2), "No");
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  // A null handle from OpenService confirms the service control manager no longer knows the
  // service.
  EXPECT_EQ(OpenService(scm, "Varnix_YOE_Agent", SERVICE_QUERY_STATUS), nullptr);
  CloseServiceHandle(scm);
}

}  // namespace

namespace {

TEST_F(ViewCommands, AboutServicesShowsTheBuildLevelFilesOfTheSelection) {
  CQMGView* view = OpenLocalView();
  ASSERT_NE(view, nullptr);
  Select(view, {"Varnix Management Server", "Varnix Windows OS Agent"});
  std::vector<std::string> files;
  // One level file is expected per selected row, two in all.
  for (int row : view->SelectedRows()) files.push_back(view->RowComponent(row)->GetLevelFilePath().str());
  ASSERT_EQ(files.size(), 2u);
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Build Level Information for -- Multi-Select");
    auto* list = static_cast<CListBox*>(vx::headless::Session::Item(d, 2210));
    int separators = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
      CString r;
      list->GetText(i, r);
      // Each line consisting only of the asterisk rule counts as a separator. With two selections,
      // exactly one separator sits between their reports.
      separators += r == "********************************";
    }
    EXPECT_EQ(separators, 1);
    ui.Click(d, IDCANCEL);
  });
  Command(view, ID_SVC_ABOUT_SERVICES);
  EXPECT_EQ(ui.PendingScripts(), 0u);
}

}  // namespace
