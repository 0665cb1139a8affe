// The protocol dialogs of the management server: the addresses that belong to each
// protocol chosen for a hub, for a remote server's primary hub, or for a management server
// on another computer. OK checks the port texts and goes on to the hot-standby dialog when
// hot standby is configured.
//
//   CHsvHubDialog dlg(&record);
//   if (dlg.DoModal() == IDOK) ...        // this dialog and the hot-standby step ended with OK
//
// The record follows the controls as the user types; Cancel does not undo what was stored.
#pragma once

#include "framework/afxwin.h"
#include "svcdesk/components/hsv_settings.h"

// "Port and Port Pool Information": how ports and pools are written.
class CPortPoolInfoDialog : public CDialog {
 public:
  enum { IDD = 2319 };
  explicit CPortPoolInfoDialog(CWnd* parent = nullptr) : CDialog(IDD, parent) {}
};

class CHsvProtocolDialog : public CDialog {
 public:
  enum class Member { Hub, Remote, NonResident };
  CHsvProtocolDialog(UINT templateId, Member member, CHsvSettings* settings, CWnd* parent);

  // The port rules with this dialog's messages; `text` is rewritten as its entries.
  BOOL ValidatePortsAndPools(int protocol, CString& text);

  CString m_strTcpipHost, m_strTcpipPort, m_strSnaNetname, m_strSnaLuName, m_strSnaLogmode, m_strSnaTpName;
  CString m_strIppipeHost, m_strIppipePort, m_strPartFile, m_strPartition;
  CString m_strLocalLu, m_strLocalTp;  // the remote member's own SNA names
  int m_nCase = 0;
  bool m_bTcpip = false, m_bSna = false, m_bIppipe = false;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM w, LPARAM l) override;
  void LiveCheck();
  void OnCaseClicked();
  void OnModifyPartitionFile();
  void OnEditPartitionFile();
  void OnPortPoolInfo();
  virtual INT_PTR RunStandbyDialog();

  Member m_member;
  CHsvSettings* m_pSettings;
};

class CHsvHubDialog : public CHsvProtocolDialog {
 public:
  enum { IDD = 135 };
  explicit CHsvHubDialog(CHsvSettings* settings, CWnd* parent = nullptr)
      : CHsvProtocolDialog(IDD, Member::Hub, settings, parent) {}
};

class CHsvRemoteDialog : public CHsvProtocolDialog {
 public:
  enum { IDD = 136 };
  explicit CHsvRemoteDialog(CHsvSettings* settings, CWnd* parent = nullptr)
      : CHsvProtocolDialog(IDD, Member::Remote, settings, parent) {}
};

class CNonResidentHsvDialog : public CHsvProtocolDialog {
 public:
  enum { IDD = 185 };
  explicit CNonResidentHsvDialog(CHsvSettings* settings, CWnd* parent = nullptr)
      : CHsvProtocolDialog(IDD, Member::NonResident, settings, parent) {}
};

// The local computer's host name, as the sockets layer gives it ("" when it cannot).
CString LocalSocketHostName();
