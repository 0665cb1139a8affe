/*
 * Runs the edit, button, combo box, list box, list control, tree control and tooltip wrappers on
 * the state held in each window's HWND object rather than on native controls. Methods edit that
 * state and, where the change shows, call Changed so the backend can redraw. Combo and list boxes
 * share the entry list in h->items through AddEntry, FindPrefix and Valid. The list control keeps
 * rows with one text per column, and the tree keeps owned _TREEITEM children under h->treeRoot,
 * with an HTREEITEM being a raw pointer to one of them. List and tree hit tests use fixed pixel
 * sizes rather than measured layout.
 */
#include <algorithm>
#include <cstring>
#include <functional>

#include "framework/ui_backend.h"
#include "platform/strings.h"

using vx::ui::Change;

// Tells the backend which kind of state changed on a window; it does nothing without a window.
static void Changed(HWND h, Change c) { if (h) vx::ui::GetBackend().WindowChanged(h, c); }

// --- edit ---------------------------------------------------------------------------------------

void CEdit::SetLimitText(UINT max) { if (m_hWnd) m_hWnd->limit = max; }
// A stored limit of 0 means none was set and reads as 30000; without a window the result is 0.
UINT CEdit::GetLimitText() const { return m_hWnd ? (m_hWnd->limit ? m_hWnd->limit : 30000) : 0; }

// (0, -1) selects everything, and any negative start puts the caret at the end. Other values are
// clamped to [0, n], and a negative end means the end. Example: with 5 characters, SetSel(2, 9)
// selects 2 to 5. start may exceed end.
void CEdit::SetSel(int start, int end, BOOL) {
  if (!m_hWnd) return;
  int n = m_hWnd->text.GetLength();
  if (start == 0 && end == -1) { start = 0; end = n; }
  if (start < 0) { start = end = n; }
  m_hWnd->selStart = std::clamp(start, 0, n);
  m_hWnd->selEnd = end < 0 ? n : std::clamp(end, 0, n);
  Changed(m_hWnd, Change::Selection);
}

void CEdit::GetSel(int& start, int& end) const {
  start = m_hWnd ? m_hWnd->selStart : 0;
  end = m_hWnd ? m_hWnd->selEnd : 0;
}

void CEdit::SetPasswordChar(char c) {
  if (!m_hWnd) return;
  m_hWnd->passwordChar = c;
  Changed(m_hWnd, Change::Style);
}

char CEdit::GetPasswordChar() const { return m_hWnd ? m_hWnd->passwordChar : 0; }

BOOL CEdit::SetReadOnly(BOOL ro) {
  if (!m_hWnd) return FALSE;
  if (ro) m_hWnd->style |= ES_READONLY;
  else m_hWnd->style &= ~ES_READONLY;
  Changed(m_hWnd, Change::Style);
  return TRUE;
}

// Works on the ordered selection, so a backwards one behaves the same. The new text goes through
// SetWindowText, then the caret sits after the insert. Example: "hello" with 1..3 selected and
// "XY" gives "hXYlo" with the caret at 3.
void CEdit::ReplaceSel(const char* text, BOOL) {
  if (!m_hWnd) return;
  CString t = m_hWnd->text;
  int a = std::min(m_hWnd->selStart, m_hWnd->selEnd), b = std::max(m_hWnd->selStart, m_hWnd->selEnd);
  CString r = t.Left(a) + (text ? text : "") + t.Mid(b);
  SetWindowText(r);
  m_hWnd->selStart = m_hWnd->selEnd = a + int(text ? std::char_traits<char>::length(text) : 0);
}

// --- button -------------------------------------------------------------------------------------

int CButton::GetCheck() const { return m_hWnd ? m_hWnd->check : 0; }
void CButton::SetCheck(int check) {
  if (!m_hWnd) return;
  m_hWnd->check = check;
  Changed(m_hWnd, Change::Check);
}
// The low four style bits hold the button type; SetButtonStyle replaces only those and keeps the
// rest.
UINT CButton::GetButtonStyle() const { return m_hWnd ? UINT(m_hWnd->style & 0xF) : 0; }
void CButton::SetButtonStyle(UINT style, BOOL) {
  if (!m_hWnd) return;
  m_hWnd->style = (m_hWnd->style & ~0xFu) | (style & 0xF);
  Changed(m_hWnd, Change::Style);
}

// --- lists shared by combo and list boxes ------------------------------------------------------

