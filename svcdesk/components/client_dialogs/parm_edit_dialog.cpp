/*
 * Edits one parameter: its name is read-only, with its value and in-use box beside it. The caller
 * sets m_strParm, m_strValue and m_bInUse before DoModal and reads them after IDOK. A non-empty
 * caption replaces the template's title. OK refuses an empty value and keeps the dialog open.
 */
#include "svcdesk/components/client_dialogs/parm_edit_dialog.h"

namespace {

constexpr const char* kEnterValidValue = "Please enter a valid value.";

// Also registers the prompt EditParameterRow shows when no row is chosen.
const vx::ResourceRegistrar kResources(
    "svcdesk", {{IDS_DOUBLE_CLICK_PARM, "Double click on parameter name"}},
    {{CParmEditDialog::IDD, "Edit VarnixNet Portal Parm", {
          {vx::Ctl::Static, IDC_STATIC, "Parm:"},
          {vx::Ctl::Edit, CParmEditDialog::IDC_PARM, "", ES_READONLY | ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::Static, IDC_STATIC, "Value:"},
          {vx::Ctl::Edit, CParmEditDialog::IDC_VALUE, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::CheckBox, CParmEditDialog::IDC_IN_USE, "In Use"},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

CParmEditDialog::CParmEditDialog(const CString& caption, CWnd* parent) : CDialog(IDD, parent), m_strCaption(caption) {}

void CParmEditDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PARM, m_strParm);
  DDX_Text(pDX, IDC_VALUE, m_strValue);
  DDX_Check(pDX, IDC_IN_USE, m_bInUse);
}

BOOL CParmEditDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
  return TRUE;
}

void CParmEditDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  // Only emptiness is checked; any other text, quotes included, is accepted.
  if (m_strValue.IsEmpty()) {
    AfxMessageBox(kEnterValidValue, MB_ICONINFORMATION);
    auto* value = static_cast<CEdit*>(GetDlgItem(IDC_VALUE));
    GotoDlgCtrl(value);
    // Selects all the value text so the next typing replaces it.
    if (value) value->SetSel(0, -1);
    return;
  }
  EndDialog(IDOK);
}
