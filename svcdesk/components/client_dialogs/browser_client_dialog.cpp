/*
 * Runs the modal dialog that configures a CClientObject's browser client. OnInitDialog fills the
 * page combo from the client's HTML pages, then loads host, ports, proxy and parameters from the
 * client and from the page object in use. Choosing or browsing to another page swaps that page
 * object through ReloadPage, which rebuilds both lists but keeps the file parameters read at
 * start. OK validates host, proxy host and launch URL in that order, then gathers the port, proxy
 * and in-use rows into name/value arrays. It stores them and the jar check states on the page
 * object, writes the page and records the chosen page on the client.
 */
#include "svcdesk/components/client_dialogs/browser_client_dialog.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/file.h"
#include "svcdesk/components/brw_html_obj.h"
#include "svcdesk/components/client_dialogs/client_parameters.h"
#include "svcdesk/components/client_dialogs/list_rows.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/string_lists.h"
#include "svcdesk/core/dialog_items.h"

namespace {

using D = CBrowserClientDialog;

// Used when the client's stored port text gives 0 under atoi, which covers empty text, text that
// is not a number and a literal 0.
constexpr int kDefaultServerPort = 14000;
// Same rule for the proxy port: a stored "0" or "" shows 80.
constexpr int kDefaultProxyPort = 80;
constexpr const char* kInvalidHost = "Invalid host name specified";
constexpr const char* kInvalidProxyHost = "Invalid HTTP Proxy Server host name specified";
constexpr const char* kEnterLaunchUrl = "Please enter a launch URL";
// Appended to the chosen path in OnBrowse's message.
constexpr const char* kNotAPage = " is not a valid VarnixNet Portal Browser html file";
constexpr const char* kParmEditCaption = "Edit VarnixNet Portal Browser Parm";
// Label and pattern pairs separated by pipes and ended by a double pipe, the form CFileDialog
// expects.
constexpr const char* kPageFilter = "HTML files (*.html)|*.html|All files (*.*)|*.*||";

// LoadFromClient and EnableProxy look up controls by these IDs and skip any that GetDlgItem cannot
// find. The jar list is created disabled, so its check states can only be set by FillJarList. The
// launch URL edit is read-only.
const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{D::IDD, "Configure VarnixNet Portal Browser", {
          {vx::Ctl::Static, IDC_STATIC, "HTML Path:"},
          {vx::Ctl::ComboBox, D::IDC_PAGE, "", 0, 0, nullptr, 50},
          {vx::Ctl::PushButton, D::IDC_BROWSE, "..."},
          {vx::Ctl::Static, IDC_STATIC, "Launch URL:"},
          {vx::Ctl::Edit, D::IDC_LAUNCH_URL, "", ES_READONLY | ES_AUTOHSCROLL, 0, nullptr, 50},
          {vx::Ctl::GroupBox, D::IDC_SERVER_GROUP, "VPQ Server:", 0, 4},
          {vx::Ctl::Static, D::IDC_HOST_LABEL, "Host:"},
          {vx::Ctl::Edit, D::IDC_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, D::IDC_PORT_LABEL, "Port:"},
          {vx::Ctl::Edit, D::IDC_PORT, "", ES_NUMBER, 0, nullptr, 8},
          {vx::Ctl::CheckBox, D::IDC_PROXY, "Enable HTTP Proxy Server for Browser View"},
          {vx::Ctl::Static, D::IDC_PROXY_HOST_LABEL, "PS Host:"},
          {vx::Ctl::Edit, D::IDC_PROXY_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, D::IDC_PROXY_PORT_LABEL, "PS Port:"},
          {vx::Ctl::Edit, D::IDC_PROXY_PORT, "", ES_NUMBER, 0, nullptr, 8},
          {vx::Ctl::Static, IDC_STATIC, "Loaded .jar files:"},
          {vx::Ctl::ListCtrl, D::IDC_JAR_LIST, "", LVS_REPORT | WS_DISABLED, 0, nullptr, 60},
          {vx::Ctl::ListCtrl, D::IDC_PARM_LIST, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, nullptr, 100},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// A page is accepted when any line contains "<PARAM NAME" (case-sensitive). A read error counts as
// not a page, and so does a file like "<HTML></HTML>" with no such line.
bool HoldsParamLine(const CString& path) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(path.str(), lines) != ERROR_SUCCESS) return false;
  for (const std::string& l : lines)
    if (l.find("<PARAM NAME") != std::string::npos) return true;
  return false;
}

}  // namespace

