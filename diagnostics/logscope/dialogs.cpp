/*
 * Log Data Selection lists the stamps newest first and on OK hands the indices of the selected
 * rows, with SelectionListOrder's order, to TakeSelection. Filtering fills its key list with the
 * keys whose category matches the combo's choice and collects the selected keys when OK is
 * pressed.
 */
#include "diagnostics/logscope/dialogs.h"

#include "diagnostics/logscope/log_text.h"

CLogSelectionDlg::CLogSelectionDlg(const std::vector<std::string>& stamps, CWnd* parent)
    : CDialog(IDD_LOG_SELECTION, parent), m_stamps(stamps) {}

BOOL CLogSelectionDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_STAMP_LIST));
  // Each stamp goes in at the top: the latest shows first.
  for (const std::string& s : m_stamps) list->InsertString(0, s.c_str());
  m_shown = logscope::SelectionListOrder(m_stamps);
  return TRUE;
}

void CLogSelectionDlg::OnOK() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_STAMP_LIST));
  std::vector<int> chosen;
  // GetSel is positive only for a selected row, so unselected rows and errors are both left out.
  for (int i = 0; i < list->GetCount(); ++i)
    if (list->GetSel(i) > 0) chosen.push_back(i);
  // If TakeSelection refuses the choice, the dialog stays open.
  if (!logscope::TakeSelection(m_shown, chosen, &m_first, &m_second)) return;
  EndDialog(IDOK);
}

BEGIN_MESSAGE_MAP(CFilteringDlg, CDialog)
ON_CBN_SELCHANGE(IDC_CATEGORY, OnCategoryChanged)
END_MESSAGE_MAP()

CFilteringDlg::CFilteringDlg(const std::unordered_map<std::string, std::string>& categories, CWnd* parent)
    : CDialog(IDD_FILTERING, parent), m_categories(categories) {}

BOOL CFilteringDlg::OnInitDialog() { return CDialog::OnInitDialog(); }

void CFilteringDlg::OnCategoryChanged() {
  auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_CATEGORY));
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_FILTER_LIST));
  CString category;
  if (combo->GetCurSel() >= 0) combo->GetLBText(combo->GetCurSel(), category);
  list->ResetContent();
  // The whole map is scanned at each change, and keys appear in the map's iteration order.
  for (const auto& [key, cat] : m_categories)
    if (cat == category.GetString()) list->AddString(key.c_str());
}

void CFilteringDlg::OnOK() {
  auto* list = static_cast<CListBox*>(GetDlgItem(IDC_FILTER_LIST));
  for (int i = 0; i < list->GetCount(); ++i) {
    if (list->GetSel(i) <= 0) continue;
    CString key;
    list->GetText(i, key);
    m_chosen.emplace_back(key.GetString());
  }
  EndDialog(IDOK);
}
