// The SOAP server hubs editor: a tree of the hubs the management server's SOAP server may
// reach, each with its description and the users who may query or update through it; and
// the dialog that describes one new hub. OK writes the hubs file, Cancel writes nothing.
//
//   CSoapHubsDialog editor(view);            // the view finds the management server
//   if (editor.DoModal() == IDOK) ...        // yjpxhubs.xml rewritten, its backup kept
#pragma once

#include "framework/afxwin.h"
#include "svcdesk/servers/soap_hubs_file.h"

class CServiceConfigObject;

constexpr UINT IDS_HUB_REPLACE = 33041;
constexpr UINT IDS_HUBS_CANNOT_CREATE_DIR = 33042;
constexpr UINT IDS_HUBS_CANNOT_CREATE_FILE = 33043;
constexpr UINT IDS_HUB_SELECT_FOR_USER = 33044;
constexpr UINT IDS_HUB_NO_USER_NAME = 33045;
constexpr UINT IDS_HUB_NO_ACCESS = 33046;
constexpr UINT IDS_HUB_NO_TRANSPORT = 33047;
constexpr UINT IDS_HUB_NO_ALIAS = 33048;
constexpr UINT IDS_HUB_NO_HOST = 33049;
constexpr UINT IDS_HUB_BAD_PORT = 33050;
constexpr UINT IDS_HUB_NO_NETWORK_ID = 33051;
constexpr UINT IDS_HUB_NO_LU_NAME = 33052;
constexpr UINT IDS_HUB_NO_LOG_MODE = 33053;
constexpr UINT IDS_HUB_NO_TP_NAME = 33054;
constexpr UINT ID_HUB_DELETE_ITEM = 32722;
constexpr UINT IDR_HUB_POPUP = 199;

// Kinds of the tree's items, kept in their item data.
enum HubItemKind : int {
  kHubRoot = -1, kHubItem = -2, kHubProtocol = -3, kHubAlias = -4, kHubServiceName = -5, kHubAccess = -6,
  kHubQuery = -7, kHubUpdate = -8, kHubQueryUser = -9, kHubUpdateUser = -10, kHubNetworkId = -11,
  kHubLogicalUnit = -12, kHubLogMode = -13, kHubTpName = -14,
};

class CSoapHubsDialog : public CDialog {
 public:
  enum { IDD = 197 };
  explicit CSoapHubsDialog(CWnd* view, CWnd* parent = nullptr);

  int ReadHubsFile(const CString& path);
  void WriteHubsFile();
  BOOL AddHubToTree();
  HTREEITEM InsertHubItem(const CString& hubText);
  BOOL AddAccessItems(HTREEITEM item);
  HTREEITEM FindChildItem(HTREEITEM item, const CString& text);
  void ReadHubFromTree(HTREEITEM hub);

  const CString& GetFilePath() const { return m_strFilePath; }
  CTreeCtrl& Tree() { return m_tree; }

  CString m_strUserName;
  int m_nAccess = -1;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override { WriteHubsFile(); }
  // The management server of the view's list (the first row that is one), or none.
  virtual CServiceConfigObject* FindHsvComponent();

  void OnAddHub();
  void OnAddUser();
  void OnRClickTree(NMHDR* header, LRESULT* result);
  void OnKeyDownTree(NMHDR* header, LRESULT* result);
  void OnDeleteItem();
  void OnDeleteItemButton() { OnDeleteItem(); }
  void OnClearTree();
  DECLARE_MESSAGE_MAP()

 private:
  HTREEITEM AddItem(const CString& text, int kind, HTREEITEM parent, HTREEITEM after = TVI_LAST);
  int Kind(HTREEITEM item) const { return int(intptr_t(m_tree.GetItemData(item))); }

  CWnd* m_pView;
  CString m_strServerType = "Remote";
  CString m_strServerName;
  CString m_strHtmlFolder, m_strFilePath;
  SoapHub m_hub;
  HTREEITEM m_hRoot = nullptr;
  CTreeCtrl m_tree;
};

class CHubSpecDialog : public CDialog {
 public:
  enum { IDD = 200 };
  CHubSpecDialog(const CString& serverType, const CString& serverName, CWnd* parent = nullptr);

  int m_nProtocol = 0;
  CString m_strProtocol, m_strAlias, m_strHostName, m_strPort, m_strNetworkId, m_strLuName;
  CString m_strLogMode = "VRXVXDCS";
  int m_nTpName = 0;
  CString m_strTpName;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnSelchangeProtocol();
  void OnChangeHostName();
  void EnableIpControls(BOOL on);
  void EnableSnaControls(BOOL on);

 private:
  void Fail(UINT message, int focusId);
  CString m_strShortServerName;
};
