// The override dialogs of a component's local settings: the list of overrides and the
// dialog that adds or edits one.
//
//   CMapStringToString overrides, locals;
//   component->ReadSettingsSections(overrides, locals);
//   COverrideSettingsDialog dlg(component->GetDescription(), overrides, locals, this);
//   if (dlg.DoModal() == IDOK) component->WriteOverrideSection(overrides);
#pragma once

#include "framework/afxwin.h"

constexpr UINT IDS_OVERRIDE_ADD = 33074, IDS_OVERRIDE_EDIT = 33075, IDS_ILLEGAL_VARIABLE = 33076,
               IDS_COL_VARIABLE = 33077, IDS_COL_VALUE = 33079, IDS_VARIABLE_DEFINED = 33087;

class COverrideVariableDialog : public CDialog {
 public:
  enum { IDD = 175 };
  COverrideVariableDialog(BOOL addMode, const CMapStringToString& locals, CWnd* parent = nullptr);

  CComboBox m_comboName;
  CEdit m_editValue;
  BOOL m_bAddMode;
  const CMapStringToString& m_locals;
  CString m_strName;
  CString m_strValue;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnNameChosen();
  DECLARE_MESSAGE_MAP()
};

class COverrideSettingsDialog : public CDialog {
 public:
  enum { IDD = 174 };
  COverrideSettingsDialog(CString description, CMapStringToString& overrides, const CMapStringToString& locals,
                          CWnd* parent = nullptr);

  CListCtrl m_list;
  CButton m_buttonEdit;
  CButton m_buttonDelete;
  CString m_strDescription;
  CMapStringToString& m_overrides;
  const CMapStringToString& m_locals;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnSelectionChanged(NMHDR* header, LRESULT* result);
  void UpdateButtons();
  int SelectedRow() const;
  DECLARE_MESSAGE_MAP()
};
