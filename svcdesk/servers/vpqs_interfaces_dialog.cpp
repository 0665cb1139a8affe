/*
 * Shows and edits the portal server's interface list, which is read from and saved to the
 * YPL_INTERFACE keys of the agent component's environment file. The list dialog reads the keys
 * once in OnInitDialog into a report list, and its rows are the only working copy after that. Add
 * and Edit open the one-interface dialog with a map of the other rows' host and port keys, so it
 * can refuse a clash, and each insert or edit recomputes that row's browser URLs. OnOK, which the
 * close box also reaches, rebuilds every key from the rows and ends the dialog only when they were
 * written. Row 0 is treated as the default interface: only SetRowUrls on row 0 writes the
 * integrated URL, and Delete refuses it.
 */
#include "svcdesk/servers/vpqs_interfaces_dialog.h"

#include <cstring>

#include "platform/system.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/servers/protocol_dialogs.h"

namespace {

// IDs count up from 2400, so the interface list is 2401 and Add is 2402; the test repeats these
// numbers by hand, so both must change together.
enum : int {
  IDC_HELP_LIST = 2400,
  IDC_INTERFACE_LIST,
  IDC_ADD,
  IDC_EDIT,
  IDC_DELETE,
  IDC_COPY_URL1,
  IDC_COPY_URL2,
  IDC_LAUNCH_URL1,
  IDC_LAUNCH_URL2,
  IDC_NAME = 2420,
  IDC_HOST,
  IDC_PORT,
  IDC_PROXY_HOST,
  IDC_PROXY_PORT,
};

// The names key and the per-interface keys all begin with kInterfaceKeyPrefix, so a read by that
// prefix returns them all.
constexpr const char* kInterfacesKey = "YPL_INTERFACES";
constexpr const char* kIntegratedUrlTail = ":1920///vpq/client";

// String IDs shown one per line in the help list; each 0 becomes a blank line.
const UINT kHelpLines[] = {0x80f2, 0, 0x80f3, 0x80f4, 0x80f5, 0x80f6, 0x80f7, 0x80f8, 0, 0x80f9};
// Title string and width of each list column in Column order, kName to kUrl2; OnInitDialog reads
// kColumnCount entries, so there must be at least that many.
const struct {
  UINT title;
  int width;
} kColumns[] = {{0x80fa, 70}, {0x808c, 70}, {0x808d, 50}, {0x80fb, 85}, {0x80fc, 70}, {0x80fd, 250}, {0x80fe, 300}};

// Registers, under the "svcdesk" module, the text for each string ID this file shows and the
// control layouts of both dialogs, keyed by their IDD values.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{0x80f2, "Define VPQS interfaces when access to  VarnixNet Portal will be through a firewall or multiple interface "
              "cards will be supported."},
     {0x80f3, "  -- To edit an interface entry, select a row and the Edit button."},
     {0x80f4, "  -- To define a new interface use the Add button."},
     {0x80f5, "  -- To remove an interface select a row and the Delete button."},
     {0x80f6, "  -- Use the URL's to access VPQ via a browser. "},
     {0x80f7, "          Select a row and send the Integrated URL to the clipboard using the Copy URL 1 button."},
     {0x80f8, "          Send the Web Server URL to the clipboard using the Copy URL 2 button."},
     {0x80f9, " * Note that \\\"vpqs\\\" is the default interface and is always defined."},
     {0x80fa, "Name"}, {0x808c, "Host"}, {0x808d, "Port"}, {0x80fb, "Proxy Host"}, {0x80fc, "Proxy Port"},
     {0x80fd, "URL 1-Integrated Web Server"}, {0x80fe, "URL 2-Web Server"},
     {IDS_VPQS_DEFAULT_NOT_DELETED, "The default interface cannot be deleted."},
     {IDS_VPQS_ALL_THROUGH_PROXY,
      "All interfaces have been configured through a proxy. There will be no local access to VPQS.\nDo you want to "
      "continue with this configuration?"},
     {0x812c, "Define a VPQS interface by name. Port is required, other fields are optional."},
     {0x812d, "Host name or IP address can be used."},
     {IDS_VPQS_NAME_BLANK, "The interface name cannot be blank."},
     {IDS_VPQS_NAME_BLANKS_COMMAS, "The interface name cannot contain blanks or commas."},
     {IDS_VPQS_HOST_PORT_UNIQUE, "Host and Port values must be unique among interfaces."},
     {IDS_VPQS_PORT_FOR_PROXY, "Port must be defined if proxy port is being set."},
     {IDS_VPQS_INTERFACES_NOT_WRITTEN, "The interface definitions could not be written to %s."}},
    {{CVpqsInterfacesDialog::IDD, "VPQS Interface Definitions", {
          {vx::Ctl::ListBox, IDC_HELP_LIST, "", 0, 0, nullptr, 80},
          {vx::Ctl::ListCtrl, IDC_INTERFACE_LIST, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, nullptr, 80},
          {vx::Ctl::PushButton, IDC_ADD, "Add"},
          {vx::Ctl::PushButton, IDC_EDIT, "Edit"},
          {vx::Ctl::PushButton, IDC_DELETE, "Delete"},
          {vx::Ctl::PushButton, IDC_COPY_URL1, "Copy URL 1"},
          {vx::Ctl::PushButton, IDC_COPY_URL2, "Copy URL 2"},
          {vx::Ctl::PushButton, IDC_LAUNCH_URL1, "Launch URL 1"},
          {vx::Ctl::PushButton, IDC_LAUNCH_URL2, "Launch URL 2"},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CVpqsInterfaceEditDialog::IDD, "Define VPQS Interface", {
          {vx::Ctl::ListBox, IDC_HELP_LIST, "", 0, 0, nullptr, 60},
          {vx::Ctl::Static, IDC_STATIC, "Name:"},
          {vx::Ctl::Edit, IDC_NAME, "", ES_AUTOHSCROLL},
          {vx::Ctl::Static, IDC_STATIC, "Host:"},
          {vx::Ctl::Edit, IDC_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, IDC_STATIC, "Port:"},
          {vx::Ctl::Edit, IDC_PORT, "", ES_AUTOHSCROLL},
          {vx::Ctl::Static, IDC_STATIC, "Proxy Host:"},
          {vx::Ctl::Edit, IDC_PROXY_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, IDC_STATIC, "Proxy Port:"},
          {vx::Ctl::Edit, IDC_PROXY_PORT, "", ES_AUTOHSCROLL},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// Returns a copy with trailing whitespace cut; leading whitespace stays.
CString Trailing(CString s) {
  s.TrimRight();
  return s;
}

// Builds the clash key from the host, trailing-trimmed and upper-cased, a colon, then the trimmed
// port, so host "ahost " with port "15002" gives "AHOST:15002", and hosts that differ only in case
// clash.
CString HostPortKey(const CString& host, const CString& port) {
  CString key = Trailing(host);
  key.MakeUpper();
  return key + ":" + Trailing(port);
}

}  // namespace

// --- one interface ------------------------------------------------------------------------------

CVpqsInterfaceEditDialog::CVpqsInterfaceEditDialog(const CMapStringToString& hostsAndPorts, CWnd* parent)
    : CDialog(IDD, parent), m_hostsAndPorts(hostsAndPorts) {}

// Moves the five edit fields to and from the public members; the caller sets them before DoModal
// and reads them after IDOK.
void CVpqsInterfaceEditDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NAME, m_strName);
  DDX_Text(pDX, IDC_HOST, m_strHost);
  DDX_Text(pDX, IDC_PORT, m_strPort);
  DDX_Text(pDX, IDC_PROXY_HOST, m_strProxyHost);
  DDX_Text(pDX, IDC_PROXY_PORT, m_strProxyPort);
}

BOOL CVpqsInterfaceEditDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (auto* help = static_cast<CListBox*>(GetDlgItem(IDC_HELP_LIST))) {
    help->AddString(vx::FindString(0x812c));
    help->AddString(vx::FindString(0x812d));
  }
  // Opening with the default name disables the name field, so the default interface keeps the name
  // "vpqs"; the match is case-sensitive.
  if (m_strName == kDefaultInterfaceName)
    if (CWnd* name = GetDlgItem(IDC_NAME)) name->EnableWindow(FALSE);
  return TRUE;
}