namespace {
// An index that is negative or past the end appends. Sorted lists ignore `at` and place the entry
// after every one comparing case-insensitively less or equal, so equal texts keep their order:
// "a", "c" plus "B" lands at 1. A selection at or after the slot moves down one so it keeps its
// entry. Returns the slot used, or -1 without a window.
int AddEntry(HWND h, const char* s, int at, bool sorted) {
  if (!h) return -1;
  ListEntry e;
  e.text = s;
  auto& v = h->items;
  if (at < 0 || size_t(at) > v.size()) at = int(v.size());
  if (sorted) {
    at = 0;
    while (size_t(at) < v.size() && platform::CompareNoCase(v[size_t(at)].text, e.text) <= 0) ++at;
  }
  v.insert(v.begin() + at, e);
  if (h->curSel >= at) ++h->curSel;
  Changed(h, Change::Items);
  return at;
}
// Searches case-insensitively, starting just after `after`, or at 0 when `after` is -1 or out of
// range, and wraps once around. Items a, ab, b with after 1 and prefix "a" check 2 and then 0,
// returning 0. A null prefix counts as empty, so a prefix search then matches the first entry it
// checks.
int FindPrefix(HWND h, int after, const char* prefix, bool exact) {
  if (!h || h->items.empty()) return -1;
  int n = int(h->items.size());
  int start = (after < 0 || after >= n) ? 0 : after + 1;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    const CString& t = h->items[size_t(i)].text;
    std::string_view p = prefix ? prefix : "";
    if (exact ? platform::EqualsNoCase(t, p) : (size_t(t.GetLength()) >= p.size() && platform::EqualsNoCase(std::string_view(t).substr(0, p.size()), p)))
      return i;
  }
  return -1;
}
bool Valid(HWND h, int i) { return h && i >= 0 && size_t(i) < h->items.size(); }
}  // namespace

// Only CBS_SORT makes AddString keep the order; InsertString always uses the given index.
int CComboBox::AddString(const char* s) { return AddEntry(m_hWnd, s, -1, m_hWnd && (m_hWnd->style & CBS_SORT)); }
int CComboBox::InsertString(int index, const char* s) { return AddEntry(m_hWnd, s, index, false); }
// Returns the count left. Removing the selected entry clears the selection, and removing one
// before it shifts the selection up by one.
int CComboBox::DeleteString(UINT index) {
  if (!Valid(m_hWnd, int(index))) return CB_ERR;
  m_hWnd->items.erase(m_hWnd->items.begin() + index);
  if (m_hWnd->curSel == int(index)) m_hWnd->curSel = -1;
  else if (m_hWnd->curSel > int(index)) --m_hWnd->curSel;
  Changed(m_hWnd, Change::Items);
  return int(m_hWnd->items.size());
}
// Only a DropDownList also clears its text; other kinds keep theirs.
void CComboBox::ResetContent() {
  if (!m_hWnd) return;
  m_hWnd->items.clear();
  m_hWnd->curSel = -1;
  if (m_hWnd->kind == WndKind::DropDownList) m_hWnd->text.Empty();
  Changed(m_hWnd, Change::Items);
}
int CComboBox::GetCount() const { return m_hWnd ? int(m_hWnd->items.size()) : 0; }
int CComboBox::GetCurSel() const { return m_hWnd ? m_hWnd->curSel : CB_ERR; }
// A valid index selects the entry and copies its text into the window's text. Anything else, -1
// included, clears both and returns CB_ERR.
int CComboBox::SetCurSel(int index) {
  if (!m_hWnd) return CB_ERR;
  bool ok = Valid(m_hWnd, index);
  m_hWnd->curSel = ok ? index : -1;
  m_hWnd->text = ok ? m_hWnd->items[size_t(index)].text : CString();
  Changed(m_hWnd, Change::Selection);
  return ok ? index : CB_ERR;
}
void CComboBox::GetLBText(int index, CString& out) const { out = Valid(m_hWnd, index) ? m_hWnd->items[size_t(index)].text : CString(); }
int CComboBox::GetLBTextLen(int index) const { return Valid(m_hWnd, index) ? m_hWnd->items[size_t(index)].text.GetLength() : CB_ERR; }
int CComboBox::FindString(int after, const char* prefix) const { return FindPrefix(m_hWnd, after, prefix, false); }
int CComboBox::FindStringExact(int after, const char* text) const { return FindPrefix(m_hWnd, after, text, true); }
// A prefix match, not an exact one; a miss leaves the current selection alone.
int CComboBox::SelectString(int after, const char* prefix) {
  int i = FindString(after, prefix);
  if (i < 0) return CB_ERR;
  return SetCurSel(i);
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
  if (!Valid(m_hWnd, index)) return CB_ERR;
  m_hWnd->items[size_t(index)].data = data;
  return 0;
}
// A bad index gives DWORD_PTR(-1), not 0.
DWORD_PTR CComboBox::GetItemData(int index) const { return Valid(m_hWnd, index) ? m_hWnd->items[size_t(index)].data : DWORD_PTR(-1); }
// Stores the limit without notifying the backend.
BOOL CComboBox::LimitText(int max) {
  if (!m_hWnd) return FALSE;
  m_hWnd->limit = UINT(max);
  return TRUE;
}

// Multiple and extended selection both count as multi-selection for SetCurSel, SetSel and the
// count queries.
static bool MultiSel(HWND h) { return h && (h->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)); }

