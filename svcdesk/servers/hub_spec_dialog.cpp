// "Hub Specification": the protocol, alias and address of one new SOAP server hub.
#include <cctype>

#include "svcdesk/core/dialog_items.h"
#include "svcdesk/servers/soap_hubs_dialog.h"

namespace {

// Control IDs of the dialog template below.
enum : int {
  IDC_SNA_NETNAME_LABEL = 2336,
  IDC_SNA_NETNAME = 2337,
  IDC_SNA_LUNAME_LABEL = 2338,
  IDC_SNA_LUNAME = 2339,
  IDC_SNA_LOGMODE_LABEL = 2340,
  IDC_SNA_LOGMODE = 2341,
  IDC_SNA_TPNAME_LABEL = 2342,
  IDC_PROTOCOL = 2343,
  IDC_ALIAS = 2345,
  IDC_HOST_NAME = 2346,
  IDC_PORT = 2347,
  IDC_IP_GROUP = 2348,
  IDC_PORT_LABEL = 2349,
  IDC_ALIAS_LABEL = 2350,
  IDC_SNA_GROUP = 2351,
  IDC_SNA_TPNAME = 2352,
  IDC_HOST_LABEL = 2353,
};

// Index in the protocol list from which the SNA controls apply; the list items are ip, ip.pipe and
// sna, so index 2 and above means SNA.
constexpr int kSnaProtocolIndex = 2;
// Inclusive port range that IsHubPort accepts.
constexpr long kLowestHubPort = 100;
constexpr long kHighestHubPort = 65535;
// Alias forced when the host name equals the server's short name.
constexpr const char* kLocalHubAlias = "SOAP";
// The default hub names: "HUB_" or "REMOTE_" before the host name.
constexpr int kHubPrefixLength = 4;
constexpr int kRemotePrefixLength = 7;

// The template: a protocol list and alias, an IP group with host and port, and an SNA group with
// network, LU, log mode and TP name.
const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CHubSpecDialog::IDD, "Hub Specification", {
          {vx::Ctl::Static, IDC_STATIC, "Protocol:"},
          {vx::Ctl::DropDownList, IDC_PROTOCOL, "", 0, 0, "ip\nip.pipe\nsna"},
          {vx::Ctl::Static, IDC_ALIAS_LABEL, "Alias:"},
          {vx::Ctl::Edit, IDC_ALIAS, "", ES_AUTOHSCROLL},
          {vx::Ctl::GroupBox, IDC_IP_GROUP, "IP/IP.PIPE", 0, 4},
          {vx::Ctl::Static, IDC_HOST_LABEL, "Hostname or IP Address:"},
          {vx::Ctl::Edit, IDC_HOST_NAME, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, IDC_PORT_LABEL, "Port number:"},
          {vx::Ctl::Edit, IDC_PORT, "", ES_AUTOHSCROLL},
          {vx::Ctl::GroupBox, IDC_SNA_GROUP, "SNA", 0, 8},
          {vx::Ctl::Static, IDC_SNA_NETNAME_LABEL, "Network Name:"},
          {vx::Ctl::Edit, IDC_SNA_NETNAME, "", ES_AUTOHSCROLL},
          {vx::Ctl::Static, IDC_SNA_LUNAME_LABEL, "LU Name:"},
          {vx::Ctl::Edit, IDC_SNA_LUNAME, "", ES_AUTOHSCROLL},
          {vx::Ctl::Static, IDC_SNA_LOGMODE_LABEL, "LU6.2 LOGMODE:"},
          {vx::Ctl::Edit, IDC_SNA_LOGMODE, "", ES_AUTOHSCROLL},
          {vx::Ctl::Static, IDC_SNA_TPNAME_LABEL, "TP Name:"},
          {vx::Ctl::DropDownList, IDC_SNA_TPNAME, "", 0, 0, "SNASOCKETS\nYNWLLBD\nYVNMSNAP.QAUTOMON"},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// Digits only, between the lowest and the highest hub port.
bool IsHubPort(const CString& text) {
  // Accepts at most five characters, all digits, and then checks the range. "8080" passes, "99"
  // and "65536" fail on the range, "-1" fails the digit check, and an empty text fails at once.
  const std::string& s = text.str();
  if (s.empty() || s.size() > 5) return false;
  for (unsigned char c : s)
    if (!std::isdigit(c)) return false;
  long port = std::atol(s.c_str());
  return port >= kLowestHubPort && port <= kHighestHubPort;
}

}  // namespace

CHubSpecDialog::CHubSpecDialog(const CString& serverType, const CString& serverName, CWnd* parent)
    : CDialog(IDD, parent) {
  // Type "HUB" in any case cuts 4 characters and any other type cuts 7, so "HUB_DEMOHOST" gives
  // "DEMOHOST". A name no longer than the cut leaves the short name empty.
  int cut = serverType.CompareNoCase("HUB") == 0 ? kHubPrefixLength : kRemotePrefixLength;
  if (serverName.GetLength() > cut) m_strShortServerName = serverName.Mid(cut);
}

// Combo boxes exchange their selected index, so -1 means nothing is chosen; the host field goes
// through DDX_HostText.
void CHubSpecDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBIndex(pDX, IDC_PROTOCOL, m_nProtocol);
  DDX_Text(pDX, IDC_ALIAS, m_strAlias);
  DDX_HostText(pDX, IDC_HOST_NAME, m_strHostName);
  DDX_Text(pDX, IDC_PORT, m_strPort);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strNetworkId);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strLuName);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strLogMode);
  DDX_CBIndex(pDX, IDC_SNA_TPNAME, m_nTpName);
}