// The first failing check shows its message and leaves the dialog open. The checks run in this
// order: blank name, blank or comma in the name, host and port held by another name, then a proxy
// port without a port. Only m_strName is trimmed in place, so the caller gets the trimmed name and
// the other fields as typed.
void CVpqsInterfaceEditDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_strName.Trim();
  auto fail = [this](UINT id) { AfxMessageBox(id, MB_OK | MB_ICONINFORMATION); };
  if (m_strName.IsEmpty()) return fail(IDS_VPQS_NAME_BLANK);
  if (m_strName.Find(' ') >= 0 || m_strName.Find(',') >= 0) return fail(IDS_VPQS_NAME_BLANKS_COMMAS);
  CString owner;
  // A clash counts only when the key's holder has a different name, compared without case. Edit
  // leaves its own row out of the map, so an edit that keeps its host and port passes. A new
  // "gamma" with host "AHOST" and port "15002" is refused while alpha holds ahost:15002.
  if (m_hostsAndPorts.Lookup(HostPortKey(m_strHost, m_strPort), owner) && owner.CompareNoCase(m_strName) != 0)
    return fail(IDS_VPQS_HOST_PORT_UNIQUE);
  // A port alone with no host is accepted, and so are an empty port and an empty proxy port
  // together.
  if (Trailing(m_strPort).IsEmpty() && !Trailing(m_strProxyPort).IsEmpty()) return fail(IDS_VPQS_PORT_FOR_PROXY);
  EndDialog(IDOK);
}

