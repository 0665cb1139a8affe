/*
 * Implements one protocol connection dialog shared by three templates: the hub, the remote server
 * and the server on another computer (Member::Hub, Remote, NonResident). The constructor fills the
 * dialog's strings from a CHsvSettings record owned by the caller. Every data exchange then writes
 * those strings back into the record, so LiveCheck and OnOK check the record rather than the
 * controls. OnInitDialog enables only the control groups of the protocols named in the three
 * protocol slots. OnOK checks ports and the partition file and may run a standby dialog before
 * closing.
 */
#include "svcdesk/servers/protocol_dialogs.h"

#include "platform/file.h"
#include "platform/winsock.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/dialog_items.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "svcdesk/servers/partition_dialogs.h"
#include "svcdesk/servers/port_rules.h"
#include "svcdesk/servers/standby_dialogs.h"

namespace {

using F = CHsvSettings;

enum : int {
  IDC_CASE_AS_TYPED = 1081,
  IDC_CASE_UPPER = 1082,
  IDC_IP_GROUP = 1086,
  IDC_IP_HOST = 1088,
  IDC_SNA_NETNAME = 1089,
  IDC_SNA_LOGMODE = 1090,
  IDC_SNA_LUNAME = 1091,
  IDC_SNA_TPNAME = 1092,
  IDC_SNA_GROUP = 1093,
  IDC_IP_PORT = 2002,
  IDC_LOCAL_LU = 2009,
  IDC_LOCAL_TPNAME = 2028,
  IDC_LOCAL_GROUP = 2037,
  IDC_IPPIPE_HOST = 2160,
  IDC_IPPIPE_PORT = 2161,
  IDC_PARTITION_FILE = 2162,
  IDC_IPPIPE_GROUP = 2163,
  IDC_MODIFY_PARTITION = 2191,
  IDC_PARTITION_NAME = 2193,
  IDC_EDIT_PARTITION = 2194,
  IDC_PORT_POOL_INFO = 2320,
  // Labels, enabled with their fields.
  IDC_IP_HOST_LABEL = 2400,
  // The labels after 2400 take consecutive ids, so their order here fixes their values.
  IDC_IP_PORT_LABEL,
  IDC_SNA_NETNAME_LABEL,
  IDC_SNA_LUNAME_LABEL,
  IDC_SNA_LOGMODE_LABEL,
  IDC_SNA_TPNAME_LABEL,
  IDC_IPPIPE_HOST_LABEL,
  IDC_IPPIPE_PORT_LABEL,
  IDC_PARTITION_FILE_LABEL,
  IDC_PARTITION_NAME_LABEL,
  IDC_LOCAL_LU_LABEL,
  IDC_LOCAL_TPNAME_LABEL,
};

// Used when the record has no logmode or TP name.
constexpr const char* kDefaultLogmode = "VRXVXDCS";
constexpr const char* kDefaultTpName = "SNASOCKETS";
// The choices of both TP name lists, one per line.
constexpr const char* kTpNames = "SNASOCKETS\nYNWLLBD\nYVNMSNAP.QAUTOMON";

struct Captions {
  const char *ip, *sna, *ippipe;
};

// Every protocol control starts disabled; OnInitDialog enables the groups in use. Each group box's
// last number equals the count of controls listed after it in that group: 5 for IP, 8 for SNA and
// 10 for IP.PIPE here, 4 for the remote local group and 2 for the entry options.
std::vector<vx::ControlTemplate> ProtocolControls(const Captions& c, bool remote) {
  std::vector<vx::ControlTemplate> t = {
      {vx::Ctl::GroupBox, IDC_IP_GROUP, c.ip, WS_DISABLED, 5},
      {vx::Ctl::Static, IDC_IP_HOST_LABEL, "Hostname or\nIP Address", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IP_HOST, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::Static, IDC_IP_PORT_LABEL, "Port # and/or \nPort Pools", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IP_PORT, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::PushButton, IDC_PORT_POOL_INFO, "?", WS_DISABLED},
      {vx::Ctl::GroupBox, IDC_SNA_GROUP, c.sna, WS_DISABLED, 8},
      {vx::Ctl::Static, IDC_SNA_NETNAME_LABEL, "Network Name", WS_DISABLED},
      {vx::Ctl::Edit, IDC_SNA_NETNAME, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LUNAME_LABEL, "LU Name", WS_DISABLED},
      {vx::Ctl::Edit, IDC_SNA_LUNAME, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LOGMODE_LABEL, "LU6.2 LOGMODE", WS_DISABLED},
      {vx::Ctl::Edit, IDC_SNA_LOGMODE, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_TPNAME_LABEL, "TP Name", WS_DISABLED},
      {vx::Ctl::DropDownList, IDC_SNA_TPNAME, "", WS_DISABLED, 0, kTpNames},
      {vx::Ctl::GroupBox, IDC_IPPIPE_GROUP, c.ippipe, WS_DISABLED, 10},
      {vx::Ctl::Static, IDC_IPPIPE_HOST_LABEL, "Hostname or IP Address", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IPPIPE_HOST, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::Static, IDC_IPPIPE_PORT_LABEL, "Port number", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IPPIPE_PORT, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_PARTITION_FILE_LABEL, "Partition File", WS_DISABLED},
      {vx::Ctl::Edit, IDC_PARTITION_FILE, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::PushButton, IDC_MODIFY_PARTITION, "Modify...", WS_DISABLED},
      {vx::Ctl::PushButton, IDC_EDIT_PARTITION, "Edit File...", WS_DISABLED},
      {vx::Ctl::Static, IDC_PARTITION_NAME_LABEL, "Partition Name", WS_DISABLED},
      {vx::Ctl::Edit, IDC_PARTITION_NAME, "", WS_DISABLED | ES_AUTOHSCROLL},
  };
  // Only the remote template has the local LU and TP controls, which is why DoDataExchange and
  // OnInitDialog touch them only for Member::Remote.
  if (remote) {
    t.insert(t.end(), {
                          {vx::Ctl::GroupBox, IDC_LOCAL_GROUP, "SNA Settings: Remote HSV", WS_DISABLED, 4},
                          {vx::Ctl::Static, IDC_LOCAL_LU_LABEL, "Local LU Alias\n(not required if using default)",
                           WS_DISABLED},
                          {vx::Ctl::Edit, IDC_LOCAL_LU, "", WS_DISABLED | ES_AUTOHSCROLL},
                          {vx::Ctl::Static, IDC_LOCAL_TPNAME_LABEL, "TP Name", WS_DISABLED},
                          {vx::Ctl::DropDownList, IDC_LOCAL_TPNAME, "", WS_DISABLED, 0, kTpNames},
                      });
  }
  // Every template ends with the case radios, OK and Cancel.
  t.insert(t.end(), {
                        {vx::Ctl::GroupBox, IDC_STATIC, "Entry Options", 0, 2},
                        {vx::Ctl::RadioButton, IDC_CASE_AS_TYPED, "Use case as typed"},
                        {vx::Ctl::RadioButton, IDC_CASE_UPPER, "Convert to upper case"},
                        {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
                        {vx::Ctl::PushButton, IDCANCEL, "Cancel"},
                    });
  return t;
}

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CHsvHubDialog::IDD, "Hub HSV Configuration",
      ProtocolControls({"IP Settings: Hub", "SNA Settings: Hub", "IP.PIPE Settings: Hub"}, false)},
     {CHsvRemoteDialog::IDD, "Remote HSV Configuration",
      ProtocolControls({"IP Settings: Primary Hub HSV", "SNA Settings:  Primary Hub HSV",
                        "IP.PIPE Settings: Primary Hub HSV"},
                       true)},
     {CNonResidentHsvDialog::IDD, "Non-Resident HSV Connection",
      ProtocolControls({"IP Settings:", "SNA Settings:", "IP.PIPE Settings:"}, false)},
     {CPortPoolInfoDialog::IDD, "Port and Port Pool Information", {
          {vx::Ctl::Static, IDC_STATIC,
           "You can specify a port number and or one or more pools of port numbers.\n\nThe format for specifying a "
           "range of port numbers is\n#-# with no embedded blanks."},
          {vx::Ctl::Static, IDC_STATIC, "Port pool ranges cannot exceed 1024.  For example, 5000-7000 is invalid."},
          {vx::Ctl::Static, IDC_STATIC, "Choose port numbers greater than 4096 when specifying pool ranges."},
          {vx::Ctl::Static, IDC_STATIC,
           "Finally, when specifying an AGENT port pool, remember to specify the same pool for the HSV."},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON}}}});

}  // namespace

