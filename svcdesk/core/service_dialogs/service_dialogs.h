// The service start-up, start-up parameter, network-adapter and reboot dialogs.
#pragma once

#include "framework/afxwin.h"

// The masked text that stands for an unchanged password of a user account.
constexpr const char* kPlaceholderPassword = "314parsec271";

// String ids whose text the .cpp registers, declared here so other code can load them by id.
constexpr UINT IDS_MULTI_SELECT = 33131;
constexpr UINT IDS_STARTUP_FOR = 33135;

// Results are read from the public fields after DoModal returns IDOK.
class CServiceStartupDialog : public CDialog {
 public:
  enum { IDD = 107 };
  CServiceStartupDialog(int startType, BOOL showLogOn, BOOL interact, CString captionSuffix, CString account,
                        CWnd* parent = nullptr);

  CEdit m_editPassword;
  CEdit m_editAccount;
  CButton m_groupLogOn;
  CStatic m_staticPassword;
  CButton m_checkInteract;
  CButton m_radioAutomatic, m_radioManual, m_radioDisabled;
  CButton m_radioSystem, m_radioThisAccount;
  // m_bInteract, m_strAccount and m_strPassword are the DDX-bound values.
  BOOL m_bInteract;
  CString m_strAccount;
  CString m_strPassword;
  // Accepts any int going in; a value outside 2, 3 and 4 selects no radio.
  int m_nStartType;  // in: current; out: 2, 3, 4, or -1 when no radio is checked
  CString m_strAccountOut;
  CString m_strPasswordOut;
  CString m_strCaptionSuffix;
  BOOL m_bShowLogOn;
  // The constructor's account, which the This Account radio restores.
  CString m_strInitialAccount;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnSystemAccount();
  void OnThisAccount();
  void HideLogOnPart();
  DECLARE_MESSAGE_MAP()
};

// Set m_strParms before DoModal to prefill the edit, and read it back trimmed afterwards.
class CStartupParmsDialog : public CDialog {
 public:
  enum { IDD = 138 };
  explicit CStartupParmsDialog(CString title, CWnd* parent = nullptr);
  CString m_strParms;
  CString m_strTitle;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// m_dwPlatform is fixed in the constructor and picks the store used by the three accessors.
class CNetworkAdapterDialog : public CDialog {
 public:
  enum { IDD = 142 };
  explicit CNetworkAdapterDialog(CWnd* parent = nullptr);
  CEdit m_editName;
  CButton m_buttonRemove;
  CString m_strName;
  DWORD m_dwPlatform;  // 1 Windows 9x, 2 NT family

  // The host-name setting, kept where the platform family keeps it.
  CString ReadHostName() const;
  // Both return FALSE on failure. On the NT family, RemoveHostName also sets the last error.
  BOOL WriteHostName(const CString& name) const;
  BOOL RemoveHostName() const;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnRemove();
  DECLARE_MESSAGE_MAP()
};

class CRebootDialog : public CDialog {
 public:
  enum { IDD = 147 };
  explicit CRebootDialog(CWnd* parent = nullptr);
  // Only the pointer is kept, so the array must outlive DoModal.
  void SetHints(const CStringArray* hints) { m_pHints = hints; }
  const CStringArray* m_pHints = nullptr;
  CListBox m_list;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};
