// The agent ID and profiling port of a new application-server agent instance.
//
//   CAppServerAgentDialog dlg(nullptr);
//   dlg.m_strIllegalChars = " .";
//   if (dlg.DoModal() == IDOK) create(dlg.m_strAgentId, dlg.m_strPort);
#pragma once

#include "framework/afxwin.h"

class CAppServerAgentDialog : public CDialog {
 public:
  enum { IDD = 191 };
  explicit CAppServerAgentDialog(CWnd* parent = nullptr);

  CString m_strAgentId;
  CString m_strPort;
  CString m_strIllegalChars;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
};
