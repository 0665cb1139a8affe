// Windows of the framework: run-time classes, command targets with message maps, and CWnd.
//
// A window is a handle (HWND) to state kept by the framework: id, text, style, enabled,
// visible, and the kind's own data (list entries, tree items ...). A CWnd object wraps a
// handle; several wrappers may name one window, and GetDlgItem gives the permanent
// wrapper when a member is bound (DDX_Control), otherwise one owned by the window.
// Messages go through message maps as in the framework's original:
//
//   BEGIN_MESSAGE_MAP(CMyDialog, CDialog)
//     ON_BN_CLICKED(2141, OnSystemAccount)
//     ON_NOTIFY(NM_RCLICK, 2326, OnRClickTree)
//   END_MESSAGE_MAP()
#pragma once

#include <memory>

#include "framework/afx.h"

struct HWND__;
using HWND = HWND__*;
struct HMENU__;
using HMENU = HMENU__*;
using HICON = void*;
using HCURSOR = void*;
using HINSTANCE = void*;
using COLORREF = DWORD;

struct CPoint {
  LONG x = 0, y = 0;
  CPoint() = default;
  CPoint(LONG ax, LONG ay) : x(ax), y(ay) {}
  void Offset(LONG dx, LONG dy) { x += dx; y += dy; }
};
using POINT = CPoint;
struct CSize {
  LONG cx = 0, cy = 0;
  CSize() = default;
  CSize(LONG w, LONG h) : cx(w), cy(h) {}
};
using SIZE = CSize;
struct CRect {
  LONG left = 0, top = 0, right = 0, bottom = 0;
  CRect() = default;
  CRect(LONG l, LONG t, LONG r, LONG b) : left(l), top(t), right(r), bottom(b) {}
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  BOOL PtInRect(CPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};
using RECT = CRect;
using LPRECT = CRect*;

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  CPoint pt;
};

struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