// Sends the proxy check box, a double click in the parameter list, the browse button and a new
// combo selection to their handlers.
BEGIN_MESSAGE_MAP(CBrowserClientDialog, CDialog)
  ON_BN_CLICKED(IDC_PROXY, OnProxyClicked)
  ON_NOTIFY(NM_DBLCLK, IDC_PARM_LIST, OnEditParm)
  ON_BN_CLICKED(IDC_BROWSE, OnBrowse)
  ON_CBN_SELCHANGE(IDC_PAGE, OnPageChange)
END_MESSAGE_MAP()

CBrowserClientDialog::CBrowserClientDialog(CClientObject* client, CWnd* parent) : CDialog(IDD, parent), m_pClient(client) {}

// Covers destruction without OnOK or OnCancel having run.
CBrowserClientDialog::~CBrowserClientDialog() { ReleasePageInUse(); }

// Deletes the page object only when ReloadPage allocated it; the client's own page object is left
// to the client. Nulling the pointer makes any later call, such as the destructor's after OnOK, do
// nothing.
void CBrowserClientDialog::ReleasePageInUse() {
  if (m_pPageInUse && m_pPageInUse != m_pClient->GetPageObject()) delete m_pPageInUse;
  m_pPageInUse = nullptr;
}

void CBrowserClientDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBString(pDX, IDC_PAGE, m_strPagePath);
  DDX_Text(pDX, IDC_LAUNCH_URL, m_strLaunchUrl);
  DDX_HostText(pDX, IDC_HOST, m_strHost);
  // With an int member, DDX_Text makes UpdateData(TRUE) fail on text that is not a number, so OnOK
  // stops before its own checks.
  DDX_Text(pDX, IDC_PORT, m_nPort);
  DDX_Check(pDX, IDC_PROXY, m_bProxy);
  DDX_HostText(pDX, IDC_PROXY_HOST, m_strProxyHost);
  DDX_Text(pDX, IDC_PROXY_PORT, m_nProxyPort);
}

BOOL CBrowserClientDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Starts with the client's own page object, which ReleasePageInUse never deletes.
  m_pPageInUse = m_pClient->GetPageObject();
  int release = m_pClient->GetReleaseNumber();

  auto* parms = static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST));
  InsertParameterColumns(*parms);
  auto* jars = static_cast<CListCtrl*>(GetDlgItem(IDC_JAR_LIST));
  jars->InsertColumn(0, "Name", LVCFMT_LEFT, 60);
  // The Version column exists only from kLocalServerRelease on, so Desc lands at index 1 or 2.
  // SetJarRowTexts follows the same rule.
  if (release >= kLocalServerRelease) jars->InsertColumn(1, "Version", LVCFMT_LEFT, 70);
  jars->InsertColumn(jars->GetColumnCount(), "Desc", LVCFMT_LEFT, 250);

  auto* pages = static_cast<CComboBox*>(GetDlgItem(IDC_PAGE));
  CStringArray list;
  m_pClient->GetHtmlPages(list);
  for (const CString& page : list) pages->AddString(page);
  // The first listed page is the current one. With no pages the path stays empty and nothing is
  // selected.
  m_strPagePath = list.IsEmpty() ? CString() : list[0];
  if (!list.IsEmpty()) pages->SetCurSel(0);

  // TRUE reads the file parameters (names, defaults, descriptions) here only. ReloadPage passes
  // FALSE, so these persist across page changes.
  LoadFromClient(TRUE);
  FillParmList();
  m_strLaunchUrl = m_pClient->GetLaunchUrl();
  FillJarList();
  // Pushes every member loaded above into the controls; it must follow LoadFromClient and the
  // launch URL.
  UpdateData(FALSE);
  return TRUE;
}

void CBrowserClientDialog::LoadFromClient(BOOL withFileParameters) {
  m_strHost = m_pClient->GetServerHost();
  // From kLocalServerRelease on, the server block is hidden and m_nPort keeps its value (0 at
  // first), and OnOK writes no ORBagentPort.
  if (m_pClient->GetReleaseNumber() >= kLocalServerRelease) {
    for (int id : {int(IDC_HOST), int(IDC_PORT), int(IDC_SERVER_GROUP), int(IDC_HOST_LABEL), int(IDC_PORT_LABEL)})
      if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
  } else {
    m_nPort = std::atoi(m_pClient->GetServerPort().GetString());
    if (m_nPort == 0) m_nPort = kDefaultServerPort;
  }
  m_strProxyHost = m_pClient->GetProxyHost();
  m_nProxyPort = std::atoi(m_pClient->GetProxyPort().GetString());
  if (m_nProxyPort == 0) m_nProxyPort = kDefaultProxyPort;
  // An empty stored proxy host starts with the proxy off. EnableProxy also sets m_bProxy and the
  // check box to match.
  EnableProxy(!m_strProxyHost.IsEmpty());
  // Without a page object the parameter arrays are left as they are.
  if (!m_pPageInUse) return;
  if (withFileParameters) m_pPageInUse->GetFileParameters(m_fileNames, m_fileDefaults, m_fileDescriptions);
  m_pPageInUse->GetPageParameters(m_pageNames, m_pageValues);
}

