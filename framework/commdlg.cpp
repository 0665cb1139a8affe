/*
 * Shows the file, folder and font dialogs by packing each request for the user-interface backend
 * and then checking or converting what comes back. CFileDialog keeps its filter in the
 * NUL-separated OPENFILENAME form and turns it back into '|' pairs for the backend. DoModal keeps
 * asking the backend until Acceptable passes an answer, and a refusal may show a message box
 * first. The accepted path fills m_strPath, m_szFile and the offsets in m_ofn, and it becomes the
 * current directory unless OFN_NOCHANGEDIR is set. SHBrowseForFolder hands out the chosen path as
 * a task-allocated string, which SHGetPathFromIDList reads back.
 */
#include "framework/commdlg.h"

#include <unistd.h>

#include <cstring>

#include "framework/app.h"
#include "framework/ui_backend.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

// Ids of the refusal messages below; Ask formats the string registered under one of them with the
// chosen path.
constexpr UINT VX_IDS_FILE_NOT_FOUND = 0xF130, VX_IDS_PATH_NOT_FOUND = 0xF131, VX_IDS_REPLACE_FILE = 0xF132,
               VX_IDS_CREATE_FILE = 0xF133;

// Registers the four refusal texts under the framework's strings, each with one %s that receives
// the path.
const vx::ResourceRegistrar kCommonDialogStrings("framework", {
    {VX_IDS_FILE_NOT_FOUND, "%s\nFile not found.\nCheck the file name and try again."},
    {VX_IDS_PATH_NOT_FOUND, "%s\nPath does not exist.\nCheck the path and try again."},
    {VX_IDS_REPLACE_FILE, "%s already exists.\nDo you want to replace it?"},
    {VX_IDS_CREATE_FILE, "%s\nThis file does not exist.\nDo you want to create it?"},
});

// Index of the last separator of either kind, so paths mixing backslashes and slashes split alike,
// and -1 when there is none; for "C:\data/x" it returns 7.
int LastSeparator(const CString& path) {
  int a = path.ReverseFind('\\'), b = path.ReverseFind('/');
  return a > b ? a : b;
}

// The folder part of a path; "C:\" for a file in a drive's root, "" for a bare name.
CString FolderOf(const CString& path) {
  // A separator at 0 or just after "C:" is kept, so a root stays a root: "C:\x" gives "C:\" and
  // "\x" gives "\". Elsewhere it is dropped, so "C:\data\a.cfg" gives "C:\data".
  int at = LastSeparator(path);
  // Without a separator, "C:name" keeps its drive "C:" and a bare name has no folder.
  if (at < 0) return path.GetLength() >= 2 && path[1] == ':' ? path.Left(2) : CString();
  if (at == 0 || (at == 2 && path[1] == ':')) return path.Left(at + 1);
  return path.Left(at);
}

// Builds the text from the string registered under id with the path in its %s, shows it owned by
// the dialog's owner, and returns the button pressed, which callers compare with IDYES.
int Ask(UINT id, const CString& path, const CString& caption, UINT type, HWND owner) {
  vx::ui::MessageBoxRequest req;
  req.stringId = id;
  CString text;
  text.Format(id, path);
  req.text = text;
  req.caption = caption;
  req.type = type;
  req.owner = owner;
  return vx::ui::ShowMessageBox(req);
}

}  // namespace

namespace vx::ui {

// The base backend shows nothing: the file and font dialogs report no choice, so DoModal returns
// IDCANCEL, and the folder browser reports a cancel.
bool Backend::FileDialog(const FileDialogRequest&, CString&) { return false; }
BrowseResult Backend::BrowseForFolder(const FolderBrowserRequest&, CString&) { return BrowseResult::Cancelled; }
bool Backend::FontDialog(const FontDialogRequest&, LOGFONT&) { return false; }

}  // namespace vx::ui

