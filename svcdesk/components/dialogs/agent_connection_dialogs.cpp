/*
 * Builds the three templates of the agent connection chain and runs its dialogs. The protocols
 * dialog fills the protocol lists and keeps them consistent. It stores the firewall flags and the
 * primary and secondary protocol fields, then opens the primary server dialog. That dialog shows
 * the primary addresses, enabling only the groups of the chosen protocols, and opens the secondary
 * dialog when FtoFlag is "Y". All three edit the one CConnectionSettings passed down by pointer. A
 * dialog that opens a next one ends with IDOK only when that one did. The port and partition
 * helpers live in one function-local static that SetAgentHelperDialogs replaces.
 */
#include "svcdesk/components/dialogs/agent_connection_dialogs.h"

#include "svcdesk/core/app_state.h"
#include "svcdesk/core/dialog_items.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/servers/port_rules.h"

namespace {

using F = CConnectionSettings;

// The test file repeats these numbers, and the unnamed ids count on from IDC_IP_GROUP (1302, 1303,
// ...). Inserting an entry therefore shifts every id after it.
enum : int {
  // The protocols dialog.
  IDC_FIREWALL = 1201,
  IDC_TRANSLATION = 1202,
  // These are three consecutive ids, reached as IDC_PRIMARY_CHECK1 + n, so each range must stay
  // contiguous.
  IDC_PRIMARY_CHECK1 = 1211,  // ..1213
  IDC_PRIMARY_LIST1 = 1221,   // ..1223
  IDC_SECONDARY = 1230,
  IDC_SECONDARY_CHECK1 = 1231,  // ..1233
  IDC_SECONDARY_LIST1 = 1241,   // ..1243
  // The server dialogs.
  IDC_IP_GROUP = 1301,
  IDC_IP_HOST_LABEL,
  IDC_IP_HOST,
  IDC_IP_PORT_LABEL,
  IDC_IP_PORT,
  IDC_PORT_POOL_INFO,
  IDC_SNA_GROUP,
  IDC_SNA_INNER_GROUP,
  IDC_SNA_NETNAME_LABEL,
  IDC_SNA_NETNAME,
  IDC_SNA_LUNAME_LABEL,
  IDC_SNA_LUNAME,
  IDC_SNA_LOGMODE_LABEL,
  IDC_SNA_LOGMODE,
  IDC_SNA_TPNAME_LABEL,
  IDC_SNA_TPNAME,
  IDC_SNA_LOCAL_LU_LABEL,
  IDC_SNA_LOCAL_LU,
  IDC_IPPIPE_GROUP,
  IDC_IPPIPE_HOST_LABEL,
  IDC_IPPIPE_HOST,
  IDC_IPPIPE_PORT_LABEL,
  IDC_IPPIPE_PORT,
  IDC_PARTITION_LABEL,
  IDC_PARTITION,
  IDC_PROXY_GROUP,
  IDC_PARTITION_FILE_LABEL,
  IDC_PARTITION_FILE,
  IDC_MODIFY_PARTITION,
  IDC_EDIT_PARTITION,
  IDC_CASE_AS_TYPED,
  IDC_CASE_UPPER,
};

// This is the caption of the port messages shown by the primary dialog.
constexpr const char* kInvalidPortNumber = "Invalid Port Number";
// Index of "No HSV" in the primary list 1 when it is offered.
constexpr int kNoServerIndex = 3;

// The translation box is created disabled; enabling it is left to the rules ApplyRules runs.
std::vector<vx::ControlTemplate> ProtocolsControls() {
  std::vector<vx::ControlTemplate> t = {
      {vx::Ctl::CheckBox, IDC_FIREWALL, "Connection must pass through firewall"},
      {vx::Ctl::CheckBox, IDC_TRANSLATION, "Address Translation Used", WS_DISABLED},
      {vx::Ctl::GroupBox, IDC_STATIC, "Primary HSV Connection", 0, 6},
  };
  for (int i = 0; i < 3; ++i) {
    static const char* const labels[] = {"Protocol 1:", "Protocol 2:", "Protocol 3:"};
    // Each pass pairs check IDC_PRIMARY_CHECK1 + i with list IDC_PRIMARY_LIST1 + i.
    t.push_back({vx::Ctl::CheckBox, IDC_PRIMARY_CHECK1 + i, labels[i]});
    t.push_back({vx::Ctl::DropDownList, IDC_PRIMARY_LIST1 + i, "", 0, 0, nullptr, 12});
  }
  t.push_back({vx::Ctl::CheckBox, IDC_SECONDARY, "Optional: Secondary HSV Connection"});
  t.push_back({vx::Ctl::GroupBox, IDC_STATIC, "", 0, 6});
  for (int i = 0; i < 3; ++i) {
    static const char* const labels[] = {"Protocol 1:", "Protocol 2:", "Protocol 3:"};
    t.push_back({vx::Ctl::CheckBox, IDC_SECONDARY_CHECK1 + i, labels[i]});
    t.push_back({vx::Ctl::DropDownList, IDC_SECONDARY_LIST1 + i, "", 0, 0, nullptr, 12});
  }
  t.push_back({vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON});
  t.push_back({vx::Ctl::PushButton, IDCANCEL, "Cancel"});
  return t;
}

// The group and label ids here are the ones OnInitDialog switches on and off per protocol. A
// control left out of those lists stays enabled whatever protocols were chosen.
std::vector<vx::ControlTemplate> PrimaryControls() {
  return {
      {vx::Ctl::GroupBox, IDC_STATIC, "Configure Primary HSV", 0, 30},
      {vx::Ctl::GroupBox, IDC_IP_GROUP, "IP Settings", 0, 5},
      {vx::Ctl::Static, IDC_IP_HOST_LABEL, "Hostname or IP Address"},
      {vx::Ctl::Edit, IDC_IP_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::Static, IDC_IP_PORT_LABEL, "Port # and/or \nPort Pools"},
      {vx::Ctl::Edit, IDC_IP_PORT, "", ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::PushButton, IDC_PORT_POOL_INFO, "?"},
      {vx::Ctl::GroupBox, IDC_SNA_GROUP, "SNA Settings", 0, 11},
      {vx::Ctl::GroupBox, IDC_SNA_INNER_GROUP, "Primary HSV", 0, 8},
      {vx::Ctl::Static, IDC_SNA_NETNAME_LABEL, "Network Name"},
      {vx::Ctl::Edit, IDC_SNA_NETNAME, "", ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LUNAME_LABEL, "LU Name"},
      {vx::Ctl::Edit, IDC_SNA_LUNAME, "", ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LOGMODE_LABEL, "LU6.2 LOGMODE"},
      {vx::Ctl::Edit, IDC_SNA_LOGMODE, "", ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_TPNAME_LABEL, "TP Name"},
      {vx::Ctl::DropDownList, IDC_SNA_TPNAME, "", 0, 0, nullptr, 20},
      {vx::Ctl::Static, IDC_SNA_LOCAL_LU_LABEL, "Local LU Alias\n(not required if using\ndefined default)"},
      {vx::Ctl::Edit, IDC_SNA_LOCAL_LU, "", ES_AUTOHSCROLL},
      {vx::Ctl::GroupBox, IDC_IPPIPE_GROUP, "IP.PIPE Settings", 0, 6},
      {vx::Ctl::Static, IDC_IPPIPE_HOST_LABEL, "Hostname or IP Address"},
      {vx::Ctl::Edit, IDC_IPPIPE_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::Static, IDC_IPPIPE_PORT_LABEL, "Port number"},
      {vx::Ctl::Edit, IDC_IPPIPE_PORT, "", ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_PARTITION_LABEL, "Partition Name"},
      {vx::Ctl::Edit, IDC_PARTITION, "", ES_AUTOHSCROLL},
      {vx::Ctl::GroupBox, IDC_PROXY_GROUP, "For Warehouse Proxy Only", 0, 4},
      {vx::Ctl::Static, IDC_PARTITION_FILE_LABEL, "Partition File"},
      {vx::Ctl::Edit, IDC_PARTITION_FILE, "", ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::PushButton, IDC_MODIFY_PARTITION, "Modify"},
      {vx::Ctl::PushButton, IDC_EDIT_PARTITION, "Edit File"},
      {vx::Ctl::GroupBox, IDC_STATIC, "Entry Options", 0, 2},
      {vx::Ctl::RadioButton, IDC_CASE_AS_TYPED, "Use case as typed"},
      {vx::Ctl::RadioButton, IDC_CASE_UPPER, "Convert to upper case"},
      {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
      {vx::Ctl::PushButton, IDCANCEL, "Cancel"},
  };
}

// This dialog has only host names and SNA names, with no ports, partition or local LU, matching
// the Fto fields the secondary dialog stores.
std::vector<vx::ControlTemplate> SecondaryControls() {
  return {
      {vx::Ctl::GroupBox, IDC_STATIC, "Configure Secondary HSV", 0, 15},
      {vx::Ctl::GroupBox, IDC_IP_GROUP, "IP Settings", 0, 2},
      {vx::Ctl::Static, IDC_IP_HOST_LABEL, "Hostname or\nIP Address"},
      {vx::Ctl::Edit, IDC_IP_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::GroupBox, IDC_IPPIPE_GROUP, "IP.PIPE Settings", 0, 2},
      {vx::Ctl::Static, IDC_IPPIPE_HOST_LABEL, "Hostname or\nIP Address"},
      {vx::Ctl::Edit, IDC_IPPIPE_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::GroupBox, IDC_SNA_GROUP, "SNA Settings", 0, 8},
      {vx::Ctl::Static, IDC_SNA_NETNAME_LABEL, "Network Name"},
      {vx::Ctl::Edit, IDC_SNA_NETNAME, "", ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LUNAME_LABEL, "LU Name"},
      {vx::Ctl::Edit, IDC_SNA_LUNAME, "", ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LOGMODE_LABEL, "LU6.2 LOGMODE"},
      {vx::Ctl::Edit, IDC_SNA_LOGMODE, "", ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_TPNAME_LABEL, "TP Name"},
      {vx::Ctl::DropDownList, IDC_SNA_TPNAME, "", 0, 0, nullptr, 20},
      {vx::Ctl::GroupBox, IDC_STATIC, "Entry Options", 0, 2},
      {vx::Ctl::RadioButton, IDC_CASE_AS_TYPED, "Use case as typed"},
      {vx::Ctl::RadioButton, IDC_CASE_UPPER, "Convert to upper case"},
      {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
      {vx::Ctl::PushButton, IDCANCEL, "Cancel"},
  };
}

// Constructed during static initialisation, this registers all three templates under the dialogs'
// IDD values.
const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CAgentProtocolsDialog::IDD, "Varnix Management Agent Configuration", ProtocolsControls()},
     {CAgentHsvDialog::IDD, "Varnix Management Agent Configuration", PrimaryControls()},
     {CAgentSecondaryHsvDialog::IDD, "Varnix Management Agent Configuration for Secondary HSV", SecondaryControls()}});

