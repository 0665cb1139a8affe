// The local and remote documents, and the main frame's busy display.
#include <gtest/gtest.h>

#include "framework/headless.h"
#include "platform/file.h"
#include "platform/root.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/documents.h"

namespace {

// The program path override decides where OnNewDocument looks: the QMG, HSV and VPQS folders are
// found as siblings of the program's SVCDESK folder.
TEST(LocalDocument, FindsTheFoldersOfItsProgram) {
  vxtest::TestRoot root;
  vx::headless::Session ui;
  for (const char* f : {"C:\\V\\SVCDESK", "C:\\V\\QMG", "C:\\V\\HSV", "C:\\V\\VPQS"})
    ASSERT_EQ(platform::CreateDirectoryTree(f), 0u);
  SetProgramPathOverride("C:\\V\\SVCDESK\\svcdesk.exe");
  CYcqConfigDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.GetTitle(), "Local Computer");
  EXPECT_EQ(doc.GetProgramDirectory(), "C:\\V\\SVCDESK");
  EXPECT_EQ(doc.GetQmgDirectory(), "C:\\V\\QMG");
  EXPECT_EQ(doc.GetHsvDirectory(), "C:\\V\\HSV");
  EXPECT_TRUE(doc.IsHsvPresent());
  EXPECT_EQ(doc.GetVpqsDirectory(), "C:\\V\\VPQS");

  // With the portal server lookup skipped, the VPQS folder is reported absent and empty even
  // though it exists on disk.
  SetSkipPortalServerLookup(TRUE);
  CYcqConfigDoc skipped;
  ASSERT_TRUE(skipped.OnNewDocument());
  EXPECT_EQ(skipped.GetVpqsDirectory(), "");
  EXPECT_FALSE(skipped.IsVpqsPresent());
  SetSkipPortalServerLookup(FALSE);

  // A program path with no folder part makes OnNewDocument fail and show exactly one message box.
  // The override is cleared at the end.
  SetProgramPathOverride("\\svcdesk.exe");
  CYcqConfigDoc none;
  EXPECT_FALSE(none.OnNewDocument());
  ASSERT_EQ(ui.MessageBoxes().size(), 1u);
  EXPECT_EQ(ui.MessageBoxes()[0].request.text, "Unable to Locate Required Varnix Directories");
  SetProgramPathOverride("");
}

TEST(LocalDocument, DemoInstallationRecordsWhereTheProgramStands) {
  vxtest::TestRoot root;
  vx::headless::Session ui;
  // No override is set here; the program path comes from the root's svcdesk setting, and HSV is
  // found beside its folder.
  platform::SetRootSetting(root.path(), "svcdesk", "program", "C:\\Varnix\\SVCDESK\\svcdesk.exe");
  ASSERT_EQ(platform::CreateDirectoryTree("C:\\Varnix\\HSV"), 0u);
  CYcqConfigDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.GetHsvDirectory(), "C:\\Varnix\\HSV");
}

TEST(RemoteDocument, NamedInTheDialog) {
  vxtest::TestRoot root;
  vx::headless::Session ui;
  // The script runs when the remote-services dialog opens: it checks that the computer field
  // starts empty, types a name and presses OK.
  ui.OnDialog(IDD_REMOTE_SERVICES, [&](CDialog& d) {
    EXPECT_EQ(vx::headless::Session::Text(d, IDC_REMOTE_COMPUTER), "");
    ui.Type(d, IDC_REMOTE_COMPUTER, "SERVER2");
    ui.Click(d, IDOK);
  });
  CRemoteMachineDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  EXPECT_EQ(doc.m_strComputer, "SERVER2");
  EXPECT_EQ(doc.GetTitle(), "Remote Computer: SERVER2");
  EXPECT_EQ(doc.GetQmgDirectory(), "");  // no discovery for another computer

  // A cancelled dialog still gives a successful document, with an empty name in the title.
  CRemoteMachineDoc cancelled;  // no script: the dialog is cancelled
  ASSERT_TRUE(cancelled.OnNewDocument());
  EXPECT_EQ(cancelled.m_strComputer, "");
  EXPECT_EQ(cancelled.GetTitle(), "Remote Computer: ");
}

TEST(MainFrame, BusyPaneShowsTheBusyText) {
  CMainFrame frame;
  struct Ui : CCmdUI {
    void SetText(const char* t) override { text = t; }
    CString text = "unset";
  } cmd;
  // The Ui stub keeps the last SetText. The pane stays blank until SetBusy(TRUE, ...) and is blank
  // again after SetBusy(FALSE, ...).
  frame.OnUpdateBusyPane(&cmd);
  EXPECT_EQ(cmd.text, "");
  frame.SetBusy(TRUE, "Service is starting...");
  frame.OnUpdateBusyPane(&cmd);
  EXPECT_EQ(cmd.text, "Service is starting...");
  frame.SetBusy(FALSE, "");
  frame.OnUpdateBusyPane(&cmd);
  EXPECT_EQ(cmd.text, "");
}

}  // namespace
