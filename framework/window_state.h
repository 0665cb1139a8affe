// The state behind a window handle. Framework code and the backends read it; the
// system's own code goes through CWnd and its control classes.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "framework/afxwin.h"

class CFont;
class WindowPeer;  // a backend's object for one window (widget)

struct ListEntry {
  CString text;
  DWORD_PTR data = 0;
  bool selected = false;
};

struct LvColumnState {
  CString text;
  int width = 60;
  int fmt = LVCFMT_LEFT;
};

struct LvRowState {
  std::vector<CString> texts;  // column 0 is the item text
  DWORD_PTR data = 0;
  UINT state = 0;
  int image = 0;
};

struct _TREEITEM {
  CString text;
  DWORD_PTR data = 0;
  _TREEITEM* parent = nullptr;
  std::vector<std::unique_ptr<_TREEITEM>> children;
  bool expanded = false;
  int image = 0;
};

struct TimerState {
  UINT elapse = 0;
  uint64_t due = 0;
};

struct HWND__ {
  WndKind kind = WndKind::Generic;
  int id = 0;
  DWORD style = 0;
  CString text;
  bool enabled = true;
  bool visible = true;
  HWND parent = nullptr;
  std::vector<std::unique_ptr<HWND__>> children;
  CWnd* wrapper = nullptr;               // permanent wrapper
  std::unique_ptr<CWnd> tempWrapper;     // handed out when there is no permanent one
  WindowPeer* peer = nullptr;
  DWORD threadId = 0;                    // the thread whose queue gets posted messages
  HMENU menu = nullptr;
  CFont* font = nullptr;                 // the caller's font (not owned); null: the default

  // edit
  UINT limit = 0;
  char passwordChar = 0;
  int selStart = 0, selEnd = 0;
  // buttons
  int check = 0;
  // combo and list boxes
  std::vector<ListEntry> items;
  int curSel = -1;
  int hExtent = 0;
  // list control
  std::vector<LvColumnState> columns;
  std::vector<LvRowState> rows;
  DWORD lvExStyle = 0;
  COLORREF bkColor = 0xFFFFFF;
  // tree control
  _TREEITEM treeRoot;
  _TREEITEM* treeSel = nullptr;
  bool treeImages = false;  // an image list is set: items show their image
  // static splitter: its grid and the panes' initial sizes (width, height) by row and column
  int splitRows = 0, splitCols = 0;
  std::vector<SIZE> splitSizes;
  // status bar
  std::vector<UINT> paneIds;
  std::vector<CString> panes;
  // timers
  std::map<UINT_PTR, TimerState> timers;
  // dialogs
  const vx::DialogTemplate* tmpl = nullptr;
  bool modal = false;
  bool endModal = false;
  int modalResult = 0;
  // MDI client: child frames in activation order is not kept; the active one is.
  HWND mdiActive = nullptr;

  bool IsControl() const { return kind >= WndKind::Static; }
};

// The kind a template control becomes.
WndKind KindOf(vx::Ctl c);
