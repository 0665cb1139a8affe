/*
 * Edits the settings of a Java application instance, held as parallel name and value arrays that
 * the caller owns and that are bound here by reference. OnInitDialog reads host, port and proxy
 * from those properties and fills the parameter and jar lists. The property keys depend on whether
 * the release is below kLocalServerRelease. OnOK validates the fields, writes them and the in-use
 * parameter rows back into the properties, and appends each listed jar to the add or remove list.
 * All property and parameter lookups go through FindNoCase, matching names without regard to case.
 */
#include "svcdesk/components/client_dialogs/app_instance_dialog.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "svcdesk/components/client_dialogs/client_parameters.h"
#include "svcdesk/components/client_dialogs/list_rows.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/jar_file.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/components/string_lists.h"

namespace {

using D = CAppInstanceDialog;

// Used when the stored port is missing or parses as 0.
constexpr int kDefaultServerPort = 14000;
constexpr int kDefaultProxyPort = 80;
constexpr int kMaxPort = 65535;

// Registers the four error strings and the control layout of the dialog under "svcdesk".
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_INVALID_SERVER_HOST, "Invalid server host name specified"},
     {IDS_INVALID_SERVER_PORT, "Enter a port number between 1 and 65535 inclusive"},
     {IDS_INVALID_PROXY_HOST, "Invalid HTTP Proxy Server host name specified"},
     {IDS_INVALID_PROXY_PORT, "Enter a proxy port number between 1 and 65535 inclusive"}},
    {{D::IDD, "Configure Application Instance", {
          {vx::Ctl::Static, D::IDC_INSTANCE_LABEL, "Instance name:"},
          {vx::Ctl::Edit, D::IDC_INSTANCE, "", ES_READONLY | ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::GroupBox, D::IDC_SERVER_GROUP, "VPQ Server:", 0, 4},
          {vx::Ctl::Static, D::IDC_HOST_LABEL, "Host:"},
          {vx::Ctl::Edit, D::IDC_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, D::IDC_PORT_LABEL, "Port:"},
          {vx::Ctl::Edit, D::IDC_PORT, "", 0, 0, nullptr, 8},
          {vx::Ctl::CheckBox, D::IDC_PROXY, "Enable HTTP Proxy Server"},
          {vx::Ctl::Static, D::IDC_PROXY_HOST_LABEL, "PS Host:"},
          {vx::Ctl::Edit, D::IDC_PROXY_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, D::IDC_PROXY_PORT_LABEL, "PS Port:"},
          {vx::Ctl::Edit, D::IDC_PROXY_PORT, "", 0, 0, nullptr, 8},
          {vx::Ctl::Static, IDC_STATIC, "Loaded .jar files:"},
          {vx::Ctl::ListCtrl, D::IDC_JAR_LIST, "", LVS_REPORT | WS_DISABLED, 0, nullptr, 60},
          {vx::Ctl::Static, IDC_STATIC, "Parms: Double click on parm name to edit value"},
          {vx::Ctl::ListCtrl, D::IDC_PARM_LIST, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, nullptr, 100},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

// Ticking the proxy box re-enables the proxy fields; double-clicking a parameter row opens its
// editor.
BEGIN_MESSAGE_MAP(CAppInstanceDialog, CDialog)
  ON_BN_CLICKED(IDC_PROXY, OnProxyClicked)
  ON_NOTIFY(NM_DBLCLK, IDC_PARM_LIST, OnParmDoubleClick)
END_MESSAGE_MAP()

CAppInstanceDialog::CAppInstanceDialog(const CString& caption, const CString& instanceName,
                                       const CStringArray& parmNames, const CStringArray& parmDefaults,
                                       const CStringArray& parmDescriptions, CStringArray& names, CStringArray& values,
                                       CStringArray& jarsToAdd, CStringArray& jarsToRemove, int release,
                                       CJavaAppObject* app, CWnd* parent)
    : CDialog(IDD, parent),
      m_strCaption(caption),
      m_parmNames(parmNames),
      m_parmDefaults(parmDefaults),
      m_parmDescriptions(parmDescriptions),
      m_names(names),
      m_values(values),
      m_jarsToAdd(jarsToAdd),
      m_jarsToRemove(jarsToRemove),
      m_nRelease(release),
      m_pApp(app),
      m_strInstance(instanceName) {
  // Keeps m_values as long as m_names, so an index from PropertyIndex is always valid in both
  // arrays; extra values are dropped.
  m_values.SetSize(m_names.GetSize());
}

// An absent property and an empty value both give an empty string.
CString CAppInstanceDialog::PropertyValue(const CString& name) const {
  INT_PTR i = PropertyIndex(name);
  return i >= 0 ? m_values[i] : CString();
}
INT_PTR CAppInstanceDialog::PropertyIndex(const CString& name) const { return FindNoCase(m_names, name); }
CString CAppInstanceDialog::ParameterDefault(const CString& name) const {
  INT_PTR i = ParameterIndex(name);
  // The defaults array may be shorter than the parameter names, so the index is checked against
  // it.
  return i >= 0 && i < m_parmDefaults.GetSize() ? m_parmDefaults[i] : CString();
}
INT_PTR CAppInstanceDialog::ParameterIndex(const CString& name) const { return FindNoCase(m_parmNames, name); }

// With appendWhenAbsent false, only an existing property is updated. An instance without an
// ORBagentAddr entry keeps lacking it after OK.
void CAppInstanceDialog::SetProperty(const CString& name, const CString& value, bool appendWhenAbsent) {
  INT_PTR i = PropertyIndex(name);
  if (i >= 0) {
    m_values[i] = value;
  } else if (appendWhenAbsent) {
    m_names.Add(name);
    m_values.Add(value);
  }
}

// Removes the same index from both arrays to keep them parallel; an absent name does nothing.
void CAppInstanceDialog::RemoveProperty(const CString& name) {
  INT_PTR i = PropertyIndex(name);
  if (i < 0) return;
  m_names.RemoveAt(i);
  m_values.RemoveAt(i);
}

void CAppInstanceDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_INSTANCE, m_strInstance);
  DDX_Text(pDX, IDC_HOST, m_strHost);
  // On save, DDX_Text for an int rejects non-numeric text, and then UpdateData(TRUE) fails.
  DDX_Text(pDX, IDC_PORT, m_nPort);
  DDX_Check(pDX, IDC_PROXY, m_bProxy);
  DDX_Text(pDX, IDC_PROXY_HOST, m_strProxyHost);
  DDX_Text(pDX, IDC_PROXY_PORT, m_nProxyPort);
}

BOOL CAppInstanceDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_strCaption.IsEmpty()) SetWindowText(m_strCaption);
  // No instance name: the read-only name field and its label are hidden.
  if (m_strInstance.IsEmpty()) {
    GetDlgItem(IDC_INSTANCE)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_INSTANCE_LABEL)->ShowWindow(SW_HIDE);
  }
  // Older releases take host and port from the ORBagent keys; atoi gives 0 for "" or "abc", which
  // becomes 14000. Newer releases prefer vpq.http.url.host, fall back to ORBagentAddr, and hide
  // the port.
  if (m_nRelease < kLocalServerRelease) {
    m_strHost = PropertyValue("ORBagentAddr");
    m_nPort = std::atoi(PropertyValue("ORBagentPort").GetString());
    if (m_nPort == 0) m_nPort = kDefaultServerPort;
  } else {
    m_strHost = PropertyValue("vpq.http.url.host");
    if (m_strHost.IsEmpty()) m_strHost = PropertyValue("ORBagentAddr");
    GetDlgItem(IDC_PORT)->ShowWindow(SW_HIDE);
    GetDlgItem(IDC_PORT_LABEL)->ShowWindow(SW_HIDE);
  }
  m_strProxyHost = PropertyValue("http.proxyHost");
  m_nProxyPort = std::atoi(PropertyValue("http.proxyPort").GetString());
  if (m_nProxyPort == 0) m_nProxyPort = kDefaultProxyPort;
  // Pushes the loaded values into the controls first. EnableProxyFields then sets the checkbox and
  // m_bProxy from whether a proxy host is stored.
  UpdateData(FALSE);
  EnableProxyFields(!m_strProxyHost.IsEmpty());

  auto* parms = static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST));
  InsertParameterColumns(*parms);
  auto* jars = static_cast<CListCtrl*>(GetDlgItem(IDC_JAR_LIST));
  jars->InsertColumn(0, "Name", LVCFMT_LEFT, 75);
  // The Version column exists only for newer releases, so Desc lands at column 2 there and column
  // 1 otherwise.
  if (m_nRelease >= kLocalServerRelease) jars->InsertColumn(1, "Version", LVCFMT_LEFT, 70);
  jars->InsertColumn(jars->GetColumnCount(), "Desc", LVCFMT_LEFT, 250);
  FillParmList();
  FillJarList();
  return TRUE;
}