// --- the list ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVpqsInterfacesDialog, CDialog)
  ON_BN_CLICKED(IDC_ADD, OnAdd)
  ON_BN_CLICKED(IDC_EDIT, OnEdit)
  ON_BN_CLICKED(IDC_DELETE, OnDelete)
  ON_BN_CLICKED(IDC_COPY_URL1, OnCopyUrl1)
  ON_BN_CLICKED(IDC_COPY_URL2, OnCopyUrl2)
  ON_BN_CLICKED(IDC_LAUNCH_URL1, OnLaunchUrl1)
  ON_BN_CLICKED(IDC_LAUNCH_URL2, OnLaunchUrl2)
  ON_WM_CLOSE()
END_MESSAGE_MAP()

CVpqsInterfacesDialog::CVpqsInterfacesDialog(CServiceConfigObject* component, CWnd* parent)
    : CDialog(IDD, parent), m_pComponent(dynamic_cast<CAgentObject*>(component)) {}

// CDialog::OnInitDialog runs this, so m_help and m_list are bound once that base call returns.
void CVpqsInterfacesDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_HELP_LIST, m_help);
  DDX_Control(pDX, IDC_INTERFACE_LIST, m_list);
}

BOOL CVpqsInterfacesDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (UINT id : kHelpLines) m_help.AddString(id ? vx::FindString(id) : " ");
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  for (int c = 0; c < kColumnCount; ++c) m_list.InsertColumn(c, vx::FindString(kColumns[c].title), LVCFMT_LEFT, kColumns[c].width);

  CMapStringToString keys;
  // m_pComponent is null when the constructor's component is not a CAgentObject; then nothing is
  // read and the default row is used.
  if (m_pComponent) m_pComponent->ReadEnvFileToMap(kInterfaceKeyPrefix, keys);
  CString names;
  if (keys.Lookup(kInterfacesKey, names)) {
    // Names may be separated by blanks or commas; the loop ends at the first empty token.
    CStringTokenizer tokens(names, " ,", TRUE);
    for (CString name = tokens.NextToken(); !name.IsEmpty(); name = tokens.NextToken()) {
      CString texts[5] = {name};
      const char* suffixes[] = {"_HOST", "_PORT", "_PROXY_HOST", "_PROXY_PORT"};
      // A key that is missing leaves its text empty.
      for (int i = 0; i < 4; ++i) keys.Lookup(CString("YPL_INTERFACE_") + name + suffixes[i], texts[i + 1]);
      // The default name goes to row 0 and others are appended, so "alpha,vpqs beta" inserts alpha
      // at 0, then vpqs at 0, which pushes alpha to 1, then beta at 2. URL texts set while alpha
      // was row 0 stay with it.
      InsertRow(name == kDefaultInterfaceName ? 0 : m_list.GetItemCount(), texts);
    }
  }
  // When no names were read, one default row is made with the default port and no host.
  if (m_list.GetItemCount() == 0) {
    CString texts[5] = {kDefaultInterfaceName, "", kDefaultInterfacePort};
    InsertRow(0, texts);
  }
  // Row 0 starts selected, so Edit, Copy and Launch have a row before any click.
  m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  return TRUE;
}

