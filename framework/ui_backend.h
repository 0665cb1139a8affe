// The seam between the framework's user-interface API and a backend that shows it.
//
// The framework keeps all window state itself (window_state.h); a backend mirrors it.
// Two backends exist: headless (framework/headless.h: plain objects driven by tests or
// answering by default in a batch run) and Qt 6 Widgets (framework/qt/, target
// vxframework_qt).
//
// Choice of backend at start-up (vx::ui::ChooseBackend, run by AfxWinMain):
//   VX_UI=headless or VX_UI=qt           forces one (qt only when the program links it);
//   otherwise Qt when it is linked and a display is there (DISPLAY, WAYLAND_DISPLAY or
//   QT_QPA_PLATFORM set); otherwise headless.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/window_state.h"

namespace vx::ui {

struct MessageBoxRequest {
  UINT stringId = 0;  // the string-table id of the text, 0 when unknown
  CString text;
  CString caption;
  UINT type = MB_OK;
  HWND owner = nullptr;
};

struct MessageBoxReport {
  MessageBoxRequest request;
  int answer = 0;
  bool byDefault = false;  // nobody answered: the default button was taken
};

// A common dialog's question to the backend (framework/commdlg.h).
struct FileDialogRequest {
  bool open = true;    // Open, else Save As
  CString title;
  CString initialDir;  // Windows path; empty: the current directory
  CString fileName;    // the proposed name
  CString filter;      // "Text files|*.txt|All files|*.*" (description and pattern pairs)
  CString defExt;
  DWORD flags = 0;     // OFN_ flags
  HWND owner = nullptr;
};

struct FolderBrowserRequest {
  CString title;
  UINT flags = 0;      // BIF_ flags
  HWND owner = nullptr;
};

struct FontDialogRequest {
  LOGFONT initial;     // the font shown first (empty face: the backend's default)
  DWORD flags = 0;     // CF_ flags
  HWND owner = nullptr;
};

enum class BrowseResult { Chosen, Cancelled, Unavailable };

// The answer a box gets when nobody answers it: its default button.
int DefaultAnswer(UINT type);

enum class Change { Text, Enabled, Visible, Check, Items, Selection, Columns, Rows, Tree, Style, Focus, Panes, Caption };

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Model to view: called after the framework changed a window.
  virtual void WindowCreated(HWND) {}
  virtual void WindowDestroying(HWND) {}
  virtual void WindowChanged(HWND, Change) {}
  // Shows a dialog built by CDialog and returns when EndDialog ended it (the result is in
  // the window state). OnInitDialog has run.
  virtual void RunModal(CDialog& dlg) = 0;
  virtual void EndModal(HWND) {}
  virtual int MessageBox(const MessageBoxRequest& req) = 0;
  // The command chosen from a popup menu, 0 for none.
  virtual UINT TrackPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner) = 0;
  // The common dialogs: true (Chosen) with the chosen path, else cancelled or not shown.
  // The defaults cancel, as a run with nobody to answer must.
  virtual bool FileDialog(const FileDialogRequest& req, CString& path);
  virtual BrowseResult BrowseForFolder(const FolderBrowserRequest& req, CString& path);
  virtual bool FontDialog(const FontDialogRequest& req, LOGFONT& chosen);
  // Runs the UI thread's loop until WM_QUIT; the default is the framework's own loop.
  virtual int RunMessageLoop(CWinThread& thread);
  // A message was posted to the UI thread from somewhere (wake the loop).
  virtual void Wake() {}
  virtual void WaitCursorChanged(int depth) { (void)depth; }
  virtual void ClipboardChanged(const std::string&) {}
  // Which tree item is at a point; the headless backend uses rows of fixed height.
  virtual HTREEITEM TreeHitTest(HWND tree, CPoint pt, UINT* flags);
};

Backend& GetBackend();
void SetBackend(std::unique_ptr<Backend> backend);
// Backends that a program links register a factory under their name.
void RegisterBackendFactory(const char* name, std::function<std::unique_ptr<Backend>(int& argc, char** argv)> f);
bool HasBackendFactory(const char* name);
// Picks and installs the backend as described at the top of this file; returns its name.
std::string ChooseBackend(int& argc, char** argv);

// Every message box goes through here: the backend shows it, the report goes to the sink.
int ShowMessageBox(MessageBoxRequest req);
// The sink for message boxes answered by default (the batch log uses it). The default
// sink writes one line to standard error.
void SetMessageBoxSink(std::function<void(const MessageBoxReport&)> sink);
void ReportMessageBox(const MessageBoxReport& r);

// A message sent to a window of another thread runs on that thread while the sender waits
// (as on Windows); FALSE when the window belongs to the calling thread or to none.
bool SendToOwnerThread(HWND h, UINT msg, WPARAM w, LPARAM l, LRESULT* result);

// Input from a backend: runs the PreTranslateMessage chain, then dispatches.
BOOL DeliverInput(MSG& msg);
// Modifier keys held during the input being delivered.
void SetKeyDown(int vk, bool down);

// Control-change helpers for backends and drivers: update the model the way a user's
// action does, then send the control's notification to its parent.
void UserSetText(HWND ctl, const char* text);        // typing: honours the length limit
void UserClick(HWND ctl);                             // button, check box, radio
void UserSelect(HWND ctl, int index);                 // combo, list box, list control row
void UserSelectTreeItem(HWND tree, HTREEITEM item);
void UserFocus(HWND ctl);                             // moves the focus (kill/set notifications)
void SendNotifyCode(HWND ctl, UINT code);             // WM_COMMAND or WM_NOTIFY as the kind needs
LRESULT SendNotifyHeader(HWND ctl, NMHDR* hdr);

// The cursor position that GetCursorPos answers (backends set it with their input; tests
// set it for a right click).
void SetCursorPosForTest(CPoint p);
CPoint CursorPos();

// The window that holds the focus now.
HWND FocusWindow();
void SetFocusWindow(HWND h);  // without notifications (backends mirroring the toolkit)

// Menu items, for backends that show menus.
int MenuItemCount(HMENU m);
CString MenuItemText(HMENU m, int i);
UINT MenuItemId(HMENU m, int i);
UINT MenuItemFlags(HMENU m, int i);
HMENU MenuItemSub(HMENU m, int i);

// Every top-level window.
std::vector<HWND> TopLevelWindows();

// Clipboard text kept by the framework.
std::string& ClipboardText();

// Destroys a window tree (detaches wrappers); framework-internal but backends need it.
void DestroyWindowTree(HWND h);
HWND CreateWindowState(WndKind kind, DWORD style, const char* text, HWND parent, int id);
// Creates the child windows of a dialog from its template.
void BuildFromTemplate(HWND dlg, const vx::DialogTemplate& t);

}  // namespace vx::ui
