// The last step of the management server's configuration chain when hot standby is
// configured: how the hot-standby partner is reached, per protocol chosen for it.
//
//   CHsvHubStandbyDialog dlg(&record);      // fields 23-31 and Case
//   if (dlg.DoModal() != IDOK) ...          // the protocol dialog stays open
//
// Every data exchange writes into the record, so it follows the controls as the user types.
#pragma once

#include "svcdesk/components/hsv_settings.h"
#include "framework/afxwin.h"

// The control ids and record fields of one variant.
struct StandbyLayout {
  int tcpipHost, ippipeHost, snaNetname, snaLuName, snaLogmode, snaTpName;
  int ipGroup, ipLabel, ippipeGroup, ippipeLabel, snaGroup, snaLabels[4];
  uint32_t protocols[3];
  uint32_t fTcpipHost, fIppipeHost, fSnaNetname, fSnaLuName, fSnaLogmode, fSnaTpName;
};

class CHsvStandbyDialog : public CDialog {
 public:
  CHsvStandbyDialog(UINT templateId, const StandbyLayout& layout, CHsvSettings* settings, CWnd* parent);

  CString m_strTcpipHost, m_strIppipeHost, m_strSnaNetname, m_strSnaLuName, m_strSnaLogmode, m_strSnaTpName;
  int m_nTpNameIndex = 0;
  int m_nCase = 0;
  bool m_bUsesTcpip = false, m_bUsesSna = false, m_bUsesIppipe = false;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnFieldChange();
  void OnFieldKillFocus();
  void OnCaseClicked();
  void UpdateOkButton();
  BOOL OnCommand(WPARAM w, LPARAM l) override;

  const StandbyLayout& m_layout;
  CHsvSettings& m_settings;
};

class CHsvHubStandbyDialog : public CHsvStandbyDialog {
 public:
  enum { IDD = 145 };
  explicit CHsvHubStandbyDialog(CHsvSettings* settings, CWnd* parent = nullptr);
};

class CHsvRemoteStandbyDialog : public CHsvStandbyDialog {
 public:
  enum { IDD = 146 };
  explicit CHsvRemoteStandbyDialog(CHsvSettings* settings, CWnd* parent = nullptr);
};