// Gives this computer's host name, or an empty string when Winsock 1.1 cannot start or gethostname
// fails.
CString LocalSocketHostName() {
  platform::WSADATA wsa;
  if (platform::WSAStartup(platform::MAKEWORD(1, 1), &wsa) != 0) return CString();
  // The buffer is zeroed and gethostname gets one byte less than its size, so the name always ends
  // in a zero.
  char name[261] = {};
  int rc = platform::gethostname(name, sizeof name - 1);
  platform::WSACleanup();
  return rc == 0 ? CString(name) : CString();
}

CHsvProtocolDialog::CHsvProtocolDialog(UINT templateId, Member member, CHsvSettings* settings, CWnd* parent)
    : CDialog(templateId, parent), m_member(member), m_pSettings(settings) {
  // The remote server never defaults its TCP/IP host to this computer's name; the hub and
  // non-resident dialogs start from it.
  CString host = member == Member::Remote ? CString() : LocalSocketHostName();
  m_strTcpipHost = host;
  m_strSnaLogmode = kDefaultLogmode;
  m_strSnaTpName = kDefaultTpName;
  if (member == Member::Remote) m_strLocalTp = kDefaultTpName;

  const CHsvSettings& s = *m_pSettings;
  // "U" in the Case field selects the upper-case radio; any other value selects case as typed.
  m_nCase = s.GetField(F::Case) == "U" ? 1 : 0;
  // Each flag is set when any of the three slots names that protocol.
  for (uint32_t f : {F::Protocol1, F::Protocol2, F::Protocol3}) {
    CString p = s.GetField(f);
    m_bTcpip = m_bTcpip || p == kProtocolTcpip;
    m_bSna = m_bSna || p == kProtocolSna;
    m_bIppipe = m_bIppipe || p == kProtocolIppipe;
  }
  CString value = s.GetField(F::TcpipHost);
  // For Remote the record's host is taken even when empty; for the others an empty record keeps
  // the local-name default.
  if (member == Member::Remote || !value.IsEmpty()) m_strTcpipHost = value;
  if (!(value = s.GetField(F::SnaLogmode)).IsEmpty()) m_strSnaLogmode = value;
  if (!(value = s.GetField(F::SnaTpName)).IsEmpty()) m_strSnaTpName = value;
  m_strTcpipPort = s.GetField(F::TcpipPort);
  m_strSnaNetname = s.GetField(F::SnaNetname);
  m_strSnaLuName = s.GetField(F::SnaLuName);
  m_strIppipeHost = s.GetField(F::IppipeHost);
  m_strIppipePort = s.GetField(F::IppipePort);
  m_strPartFile = s.GetField(F::IppipePartFile);
  m_strPartition = s.GetField(F::IppipePartition);
  if (member == Member::Remote) {
    m_strLocalLu = s.GetField(F::SnaLocalLu);
    // The remote server's own TP name is the record's SNA_LocalTP, which the writer uses.
    if (!(value = s.GetField(F::SnaLocalTp)).IsEmpty()) m_strLocalTp = value;
  }
  if (member == Member::NonResident) {
    // That server runs on another computer: this computer's name is never its address.
    if (!host.IsEmpty() && m_strTcpipHost.CompareNoCase(host) == 0) m_strTcpipHost.Empty();
    if (!host.IsEmpty() && m_strIppipeHost.CompareNoCase(host) == 0) m_strIppipeHost.Empty();
  }
}