// Being a function-local static, it exists on first use whatever the order of static
// initialisation. Both functions start empty, and each caller tests one before calling it.
AgentHelperDialogs& Helpers() {
  static AgentHelperDialogs helpers;
  return helpers;
}

// Position i holds the field for the protocol in list i. The protocols dialog uses both arrays,
// and the secondary dialog is given kSecondarySlots.
const uint32_t kPrimarySlots[3] = {F::Protocol1, F::Protocol2, F::Protocol3};
const uint32_t kSecondarySlots[3] = {F::FtoProtocol1, F::FtoProtocol2, F::FtoProtocol3};

// Selects the stored TP name in the list; a name it does not offer stays unselected.
void SelectTpName(CComboBox* list, const CString& stored) {
  // FindStringExact gives CB_ERR (-1) for a missing name, and SetCurSel(-1) clears the selection.
  if (list) list->SetCurSel(list->FindStringExact(-1, stored));
}

}  // namespace

// Copies both functions; passing {} removes both again.
void SetAgentHelperDialogs(const AgentHelperDialogs& dialogs) { Helpers() = dialogs; }
const AgentHelperDialogs& GetAgentHelperDialogs() { return Helpers(); }

// --- protocols ------------------------------------------------------------------------------

CAgentProtocolsDialog::CAgentProtocolsDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings,
                                             BOOL warehouseProxy, BOOL secondaryAllowed, CWnd* parent)
    : CProtocolChoiceDialog(IDD,
                            {IDC_FIREWALL, IDC_TRANSLATION, IDC_SECONDARY, IDC_PRIMARY_CHECK1, IDC_PRIMARY_CHECK1 + 1,
                             IDC_PRIMARY_CHECK1 + 2, IDC_SECONDARY_CHECK1, IDC_SECONDARY_CHECK1 + 1,
                             IDC_SECONDARY_CHECK1 + 2},
                            {IDC_PRIMARY_LIST1, IDC_PRIMARY_LIST1 + 1, IDC_PRIMARY_LIST1 + 2, IDC_SECONDARY_LIST1,
                             IDC_SECONDARY_LIST1 + 1, IDC_SECONDARY_LIST1 + 2},
                            parent),
      m_bAllowNoServer(allowNoServer), m_strTitle(title), m_pSettings(settings), m_bWarehouseProxy(warehouseProxy),
      m_bSecondaryAllowed(secondaryAllowed) {}