void CBrowserClientDialog::EnableProxy(BOOL enable) {
  for (int id : {int(IDC_PROXY_HOST), int(IDC_PROXY_PORT), int(IDC_PROXY_HOST_LABEL), int(IDC_PROXY_PORT_LABEL)})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
  CWnd* host = GetDlgItem(IDC_PROXY_HOST);
  // m_bProxy is taken from the host field's real state rather than from `enable`, so a missing
  // host control leaves the proxy off.
  m_bProxy = host && host->IsWindowEnabled();
  if (auto* box = static_cast<CButton*>(GetDlgItem(IDC_PROXY))) box->SetCheck(m_bProxy ? 1 : 0);
}

void CBrowserClientDialog::OnProxyClicked() {
  auto* box = static_cast<CButton*>(GetDlgItem(IDC_PROXY));
  // GetCheck returns 1 only when checked. A missing box turns the proxy fields off.
  EnableProxy(box && box->GetCheck() == 1);
}

void CBrowserClientDialog::FillParmList() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST));
  list->DeleteAllItems();
  // Rows follow the order of the file parameters, and own-field parameters are skipped. A page
  // value is matched by name without regard to case. With no match the value is empty, so
  // AddParameterRow shows the default and no "*". For example, vpq.autologon with page value N
  // shows "*" and N, while ynb.trace.level shows ERROR unmarked.
  for (INT_PTR i = 0; i < m_fileNames.GetSize(); ++i) {
    const CString& name = m_fileNames[i];
    if (IsOwnFieldParameter(name)) continue;
    // The bounds check covers m_pageValues being shorter than m_pageNames.
    INT_PTR at = FindNoCase(m_pageNames, name);
    CString value = at >= 0 && at < m_pageValues.GetSize() ? m_pageValues[at] : CString();
    AddParameterRow(*list, name, value, m_fileDefaults[i], m_fileDescriptions[i]);
  }
}

void CBrowserClientDialog::FillJarList() {
  auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_JAR_LIST));
  list->DeleteAllItems();
  if (!m_pPageInUse) return;
  int release = m_pClient->GetReleaseNumber();
  // InsertSortedRow puts rows in name order, so a row index need not equal the jar index. OnOK
  // matches them back by name.
  for (INT_PTR i = 0; i < m_pPageInUse->GetJarCount(); ++i) {
    CJarFile* jar = m_pPageInUse->GetJar(i);
    int row = InsertSortedRow(*list, jar->GetName());
    SetJarRowTexts(*list, row, *jar, release);
    // From kInfJarListRelease on, every jar starts checked. Before that, only the jar named
    // kKnownJarName is checked, and only when the page reports its known jar file.
    BOOL checked = release >= kInfJarListRelease ||
                   (jar->GetName().CompareNoCase(kKnownJarName) == 0 && m_pPageInUse->HasKnownJarFile());
    SetListCheck(*list, row, checked);
  }
}

void CBrowserClientDialog::OnEditParm(NMHDR*, LRESULT*) {
  // The edit is written back only when the row's name is among m_fileNames.
  EditParameterRow(*static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST)), kParmEditCaption, m_fileNames, this);
}

void CBrowserClientDialog::OnBrowse() {
  // Only existing files can be picked, and OFN_NOCHANGEDIR leaves the process's current directory
  // as it was.
  CFileDialog files(TRUE, "html", "*.html", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kPageFilter, this);
  if (files.DoModal() != IDOK) return;
  CString path = files.GetPathName();
  // A refused file leaves the combo, page path and lists untouched.
  if (!HoldsParamLine(path)) {
    AfxMessageBox(path + kNotAPage, MB_ICONEXCLAMATION);
    return;
  }
  auto* pages = static_cast<CComboBox*>(GetDlgItem(IDC_PAGE));
  // AddString returns the new item's index, which SetCurSel then selects.
  pages->SetCurSel(pages->AddString(path));
  m_strPagePath = path;
  ReloadPage(path);
}