BOOL CHsvProtocolDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  // A nonzero lParam means the command came from a control, not from a menu or accelerator.
  if (l) {
    switch (id) {
      case IDC_CASE_AS_TYPED:
      case IDC_CASE_UPPER:
        if (code == BN_CLICKED) OnCaseClicked();
        // These ids are consumed for any notification, but only a click acts.
        return TRUE;
      case IDC_MODIFY_PARTITION:
        if (code == BN_CLICKED) OnModifyPartitionFile();
        return TRUE;
      case IDC_EDIT_PARTITION:
        if (code == BN_CLICKED) OnEditPartitionFile();
        return TRUE;
      case IDC_PORT_POOL_INFO:
        if (code == BN_CLICKED) OnPortPoolInfo();
        return TRUE;
      default:
        break;
    }
    // Remote and the other templates watch different sets: remote includes the local LU field, the
    // others the partition file and the SNA TP name list.
    bool remote = m_member == Member::Remote;
    if (remote) {
      for (int e : {IDC_IP_HOST, IDC_IP_PORT, IDC_LOCAL_LU, IDC_SNA_NETNAME, IDC_SNA_LUNAME, IDC_SNA_LOGMODE,
                    IDC_IPPIPE_HOST, IDC_IPPIPE_PORT}) {
        if (id != e) continue;
        if (code == EN_CHANGE) LiveCheck();
        // On leaving a remote field the strings are also pushed back into the controls, so an
        // upper-case conversion made by the exchange shows at once.
        if (code == EN_KILLFOCUS) {
          LiveCheck();
          UpdateData(FALSE);
        }
        // Other notifications from the listed fields are consumed without reaching
        // CDialog::OnCommand.
        return TRUE;
      }
    } else {
      for (int e : {IDC_IP_HOST, IDC_IP_PORT, IDC_SNA_NETNAME, IDC_SNA_LUNAME, IDC_SNA_LOGMODE, IDC_IPPIPE_HOST,
                    IDC_IPPIPE_PORT, IDC_PARTITION_FILE}) {
        if (id != e) continue;
        if (code == EN_CHANGE || code == EN_KILLFOCUS) LiveCheck();
        return TRUE;
      }
      if (id == IDC_SNA_TPNAME && code == CBN_KILLFOCUS) {
        LiveCheck();
        return TRUE;
      }
    }
  }
  // Everything else, OK and Cancel included, goes to the base class.
  return CDialog::OnCommand(w, l);
}

void CHsvProtocolDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_HostText(pDX, IDC_IP_HOST, m_strTcpipHost);
  DDX_Text(pDX, IDC_IP_PORT, m_strTcpipPort);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strSnaNetname);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strSnaLuName);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strSnaLogmode);
  DDX_CBString(pDX, IDC_SNA_TPNAME, m_strSnaTpName);
  DDX_HostText(pDX, IDC_IPPIPE_HOST, m_strIppipeHost);
  DDX_Text(pDX, IDC_IPPIPE_PORT, m_strIppipePort);
  DDX_Text(pDX, IDC_PARTITION_FILE, m_strPartFile);
  DDX_Text(pDX, IDC_PARTITION_NAME, m_strPartition);
  bool remote = m_member == Member::Remote;
  if (remote) {
    DDX_Text(pDX, IDC_LOCAL_LU, m_strLocalLu);
    DDX_CBString(pDX, IDC_LOCAL_TPNAME, m_strLocalTp);
  }
  // DDX_Radio relies on the two case radios having consecutive ids starting at IDC_CASE_AS_TYPED.
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);

  CHsvSettings& s = *m_pSettings;
  // The case rule runs after the exchange in both directions. The uppercased strings reach the
  // controls only at the next UpdateData(FALSE), which is why OnCaseClicked exchanges twice. Port
  // fields and the remote local TP name are never uppercased.
  if (m_nCase == 1) {
    s.SetField(F::Case, "U");
    for (CString* t : {&m_strTcpipHost, &m_strSnaNetname, &m_strSnaLogmode, &m_strSnaLuName, &m_strSnaTpName,
                       &m_strIppipeHost, &m_strPartFile, &m_strPartition})
      t->MakeUpper();
    if (remote) m_strLocalLu.MakeUpper();
  } else {
    s.SetField(F::Case, "M");
  }
  // The record is written on every exchange, UpdateData(FALSE) included, so it always matches the
  // dialog's strings.
  s.SetField(F::TcpipHost, m_strTcpipHost);
  s.SetField(F::TcpipPort, m_strTcpipPort);
  s.SetField(F::SnaNetname, m_strSnaNetname);
  s.SetField(F::SnaLogmode, m_strSnaLogmode);
  s.SetField(F::SnaLuName, m_strSnaLuName);
  s.SetField(F::SnaTpName, m_strSnaTpName);
  s.SetField(F::IppipeHost, m_strIppipeHost);
  s.SetField(F::IppipePort, m_strIppipePort);
  s.SetField(F::IppipePartFile, m_strPartFile);
  s.SetField(F::IppipePartition, m_strPartition);
  if (remote) {
    s.SetField(F::SnaLocalLu, m_strLocalLu);
    s.SetField(F::SnaLocalTp, m_strLocalTp);
  }
}

