/*
 * Provides menus, command update, modal dialogs and dialog data exchange on top of the window
 * states the UI backend shows. A menu is an HMENU__ tree of items, each possibly owning a submenu.
 * CMenu wraps one handle, and FromHandle caches a wrapper inside the handle. AfxUpdateMenu walks a
 * menu and runs each command's update handler through a CCmdUI. That CCmdUI writes its Enable,
 * SetCheck and SetText results back to the item by position. A dialog is built from its template,
 * then run by DoModal until EndDialog records a result. UpdateData moves values between members
 * and controls through the DDX_/DDV_ functions, and any refusal ends the exchange by an exception
 * that UpdateData turns into FALSE.
 */
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <cstring>

#include "framework/ui_backend.h"
#include "platform/strings.h"

// --- menus ---------------------------------------------------------------------------------------

struct HMENU__ {
  // One menu entry. Flags hold separator, popup, grayed, disabled and checked bits. sub owns the
  // popup's submenu, if any.
  struct Item {
    CString text;
    UINT id = 0;
    UINT flags = 0;
    std::unique_ptr<HMENU__> sub;
  };
  std::vector<Item> items;
  // Wrapper made by CMenu::FromHandle. It is owned by the handle, so it lives exactly as long as
  // the handle does.
  std::unique_ptr<CMenu> wrapper;
};

namespace vx::ui {
// Item access for the backends.
int MenuItemCount(HMENU m) { return m ? int(m->items.size()) : 0; }
// These accessors don't check bounds; i must be below MenuItemCount.
CString MenuItemText(HMENU m, int i) { return m->items[size_t(i)].text; }
UINT MenuItemId(HMENU m, int i) { return m->items[size_t(i)].id; }
UINT MenuItemFlags(HMENU m, int i) { return m->items[size_t(i)].flags; }
HMENU MenuItemSub(HMENU m, int i) { return m->items[size_t(i)].sub.get(); }
}  // namespace vx::ui

// Each template item with no text becomes a separator. An item with popup entries, or with text
// and id 0, becomes a popup whose submenu is filled recursively. A popup may therefore end up with
// an empty submenu.
static void Fill(HMENU m, const std::vector<vx::MenuItemTemplate>& items) {
  for (auto& t : items) {
    HMENU__::Item it;
    if (!t.text) it.flags = MF_SEPARATOR;
    else it.text = t.text;
    it.id = t.id;
    if (!t.popup.empty() || (t.text && t.id == 0)) {
      it.flags |= MF_POPUP;
      it.sub = std::make_unique<HMENU__>();
      Fill(it.sub.get(), t.popup);
    }
    m->items.push_back(std::move(it));
  }
}

// Only handles made by LoadMenu or CreatePopupMenu are destroyed with the object.
CMenu::~CMenu() { if (m_owned) DestroyMenu(); }

// The cached wrapper makes repeated calls return the same pointer. Its m_owned stays false, so
// destroying the wrapper never frees the handle.
CMenu* CMenu::FromHandle(HMENU h) {
  if (!h) return nullptr;
  if (!h->wrapper) {
    h->wrapper = std::make_unique<CMenu>();
    h->wrapper->m_hMenu = h;
  }
  return h->wrapper.get();
}

BOOL CMenu::LoadMenu(UINT id) {
  const vx::MenuTemplate* t = vx::FindMenu(id);
  if (!t) return FALSE;
  // Drops any previous handle before the new tree is built.
  DestroyMenu();
  m_hMenu = new HMENU__;
  m_owned = true;
  Fill(m_hMenu, t->items);
  return TRUE;
}

BOOL CMenu::CreatePopupMenu() {
  DestroyMenu();
  m_hMenu = new HMENU__;
  m_owned = true;
  return TRUE;
}

BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  m_owned = false;
  // The handle owns its wrapper, so when this object is that wrapper, deleting the handle would
  // delete this object too.
  if (h->wrapper.get() != this) delete h;
  return TRUE;
}

CMenu* CMenu::GetSubMenu(int pos) const {
  if (!m_hMenu || pos < 0 || size_t(pos) >= m_hMenu->items.size()) return nullptr;
  return FromHandle(m_hMenu->items[size_t(pos)].sub.get());
}