void CAppInstanceDialog::EnableProxyFields(BOOL enable) {
  for (int id : {int(IDC_PROXY_HOST), int(IDC_PROXY_PORT), int(IDC_PROXY_HOST_LABEL), int(IDC_PROXY_PORT_LABEL)})
    GetDlgItem(id)->EnableWindow(enable);
  // Kept in step with the checkbox here, because DDX reads the checkbox only on OK.
  m_bProxy = enable;
  static_cast<CButton*>(GetDlgItem(IDC_PROXY))->SetCheck(enable ? 1 : 0);
}

void CAppInstanceDialog::OnProxyClicked() {
  EnableProxyFields(static_cast<CButton*>(GetDlgItem(IDC_PROXY))->GetCheck() == 1);
}

void CAppInstanceDialog::FillParmList() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST));
  list->DeleteAllItems();
  for (INT_PTR i = 0; i < m_parmNames.GetSize(); ++i) {
    const CString& name = m_parmNames[i];
    // Description i belongs to parameter i and is empty when that array is shorter.
    if (IsOwnFieldParameter(name)) continue;
    AddParameterRow(*list, name, PropertyValue(name), ParameterDefault(name),
                    i < m_parmDescriptions.GetSize() ? m_parmDescriptions[i] : CString());
  }
}

