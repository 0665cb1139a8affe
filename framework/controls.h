// Controls: static, edit, buttons, combo box, list box, list control, tree control, rich
// text, and the small helper classes that code around them uses.
#pragma once

#include <map>

#include "framework/wnd.h"

// Both error codes are -1, so a result compared against either one behaves the same for list boxes
// and combo boxes.
constexpr int LB_ERR = -1, CB_ERR = -1, LB_OKAY = 0;
using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

// A logical font: what a font dialog chooses and a font is made from.
constexpr int LF_FACESIZE = 32;
constexpr LONG FW_NORMAL = 400, FW_BOLD = 700;
// Every field defaults to zero except the weight, which starts at FW_NORMAL (400). The face name
// is a fixed 32-byte buffer, so it holds at most 31 characters plus the terminator.
struct LOGFONT {
  LONG lfHeight = 0;  // negative: the character height in points (the dialogs' form)
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  // Zero-filled, so a default-constructed LOGFONT starts with an empty face name.
  char lfFaceName[LF_FACESIZE] = {};
};
using LPLOGFONT = LOGFONT*;

// Holds its description in m_lf and whether a font has been made in m_bCreated; IsCreated reads
// that flag.
class CFont : public CObject {
 public:
  // pointSize in tenths of a point, as the Windows call takes it.
  BOOL CreatePointFont(int pointSize, const char* face);
  // FALSE for a font without a face name.
  BOOL CreateFontIndirect(const LOGFONT* lf);
  BOOL DeleteObject();
  int GetLogFont(LOGFONT* lf) const;
  bool IsCreated() const { return m_bCreated; }

 private:
  LOGFONT m_lf;
  // Starts false, so a freshly constructed font reports that it has not been created.
  bool m_bCreated = false;
};
// Stores no images. Create only records the image width and grow count, ignores the flags and mask
// colour, and returns TRUE. DeleteImageList does nothing and also returns TRUE.
class CImageList : public CObject {
 public:
  BOOL Create(UINT, int cx, int grow, COLORREF) { m_cx = cx; m_grow = grow; return TRUE; }
  BOOL DeleteImageList() { return TRUE; }
  // Public and left at zero until Create stores its arguments here.
  int m_cx = 0, m_grow = 0;
};
// Meant as the second argument of SetImageList, but both SetImageList methods shown ignore that
// argument.
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2;

// System colours with the Windows defaults.
constexpr int COLOR_SCROLLBAR = 0, COLOR_BACKGROUND = 1, COLOR_WINDOW = 5, COLOR_WINDOWTEXT = 8,
              COLOR_BTNFACE = 15, COLOR_GRAYTEXT = 17;
// Packs red into the low byte, green into the next byte and blue into the third byte. For example,
// RGB(255, 128, 0) = 255 | (128 << 8) = 0x0080FF. The arguments are not masked, so each must be in
// 0 to 255 or it spills into the next channel.
inline COLORREF RGB(int r, int g, int b) { return COLORREF(r | (g << 8) | (b << 16)); }
COLORREF GetSysColor(int index);

class CStatic : public CWnd {
 public:
  // Keeps nothing and returns the icon it was given.
  HICON SetIcon(HICON i) { return i; }
};

class CEdit : public CWnd {
 public:
  void SetLimitText(UINT max);
  // Forwards to SetLimitText after casting to UINT, so a negative max turns into a large unsigned
  // limit.
  void LimitText(int max = 0) { SetLimitText(UINT(max)); }
  UINT GetLimitText() const;
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void GetSel(int& start, int& end) const;
  void SetPasswordChar(char c);
  char GetPasswordChar() const;
  BOOL SetReadOnly(BOOL ro = TRUE);
  void ReplaceSel(const char* text, BOOL canUndo = FALSE);
};

// Adds nothing, so a rich edit control offers exactly the members of CEdit.
class CRichEditCtrl : public CEdit {};

class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
  UINT GetButtonStyle() const;
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
};

// Its item methods mirror CListBox. Item text is read through GetLBText and GetLBTextLen instead
// of GetText and GetTextLen, and only the combo box has FindStringExact and LimitText.
class CComboBox : public CWnd {
 public:
  int AddString(const char* s);
  int InsertString(int index, const char* s);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  void GetLBText(int index, CString& out) const;
  int GetLBTextLen(int index) const;
  int FindString(int startAfter, const char* prefix) const;
  int FindStringExact(int startAfter, const char* text) const;
  int SelectString(int startAfter, const char* prefix);
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  BOOL LimitText(int max);
};

