// Edits the value of one Java system property.
//
//   CVariableEditDialog dlg(this);
//   dlg.m_strVariable = "ynb.trace.level";
//   dlg.m_strValue = "ERROR";
//   if (dlg.DoModal() == IDOK) set(dlg.m_strValue);
#pragma once

#include "framework/afxwin.h"

class CVariableEditDialog : public CDialog {
 public:
  enum { IDD = 165 };
  enum : int { IDC_VARIABLE = 1501, IDC_VALUE = 1502 };
  explicit CVariableEditDialog(CWnd* parent = nullptr) : CDialog(IDD, parent) {}

  CString m_strVariable;
  CString m_strValue;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};
