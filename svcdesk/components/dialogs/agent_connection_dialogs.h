// The chain of dialogs that says how an agent reaches its management server: the protocol
// choices, then the primary server's addresses, then (when wanted) the secondary server's.
// Every answer goes into the connection record the chain was given; nothing else is touched.
//
//   CConnectionSettings s;
//   s.LoadAgentDefaults();
//   CAgentProtocolsDialog dlg(TRUE, title, &s, FALSE, TRUE, nullptr);
//   if (dlg.DoModal() == IDOK) s.SaveAgentDefaults();
//
// Each dialog closes with OK only when the next one did; a later dialog cancelled leaves
// the earlier one open.
#pragma once

#include <functional>

#include "framework/afxwin.h"
#include "svcdesk/components/connection_settings.h"

// The server configuration's help on ports and its partition-file editor, installed by the
// program; until then "?" and "Modify" open nothing.
struct AgentHelperDialogs {
  std::function<void(CWnd* parent)> portPoolInfo;
  std::function<void(const CString& partitionFile, CWnd* parent)> partitionFile;
};
void SetAgentHelperDialogs(const AgentHelperDialogs& dialogs);
const AgentHelperDialogs& GetAgentHelperDialogs();

constexpr const char* kSecondaryAdvancedText =
    "Secondary HSV Connection is an advanced feature that can be difficult to configure properly.\n\n"
    "Varnix recommends that you contact our consulting services for assistance\n to ensure the feature is "
    "implemented correctly.";

class CAgentProtocolsDialog : public CDialog {
 public:
  enum { IDD = 194 };
  CAgentProtocolsDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings, BOOL warehouseProxy,
                        BOOL secondaryAllowed, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void ApplyRules();
  CComboBox* List(int id);
  CString ListText(int id);
  BOOL Checked(int id) const { return IsDlgButtonChecked(id) == 1; }
  void Check(int id, BOOL on) { CheckDlgButton(id, on ? 1 : 0); }
  void Enable(int id, BOOL on);

  BOOL m_bAllowNoServer;
  CString m_strTitle;
  CConnectionSettings* m_pSettings;
  BOOL m_bWarehouseProxy;
  BOOL m_bSecondaryAllowed;
  CStringArray m_protocols;
};

class CAgentHsvDialog : public CDialog {
 public:
  enum { IDD = 195 };
  CAgentHsvDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings, BOOL warehouseProxy,
                  CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OkRule();

  BOOL m_bAllowNoServer;
  CString m_strTitle;
  CConnectionSettings* m_pSettings;
  BOOL m_bWarehouseProxy;
  BOOL m_bTcpip = FALSE, m_bSna = FALSE, m_bIppipe = FALSE;
  BOOL m_bTranslation = FALSE;
  int m_nCase = 1;
  CString m_strTcpipHost, m_strTcpipPort, m_strSnaNetname, m_strSnaLuName, m_strSnaLogmode, m_strSnaTpName,
      m_strSnaLocalLu, m_strIppipeHost, m_strIppipePort, m_strPartition, m_strPartitionFile;
  CConnectionSettings m_snapshot;
};

class CAgentSecondaryHsvDialog : public CDialog {
 public:
  enum { IDD = 196 };
  CAgentSecondaryHsvDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings,
                           CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void OkRule();

  CString m_strTitle;
  CConnectionSettings* m_pSettings;
  BOOL m_bTcpip = FALSE, m_bSna = FALSE, m_bIppipe = FALSE;
  int m_nCase = 1;
  CString m_strTcpipHost, m_strIppipeHost, m_strSnaNetname, m_strSnaLuName, m_strSnaLogmode, m_strSnaTpName;
};
