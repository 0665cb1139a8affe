// Configure Product Environment: the Java system properties of a Java application's
// runtime file, with the described variables that can be added. Edits change the caller's
// property lists at once; the caller writes them after OK.
//
//   CProductEnvironmentDialog dlg(descNames, descriptions, names, values, this);
//   if (dlg.DoModal() == IDOK) app.WriteRuntimeProperties(names, values);
#pragma once

#include "framework/afxwin.h"
#include "framework/collections.h"

constexpr UINT IDS_VARIABLE_EXISTS = 33081;

class CProductEnvironmentDialog : public CDialog {
 public:
  enum { IDD = 164 };
  enum : int { IDC_LIST = 1401, IDC_ADD = 1402, IDC_REMOVE = 1403, IDC_EDIT = 1404 };
  CProductEnvironmentDialog(const CStringArray& descriptionNames, CStringArray& descriptions, CStringArray& names,
                            CStringArray& values, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnAddVariable();
  void OnRemoveVariable();
  void OnEditValue();
  void OnListClick(NMHDR*, LRESULT*);
  void OnListDoubleClick(NMHDR*, LRESULT*) { OnEditValue(); }
  DECLARE_MESSAGE_MAP()

 private:
  CString DescriptionOf(const CString& name) const;
  void EnableRowButtons(BOOL enable);
  CListCtrl* List() { return static_cast<CListCtrl*>(GetDlgItem(IDC_LIST)); }

  const CStringArray& m_descriptionNames;
  CStringArray& m_descriptions;
  CStringArray& m_names;
  CStringArray& m_values;
};