void CAppInstanceDialog::FillJarList() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_JAR_LIST));
  list->DeleteAllItems();
  // Without an application object the jar list stays empty.
  if (!m_pApp) return;
  CString folder = m_pApp->GetInstallDir();
  CStringArray infFiles, jarTitles;
  if (!ListFolderFiles(0, folder, infFiles, "*.inf")) return;
  std::vector<std::unique_ptr<CJarFile>> descriptors;
  for (const CString& inf : infFiles) descriptors.push_back(std::make_unique<CJarFile>(inf));
  // A jar is listed only if an .inf descriptor names it, matched without regard to case. Each
  // listed jar starts checked and is inserted in sorted position.
  ListFolderFiles(2, folder, jarTitles, "*.jar");
  for (const auto& jar : descriptors) {
    INT_PTR t = FindNoCase(jarTitles, jar->GetName());
    if (t < 0) continue;
    int row = InsertSortedRow(*list, jarTitles[t]);
    SetJarRowTexts(*list, row, *jar, m_nRelease);
    SetListCheck(*list, row, TRUE);
  }
}

void CAppInstanceDialog::EditParm() {
  EditParameterRow(*static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST)), CString(), m_parmNames, this);
}

void CAppInstanceDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  // A refusal shows the message and focuses the offending field; the dialog stays open.
  auto refuse = [&](UINT message, UINT icon, int focus) {
    AfxMessageBox(message, icon);
    GotoDlgCtrl(GetDlgItem(focus));
  };
  if (m_strHost.IsEmpty()) return refuse(IDS_INVALID_SERVER_HOST, MB_ICONINFORMATION, IDC_HOST);
  SetProperty(m_nRelease < kLocalServerRelease ? "ORBagentAddr" : "vpq.http.url.host", m_strHost, false);
  if (m_nRelease < kLocalServerRelease) {
    // The port is checked only for older releases, since newer ones hide the field.
    if (m_nPort < 1 || m_nPort > kMaxPort) return refuse(IDS_INVALID_SERVER_PORT, MB_ICONEXCLAMATION, IDC_PORT);
    SetProperty("ORBagentPort", PortText(m_nPort), false);
  }
  if (m_bProxy) {
    if (m_strProxyHost.IsEmpty()) return refuse(IDS_INVALID_PROXY_HOST, MB_ICONINFORMATION, IDC_PROXY_HOST);
    SetProperty("http.proxyHost", m_strProxyHost, true);
    if (m_nProxyPort < 1 || m_nProxyPort > kMaxPort)
      return refuse(IDS_INVALID_PROXY_PORT, MB_ICONEXCLAMATION, IDC_PROXY_PORT);
    SetProperty("http.proxyPort", PortText(m_nProxyPort), true);
  } else {
    // With the proxy off, both proxy keys are removed rather than left empty.
    m_strProxyHost.Empty();
    RemoveProperty("http.proxyHost");
    RemoveProperty("http.proxyPort");
  }
  auto* parms = static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST));
  // First pass removes every parameter whose row lacks "*" in the in-use column. Second pass
  // writes each "*" row's value, appending the property when absent.
  for (int row = 0; row < parms->GetItemCount(); ++row)
    if (parms->GetItemText(row, kParmColInUse) != "*") RemoveProperty(parms->GetItemText(row, kParmColName));
  for (int row = 0; row < parms->GetItemCount(); ++row)
    if (parms->GetItemText(row, kParmColInUse) == "*")
      SetProperty(parms->GetItemText(row, kParmColName), parms->GetItemText(row, kParmColValue), true);
  auto* jars = static_cast<CListCtrl*>(GetDlgItem(IDC_JAR_LIST));
  for (int row = 0; row < jars->GetItemCount(); ++row)
    (GetListCheck(*jars, row) ? m_jarsToAdd : m_jarsToRemove).Add(jars->GetItemText(row, 0));
  // Ends the dialog directly, since UpdateData(TRUE) has already run above.
  EndDialog(IDOK);
}
