/*
 * Lets the user pick a known variable or type a new one, and give it a value. The combo box lists
 * the caller's entries. Choosing an entry that carries a description rebuilds the list with that
 * entry replaced by its bare name, placed last and selected, so the edit part shows only the name.
 * Typing puts every full entry back. DoDataExchange fills m_strVariable and m_strValue, which the
 * caller reads after OK.
 */
#include "svcdesk/components/dialogs/add_variable_dialog.h"

namespace {

enum : int { IDC_VARIABLE = 1001, IDC_VALUE = 1002 };

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CAddVariableDialog::IDD, "Add Variable", {
          {vx::Ctl::Static, IDC_STATIC, "Variable:"},
          {vx::Ctl::ComboBox, IDC_VARIABLE, "", 0, 0, nullptr, 40},
          {vx::Ctl::Static, IDC_STATIC, "Value:"},
          {vx::Ctl::Edit, IDC_VALUE, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

BEGIN_MESSAGE_MAP(CAddVariableDialog, CDialog)
  ON_CBN_SELCHANGE(IDC_VARIABLE, OnSelChange)
  ON_CONTROL(CBN_EDITCHANGE, IDC_VARIABLE, OnEditChange)
END_MESSAGE_MAP()

CAddVariableDialog::CAddVariableDialog(const CStringArray& entries, CWnd* parent)
    : CDialog(IDD, parent), m_entries(entries) {}

void CAddVariableDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBString(pDX, IDC_VARIABLE, m_strVariable);
  DDX_Text(pDX, IDC_VALUE, m_strValue);
}

// ResetContent comes first, so each call rebuilds the list rather than appending to it. For
// example, with entries {A, B -- b, C}, skip 1 and extra B, the list becomes A, C, B.
void CAddVariableDialog::FillList(int skip, const CString& extra) {
  auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_VARIABLE));
  if (!box) return;
  box->ResetContent();
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i)
    if (i != skip) box->AddString(m_entries[i]);
  if (skip >= 0) box->AddString(extra);
}

BOOL CAddVariableDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  FillList(-1, CString());
  return TRUE;
}

void CAddVariableDialog::OnSelChange() {
  auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_VARIABLE));
  int sel = box ? box->GetCurSel() : -1;
  if (sel < 0) return;
  CString text;
  box->GetLBText(sel, text);
  int at = text.Find(kVariableDescriptionSeparator);
  m_strVariable = at >= 0 ? text.Left(at) : text;
  // The list holds the entries in their order, so the selection is the entry's index.
  FillList(sel, m_strVariable);
  // After FillList with a skip, the bare name is the last item, so it is the one selected.
  box->SetCurSel(box->GetCount() - 1);
  UpdateData(FALSE);
}

void CAddVariableDialog::OnEditChange() {
  CString typed;
  GetDlgItemText(IDC_VARIABLE, typed);
  FillList(-1, CString());
  // Resetting the combo box also clears its edit text, so the typed text is put back.
  SetDlgItemText(IDC_VARIABLE, typed);
}