int CListBox::AddString(const char* s) { return AddEntry(m_hWnd, s, -1, m_hWnd && (m_hWnd->style & LBS_SORT)); }
int CListBox::InsertString(int index, const char* s) { return AddEntry(m_hWnd, s, index, false); }
int CListBox::DeleteString(UINT index) {
  if (!Valid(m_hWnd, int(index))) return LB_ERR;
  m_hWnd->items.erase(m_hWnd->items.begin() + index);
  if (m_hWnd->curSel == int(index)) m_hWnd->curSel = -1;
  else if (m_hWnd->curSel > int(index)) --m_hWnd->curSel;
  Changed(m_hWnd, Change::Items);
  return int(m_hWnd->items.size());
}
void CListBox::ResetContent() {
  if (!m_hWnd) return;
  m_hWnd->items.clear();
  m_hWnd->curSel = -1;
  Changed(m_hWnd, Change::Items);
}
int CListBox::GetCount() const { return m_hWnd ? int(m_hWnd->items.size()) : 0; }
int CListBox::GetCurSel() const { return m_hWnd ? m_hWnd->curSel : LB_ERR; }
// Single-selection boxes only; multi-selection boxes return LB_ERR and use SetSel. Every entry's
// flag is cleared first, so at most one is selected afterwards.
int CListBox::SetCurSel(int index) {
  if (!m_hWnd || MultiSel(m_hWnd)) return LB_ERR;
  bool ok = Valid(m_hWnd, index);
  for (auto& e : m_hWnd->items) e.selected = false;
  if (ok) m_hWnd->items[size_t(index)].selected = true;
  m_hWnd->curSel = ok ? index : -1;
  Changed(m_hWnd, Change::Selection);
  return ok ? index : LB_ERR;
}
int CListBox::GetSel(int index) const { return Valid(m_hWnd, index) && m_hWnd->items[size_t(index)].selected ? 1 : 0; }
// Index -1 sets or clears every entry without moving the caret; a valid index also makes that
// entry curSel.
int CListBox::SetSel(int index, BOOL select) {
  if (!m_hWnd || !MultiSel(m_hWnd)) return LB_ERR;
  if (index == -1) {
    for (auto& e : m_hWnd->items) e.selected = select;
  } else if (Valid(m_hWnd, index)) {
    m_hWnd->items[size_t(index)].selected = select;
    m_hWnd->curSel = index;  // the caret
  } else {
    return LB_ERR;
  }
  Changed(m_hWnd, Change::Selection);
  return LB_OKAY;
}
int CListBox::GetSelCount() const {
  if (!MultiSel(m_hWnd)) return LB_ERR;
  return int(std::count_if(m_hWnd->items.begin(), m_hWnd->items.end(), [](auto& e) { return e.selected; }));
}
// Writes at most max indices, in ascending order, and returns how many it wrote.
int CListBox::GetSelItems(int max, int* out) const {
  if (!MultiSel(m_hWnd) || !out) return LB_ERR;
  int n = 0;
  for (size_t i = 0; i < m_hWnd->items.size() && n < max; ++i)
    if (m_hWnd->items[i].selected) out[n++] = int(i);
  return n;
}
void CListBox::GetText(int index, CString& out) const { out = Valid(m_hWnd, index) ? m_hWnd->items[size_t(index)].text : CString(); }
int CListBox::GetTextLen(int index) const { return Valid(m_hWnd, index) ? m_hWnd->items[size_t(index)].text.GetLength() : LB_ERR; }
int CListBox::FindString(int after, const char* prefix) const { return FindPrefix(m_hWnd, after, prefix, false); }
int CListBox::SelectString(int after, const char* prefix) {
  int i = FindString(after, prefix);
  return i < 0 ? LB_ERR : SetCurSel(i);
}
int CListBox::SetItemData(int index, DWORD_PTR data) {
  if (!Valid(m_hWnd, index)) return LB_ERR;
  m_hWnd->items[size_t(index)].data = data;
  return 0;
}
DWORD_PTR CListBox::GetItemData(int index) const { return Valid(m_hWnd, index) ? m_hWnd->items[size_t(index)].data : DWORD_PTR(-1); }
void CListBox::SetHorizontalExtent(int cx) { if (m_hWnd) m_hWnd->hExtent = cx; }
int CListBox::GetHorizontalExtent() const { return m_hWnd ? m_hWnd->hExtent : 0; }

// --- list control -------------------------------------------------------------------------------

static bool Row(HWND h, int i) { return h && i >= 0 && size_t(i) < h->rows.size(); }

