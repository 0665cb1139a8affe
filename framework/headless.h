// The headless backend and the driver that tests use on it.
//
// Every control is a plain object. A test scripts what the user does:
//
//   vx::headless::Session ui;                           // installs the headless backend
//   ui.OnDialog(142, [&](CDialog& d) {                  // the next modal run of dialog 142
//     ui.Type(d, 2154, "host1");
//     ui.AnswerMessageBox(33116, IDOK);
//     ui.Click(d, IDOK);
//   });
//   CNetworkAdapterDialog dlg;
//   dlg.DoModal();
//
// A dialog with no script ends at once with IDCANCEL; a message box with no answer takes
// its default button. Both are recorded (Session::MessageBoxes, Session::Unscripted) and
// message boxes answered by default go to the message-box sink.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "framework/ui_backend.h"

namespace vx::headless {

using namespace vx::ui;

class HeadlessBackend;

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Scripts: the next modal run of dialog `templateId` (0: of any dialog) calls `script`
  // after OnInitDialog. Scripts are taken in the order they were given.
  void OnDialog(UINT templateId, std::function<void(CDialog&)> script);
  // The next message box whose text is string `stringId` (0: any) gets `answer`.
  void AnswerMessageBox(UINT stringId, int answer);
  // The next popup menu chooses `command` (0: dismissed).
  void ChoosePopupCommand(UINT command);
  // The next file dialog or folder browser chooses `path` (a Windows path); nullptr cancels.
  // One with no answer is cancelled.
  void AnswerFileDialog(const char* path);
  void AnswerFolderBrowser(const char* path);
  // The next font dialog chooses `font`; nullptr cancels. One with no answer is cancelled.
  void AnswerFontDialog(const LOGFONT* font);
  std::vector<FontDialogRequest> FontDialogs() const;
  // The next folder browser cannot be shown at all.
  void FailFolderBrowser();

  // What happened.
  std::vector<MessageBoxReport> MessageBoxes() const;
  int CountMessageBoxes(UINT stringId) const;
  std::vector<UINT> Unscripted() const;  // dialog templates that ran without a script
  std::vector<UINT> PopupsShown() const;
  std::vector<FileDialogRequest> FileDialogs() const;
  std::vector<FolderBrowserRequest> FolderBrowsers() const;
  size_t PendingScripts() const;

  // User actions on a dialog's control (by id) or on any window.
  void Type(CWnd& dlg, int id, const char* text);          // text + EN_CHANGE (limit honoured)
  void Click(CWnd& dlg, int id);                           // focus + BN_CLICKED (IDOK/IDCANCEL command)
  void PressEnter(CWnd& dlg);                              // default button, focus unchanged
  void Focus(CWnd& dlg, int id);                           // kill/set focus notifications
  void Choose(CWnd& dlg, int id, int index);               // combo, list box, list-control row
  void ChooseTreeItem(CWnd& dlg, int id, HTREEITEM item);
  void Notify(CWnd& dlg, int id, UINT code);               // a bare notification
  void RightClick(CWnd& dlg, int id, CPoint pt);           // NM_RCLICK at a client point
  void DoubleClick(CWnd& dlg, int id);                     // LBN_DBLCLK / NM_DBLCLK
  void KeyDown(CWnd& dlg, int id, UINT vk);                // TVN_KEYDOWN for a tree, else WM_KEYDOWN
  void ClickColumn(CWnd& list, int column);                // LVN_COLUMNCLICK
  // Window and control look-ups.
  static CWnd* Item(CWnd& dlg, int id);
  static CString Text(CWnd& dlg, int id);
  static bool Enabled(CWnd& dlg, int id);
  static bool Visible(CWnd& dlg, int id);
  static int Check(CWnd& dlg, int id);
  static int FocusId();

  // The message loop of the calling (UI) thread: handle what is queued and what is due.
  void Pump();
  // Waits (real time) until `done` is true or `ms` pass, pumping; true when done.
  bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);

 private:
  HeadlessBackend* m_backend;
};

// The backend itself; Session installs it. A program in a batch run gets one without
// scripts.
std::unique_ptr<Backend> MakeHeadlessBackend();

}  // namespace vx::headless
