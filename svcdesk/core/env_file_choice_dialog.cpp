/*
 * Shows a component's environment-file entries in a list box and returns the chosen file name. The
 * constructor copies the "file|description" entries, and OnInitDialog turns each one into a "file:
 * description" row. OnOK cuts the selected row at its first colon to fill m_strFileName, which is
 * left empty when no row is selected.
 */
#include "svcdesk/core/env_file_choice_dialog.h"

#include "svcdesk/core/service_config_object.h"

namespace {

enum : int { IDC_ENV_FILE_LIST = 2220 };

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CEnvFileChoiceDialog::IDD, "Select an ENV File to Edit", {
          {vx::Ctl::ListBox, IDC_ENV_FILE_LIST, "", 0, 0, nullptr, 50},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

CEnvFileChoiceDialog::CEnvFileChoiceDialog(const CStringArray& entries, CString caption, CWnd* parent)
    : CDialog(IDD, parent), m_strCaption(caption) {
  m_entries.Copy(entries);
}

void CEnvFileChoiceDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ENV_FILE_LIST, m_list);
}

BOOL CEnvFileChoiceDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i) {
    CStringTokenizer pieces(m_entries[i], "|", TRUE);
    CString file = pieces.NextToken();
    CString description = pieces.NextToken();
    m_list.AddString(file + ": " + description);
  }
  return TRUE;
}

void CEnvFileChoiceDialog::OnOK() {
  m_strFileName.Empty();
  int row = m_list.GetCurSel();
  if (row != LB_ERR) {
    CString text;
    m_list.GetText(row, text);
    int colon = text.Find(':');
    // The row "yoeenv: Windows agent" gives "yoeenv"; a row without a colon is taken whole, then
    // trimmed.
    m_strFileName = colon < 0 ? text : text.Left(colon);
    m_strFileName.Trim();
  }
  EndDialog(IDOK);
}