BOOL CHsvProtocolDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // This exchange already writes the starting strings, defaults included, into the record before
  // LiveCheck checks it.
  UpdateData(TRUE);
  EnableDlgItems(this,
                 {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_PORT_LABEL, IDC_IP_HOST, IDC_IP_PORT, IDC_PORT_POOL_INFO},
                 m_bTcpip);
  EnableDlgItems(this,
                 {IDC_SNA_GROUP, IDC_SNA_NETNAME_LABEL, IDC_SNA_LUNAME_LABEL, IDC_SNA_LOGMODE_LABEL,
                  IDC_SNA_TPNAME_LABEL, IDC_SNA_NETNAME, IDC_SNA_LUNAME, IDC_SNA_LOGMODE, IDC_SNA_TPNAME},
                 m_bSna);
  if (m_member == Member::Remote)
    EnableDlgItems(this, {IDC_LOCAL_GROUP, IDC_LOCAL_LU_LABEL, IDC_LOCAL_LU, IDC_LOCAL_TPNAME_LABEL, IDC_LOCAL_TPNAME},
                   m_bSna);
  EnableDlgItems(this,
                 {IDC_IPPIPE_GROUP, IDC_IPPIPE_HOST_LABEL, IDC_IPPIPE_PORT_LABEL, IDC_IPPIPE_HOST, IDC_IPPIPE_PORT},
                 m_bIppipe);
  // The partition controls need IP.PIPE in use and the record's IppipeTransFlag set to "Y".
  bool translation = m_bIppipe && m_pSettings->GetField(F::IppipeTransFlag) == "Y";
  EnableDlgItems(this,
                 {IDC_PARTITION_FILE_LABEL, IDC_PARTITION_FILE, IDC_MODIFY_PARTITION, IDC_EDIT_PARTITION,
                  IDC_PARTITION_NAME_LABEL, IDC_PARTITION_NAME},
                 translation);
  LiveCheck();
  return TRUE;
}

void CHsvProtocolDialog::LiveCheck() {
  UpdateData(TRUE);
  // The record's check, and a port for IP.PIPE: without one the server could not listen.
  bool complete = m_pSettings->ValidateRemote() && (!m_bIppipe || !m_pSettings->GetField(F::IppipePort).IsEmpty());
  // OK is enabled only while the record passes both checks.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(complete);
}

void CHsvProtocolDialog::OnCaseClicked() {
  // The first call reads the radio and uppercases the strings; the second shows them.
  UpdateData(TRUE);
  UpdateData(FALSE);
}

void CHsvProtocolDialog::OnModifyPartitionFile() {
  UpdateData(TRUE);
  // The editor reads and rewrites the file itself; the partition path and name in this dialog stay
  // as they are.
  CString path = m_strPartFile;
  CPartitionFileDialog editor(path);
  editor.DoModal();
}

void CHsvProtocolDialog::OnEditPartitionFile() {
  // The path is taken from the control first, so the file edited is the one shown.
  UpdateData(TRUE);
  CPromptsEngine engine;
  engine.EditFile(m_strPartFile, TRUE);
}

void CHsvProtocolDialog::OnPortPoolInfo() {
  CPortPoolInfoDialog info;
  info.DoModal();
}

BOOL CHsvProtocolDialog::ValidatePortsAndPools(int protocol, CString& text) {
  // Only the hub titles a reserved-pool warning "Invalid Port Pool"; the others use "Invalid Port
  // Number".
  const char* poolCaption = m_member == Member::Hub ? "Invalid Port Pool" : "Invalid Port Number";
  return ::ValidatePortsAndPools(this, protocol, text, IsSilentMode(), poolCaption);
}

INT_PTR CHsvProtocolDialog::RunStandbyDialog() {
  // Remote gets the remote standby dialog; the hub and the non-resident dialog both get the hub
  // one.
  if (m_member == Member::Remote) {
    CHsvRemoteStandbyDialog standby(m_pSettings);
    return standby.DoModal();
  }
  CHsvHubStandbyDialog standby(m_pSettings);
  return standby.DoModal();
}

void CHsvProtocolDialog::OnOK() {
  CHsvSettings& s = *m_pSettings;
  if (m_bTcpip) {
    // The port text comes from the record, which the last exchange filled from the field.
    CString ports = s.GetField(F::TcpipPort);
    if (!ValidatePortsAndPools(kPortsTcpip, ports)) return;
  }
  if (m_bIppipe) {
    CString ports = s.GetField(F::IppipePort);
    if (!ValidatePortsAndPools(kPortsIppipe, ports)) return;
    CString partFile;
    // The partition path is read from the control directly, and an empty path counts as missing.
    // The warning appears only when the record's IppipeTransFlag is "Y", and answering No keeps
    // the dialog open.
    GetDlgItemText(IDC_PARTITION_FILE, partFile);
    if (s.GetField(F::IppipeTransFlag) == "Y" && (partFile.IsEmpty() || !platform::FileExists(partFile.str())) &&
        MessageBox("The partition file specified does not exist.\nAre you sure you wish to continue?",
                   "IP.PIPE Warning", MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
  }
  // Storing comes before the focus test, so Enter in a field saves the values without closing.
  UpdateData(TRUE);
  if (!OkButtonHasFocus(*this)) return;
  // With FtoFlag "Y" the standby dialog must also end with OK; its Cancel keeps this dialog open.
  if (s.GetField(F::FtoFlag) == "Y" && RunStandbyDialog() != IDOK) return;
  EndDialog(IDOK);
}