// Besides the single current selection handled by GetCurSel and SetCurSel, it exposes per-item
// selection through GetSel, SetSel, GetSelCount and GetSelItems.
class CListBox : public CWnd {
 public:
  int AddString(const char* s);
  int InsertString(int index, const char* s);
  int DeleteString(UINT index);
  void ResetContent();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  int GetSel(int index) const;
  int SetSel(int index, BOOL select = TRUE);
  int GetSelCount() const;
  int GetSelItems(int max, int* out) const;
  void GetText(int index, CString& out) const;
  int GetTextLen(int index) const;
  int FindString(int startAfter, const char* prefix) const;
  int SelectString(int startAfter, const char* prefix);
  int SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  void SetHorizontalExtent(int cx);
  int GetHorizontalExtent() const;
};

// List control (report view).
constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
// LVIS_STATEIMAGEMASK covers bits 12 to 15, which are the bits that INDEXTOSTATEIMAGEMASK fills.
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
constexpr UINT LVM_GETITEMPOSITION = 0x1010;
// Shifts a state-image index into bits 12 and up. For example, index 2 becomes 0x2000. Indices
// above 15 reach past LVIS_STATEIMAGEMASK.
inline UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

// The record taken by InsertItem(const LVITEM*) and SetItem. Every field starts at zero or null,
// including mask.
struct LVITEM {
  UINT mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  UINT state = 0;
  UINT stateMask = 0;
  const char* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  LPARAM lParam = 0;
};
struct NMLISTVIEW {
  NMHDR hdr;
  // Defaults to -1 rather than 0, so an unset notification does not name row 0.
  int iItem = -1;
  int iSubItem = 0;
  UINT uNewState = 0, uOldState = 0, uChanged = 0;
  CPoint ptAction;
  LPARAM lParam = 0;
};
using NM_LISTVIEW = NMLISTVIEW;

class CListCtrl : public CWnd {
 public:
  // Width and subItem both default to -1.
  int InsertColumn(int col, const char* heading, int fmt = LVCFMT_LEFT, int width = -1, int subItem = -1);
  BOOL DeleteColumn(int col);
  int GetColumnCount() const;
  int GetColumnWidth(int col) const;
  BOOL SetColumnWidth(int col, int cx);
  CString GetColumnText(int col) const;

  int InsertItem(int index, const char* text);
  int InsertItem(int index, const char* text, int image);
  // Takes each LVITEM field separately, in place of filling in a struct.
  int InsertItem(UINT mask, int index, const char* text, UINT state, UINT stateMask, int image, LPARAM lParam);
  int InsertItem(const LVITEM* item);
  BOOL DeleteItem(int index);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  BOOL SetItemText(int index, int sub, const char* text);
  CString GetItemText(int index, int sub) const;
  BOOL SetItemData(int index, DWORD_PTR data);
  DWORD_PTR GetItemData(int index) const;
  BOOL SetItemState(int index, UINT state, UINT mask);
  UINT GetItemState(int index, UINT mask) const;
  BOOL SetItem(const LVITEM* item);
  int GetNextItem(int start, int flags) const;
  UINT GetSelectedCount() const;
  POSITION GetFirstSelectedItemPosition() const;
  int GetNextSelectedItem(POSITION& pos) const;
  // The comparer receives three LPARAM values, while the caller's extra value is passed here as a
  // DWORD_PTR.
  BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
  DWORD SetExtendedStyle(DWORD ex);
  DWORD GetExtendedStyle() const;
  BOOL SetBkColor(COLORREF c);
  BOOL SetTextBkColor(COLORREF c);
  COLORREF GetBkColor() const;
  // Keeps no list and returns the one passed in. EnsureVisible, RedrawItems and Update below
  // likewise do nothing and always return TRUE.
  CImageList* SetImageList(CImageList* list, int) { return list; }
  BOOL EnsureVisible(int, BOOL) { return TRUE; }
  BOOL RedrawItems(int, int) { return TRUE; }
  BOOL Update(int) { return TRUE; }
  BOOL GetItemPosition(int index, CPoint* pt) const;
  // The row at a client point (-1 for none) and where on it (LVHT_ flags). Rows are 16
  // pixels high below a 20-pixel header; a row reaches across its columns.
  int HitTest(CPoint pt, UINT* flags = nullptr) const;
  // The rectangle of column header `col` in client coordinates.
  BOOL GetHeaderItemRect(int col, LPRECT rect) const;
};
// LVHT_ONITEM is the OR of the icon, label and state-icon bits: 0x2 | 0x4 | 0x8 = 0xE.
constexpr UINT LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4, LVHT_ONITEMSTATEICON = 0x8,
               LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON, LVHT_ABOVE = 0x8,
               LVHT_BELOW = 0x10;