// Fills the name, host, port, proxy host and proxy port columns from texts in that order, then the
// URL columns, and returns the index the list actually used.
int CVpqsInterfacesDialog::InsertRow(int at, const CString texts[5]) {
  int row = m_list.InsertItem(at, texts[0]);
  for (int c = 1; c < 5; ++c) m_list.SetItemText(row, c, texts[c]);
  SetRowUrls(row);
  return row;
}

void CVpqsInterfacesDialog::SetRowUrls(int row) {
  CString name = Trailing(m_list.GetItemText(row, kName));
  CString host = Trailing(m_list.GetItemText(row, kHost));
  CString proxy = Trailing(m_list.GetItemText(row, kProxyHost));
  if (host.IsEmpty()) host = LocalSocketHostName();
  CString webHost = proxy.IsEmpty() ? host : proxy;
  if (row == 0) {
    m_list.SetItemText(row, kUrl1, "http://" + host + kIntegratedUrlTail);
    m_list.SetItemText(row, kUrl2, "http://" + webHost);
  } else {
    m_list.SetItemText(row, kUrl2, "http://" + webHost + "/?ior=" + name + ".ior");
  }
}

// First selected row, or -1 when there is none; the list allows only one selection.
int CVpqsInterfacesDialog::Selected() const { return m_list.GetNextItem(-1, LVNI_SELECTED); }

// Maps each row's host-port key to its name and skips row except (-1 skips none); when two rows
// share a key, the later row wins.
void CVpqsInterfacesDialog::BuildHostPortMap(CMapStringToString& map, int except) {
  for (int r = 0; r < m_list.GetItemCount(); ++r)
    if (r != except) map[HostPortKey(m_list.GetItemText(r, kHost), m_list.GetItemText(r, kPort))] = m_list.GetItemText(r, kName);
}

// The new entry is checked against every row and, once accepted, appended at the end; no selection
// is needed.
void CVpqsInterfacesDialog::OnAdd() {
  CMapStringToString map;
  BuildHostPortMap(map, -1);
  CVpqsInterfaceEditDialog edit(map, this);
  if (edit.DoModal() != IDOK) return;
  CString texts[5] = {edit.m_strName, edit.m_strHost, edit.m_strPort, edit.m_strProxyHost, edit.m_strProxyPort};
  InsertRow(m_list.GetItemCount(), texts);
}

void CVpqsInterfacesDialog::OnEdit() {
  int row = Selected();
  CMapStringToString map;
  // The row's own host and port are no clash, whatever its new name.
  BuildHostPortMap(map, row);
  CVpqsInterfaceEditDialog edit(map, this);
  // With no selection the dialog still opens with blank fields, and the check after DoModal drops
  // its result.
  if (row >= 0) {
    edit.m_strName = m_list.GetItemText(row, kName);
    edit.m_strHost = m_list.GetItemText(row, kHost);
    edit.m_strPort = m_list.GetItemText(row, kPort);
    edit.m_strProxyHost = m_list.GetItemText(row, kProxyHost);
    edit.m_strProxyPort = m_list.GetItemText(row, kProxyPort);
  }
  if (edit.DoModal() != IDOK || row < 0) return;
  CString texts[5] = {edit.m_strName, edit.m_strHost, edit.m_strPort, edit.m_strProxyHost, edit.m_strProxyPort};
  // Writes all five columns back, then recomputes the row's URLs.
  for (int c = 0; c < 5; ++c) m_list.SetItemText(row, c, texts[c]);
  SetRowUrls(row);
}

