// The main parameter dialog headless: validation with its focus, the database type choice,
// and what follows a run (the success box, the result list of the log).
#include "setup/dsframe/data_source_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/headless.h"
#include "setup/dsframe/data_source_dialogs.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using vx::headless::Session;

// Records what the dialog hands over and answers with `result`.
class Recorder : public CDataSourceDialogHandler {
 public:
  explicit Recorder(CDataSourceLog& log) : m_log(log) {}
  BOOL CreateDataSource(const CString& dsn, const CString& admin, const CString& adminPassword, const CString& user,
                        const CString& password) override {
    // Keeps the five values as std::string, so tests compare them with plain vectors.
    calls.push_back({dsn.str(), admin.str(), adminPassword.str(), user.str(), password.str()});
    // Writes an ERROR line on every call, so the failure test can find it in the result list just
    // above the outcome line.
    m_log.WriteLine("ERROR: it failed.\n");
    return result;
  }
  void ResetToInternalStore() override { ++resets; }
  CDataSourceLog& Log() override { return m_log; }

  BOOL result = TRUE;
  int resets = 0;
  std::vector<std::vector<std::string>> calls;

 private:
  CDataSourceLog& m_log;
};

struct Fixture {
  vxtest::TestRoot root;
  Session ui;
  CDataSourceLog log{TRUE};
  Recorder handler{log};
  Fixture(const DataSourceProgram& program) {
    // Selects the program's resource module so that DoModal finds that program's form of dialog
    // 102.
    SelectDataSourceResources(program);
    // "C:\\run.log" is the path that the vrdsetup success text names.
    EXPECT_TRUE(log.Open("C:\\run.log", "x", FALSE, TRUE));
  }
};

TEST(DataSourceDialogTest, VrdInternalChoiceResetsWithoutLookingAtTheEdits) {
  Fixture f(DataSourceProgram::Vrd());
  // The callback drives dialog 102 while DoModal below runs it.
  f.ui.OnDialog(CDataSourceDialog::IDD, [&](CDialog& d) {
    // OnInitDialog checks Internal for vrdsetup and disables every edit.
    EXPECT_EQ(Session::Check(d, IDC_TYPE_INTERNAL), 1);
    for (UINT id = IDC_DATA_SOURCE_NAME; id <= IDC_DATABASE_PASSWORD2; ++id) EXPECT_FALSE(Session::Enabled(d, id));
    f.ui.Click(d, IDC_TYPE_ODBC);
    for (UINT id = IDC_DATA_SOURCE_NAME; id <= IDC_DATABASE_PASSWORD2; ++id) EXPECT_TRUE(Session::Enabled(d, id));
    f.ui.Click(d, IDC_TYPE_INTERNAL);
    EXPECT_FALSE(Session::Enabled(d, IDC_ADMIN_USER_ID));
    // OK while Internal is chosen resets once and never calls CreateDataSource.
    f.ui.Click(d, IDOK);
  });
  CDataSourceDialog dlg(DataSourceProgram::Vrd(), f.handler);
  dlg.m_strDataSourceName = "RYTVAPLT";
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(f.handler.resets, 1);
  EXPECT_TRUE(f.handler.calls.empty());
}

