/*
 * Implements the window layer over HWND__ states: run-time class checks, message-map lookup for
 * command targets, a process-wide tree of window states guarded by a recursive mutex, and the CWnd
 * methods that read or change a state and tell the UI backend. A state is owned by its parent's
 * children vector or by the top-level list, and a separate set of live handles lets IsWindow
 * reject destroyed handles. Messages go through SendMessage, which may hand off to the owner
 * thread, then WindowProc, OnWndMsg and the message maps, and fall back to DefWindowProc. Wrappers
 * are permanent (Attach) or temporary ones that FromHandle creates on demand and the state owns.
 */
#include <algorithm>
#include <mutex>
#include <set>

#include "framework/ui_backend.h"
#include "platform/clock.h"

// --- run-time classes and command targets --------------------------------------------------

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// Walks the base-class chain starting at this class, so a class counts as derived from itself; the
// walk ends at a null base.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
    if (c == base) return TRUE;
  return FALSE;
}

const CRuntimeClass CCmdTarget::classCCmdTarget = {"CCmdTarget", nullptr, &CObject::classCObject};
const CRuntimeClass* CCmdTarget::GetRuntimeClass() const { return &classCCmdTarget; }

// The root map has only a terminator entry (null pfn) and no base, which ends every FindEntry
// walk.
const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
  static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr}};
  static const AFX_MSGMAP map = {nullptr, entries};
  return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Searches the most derived map first, then each base map. Within a map, entries are scanned up to
// the null-pfn terminator, and the first whose message and code match and whose nID..nLastID range
// contains id wins; an entry for ids 100..105 catches id 103.
const AFX_MSGMAP_ENTRY* CCmdTarget::FindEntry(UINT msg, UINT code, UINT id) const {
  for (const AFX_MSGMAP* m = GetMessageMap(); m; m = m->pfnGetBaseMap ? m->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* e = m->lpEntries; e->pfn; ++e)
      if (e->nMessage == msg && e->nCode == code && id >= e->nID && id <= e->nLastID) return e;
    if (!m->pfnGetBaseMap) break;
  }
  return nullptr;
}

// With probe set, it only reports whether a handler exists and does not call it. Otherwise the
// handler receives the id and pExtra through AfxArgs. Returns FALSE when no map in the chain has a
// WM_COMMAND entry for this code and id.
BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, bool probe) {
  const AFX_MSGMAP_ENTRY* e = FindEntry(WM_COMMAND, UINT(nCode), nID);
  if (!e) return FALSE;
  if (probe) return TRUE;
  AfxArgs a;
  a.extra = pExtra;
  a.id = nID;
  e->pfn(this, a);
  return TRUE;
}

// --- window states ----------------------------------------------------------------------------

namespace {
// Function-local statics are built on first use; the mutex is recursive, so a thread that holds it
// can lock it again.
std::recursive_mutex& WinMutex() {
  static std::recursive_mutex m;
  return m;
}
// Holds the handles of states that exist, so IsWindow can reject a pointer to a destroyed state
// without dereferencing it.
std::set<HWND>& Alive() {
  static std::set<HWND> s;
  return s;
}
// Owns the states with no parent; children are owned by their parent's children vector.
std::vector<std::unique_ptr<HWND__>>& TopLevels() {
  static std::vector<std::unique_ptr<HWND__>> v;
  return v;
}
// Focus and key state are plain globals, read and written without the mutex.
HWND g_focus = nullptr;
bool g_keys[256];
}  // namespace

WndKind KindOf(vx::Ctl c) {
  switch (c) {
    case vx::Ctl::Static: return WndKind::Static;
    case vx::Ctl::Icon: return WndKind::Icon;
    case vx::Ctl::Edit: return WndKind::Edit;
    case vx::Ctl::PushButton: return WndKind::Button;
    case vx::Ctl::CheckBox: return WndKind::CheckBox;
    case vx::Ctl::RadioButton: return WndKind::Radio;
    case vx::Ctl::GroupBox: return WndKind::GroupBox;
    case vx::Ctl::ComboBox: return WndKind::ComboBox;
    case vx::Ctl::DropDownList: return WndKind::DropDownList;
    case vx::Ctl::ListBox: return WndKind::ListBox;
    case vx::Ctl::ListCtrl: return WndKind::ListCtrl;
    case vx::Ctl::TreeCtrl: return WndKind::TreeCtrl;
    case vx::Ctl::RichEdit: return WndKind::RichEdit;
  }
  return WndKind::Generic;
}

