// Configure Application Instance: the portal server connection, the HTTP proxy and the
// Java parameters of a Java application (or application instance), with the jars of its
// install folder. The caller's property lists change on OK only; the jar lists are filled
// then.
//
//   CAppInstanceDialog dlg("", "Sales", parmNames, parmDefaults, parmDescriptions, names,
//                          values, jarsToAdd, jarsToRemove, app.GetReleaseNumber(), &app);
//   if (dlg.DoModal() == IDOK) app.WriteJavaSwitches(switches, names, values, jarsToAdd, jarsToRemove);
#pragma once

#include "framework/afxwin.h"
#include "framework/collections.h"
#include "svcdesk/components/client_dialogs/list_rows.h"

class CJavaAppObject;

constexpr UINT IDS_INVALID_SERVER_HOST = 32945;
constexpr UINT IDS_INVALID_SERVER_PORT = 32946;
constexpr UINT IDS_INVALID_PROXY_HOST = 32947;
constexpr UINT IDS_INVALID_PROXY_PORT = 32948;

class CAppInstanceDialog : public CDialog {
 public:
  enum { IDD = 163 };
  enum : int {
    IDC_INSTANCE_LABEL = 1301, IDC_INSTANCE = 1302, IDC_SERVER_GROUP = 1303, IDC_HOST_LABEL = 1304, IDC_HOST = 1305,
    IDC_PORT_LABEL = 1306, IDC_PORT = 1307, IDC_PROXY = 1308, IDC_PROXY_HOST_LABEL = 1309, IDC_PROXY_HOST = 1310,
    IDC_PROXY_PORT_LABEL = 1311, IDC_PROXY_PORT = 1312, IDC_JAR_LIST = 1314, IDC_PARM_LIST = 1316,
  };

  CAppInstanceDialog(const CString& caption, const CString& instanceName, const CStringArray& parmNames,
                     const CStringArray& parmDefaults, const CStringArray& parmDescriptions, CStringArray& names,
                     CStringArray& values, CStringArray& jarsToAdd, CStringArray& jarsToRemove, int release,
                     CJavaAppObject* app, CWnd* parent = nullptr);

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnProxyClicked();
  void OnParmDoubleClick(NMHDR*, LRESULT*) { EditParm(); }
  DECLARE_MESSAGE_MAP()

 public:
  void FillParmList();
  void FillJarList();
  void EnableProxyFields(BOOL enable);
  void EditParm();

 private:
  CString PropertyValue(const CString& name) const;
  INT_PTR PropertyIndex(const CString& name) const;
  CString ParameterDefault(const CString& name) const;
  INT_PTR ParameterIndex(const CString& name) const;
  void SetProperty(const CString& name, const CString& value, bool appendWhenAbsent);
  void RemoveProperty(const CString& name);

  CString m_strCaption;
  const CStringArray& m_parmNames;
  const CStringArray& m_parmDefaults;
  const CStringArray& m_parmDescriptions;
  CStringArray& m_names;
  CStringArray& m_values;
  CStringArray& m_jarsToAdd;
  CStringArray& m_jarsToRemove;
  int m_nRelease;
  CJavaAppObject* m_pApp;

  CString m_strHost;
  int m_nPort = 0;
  BOOL m_bProxy = FALSE;
  CString m_strProxyHost;
  CString m_strInstance;
  int m_nProxyPort = 0;
};
