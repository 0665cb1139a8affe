// The portal server's connection to its hub management server: the protocol choices
// (firewall, address translation, protocols 1 to 3), then the hub's address for each chosen
// protocol. In reconfigure mode a change of hub runs the portal server's reconfigure.bat,
// which saves the portal server's own customisation before the switch.
//
//   CConnectionSettings s;
//   s.LoadVpqServerDefaults();
//   CVpqsProtocolsDialog dlg(title, view, component, &s, TRUE, FALSE);
//   if (dlg.DoModal() == IDOK && component->Configure(s, FALSE, FALSE, FALSE))
//     s.SaveVpqServerDefaults();
//
// Both dialogs write into the caller's record as the user goes; Cancel does not undo.
#pragma once

#include "framework/afxwin.h"
#include "svcdesk/components/connection_settings.h"
#include "svcdesk/components/dialogs/primary_server_dialog.h"
#include "svcdesk/components/dialogs/protocol_choice_dialog.h"

class CServiceConfigObject;

constexpr UINT IDS_VPQS_CONFIG_TITLE = 0x813c;
constexpr UINT IDS_VPQS_SAVE_BEFORE_SWITCH = 0x810e;
constexpr UINT IDS_VPQS_RECONFIGURED = 0x810f;
constexpr UINT IDS_VPQS_CUSTOM_DATA_LOST = 0x8110;

class CVpqsProtocolsDialog : public CProtocolChoiceDialog {
 public:
  enum { IDD = 186 };
  CVpqsProtocolsDialog(const CString& title, CView* view, CServiceConfigObject* component,
                       CConnectionSettings* settings, BOOL partitionFileOffered, BOOL reconfigure,
                       CWnd* parent = nullptr);
  ~CVpqsProtocolsDialog() override;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  void ApplyRules() override;

  CString m_strTitle;
  CView* m_pView;
  CServiceConfigObject* m_pComponent;
  CConnectionSettings* m_pSettings;
  BOOL m_bPartitionFileOffered;
  BOOL m_bReconfigure;
  CConnectionSettings m_previous;
};

class CVpqsHsvConnectionDialog : public CPrimaryServerDialog {
 public:
  enum { IDD = 187 };
  CVpqsHsvConnectionDialog(CView* view, CServiceConfigObject* component, CConnectionSettings* settings,
                           const CConnectionSettings* previous, const CString& title, BOOL partitionFileOffered,
                           BOOL reconfigure, CWnd* parent = nullptr);
  ~CVpqsHsvConnectionDialog() override;

  // The server switch of reconfigure mode; FALSE when the hub stayed the same.
  BOOL ChangeOfServer();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnPortPoolInfo() override;
  void OnModifyPartitionFile() override;

 private:
  CString PortalServerDirectory() const;

  CView* m_pView;
  CServiceConfigObject* m_pComponent;
  const CConnectionSettings* m_pPrevious;
  BOOL m_bPartitionFileOffered;
  BOOL m_bReconfigure;
};

// A text that may stand as a host name or address on a command line: 1 to 255 letters,
// digits, ".", "-", "_" or ":", not beginning with "-".
BOOL IsCheckedHostText(const CString& host);
// The first entry of a port list when it is a port of 1 to 65535, else "".
CString FirstCheckedPort(const CString& ports);