namespace vx::ui {

// Fields are filled before the lock is taken; only linking the state into its owner list and
// marking it alive happen under the mutex. WS_DISABLED and VX_HIDDEN in the style set the initial
// enabled and visible flags.
HWND CreateWindowState(WndKind kind, DWORD style, const char* text, HWND parent, int id) {
  auto s = std::make_unique<HWND__>();
  s->kind = kind;
  s->style = style;
  s->text = text;
  s->id = id;
  s->enabled = !(style & WS_DISABLED);
  s->visible = !(style & VX_HIDDEN);
  s->parent = parent;
  s->threadId = GetCurrentThreadId();
  HWND h = s.get();
  std::lock_guard lock(WinMutex());
  if (parent) parent->children.push_back(std::move(s));
  else TopLevels().push_back(std::move(s));
  Alive().insert(h);
  return h;
}

// Children are destroyed first, last child first, so no child outlives its parent. The permanent
// wrapper then gets WM_DESTROY, the backend is told, and focus, wrapper links and the menu are
// cleared before the state is unlinked under the lock. PostNcDestroy runs last, when m_hWnd is
// already null.
void DestroyWindowTree(HWND h) {
  if (!IsWindow(h)) return;
  while (!h->children.empty()) DestroyWindowTree(h->children.back().get());
  if (h->wrapper) h->wrapper->SendMessage(WM_DESTROY);
  GetBackend().WindowDestroying(h);
  if (g_focus == h) g_focus = nullptr;
  CWnd* perm = h->wrapper;
  h->wrapper = nullptr;
  if (perm) perm->m_hWnd = nullptr;
  if (h->tempWrapper) h->tempWrapper->m_hWnd = nullptr;
  if (h->menu) {
    CMenu m;
    m.m_hMenu = h->menu;
    m.DestroyMenu();
    h->menu = nullptr;
  }
  // The state is moved out under the lock and freed after it, so its destructor, including any
  // temporary wrapper, runs without holding the mutex.
  std::unique_ptr<HWND__> owned;
  {
    std::lock_guard lock(WinMutex());
    Alive().erase(h);
    auto& list = h->parent ? h->parent->children : TopLevels();
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->get() == h) {
        owned = std::move(*it);
        list.erase(it);
        break;
      }
  }
  owned.reset();
  if (perm) perm->PostNcDestroy();
}

HWND FocusWindow() { return g_focus; }
void SetFocusWindow(HWND h) { g_focus = h; }

// Masking keeps the index inside g_keys: 0x141 maps to 0x41.
void SetKeyDown(int vk, bool down) { g_keys[vk & 0xFF] = down; }

// Gives the focus-loss notification code for a kind; kinds without one get 0, and then nothing is
// sent.
static UINT KillCode(WndKind k) {
  switch (k) {
    case WndKind::Edit: case WndKind::RichEdit: return EN_KILLFOCUS;
    case WndKind::ComboBox: case WndKind::DropDownList: return CBN_KILLFOCUS;
    case WndKind::ListBox: return LBN_KILLFOCUS;
    case WndKind::ListCtrl: case WndKind::TreeCtrl: return NM_KILLFOCUS;
    default: return 0;
  }
}
static UINT SetCode(WndKind k) {
  switch (k) {
    case WndKind::Edit: case WndKind::RichEdit: return EN_SETFOCUS;
    case WndKind::ComboBox: case WndKind::DropDownList: return CBN_SETFOCUS;
    case WndKind::ListBox: return LBN_SETFOCUS;
    case WndKind::ListCtrl: case WndKind::TreeCtrl: return NM_SETFOCUS;
    default: return 0;
  }
}

