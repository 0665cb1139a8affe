/*
 * Holds the helpers the client dialogs share for their parameter and jar lists.
 * kOwnFieldParameters names the properties shown in dedicated fields, which callers skip when
 * filling a list. AddParameterRow and EditParameterRow read and write the same columns, where an
 * in-use row holds "*". SetJarRowTexts fills the jar columns to match the header the dialog chose
 * by release.
 */
#include "svcdesk/components/client_dialogs/client_parameters.h"

#include "svcdesk/components/client_dialogs/list_rows.h"
#include "svcdesk/components/client_dialogs/parm_edit_dialog.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/jar_file.h"
#include "svcdesk/components/string_lists.h"

namespace {

const char* const kOwnFieldParameters[] = {"ORBagentAddr", "vpq.http.url.host", "ORBagentPort", "http.proxyHost",
                                           "http.proxyPort"};

}  // namespace

bool IsOwnFieldParameter(const CString& name) {
  for (const char* p : kOwnFieldParameters)
    if (name.CompareNoCase(p) == 0) return true;
  return false;
}

// For example, 14000 gives "14000", and a negative port keeps its minus sign.
CString PortText(int port) {
  CString s;
  s.Format("%d", port);
  return s;
}

void AddParameterRow(CListCtrl& list, const CString& name, const CString& value, const CString& defaultValue,
                     const CString& description) {
  // Appending at the end keeps rows in the caller's order.
  int row = list.InsertItem(list.GetItemCount(), name);
  list.SetItemText(row, kParmColInUse, value.IsEmpty() ? "" : "*");
  list.SetItemText(row, kParmColValue, value.IsEmpty() ? defaultValue : value);
  list.SetItemText(row, kParmColDescription, description);
}

void SetJarRowTexts(CListCtrl& list, int row, const CJarFile& jar, int release) {
  if (release >= kLocalServerRelease) {
    list.SetItemText(row, 1, jar.GetVersion());
    list.SetItemText(row, 2, jar.GetTitle());
  } else {
    list.SetItemText(row, 1, jar.GetTitle());
  }
}

void EditParameterRow(CListCtrl& list, const CString& caption, const CStringArray& known, CWnd* parent) {
  // Starting from -1 finds the first selected row, and only that row is edited.
  int row = list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) {
    AfxMessageBox(IDS_DOUBLE_CLICK_PARM, MB_ICONINFORMATION);
    return;
  }
  CParmEditDialog edit(caption, parent);
  edit.m_strParm = list.GetItemText(row, kParmColName);
  edit.m_bInUse = list.GetItemText(row, kParmColInUse) == "*";
  edit.m_strValue = list.GetItemText(row, kParmColValue);
  // Cancel, or a name not in `known` (compared without case), leaves the row unchanged.
  if (edit.DoModal() != IDOK || FindNoCase(known, edit.m_strParm) < 0) return;
  list.SetItemText(row, kParmColInUse, edit.m_bInUse ? "*" : "");
  list.SetItemText(row, kParmColValue, edit.m_strValue);
  list.RedrawItems(row, row);
}