// Tree control.
struct _TREEITEM;
using HTREEITEM = _TREEITEM*;
// These four are small negative numbers cast to pointers. They are passed as the parent or after
// argument of InsertItem in place of a real item handle.
#define TVI_ROOT ((HTREEITEM)(uintptr_t)-0x10000)
#define TVI_FIRST ((HTREEITEM)(uintptr_t)-0x0FFFF)
#define TVI_LAST ((HTREEITEM)(uintptr_t)-0x0FFFE)
#define TVI_SORT ((HTREEITEM)(uintptr_t)-0x0FFFD)
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8,
               TVIF_SELECTEDIMAGE = 0x20;
// TVE_TOGGLE is the collapse bit and the expand bit together: 0x1 | 0x2.
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
constexpr UINT TVIS_SELECTED = 0x2, TVIS_EXPANDED = 0x20;
constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3,
               TVGN_CHILD = 0x4, TVGN_CARET = 0x9;
constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4,
               TVHT_ONITEMINDENT = 0x8, TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20,
               TVHT_ONITEMSTATEICON = 0x40, TVHT_ONITEM = 0x46;
struct NMTVKEYDOWN {
  NMHDR hdr;
  // The virtual-key code of the key pressed, as a WORD.
  WORD wVKey = 0;
  UINT flags = 0;
};
using TV_KEYDOWN = NMTVKEYDOWN;

class CTreeCtrl : public CWnd {
 public:
  // With the defaults, InsertItem(text) passes TVI_ROOT as the parent and TVI_LAST as the
  // position.
  HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  HTREEITEM InsertItem(UINT mask, const char* text, int image, int selImage, UINT state,
                       UINT stateMask, LPARAM lParam, HTREEITEM parent, HTREEITEM after);
  BOOL DeleteItem(HTREEITEM item);
  BOOL DeleteAllItems();
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const;
  HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
  HTREEITEM GetSelectedItem() const;
  BOOL SelectItem(HTREEITEM item);
  CString GetItemText(HTREEITEM item) const;
  BOOL SetItemText(HTREEITEM item, const char* text);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
  BOOL ItemHasChildren(HTREEITEM item) const;
  BOOL Expand(HTREEITEM item, UINT code);
  UINT GetItemState(HTREEITEM item, UINT mask) const;
  UINT GetCount() const;
  // Which item lies at a point of the control's client area, and where on it.
  HTREEITEM HitTest(CPoint pt, UINT* flags = nullptr) const;
  BOOL GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const;
  // Like the list control's version, it keeps nothing and hands back the list it received.
  CImageList* SetImageList(CImageList* list, int) { return list; }
};

// Adds nothing to CWnd.
class CHeaderCtrl : public CWnd {};
// Create, Activate and RelayEvent do nothing, and Create always returns TRUE. Tool text and tool
// rectangles are kept in the two maps below.
class CToolTipCtrl : public CWnd {
 public:
  BOOL Create(CWnd*, DWORD = 0) { return TRUE; }
  BOOL AddTool(CWnd*, const char* text, LPRECT = nullptr, UINT_PTR id = 0);
  void SetToolRect(CWnd*, UINT_PTR id, LPRECT rect);
  BOOL GetToolRect(UINT_PTR id, LPRECT rect) const;
  void Activate(BOOL) {}
  void RelayEvent(MSG*) {}
  CString GetToolText(UINT_PTR id) const;

 private:
  CMapStringToString m_tips;
  // Keyed by tool id, so each id holds at most one rectangle.
  std::map<UINT_PTR, CRect> m_rects;
};