// Row texts are indexed by column, so a column inserted at 1 or later gives each row long enough
// an empty text there, shifting its later texts right. Column 0 shifts none. A negative width
// becomes 60, and an out-of-range col appends.
int CListCtrl::InsertColumn(int col, const char* heading, int fmt, int width, int) {
  if (!m_hWnd) return -1;
  auto& c = m_hWnd->columns;
  if (col < 0 || size_t(col) > c.size()) col = int(c.size());
  LvColumnState s;
  s.text = heading;
  s.fmt = fmt;
  s.width = width < 0 ? 60 : width;
  c.insert(c.begin() + col, s);
  for (auto& r : m_hWnd->rows)
    if (col > 0 && size_t(col) <= r.texts.size()) r.texts.insert(r.texts.begin() + col, CString());
  Changed(m_hWnd, Change::Columns);
  return col;
}
// Removes the column's text from each row long enough to have one.
BOOL CListCtrl::DeleteColumn(int col) {
  if (!m_hWnd || col < 0 || size_t(col) >= m_hWnd->columns.size()) return FALSE;
  m_hWnd->columns.erase(m_hWnd->columns.begin() + col);
  for (auto& r : m_hWnd->rows)
    if (size_t(col) < r.texts.size()) r.texts.erase(r.texts.begin() + col);
  Changed(m_hWnd, Change::Columns);
  return TRUE;
}
int CListCtrl::GetColumnCount() const { return m_hWnd ? int(m_hWnd->columns.size()) : 0; }
int CListCtrl::GetColumnWidth(int col) const {
  return m_hWnd && col >= 0 && size_t(col) < m_hWnd->columns.size() ? m_hWnd->columns[size_t(col)].width : 0;
}
BOOL CListCtrl::SetColumnWidth(int col, int cx) {
  if (!m_hWnd || col < 0 || size_t(col) >= m_hWnd->columns.size()) return FALSE;
  m_hWnd->columns[size_t(col)].width = cx;
  Changed(m_hWnd, Change::Columns);
  return TRUE;
}
CString CListCtrl::GetColumnText(int col) const {
  return m_hWnd && col >= 0 && size_t(col) < m_hWnd->columns.size() ? m_hWnd->columns[size_t(col)].text : CString();
}