BOOL CAgentProtocolsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  // Steps 1-2.
  FillProtocolNameList(m_protocols);
  // Both groups get the same names. "No HSV" is appended only to primary list 1, and
  // kNoServerIndex must equal its position there after the names FillProtocolList adds.
  for (int i = 0; i < 3; ++i) {
    for (int base : {IDC_PRIMARY_LIST1, IDC_SECONDARY_LIST1}) {
      FillProtocolList(base + i);
      if (base == IDC_PRIMARY_LIST1 && i == 0 && m_bAllowNoServer && List(base)) List(base)->AddString(kProtocolNoHsv);
    }
  }
  // Step 3.
  const CConnectionSettings& s = *m_pSettings;
  ShowStoredProtocols(s, kPrimarySlots, IDC_PRIMARY_CHECK1, IDC_PRIMARY_LIST1);
  // Step 4.
  ShowFirewallFlags(s, IDC_FIREWALL, IDC_TRANSLATION);
  // Step 5.
  if (m_bAllowNoServer && s.GetField(F::Standalone) == "Y") {
    Check(IDC_PRIMARY_CHECK1, TRUE);
    List(IDC_PRIMARY_LIST1)->SetCurSel(kNoServerIndex);
  }
  // Step 6.
  if (s.GetField(F::FtoFlag) == "Y") {
    Check(IDC_SECONDARY, TRUE);
    ShowStoredProtocols(s, kSecondarySlots, IDC_SECONDARY_CHECK1, IDC_SECONDARY_LIST1);
  }
  // Step 7.
  Enable(IDC_SECONDARY, m_bSecondaryAllowed);
  // Called last, so the enabling and the duplicate check see everything loaded above.
  ApplyRules();
  return TRUE;
}

