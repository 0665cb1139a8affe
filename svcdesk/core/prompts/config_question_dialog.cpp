/*
 * Asks one configuration question in a modal dialog whose answer is a text, a file path or a
 * folder path. The folder flag decides which browser the Browse button opens. DDX moves the
 * question into the static text and moves the answer between the edit and m_strAnswer. Browsing
 * writes m_strAnswer and pushes it to the edit with UpdateData(FALSE); OK pulls it back with
 * UpdateData(TRUE) before checking it. Markers in the question text decide what OK enforces: a
 * non-empty answer and, for files, an existing file, which the user may overrule.
 */
#include "svcdesk/core/prompts/config_question_dialog.h"

#include "platform/file.h"
#include "svcdesk/core/prompts/internal/template_steps.h"

using prompts_internal::LoadedString;
using prompts_internal::Message;

namespace {

enum : int { IDC_QUESTION = 1003, IDC_ANSWER = 1004, IDC_BROWSE = 1005 };

const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_SUPPLY_VALUE, "You must supply a value before continuing."},
     {IDS_ERROR_CAPTION, "Error"},
     {IDS_BROWSE_FOLDER_FAILED, "Error displaying Browse For Folder dialog box"},
     {IDS_GET_DIRECTORY_FAILED, "Error getting directory"},
     {IDS_REQUIRED_FILE_MISSING,
      "The required file you have specified does not exist.\nContinuing may cause unpredictable behavior.\n\n"
      "Do you want to continue?"},
     {IDS_FILE_NOT_PRESENT, "File not present"}},
    {{CConfigQuestionDialog::IDD, "Agent Configuration Question", {
          {vx::Ctl::Static, IDC_QUESTION, ""},
          {vx::Ctl::Edit, IDC_ANSWER, "", ES_AUTOHSCROLL, 0, nullptr, 50},
          {vx::Ctl::PushButton, IDC_BROWSE, "&Browse"},
          {vx::Ctl::PushButton, IDOK, "&OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "&Cancel"}}}});

}  // namespace

BEGIN_MESSAGE_MAP(CConfigQuestionDialog, CDialog)
  ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CConfigQuestionDialog::CConfigQuestionDialog(CString question, CString answer, CString productName,
                                             BOOL browseFolder, CWnd* parent)
    : CDialog(IDD, parent), m_strAnswer(answer), m_strQuestion(question), m_bBrowseFolder(browseFolder) {
  // Without a product name m_strCaption stays empty and OnInitDialog keeps the template's own
  // caption.
  if (!productName.IsEmpty()) m_strCaption = productName + " Configuration";
}

void CConfigQuestionDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_ANSWER, m_strAnswer);
  DDX_Text(pDX, IDC_QUESTION, m_strQuestion);
}

BOOL CConfigQuestionDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
  return TRUE;
}

void CConfigQuestionDialog::ShowError(UINT id) {
  // All errors shown here share the "Error" caption and are owned by this dialog.
  Message(id, LoadedString(id), LoadedString(IDS_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION, m_hWnd);
}

void CConfigQuestionDialog::OnBrowse() {
  if (m_bBrowseFolder) BrowseForFolder();
  else BrowseForFile();
}

void CConfigQuestionDialog::BrowseForFolder() {
  char display[MAX_PATH] = {};
  BROWSEINFO bi;
  bi.hwndOwner = m_hWnd;
  bi.pszDisplayName = display;
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
  // A null result is either a cancel, which stays silent, or a failure; the last error tells them
  // apart.
  if (!pidl) {
    if (platform::GetLastError() != ERROR_CANCELLED) ShowError(IDS_BROWSE_FOLDER_FAILED);
    return;
  }
  char path[MAX_PATH] = {};
  // An empty path counts as a failure as well, and the answer is left as it was.
  if (SHGetPathFromIDList(pidl, path) && path[0]) {
    m_strAnswer = path;
    UpdateData(FALSE);
  } else {
    ShowError(IDS_GET_DIRECTORY_FAILED);
  }
  // The item list is freed after both the success and the error branch.
  CoTaskMemFree(pidl);
}

void CConfigQuestionDialog::BrowseForFile() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON,
                  nullptr, this);
  // Cancel or an empty path leaves the current answer untouched.
  if (dlg.DoModal() != IDOK) return;
  CString path = dlg.GetPathName();
  if (path.IsEmpty()) return;
  m_strAnswer = path;
  UpdateData(FALSE);
}

void CConfigQuestionDialog::OnOK() {
  // A failed exchange keeps the dialog open without a message.
  if (!UpdateData(TRUE)) return;
  // "(Required File)" does not contain "(Required)", so each marker sets only its own flag.
  bool required = m_strQuestion.Find("(Required)") >= 0;
  bool requiredFile = m_strQuestion.Find("(Required File)") >= 0;
  // A folder answer honours only "(Required)" and is never checked for existence.
  if (m_bBrowseFolder) {
    if (m_strAnswer.IsEmpty() && required) {
      ShowError(IDS_SUPPLY_VALUE);
      return;
    }
    EndDialog(IDOK);
    return;
  }
  if (m_strAnswer.IsEmpty() && (required || requiredFile)) {
    ShowError(IDS_SUPPLY_VALUE);
    return;
  }
  if (!m_strAnswer.IsEmpty() && requiredFile) {
    platform::File f;
    DWORD rc = f.OpenRead(m_strAnswer.str());
    // Only a missing file or folder asks the user. Any other open result lets the answer through,
    // as does Yes; No keeps the dialog open.
    if ((rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) &&
        Message(IDS_REQUIRED_FILE_MISSING, LoadedString(IDS_REQUIRED_FILE_MISSING), LoadedString(IDS_FILE_NOT_PRESENT),
                MB_YESNO | MB_ICONEXCLAMATION, m_hWnd) == IDNO)
      return;
  }
  EndDialog(IDOK);
}