int CListCtrl::InsertItem(int index, const char* text) { return InsertItem(LVIF_TEXT, index, text, 0, 0, 0, 0); }
int CListCtrl::InsertItem(int index, const char* text, int image) { return InsertItem(LVIF_TEXT | LVIF_IMAGE, index, text, 0, 0, image, 0); }
// Each new row gets one empty text per column, at least one. Only the fields named in mask are
// set, and LVIF_STATE keeps just the bits in stateMask. An out-of-range index appends.
int CListCtrl::InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int image, LPARAM lParam) {
  if (!m_hWnd) return -1;
  auto& rows = m_hWnd->rows;
  if (index < 0 || size_t(index) > rows.size()) index = int(rows.size());
  LvRowState r;
  r.texts.assign(std::max<size_t>(1, m_hWnd->columns.size()), CString());
  if (mask & LVIF_TEXT) r.texts[0] = text;
  if (mask & LVIF_STATE) r.state = state & stateMask;
  if (mask & LVIF_IMAGE) r.image = image;
  if (mask & LVIF_PARAM) r.data = DWORD_PTR(lParam);
  rows.insert(rows.begin() + index, r);
  Changed(m_hWnd, Change::Rows);
  return index;
}
int CListCtrl::InsertItem(const LVITEM* it) {
  return it ? InsertItem(it->mask, it->iItem, it->pszText, it->state, it->stateMask, it->iImage, it->lParam) : -1;
}
BOOL CListCtrl::DeleteItem(int index) {
  if (!Row(m_hWnd, index)) return FALSE;
  m_hWnd->rows.erase(m_hWnd->rows.begin() + index);
  Changed(m_hWnd, Change::Rows);
  return TRUE;
}
BOOL CListCtrl::DeleteAllItems() {
  if (!m_hWnd) return FALSE;
  m_hWnd->rows.clear();
  Changed(m_hWnd, Change::Rows);
  return TRUE;
}
int CListCtrl::GetItemCount() const { return m_hWnd ? int(m_hWnd->rows.size()) : 0; }
// Grows the row's texts as needed, so a subitem past the columns is kept.
BOOL CListCtrl::SetItemText(int index, int sub, const char* text) {
  if (!Row(m_hWnd, index) || sub < 0) return FALSE;
  auto& t = m_hWnd->rows[size_t(index)].texts;
  if (size_t(sub) >= t.size()) t.resize(size_t(sub) + 1);
  t[size_t(sub)] = text;
  Changed(m_hWnd, Change::Rows);
  return TRUE;
}
CString CListCtrl::GetItemText(int index, int sub) const {
  if (!Row(m_hWnd, index) || sub < 0) return CString();
  auto& t = m_hWnd->rows[size_t(index)].texts;
  return size_t(sub) < t.size() ? t[size_t(sub)] : CString();
}
BOOL CListCtrl::SetItemData(int index, DWORD_PTR data) {
  if (!Row(m_hWnd, index)) return FALSE;
  m_hWnd->rows[size_t(index)].data = data;
  return TRUE;
}
DWORD_PTR CListCtrl::GetItemData(int index) const { return Row(m_hWnd, index) ? m_hWnd->rows[size_t(index)].data : 0; }
// Sets the masked bits on one row or, for -1, on every row. Under LVS_SINGLESEL, selecting one row
// clears the selection on all the others: selecting row 2 of 4 clears rows 0, 1 and 3.
BOOL CListCtrl::SetItemState(int index, UINT state, UINT mask) {
  if (!m_hWnd) return FALSE;
  auto apply = [&](LvRowState& r) { r.state = (r.state & ~mask) | (state & mask); };
  if (index == -1) for (auto& r : m_hWnd->rows) apply(r);
  else if (Row(m_hWnd, index)) apply(m_hWnd->rows[size_t(index)]);
  else return FALSE;
  if (mask & LVIS_SELECTED && (GetStyle() & LVS_SINGLESEL) && (state & LVIS_SELECTED) && index >= 0)
    for (size_t i = 0; i < m_hWnd->rows.size(); ++i)
      if (int(i) != index) m_hWnd->rows[i].state &= ~LVIS_SELECTED;
  Changed(m_hWnd, Change::Selection);
  return TRUE;
}
UINT CListCtrl::GetItemState(int index, UINT mask) const { return Row(m_hWnd, index) ? m_hWnd->rows[size_t(index)].state & mask : 0; }
// Each part named in mask goes through the same path as its own setter, so selection changes keep
// the single-selection rule.
BOOL CListCtrl::SetItem(const LVITEM* it) {
  if (!it || !Row(m_hWnd, it->iItem)) return FALSE;
  if (it->mask & LVIF_TEXT) SetItemText(it->iItem, it->iSubItem, it->pszText);
  if (it->mask & LVIF_STATE) SetItemState(it->iItem, it->state, it->stateMask);
  if (it->mask & LVIF_IMAGE) m_hWnd->rows[size_t(it->iItem)].image = it->iImage;
  if (it->mask & LVIF_PARAM) m_hWnd->rows[size_t(it->iItem)].data = DWORD_PTR(it->lParam);
  return TRUE;
}
// Scans forward from start + 1, so -1 starts at row 0, and returns the first row holding every
// state the flags name. With no flags it returns start + 1 when that row exists.
int CListCtrl::GetNextItem(int start, int flags) const {
  if (!m_hWnd) return -1;
  for (size_t i = size_t(start + 1); i < m_hWnd->rows.size(); ++i) {
    UINT st = m_hWnd->rows[i].state;
    if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
    return int(i);
  }
  return -1;
}
UINT CListCtrl::GetSelectedCount() const {
  if (!m_hWnd) return 0;
  return UINT(std::count_if(m_hWnd->rows.begin(), m_hWnd->rows.end(), [](auto& r) { return r.state & LVIS_SELECTED; }));
}
// A position is the selected row's index plus one.
POSITION CListCtrl::GetFirstSelectedItemPosition() const {
  // Adding one keeps row 0 from becoming a null POSITION, which marks the end of the walk.
  int i = GetNextItem(-1, LVNI_SELECTED);
  return i < 0 ? nullptr : reinterpret_cast<POSITION>(intptr_t(i) + 1);
}
// Returns the row pos stands for and moves pos to the next selected row, or to nullptr after the
// last. With rows 1 and 3 selected: pos 2 returns 1 and becomes 4, then returns 3 and becomes
// null.
int CListCtrl::GetNextSelectedItem(POSITION& pos) const {
  int i = int(reinterpret_cast<intptr_t>(pos)) - 1;
  int next = GetNextItem(i, LVNI_SELECTED);
  pos = next < 0 ? nullptr : reinterpret_cast<POSITION>(intptr_t(next) + 1);
  return i;
}
// Orders rows by the callback on their item data, not their text; a negative result puts a first.
// The stable sort keeps rows the callback calls equal in their order.
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
  if (!m_hWnd || !compare) return FALSE;
  std::stable_sort(m_hWnd->rows.begin(), m_hWnd->rows.end(), [&](const LvRowState& a, const LvRowState& b) {
    return compare(LPARAM(a.data), LPARAM(b.data), LPARAM(data)) < 0;
  });
  Changed(m_hWnd, Change::Rows);
  return TRUE;
}
DWORD CListCtrl::SetExtendedStyle(DWORD ex) {
  if (!m_hWnd) return 0;
  DWORD old = m_hWnd->lvExStyle;
  m_hWnd->lvExStyle = ex;
  Changed(m_hWnd, Change::Style);
  return old;
}
DWORD CListCtrl::GetExtendedStyle() const { return m_hWnd ? m_hWnd->lvExStyle : 0; }
// The list and text backgrounds share one stored colour.
BOOL CListCtrl::SetBkColor(COLORREF c) { if (m_hWnd) m_hWnd->bkColor = c; return m_hWnd != nullptr; }
BOOL CListCtrl::SetTextBkColor(COLORREF c) { return SetBkColor(c); }
COLORREF CListCtrl::GetBkColor() const { return m_hWnd ? m_hWnd->bkColor : 0; }
BOOL CListCtrl::GetItemPosition(int index, CPoint* pt) const {
  return m_hWnd && ::SendMessage(m_hWnd, LVM_GETITEMPOSITION, WPARAM(index), LPARAM(pt));
}