// List and tree controls report through WM_NOTIFY with an NMHDR. Other controls send WM_COMMAND
// with the id in the low word, the code in the high word and the control handle as lParam. Nothing
// is sent for a dead handle or for a window without a parent.
void SendNotifyCode(HWND ctl, UINT code) {
  if (!IsWindow(ctl) || !ctl->parent) return;
  if (ctl->kind == WndKind::ListCtrl || ctl->kind == WndKind::TreeCtrl) {
    NMHDR hdr;
    hdr.hwndFrom = ctl;
    hdr.idFrom = UINT_PTR(ctl->id);
    hdr.code = code;
    SendNotifyHeader(ctl, &hdr);
    return;
  }
  ::SendMessage(ctl->parent, WM_COMMAND, MAKEWPARAM(UINT(ctl->id), code), LPARAM(ctl));
}

// Returns the parent's result, or 0 when the control is dead or has no parent.
LRESULT SendNotifyHeader(HWND ctl, NMHDR* hdr) {
  if (!IsWindow(ctl) || !ctl->parent) return 0;
  return ::SendMessage(ctl->parent, WM_NOTIFY, WPARAM(ctl->id), LPARAM(hdr));
}

// g_focus is set before any notification, so handlers already see the new focus. If a kill-focus
// handler moves focus elsewhere, the g_focus == h check skips the set-focus step for h.
void UserFocus(HWND h) {
  HWND old = g_focus;
  if (old == h) return;
  g_focus = h;
  if (IsWindow(old)) {
    GetBackend().WindowChanged(old, Change::Focus);
    if (UINT c = KillCode(old->kind)) SendNotifyCode(old, c);
  }
  if (IsWindow(h) && g_focus == h) {
    GetBackend().WindowChanged(h, Change::Focus);
    if (UINT c = SetCode(h->kind)) SendNotifyCode(h, c);
  }
}

// The current thread's PreTranslateMessage looks at the message first. Returns TRUE only when that
// call consumed it, and FALSE after sending it on to the window.
BOOL DeliverInput(MSG& msg) {
  CWinThread* t = AfxGetThread();
  if (t && t->PreTranslateMessage(&msg)) return TRUE;
  ::SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
  return FALSE;
}

}  // namespace vx::ui

BOOL IsWindow(HWND h) {
  if (!h) return FALSE;
  std::lock_guard lock(WinMutex());
  return Alive().count(h) != 0;
}

HWND GetFocus() { return g_focus; }
short GetKeyState(int vk) { return g_keys[vk & 0xFF] ? short(0x8000) : 0; }

// SendToOwnerThread handles the message and fills r when it applies. Otherwise the message goes to
// the window's permanent or temporary wrapper, and an unknown handle yields 0.
LRESULT SendMessage(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (LRESULT r = 0; vx::ui::SendToOwnerThread(h, msg, w, l, &r)) return r;
  CWnd* wnd = CWnd::FromHandle(h);
  return wnd ? wnd->WindowProc(msg, w, l) : 0;
}

// --- CWnd -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd() {
  // Clears the state's back-link only while this object is still its permanent wrapper, so a
  // wrapper attached later is left in place.
  if (m_hWnd && ::IsWindow(m_hWnd) && m_hWnd->wrapper == this) m_hWnd->wrapper = nullptr;
}

// Picks the control class that matches the kind, so a temporary wrapper for a button state is a
// CButton, as the casts in CheckDlgButton and IsDlgButtonChecked expect.
static std::unique_ptr<CWnd> MakeWrapper(WndKind k) {
  switch (k) {
    case WndKind::Edit: return std::make_unique<CEdit>();
    case WndKind::RichEdit: return std::make_unique<CRichEditCtrl>();
    case WndKind::Button: case WndKind::CheckBox: case WndKind::Radio: case WndKind::GroupBox:
      return std::make_unique<CButton>();
    case WndKind::ComboBox: case WndKind::DropDownList: return std::make_unique<CComboBox>();
    case WndKind::ListBox: return std::make_unique<CListBox>();
    case WndKind::ListCtrl: return std::make_unique<CListCtrl>();
    case WndKind::TreeCtrl: return std::make_unique<CTreeCtrl>();
    case WndKind::Static: case WndKind::Icon: return std::make_unique<CStatic>();
    case WndKind::StatusBar: return std::make_unique<CStatusBar>();
    default: return std::make_unique<CWnd>();
  }
}

