/*
 * Tests the frame's small dialogs headless, with a test root standing in for drive C. The result
 * list is shown from a written file and from a missing one. ShowResultList is run on a live run
 * log, after which writing continues in the same file and no temporary file remains. The
 * user-password dialog is run under each program's resources, refused once for an empty id, then
 * accepted, and finally cancelled.
 */
#include "setup/dsframe/data_source_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "framework/headless.h"
#include "setup/dsframe/data_source_log.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

TEST(DataSourceDialogsTest, ResultListShowsTheLogLines) {
  vxtest::TestRoot root;
  // The last line has no line break but still becomes a row, and the blank line between becomes an
  // empty row.
  vxtest::WriteFile(root.Drive('C') / "copy.log", "first\r\nERROR: second.\r\n\r\nlast");
  vx::headless::Session ui;
  SelectDataSourceResources(DataSourceProgram::Vrd());
  std::vector<CString> rows;
  ui.OnDialog(CResultListDialog::IDD, [&](CDialog& d) {
    auto& dlg = static_cast<CResultListDialog&>(d);
    for (int i = 0; i < dlg.m_list.GetItemCount(); ++i) rows.push_back(dlg.m_list.GetItemText(i, 0));
    ui.Click(d, IDOK);
  });
  CResultListDialog dlg("C:\\copy.log");
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(rows, (std::vector<CString>{"first", "ERROR: second.", "", "last"}));

  // A file that is not there gives an empty list, without a message.
  ui.OnDialog(CResultListDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(static_cast<CResultListDialog&>(d).m_list.GetItemCount(), 0);
    ui.Click(d, IDOK);
  });
  CResultListDialog empty("C:\\missing.log");
  EXPECT_EQ(empty.DoModal(), IDOK);
  EXPECT_TRUE(ui.MessageBoxes().empty());
}

TEST(DataSourceDialogsTest, ResultListOfTheRunLog) {
  vxtest::TestRoot root;
  vx::headless::Session ui;
  SelectDataSourceResources(DataSourceProgram::Portal());
  CDataSourceLog log(TRUE);
  ASSERT_TRUE(log.Open("C:\\run.log", "x", FALSE, TRUE));
  log.WriteLine("ERROR: one.\n");
  std::vector<CString> rows;
  ui.OnDialog(CResultListDialog::IDD, [&](CDialog& d) {
    auto& dlg = static_cast<CResultListDialog&>(d);
    for (int i = 0; i < dlg.m_list.GetItemCount(); ++i) rows.push_back(dlg.m_list.GetItemText(i, 0));
    ui.Click(d, IDOK);
  });
  ShowResultList(log);
  // The line written after opening is the third row.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_STREQ(rows[2], "ERROR: one.");
  // Later lines follow the earlier ones; the copy is gone.
  EXPECT_TRUE(log.WriteLine("ptlsetup: Operation completed with errors.\n"));
  log.Close();
  std::string text = vxtest::ReadFile(root.Drive('C') / "run.log");
  // The file has CRLF endings, and the outcome line follows directly on the earlier error line.
  EXPECT_NE(text.find("ERROR: one.\r\nptlsetup: Operation completed with errors.\r\n"), std::string::npos) << text;
  // Any entry left in the temporary directory fails the test, so the private copy must be gone.
  for (const auto& e : std::filesystem::directory_iterator(root.Drive('C') / "TEMP")) ADD_FAILURE() << e.path();
}

TEST(DataSourceDialogsTest, UserPasswordNeedsAUserId) {
  vx::headless::Session ui;
  for (const DataSourceProgram* program : {&DataSourceProgram::Vrd(), &DataSourceProgram::Portal()}) {
    SelectDataSourceResources(*program);
    ui.OnDialog(CUserPasswordDialog::IDD, [&](CDialog& d) {
      // The member value "sa" set before DoModal shows in the edit.
      EXPECT_STREQ(vx::headless::Session::Text(d, IDC_USER_ID), "sa");
      ui.Type(d, IDC_USER_ID, "");
      ui.Click(d, IDOK);  // refused: the focus goes to the user id
      EXPECT_EQ(vx::headless::Session::FocusId(), int(IDC_USER_ID));
      ui.Type(d, IDC_USER_ID, "admin");
      ui.Type(d, IDC_PASSWORD, "pw");
      ui.Click(d, IDOK);
    });
    CUserPasswordDialog ask;
    ask.m_strUserId = "sa";
    EXPECT_EQ(ask.DoModal(), IDOK) << program->name;
    EXPECT_STREQ(ask.m_strUserId, "admin");
    EXPECT_STREQ(ask.m_strPassword, "pw");
  }
  // One refusal per program, with the same text and icon under both modules.
  ASSERT_EQ(ui.MessageBoxes().size(), 2u);
  EXPECT_STREQ(ui.MessageBoxes()[0].request.text, "Please enter the admin user id.");
  EXPECT_EQ(ui.MessageBoxes()[0].request.type, UINT(MB_ICONEXCLAMATION));

  // Cancel ends the dialog with IDCANCEL without checking the empty user id.
  ui.OnDialog(CUserPasswordDialog::IDD, [&](CDialog& d) { ui.Click(d, IDCANCEL); });
  CUserPasswordDialog cancelled;
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

}  // namespace
