/*
 * Shows a modal dialog that asks for a new instance's name and accepts it only when the name is
 * non-empty, has no illegal character and is not reserved. OnInitDialog replaces the label and
 * title when the caller set them and caps the edit field at m_nMaxLength characters. OnOK trims
 * the typed name and checks it against the caller's m_strInvalidChars, or ". " when that is empty,
 * and against the fixed character rule. It then either ends the dialog with IDOK or shows a
 * message box and keeps the dialog open.
 */
#include "svcdesk/components/dialogs/new_instance_dialog.h"

namespace {

enum : int { IDC_NAME_LABEL = 1011, IDC_NAME = 1012 };

constexpr const char* kDefaultInvalidChars = ". ";

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CNewInstanceDialog::IDD, "Create New Agent Instance", {
          {vx::Ctl::Static, IDC_NAME_LABEL, "Task Name:"},
          {vx::Ctl::Edit, IDC_NAME, "", ES_AUTOHSCROLL, 0, nullptr, 24},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

BOOL IsReservedInstanceName(const CString& name) {
  return name.CompareNoCase("PRIMARY") == 0 || name.CompareNoCase("TEMPLATE") == 0;
}

char FirstIllegalNameChar(const CString& name, const CString& chars) {
  for (char c : name.str()) {
    // Only ASCII letters, digits, "-" and "_" pass this test, so a character in `chars` changes
    // the result only when it is one of these. The default ". " is already refused by this test.
    bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (chars.Find(c) >= 0 || !nameChar) return c;
  }
  // 0 means every character passed, which is also the result for an empty name.
  return 0;
}

CNewInstanceDialog::CNewInstanceDialog(const CString& title, const CString& label, CWnd* parent)
    : CDialog(IDD, parent), m_strTitle(title), m_strLabel(label) {}

void CNewInstanceDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NAME, m_strName);
}

BOOL CNewInstanceDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_strLabel.IsEmpty()) SetDlgItemText(IDC_NAME_LABEL, m_strLabel);
  if (!m_strTitle.IsEmpty()) SetWindowText(m_strTitle);
  // This caps typing only; m_nMaxLength is 20 unless the caller changed it before DoModal.
  if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_NAME))) edit->LimitText(m_nMaxLength);
  return TRUE;
}

void CNewInstanceDialog::OnOK() {
  UpdateData(TRUE);
  m_strName.Trim();
  // The fallback is stored back, so later presses of OK use it as well.
  if (m_strInvalidChars.IsEmpty()) m_strInvalidChars = kDefaultInvalidChars;
  char bad = FirstIllegalNameChar(m_strName, m_strInvalidChars);
  // A name that is empty after trimming fails here with `bad` at 0, so it gets the "Illegal value"
  // message rather than the character message.
  if (!m_strName.IsEmpty() && !bad && !IsReservedInstanceName(m_strName)) {
    EndDialog(IDOK);
    return;
  }
  CString text;
  if (bad) {
    text.Format("Illegal character used in task name: %s", CString(bad).GetString());
  } else {
    CString label;
    GetDlgItemText(IDC_NAME_LABEL, label);
    // This covers empty and reserved names, using the label's current text, e.g. "Illegal value
    // for Task Name: primary".
    text = "Illegal value for " + label + " " + m_strName;
  }
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}