void CAgentProtocolsDialog::ApplyRules() {
  // Rules 1-3.
  ApplyProtocolChain(IDC_FIREWALL, IDC_TRANSLATION, IDC_PRIMARY_CHECK1, IDC_PRIMARY_LIST1);
  // Rule 4.
  Enable(IDC_SECONDARY_CHECK1 + 1, FALSE);
  Enable(IDC_SECONDARY_CHECK1 + 2, FALSE);
  if (Checked(IDC_SECONDARY)) {
    Enable(IDC_SECONDARY_CHECK1, TRUE);
    if (Checked(IDC_SECONDARY_CHECK1)) Enable(IDC_SECONDARY_CHECK1 + 1, TRUE);
    else Check(IDC_SECONDARY_CHECK1 + 1, FALSE);
    if (Checked(IDC_SECONDARY_CHECK1 + 1)) Enable(IDC_SECONDARY_CHECK1 + 2, TRUE);
    else Check(IDC_SECONDARY_CHECK1 + 2, FALSE);
    // A list is usable only while its own check is ticked.
    for (int i = 0; i < 3; ++i) Enable(IDC_SECONDARY_LIST1 + i, Checked(IDC_SECONDARY_CHECK1 + i));
  } else {
    for (int i = 0; i < 3; ++i) {
      Enable(IDC_SECONDARY_CHECK1 + i, FALSE);
      Enable(IDC_SECONDARY_LIST1 + i, FALSE);
    }
  }
  // Rule 5: no protocol twice.
  auto dedupe = [this](int check1, int list1) {
    CComboBox* l1 = List(list1);
    CComboBox* l2 = List(list1 + 1);
    CComboBox* l3 = List(list1 + 2);
    if (Checked(check1) && Checked(check1 + 1) && l1->GetCurSel() >= 0 && ListText(list1) == ListText(list1 + 1))
      l2->SetCurSel(-1);
    if (Checked(check1 + 2) && l3->GetCurSel() >= 0 &&
        ((Checked(check1) && ListText(list1 + 2) == ListText(list1)) ||
         (Checked(check1 + 1) && ListText(list1 + 2) == ListText(list1 + 1))))
      l3->SetCurSel(-1);
    if (l1->GetCurSel() < 0) l1->SetCurSel(0);
  };
  dedupe(IDC_PRIMARY_CHECK1, IDC_PRIMARY_LIST1);
  // The secondary lists are checked for duplicates only once the first secondary protocol is
  // ticked.
  if (Checked(IDC_SECONDARY_CHECK1)) dedupe(IDC_SECONDARY_CHECK1, IDC_SECONDARY_LIST1);
  // Rule 6.
  BOOL ok = ProtocolsChosen(IDC_PRIMARY_CHECK1, IDC_PRIMARY_LIST1);
  if (Checked(IDC_SECONDARY) && !ProtocolsChosen(IDC_SECONDARY_CHECK1, IDC_SECONDARY_LIST1)) ok = FALSE;
  Enable(IDOK, ok);
}

