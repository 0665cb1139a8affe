// The installing user's two dialogs: which database servers to monitor, and each one's
// login data. The server list and the configuration belong to the caller.
//
//   CConfigureDbAgentsDialog dlg;
//   dlg.m_kind = kDbKindOracle;
//   dlg.m_servers = &list;
//   dlg.m_config = &config;
//   if (dlg.DoModal() == IDOK) WriteIncludeLists(config);
#pragma once

#include "framework/afxwin.h"
#include "registration/dbagexit/agentconfig.h"
#include "registration/dbagexit/dbserver.h"

// The login id and password used when the user leaves either field empty. One setting of
// the library: DBAGEXIT_DEFAULT_LOGIN in the environment, else the shipped value.
CString DefaultDbLogin();

constexpr const char* kDbAgentResourceModule = "dbagexit";

class CDbServerPropertiesDialog : public CDialog {
 public:
  enum { IDD = 202 };
  explicit CDbServerPropertiesDialog(CWnd* parent = nullptr) : CDialog(IDD, parent) {}

  CString m_errorLog, m_home, m_login, m_password, m_serverName, m_version;
  // Set by the caller when the stored password could not be unscrambled: the field starts
  // empty and, left empty, gives an empty m_password (keep the stored one).
  bool m_keepStoredPassword = false;

  BOOL OnInitDialog() override;
  void OnOK() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CConfigureDbAgentsDialog : public CDialog {
 public:
  enum { IDD = 201 };
  explicit CConfigureDbAgentsDialog(CWnd* parent = nullptr) : CDialog(IDD, parent) {}

  int m_kind = 0;
  CDbServerList* m_servers = nullptr;
  CDbAgentConfig* m_config = nullptr;
  CButton m_removeButton, m_newButton, m_addButton, m_editButton;
  CListBox m_monitoredList, m_availableList;
  CString m_availableText, m_monitoredText;

  BOOL OnInitDialog() override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnAdd();
  void OnRemove();
  void OnNew();
  void OnEdit();
  void OnAvailableFocus();
  void OnMonitoredFocus();
  DECLARE_MESSAGE_MAP()

 private:
  bool HasServersOfKind() const;
  int FocusedMonitoredLine() const;
};
