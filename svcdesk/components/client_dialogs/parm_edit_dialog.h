// Edits one optional parameter of a portal client: its value and whether it is in use.
//
//   CParmEditDialog dlg("Edit VarnixNet Portal Browser Parm", this);
//   dlg.m_strParm = "ynb.trace.level";
//   dlg.m_strValue = "ERROR";
//   dlg.m_bInUse = TRUE;
//   if (dlg.DoModal() == IDOK) use(dlg.m_strValue, dlg.m_bInUse);
#pragma once

#include "framework/afxwin.h"

// Shared by the portal clients' dialogs that list parameters.
constexpr UINT IDS_DOUBLE_CLICK_PARM = 32944;

class CParmEditDialog : public CDialog {
 public:
  enum { IDD = 162 };
  enum : int { IDC_PARM = 1201, IDC_VALUE = 1202, IDC_IN_USE = 1203 };
  // A non-empty caption replaces the dialog's own.
  CParmEditDialog(const CString& caption, CWnd* parent = nullptr);

  CString m_strParm;
  CString m_strValue;
  BOOL m_bInUse = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  CString m_strCaption;
};
