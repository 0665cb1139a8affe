// The choice of one of a component's environment files ("Select an ENV File to Edit").
//
//   CEnvFileChoiceDialog dlg(component->GetEnvFiles(), "Select ENV File", this);
//   if (dlg.DoModal() == IDOK) name = dlg.m_strFileName;   // "yoeenv", "" when no row chosen
//
// Each row shows an entry's file name and its description ("file|description" entries).
#pragma once

#include "framework/afxwin.h"

class CEnvFileChoiceDialog : public CDialog {
 public:
  enum { IDD = 172 };
  CEnvFileChoiceDialog(const CStringArray& entries, CString caption, CWnd* parent = nullptr);

  CListBox m_list;
  CStringArray m_entries;
  CString m_strCaption;
  CString m_strFileName;  // out: the chosen file name

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};
