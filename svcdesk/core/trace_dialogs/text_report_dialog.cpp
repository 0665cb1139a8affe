/*
 * Loads one text file whole into a read-only rich-edit control when the dialog opens.
 * m_strFileName must be set before DoModal; an empty name or a file that cannot be opened leaves
 * the control blank.
 */
#include "svcdesk/core/trace_dialogs/text_report_dialog.h"

#include "framework/file.h"

namespace {

enum : int { IDC_REPORT_TEXT = 2215 };

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CTextReportDialog::IDD, "Manage Varnix Services", {
          {vx::Ctl::RichEdit, IDC_REPORT_TEXT, "", ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0, nullptr, 80},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

CTextReportDialog::CTextReportDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CTextReportDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_REPORT_TEXT, m_text);
}

BOOL CTextReportDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CStdioFile in;
  if (!m_strFileName.IsEmpty() && in.Open(m_strFileName, CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) {
    CString all, line;
    bool first = true;
    while (in.ReadString(line)) {
      // Lines are joined by CRLF with nothing after the last, so "a" and "b" give "a\r\nb".
      if (!first) all += "\r\n";
      all += line;
      first = false;
    }
    m_text.SetWindowText(all);
  }
  return TRUE;
}