// Nothing is stored before the warning is accepted, so a cancelled warning leaves both the record
// and the dialog as they were. Silent mode skips the question.
void CAgentProtocolsDialog::OnOK() {
  CConnectionSettings& s = *m_pSettings;
  // Step 1.
  if (Checked(IDC_SECONDARY) && !IsSilentMode() &&
      AfxMessageBox(kSecondaryAdvancedText, MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
    return;
  // Step 2.
  StoreFirewallFlags(s, IDC_FIREWALL, IDC_TRANSLATION);
  // Steps 3-4.
  StoreProtocols(s, kPrimarySlots, IDC_PRIMARY_CHECK1, IDC_PRIMARY_LIST1);
  // Standalone follows the text just stored in Protocol1, so it must be set after StoreProtocols.
  s.SetField(F::Standalone, s.GetField(F::Protocol1) == kProtocolNoHsv ? "Y" : "N");
  if (Checked(IDC_SECONDARY)) {
    s.SetField(F::FtoFlag, "Y");
    StoreProtocols(s, kSecondarySlots, IDC_SECONDARY_CHECK1, IDC_SECONDARY_LIST1);
  } else {
    s.SetField(F::FtoFlag, "N");
    // An unwanted secondary leaves its protocol fields empty rather than at their old values.
    for (uint32_t id : kSecondarySlots) s.SetField(id, CString());
  }
  // Step 5.
  CAgentHsvDialog next(m_bAllowNoServer, m_strTitle, m_pSettings, m_bWarehouseProxy, this);
  if (next.DoModal() == IDOK) EndDialog(IDOK);
}

// --- primary server ------------------------------------------------------------------------------

CAgentHsvDialog::CAgentHsvDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings,
                                 BOOL warehouseProxy, CWnd* parent)
    : CPrimaryServerDialog(IDD, title, settings, warehouseProxy,
                           {IDC_IP_PORT, IDC_CASE_AS_TYPED, IDC_CASE_UPPER, IDC_PORT_POOL_INFO, IDC_MODIFY_PARTITION,
                            IDC_EDIT_PARTITION,
                            {IDC_IP_HOST, IDC_IP_PORT, IDC_SNA_NETNAME, IDC_SNA_LUNAME, IDC_SNA_LOGMODE, IDC_SNA_LOCAL_LU,
                             IDC_IPPIPE_HOST, IDC_IPPIPE_PORT, IDC_PARTITION, IDC_PARTITION_FILE}},
                           parent),
      m_bAllowNoServer(allowNoServer), m_bWarehouseProxy(warehouseProxy) {}

// StoreFields runs at the end of every exchange in both directions. Even the exchange made when
// the dialog opens rewrites the record from the members.
void CAgentHsvDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_HostText(pDX, IDC_IP_HOST, m_strTcpipHost);
  DDX_Text(pDX, IDC_IP_PORT, m_strTcpipPort);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strSnaNetname);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strSnaLuName);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strSnaLogmode);
  DDX_CBStringExact(pDX, IDC_SNA_TPNAME, m_strSnaTpName);
  DDX_Text(pDX, IDC_SNA_LOCAL_LU, m_strSnaLocalLu);
  DDX_HostText(pDX, IDC_IPPIPE_HOST, m_strIppipeHost);
  DDX_Text(pDX, IDC_IPPIPE_PORT, m_strIppipePort);
  DDX_Text(pDX, IDC_PARTITION, m_strPartition);
  DDX_Text(pDX, IDC_PARTITION_FILE, m_strPartitionFile);
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);
  StoreFields();
}