// m_ofn is made to point into this object's own members (m_szFile, m_strFilter, m_strDefExt), so
// the backend request in DoModal is rebuilt from them.
CFileDialog::CFileDialog(BOOL openFileDialog, const char* defExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : m_bOpenFileDialog(openFileDialog), m_strDefExt(defExt ? defExt : "") {
  m_pParentWnd = parent;
  // The proposed name is cut to MAX_PATH - 1 characters; the zero-filled array supplies the
  // terminator.
  if (fileName) std::strncpy(m_szFile, fileName, sizeof m_szFile - 1);
  m_strFilter = filter ? filter : "";
  // The filter form of the structure: the same pairs, each ended by a NUL.
  std::string raw = m_strFilter.str();
  // Each '|' becomes a NUL, so "A|*.a||" turns into "A\0*.a\0\0", the pairs and closing double NUL
  // that lpstrFilter is read as.
  for (char& c : raw)
    if (c == '|') c = '\0';
  m_strFilter = CString(raw);
  m_ofn.hwndOwner = parent ? parent->m_hWnd : nullptr;
  // An empty filter or default extension leaves the pointer null instead of pointing at an empty
  // string.
  m_ofn.lpstrFilter = m_strFilter.IsEmpty() ? nullptr : m_strFilter.GetString();
  m_ofn.lpstrFile = m_szFile;
  // The buffer size in bytes, terminator included.
  m_ofn.nMaxFile = sizeof m_szFile;
  m_ofn.Flags = flags;
  m_ofn.lpstrDefExt = m_strDefExt.IsEmpty() ? nullptr : m_strDefExt.GetString();
}

// The checks run in a fixed order: missing folder, missing file, create prompt, overwrite prompt.
// The first that applies decides. OFN_FILEMUSTEXIST also checks the folder, and a bare name has no
// folder and skips that check. Example: opening "C:\empty\new.cfg" with OFN_FILEMUSTEXIST passes
// the folder check, fails the file check, shows the file-not-found box and returns false.
bool CFileDialog::Acceptable(const CString& path) {
  // Without a title, the message boxes are captioned "Open" or "Save As" to match the dialog's
  // kind.
  CString caption = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString(m_bOpenFileDialog ? "Open" : "Save As");
  HWND owner = m_ofn.hwndOwner;
  // A directory that carries the chosen name does not count as an existing file.
  bool exists = platform::FileExists(path.str()) && !platform::DirectoryExists(path.str());
  CString folder = FolderOf(path);
  if ((m_ofn.Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !folder.IsEmpty() &&
      !platform::DirectoryExists(folder.str())) {
    Ask(VX_IDS_PATH_NOT_FOUND, path, caption, MB_OK | MB_ICONEXCLAMATION, owner);
    return false;
  }
  if (m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
    Ask(VX_IDS_FILE_NOT_FOUND, path, caption, MB_OK | MB_ICONEXCLAMATION, owner);
    return false;
  }
  // The create prompt applies to both kinds; Yes accepts the new name and No refuses it.
  if (!exists && (m_ofn.Flags & OFN_CREATEPROMPT))
    return Ask(VX_IDS_CREATE_FILE, path, caption, MB_YESNO | MB_ICONEXCLAMATION, owner) == IDYES;
  // Only a Save As dialog asks before replacing, and only when the file already exists.
  if (!m_bOpenFileDialog && exists && (m_ofn.Flags & OFN_OVERWRITEPROMPT))
    return Ask(VX_IDS_REPLACE_FILE, path, caption, MB_YESNO | MB_ICONEXCLAMATION, owner) == IDYES;
  return true;
}

// Returns IDOK only after an answer passes Acceptable. The backend may report no choice on any
// round, including after a refusal, and then the result is IDCANCEL with m_strPath and m_szFile
// untouched.
INT_PTR CFileDialog::DoModal() {
  vx::ui::FileDialogRequest req;
  req.open = m_bOpenFileDialog;
  req.title = m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "";
  req.initialDir = m_ofn.lpstrInitialDir ? m_ofn.lpstrInitialDir : "";
  req.fileName = m_szFile;
  // Undoes the constructor's conversion and trims the ending: "A\0*.a\0\0" becomes "A|*.a||" and
  // then "A|*.a", the form the backend is given.
  std::string filter(m_strFilter.str());
  for (char& c : filter)
    if (c == '\0') c = '|';
  while (!filter.empty() && filter.back() == '|') filter.pop_back();
  req.filter = CString(filter);
  req.defExt = m_strDefExt;
  req.flags = m_ofn.Flags;
  req.owner = m_ofn.hwndOwner;

  // As the system's dialog stays open over a refused choice, the backend is asked again.
  CString path;
  for (;;) {
    if (!vx::ui::GetBackend().FileDialog(req, path)) return IDCANCEL;
    // An empty answer is not a choice; the backend is simply asked again.
    if (path.IsEmpty()) continue;
    // The default extension is added only when no dot follows the last separator. With "cfg",
    // "C:\empty\settings" becomes "C:\empty\settings.cfg", and "C:\a.b\x" also gets it because
    // that dot lies in a folder.
    if (!m_strDefExt.IsEmpty() && path.Find('.', LastSeparator(path) + 1) < 0) path += "." + m_strDefExt;
    if (Acceptable(path)) break;
  }
  m_strPath = path;
  // The path is cut to fit MAX_PATH and terminated explicitly, because strncpy leaves no
  // terminator when it truncates.
  std::strncpy(m_szFile, path.GetString(), sizeof m_szFile - 1);
  m_szFile[sizeof m_szFile - 1] = '\0';
  // nFileOffset is where the name starts: for "C:\data\agent.cfg" the last separator is at 7, so
  // it is 8.
  m_ofn.nFileOffset = WORD(LastSeparator(path) + 1);
  int dot = path.ReverseFind('.');
  // nFileExtension is the index just past a dot that lies in the name, here 14, or 0 when the name
  // has no dot.
  m_ofn.nFileExtension = WORD(dot > LastSeparator(path) ? dot + 1 : 0);
  if (!(m_ofn.Flags & OFN_NOCHANGEDIR)) {
    CString folder = FolderOf(path);
    if (!folder.IsEmpty()) {
      // Maps the Windows folder to a native directory for chdir; an empty result leaves the
      // current directory as it is.
      std::filesystem::path native = platform::ResolvePath(folder.str());
      if (!native.empty() && ::chdir(native.c_str()) != 0) {
        // The choice stands; only the current directory stays where it was.
      }
    }
  }
  return IDOK;
}

// Everything after the last separator, or the whole path when it has none.
CString CFileDialog::GetFileName() const { return m_strPath.Mid(LastSeparator(m_strPath) + 1); }

// The text after the name's last dot: "a.tar.gz" gives "gz", and a name without a dot gives an
// empty string.
CString CFileDialog::GetFileExt() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? CString() : name.Mid(dot + 1);
}

// The name up to its last dot: "a.tar.gz" gives "a.tar", and a name without a dot is returned
// whole.
CString CFileDialog::GetFileTitle() const {
  CString name = GetFileName();
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

// Follows FolderOf, so a file in a drive's root gives "C:\".
CString CFileDialog::GetFolderPath() const { return FolderOf(m_strPath); }

// --- folder browser ------------------------------------------------------------------------------

LPITEMIDLIST SHBrowseForFolder(LPBROWSEINFO bi) {
  // A null BROWSEINFO fails with ERROR_INVALID_PARAMETER before the backend is asked.
  if (!bi) {
    platform::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  vx::ui::FolderBrowserRequest req;
  req.title = bi->lpszTitle ? bi->lpszTitle : "";
  req.flags = bi->ulFlags;
  req.owner = bi->hwndOwner;
  CString path;
  // The last error tells the outcomes apart: ERROR_CANCELLED, ERROR_NOT_SUPPORTED, or
  // ERROR_SUCCESS once an item is made.
  switch (vx::ui::GetBackend().BrowseForFolder(req, path)) {
    case vx::ui::BrowseResult::Cancelled:
      platform::SetLastError(ERROR_CANCELLED);
      return nullptr;
    case vx::ui::BrowseResult::Unavailable:
      platform::SetLastError(ERROR_NOT_SUPPORTED);
      return nullptr;
    case vx::ui::BrowseResult::Chosen:
      break;
  }
  // The item is the folder's path, NUL-terminated.
  auto* item = static_cast<char*>(CoTaskMemAlloc(size_t(path.GetLength()) + 1));
  if (!item) {
    platform::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(item, path.GetString(), size_t(path.GetLength()) + 1);
  // The display name gets only the last component ("C:\data" gives "data"), is cut to MAX_PATH - 1
  // characters and is always terminated.
  if (bi->pszDisplayName) {
    CString leaf = path.Mid(LastSeparator(path) + 1);
    std::strncpy(bi->pszDisplayName, leaf.GetString(), MAX_PATH - 1);
    bi->pszDisplayName[MAX_PATH - 1] = '\0';
  }
  platform::SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<LPITEMIDLIST>(item);
}

// Reads the item as the path string SHBrowseForFolder stored. An empty path, or one of MAX_PATH
// characters or more, fails and leaves `path` empty. A path that fits is copied with its
// terminator, so it needs at most MAX_PATH bytes.
BOOL SHGetPathFromIDList(LPCITEMIDLIST pidl, char* path) {
  if (!pidl || !path) return FALSE;
  const char* item = reinterpret_cast<const char*>(pidl);
  size_t n = std::strlen(item);
  if (n == 0 || n >= MAX_PATH) {
    path[0] = '\0';
    return FALSE;
  }
  std::memcpy(path, item, n + 1);
  return TRUE;
}


// --- font dialog ----------------------------------------------------------------------------------

CFontDialog::CFontDialog(const LOGFONT* initial, DWORD flags, void*, CWnd* parent) : m_dwFlags(flags) {
  // Giving an initial font sets CF_INITTOLOGFONTSTRUCT, so DoModal passes that font on as the
  // starting choice.
  m_pParentWnd = parent;
  if (initial) {
    m_lf = *initial;
    m_dwFlags |= CF_INITTOLOGFONTSTRUCT;
  }
}

INT_PTR CFontDialog::DoModal() {
  vx::ui::FontDialogRequest req;
  // The starting font is sent only when the flag is set, whether by the caller or by the
  // constructor.
  if (m_dwFlags & CF_INITTOLOGFONTSTRUCT) req.initial = m_lf;
  req.flags = m_dwFlags;
  req.owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  LOGFONT chosen;
  // On cancel, m_lf keeps its earlier value; it changes only on IDOK.
  if (!vx::ui::GetBackend().FontDialog(req, chosen)) return IDCANCEL;
  // Without effects the dialog offers no underline or strike-out.
  if (!(m_dwFlags & CF_EFFECTS)) chosen.lfUnderline = chosen.lfStrikeOut = 0;
  m_lf = chosen;
  return IDOK;
}
