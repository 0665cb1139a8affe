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
#include "svcdesk/components/dialogs/primary_server_dialog.h"
#include "svcdesk/components/dialogs/protocol_choice_dialog.h"
#include "svcdesk/components/dialogs/server_address_dialog.h"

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

class CAgentProtocolsDialog : public CProtocolChoiceDialog {
 public:
  enum { IDD = 194 };
  CAgentProtocolsDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings, BOOL warehouseProxy,
                        BOOL secondaryAllowed, CWnd* parent = nullptr);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void ApplyRules() override;

  BOOL m_bAllowNoServer;
  CString m_strTitle;
  CConnectionSettings* m_pSettings;
  BOOL m_bWarehouseProxy;
  BOOL m_bSecondaryAllowed;
};

class CAgentHsvDialog : public CPrimaryServerDialog {
 public:
  enum { IDD = 195 };
  CAgentHsvDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings, BOOL warehouseProxy,
                  CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnPortPoolInfo() override;
  void OnModifyPartitionFile() override;

 private:
  BOOL m_bAllowNoServer;
  BOOL m_bWarehouseProxy;
  CConnectionSettings m_snapshot;
};

class CAgentSecondaryHsvDialog : public CServerAddressDialog {
 public:
  enum { IDD = 196 };
  CAgentSecondaryHsvDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings,
                           CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool FieldsComplete() const override;

 private:
  CString m_strTcpipHost, m_strIppipeHost, m_strSnaNetname, m_strSnaLuName, m_strSnaLogmode, m_strSnaTpName;
};
