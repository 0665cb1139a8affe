// The configuration dialog of the portal's browser client: the launch page, the launch
// URL, the portal server port (older releases), the HTTP proxy of the browser view and the
// optional applet parameters; it shows the jars the page loads. OK writes the page's
// applet parameters and cache lines and the client's template.
//
//   CBrowserClientDialog dlg(&client, parent);
//   if (dlg.DoModal() == IDOK) client.SetHtmlPage(dlg.GetPagePath());
#pragma once

#include "framework/afxwin.h"
#include "framework/collections.h"
#include "svcdesk/components/client_dialogs/list_rows.h"

class CClientObject;
class CBRWHTMLObj;

class CBrowserClientDialog : public CDialog {
 public:
  enum { IDD = 161 };
  enum : int {
    IDC_PAGE = 1101, IDC_BROWSE = 1102, IDC_LAUNCH_URL = 1103, IDC_SERVER_GROUP = 1104, IDC_HOST_LABEL = 1105,
    IDC_HOST = 1106, IDC_PORT_LABEL = 1107, IDC_PORT = 1108, IDC_PROXY = 1109, IDC_PROXY_HOST_LABEL = 1110,
    IDC_PROXY_HOST = 1111, IDC_PROXY_PORT_LABEL = 1112, IDC_PROXY_PORT = 1113, IDC_JAR_LIST = 1115,
    IDC_PARM_LIST = 1116,
  };

  CBrowserClientDialog(CClientObject* client, CWnd* parent = nullptr);
  ~CBrowserClientDialog() override;

  CString GetPagePath() const { return m_strPagePath; }
  CString GetLaunchUrl() const { return m_strLaunchUrl; }

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnProxyClicked();
  void OnEditParm(NMHDR*, LRESULT*);
  void OnBrowse();
  void OnPageChange();
  DECLARE_MESSAGE_MAP()

 private:
  void LoadFromClient(BOOL withFileParameters);
  void EnableProxy(BOOL enable);
  void FillParmList();
  void FillJarList();
  void ReloadPage(const CString& path);
  void ReleasePageInUse();

  CClientObject* m_pClient;
  CBRWHTMLObj* m_pPageInUse = nullptr;
  CStringArray m_fileNames, m_fileDefaults, m_fileDescriptions;
  CStringArray m_pageNames, m_pageValues;

  CString m_strPagePath;
  CString m_strLaunchUrl;
  CString m_strHost;
  int m_nPort = 0;
  BOOL m_bProxy = FALSE;
  CString m_strProxyHost;
  int m_nProxyPort = 0;
};
