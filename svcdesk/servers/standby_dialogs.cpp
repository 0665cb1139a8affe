/*
 * Edits the hot-standby settings of a hub or a remote management server with one dialog class. The
 * two dialogs differ only in a StandbyLayout of control and settings field IDs and in their
 * template titles. The constructor copies the layout's fields from the settings into members and
 * notes which protocols the three protocol fields name; OnInitDialog enables only those sections.
 * Every data exchange writes the members back into the settings, and each edit or focus change
 * revalidates them to enable OK. Both templates are registered during static initialization.
 */
#include "svcdesk/servers/standby_dialogs.h"

#include "svcdesk/core/dialog_items.h"
#include "svcdesk/servers/port_rules.h"

namespace {

using F = CHsvSettings;

// DDX_Radio numbers the group from IDC_CASE_AS_TYPED, with 0 for as typed and 1 for upper case, so
// the two IDs must stay in this order.
enum : int { IDC_CASE_AS_TYPED = 1081, IDC_CASE_UPPER = 1082 };
// This log mode is shown when the settings hold none, and the first exchange writes it back.
constexpr const char* kDefaultLogmode = "VRXVXDCS";
// These are the TP name drop-down's entries, one per line.
constexpr const char* kTpNames = "SNASOCKETS\nYNWLLBD\nYVNMSNAP.QAUTOMON";

const StandbyLayout kHubLayout = {1101, 2166, 1106, 1107, 1108, 1109, 1102, 1104, 2164, 2165, 1103,
                                  {1110, 1111, 1112, 1113},
                                  {F::FtoHubProtocol1, F::FtoHubProtocol2, F::FtoHubProtocol3},
                                  F::FtoHubTcpipHost, F::FtoHubIppipeHost, F::FtoHubSnaNetname,
                                  F::FtoHubSnaLuName, F::FtoHubSnaLogmode, F::FtoHubSnaTpName};
const StandbyLayout kRemoteLayout = {1128, 2170, 1124, 1125, 1126, 1127, 2046, 2044, 2168, 2169, 2057,
                                     {1120, 1121, 1122, 1123},
                                     {F::FtoRemoteProtocol1, F::FtoRemoteProtocol2, F::FtoRemoteProtocol3},
                                     F::FtoRemoteTcpipHost, F::FtoRemoteIppipeHost, F::FtoRemoteSnaNetname,
                                     F::FtoRemoteSnaLuName, F::FtoRemoteSnaLogmode, F::FtoRemoteSnaTpName};

// The IP, IP.PIPE and SNA controls start disabled, and OnInitDialog enables the ones in use. The
// case options and the buttons are always on.
std::vector<vx::ControlTemplate> StandbyControls(const StandbyLayout& l, const char* ipGroup, const char* snaGroup) {
  return {
      {vx::Ctl::GroupBox, l.ipGroup, ipGroup, WS_DISABLED, 2},
      {vx::Ctl::Static, l.ipLabel, "Hostname or\nIP Address", WS_DISABLED},
      {vx::Ctl::Edit, l.tcpipHost, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::GroupBox, l.ippipeGroup, "IP.PIPE Settings: Hot Standby HSV", WS_DISABLED, 2},
      {vx::Ctl::Static, l.ippipeLabel, "Hostname or\nIP Address", WS_DISABLED},
      {vx::Ctl::Edit, l.ippipeHost, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::GroupBox, l.snaGroup, snaGroup, WS_DISABLED, 8},
      {vx::Ctl::Static, l.snaLabels[0], "Network Name", WS_DISABLED},
      {vx::Ctl::Edit, l.snaNetname, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, l.snaLabels[1], "LU Name", WS_DISABLED},
      {vx::Ctl::Edit, l.snaLuName, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, l.snaLabels[2], "LU6.2 LOGMODE", WS_DISABLED},
      {vx::Ctl::Edit, l.snaLogmode, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, l.snaLabels[3], "TP Name", WS_DISABLED},
      {vx::Ctl::DropDownList, l.snaTpName, "", WS_DISABLED, 0, kTpNames},
      {vx::Ctl::GroupBox, IDC_STATIC, "Entry Options", 0, 2},
      {vx::Ctl::RadioButton, IDC_CASE_AS_TYPED, "Use case as typed"},
      {vx::Ctl::RadioButton, IDC_CASE_UPPER, "Convert to upper case"},
      {vx::Ctl::PushButton, IDOK, "OK"},
      {vx::Ctl::PushButton, IDCANCEL, "Cancel"},
  };
}

// Both templates go to the "svcdesk" module under each class's IDD, during static initialization.
const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CHsvHubStandbyDialog::IDD, "Hub HSV Configuration for Hot Standby",
      StandbyControls(kHubLayout, "IP Settings: Hot Standby HSV", "SNA Settings:  Hot Standby HSV")},
     {CHsvRemoteStandbyDialog::IDD, "Remote HSV Configuration for Hot Standby",
      StandbyControls(kRemoteLayout, "IP Settings: Host Standby HSV", "SNA Settings: Hot Standby HSV")}});

}  // namespace

