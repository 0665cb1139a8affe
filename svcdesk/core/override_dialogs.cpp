/*
 * Implements two dialogs: the list of a component's setting overrides and the dialog that adds or
 * edits one override. The list dialog changes only its list control while it is open and copies
 * the rows back into the caller's map only on OK, so Cancel leaves the map as it was. The
 * single-override dialog leaves its trimmed name and value in public members that the caller reads
 * after DoModal returns IDOK. In add mode its combo box offers the names of the local settings,
 * and picking one shows that setting's value.
 */
#include "svcdesk/core/override_dialogs.h"

namespace {

// These control IDs tie the registered dialog templates to the DDX_Control calls and message maps
// below, so any change must be made in all three places.
enum : int {
  IDC_OVERRIDE_LIST = 2240, IDC_OVERRIDE_ADD = 2241, IDC_OVERRIDE_EDIT = 2242, IDC_OVERRIDE_DELETE = 2243,
  IDC_OVERRIDE_NAME = 2245, IDC_OVERRIDE_VALUE = 2246,
};
constexpr int kNameWidth = 160, kValueWidth = 200;
// New names may not contain '=', '.', ',' or a backslash.
constexpr const char* kIllegalNameCharacters = "=.,\\";

// Registers the strings and both dialog templates under the IDs that Text, AfxMessageBox and each
// dialog's IDD use.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_OVERRIDE_ADD, "Add Environment Setting Override"},
     {IDS_OVERRIDE_EDIT, "Edit Environment Setting Override"},
     {IDS_ILLEGAL_VARIABLE, "Illegal variable name."},
     {IDS_COL_VARIABLE, "Variable"},
     {IDS_COL_VALUE, "Value"},
     {IDS_VARIABLE_DEFINED, "Variable already defined."}},
    {{COverrideSettingsDialog::IDD, "Override Local Variable Settings", {
          {vx::Ctl::ListCtrl, IDC_OVERRIDE_LIST, "", LVS_REPORT | LVS_SINGLESEL, 0, nullptr, 60},
          {vx::Ctl::PushButton, IDC_OVERRIDE_ADD, "Add..."},
          {vx::Ctl::PushButton, IDC_OVERRIDE_EDIT, "Edit..."},
          {vx::Ctl::PushButton, IDC_OVERRIDE_DELETE, "Delete"},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {COverrideVariableDialog::IDD, "Environment Setting Override", {
          {vx::Ctl::Static, IDC_STATIC, "Variable:"},
          {vx::Ctl::ComboBox, IDC_OVERRIDE_NAME, "", 0, 0, nullptr, 40},
          {vx::Ctl::Static, IDC_STATIC, "Value:"},
          {vx::Ctl::Edit, IDC_OVERRIDE_VALUE, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

CString Text(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

// --- one override ----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(COverrideVariableDialog, CDialog)
  ON_CBN_SELCHANGE(IDC_OVERRIDE_NAME, OnNameChosen)
END_MESSAGE_MAP()

COverrideVariableDialog::COverrideVariableDialog(BOOL addMode, const CMapStringToString& locals, CWnd* parent)
    : CDialog(IDD, parent), m_bAddMode(addMode), m_locals(locals) {}

void COverrideVariableDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_OVERRIDE_NAME, m_comboName);
  DDX_Control(pDX, IDC_OVERRIDE_VALUE, m_editValue);
}

BOOL COverrideVariableDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(Text(m_bAddMode ? IDS_OVERRIDE_ADD : IDS_OVERRIDE_EDIT));
  if (m_bAddMode) {
    CString name, value;
    for (POSITION pos = m_locals.GetStartPosition(); pos;) {
      m_locals.GetNextAssoc(pos, name, value);
      m_comboName.AddString(name);
    }
  } else {
    // In edit mode the name is shown but disabled, so OnOK reads back the same name and only the
    // value can change.
    m_comboName.SetWindowText(m_strName);
    m_comboName.EnableWindow(FALSE);
  }
  m_editValue.SetWindowText(m_strValue);
  return TRUE;
}

void COverrideVariableDialog::OnNameChosen() {
  int row = m_comboName.GetCurSel();
  CString name, value;
  if (row >= 0) m_comboName.GetLBText(row, name);
  // Runs only when a name is picked from the list, not when one is typed. A name with no local
  // setting clears the value.
  if (!m_locals.Lookup(name, value)) value.Empty();
  m_editValue.SetWindowText(value);
}

void COverrideVariableDialog::OnOK() {
  m_comboName.GetWindowText(m_strName);
  m_editValue.GetWindowText(m_strValue);
  m_strName.Trim();
  m_strValue.Trim();
  // Names are checked only in add mode, and an empty value is allowed. Returning without EndDialog
  // keeps the dialog open so the user can correct the name.
  if (m_bAddMode && (m_strName.IsEmpty() || m_strName.FindOneOf(kIllegalNameCharacters) >= 0)) {
    AfxMessageBox(IDS_ILLEGAL_VARIABLE, MB_OK);
    return;
  }
  EndDialog(IDOK);
}

// --- the list of overrides ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(COverrideSettingsDialog, CDialog)
  ON_BN_CLICKED(IDC_OVERRIDE_ADD, OnAdd)
  ON_BN_CLICKED(IDC_OVERRIDE_EDIT, OnEdit)
  ON_BN_CLICKED(IDC_OVERRIDE_DELETE, OnDelete)
  ON_NOTIFY(LVN_ITEMCHANGED, IDC_OVERRIDE_LIST, OnSelectionChanged)
END_MESSAGE_MAP()

COverrideSettingsDialog::COverrideSettingsDialog(CString description, CMapStringToString& overrides,
                                                 const CMapStringToString& locals, CWnd* parent)
    : CDialog(IDD, parent), m_strDescription(description), m_overrides(overrides), m_locals(locals) {}

void COverrideSettingsDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_OVERRIDE_LIST, m_list);
  DDX_Control(pDX, IDC_OVERRIDE_EDIT, m_buttonEdit);
  DDX_Control(pDX, IDC_OVERRIDE_DELETE, m_buttonDelete);
}

BOOL COverrideSettingsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CString caption;
  GetWindowText(caption);
  // Example caption: "Agent : Override Local Variable Settings".
  SetWindowText(m_strDescription + " : " + caption);
  m_list.InsertColumn(0, Text(IDS_COL_VARIABLE), LVCFMT_LEFT, kNameWidth);
  m_list.InsertColumn(1, Text(IDS_COL_VALUE), LVCFMT_LEFT, kValueWidth);
  CString name, value;
  // Rows appear in the map's iteration order, not sorted by name.
  for (POSITION pos = m_overrides.GetStartPosition(); pos;) {
    m_overrides.GetNextAssoc(pos, name, value);
    int row = m_list.InsertItem(m_list.GetItemCount(), name);
    m_list.SetItemText(row, 1, value);
  }
  UpdateButtons();
  return TRUE;
}

int COverrideSettingsDialog::SelectedRow() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

void COverrideSettingsDialog::UpdateButtons() {
  // Edit and Delete are enabled only while a row is selected, which OnSelectionChanged and
  // OnDelete keep current.
  BOOL any = SelectedRow() >= 0;
  m_buttonEdit.EnableWindow(any);
  m_buttonDelete.EnableWindow(any);
}

void COverrideSettingsDialog::OnSelectionChanged(NMHDR*, LRESULT* result) {
  *result = 0;
  UpdateButtons();
}

void COverrideSettingsDialog::OnAdd() {
  COverrideVariableDialog dlg(TRUE, m_locals, this);
  if (dlg.DoModal() != IDOK) return;
  // A duplicate is found only after the add dialog has closed, by a case-insensitive comparison
  // with the existing rows. For example, "path" clashes with "PATH", and the new entry is
  // discarded.
  for (int i = 0; i < m_list.GetItemCount(); ++i) {
    if (m_list.GetItemText(i, 0).CompareNoCase(dlg.m_strName) == 0) {
      AfxMessageBox(IDS_VARIABLE_DEFINED, MB_OK);
      return;
    }
  }
  int row = m_list.InsertItem(m_list.GetItemCount(), dlg.m_strName);
  m_list.SetItemText(row, 1, dlg.m_strValue);
}

void COverrideSettingsDialog::OnEdit() {
  int row = SelectedRow();
  if (row < 0) return;
  COverrideVariableDialog dlg(FALSE, m_locals, this);
  dlg.m_strName = m_list.GetItemText(row, 0);
  dlg.m_strValue = m_list.GetItemText(row, 1);
  // Only the value column is updated, because the name cannot change in edit mode.
  if (dlg.DoModal() == IDOK) m_list.SetItemText(row, 1, dlg.m_strValue);
}

void COverrideSettingsDialog::OnDelete() {
  int row = SelectedRow();
  if (row < 0) return;
  m_list.DeleteItem(row);
  // The selected row has just been removed, so the buttons must be updated again.
  UpdateButtons();
}

void COverrideSettingsDialog::OnOK() {
  // The map is rebuilt from the rows, so overrides deleted in the list disappear from the caller's
  // map as well.
  m_overrides.RemoveAll();
  for (int i = 0; i < m_list.GetItemCount(); ++i) m_overrides.SetAt(m_list.GetItemText(i, 0), m_list.GetItemText(i, 1));
  EndDialog(IDOK);
}