BOOL CAgentHsvDialog::OnInitDialog() {
  // The TP list is filled before the first exchange, so that a stored name it offers shows.
  SelectTpName(FillTpNameList(IDC_SNA_TPNAME), m_strSnaTpName);
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  // Opening ran the first exchange, so the snapshot holds the record as StoreFields rewrote it.
  // Cancel restores that state, not the one passed in.
  m_snapshot = *m_pSettings;
  // The list is filled again and the stored TP name selected. A name the list does not offer stays
  // unselected, so OK stays off until one is chosen.
  SelectTpName(FillTpNameList(IDC_SNA_TPNAME), m_pSettings->GetField(F::SnaTpName));
  // Each group is enabled only for a chosen protocol. The partition needs address translation, and
  // the partition file also needs the warehouse proxy.
  EnableDlgItems(this,
                 {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_HOST, IDC_IP_PORT_LABEL, IDC_IP_PORT, IDC_PORT_POOL_INFO},
                 m_bTcpip);
  EnableDlgItems(this, {IDC_SNA_GROUP, IDC_SNA_INNER_GROUP, IDC_SNA_NETNAME_LABEL, IDC_SNA_NETNAME,
                        IDC_SNA_LUNAME_LABEL, IDC_SNA_LUNAME, IDC_SNA_LOGMODE_LABEL, IDC_SNA_LOGMODE,
                        IDC_SNA_TPNAME_LABEL, IDC_SNA_TPNAME, IDC_SNA_LOCAL_LU_LABEL, IDC_SNA_LOCAL_LU},
                 m_bSna);
  EnableDlgItems(this,
                 {IDC_IPPIPE_GROUP, IDC_IPPIPE_HOST_LABEL, IDC_IPPIPE_HOST, IDC_IPPIPE_PORT_LABEL, IDC_IPPIPE_PORT},
                 m_bIppipe);
  EnableDlgItems(this, {IDC_PARTITION_LABEL, IDC_PARTITION}, m_bTranslation);
  EnableDlgItems(this, {IDC_PROXY_GROUP, IDC_PARTITION_FILE_LABEL, IDC_PARTITION_FILE, IDC_MODIFY_PARTITION,
                        IDC_EDIT_PARTITION},
                 m_bTranslation && m_bWarehouseProxy);
  // Sets OK for the state just shown.
  OkRule();
  return TRUE;
}

// Does nothing until a helper has been installed.
void CAgentHsvDialog::OnPortPoolInfo() {
  if (Helpers().portPoolInfo) Helpers().portPoolInfo(this);
}

void CAgentHsvDialog::OnModifyPartitionFile() {
  // Passes m_strPartitionFile, the value the dialog holds.
  if (Helpers().partitionFile) Helpers().partitionFile(m_strPartitionFile, this);
}

void CAgentHsvDialog::OnOK() {
  // Enter in a field checks and normalises the ports; only the OK button closes.
  if (!TakeCheckedPorts(kInvalidPortNumber)) return;
  // FtoFlag was set by the protocols dialog. Only with "Y" does the secondary dialog open, and
  // this dialog then closes only if that one ended with OK.
  if (m_pSettings->GetField(F::FtoFlag) == "Y") {
    CAgentSecondaryHsvDialog next(m_bAllowNoServer, m_strTitle, m_pSettings, this);
    if (next.DoModal() == IDOK) EndDialog(IDOK);
    return;
  }
  EndDialog(IDOK);
}

void CAgentHsvDialog::OnCancel() {
  *m_pSettings = m_snapshot;
  CDialog::OnCancel();
}

// --- secondary server ------------------------------------------------------------------------------

CAgentSecondaryHsvDialog::CAgentSecondaryHsvDialog(BOOL, const CString& title, CConnectionSettings* settings,
                                                   CWnd* parent)
    : CServerAddressDialog(IDD, title, settings, kSecondarySlots, parent) {
  // Members are loaded from the Fto fields before any window exists, so the first exchange shows
  // them. The first parameter is ignored.
  const CConnectionSettings& s = *settings;
  m_strTcpipHost = s.GetField(F::FtoTcpipHost);
  m_strIppipeHost = s.GetField(F::FtoIppipeHost);
  m_strSnaNetname = s.GetField(F::FtoSnaNetname);
  m_strSnaLuName = s.GetField(F::FtoSnaLuName);
  m_strSnaLogmode = s.GetField(F::FtoSnaLogmode);
  m_strSnaTpName = s.GetField(F::FtoSnaTpName);
}