namespace {
// Pixel row and header heights used by HitTest and GetHeaderItemRect.
constexpr int kListRowHeight = 16, kListHeaderHeight = 20;
}

// Rows of 16 pixels start below a 20-pixel header, or at 0 with LVS_NOCOLUMNHEADER. A point above
// gives LVHT_ABOVE and one past the last row LVHT_BELOW. Inside the summed column widths the row
// is hit, its first 16 pixels counting as the icon. Example: header shown, columns 100 + 50, point
// (30, 45): row (45 - 20) / 16 = 1, on its label.
int CListCtrl::HitTest(CPoint pt, UINT* flags) const {
  UINT f = LVHT_NOWHERE;
  int hit = -1;
  int top = m_hWnd && !(m_hWnd->style & LVS_NOCOLUMNHEADER) ? kListHeaderHeight : 0;
  if (m_hWnd && pt.y < top) {
    f = LVHT_ABOVE;
  } else if (m_hWnd) {
    int row = (pt.y - top) / kListRowHeight;
    int width = 0;
    for (const auto& c : m_hWnd->columns) width += c.width;
    if (size_t(row) >= m_hWnd->rows.size()) f = LVHT_BELOW;
    else if (pt.x >= 0 && pt.x < width) {
      hit = row;
      f = pt.x < kListRowHeight ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
    }
  }
  if (flags) *flags = f;
  return hit;
}

// The left edge is the sum of the earlier columns' widths; the height is the header's.
BOOL CListCtrl::GetHeaderItemRect(int col, LPRECT rect) const {
  if (!m_hWnd || !rect || col < 0 || size_t(col) >= m_hWnd->columns.size()) return FALSE;
  int left = 0;
  for (int i = 0; i < col; ++i) left += m_hWnd->columns[size_t(i)].width;
  *rect = CRect(left, 0, left + m_hWnd->columns[size_t(col)].width, kListHeaderHeight);
  return TRUE;
}

// --- tree control -------------------------------------------------------------------------------

static _TREEITEM* Parent(HWND h, HTREEITEM p) { return (p == TVI_ROOT || !p) ? &h->treeRoot : p; }

// Text only, with no image or item data.
HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
  return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

// TVI_FIRST goes first. TVI_SORT goes after every sibling comparing case-insensitively less or
// equal. TVI_LAST, or an item not among the siblings, appends, and any other sibling is followed
// directly. The parent's children vector owns the new item.
HTREEITEM CTreeCtrl::InsertItem(UINT mask, const char* text, int image, int, UINT, UINT, LPARAM lParam,
                                HTREEITEM parent, HTREEITEM after) {
  if (!m_hWnd) return nullptr;
  _TREEITEM* p = Parent(m_hWnd, parent);
  auto item = std::make_unique<_TREEITEM>();
  item->text = (mask & TVIF_TEXT) ? text : "";
  item->data = (mask & TVIF_PARAM) ? DWORD_PTR(lParam) : 0;
  item->image = image;
  item->parent = p;
  auto& ch = p->children;
  size_t at = ch.size();
  if (after == TVI_FIRST) at = 0;
  else if (after == TVI_SORT) {
    at = 0;
    while (at < ch.size() && platform::CompareNoCase(ch[at]->text, item->text) <= 0) ++at;
  } else if (after != TVI_LAST) {
    for (size_t i = 0; i < ch.size(); ++i)
      if (ch[i].get() == after) at = i + 1;
  }
  // The handle is taken before the unique_ptr moves into the vector.
  HTREEITEM h = item.get();
  ch.insert(ch.begin() + long(at), std::move(item));
  Changed(m_hWnd, Change::Tree);
  return h;
}

// Walks up from x through its parents, so x itself counts as contained.
static bool Contains(_TREEITEM* root, _TREEITEM* x) {
  for (_TREEITEM* p = x; p; p = p->parent)
    if (p == root) return true;
  return false;
}

// Erasing the owning pointer frees the item's whole subtree, so the selection is cleared first if
// it lies inside. TVI_ROOT empties the tree.
BOOL CTreeCtrl::DeleteItem(HTREEITEM item) {
  if (!m_hWnd || !item) return FALSE;
  if (item == TVI_ROOT) return DeleteAllItems();
  _TREEITEM* p = item->parent;
  if (!p) return FALSE;
  if (m_hWnd->treeSel && Contains(item, m_hWnd->treeSel)) m_hWnd->treeSel = nullptr;
  auto& ch = p->children;
  for (auto it = ch.begin(); it != ch.end(); ++it)
    if (it->get() == item) {
      ch.erase(it);
      Changed(m_hWnd, Change::Tree);
      return TRUE;
    }
  return FALSE;
}