void CVpqsInterfacesDialog::OnDelete() {
  int row = Selected();
  if (row < 0) return;
  // Row 0 is protected whatever its name; other rows go without confirmation.
  if (row == 0) {
    AfxMessageBox(IDS_VPQS_DEFAULT_NOT_DELETED, MB_OK | MB_ICONWARNING);
    return;
  }
  m_list.DeleteItem(row);
}

// Puts the selected row's URL text on the clipboard as CF_OEMTEXT with its closing NUL, or an
// empty string when no row is selected. The block is handed to SetClipboardData and is not freed
// here.
void CVpqsInterfacesDialog::CopyUrl(int column) {
  int row = Selected();
  CString url = row >= 0 ? m_list.GetItemText(row, column) : CString();
  if (!OpenClipboard(m_hWnd)) return;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size_t(url.GetLength()) + 4);
  if (char* p = static_cast<char*>(GlobalLock(block))) {
    std::memcpy(p, url.str().c_str(), size_t(url.GetLength()) + 1);
    GlobalUnlock(block);
    SetClipboardData(CF_OEMTEXT, block);
  }
  CloseClipboard();
}

void CVpqsInterfacesDialog::LaunchUrl(int column) {
  int row = Selected();
  // Does nothing when no row is selected.
  if (row < 0) return;
  CString url = m_list.GetItemText(row, column);
  // Every address the list builds begins with "http://".
  if (!url.IsEmpty()) platform::OpenInBrowser(url.str());
}

void CVpqsInterfacesDialog::OnOK() {
  bool local = false;
  // local becomes true once any row has neither a proxy host nor a proxy port. Only when no row is
  // local is the user asked, and any answer but Yes leaves the dialog open with nothing written.
  for (int r = 0; r < m_list.GetItemCount() && !local; ++r)
    local = Trailing(m_list.GetItemText(r, kProxyHost)).IsEmpty() && Trailing(m_list.GetItemText(r, kProxyPort)).IsEmpty();
  if (!local && AfxMessageBox(IDS_VPQS_ALL_THROUGH_PROXY, MB_YESNO | MB_ICONINFORMATION) != IDYES) return;
  CStringArray lines;
  CString names;
  // Names are joined by single blanks in row order, so a comma list that was read in is written
  // back as e.g. "YPL_INTERFACES=vpqs alpha beta".
  for (int r = 0; r < m_list.GetItemCount(); ++r) names += (r ? " " : "") + Trailing(m_list.GetItemText(r, kName));
  lines.Add(CString(kInterfacesKey) + "=" + names);
  const char* suffixes[] = {"_HOST=", "_PORT=", "_PROXY_HOST=", "_PROXY_PORT="};
  for (int r = 0; r < m_list.GetItemCount(); ++r) {
    CString name = Trailing(m_list.GetItemText(r, kName));
    // Columns kHost to kProxyPort map to suffixes through c - kHost. An empty value gets no key,
    // so a default row with only port 15001 writes just "YPL_INTERFACE_vpqs_PORT=15001".
    for (int c = kHost; c <= kProxyPort; ++c) {
      CString value = Trailing(m_list.GetItemText(r, c));
      if (!value.IsEmpty()) lines.Add("YPL_INTERFACE_" + name + suffixes[c - kHost] + value);
    }
  }
  // The tests expect the prefixed keys to be replaced, or appended when the file has none, with
  // other lines kept. Without a component nothing is written and the dialog still ends with IDOK.
  if (m_pComponent && !m_pComponent->WriteEnvFileLines(kInterfaceKeyPrefix, lines)) {
    // The definitions stay in the list, so that nothing typed is lost.
    CString text;
    text.Format(IDS_VPQS_INTERFACES_NOT_WRITTEN, m_pComponent->GetEnvFilePath());
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(IDOK);
}
