// The common dialogs: the Open and Save As file dialog and the folder browser.
//
//   CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST, nullptr, this);
//   if (dlg.DoModal() == IDOK) m_strFile = dlg.GetPathName();       // a Windows path
//
//   BROWSEINFO bi{};
//   bi.hwndOwner = m_hWnd;
//   bi.ulFlags = BIF_RETURNONLYFSDIRS;
//   if (LPITEMIDLIST pidl = SHBrowseForFolder(&bi)) {
//     char path[MAX_PATH];
//     if (SHGetPathFromIDList(pidl, path)) m_strFolder = path;
//     CoTaskMemFree(pidl);
//   }
//
// The user-interface backend shows them (framework/ui_backend.h): the Qt backend with
// Qt's own dialogs, the headless backend from a test's script (Session::AnswerFileDialog,
// Session::AnswerFolderBrowser). Paths come back as Windows paths of the computer root
// where they lie on one of its drives.
//
// The file dialog keeps the rules its flags ask for whatever the backend returned: a file
// or folder that must exist but does not, or a file that would be overwritten without
// leave, is refused with a message and the dialog is shown again; unless OFN_NOCHANGEDIR is
// given, a confirmed choice makes its folder the current directory.
#pragma once

#include "framework/dialog.h"
#include "platform/com.h"  // the task allocator that frees a chosen folder

// OPENFILENAME flags, with the Windows values.
constexpr DWORD OFN_READONLY = 0x00000001, OFN_OVERWRITEPROMPT = 0x00000002, OFN_HIDEREADONLY = 0x00000004,
                OFN_NOCHANGEDIR = 0x00000008, OFN_SHOWHELP = 0x00000010, OFN_NOVALIDATE = 0x00000100,
                OFN_ALLOWMULTISELECT = 0x00000200, OFN_EXTENSIONDIFFERENT = 0x00000400,
                OFN_PATHMUSTEXIST = 0x00000800, OFN_FILEMUSTEXIST = 0x00001000, OFN_CREATEPROMPT = 0x00002000,
                OFN_SHAREAWARE = 0x00004000, OFN_NOREADONLYRETURN = 0x00008000,
                OFN_NOTESTFILECREATE = 0x00010000, OFN_NONETWORKBUTTON = 0x00020000,
                OFN_EXPLORER = 0x00080000, OFN_NODEREFERENCELINKS = 0x00100000, OFN_ENABLESIZING = 0x00800000;

struct OPENFILENAME {
  DWORD lStructSize = sizeof(OPENFILENAME);
  HWND hwndOwner = nullptr;
  const char* lpstrFilter = nullptr;  // "Text files\0*.txt\0All files\0*.*\0\0"
  DWORD nFilterIndex = 0;
  char* lpstrFile = nullptr;          // in: proposed name; out: the chosen path
  DWORD nMaxFile = 0;
  char* lpstrFileTitle = nullptr;
  DWORD nMaxFileTitle = 0;
  const char* lpstrInitialDir = nullptr;
  const char* lpstrTitle = nullptr;
  DWORD Flags = 0;
  WORD nFileOffset = 0;
  WORD nFileExtension = 0;
  const char* lpstrDefExt = nullptr;
};

class CFileDialog : public CDialog {
 public:
  // The filter is the framework's form, "Text files (*.txt)|*.txt|All files (*.*)|*.*||".
  explicit CFileDialog(BOOL openFileDialog, const char* defExt = nullptr, const char* fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                       CWnd* parent = nullptr);

  INT_PTR DoModal() override;
  CString GetPathName() const { return m_strPath; }
  CString GetFileName() const;    // the name with its extension
  CString GetFileExt() const;     // the extension without its dot
  CString GetFileTitle() const;   // the name without its extension
  CString GetFolderPath() const;  // the folder of the chosen file
  BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }

  OPENFILENAME m_ofn;
  BOOL m_bOpenFileDialog;

 private:
  // Refuses a choice that the flags do not allow (with the dialog's message); true to take it.
  bool Acceptable(const CString& path);

  CString m_strPath;
  CString m_strFilter;   // '|' turned into the '\0' form of lpstrFilter
  CString m_strDefExt;
  CString m_strTitle;
  char m_szFile[MAX_PATH] = {};
};

// The font dialog.
//
//   CFontDialog dlg(nullptr, CF_SCREENFONTS | CF_EFFECTS);
//   if (dlg.DoModal() == IDOK) { LOGFONT lf; dlg.GetCurrentFont(&lf); font.CreateFontIndirect(&lf); }
constexpr DWORD CF_SCREENFONTS = 0x00000001, CF_PRINTERFONTS = 0x00000002, CF_INITTOLOGFONTSTRUCT = 0x00000040,
                CF_EFFECTS = 0x00000100, CF_BOTH = CF_SCREENFONTS | CF_PRINTERFONTS;

class CFontDialog : public CDialog {
 public:
  explicit CFontDialog(const LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                       void* printerDc = nullptr, CWnd* parent = nullptr);
  INT_PTR DoModal() override;
  void GetCurrentFont(LPLOGFONT lf) const { *lf = m_lf; }
  CString GetFaceName() const { return m_lf.lfFaceName; }
  int GetSize() const { return int(m_lf.lfHeight < 0 ? -m_lf.lfHeight : m_lf.lfHeight) * 10; }  // tenths of points
  BOOL IsBold() const { return m_lf.lfWeight >= FW_BOLD; }
  BOOL IsItalic() const { return m_lf.lfItalic != 0; }
  BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
  BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }

  LOGFONT m_lf;
  DWORD m_dwFlags;
};

// Folder browser.
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001, BIF_DONTGOBELOWDOMAIN = 0x0002, BIF_STATUSTEXT = 0x0004,
               BIF_RETURNFSANCESTORS = 0x0008, BIF_EDITBOX = 0x0010, BIF_VALIDATE = 0x0020,
               BIF_NEWDIALOGSTYLE = 0x0040, BIF_BROWSEFORCOMPUTER = 0x1000, BIF_BROWSEFORPRINTER = 0x2000,
               BIF_BROWSEINCLUDEFILES = 0x4000;

// An item of the shell's name space: here always a folder path.
struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFO {
  HWND hwndOwner = nullptr;
  LPCITEMIDLIST pidlRoot = nullptr;
  char* pszDisplayName = nullptr;  // MAX_PATH bytes: receives the chosen folder's own name
  const char* lpszTitle = nullptr;
  UINT ulFlags = 0;
  BFFCALLBACK lpfn = nullptr;
  LPARAM lParam = 0;
  int iImage = 0;
};
using LPBROWSEINFO = BROWSEINFO*;

// The chosen folder, to be freed with CoTaskMemFree; nullptr when the user cancelled (last
// error ERROR_CANCELLED) or the browser could not be shown (another last error).
LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO bi);
// Copies the item's path into `path` (MAX_PATH bytes); FALSE when it has no path that fits.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, char* path);
