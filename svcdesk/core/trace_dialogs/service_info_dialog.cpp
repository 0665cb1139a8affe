/*
 * Shows several text files as rows of one list box and can save those rows to a text file. The
 * constructor copies the file names. OnInitDialog fills the list, applies the optional caption and
 * font, and in close-only mode hides Save As and relabels Close "Next". OnSaveAs writes back
 * exactly the rows in the list, so what is saved matches what was shown. Close ends the dialog
 * with IDCANCEL.
 */
#include "svcdesk/core/trace_dialogs/service_info_dialog.h"

#include "framework/commdlg.h"
#include "framework/file.h"

namespace {

enum : int { IDC_INFO_LIST = 2210, IDC_SAVE_AS = 2211 };

constexpr int kListExtent = 5000;
constexpr const char* kSeparatorRow = "********************************";
constexpr const char* kNoInformation = "No information available for this agent.";

// Registers the strings and the dialog template at static initialisation; the control ids here
// must match the enum above.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_NEXT, "Next"}, {IDS_SAVE_FAILED, "Unable to create output file:\n"}},
    {{CServiceInfoDialog::IDD, "Service Information", {
          {vx::Ctl::ListBox, IDC_INFO_LIST, "", 0, 0, nullptr, 80},
          {vx::Ctl::PushButton, IDC_SAVE_AS, "Save As..."},
          {vx::Ctl::PushButton, IDCANCEL, "Close", BS_DEFPUSHBUTTON}}}});

}  // namespace

BEGIN_MESSAGE_MAP(CServiceInfoDialog, CDialog)
  ON_BN_CLICKED(IDC_SAVE_AS, OnSaveAs)
  ON_BN_CLICKED(IDCANCEL, OnClose)
END_MESSAGE_MAP()

CServiceInfoDialog::CServiceInfoDialog(const CStringArray& files, CFont* font, CString caption, BOOL closeOnly,
                                       CWnd* parent)
    : CDialog(IDD, parent), m_pFont(font), m_strCaption(caption), m_bCloseOnly(closeOnly) {
  // The names are copied, so the caller's array need not outlive the dialog.
  m_files.Copy(files);
}

void CServiceInfoDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_INFO_LIST, m_list);
  DDX_Control(pDX, IDC_SAVE_AS, m_buttonSave);
  DDX_Control(pDX, IDCANCEL, m_buttonClose);
}

BOOL CServiceInfoDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // An empty caption keeps the template's title.
  if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
  m_list.SetHorizontalExtent(kListExtent);
  if (m_pFont) m_list.SetFont(m_pFont);
  for (INT_PTR i = 0; i < m_files.GetSize(); ++i) {
    // A separator precedes every entry after the first, even empty names or files that fail to
    // open; files {a, b} give a's rows, a separator, then b's rows.
    if (i > 0) m_list.AddString(kSeparatorRow);
    if (m_files[i].IsEmpty()) {
      m_list.AddString(kNoInformation);
      continue;
    }
    CStdioFile in;
    // An unreadable file adds no rows, but its separator stays.
    if (!in.Open(m_files[i], CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) continue;
    CString line;
    while (in.ReadString(line)) m_list.AddString(line);
  }
  if (m_bCloseOnly) {
    m_buttonSave.ShowWindow(SW_HIDE);
    CString next;
    next.LoadString(IDS_NEXT);
    m_buttonClose.SetWindowText(next);
  }
  return TRUE;
}

void CServiceInfoDialog::OnSaveAs() {
  // Proposes settings.txt, adds "txt" when no extension is typed and asks before overwriting.
  CFileDialog dlg(FALSE, "txt", "settings.txt", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "Text Files (*.txt)|*.txt||",
                  this);
  if (dlg.DoModal() != IDOK) return;
  CString path = dlg.GetPathName();
  CStdioFile out;
  if (!out.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) {
    CString text;
    text.LoadString(IDS_SAVE_FAILED);
    // The loaded text ends in a newline, so the path shows on its own line.
    MessageBox(text + path, nullptr, MB_ICONSTOP);
    return;
  }
  for (int i = 0; i < m_list.GetCount(); ++i) {
    CString row;
    m_list.GetText(i, row);
    out.WriteString(row + "\n");
  }
  out.Close();
}

void CServiceInfoDialog::OnClose() { EndDialog(IDCANCEL); }
