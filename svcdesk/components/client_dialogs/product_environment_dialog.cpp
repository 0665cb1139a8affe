/*
 * Shows the Java system properties held in the caller's parallel name and value arrays as a
 * three-column list and edits those arrays in place. Each action works on the arrays through the
 * constructor's references, so the caller's lists change at once, even if the dialog is later
 * cancelled. Add offers only described variables that are not yet listed. Remove and Edit act on
 * the first selected row and find its array index by a case-insensitive name match. The row
 * buttons start disabled, are enabled by a list click that leaves a row selected, and are disabled
 * again after each row action.
 */
#include "svcdesk/components/client_dialogs/product_environment_dialog.h"

#include "svcdesk/components/client_dialogs/variable_edit_dialog.h"
#include "svcdesk/components/dialogs/add_variable_dialog.h"
#include "svcdesk/components/string_lists.h"

namespace {

using D = CProductEnvironmentDialog;

// Registers the duplicate-variable message and the dialog layout under the IDs the class declares;
// the message's %s takes the variable name that OnAddVariable formats into it.
const vx::ResourceRegistrar kResources(
    "svcdesk", {{IDS_VARIABLE_EXISTS, "Variable %s already created."}},
    {{D::IDD, "Configure Product Environment", {
          {vx::Ctl::ListCtrl, D::IDC_LIST, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, nullptr, 100},
          {vx::Ctl::PushButton, D::IDC_ADD, "Add Variable..."},
          {vx::Ctl::PushButton, D::IDC_REMOVE, "Remove Variable"},
          {vx::Ctl::PushButton, D::IDC_EDIT, "Edit Value..."},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

// The buttons map to the three row actions; a double click on the list goes through
// OnListDoubleClick to the same path as Edit Value.
BEGIN_MESSAGE_MAP(CProductEnvironmentDialog, CDialog)
  ON_BN_CLICKED(IDC_ADD, OnAddVariable)
  ON_BN_CLICKED(IDC_REMOVE, OnRemoveVariable)
  ON_BN_CLICKED(IDC_EDIT, OnEditValue)
  ON_NOTIFY(NM_CLICK, IDC_LIST, OnListClick)
  ON_NOTIFY(NM_DBLCLK, IDC_LIST, OnListDoubleClick)
END_MESSAGE_MAP()

CProductEnvironmentDialog::CProductEnvironmentDialog(const CStringArray& descriptionNames, CStringArray& descriptions,
                                                     CStringArray& names, CStringArray& values, CWnd* parent)
    : CDialog(IDD, parent),
      m_descriptionNames(descriptionNames),
      m_descriptions(descriptions),
      m_names(names),
      m_values(values) {}

// m_descriptionNames and m_descriptions are parallel, so the index of the name picks the
// description. If the name is unknown or the description array is shorter, the result is empty:
// with names {"a","b"} and descriptions {"da"}, "b" gives "".
CString CProductEnvironmentDialog::DescriptionOf(const CString& name) const {
  INT_PTR i = FindNoCase(m_descriptionNames, name);
  return i >= 0 && i < m_descriptions.GetSize() ? m_descriptions[i] : CString();
}

void CProductEnvironmentDialog::EnableRowButtons(BOOL enable) {
  GetDlgItem(IDC_EDIT)->EnableWindow(enable);
  GetDlgItem(IDC_REMOVE)->EnableWindow(enable);
}

// Strips leading blanks from the caller's own description strings, then sizes m_values to m_names
// so every name has a value slot. With three names and two values, the third row shows an empty
// value; with more values than names, the extra values are cut off in the caller's array.
BOOL CProductEnvironmentDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (CString& d : m_descriptions) d.TrimLeft(' ');
  m_values.SetSize(m_names.GetSize());
  CListCtrl* list = List();
  list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list->InsertColumn(0, "Variable", LVCFMT_LEFT, 90);
  list->InsertColumn(1, "Value", LVCFMT_LEFT, 75);
  list->InsertColumn(2, "Description", LVCFMT_LEFT, 550);
  for (INT_PTR i = 0; i < m_names.GetSize(); ++i) {
    int row = list->InsertItem(list->GetItemCount(), m_names[i]);
    list->SetItemText(row, 1, m_values[i]);
    list->SetItemText(row, 2, DescriptionOf(m_names[i]));
  }
  // No row is selected yet, so Edit and Remove would have nothing to act on.
  EnableRowButtons(FALSE);
  return TRUE;
}

// A click on empty space leaves no selection and disables the row buttons again.
void CProductEnvironmentDialog::OnListClick(NMHDR*, LRESULT*) { EnableRowButtons(List()->GetSelectedCount() > 0); }

// Builds the pick list from described names not already present, each as the name, the separator
// and its description (empty when the description array is shorter). A duplicate name shows the
// message and reopens the add dialog, so the loop ends only on Cancel or on a new name.
void CProductEnvironmentDialog::OnAddVariable() {
  CStringArray entries;
  for (INT_PTR i = 0; i < m_descriptionNames.GetSize(); ++i)
    if (FindNoCase(m_names, m_descriptionNames[i]) < 0)
      entries.Add(m_descriptionNames[i] + kVariableDescriptionSeparator +
                  (i < m_descriptions.GetSize() ? m_descriptions[i] : CString()));
  for (;;) {
    CAddVariableDialog add(entries, this);
    if (add.DoModal() != IDOK) return;
    if (FindNoCase(m_names, add.m_strVariable) >= 0) {
      CString message;
      message.Format(IDS_VARIABLE_EXISTS, add.m_strVariable.GetString());
      AfxMessageBox(message);
      continue;
    }
    // Names and values grow together, so index i still pairs a name with its value.
    m_names.Add(add.m_strVariable);
    m_values.Add(add.m_strValue);
    CListCtrl* list = List();
    int row = list->InsertItem(list->GetItemCount(), add.m_strVariable);
    list->SetItemText(row, 1, add.m_strValue);
    list->SetItemText(row, 2, DescriptionOf(add.m_strVariable));
    return;
  }
}

// The row's name is looked up again in m_names. The row leaves the list even when no array entry
// matches, and when one does, both arrays lose the same index.
void CProductEnvironmentDialog::OnRemoveVariable() {
  CListCtrl* list = List();
  int row = list->GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  INT_PTR i = FindNoCase(m_names, list->GetItemText(row, 0));
  if (i >= 0) {
    m_names.RemoveAt(i);
    m_values.RemoveAt(i);
  }
  list->DeleteItem(row);
  // The deleted row took the selection with it, so the buttons go off and focus moves to OK.
  EnableRowButtons(FALSE);
  GotoDlgCtrl(GetDlgItem(IDOK));
}

// Shared by the Edit button and a double click. A row whose name is not in m_names opens with an
// empty value, and on OK only the list cell changes for it.
void CProductEnvironmentDialog::OnEditValue() {
  CListCtrl* list = List();
  int row = list->GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  CString name = list->GetItemText(row, 0);
  if (name.IsEmpty()) return;
  INT_PTR i = FindNoCase(m_names, name);
  CVariableEditDialog edit(this);
  edit.m_strVariable = name;
  edit.m_strValue = i >= 0 ? m_values[i] : CString();
  if (edit.DoModal() == IDOK) {
    if (i >= 0) m_values[i] = edit.m_strValue;
    list->SetItemText(row, 1, edit.m_strValue);
  }
  EnableRowButtons(FALSE);
  GotoDlgCtrl(GetDlgItem(IDOK));
}