CHsvStandbyDialog::CHsvStandbyDialog(UINT templateId, const StandbyLayout& layout, CHsvSettings* settings,
                                     CWnd* parent)
    : CDialog(templateId, parent), m_layout(layout), m_settings(*settings) {
  // Only "U" selects upper case; any other value, empty included, selects as typed.
  m_nCase = m_settings.GetField(F::Case) == "U" ? 1 : 0;
  // The flags are ORed, so a protocol named in any of the three fields turns its section on.
  for (uint32_t f : m_layout.protocols) {
    CString p = m_settings.GetField(f);
    m_bUsesTcpip = m_bUsesTcpip || p == kProtocolTcpip;
    m_bUsesSna = m_bUsesSna || p == kProtocolSna;
    m_bUsesIppipe = m_bUsesIppipe || p == kProtocolIppipe;
  }
  m_strTcpipHost = m_settings.GetField(m_layout.fTcpipHost);
  m_strIppipeHost = m_settings.GetField(m_layout.fIppipeHost);
  m_strSnaNetname = m_settings.GetField(m_layout.fSnaNetname);
  m_strSnaLuName = m_settings.GetField(m_layout.fSnaLuName);
  m_strSnaLogmode = m_settings.GetField(m_layout.fSnaLogmode);
  if (m_strSnaLogmode.IsEmpty()) m_strSnaLogmode = kDefaultLogmode;
  m_strSnaTpName = m_settings.GetField(m_layout.fSnaTpName);
}

BOOL CHsvStandbyDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  // Only the change and focus-loss codes of these five edits, and the TP list's focus loss, are
  // taken here. TRUE marks them handled; everything else goes to CDialog.
  const int edits[] = {m_layout.tcpipHost, m_layout.ippipeHost, m_layout.snaNetname, m_layout.snaLuName,
                       m_layout.snaLogmode};
  for (int e : edits) {
    if (id != e) continue;
    if (code == EN_CHANGE) {
      OnFieldChange();
      return TRUE;
    }
    if (code == EN_KILLFOCUS) {
      OnFieldKillFocus();
      return TRUE;
    }
  }
  if (id == m_layout.snaTpName && code == CBN_KILLFOCUS) {
    OnFieldKillFocus();
    return TRUE;
  }
  if ((id == IDC_CASE_AS_TYPED || id == IDC_CASE_UPPER) && code == BN_CLICKED) {
    OnCaseClicked();
    return TRUE;
  }
  return CDialog::OnCommand(w, l);
}

void CHsvStandbyDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_HostText(pDX, m_layout.tcpipHost, m_strTcpipHost);
  DDX_Text(pDX, m_layout.snaNetname, m_strSnaNetname);
  DDX_Text(pDX, m_layout.snaLuName, m_strSnaLuName);
  DDX_Text(pDX, m_layout.snaLogmode, m_strSnaLogmode);
  // The string exchange follows the index one, and m_strSnaTpName is what reaches the settings.
  DDX_CBIndex(pDX, m_layout.snaTpName, m_nTpNameIndex);
  DDX_CBString(pDX, m_layout.snaTpName, m_strSnaTpName);
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);
  DDX_HostText(pDX, m_layout.ippipeHost, m_strIppipeHost);

  // The settings are written in both directions of the exchange. In upper case the members are
  // upper-cased here, so the next UpdateData(FALSE) shows them upper-cased; switching back to as
  // typed leaves them upper-cased.
  if (m_nCase == 1) {
    m_settings.SetField(F::Case, "U");
    for (CString* s : {&m_strTcpipHost, &m_strSnaNetname, &m_strSnaLogmode, &m_strSnaLuName, &m_strSnaTpName,
                       &m_strIppipeHost})
      s->MakeUpper();
  } else {
    m_settings.SetField(F::Case, "M");
  }
  // Disabled sections are written too, with whatever their members hold.
  m_settings.SetField(m_layout.fTcpipHost, m_strTcpipHost);
  m_settings.SetField(m_layout.fSnaNetname, m_strSnaNetname);
  m_settings.SetField(m_layout.fSnaLogmode, m_strSnaLogmode);
  m_settings.SetField(m_layout.fSnaLuName, m_strSnaLuName);
  m_settings.SetField(m_layout.fSnaTpName, m_strSnaTpName);
  m_settings.SetField(m_layout.fIppipeHost, m_strIppipeHost);
}

BOOL CHsvStandbyDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Reads the controls back at once, so the settings hold the shown values before OK is validated,
  // upper-cased when Case is U.
  UpdateData(TRUE);
  const StandbyLayout& l = m_layout;
  EnableDlgItems(this, {l.snaGroup, l.snaLabels[0], l.snaLabels[1], l.snaLabels[2], l.snaLabels[3], l.snaNetname,
                        l.snaLuName, l.snaLogmode, l.snaTpName},
                 m_bUsesSna);
  EnableDlgItems(this, {l.ipGroup, l.ipLabel, l.tcpipHost}, m_bUsesTcpip);
  EnableDlgItems(this, {l.ippipeGroup, l.ippipeLabel, l.ippipeHost}, m_bUsesIppipe);
  UpdateOkButton();
  return TRUE;
}

void CHsvStandbyDialog::UpdateOkButton() {
  UpdateData(TRUE);
  // Validation runs on m_settings, so the controls are read into it first. OK stays disabled while
  // ValidateStandby returns false.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_settings.ValidateStandby());
}

void CHsvStandbyDialog::OnFieldChange() { UpdateOkButton(); }

void CHsvStandbyDialog::OnFieldKillFocus() {
  UpdateOkButton();
  // After a field loses focus its text is shown again, upper-cased when that option is on.
  UpdateData(FALSE);
}

void CHsvStandbyDialog::OnCaseClicked() {
  // Reads the new radio choice, then redisplays the fields in that case.
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CHsvStandbyDialog::OnOK() { SharedDialogOnOK(*this); }

// Each subclass only chooses its template and layout.
CHsvHubStandbyDialog::CHsvHubStandbyDialog(CHsvSettings* settings, CWnd* parent)
    : CHsvStandbyDialog(IDD, kHubLayout, settings, parent) {}

CHsvRemoteStandbyDialog::CHsvRemoteStandbyDialog(CHsvSettings* settings, CWnd* parent)
    : CHsvStandbyDialog(IDD, kRemoteLayout, settings, parent) {}