BOOL CTreeCtrl::DeleteAllItems() {
  if (!m_hWnd) return FALSE;
  m_hWnd->treeRoot.children.clear();
  m_hWnd->treeSel = nullptr;
  Changed(m_hWnd, Change::Tree);
  return TRUE;
}

// The first top-level item.
HTREEITEM CTreeCtrl::GetRootItem() const {
  return m_hWnd && !m_hWnd->treeRoot.children.empty() ? m_hWnd->treeRoot.children.front().get() : nullptr;
}
// A null handle or TVI_ROOT gives the first top-level item.
HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
  if (!m_hWnd) return nullptr;
  _TREEITEM* p = Parent(m_hWnd, item);
  return p->children.empty() ? nullptr : p->children.front().get();
}
HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
  if (!item || !item->parent) return nullptr;
  auto& ch = item->parent->children;
  for (size_t i = 0; i + 1 < ch.size(); ++i)
    if (ch[i].get() == item) return ch[i + 1].get();
  return nullptr;
}
HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const {
  if (!item || !item->parent) return nullptr;
  auto& ch = item->parent->children;
  for (size_t i = 1; i < ch.size(); ++i)
    if (ch[i].get() == item) return ch[i - 1].get();
  return nullptr;
}
HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const {
  // Top-level items hang off treeRoot, which is not a real item, so they have no parent.
  if (!m_hWnd || !item || item->parent == &m_hWnd->treeRoot) return nullptr;
  return item->parent;
}
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  switch (code) {
    case TVGN_ROOT: return GetRootItem();
    case TVGN_NEXT: return GetNextSiblingItem(item);
    case TVGN_PREVIOUS: return GetPrevSiblingItem(item);
    case TVGN_PARENT: return GetParentItem(item);
    case TVGN_CHILD: return GetChildItem(item);
    case TVGN_CARET: return GetSelectedItem();
    default: return nullptr;
  }
}
HTREEITEM CTreeCtrl::GetSelectedItem() const { return m_hWnd ? m_hWnd->treeSel : nullptr; }
// A null item clears the selection.
BOOL CTreeCtrl::SelectItem(HTREEITEM item) {
  if (!m_hWnd) return FALSE;
  m_hWnd->treeSel = item;
  // Selecting an item shows it: its parents open.
  for (_TREEITEM* p = item ? item->parent : nullptr; p && p != &m_hWnd->treeRoot; p = p->parent) p->expanded = true;
  Changed(m_hWnd, Change::Selection);
  return TRUE;
}
CString CTreeCtrl::GetItemText(HTREEITEM item) const { return item && item != TVI_ROOT ? item->text : CString(); }
BOOL CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
  if (!item) return FALSE;
  item->text = text;
  Changed(m_hWnd, Change::Tree);
  return TRUE;
}
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const { return item && item != TVI_ROOT ? item->data : 0; }
BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  if (!item) return FALSE;
  item->data = data;
  return TRUE;
}
BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const { return item && !item->children.empty(); }
// Any other code leaves the state as it is, yet still notifies and returns TRUE.
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  if (!item || item == TVI_ROOT) return FALSE;
  if (code == TVE_EXPAND) item->expanded = true;
  else if (code == TVE_COLLAPSE) item->expanded = false;
  else if (code == TVE_TOGGLE) item->expanded = !item->expanded;
  Changed(m_hWnd, Change::Tree);
  return TRUE;
}
UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  if (!item || !m_hWnd) return 0;
  UINT s = (item->expanded ? TVIS_EXPANDED : 0) | (m_hWnd->treeSel == item ? TVIS_SELECTED : 0);
  return s & mask;
}
// Counts items at every depth, including those under collapsed parents.
UINT CTreeCtrl::GetCount() const {
  if (!m_hWnd) return 0;
  UINT n = 0;
  std::function<void(_TREEITEM*)> walk = [&](_TREEITEM* p) { for (auto& c : p->children) { ++n; walk(c.get()); } };
  walk(&m_hWnd->treeRoot);
  return n;
}
// Asked of the backend, so the headless geometry below answers when no other backend overrides it.
HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
  if (!m_hWnd) return nullptr;
  return vx::ui::GetBackend().TreeHitTest(m_hWnd, pt, flags);
}