// Prefers the permanent wrapper. Otherwise it creates a single temporary wrapper per state, reuses
// it, and that wrapper lives as long as the state.
CWnd* CWnd::FromHandle(HWND h) {
  if (!::IsWindow(h)) return nullptr;
  if (h->wrapper) return h->wrapper;
  if (!h->tempWrapper) {
    h->tempWrapper = MakeWrapper(h->kind);
    h->tempWrapper->m_hWnd = h;
  }
  return h->tempWrapper.get();
}

CWnd* CWnd::FromHandlePermanent(HWND h) { return ::IsWindow(h) ? h->wrapper : nullptr; }

// Makes this the permanent wrapper, so FromHandle returns it from now on instead of a temporary
// one.
BOOL CWnd::Attach(HWND h) {
  if (!::IsWindow(h)) return FALSE;
  h->wrapper = this;
  m_hWnd = h;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND h = m_hWnd;
  if (::IsWindow(h) && h->wrapper == this) h->wrapper = nullptr;
  m_hWnd = nullptr;
  return h;
}

// Attaches this object to the parent's existing child with that id; no new state is created.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  CWnd* item = parent ? parent->GetDlgItem(int(id)) : nullptr;
  return item ? Attach(item->m_hWnd) : FALSE;
}

// A null text becomes an empty string, and a null parent makes a top-level window.
BOOL CWnd::CreateKind(WndKind kind, DWORD style, const char* text, CWnd* parent, UINT id) {
  HWND h = vx::ui::CreateWindowState(kind, style, text ? text : "", parent ? parent->m_hWnd : nullptr, int(id));
  return Attach(h);
}

BOOL CWnd::DestroyWindow() {
  if (!::IsWindow(m_hWnd)) return FALSE;
  vx::ui::DestroyWindowTree(m_hWnd);
  return TRUE;
}

BOOL CWnd::IsWindow() const { return ::IsWindow(m_hWnd); }
int CWnd::GetDlgCtrlID() const { return m_hWnd ? m_hWnd->id : 0; }