inline WPARAM MAKEWPARAM(UINT lo, UINT hi) { return WPARAM((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
inline UINT LOWORD(uintptr_t v) { return UINT(v & 0xFFFF); }
inline UINT HIWORD(uintptr_t v) { return UINT((v >> 16) & 0xFFFF); }

class CObject;
class CCmdTarget;
class CWnd;
class CCmdUI;
class CFont;

struct CRuntimeClass {
  const char* m_lpszClassName;
  CObject* (*m_pfnCreateObject)();
  const CRuntimeClass* m_pBaseClass;
  CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  BOOL IsDerivedFrom(const CRuntimeClass* base) const;
};

#define RUNTIME_CLASS(c) (&c::class##c)
#define DECLARE_DYNAMIC(c)                      \
 public:                                        \
  static const CRuntimeClass class##c;          \
  const CRuntimeClass* GetRuntimeClass() const override;
#define DECLARE_DYNCREATE(c) \
  DECLARE_DYNAMIC(c)         \
  static CObject* CreateObject();
#define IMPLEMENT_DYNAMIC(c, base)                                        \
  const CRuntimeClass c::class##c = {#c, nullptr, RUNTIME_CLASS(base)};  \
  const CRuntimeClass* c::GetRuntimeClass() const { return &class##c; }
#define IMPLEMENT_DYNCREATE(c, base)                                         \
  CObject* c::CreateObject() { return new c; }                              \
  const CRuntimeClass c::class##c = {#c, &c::CreateObject, RUNTIME_CLASS(base)}; \
  const CRuntimeClass* c::GetRuntimeClass() const { return &class##c; }

class CObject {
 public:
  virtual ~CObject() = default;
  static const CRuntimeClass classCObject;
  virtual const CRuntimeClass* GetRuntimeClass() const;
  BOOL IsKindOf(const CRuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }
};

// --- message maps ---------------------------------------------------------------------------

// Codes of WM_COMMAND entries that are not control notifications.
constexpr UINT CN_COMMAND = 0;
constexpr UINT CN_UPDATE_COMMAND_UI = UINT(-1);
// Notifications handed back to the control that sent them.
constexpr UINT VX_WM_REFLECT_NOTIFY = 0xBC4E;
// Entries that only thread objects dispatch.
constexpr UINT VX_THREAD_MESSAGE_FLAG = 0x80000000u;

struct AfxArgs {
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  void* extra = nullptr;
  LRESULT* result = nullptr;
  UINT id = 0;
};
using AfxHandler = LRESULT (*)(CCmdTarget*, AfxArgs&);
struct AFX_MSGMAP_ENTRY {
  UINT nMessage, nCode, nID, nLastID;
  AfxHandler pfn;
};
struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();
  const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                     \
    using TheBaseClass = baseClass;                                                 \
    static_assert(sizeof(ThisClass) > 0);                                           \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                 \
  {0, 0, 0, 0, nullptr}};                                                 \
  static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                            \
  }

#define VX_MSG_ENTRY(msg, code, id, last, body) \
  {UINT(msg), UINT(code), UINT(id), UINT(last), [](CCmdTarget* t_, AfxArgs& a_) -> LRESULT { (void)a_; auto* self_ = static_cast<ThisClass*>(t_); body; }},

#define ON_COMMAND(id, fn) VX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, id, id, self_->fn(); return 1)
#define ON_COMMAND_RANGE(first, last, fn) VX_MSG_ENTRY(WM_COMMAND, CN_COMMAND, first, last, self_->fn(a_.id); return 1)
#define ON_UPDATE_COMMAND_UI(id, fn) \
  VX_MSG_ENTRY(WM_COMMAND, CN_UPDATE_COMMAND_UI, id, id, self_->fn(static_cast<CCmdUI*>(a_.extra)); return 1)
#define ON_CONTROL(code, id, fn) VX_MSG_ENTRY(WM_COMMAND, code, id, id, self_->fn(); return 1)
#define ON_CONTROL_RANGE(code, first, last, fn) VX_MSG_ENTRY(WM_COMMAND, code, first, last, self_->fn(a_.id); return 1)
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_NOTIFY(code, id, fn) \
  VX_MSG_ENTRY(WM_NOTIFY, code, id, id, self_->fn(static_cast<NMHDR*>(a_.extra), a_.result); return 1)
#define ON_NOTIFY_REFLECT(code, fn) \
  VX_MSG_ENTRY(VX_WM_REFLECT_NOTIFY, code, 0, 0, self_->fn(static_cast<NMHDR*>(a_.extra), a_.result); return 1)
#define ON_MESSAGE(msg, fn) VX_MSG_ENTRY(msg, 0, 0, 0, return self_->fn(a_.wParam, a_.lParam))
#define ON_THREAD_MESSAGE(msg, fn) \
  VX_MSG_ENTRY(msg, VX_THREAD_MESSAGE_FLAG, 0, 0, self_->fn(a_.wParam, a_.lParam); return 1)
#define ON_WM_TIMER() VX_MSG_ENTRY(WM_TIMER, 0, 0, 0, self_->OnTimer(UINT_PTR(a_.wParam)); return 0)
#define ON_WM_CONTEXTMENU() \
  VX_MSG_ENTRY(WM_CONTEXTMENU, 0, 0, 0, self_->OnContextMenu(CWnd::FromHandle(HWND(a_.wParam)), CPoint(LONG(int16_t(LOWORD(a_.lParam))), LONG(int16_t(HIWORD(a_.lParam))))); return 0)
#define ON_WM_CREATE() VX_MSG_ENTRY(WM_CREATE, 0, 0, 0, return self_->OnCreate(static_cast<LPCREATESTRUCT>(a_.extra)))
#define ON_WM_DESTROY() VX_MSG_ENTRY(WM_DESTROY, 0, 0, 0, self_->OnDestroy(); return 0)
#define ON_WM_CLOSE() VX_MSG_ENTRY(WM_CLOSE, 0, 0, 0, self_->OnClose(); return 0)
#define ON_WM_SIZE() VX_MSG_ENTRY(WM_SIZE, 0, 0, 0, self_->OnSize(UINT(a_.wParam), LOWORD(a_.lParam), HIWORD(a_.lParam)); return 0)
#define ON_WM_SETCURSOR() \
  VX_MSG_ENTRY(WM_SETCURSOR, 0, 0, 0, return self_->OnSetCursor(CWnd::FromHandle(HWND(a_.wParam)), LOWORD(a_.lParam), HIWORD(a_.lParam)))

class CCmdTarget : public CObject {
 public:
  static const CRuntimeClass classCCmdTarget;
  const CRuntimeClass* GetRuntimeClass() const override;
  // Looks the command or notification up in this object's map chain; with `probe` it only
  // answers whether a handler exists.
  virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe = false);

 protected:
  friend class CWnd;
  friend class CWinThread;
  static const AFX_MSGMAP* GetThisMessageMap();
  virtual const AFX_MSGMAP* GetMessageMap() const;
  // The first entry for the message, code and id in the map chain, or null.
  const AFX_MSGMAP_ENTRY* FindEntry(UINT msg, UINT code, UINT id) const;
};

struct CREATESTRUCT {
  DWORD style = 0;
  DWORD dwExStyle = 0;
  const char* lpszName = nullptr;
  CWnd* hwndParent = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;
};
using LPCREATESTRUCT = CREATESTRUCT*;

// What a window is; the backends pick widgets by it.
enum class WndKind {
  Generic, Dialog, Frame, MDIFrame, MDIClient, MDIChild, View, StatusBar, ToolBar, Splitter,
  Static, Icon, Edit, Button, CheckBox, Radio, GroupBox, ComboBox, DropDownList, ListBox,
  ListCtrl, TreeCtrl, RichEdit,
};

class CWnd : public CCmdTarget {
  DECLARE_DYNAMIC(CWnd)
 public:
  CWnd() = default;
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }
  static CWnd* FromHandle(HWND h);
  static CWnd* FromHandlePermanent(HWND h);

  // Binds this object to an existing window as its permanent wrapper.
  BOOL Attach(HWND h);
  HWND Detach();
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  // Creates a child window of a kind (used by the framework and by code that builds
  // controls at run time).
  BOOL CreateKind(WndKind kind, DWORD style, const char* text, CWnd* parent, UINT id);
  virtual BOOL DestroyWindow();
  BOOL IsWindow() const;

  int GetDlgCtrlID() const;
  CWnd* GetDlgItem(int id) const;
  CWnd* GetParent() const;
  CWnd* GetTopLevelParent() const;
  CWnd* GetWindow(UINT cmd) const;  // GW_CHILD, GW_HWNDNEXT
  CWnd* GetNextDlgTabItem(CWnd* from, BOOL previous = FALSE) const;

  // Programmatic text changes send no EN_CHANGE (only the user's typing does), so a
  // handler that pushes values back cannot start a chain of pulls halfway through a push.
  void SetWindowText(const char* text);
  void GetWindowText(CString& out) const;
  int GetWindowText(char* buf, int max) const;
  int GetWindowTextLength() const;
  void SetDlgItemText(int id, const char* text);
  int GetDlgItemText(int id, CString& out) const;
  UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const;
  void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE);
  void CheckDlgButton(int id, UINT check);
  UINT IsDlgButtonChecked(int id) const;
  void CheckRadioButton(int first, int last, int check);
  int GetCheckedRadioButton(int first, int last) const;

  // The font the window draws its text in; the caller keeps it alive. Null: the default.
  void SetFont(CFont* font, BOOL redraw = TRUE);
  CFont* GetFont() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int cmd);
  BOOL IsWindowVisible() const;
  DWORD GetStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  CWnd* SetFocus();
  static CWnd* GetFocus();
  void Invalidate(BOOL = TRUE) {}
  void UpdateWindow() {}
  BOOL RedrawWindow() { return TRUE; }
  void CenterWindow(CWnd* = nullptr) {}
  BOOL SetForegroundWindow() { return TRUE; }
  void GetWindowRect(LPRECT r) const;
  void GetClientRect(LPRECT r) const;
  void ScreenToClient(CPoint* p) const;
  void ClientToScreen(CPoint* p) const;

  LRESULT SendMessage(UINT msg, WPARAM w = 0, LPARAM l = 0);
  BOOL PostMessage(UINT msg, WPARAM w = 0, LPARAM l = 0);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

  HMENU GetMenu() const;
  CWnd* GetMainWnd();

  // Message processing.
  virtual LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l);
  virtual BOOL OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* result);
  virtual BOOL OnCommand(WPARAM w, LPARAM l);
  virtual BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result);
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l);
  virtual BOOL PreCreateWindow(CREATESTRUCT& cs);
  virtual void PostNcDestroy() {}
  LRESULT Default();

  // Default handlers that message-map entries of derived classes fall back on.
  void OnTimer(UINT_PTR) { Default(); }
  void OnContextMenu(CWnd*, CPoint) {}
  int OnCreate(LPCREATESTRUCT) { return 0; }
  void OnDestroy() {}
  void OnClose() { DestroyWindow(); }
  void OnSize(UINT, int, int) {}
  BOOL OnSetCursor(CWnd*, UINT, UINT) { return FALSE; }

  // The kind-specific data of the window; for backends and framework code.
  HWND__* State() const { return m_hWnd; }

 protected:
  // Walks the parents for PreTranslateMessage (the framework's filter chain).
  static BOOL WalkPreTranslateTree(HWND stop, MSG* msg);
  friend class CWinThread;
  const MSG* m_pCurrentMsg = nullptr;
  DECLARE_MESSAGE_MAP()
};

constexpr UINT GW_HWNDNEXT = 2, GW_CHILD = 5;

// Free functions of the window API.
LRESULT SendMessage(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0);
BOOL PostMessage(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0);
BOOL IsWindow(HWND h);
HWND GetFocus();
short GetKeyState(int vk);
BOOL GetCursorPos(CPoint* pt);