// Rows of 16 pixels, 19 pixels of indent per level, a 16-pixel button, labels 7 pixels a
// character: the geometry the headless backend answers hit tests with.
namespace vx::ui {
// Lists items in display order, depth first, going only into expanded items and pairing each with
// its depth; out[i] is screen row i.
static void VisibleRows(_TREEITEM* p, int depth, std::vector<std::pair<_TREEITEM*, int>>& out) {
  for (auto& c : p->children) {
    out.push_back({c.get(), depth});
    if (c->expanded) VisibleRows(c.get(), depth + 1, out);
  }
}
// Example with TVS_LINESATROOT and a depth-0 item "ab" in row 0: indent is 19 and the label spans
// 21 to 39. x = 10 hits the button, x = 25 the label and x = 45 the right side. Without that
// style, indent is 0 at depth 0 and no button exists.
HTREEITEM Backend::TreeHitTest(HWND tree, CPoint pt, UINT* flags) {
  std::vector<std::pair<_TREEITEM*, int>> rows;
  VisibleRows(&tree->treeRoot, 0, rows);
  UINT f = TVHT_NOWHERE;
  HTREEITEM hit = nullptr;
  // Each visible row is 16 pixels high.
  int row = pt.y / 16;
  if (pt.y >= 0 && pt.x >= 0 && size_t(row) < rows.size()) {
    hit = rows[size_t(row)].first;
    bool atRoot = tree->style & TVS_LINESATROOT;
    int indent = (rows[size_t(row)].second + (atRoot ? 1 : 0)) * 19;
    int labelStart = indent + 2;
    int labelEnd = labelStart + 7 * hit->text.GetLength() + 4;
    if (pt.x < indent - 19 + 3 || (!atRoot && pt.x < indent)) f = TVHT_ONITEMINDENT;
    else if (pt.x < indent) f = TVHT_ONITEMBUTTON;
    else if (pt.x < labelEnd) f = TVHT_ONITEMLABEL;
    else f = TVHT_ONITEMRIGHT;
  }
  if (flags) *flags = f;
  return hit;
}
}  // namespace vx::ui

// Uses the same geometry as TreeHitTest, with a full row 400 pixels wide. An item under a
// collapsed parent has no visible row and gives FALSE.
BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  if (!m_hWnd || !rect) return FALSE;
  std::vector<std::pair<_TREEITEM*, int>> rows;
  vx::ui::VisibleRows(&m_hWnd->treeRoot, 0, rows);
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].first == item) {
      int indent = (rows[i].second + ((m_hWnd->style & TVS_LINESATROOT) ? 1 : 0)) * 19;
      *rect = textOnly ? CRect(indent + 2, int(i) * 16, indent + 6 + 7 * item->text.GetLength(), int(i + 1) * 16)
                       : CRect(0, int(i) * 16, 400, int(i + 1) * 16);
      return TRUE;
    }
  return FALSE;
}

// Texts are keyed by the id written in decimal and rectangles by the id itself; adding an id again
// replaces both.
BOOL CToolTipCtrl::AddTool(CWnd*, const char* text, LPRECT rect, UINT_PTR id) {
  CString k;
  k.Format("%u", unsigned(id));
  m_tips[k] = text;
  m_rects[id] = rect ? *rect : CRect();
  return TRUE;
}
// Only ids already added get a new rectangle.
void CToolTipCtrl::SetToolRect(CWnd*, UINT_PTR id, LPRECT rect) {
  if (rect && m_rects.count(id)) m_rects[id] = *rect;
}
BOOL CToolTipCtrl::GetToolRect(UINT_PTR id, LPRECT rect) const {
  auto f = m_rects.find(id);
  if (f == m_rects.end() || !rect) return FALSE;
  *rect = f->second;
  return TRUE;
}
// An unknown id gives an empty string.
CString CToolTipCtrl::GetToolText(UINT_PTR id) const {
  CString k, v;
  k.Format("%u", unsigned(id));
  m_tips.Lookup(k, v);
  return v;
}

// Fixed colours for a few indexes; any other index is 0, which is black.
COLORREF GetSysColor(int index) {
  switch (index) {
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    default: return 0;
  }
}

// --- fonts ---------------------------------------------------------------------------------------

BOOL CFont::CreatePointFont(int pointSize, const char* face) {
  // pointSize is in tenths: 120 gives lfHeight -12, which the font dialog's GetSize reads back as
  // 120. The face is cut to LF_FACESIZE - 1 characters.
  LOGFONT lf;
  lf.lfHeight = -(pointSize / 10);
  std::strncpy(lf.lfFaceName, face ? face : "", LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Only a face is needed. The copy's face is terminated at its last byte whatever the source held.
BOOL CFont::CreateFontIndirect(const LOGFONT* lf) {
  if (!lf || !lf->lfFaceName[0]) return FALSE;
  m_lf = *lf;
  m_lf.lfFaceName[LF_FACESIZE - 1] = '\0';
  m_bCreated = true;
  return TRUE;
}

// Returns whether a font existed and resets the stored LOGFONT either way.
BOOL CFont::DeleteObject() {
  bool was = m_bCreated;
  m_bCreated = false;
  m_lf = LOGFONT{};
  return was;
}

// Returns the number of bytes copied, or 0 when no font was created.
int CFont::GetLogFont(LOGFONT* lf) const {
  if (!m_bCreated || !lf) return 0;
  *lf = m_lf;
  return int(sizeof(LOGFONT));
}