// Looks only at direct children and returns the first one with a matching id.
static HWND FindChild(HWND h, int id) {
  if (!h) return nullptr;
  for (auto& c : h->children)
    if (c->id == id) return c.get();
  return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(FindChild(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return m_hWnd ? FromHandle(m_hWnd->parent) : nullptr; }

CWnd* CWnd::GetTopLevelParent() const {
  HWND h = m_hWnd;
  while (h && h->parent) h = h->parent;
  return FromHandle(h);
}

// GW_CHILD gives the first child and GW_HWNDNEXT the next sibling in creation order, with null
// after the last one; any other command gives null.
CWnd* CWnd::GetWindow(UINT cmd) const {
  if (!m_hWnd) return nullptr;
  if (cmd == GW_CHILD) return m_hWnd->children.empty() ? nullptr : FromHandle(m_hWnd->children.front().get());
  if (cmd == GW_HWNDNEXT && m_hWnd->parent) {
    auto& sib = m_hWnd->parent->children;
    for (size_t i = 0; i + 1 < sib.size(); ++i)
      if (sib[i].get() == m_hWnd) return FromHandle(sib[i + 1].get());
  }
  return nullptr;
}

// Statics, icons and group boxes never take focus. Other controls do when their own enabled and
// visible flags are set; the parents' flags are not checked.
static bool TakesFocus(HWND h) {
  switch (h->kind) {
    case WndKind::Static: case WndKind::Icon: case WndKind::GroupBox: return false;
    default: return h->IsControl() && h->enabled && h->visible;
  }
}

// Builds the tab order from direct children in creation order and wraps at both ends. With three
// focusable controls and from at index 2, next gives index 0 and previous gives index 1. A null or
// unlisted from yields the first control, or the last one when previous is set.
CWnd* CWnd::GetNextDlgTabItem(CWnd* from, BOOL previous) const {
  if (!m_hWnd) return nullptr;
  std::vector<HWND> order;
  for (auto& c : m_hWnd->children)
    if (TakesFocus(c.get())) order.push_back(c.get());
  if (order.empty()) return nullptr;
  auto it = std::find(order.begin(), order.end(), from ? from->m_hWnd : nullptr);
  if (it == order.end()) return FromHandle(previous ? order.back() : order.front());
  size_t i = size_t(it - order.begin());
  size_t n = order.size();
  return FromHandle(order[previous ? (i + n - 1) % n : (i + 1) % n]);
}

void CWnd::SetWindowText(const char* text) {
  if (!m_hWnd) return;
  m_hWnd->text = text;
  vx::ui::GetBackend().WindowChanged(m_hWnd, vx::ui::Change::Text);
}

void CWnd::GetWindowText(CString& out) const { out = m_hWnd ? m_hWnd->text : CString(); }

// Copies at most max - 1 characters and always terminates the buffer: with max 5 and the text
// "Hello World" it writes "Hell" and returns 4.
int CWnd::GetWindowText(char* buf, int max) const {
  if (!buf || max <= 0) return 0;
  CString t;
  GetWindowText(t);
  int n = std::min(max - 1, t.GetLength());
  std::copy_n(t.GetString(), n, buf);
  buf[n] = 0;
  return n;
}

int CWnd::GetWindowTextLength() const { return m_hWnd ? m_hWnd->text.GetLength() : 0; }

void CWnd::SetDlgItemText(int id, const char* text) {
  if (CWnd* w = GetDlgItem(id)) w->SetWindowText(text);
}

int CWnd::GetDlgItemText(int id, CString& out) const {
  CWnd* w = GetDlgItem(id);
  out.Empty();
  if (w) w->GetWindowText(out);
  return out.GetLength();
}

// The text is trimmed, and the whole rest must be a decimal number. An empty text, trailing
// characters, or a negative value when unsigned give 0 and set *ok to FALSE. A negative signed
// value comes back cast, so -1 becomes 0xFFFFFFFF.
UINT CWnd::GetDlgItemInt(int id, BOOL* ok, BOOL isSigned) const {
  CString t;
  GetDlgItemText(id, t);
  t.Trim();
  char* end = nullptr;
  long v = std::strtol(t.GetString(), &end, 10);
  bool good = !t.IsEmpty() && end && *end == 0 && (isSigned || v >= 0);
  if (ok) *ok = good;
  return good ? UINT(v) : 0;
}

// With isSigned the value is formatted as an int, so 0xFFFFFFFF shows as -1.
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
  CString t;
  if (isSigned) t.Format("%d", int(value));
  else t.Format("%u", value);
  SetDlgItemText(id, t);
}

void CWnd::CheckDlgButton(int id, UINT check) {
  if (auto* b = static_cast<CButton*>(GetDlgItem(id))) b->SetCheck(int(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  auto* b = static_cast<CButton*>(GetDlgItem(id));
  return b ? UINT(b->GetCheck()) : 0;
}

// Every id in first..last is set, so only check ends up checked; ids with no control are skipped.
void CWnd::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id) CheckDlgButton(id, id == check ? 1 : 0);
}

// Returns the lowest checked id in the range, or 0 when none is checked.
int CWnd::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (IsDlgButtonChecked(id)) return id;
  return 0;
}

// Returns the earlier state: nonzero when the window was disabled before the call.
BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_hWnd) return FALSE;
  BOOL wasDisabled = !m_hWnd->enabled;
  m_hWnd->enabled = enable != FALSE;
  vx::ui::GetBackend().WindowChanged(m_hWnd, vx::ui::Change::Enabled);
  return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const { return m_hWnd && m_hWnd->enabled; }

