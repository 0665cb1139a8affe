/*
 * Fills the About dialog when it opens. The info text comes from the program's version block, and
 * a two-column list pairs loaded label strings with the description, program path, current
 * directory and both versions.
 */
#include "svcdesk/core/about/about_dlg.h"

#include <filesystem>

#include "platform/path.h"
#include "svcdesk/core/about/file_version_info.h"

// The dialog's resources live with it, so linking the dialog brings its template along.
static const vx::ResourceRegistrar kAboutResources(
    "svcdesk",
    {{IDS_ABOUT_DESCRIPTION, "Description:"},
     {IDS_ABOUT_EXE_PATH, "Executable Path:"},
     {IDS_ABOUT_CURRENT_DIR, "Current Directory:"},
     {IDS_ABOUT_FILE_VERSION, "File Version:"},
     {IDS_ABOUT_PRODUCT_VERSION, "Product Version:"}},
    {{CAboutDlg::IDD, "About Manage Varnix Services", {
         {vx::Ctl::Icon, IDC_STATIC, "128"},
         {vx::Ctl::Static, IDC_ABOUT_INFO, "", SS_CENTER | SS_SUNKEN},
         {vx::Ctl::ListCtrl, IDC_ABOUT_LIST, "", LVS_REPORT | LVS_NOCOLUMNHEADER},
         {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON}}}});

CAboutDlg::CAboutDlg() : CDialog(CAboutDlg::IDD) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_ABOUT_LIST, m_list);
  DDX_Text(pDX, IDC_ABOUT_INFO, m_strInfo);
}

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  COLORREF colour = GetSysColor(COLOR_SCROLLBAR);
  // A colour of 0 (black) leaves the list's own background in place.
  if (colour != 0) {
    m_list.SetTextBkColor(colour);
    m_list.SetBkColor(colour);
  }

  char program[MAX_PATH + 1] = {};
  GetModuleFileName(nullptr, program, MAX_PATH + 1);
  CString programPath = platform::ToWindowsPath(program).c_str();
  std::error_code ec;
  // The error_code overload does not throw; on failure it gives an empty path, so that row shows
  // empty.
  CString currentDir = platform::ToWindowsPath(std::filesystem::current_path(ec)).c_str();

  CFileVersionInfo info;
  info.Load(nullptr, FALSE);
  // A missing version block yields empty values, which gives "\n\n\n".
  m_strInfo += info.GetValue("ProductName") + "\n\n" + info.GetValue("LegalCopyright") + "\n";

  m_list.InsertColumn(0, "", LVCFMT_LEFT, 90);
  m_list.InsertColumn(1, "", LVCFMT_LEFT, 1000);
  struct Row { UINT label; CString value; };
  const Row rows[] = {
      {IDS_ABOUT_DESCRIPTION, info.GetValue("FileDescription")},
      {IDS_ABOUT_EXE_PATH, programPath},
      {IDS_ABOUT_CURRENT_DIR, currentDir},
      {IDS_ABOUT_FILE_VERSION, info.GetValue("FileVersion")},
      {IDS_ABOUT_PRODUCT_VERSION, info.GetValue("ProductVersion")},
  };
  int index = 0;
  for (const Row& r : rows) {
    CString label;
    label.LoadString(r.label);
    // index++ appends each row in table order, and the value goes into column 1 of the same row.
    int row = m_list.InsertItem(index++, label);
    m_list.SetItemText(row, 1, r.value);
  }

  // Copies m_strInfo into the info static; the list was filled directly.
  UpdateData(FALSE);
  return TRUE;
}
