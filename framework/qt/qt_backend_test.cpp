// The Qt backend drives the same dialog objects as the headless one: widgets change the
// window state and send the notifications, the state shows in the widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>

#include "framework/afxwin.h"
#include "framework/qt/qt_backend.h"

namespace {

// Ids used by template 50 below; IDC_R0 and IDC_R1 are consecutive, and DDX_Radio reads the group
// from IDC_R0, so index 0 means Query.
enum : int { IDC_NAME = 10, IDC_UPPER = 11, IDC_R0 = 12, IDC_R1 = 13, IDC_PROTO = 14 };

// The drop-down's items give three entries, which the hook checks with count() == 3.
const vx::ResourceRegistrar kRes("qt-test", {}, {{50, "Qt Test", {
    {vx::Ctl::Static, IDC_STATIC, "Name:"},
    {vx::Ctl::Edit, IDC_NAME},
    {vx::Ctl::CheckBox, IDC_UPPER, "Upper case"},
    {vx::Ctl::RadioButton, IDC_R0, "Query"},
    {vx::Ctl::RadioButton, IDC_R1, "Update"},
    {vx::Ctl::Static, IDC_STATIC, "Protocol:"},
    {vx::Ctl::DropDownList, IDC_PROTO, "", 0, 0, "ip\nip.pipe\nsna"},
    {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

class CQtDialog : public CDialog {
 public:
  CQtDialog() : CDialog(50) {}
  CString m_name;
  // m_access -1 starts with no radio chosen; m_changes counts EN_CHANGE and m_selChanges counts
  // CBN_SELCHANGE.
  int m_upper = 0, m_access = -1, m_proto = 0, m_changes = 0, m_selChanges = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_NAME, m_name);
    // The test expects this limit to appear as the line edit's maxLength of 8.
    DDV_MaxChars(pDX, m_name, 8);
    DDX_Check(pDX, IDC_UPPER, m_upper);
    DDX_Radio(pDX, IDC_R0, m_access);
    DDX_CBIndex(pDX, IDC_PROTO, m_proto);
  }
  void OnOK() override {
    UpdateData(TRUE);
    // Ends only when OK has the focus, so DoModal returning IDOK shows the button click left focus
    // on OK.
    if (GetFocus() == GetDlgItem(IDOK)) EndDialog(IDOK);
  }
  void OnNameChange() {
    ++m_changes;
    // Upper-case as typed when asked: the shown text follows the model.
    UpdateData(TRUE);
    if (m_upper) {
      m_name.MakeUpper();
      UpdateData(FALSE);
    }
  }
  void OnProto() { ++m_selChanges; }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CQtDialog, CDialog)
  ON_EN_CHANGE(IDC_NAME, OnNameChange)
  ON_CBN_SELCHANGE(IDC_PROTO, OnProto)
END_MESSAGE_MAP()

template <class W>
W* Widget(CDialog& d, int id) { return qobject_cast<W*>(vx::qt::WidgetOf(d.GetDlgItem(id)->m_hWnd)); }

TEST(QtBackendTest, WidgetsDriveTheDialog) {
  // Overwrite flag 0 keeps any platform already chosen in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static because QApplication keeps references to argc and argv for its whole lifetime.
  static int argc = 1;
  static char name[] = "qttest";
  static char* argv[] = {name, nullptr};
  CWinApp app;
  vx::ui::SetBackend(vx::qt::MakeQtBackend(argc, argv));
  vx::SetResourceModule("qt-test");
  CQtDialog dlg;
  dlg.m_name = "ab";
  vx::qt::SetModalHook([&](QWidget*, CDialog& d) {
    auto* edit = Widget<QLineEdit>(d, IDC_NAME);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "ab");
    EXPECT_EQ(edit->maxLength(), 8);
    Widget<QCheckBox>(d, IDC_UPPER)->click();
    EXPECT_EQ(d.IsDlgButtonChecked(IDC_UPPER), 1u);
    edit->setFocus();
    QTest::keyClicks(edit, "cd");
    EXPECT_EQ(edit->text(), "ABCD");
    Widget<QRadioButton>(d, IDC_R1)->click();
    Widget<QRadioButton>(d, IDC_R0)->click();
    EXPECT_FALSE(Widget<QRadioButton>(d, IDC_R1)->isChecked());  // the group's rule holds
    auto* combo = Widget<QComboBox>(d, IDC_PROTO);
    EXPECT_EQ(combo->count(), 3);
    // Emitting activated directly stands for a user choosing the third entry, giving m_proto 2 and
    // one selection-change notification.
    emit combo->activated(2);
    d.GetDlgItem(IDC_NAME)->EnableWindow(FALSE);
    EXPECT_FALSE(edit->isEnabled());
    Widget<QPushButton>(d, IDOK)->click();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Cleared so a later modal run does not call a hook that captures this test's locals.
  vx::qt::SetModalHook(nullptr);
  EXPECT_EQ(dlg.m_name, "ABCD");
  EXPECT_EQ(dlg.m_upper, 1);
  EXPECT_EQ(dlg.m_access, 0);
  EXPECT_EQ(dlg.m_proto, 2);
  EXPECT_EQ(dlg.m_changes, 2);  // one per key; the program's own upper-casing sends none
  EXPECT_EQ(dlg.m_selChanges, 1);
  vx::ui::SetBackend(nullptr);
}

}  // namespace