void CWnd::SetFont(CFont* font, BOOL) {
  if (!m_hWnd) return;
  m_hWnd->font = font;
  vx::ui::GetBackend().WindowChanged(m_hWnd, vx::ui::Change::Style);
}

CFont* CWnd::GetFont() const { return m_hWnd ? m_hWnd->font : nullptr; }

// Any command other than SW_HIDE shows the window; maximize and restore only change WS_MAXIMIZE in
// the style. Returns whether the window was visible before.
BOOL CWnd::ShowWindow(int cmd) {
  if (!m_hWnd) return FALSE;
  BOOL was = m_hWnd->visible;
  m_hWnd->visible = cmd != SW_HIDE;
  if (cmd == SW_SHOWMAXIMIZED) m_hWnd->style |= WS_MAXIMIZE;
  else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) m_hWnd->style &= ~WS_MAXIMIZE;
  vx::ui::GetBackend().WindowChanged(m_hWnd, vx::ui::Change::Visible);
  return was;
}

// A window counts as visible only when it and every ancestor have the visible flag; a null handle
// is never visible.
BOOL CWnd::IsWindowVisible() const {
  for (HWND h = m_hWnd; h; h = h->parent)
    if (!h->visible) return FALSE;
  return m_hWnd != nullptr;
}

DWORD CWnd::GetStyle() const { return m_hWnd ? m_hWnd->style : 0; }

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
  if (!m_hWnd) return FALSE;
  m_hWnd->style = (m_hWnd->style & ~remove) | add;
  vx::ui::GetBackend().WindowChanged(m_hWnd, vx::ui::Change::Style);
  return TRUE;
}

// Returns the previously focused wrapper, which may be a temporary one.
CWnd* CWnd::SetFocus() {
  CWnd* old = GetFocus();
  if (m_hWnd) vx::ui::UserFocus(m_hWnd);
  return old;
}

CWnd* CWnd::GetFocus() { return FromHandle(g_focus); }

// Both rectangles are a fixed 400 by 300 at the origin, whatever the window.
void CWnd::GetWindowRect(LPRECT r) const { if (r) *r = CRect(0, 0, 400, 300); }
void CWnd::GetClientRect(LPRECT r) const { if (r) *r = CRect(0, 0, 400, 300); }
void CWnd::ScreenToClient(CPoint*) const {}
void CWnd::ClientToScreen(CPoint*) const {}

LRESULT CWnd::SendMessage(UINT msg, WPARAM w, LPARAM l) {
  if (LRESULT r = 0; vx::ui::SendToOwnerThread(m_hWnd, msg, w, l, &r)) return r;
  return WindowProc(msg, w, l);
}
BOOL CWnd::PostMessage(UINT msg, WPARAM w, LPARAM l) { return ::PostMessage(m_hWnd, msg, w, l); }

// Setting an existing id replaces its interval and due time; the due time is the clock's current
// milliseconds plus elapse.
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
  if (!m_hWnd) return 0;
  m_hWnd->timers[id] = {elapse, platform::GetClock().NowMs() + elapse};
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) { return m_hWnd && m_hWnd->timers.erase(id) > 0; }

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  return ::MessageBox(m_hWnd, text, caption, type);
}

HMENU CWnd::GetMenu() const { return m_hWnd ? m_hWnd->menu : nullptr; }
CWnd* CWnd::GetMainWnd() { return AfxGetMainWnd(); }

// Map handlers run first; DefWindowProc runs only when OnWndMsg reports the message unhandled.
LRESULT CWnd::WindowProc(UINT msg, WPARAM w, LPARAM l) {
  LRESULT r = 0;
  if (!OnWndMsg(msg, w, l, &r)) r = DefWindowProc(msg, w, l);
  return r;
}