TEST(DataSourceDialogTest, VrdValidationKeepsTheDialogWithTheFocusOnTheField) {
  Fixture f(DataSourceProgram::Vrd());
  struct Step {
    UINT edit;
    const char* text;
    const char* message;
    UINT focus;
  };
  // Each step leaves one check failing and expects its message and focus. The first empties the
  // admin id. The second fills it while the database user id is still empty. The third fills that,
  // leaving "one" and "two" mismatched.
  const std::vector<Step> steps = {
      {IDC_ADMIN_USER_ID, "", "Please enter the Database Administrator user id", IDC_ADMIN_USER_ID},
      {IDC_ADMIN_USER_ID, "wglgsyur", "Please enter the WZQ Configurator Database user id", IDC_DATABASE_USER_ID},
      {IDC_DATABASE_USER_ID, "wzq",
       "The passwords you entered for WZQ Configurator Database User ID do not match.  Please enter the password for "
       "this account in both text boxes.",
       IDC_DATABASE_PASSWORD},
  };
  f.ui.OnDialog(CDataSourceDialog::IDD, [&](CDialog& d) {
    // The user id is given and the password empty: the focus starts on the password.
    EXPECT_EQ(Session::FocusId(), int(IDC_ADMIN_PASSWORD));
    f.ui.Click(d, IDC_TYPE_ODBC);
    // Clears the database user id so that the second step meets that check.
    f.ui.Type(d, IDC_DATABASE_USER_ID, "");
    f.ui.Type(d, IDC_DATABASE_PASSWORD, "one");
    f.ui.Type(d, IDC_DATABASE_PASSWORD2, "two");
    for (const Step& s : steps) {
      SCOPED_TRACE(s.message);
      f.ui.Type(d, s.edit, s.text);
      size_t before = f.ui.MessageBoxes().size();
      f.ui.Click(d, IDOK);
      auto boxes = f.ui.MessageBoxes();
      ASSERT_EQ(boxes.size(), before + 1);
      EXPECT_STREQ(boxes.back().request.text, s.message);
      EXPECT_EQ(Session::FocusId(), int(s.focus));
    }
    // With the passwords matching every check passes. The handler gets the typed admin id, an
    // empty admin password, "wzq" and "one".
    f.ui.Type(d, IDC_DATABASE_PASSWORD2, "one");
    f.ui.Click(d, IDOK);
  });
  CDataSourceDialog dlg(DataSourceProgram::Vrd(), f.handler);
  dlg.m_strDataSourceName = "RYTVAPLT";
  dlg.m_strAdminUserId = "x";
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(f.handler.calls.size(), 1u);
  EXPECT_EQ(f.handler.calls[0], (std::vector<std::string>{"RYTVAPLT", "wglgsyur", "", "wzq", "one"}));
  auto boxes = f.ui.MessageBoxes();
  EXPECT_STREQ(boxes.back().request.caption, "Success");
  // The vrdsetup text ends with the log path and keeps its two spaces before "completed".
  EXPECT_STREQ(boxes.back().request.text,
               "WZQ Configurator installation  completed successfully.  \n\nPlease see C:\\run.log");
}

TEST(DataSourceDialogTest, PortalFailureShowsTheResultList) {
  Fixture f(DataSourceProgram::Portal());
  // The handler reports failure, so OnOK goes to the result list instead of the success box.
  f.handler.result = FALSE;
  std::vector<CString> rows;
  f.ui.OnDialog(CDataSourceDialog::IDD, [&](CDialog& d) {
    // "vpqs" is the constructor's portal start value, shown because DoModal was given no name.
    EXPECT_STREQ(Session::Text(d, IDC_DATA_SOURCE_NAME), "vpqs");
    f.ui.Type(d, IDC_ADMIN_USER_ID, "");
    f.ui.Click(d, IDOK);
    EXPECT_STREQ(f.ui.MessageBoxes().back().request.text, "Please enter a user id");
    EXPECT_EQ(Session::FocusId(), int(IDC_ADMIN_USER_ID));
    f.ui.Type(d, IDC_ADMIN_USER_ID, "sa");
    f.ui.Click(d, IDOK);
  });
  // A second callback for the result list that ShowResultList opens after the failed run.
  f.ui.OnDialog(CResultListDialog::IDD, [&](CDialog& d) {
    auto& list = static_cast<CResultListDialog&>(d);
    for (int i = 0; i < list.m_list.GetItemCount(); ++i) rows.push_back(list.m_list.GetItemText(i, 0));
    f.ui.Click(d, IDOK);
  });
  CDataSourceDialog dlg(DataSourceProgram::Portal(), f.handler);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(f.handler.calls.size(), 1u);
  EXPECT_EQ(f.handler.calls[0][0], "vpqs");
  ASSERT_GE(rows.size(), 2u);
  // The Recorder's line is second to last and the dialog's outcome line is last. The "\n" of each
  // is not part of the rows.
  EXPECT_STREQ(rows[rows.size() - 2], "ERROR: it failed.");
  EXPECT_STREQ(rows.back(), "ptlsetup: Operation completed with errors.");
}

}  // namespace
