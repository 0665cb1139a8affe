// The portal server's interface definitions: the ways in through a firewall, a proxy or one
// of several network cards, each with a name, host, port and optional proxy, kept as
// YPL_INTERFACE keys in the portal server's environment file, with the browser addresses
// of each; and the dialog that defines one interface.
//
//   CVpqsInterfacesDialog dlg(portalServer);   // the YPL component
//   dlg.DoModal();                             // OK (or the close box) rewrites the keys
#pragma once

#include "framework/afxwin.h"

class CAgentObject;
class CServiceConfigObject;

constexpr UINT IDS_VPQS_DEFAULT_NOT_DELETED = 0x8100;
constexpr UINT IDS_VPQS_ALL_THROUGH_PROXY = 0x8101;
constexpr UINT IDS_VPQS_NAME_BLANK = 0x812e;
constexpr UINT IDS_VPQS_NAME_BLANKS_COMMAS = 0x812f;
constexpr UINT IDS_VPQS_HOST_PORT_UNIQUE = 0x8130;
constexpr UINT IDS_VPQS_PORT_FOR_PROXY = 0x8131;
constexpr UINT IDS_VPQS_INTERFACES_NOT_WRITTEN = 0x8132;

// The name of the default interface, always defined, and its port.
constexpr const char* kDefaultInterfaceName = "vpqs";
constexpr const char* kDefaultInterfacePort = "15001";
constexpr const char* kInterfaceKeyPrefix = "YPL_INTERFACE";

class CVpqsInterfaceEditDialog : public CDialog {
 public:
  enum { IDD = 214 };
  // `hostsAndPorts`: "HOST:port" of the other interfaces to their names.
  explicit CVpqsInterfaceEditDialog(const CMapStringToString& hostsAndPorts, CWnd* parent = nullptr);

  CString m_strName, m_strHost, m_strPort, m_strProxyHost, m_strProxyPort;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;

 private:
  const CMapStringToString& m_hostsAndPorts;
};

class CVpqsInterfacesDialog : public CDialog {
 public:
  enum { IDD = 213 };
  enum Column { kName, kHost, kPort, kProxyHost, kProxyPort, kUrl1, kUrl2, kColumnCount };
  explicit CVpqsInterfacesDialog(CServiceConfigObject* component, CWnd* parent = nullptr);

  CListCtrl& List() { return m_list; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnClose() { OnOK(); }
  void OnAdd();
  void OnEdit();
  void OnDelete();
  void OnCopyUrl1() { CopyUrl(kUrl1); }
  void OnCopyUrl2() { CopyUrl(kUrl2); }
  void OnLaunchUrl1() { LaunchUrl(kUrl1); }
  void OnLaunchUrl2() { LaunchUrl(kUrl2); }
  DECLARE_MESSAGE_MAP()

 private:
  int InsertRow(int at, const CString texts[5]);
  void SetRowUrls(int row);
  void BuildHostPortMap(CMapStringToString& map, int except);
  void CopyUrl(int column);
  void LaunchUrl(int column);
  int Selected() const;

  CAgentObject* m_pComponent;
  CListBox m_help;
  CListCtrl m_list;
};