// WM_COMMAND counts as handled, with result 1, only when a command handler exists, and WM_NOTIFY
// goes to OnNotify. Other messages look up an entry with code and id 0, and its return value
// becomes the result. lParam is also passed as extra for handlers that expect a pointer.
BOOL CWnd::OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* result) {
  if (msg == WM_COMMAND) {
    if (!OnCommand(w, l)) return FALSE;
    *result = 1;
    return TRUE;
  }
  if (msg == WM_NOTIFY) return OnNotify(w, l, result);
  const AFX_MSGMAP_ENTRY* e = FindEntry(msg, 0, 0);
  if (!e) return FALSE;
  AfxArgs a;
  a.wParam = w;
  a.lParam = l;
  a.extra = reinterpret_cast<void*>(l);
  a.result = result;
  *result = e->pfn(this, a);
  return TRUE;
}

// With no control handle in lParam, the command is routed with CN_COMMAND; otherwise the control's
// code comes from the high word of wParam.
BOOL CWnd::OnCommand(WPARAM w, LPARAM l) {
  UINT id = LOWORD(w);
  UINT code = l ? HIWORD(w) : CN_COMMAND;
  // 16-bit notification codes of controls are sign-free; keep them as sent.
  return OnCmdMsg(id, int(code), nullptr);
}

// The sending control's permanent wrapper gets the first chance through a reflected-notify entry
// for the code. After that, this window's map is searched by code and control id. A control that
// has only a temporary wrapper skips the reflection step.
BOOL CWnd::OnNotify(WPARAM, LPARAM l, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(l);
  if (!hdr) return FALSE;
  AfxArgs a;
  a.extra = hdr;
  a.result = result;
  if (CWnd* child = FromHandlePermanent(hdr->hwndFrom))
    if (const AFX_MSGMAP_ENTRY* e = child->FindEntry(VX_WM_REFLECT_NOTIFY, hdr->code, 0)) {
      e->pfn(child, a);
      return TRUE;
    }
  if (const AFX_MSGMAP_ENTRY* e = FindEntry(WM_NOTIFY, hdr->code, UINT(hdr->idFrom))) {
    e->pfn(this, a);
    return TRUE;
  }
  return FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

// Handles three cases: it steps an MDI client's parent frame to the next child, destroys the
// window on WM_CLOSE, and reports list item positions. Every other message yields 0.
LRESULT CWnd::DefWindowProc(UINT msg, WPARAM w, LPARAM l) {
  (void)w;
  (void)l;
  if (!m_hWnd) return 0;
  if (msg == WM_MDINEXT && m_hWnd->kind == WndKind::MDIClient) {
    if (auto* f = dynamic_cast<CMDIFrameWnd*>(FromHandlePermanent(m_hWnd->parent))) f->MDINext();
    return 0;
  }
  if (msg == WM_CLOSE) {
    DestroyWindow();
    return 0;
  }
  if (msg == LVM_GETITEMPOSITION && m_hWnd->kind == WndKind::ListCtrl) {
    auto* pt = reinterpret_cast<CPoint*>(l);
    int i = int(w);
    if (!pt || i < 0 || size_t(i) >= m_hWnd->rows.size()) return FALSE;
    *pt = CPoint(0, (m_hWnd->style & LVS_NOCOLUMNHEADER ? 0 : 20) + 16 * i);
    return TRUE;
  }
  return 0;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }
LRESULT CWnd::Default() { return 0; }

// Walks from the message's window up through its parents and gives each permanent wrapper a
// PreTranslateMessage call. It stops after handling stop, or at the top when stop is not an
// ancestor.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* msg) {
  for (HWND h = msg->hwnd; h; h = h->parent) {
    if (CWnd* w = FromHandlePermanent(h))
      if (w->PreTranslateMessage(msg)) return TRUE;
    if (h == stop) break;
  }
  return FALSE;
}

namespace vx::ui {
// Returns a copy of the handles taken under the lock; a handle in it may be destroyed afterwards,
// so callers check IsWindow.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard lock(WinMutex());
  std::vector<HWND> out;
  for (auto& w : TopLevels()) out.push_back(w.get());
  return out;
}
}  // namespace vx::ui

BOOL GetCursorPos(CPoint* pt) {
  if (!pt) return FALSE;
  *pt = vx::ui::CursorPos();
  return TRUE;
}
