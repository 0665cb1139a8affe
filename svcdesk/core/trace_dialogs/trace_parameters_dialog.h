// The Trace Parameters dialog: the RAS1 filter (active or a preset of the environment
// file), the trace log file and the YNW_DEBUG level of one component.
//
//   CTraceParametersDialog dlg(component, this);
//   if (dlg.LoadSettings() && dlg.DoModal() == IDOK && component->IsRunning()) ...
//
// OK rewrites the trace lines of the file that LoadSettings read
// (CServiceConfigObject::WriteTraceSettings).
#pragma once

#include "framework/afxwin.h"

class CServiceConfigObject;

constexpr UINT IDS_LOG_NAME_BLANKS = 33119;

class CTraceParametersDialog : public CDialog {
 public:
  enum { IDD = 173 };
  CTraceParametersDialog(CServiceConfigObject* component, CWnd* parent = nullptr);

  // Reads the component's trace settings; FALSE means the dialog is not to be shown.
  BOOL LoadSettings();

  CServiceConfigObject* m_pComponent;
  CComboBox m_comboFilter;
  CComboBox m_comboLogFile;
  CComboBox m_comboDebug;
  CEdit m_editDescription;
  CString m_strLogFile;
  CString m_strFilter;
  int m_nDebugIndex;
  BOOL m_bDelete;
  CStringArray m_filters;
  CStringArray m_descriptions;
  CString m_strDebug;
  CString m_strDefaultLogFile;
  CStringArray m_comboDescriptions;  // the description of each filter drop-down entry
  BOOL m_bActiveIsPreset;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnFilterChosen();
  void OnFilterTyped();
  void OnLogFileChanged();
  void OnDeleteClicked();
  void UpdateDebugEnabled();
  DECLARE_MESSAGE_MAP()
};