void CHubSpecDialog::EnableIpControls(BOOL on) {
  EnableDlgItems(this, {IDC_IP_GROUP, IDC_HOST_LABEL, IDC_HOST_NAME, IDC_PORT_LABEL, IDC_PORT}, on);
}

void CHubSpecDialog::EnableSnaControls(BOOL on) {
  EnableDlgItems(this,
                 {IDC_SNA_GROUP, IDC_SNA_NETNAME_LABEL, IDC_SNA_NETNAME, IDC_SNA_LUNAME_LABEL, IDC_SNA_LUNAME,
                  IDC_SNA_LOGMODE_LABEL, IDC_SNA_LOGMODE, IDC_SNA_TPNAME_LABEL, IDC_SNA_TPNAME},
                 on);
}

BOOL CHubSpecDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // With no protocol chosen both groups are disabled; otherwise exactly one group is enabled.
  if (m_nProtocol < 0) {
    EnableIpControls(FALSE);
    EnableSnaControls(FALSE);
  } else {
    EnableSnaControls(m_nProtocol >= kSnaProtocolIndex);
    EnableIpControls(m_nProtocol < kSnaProtocolIndex);
  }
  return TRUE;
}

// Only notifications from controls (l non-zero) are handled here: a protocol selection change and
// a host text change. Everything else goes to CDialog.
BOOL CHubSpecDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  if (l && id == IDC_PROTOCOL && code == CBN_SELCHANGE) {
    OnSelchangeProtocol();
    return TRUE;
  }
  if (l && id == IDC_HOST_NAME && code == EN_CHANGE) {
    OnChangeHostName();
    return TRUE;
  }
  return CDialog::OnCommand(w, l);
}

void CHubSpecDialog::OnSelchangeProtocol() {
  auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_PROTOCOL));
  // A missing protocol control counts as not SNA, which enables the IP controls.
  bool sna = list && list->GetCurSel() >= kSnaProtocolIndex;
  EnableSnaControls(sna);
  EnableIpControls(!sna);
}

void CHubSpecDialog::OnChangeHostName() {
  // Reads every field so the host name is current, then writes them all back so a forced alias
  // shows. A match with the short name, ignoring case, sets the alias to SOAP and locks its field;
  // otherwise the field is unlocked and the alias text is kept.
  UpdateData(TRUE);
  CWnd* alias = GetDlgItem(IDC_ALIAS);
  if (m_strHostName.CompareNoCase(m_strShortServerName) == 0) {
    m_strAlias = kLocalHubAlias;
    if (alias) alias->EnableWindow(FALSE);
  } else if (alias) {
    alias->EnableWindow(TRUE);
  }
  UpdateData(FALSE);
}

// The dialog stays open because OnOK returns through here before reaching CDialog::OnOK.
void CHubSpecDialog::Fail(UINT message, int focusId) {
  AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
  if (CWnd* w = GetDlgItem(focusId)) w->SetFocus();
}

// Checks run in order: protocol, alias, then the fields of the chosen protocol, and the first
// failure stops them. Which branch applies is decided by the list item's text compared with "sna",
// ignoring case.
void CHubSpecDialog::OnOK() {
  UpdateData(TRUE);
  auto* protocols = static_cast<CComboBox*>(GetDlgItem(IDC_PROTOCOL));
  if (m_nProtocol < 0) return Fail(IDS_HUB_NO_TRANSPORT, IDC_PROTOCOL);
  protocols->GetLBText(m_nProtocol, m_strProtocol);
  if (m_strAlias.IsEmpty()) return Fail(IDS_HUB_NO_ALIAS, IDC_ALIAS);
  if (m_strProtocol.CompareNoCase("sna") != 0) {
    if (m_strHostName.IsEmpty()) return Fail(IDS_HUB_NO_HOST, IDC_HOST_NAME);
    // The port goes into the hubs file as it stands: digits only.
    if (!IsHubPort(m_strPort)) {
      // A bad port is cleared both in the member and in the control.
      m_strPort.Empty();
      SetDlgItemText(IDC_PORT, "");
      return Fail(IDS_HUB_BAD_PORT, IDC_PORT);
    }
  } else {
    if (m_strNetworkId.IsEmpty()) return Fail(IDS_HUB_NO_NETWORK_ID, IDC_SNA_NETNAME);
    if (m_strLuName.IsEmpty()) return Fail(IDS_HUB_NO_LU_NAME, IDC_SNA_LUNAME);
    if (m_strLogMode.IsEmpty()) return Fail(IDS_HUB_NO_LOG_MODE, IDC_SNA_LOGMODE);
    if (m_nTpName < 0) return Fail(IDS_HUB_NO_TP_NAME, IDC_SNA_TPNAME);
    // The TP name text is taken from the chosen list item.
    static_cast<CComboBox*>(GetDlgItem(IDC_SNA_TPNAME))->GetLBText(m_nTpName, m_strTpName);
  }
  // Reached only when every check passed.
  CDialog::OnOK();
}