// Answers UINT(-1) when there is no handle at all.
UINT CMenu::GetMenuItemCount() const { return m_hMenu ? UINT(m_hMenu->items.size()) : UINT(-1); }

UINT CMenu::GetMenuItemID(int pos) const {
  if (!m_hMenu || pos < 0 || size_t(pos) >= m_hMenu->items.size()) return 0;
  auto& it = m_hMenu->items[size_t(pos)];
  // Popups answer UINT(-1), plain items their id, and bad positions 0.
  return it.sub ? UINT(-1) : it.id;
}

// By position, it indexes the top level only. By command, it searches depth-first, skipping
// separators and popup entries, and returns the first match.
static HMENU__::Item* FindItem(HMENU m, UINT item, UINT flags) {
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (auto& it : m->items) {
    if (!it.sub && !(it.flags & MF_SEPARATOR) && it.id == item) return &it;
    if (it.sub)
      if (auto* f = FindItem(it.sub.get(), item, flags)) return f;
  }
  return nullptr;
}

int CMenu::GetMenuString(UINT item, CString& out, UINT flags) const {
  auto* it = FindItem(m_hMenu, item, flags);
  out = it ? it->text : CString();
  return out.GetLength();
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
  if (!m_hMenu) return FALSE;
  HMENU__::Item it;
  it.flags = flags;
  it.id = UINT(id);
  it.text = text;
  m_hMenu->items.push_back(std::move(it));
  return TRUE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
  // Only the MF_BYPOSITION bit selects the search mode. Only the grayed and disabled bits are
  // changed, and the old bits are returned, or UINT(-1) if the item isn't found.
  auto* it = FindItem(m_hMenu, item, enable & MF_BYPOSITION);
  if (!it) return UINT(-1);
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
  // Same scheme as EnableMenuItem, applied to the checked bit alone.
  auto* it = FindItem(m_hMenu, item, check & MF_BYPOSITION);
  if (!it) return UINT(-1);
  UINT old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
  auto* it = FindItem(m_hMenu, item, flags);
  return it ? it->flags : UINT(-1);
}

// Runs the update handlers for every command of a menu, the way a menu does when it opens.
void AfxUpdateMenu(CMenu* menu, CCmdTarget* target, BOOL disableIfNoHandler) {
  if (!menu || !menu->m_hMenu || !target) return;
  for (UINT i = 0; i < menu->GetMenuItemCount(); ++i) {
    if (CMenu* sub = menu->GetSubMenu(int(i))) {
      AfxUpdateMenu(sub, target, disableIfNoHandler);
      continue;
    }
    UINT id = menu->GetMenuItemID(int(i));
    // Items with id 0 have no command to update.
    if (id == 0) continue;
    CCmdUI ui;
    ui.m_nID = id;
    // The position, not the id, is what Enable, SetCheck and SetText use to reach this item in
    // this submenu.
    ui.m_nIndex = i;
    ui.m_pMenu = menu;
    ui.DoUpdate(target, disableIfNoHandler);
  }
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPRECT) {
  if (!m_hMenu) return FALSE;
  CCmdTarget* target = owner;
  BOOL autoDisable = FALSE;
  // Commands without a handler are greyed only when the owner is a frame window with
  // m_bAutoMenuEnable set.
  if (auto* f = dynamic_cast<CFrameWnd*>(owner)) autoDisable = f->m_bAutoMenuEnable;
  // Update handlers run before the menu is shown, so the backend sees current enable, check and
  // text states.
  AfxUpdateMenu(this, target, autoDisable);
  UINT cmd = vx::ui::GetBackend().TrackPopupMenu(m_hMenu, flags, x, y, owner ? owner->m_hWnd : nullptr);
  if (cmd) {
    auto* it = FindItem(m_hMenu, cmd, MF_BYCOMMAND);
    // A command that is no longer found, or is grayed or disabled, counts as no choice.
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED))) cmd = 0;
  }
  // With TPM_RETURNCMD the command (0 for none) is returned instead of being sent to the owner.
  if (flags & TPM_RETURNCMD) return BOOL(cmd);
  if (cmd && owner) owner->SendMessage(WM_COMMAND, MAKEWPARAM(cmd, 0), 0);
  return TRUE;
}