// OK depends on the record's secondary protocols having what they need.
bool CAgentSecondaryHsvDialog::FieldsComplete() const { return m_pSettings->ValidateSecondaryProtocols(); }

void CAgentSecondaryHsvDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_HostText(pDX, IDC_IP_HOST, m_strTcpipHost);
  DDX_HostText(pDX, IDC_IPPIPE_HOST, m_strIppipeHost);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strSnaNetname);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strSnaLuName);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strSnaLogmode);
  DDX_CBStringExact(pDX, IDC_SNA_TPNAME, m_strSnaTpName);
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);

  CConnectionSettings& s = *m_pSettings;
  // Case is the field this dialog shares with the primary dialog: radio index 1 stores "U" and
  // index 0 stores "M".
  s.SetField(F::Case, m_nCase == 1 ? "U" : "M");
  // Upper-casing happens after the controls were exchanged, so the controls show it only at the
  // next UpdateData(FALSE). The TP name is left as chosen from its list.
  if (m_nCase == 1)
    for (CString* t : {&m_strTcpipHost, &m_strIppipeHost, &m_strSnaNetname, &m_strSnaLuName, &m_strSnaLogmode})
      t->MakeUpper();
  s.SetField(F::FtoTcpipHost, m_strTcpipHost);
  s.SetField(F::FtoIppipeHost, m_strIppipeHost);
  s.SetField(F::FtoSnaNetname, m_strSnaNetname);
  s.SetField(F::FtoSnaLuName, m_strSnaLuName);
  s.SetField(F::FtoSnaLogmode, m_strSnaLogmode);
  s.SetField(F::FtoSnaTpName, m_strSnaTpName);
}

BOOL CAgentSecondaryHsvDialog::OnInitDialog() {
  // The list is filled before the first exchange, as in the primary dialog, so DDX_CBStringExact
  // can find the stored name.
  SelectTpName(FillTpNameList(IDC_SNA_TPNAME), m_strSnaTpName);
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  SelectTpName(FillTpNameList(IDC_SNA_TPNAME), m_pSettings->GetField(F::FtoSnaTpName));
  EnableDlgItems(this, {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_HOST}, m_bTcpip);
  EnableDlgItems(this, {IDC_SNA_GROUP, IDC_SNA_NETNAME_LABEL, IDC_SNA_NETNAME, IDC_SNA_LUNAME_LABEL, IDC_SNA_LUNAME,
                        IDC_SNA_LOGMODE_LABEL, IDC_SNA_LOGMODE, IDC_SNA_TPNAME_LABEL, IDC_SNA_TPNAME},
                 m_bSna);
  EnableDlgItems(this, {IDC_IPPIPE_GROUP, IDC_IPPIPE_HOST_LABEL, IDC_IPPIPE_HOST}, m_bIppipe);
  // Shows the members again after the list was refilled.
  UpdateData(FALSE);
  OkRule();
  return TRUE;
}

BOOL CAgentSecondaryHsvDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  // Only control notifications carry a window in lParam; menu and accelerator commands go straight
  // to the base.
  if (l) {
    switch (id) {
      case IDC_CASE_AS_TYPED:
      case IDC_CASE_UPPER:
        if (code == BN_CLICKED) OnCaseOption();
        return TRUE;
      case IDC_IP_HOST:
      case IDC_IPPIPE_HOST:
      case IDC_SNA_NETNAME:
      case IDC_SNA_LUNAME:
      case IDC_SNA_LOGMODE:
        // Returning TRUE for these ids keeps the base from also handling them. Losing focus
        // re-checks OK and then writes the members back, which is when upper-cased text appears.
        if (code == EN_CHANGE) OkRule();
        if (code == EN_KILLFOCUS) {
          OkRule();
          UpdateData(FALSE);
        }
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(w, l);
}

void CAgentSecondaryHsvDialog::OnOK() { SharedDialogOnOK(*this); }