void CBrowserClientDialog::OnPageChange() {
  auto* pages = static_cast<CComboBox*>(GetDlgItem(IDC_PAGE));
  int sel = pages->GetCurSel();
  // A negative index means nothing is selected.
  if (sel < 0) return;
  CString text;
  pages->GetLBText(sel, text);
  // Choosing the current page again (compared without case) keeps the loaded page object and any
  // edits in the lists.
  if (text.CompareNoCase(m_strPagePath) == 0) return;
  m_strPagePath = text;
  ReloadPage(text);
}

// Lists and page values are cleared before the old page object is released and replaced.
// LoadFromClient(FALSE) then reads only the new page's values, so the file parameters from
// OnInitDialog stay.
void CBrowserClientDialog::ReloadPage(const CString& path) {
  static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST))->DeleteAllItems();
  static_cast<CListCtrl*>(GetDlgItem(IDC_JAR_LIST))->DeleteAllItems();
  m_pageNames.RemoveAll();
  m_pageValues.RemoveAll();
  ReleasePageInUse();
  // From here on the dialog owns this object, and ReleasePageInUse deletes it.
  m_pPageInUse = new CBRWHTMLObj(m_pClient, path);
  // This also reloads host, ports and proxy from the client, so unsaved edits in those fields are
  // replaced.
  LoadFromClient(FALSE);
  FillParmList();
  FillJarList();
  UpdateData(FALSE);
}

void CBrowserClientDialog::OnOK() {
  // A failed exchange, such as a port that is not a number, keeps the dialog open.
  if (!UpdateData(TRUE)) return;
  // Shows the message and moves focus to the offending field. Through `return refuse(...)` it ends
  // OnOK with the dialog still open.
  auto refuse = [&](const char* message, int focus) {
    AfxMessageBox(message, MB_ICONINFORMATION);
    GotoDlgCtrl(GetDlgItem(focus));
  };
  // One message per click, in this order: host, then proxy host when the proxy is on, then launch
  // URL. The host is checked even when its field is hidden.
  if (m_strHost.IsEmpty()) return refuse(kInvalidHost, IDC_HOST);
  if (m_bProxy && m_strProxyHost.IsEmpty()) return refuse(kInvalidProxyHost, IDC_PROXY_HOST);
  if (m_strLaunchUrl.IsEmpty()) return refuse(kEnterLaunchUrl, IDC_LAUNCH_URL);

  CStringArray names, values;
  // Older releases keep the server port as the ORBagentPort parameter; newer releases write none.
  if (m_pClient->GetReleaseNumber() < kLocalServerRelease) {
    names.Add("ORBagentPort");
    values.Add(PortText(m_nPort));
  }
  // With the proxy off, neither proxy property is written.
  if (m_bProxy) {
    names.Add("http.proxyHost");
    values.Add(m_strProxyHost);
    names.Add("http.proxyPort");
    values.Add(PortText(m_nProxyPort));
  }
  auto* parms = static_cast<CListCtrl*>(GetDlgItem(IDC_PARM_LIST));
  // Only rows marked "*" are written, so a row whose mark was cleared in the editor is dropped.
  for (int row = 0; row < parms->GetItemCount(); ++row) {
    if (parms->GetItemText(row, kParmColInUse) != "*") continue;
    names.Add(parms->GetItemText(row, kParmColName));
    values.Add(parms->GetItemText(row, kParmColValue));
  }
  if (m_pPageInUse) {
    auto* jars = static_cast<CListCtrl*>(GetDlgItem(IDC_JAR_LIST));
    // Rows are matched to jars by exact name because the list was sorted on insert.
    for (int row = 0; row < jars->GetItemCount(); ++row) {
      CString name = jars->GetItemText(row, 0);
      for (INT_PTR i = 0; i < m_pPageInUse->GetJarCount(); ++i)
        if (m_pPageInUse->GetJar(i)->GetName() == name)
          m_pPageInUse->GetJar(i)->SetState(GetListCheck(*jars, row) ? kJarInUse : kJarNotInUse);
    }
    // The two arrays are parallel: entry i of names goes with entry i of values.
    m_pPageInUse->SetPageParameters(names, values);
    m_pPageInUse->WriteParamLines();
    m_pPageInUse->WriteCacheLines();
  }
  // Releasing before EndDialog deletes a dialog-owned page object now; the destructor's call then
  // finds null.
  ReleasePageInUse();
  // In the test, choosing other.html makes it head the client's [HTML File] section, ahead of
  // launch.html.
  m_pClient->SetHtmlPage(m_strPagePath);
  m_pClient->WriteHtmlFileSection();
  EndDialog(IDOK);
}

void CBrowserClientDialog::OnCancel() {
  // Discards any page object that ReloadPage made; nothing is written on cancel.
  ReleasePageInUse();
  CDialog::OnCancel();
}
