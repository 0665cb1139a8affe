// The first step of the management server's configuration chain: hub or remote, the
// server's name, its switches, up to three protocols for the server and, with hot standby,
// up to three for its partner. OK hands over to the hub or remote protocol dialog.
//
//   CHsvSettings s;
//   hsv.ReadConfiguration(&s);
//   CHsvConfigDialog dlg(s, &hsv);
//   if (dlg.DoModal() == IDOK) hsv.WriteConfiguration(&s);
#pragma once

#include "framework/afxwin.h"
#include "svcdesk/components/hsv_settings.h"

class CHSVObject;

constexpr UINT IDS_HOT_STANDBY_ADVANCED = 0x80e4;

class CHsvConfigDialog : public CDialog {
 public:
  enum { IDD = 134 };
  CHsvConfigDialog(CHsvSettings& settings, CHSVObject* server, CWnd* parent = nullptr);

  int m_nType = 0;  // 0 hub, 1 remote
  CString m_strName;
  int m_nProtocol[3] = {};
  int m_nPartner[3] = {};
  int m_nHotStandby = 0;
  int m_nAuditing = 0;
  int m_nValidate = 0;
  int m_nTranslation = 0;
  int m_nSoap = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnTypeChanged();
  void UpdateProtocolControls();
  virtual INT_PTR RunProtocolDialog();
  DECLARE_MESSAGE_MAP()

  CHsvSettings& m_settings;
  CHSVObject* m_pServer;
  bool m_bAuditingAvailable;
  bool m_bOpenedAsRemote;
  CString m_strOpenedName;
  CStringArray m_protocolNames;
};