// --- command update ----------------------------------------------------------------------------

void CCmdUI::Enable(BOOL on) {
  // Tells DoUpdate that the handler decided the state itself, so automatic disabling must leave
  // the item alone.
  m_bEnableChanged = TRUE;
  if (m_pMenu) m_pMenu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
  if (m_pOther) m_pOther->EnableWindow(on);
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu) m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  if (auto* b = dynamic_cast<CButton*>(m_pOther)) b->SetCheck(check);
}

void CCmdUI::SetText(const char* text) {
  // Writes the item text directly; a position past the end is ignored.
  if (m_pMenu && m_pMenu->m_hMenu && m_nIndex < m_pMenu->m_hMenu->items.size())
    m_pMenu->m_hMenu->items[m_nIndex].text = text;
  if (m_pOther) m_pOther->SetWindowText(text);
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
  m_bEnableChanged = FALSE;
  // If no update handler answers and automatic disabling is on, the item is enabled exactly when
  // routing CN_COMMAND for the id reports a handler.
  BOOL handled = target->OnCmdMsg(m_nID, int(CN_UPDATE_COMMAND_UI), this);
  if (!handled && disableIfNoHandler && !m_bEnableChanged)
    Enable(target->OnCmdMsg(m_nID, int(CN_COMMAND), nullptr, true));
  return handled;
}

// --- dialogs ---------------------------------------------------------------------------------------

