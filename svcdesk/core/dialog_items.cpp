/*
 * Dialog helpers: enabling groups of controls, reading host fields with a length check that is
 * skipped in silent mode, and testing whether OK holds the focus.
 */
#include "svcdesk/core/dialog_items.h"

#include "svcdesk/core/app_state.h"

void EnableDlgItems(CWnd* dlg, std::initializer_list<int> ids, BOOL on) {
  for (int id : ids)
    if (CWnd* w = dlg->GetDlgItem(id)) w->EnableWindow(on);
}

void DDX_HostText(CDataExchange* pDX, int id, CString& host) {
  DDX_Text(pDX, id, host);
  if (!IsSilentMode()) DDV_MaxChars(pDX, host, kMaxHostChars);
}

bool OkButtonHasFocus(CDialog& dlg) {
  CWnd* ok = dlg.GetDlgItem(IDOK);
  CWnd* focus = CWnd::GetFocus();
  return ok && focus && focus->m_hWnd == ok->m_hWnd;
}
