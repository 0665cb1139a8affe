// Picks a variable from a list of known ones (or a typed new name) and gives it a value.
// An entry is a bare name or a name and a description joined by " -- ".
//
//   CAddVariableDialog dlg(entries, nullptr);
//   if (dlg.DoModal() == IDOK) add(dlg.m_strVariable, dlg.m_strValue);
#pragma once

#include "framework/afxwin.h"

constexpr const char* kVariableDescriptionSeparator = " -- ";

class CAddVariableDialog : public CDialog {
 public:
  enum { IDD = 193 };
  CAddVariableDialog(const CStringArray& entries, CWnd* parent = nullptr);

  CString m_strVariable;
  CString m_strValue;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnSelChange();
  void OnEditChange();
  void OnDropDown();
  DECLARE_MESSAGE_MAP()

 private:
  // Fills the list with every entry, or every entry but the one at `skip` and then `extra`.
  void FillList(int skip, const CString& extra);
  const CStringArray& m_entries;
};