namespace {
// Thrown only by CDataExchange::Fail and caught only by CDialog::UpdateData.
struct DataExchangeFailed {};

// The standard data-exchange texts, registered under the module "framework". %1 and %2 are filled
// by FormatStd, not by printf.
const vx::ResourceRegistrar kFrameworkStrings("framework", {
    {AFX_IDP_PARSE_INT, "Please enter an integer."},
    {AFX_IDP_PARSE_REAL, "Please enter a number."},
    {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %1 characters."},
    {AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
});

// Example: AFX_IDP_PARSE_INT_RANGE with "1" and "10" gives "Please enter an integer between 1 and
// 10."
CString FormatStd(UINT id, const CString& a1, const CString& a2 = CString()) {
  CString s;
  s.LoadString(id);
  s.Replace("%1", a1);
  s.Replace("%2", a2);
  return s;
}

bool Silent() {
  CWinApp* app = AfxGetApp();
  return app && app->IsSilent();
}
}  // namespace

// Remembers the control (null if the id is absent) and clears the edit flag, so that Fail knows
// where to put the focus.
HWND CDataExchange::PrepareCtrl(int id) {
  CWnd* w = m_pDlgWnd->GetDlgItem(id);
  m_idLastControl = w ? w->m_hWnd : nullptr;
  m_bEditLastControl = FALSE;
  return m_idLastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
  HWND h = PrepareCtrl(id);
  m_bEditLastControl = TRUE;
  return h;
}

// On push it throws at once. On pull it first focuses the last prepared control and, for an edit,
// selects all its text.
void CDataExchange::Fail() {
  if (!m_bSaveAndValidate) throw DataExchangeFailed{};
  if (CWnd* w = CWnd::FromHandle(m_idLastControl)) {
    w->SetFocus();
    if (m_bEditLastControl) static_cast<CEdit*>(w)->SetSel(0, -1);
  }
  throw DataExchangeFailed{};
}

IMPLEMENT_DYNAMIC(CDialog, CWnd)
BEGIN_MESSAGE_MAP(CDialog, CWnd)
  ON_COMMAND(IDOK, OnOK)
  ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::~CDialog() {
  // Destroys the window only if this object is still its wrapper.
  if (m_hWnd && m_hWnd->wrapper == this) DestroyWindow();
}

namespace vx::ui {
// Each control is created as a child window. The first radio button of a consecutive run gets
// WS_GROUP, which is how DDX_Radio finds where a group ends. A control's items text is split at
// '\n' into list entries: "Red\nGreen" gives two entries, and a trailing '\n' adds none.
void BuildFromTemplate(HWND dlg, const vx::DialogTemplate& t) {
  dlg->tmpl = &t;
  dlg->text = t.caption;
  bool prevRadio = false;
  for (const auto& c : t.controls) {
    WndKind k = KindOf(c.kind);
    DWORD style = c.style | WS_CHILD;
    // A run of radio buttons is one group, as the dialog manager treats WS_GROUP runs.
    if (k == WndKind::Radio && !prevRadio) style |= WS_GROUP;
    prevRadio = k == WndKind::Radio;
    HWND h = CreateWindowState(k, style, c.text, dlg, c.id);
    if (c.items) {
      for (const char* p = c.items; *p;) {
        const char* e = std::strchr(p, '\n');
        ListEntry le;
        le.text = CString(p, int(e ? e - p : std::strlen(p)));
        h->items.push_back(le);
        if (!e) break;
        p = e + 1;
      }
    }
  }
}
}  // namespace vx::ui

BOOL CDialog::CreateFromTemplate() {
  const vx::DialogTemplate* t = vx::FindDialog(m_nIDTemplate);
  if (!t) return FALSE;
  HWND parent = nullptr;  // dialogs are top-level windows owned by their parent
  HWND h = vx::ui::CreateWindowState(WndKind::Dialog, WS_POPUP | WS_CAPTION, t->caption, parent, int(m_nIDTemplate));
  Attach(h);
  vx::ui::BuildFromTemplate(h, *t);
  // If several push buttons are marked default, the last one wins.
  for (const auto& c : t->controls)
    if (c.kind == vx::Ctl::PushButton && (c.style & BS_DEFPUSHBUTTON)) m_nDefID = UINT(c.id);
  return TRUE;
}

// Returns -1 when the template is missing. OnInitDialog may already end or destroy the dialog, and
// then the modal loop is skipped. A window gone by the end yields IDCANCEL. The previous focus is
// restored afterwards if that window still exists.
INT_PTR CDialog::DoModal() {
  if (!CreateFromTemplate()) return -1;
  HWND h = m_hWnd;
  h->modal = true;
  HWND prevFocus = vx::ui::FocusWindow();
  BOOL focusFirst = OnInitDialog();
  if (::IsWindow(h) && !h->endModal) {
    if (focusFirst)
      if (CWnd* first = GetNextDlgTabItem(nullptr)) vx::ui::UserFocus(first->m_hWnd);
    vx::ui::GetBackend().RunModal(*this);
  }
  int result = ::IsWindow(h) ? h->modalResult : IDCANCEL;
  if (::IsWindow(h)) DestroyWindow();
  if (::IsWindow(prevFocus)) vx::ui::SetFocusWindow(prevFocus);
  return result;
}

BOOL CDialog::OnInitDialog() {
  // Pushes member values into the controls.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // A refused value keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// Only records the result and asks the backend to leave its loop; DoModal destroys the window
// afterwards.
void CDialog::EndDialog(int result) {
  if (!m_hWnd) return;
  m_hWnd->endModal = true;
  m_hWnd->modalResult = result;
  vx::ui::GetBackend().EndModal(m_hWnd);
}

BOOL CDialog::DestroyWindow() { return CWnd::DestroyWindow(); }

// save TRUE pulls control contents into members and validates them; FALSE pushes members into
// controls.
BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  try {
    DoDataExchange(&dx);
  } catch (const DataExchangeFailed&) {
    return FALSE;
  }
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::GotoDlgCtrl(CWnd* ctl) {
  if (ctl) vx::ui::UserFocus(ctl->m_hWnd);
}

void CDialog::NextDlgCtrl() { GotoDlgCtrl(GetNextDlgTabItem(GetFocus())); }
void CDialog::PrevDlgCtrl() { GotoDlgCtrl(GetNextDlgTabItem(GetFocus(), TRUE)); }

// --- data exchange ---------------------------------------------------------------------------------

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // Attaches once; later exchanges leave an attached control alone.
  if (control.m_hWnd) return;
  HWND h = pDX->PrepareCtrl(id);
  if (h) control.Attach(h);
}

void DDX_Text(CDataExchange* pDX, int id, CString& value) {
  // Prepared as an edit control, so a later DDV failure selects its text.
  HWND h = pDX->PrepareEditCtrl(id);
  CWnd* w = CWnd::FromHandle(h);
  if (!w) return;
  if (pDX->m_bSaveAndValidate) w->GetWindowText(value);
  else w->SetWindowText(value);
}

// Push formats the value in decimal. Pull trims the text and parses it in base 10. Empty text,
// trailing characters, ERANGE, a leading '-' for an unsigned target, or a value outside T's range
// all show a message and fail. "  42 " gives 42; "4x" and, for UINT, "-1" are refused.
template <class T>
static void TextNumber(CDataExchange* pDX, int id, T& value, bool isSigned) {
  HWND h = pDX->PrepareEditCtrl(id);
  CWnd* w = CWnd::FromHandle(h);
  if (!w) return;
  if (!pDX->m_bSaveAndValidate) {
    CString s;
    if (isSigned) s.Format("%ld", long(value));
    else s.Format("%lu", static_cast<unsigned long>(value));
    w->SetWindowText(s);
    return;
  }
  CString s;
  w->GetWindowText(s);
  s.Trim();
  char* end = nullptr;
  errno = 0;
  long long v = isSigned ? std::strtoll(s.GetString(), &end, 10) : (long long)std::strtoull(s.GetString(), &end, 10);
  bool bad = s.IsEmpty() || !end || *end || errno == ERANGE || (!isSigned && s[0] == '-') ||
             v < (long long)std::numeric_limits<T>::min() || v > (long long)std::numeric_limits<T>::max();
  if (bad) {
    UINT msg = isSigned ? AFX_IDP_PARSE_INT : AFX_IDP_PARSE_UINT;
    AfxMessageBox(msg, MB_ICONEXCLAMATION);
    // Fail throws, so the assignment below runs only for accepted input.
    pDX->Fail();
  }
  value = T(v);
}

void DDX_Text(CDataExchange* pDX, int id, int& value) { TextNumber(pDX, id, value, true); }
void DDX_Text(CDataExchange* pDX, int id, long& value) { TextNumber(pDX, id, value, true); }
void DDX_Text(CDataExchange* pDX, int id, UINT& value) { TextNumber(pDX, id, value, false); }

void DDX_Check(CDataExchange* pDX, int id, int& value) {
  auto* b = static_cast<CButton*>(CWnd::FromHandle(pDX->PrepareCtrl(id)));
  if (!b) return;
  if (pDX->m_bSaveAndValidate) value = b->GetCheck();
  else b->SetCheck(value);
}

// The group starts at the control with this id and runs over the following sibling radio buttons
// until another WS_GROUP or a non-radio. Pull yields the index of the checked button, or -1 if
// none is checked. Push checks only the button at index value. Example: with three buttons and
// value 2, the third is checked.
void DDX_Radio(CDataExchange* pDX, int id, int& value) {
  HWND first = pDX->PrepareCtrl(id);
  if (!first || !first->parent) return;
  auto& sib = first->parent->children;
  size_t i = 0;
  while (i < sib.size() && sib[i].get() != first) ++i;
  if (pDX->m_bSaveAndValidate) value = -1;
  int index = 0;
  for (; i < sib.size(); ++i) {
    HWND h = sib[i].get();
    if (h->kind != WndKind::Radio) break;
    if (h != first && (h->style & WS_GROUP)) break;
    auto* b = static_cast<CButton*>(CWnd::FromHandle(h));
    if (pDX->m_bSaveAndValidate) {
      if (b->GetCheck()) value = index;
    } else {
      b->SetCheck(index == value ? 1 : 0);
    }
    ++index;
  }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& value) {
  auto* c = static_cast<CComboBox*>(CWnd::FromHandle(pDX->PrepareCtrl(id)));
  if (!c) return;
  if (pDX->m_bSaveAndValidate) value = c->GetCurSel();
  else c->SetCurSel(value);
}

void DDX_CBString(CDataExchange* pDX, int id, CString& value) {
  auto* c = static_cast<CComboBox*>(CWnd::FromHandle(pDX->PrepareCtrl(id)));
  if (!c) return;
  if (pDX->m_bSaveAndValidate) {
    int sel = c->GetCurSel();
    // A drop-down list has no edit field, so the text comes from the selected entry; other combo
    // boxes return their edit text.
    if (c->m_hWnd->kind == WndKind::DropDownList) {
      if (sel >= 0) c->GetLBText(sel, value);
      else value.Empty();
    } else {
      c->GetWindowText(value);
    }
    return;
  }
  // Pushing selects the first entry that begins with the value; a drop-down with an edit
  // field shows the value itself when nothing matches.
  if (c->SelectString(-1, value) == CB_ERR && c->m_hWnd->kind == WndKind::ComboBox) c->SetWindowText(value);
}

// Pull is the same as DDX_CBString. Push selects only an exact match, and otherwise puts the text
// into an editable combo box.
void DDX_CBStringExact(CDataExchange* pDX, int id, CString& value) {
  auto* c = static_cast<CComboBox*>(CWnd::FromHandle(pDX->PrepareCtrl(id)));
  if (!c) return;
  if (pDX->m_bSaveAndValidate) {
    DDX_CBString(pDX, id, value);
    return;
  }
  int i = c->FindStringExact(-1, value);
  if (i >= 0) c->SetCurSel(i);
  else if (c->m_hWnd->kind == WndKind::ComboBox) c->SetWindowText(value);
}

void DDX_LBIndex(CDataExchange* pDX, int id, int& value) {
  auto* l = static_cast<CListBox*>(CWnd::FromHandle(pDX->PrepareCtrl(id)));
  if (!l) return;
  if (pDX->m_bSaveAndValidate) value = l->GetCurSel();
  else l->SetCurSel(value);
}

void DDX_LBString(CDataExchange* pDX, int id, CString& value) {
  auto* l = static_cast<CListBox*>(CWnd::FromHandle(pDX->PrepareCtrl(id)));
  if (!l) return;
  if (pDX->m_bSaveAndValidate) {
    int sel = l->GetCurSel();
    if (sel >= 0) l->GetText(sel, value);
    else value.Empty();
  } else {
    // A failed match is not reported.
    l->SelectString(-1, value);
  }
}

// Works on the control prepared last, so it must follow the DDX call for that edit. Example: max 5
// and "abcdef" shows "Please enter no more than 5 characters." and fails.
void DDV_MaxChars(CDataExchange* pDX, const CString& value, int max) {
  if (Silent()) return;
  if (!pDX->m_bSaveAndValidate) {
    if (CWnd* w = CWnd::FromHandle(pDX->m_idLastControl)) w->m_hWnd->limit = UINT(max);
    return;
  }
  if (value.GetLength() > max) {
    CString n;
    n.Format("%d", max);
    vx::ui::MessageBoxRequest req;
    req.stringId = AFX_IDP_PARSE_STRING_SIZE;
    req.text = FormatStd(AFX_IDP_PARSE_STRING_SIZE, n);
    req.type = MB_ICONEXCLAMATION;
    vx::ui::ShowMessageBox(req);
    pDX->Fail();
  }
}

// Checks only on pull, after the DDX call has stored the value. Example: 12 with min 1 and max 10
// shows the range message and fails, focusing the last prepared control.
template <class T>
static void MinMax(CDataExchange* pDX, T value, T min, T max) {
  if (!pDX->m_bSaveAndValidate || (value >= min && value <= max)) return;
  CString a, b;
  // Both bounds are printed through long long, so int and UINT limits both format correctly.
  a.Format("%lld", (long long)min);
  b.Format("%lld", (long long)max);
  vx::ui::MessageBoxRequest req;
  req.stringId = AFX_IDP_PARSE_INT_RANGE;
  req.text = FormatStd(AFX_IDP_PARSE_INT_RANGE, a, b);
  req.type = MB_ICONEXCLAMATION;
  vx::ui::ShowMessageBox(req);
  pDX->Fail();
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int min, int max) { MinMax(pDX, value, min, max); }
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT min, UINT max) { MinMax(pDX, value, min, max); }
