// Row helpers of the portal clients' report lists: check marks of a list with check boxes,
// rows kept in name order, and the columns of a parameter list.
//
//   int row = InsertSortedRow(list, "abc");
//   SetListCheck(list, row, TRUE);
//   if (GetListCheck(list, row)) ...
#pragma once

#include "framework/afxwin.h"

inline void SetListCheck(CListCtrl& list, int row, BOOL checked) {
  list.SetItemState(row, INDEXTOSTATEIMAGEMASK(checked ? 2 : 1), LVIS_STATEIMAGEMASK);
}

inline BOOL GetListCheck(const CListCtrl& list, int row) {
  return (list.GetItemState(row, LVIS_STATEIMAGEMASK) >> 12) == 2;
}

// Inserts a row where its name keeps the list sorted (without regard to case).
inline int InsertSortedRow(CListCtrl& list, const CString& name) {
  int at = 0;
  while (at < list.GetItemCount() && list.GetItemText(at, 0).CompareNoCase(name) <= 0) ++at;
  return list.InsertItem(at, name);
}

// The parameter lists' columns: "Name", "In Use", "Value", "Description".
enum : int { kParmColName = 0, kParmColInUse = 1, kParmColValue = 2, kParmColDescription = 3 };
inline void InsertParameterColumns(CListCtrl& list) {
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  list.InsertColumn(kParmColName, "Name", LVCFMT_LEFT, 175);
  list.InsertColumn(kParmColInUse, "In Use", LVCFMT_CENTER, 50);
  list.InsertColumn(kParmColValue, "Value", LVCFMT_CENTER, 100);
  list.InsertColumn(kParmColDescription, "Description", LVCFMT_LEFT, 400);
}
