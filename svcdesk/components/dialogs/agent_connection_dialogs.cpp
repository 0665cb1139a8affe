#include "svcdesk/components/dialogs/agent_connection_dialogs.h"

#include "svcdesk/core/app_state.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/servers/port_rules.h"

namespace {

using F = CConnectionSettings;

enum : int {
  // The protocols dialog.
  IDC_FIREWALL = 1201,
  IDC_TRANSLATION = 1202,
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

constexpr int kMaxHostChars = 255;
constexpr const char* kInvalidPortNumber = "Invalid Port Number";
// Index of "No HSV" in the primary list 1 when it is offered.
constexpr int kNoServerIndex = 3;

std::vector<vx::ControlTemplate> ProtocolsControls() {
  std::vector<vx::ControlTemplate> t = {
      {vx::Ctl::CheckBox, IDC_FIREWALL, "Connection must pass through firewall"},
      {vx::Ctl::CheckBox, IDC_TRANSLATION, "Address Translation Used", WS_DISABLED},
      {vx::Ctl::GroupBox, IDC_STATIC, "Primary HSV Connection", 0, 6},
  };
  for (int i = 0; i < 3; ++i) {
    static const char* const labels[] = {"Protocol 1:", "Protocol 2:", "Protocol 3:"};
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

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CAgentProtocolsDialog::IDD, "Varnix Management Agent Configuration", ProtocolsControls()},
     {CAgentHsvDialog::IDD, "Varnix Management Agent Configuration", PrimaryControls()},
     {CAgentSecondaryHsvDialog::IDD, "Varnix Management Agent Configuration for Secondary HSV", SecondaryControls()}});

AgentHelperDialogs& Helpers() {
  static AgentHelperDialogs helpers;
  return helpers;
}

void EnableIds(CWnd* dlg, std::initializer_list<int> ids, BOOL on) {
  for (int id : ids)
    if (CWnd* w = dlg->GetDlgItem(id)) w->EnableWindow(on);
}

BOOL UsesProtocol(const CConnectionSettings& s, const uint32_t (&slots)[3], const char* name) {
  for (uint32_t id : slots)
    if (s.GetField(id) == name) return TRUE;
  return FALSE;
}

const uint32_t kPrimarySlots[3] = {F::Protocol1, F::Protocol2, F::Protocol3};
const uint32_t kSecondarySlots[3] = {F::FtoProtocol1, F::FtoProtocol2, F::FtoProtocol3};

// Fills the TP-name list and selects the stored name; a name it does not offer stays
// unselected.
void FillTpList(CWnd* dlg, const CString& stored) {
  auto* list = static_cast<CComboBox*>(dlg->GetDlgItem(IDC_SNA_TPNAME));
  if (!list) return;
  CStringArray names;
  FillSnaTpNameList(names);
  list->ResetContent();
  for (INT_PTR i = 0; i < names.GetSize(); ++i) list->AddString(names[i]);
  list->SetCurSel(list->FindStringExact(-1, stored));
}

bool OkHasFocus(CDialog& dlg) {
  CWnd* ok = dlg.GetDlgItem(IDOK);
  CWnd* focus = CWnd::GetFocus();
  return ok && focus && focus->m_hWnd == ok->m_hWnd;
}

}  // namespace

void SetAgentHelperDialogs(const AgentHelperDialogs& dialogs) { Helpers() = dialogs; }
const AgentHelperDialogs& GetAgentHelperDialogs() { return Helpers(); }

// --- protocols ------------------------------------------------------------------------------

CAgentProtocolsDialog::CAgentProtocolsDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings,
                                             BOOL warehouseProxy, BOOL secondaryAllowed, CWnd* parent)
    : CDialog(IDD, parent), m_bAllowNoServer(allowNoServer), m_strTitle(title), m_pSettings(settings),
      m_bWarehouseProxy(warehouseProxy), m_bSecondaryAllowed(secondaryAllowed) {}

CComboBox* CAgentProtocolsDialog::List(int id) { return static_cast<CComboBox*>(GetDlgItem(id)); }

CString CAgentProtocolsDialog::ListText(int id) {
  CString text;
  CComboBox* list = List(id);
  if (list && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
  return text;
}

void CAgentProtocolsDialog::Enable(int id, BOOL on) {
  if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

BOOL CAgentProtocolsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  // Steps 1-2.
  FillProtocolNameList(m_protocols);
  for (int i = 0; i < 3; ++i) {
    for (int base : {IDC_PRIMARY_LIST1, IDC_SECONDARY_LIST1}) {
      CComboBox* list = List(base + i);
      if (!list) continue;
      list->ResetContent();
      for (INT_PTR p = 0; p < m_protocols.GetSize(); ++p) list->AddString(m_protocols[p]);
      if (base == IDC_PRIMARY_LIST1 && i == 0 && m_bAllowNoServer) list->AddString(kProtocolNoHsv);
    }
  }
  // Step 3.
  const CConnectionSettings& s = *m_pSettings;
  for (int i = 0; i < 3; ++i) {
    CString value = s.GetField(kPrimarySlots[i]);
    if (value.IsEmpty()) continue;
    Check(IDC_PRIMARY_CHECK1 + i, TRUE);
    List(IDC_PRIMARY_LIST1 + i)->SelectString(-1, value);
  }
  // Step 4.
  if (s.GetField(F::IppipeFirewallFlag) == "Y") {
    Check(IDC_FIREWALL, TRUE);
    if (s.GetField(F::IppipeTranslationFlag) == "Y") Check(IDC_TRANSLATION, TRUE);
  }
  // Step 5.
  if (m_bAllowNoServer && s.GetField(F::Standalone) == "Y") {
    Check(IDC_PRIMARY_CHECK1, TRUE);
    List(IDC_PRIMARY_LIST1)->SetCurSel(kNoServerIndex);
  }
  // Step 6.
  if (s.GetField(F::FtoFlag) == "Y") {
    Check(IDC_SECONDARY, TRUE);
    for (int i = 0; i < 3; ++i) {
      CString value = s.GetField(kSecondarySlots[i]);
      if (value.IsEmpty()) continue;
      Check(IDC_SECONDARY_CHECK1 + i, TRUE);
      List(IDC_SECONDARY_LIST1 + i)->SelectString(-1, value);
    }
  }
  // Step 7.
  Enable(IDC_SECONDARY, m_bSecondaryAllowed);
  ApplyRules();
  return TRUE;
}

void CAgentProtocolsDialog::ApplyRules() {
  // Rule 1.
  Enable(IDC_PRIMARY_CHECK1 + 1, FALSE);
  Enable(IDC_PRIMARY_CHECK1 + 2, FALSE);
  Enable(IDC_TRANSLATION, FALSE);
  // Rule 2.
  if (Checked(IDC_FIREWALL)) {
    Check(IDC_PRIMARY_CHECK1, TRUE);
    Check(IDC_PRIMARY_CHECK1 + 1, FALSE);
    Check(IDC_PRIMARY_CHECK1 + 2, FALSE);
    List(IDC_PRIMARY_LIST1)->SelectString(-1, kProtocolIppipe);
    Enable(IDC_TRANSLATION, TRUE);
  } else if (ListText(IDC_PRIMARY_LIST1) == kProtocolNoHsv) {
    Check(IDC_PRIMARY_CHECK1 + 1, FALSE);
    Check(IDC_PRIMARY_CHECK1 + 2, FALSE);
  } else if (Checked(IDC_PRIMARY_CHECK1)) {
    Enable(IDC_PRIMARY_CHECK1 + 1, TRUE);
    if (Checked(IDC_PRIMARY_CHECK1 + 1)) Enable(IDC_PRIMARY_CHECK1 + 2, TRUE);
    else Check(IDC_PRIMARY_CHECK1 + 2, FALSE);
  }
  // Rule 3.
  for (int i = 0; i < 3; ++i) Enable(IDC_PRIMARY_LIST1 + i, Checked(IDC_PRIMARY_CHECK1 + i));
  // Rule 4.
  Enable(IDC_SECONDARY_CHECK1 + 1, FALSE);
  Enable(IDC_SECONDARY_CHECK1 + 2, FALSE);
  if (Checked(IDC_SECONDARY)) {
    Enable(IDC_SECONDARY_CHECK1, TRUE);
    if (Checked(IDC_SECONDARY_CHECK1)) Enable(IDC_SECONDARY_CHECK1 + 1, TRUE);
    else Check(IDC_SECONDARY_CHECK1 + 1, FALSE);
    if (Checked(IDC_SECONDARY_CHECK1 + 1)) Enable(IDC_SECONDARY_CHECK1 + 2, TRUE);
    else Check(IDC_SECONDARY_CHECK1 + 2, FALSE);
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
  if (Checked(IDC_SECONDARY_CHECK1)) dedupe(IDC_SECONDARY_CHECK1, IDC_SECONDARY_LIST1);
  // Rule 6.
  BOOL ok = Checked(IDC_PRIMARY_CHECK1);
  for (int i = 0; i < 3; ++i)
    if (Checked(IDC_PRIMARY_CHECK1 + i) && List(IDC_PRIMARY_LIST1 + i)->GetCurSel() < 0) ok = FALSE;
  if (Checked(IDC_SECONDARY)) {
    if (!Checked(IDC_SECONDARY_CHECK1)) ok = FALSE;
    for (int i = 0; i < 3; ++i)
      if (Checked(IDC_SECONDARY_CHECK1 + i) && List(IDC_SECONDARY_LIST1 + i)->GetCurSel() < 0) ok = FALSE;
  }
  Enable(IDOK, ok);
}

BOOL CAgentProtocolsDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  bool check = id == IDC_FIREWALL || id == IDC_TRANSLATION || id == IDC_SECONDARY ||
               (id >= IDC_PRIMARY_CHECK1 && id < IDC_PRIMARY_CHECK1 + 3) ||
               (id >= IDC_SECONDARY_CHECK1 && id < IDC_SECONDARY_CHECK1 + 3);
  bool list = (id >= IDC_PRIMARY_LIST1 && id < IDC_PRIMARY_LIST1 + 3) ||
              (id >= IDC_SECONDARY_LIST1 && id < IDC_SECONDARY_LIST1 + 3);
  if (l && ((check && code == BN_CLICKED) || (list && code == CBN_SELCHANGE))) {
    ApplyRules();
    return TRUE;
  }
  return CDialog::OnCommand(w, l);
}

void CAgentProtocolsDialog::OnOK() {
  CConnectionSettings& s = *m_pSettings;
  // Step 1.
  if (Checked(IDC_SECONDARY) && !IsSilentMode() &&
      AfxMessageBox(kSecondaryAdvancedText, MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
    return;
  // Step 2.
  s.SetField(F::IppipeTranslationFlag, "N");
  s.SetField(F::IppipeFirewallFlag, Checked(IDC_FIREWALL) ? "Y" : "N");
  if (Checked(IDC_FIREWALL) && Checked(IDC_TRANSLATION)) s.SetField(F::IppipeTranslationFlag, "Y");
  // Steps 3-4.
  auto store = [this, &s](const uint32_t (&slots)[3], int check1, int list1) {
    s.SetField(slots[0], ListText(list1));
    s.SetField(slots[1], CString());
    s.SetField(slots[2], CString());
    for (int i = 1; i < 3; ++i)
      if (Checked(check1 + i) && List(list1 + i)->GetCurSel() >= 0) s.SetField(slots[i], ListText(list1 + i));
  };
  store(kPrimarySlots, IDC_PRIMARY_CHECK1, IDC_PRIMARY_LIST1);
  s.SetField(F::Standalone, s.GetField(F::Protocol1) == kProtocolNoHsv ? "Y" : "N");
  if (Checked(IDC_SECONDARY)) {
    s.SetField(F::FtoFlag, "Y");
    store(kSecondarySlots, IDC_SECONDARY_CHECK1, IDC_SECONDARY_LIST1);
  } else {
    s.SetField(F::FtoFlag, "N");
    for (uint32_t id : kSecondarySlots) s.SetField(id, CString());
  }
  // Step 5.
  CAgentHsvDialog next(m_bAllowNoServer, m_strTitle, m_pSettings, m_bWarehouseProxy, this);
  if (next.DoModal() == IDOK) EndDialog(IDOK);
}

// --- primary server ------------------------------------------------------------------------------

CAgentHsvDialog::CAgentHsvDialog(BOOL allowNoServer, const CString& title, CConnectionSettings* settings,
                                 BOOL warehouseProxy, CWnd* parent)
    : CDialog(IDD, parent), m_bAllowNoServer(allowNoServer), m_strTitle(title), m_pSettings(settings),
      m_bWarehouseProxy(warehouseProxy) {
  const CConnectionSettings& s = *settings;
  if (warehouseProxy) m_strPartitionFile = s.GetField(F::IppipePartitionFile);
  m_bTcpip = UsesProtocol(s, kPrimarySlots, kProtocolTcpip);
  m_bSna = UsesProtocol(s, kPrimarySlots, kProtocolSna);
  m_bIppipe = UsesProtocol(s, kPrimarySlots, kProtocolIppipe);
  if (s.GetField(F::Case) == "M") m_nCase = 0;
  m_strTcpipHost = s.GetField(F::TcpipHost);
  m_strTcpipPort = s.GetField(F::TcpipPort);
  m_strIppipeHost = s.GetField(F::IppipeHost);
  m_strIppipePort = s.GetField(F::IppipePort);
  if (m_bIppipe && s.GetField(F::IppipeTranslationFlag) == "Y") {
    m_strPartition = s.GetField(F::IppipePartition);
    m_bTranslation = TRUE;
  }
  m_strSnaNetname = s.GetField(F::SnaNetname);
  m_strSnaLuName = s.GetField(F::SnaLuName);
  m_strSnaLogmode = s.GetField(F::SnaLogmode);
  m_strSnaTpName = s.GetField(F::SnaTpName);
  m_strSnaLocalLu = s.GetField(F::SnaLocalLu);
}

void CAgentHsvDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  const bool limit = !IsSilentMode();
  DDX_Text(pDX, IDC_IP_HOST, m_strTcpipHost);
  if (limit) DDV_MaxChars(pDX, m_strTcpipHost, kMaxHostChars);
  DDX_Text(pDX, IDC_IP_PORT, m_strTcpipPort);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strSnaNetname);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strSnaLuName);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strSnaLogmode);
  DDX_CBStringExact(pDX, IDC_SNA_TPNAME, m_strSnaTpName);
  DDX_Text(pDX, IDC_SNA_LOCAL_LU, m_strSnaLocalLu);
  DDX_Text(pDX, IDC_IPPIPE_HOST, m_strIppipeHost);
  if (limit) DDV_MaxChars(pDX, m_strIppipeHost, kMaxHostChars);
  DDX_Text(pDX, IDC_IPPIPE_PORT, m_strIppipePort);
  DDX_Text(pDX, IDC_PARTITION, m_strPartition);
  DDX_Text(pDX, IDC_PARTITION_FILE, m_strPartitionFile);
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);

  CConnectionSettings& s = *m_pSettings;
  s.SetField(F::Case, m_nCase == 1 ? "U" : "M");
  if (m_nCase == 1)
    for (CString* t : {&m_strTcpipHost, &m_strSnaNetname, &m_strSnaLuName, &m_strSnaLogmode, &m_strSnaLocalLu,
                       &m_strIppipeHost, &m_strPartition})
      t->MakeUpper();
  s.SetField(F::TcpipHost, m_strTcpipHost);
  s.SetField(F::TcpipPort, m_strTcpipPort);
  s.SetField(F::SnaNetname, m_strSnaNetname);
  s.SetField(F::SnaLuName, m_strSnaLuName);
  s.SetField(F::SnaLogmode, m_strSnaLogmode);
  s.SetField(F::SnaTpName, m_strSnaTpName);
  s.SetField(F::SnaLocalLu, m_strSnaLocalLu);
  s.SetField(F::IppipeHost, m_strIppipeHost);
  s.SetField(F::IppipePort, m_strIppipePort);
  s.SetField(F::IppipePartition, m_strPartition);
  s.SetField(F::IppipePartitionFile, m_strPartitionFile);
}

BOOL CAgentHsvDialog::OnInitDialog() {
  // The TP list is filled before the first exchange, so that a stored name it offers shows.
  FillTpList(this, m_strSnaTpName);
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  m_snapshot = *m_pSettings;
  FillTpList(this, m_pSettings->GetField(F::SnaTpName));
  EnableIds(this, {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_HOST, IDC_IP_PORT_LABEL, IDC_IP_PORT, IDC_PORT_POOL_INFO},
            m_bTcpip);
  EnableIds(this, {IDC_SNA_GROUP, IDC_SNA_INNER_GROUP, IDC_SNA_NETNAME_LABEL, IDC_SNA_NETNAME, IDC_SNA_LUNAME_LABEL,
                   IDC_SNA_LUNAME, IDC_SNA_LOGMODE_LABEL, IDC_SNA_LOGMODE, IDC_SNA_TPNAME_LABEL, IDC_SNA_TPNAME,
                   IDC_SNA_LOCAL_LU_LABEL, IDC_SNA_LOCAL_LU},
            m_bSna);
  EnableIds(this, {IDC_IPPIPE_GROUP, IDC_IPPIPE_HOST_LABEL, IDC_IPPIPE_HOST, IDC_IPPIPE_PORT_LABEL, IDC_IPPIPE_PORT},
            m_bIppipe);
  EnableIds(this, {IDC_PARTITION_LABEL, IDC_PARTITION}, m_bTranslation);
  EnableIds(this, {IDC_PROXY_GROUP, IDC_PARTITION_FILE_LABEL, IDC_PARTITION_FILE, IDC_MODIFY_PARTITION,
                   IDC_EDIT_PARTITION},
            m_bTranslation && m_bWarehouseProxy);
  OkRule();
  return TRUE;
}

void CAgentHsvDialog::OkRule() {
  UpdateData(TRUE);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_pSettings->ValidatePrimaryProtocols());
}

BOOL CAgentHsvDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  if (l) {
    switch (id) {
      case IDC_CASE_AS_TYPED:
      case IDC_CASE_UPPER:
        if (code == BN_CLICKED) {
          UpdateData(TRUE);
          UpdateData(FALSE);
        }
        return TRUE;
      case IDC_PORT_POOL_INFO:
        if (code == BN_CLICKED && Helpers().portPoolInfo) Helpers().portPoolInfo(this);
        return TRUE;
      case IDC_MODIFY_PARTITION:
        if (code == BN_CLICKED) {
          UpdateData(TRUE);
          if (Helpers().partitionFile) Helpers().partitionFile(m_strPartitionFile, this);
        }
        return TRUE;
      case IDC_EDIT_PARTITION:
        if (code == BN_CLICKED) {
          UpdateData(TRUE);
          CPromptsEngine engine;
          engine.EditFile(m_strPartitionFile, TRUE);
        }
        return TRUE;
      case IDC_IP_HOST:
      case IDC_IP_PORT:
      case IDC_SNA_NETNAME:
      case IDC_SNA_LUNAME:
      case IDC_SNA_LOGMODE:
      case IDC_SNA_LOCAL_LU:
      case IDC_IPPIPE_HOST:
      case IDC_IPPIPE_PORT:
      case IDC_PARTITION:
      case IDC_PARTITION_FILE:
        if (code == EN_CHANGE || code == EN_KILLFOCUS) OkRule();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(w, l);
}

void CAgentHsvDialog::OnOK() {
  UpdateData(TRUE);
  CConnectionSettings& s = *m_pSettings;
  if (m_bTcpip) {
    CString ports = s.GetField(F::TcpipPort);
    if (!ValidatePortsAndPools(this, kPortsTcpip, ports, IsSilentMode(), kInvalidPortNumber)) return;
    m_strTcpipPort = ports;
    SetDlgItemText(IDC_IP_PORT, ports);
  }
  if (m_bIppipe) {
    CString port = s.GetField(F::IppipePort);
    if (!ValidatePortsAndPools(this, kPortsIppipe, port, IsSilentMode(), kInvalidPortNumber)) return;
  }
  UpdateData(TRUE);
  // Enter in a field checks and normalises the ports; only the OK button closes.
  if (!OkHasFocus(*this)) return;
  if (s.GetField(F::FtoFlag) == "Y") {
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
    : CDialog(IDD, parent), m_strTitle(title), m_pSettings(settings) {
  const CConnectionSettings& s = *settings;
  m_bTcpip = UsesProtocol(s, kSecondarySlots, kProtocolTcpip);
  m_bSna = UsesProtocol(s, kSecondarySlots, kProtocolSna);
  m_bIppipe = UsesProtocol(s, kSecondarySlots, kProtocolIppipe);
  if (s.GetField(F::Case) == "M") m_nCase = 0;
  m_strTcpipHost = s.GetField(F::FtoTcpipHost);
  m_strIppipeHost = s.GetField(F::FtoIppipeHost);
  m_strSnaNetname = s.GetField(F::FtoSnaNetname);
  m_strSnaLuName = s.GetField(F::FtoSnaLuName);
  m_strSnaLogmode = s.GetField(F::FtoSnaLogmode);
  m_strSnaTpName = s.GetField(F::FtoSnaTpName);
}

void CAgentSecondaryHsvDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  const bool limit = !IsSilentMode();
  DDX_Text(pDX, IDC_IP_HOST, m_strTcpipHost);
  if (limit) DDV_MaxChars(pDX, m_strTcpipHost, kMaxHostChars);
  DDX_Text(pDX, IDC_IPPIPE_HOST, m_strIppipeHost);
  if (limit) DDV_MaxChars(pDX, m_strIppipeHost, kMaxHostChars);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strSnaNetname);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strSnaLuName);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strSnaLogmode);
  DDX_CBStringExact(pDX, IDC_SNA_TPNAME, m_strSnaTpName);
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);

  CConnectionSettings& s = *m_pSettings;
  s.SetField(F::Case, m_nCase == 1 ? "U" : "M");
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
  FillTpList(this, m_strSnaTpName);
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  FillTpList(this, m_pSettings->GetField(F::FtoSnaTpName));
  EnableIds(this, {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_HOST}, m_bTcpip);
  EnableIds(this, {IDC_SNA_GROUP, IDC_SNA_NETNAME_LABEL, IDC_SNA_NETNAME, IDC_SNA_LUNAME_LABEL, IDC_SNA_LUNAME,
                   IDC_SNA_LOGMODE_LABEL, IDC_SNA_LOGMODE, IDC_SNA_TPNAME_LABEL, IDC_SNA_TPNAME},
            m_bSna);
  EnableIds(this, {IDC_IPPIPE_GROUP, IDC_IPPIPE_HOST_LABEL, IDC_IPPIPE_HOST}, m_bIppipe);
  UpdateData(FALSE);
  OkRule();
  return TRUE;
}

void CAgentSecondaryHsvDialog::OkRule() {
  UpdateData(TRUE);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_pSettings->ValidateSecondaryProtocols());
}

BOOL CAgentSecondaryHsvDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  if (l) {
    switch (id) {
      case IDC_CASE_AS_TYPED:
      case IDC_CASE_UPPER:
        if (code == BN_CLICKED) {
          UpdateData(TRUE);
          UpdateData(FALSE);
        }
        return TRUE;
      case IDC_IP_HOST:
      case IDC_IPPIPE_HOST:
      case IDC_SNA_NETNAME:
      case IDC_SNA_LUNAME:
      case IDC_SNA_LOGMODE:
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

void CAgentSecondaryHsvDialog::OnOK() {
  UpdateData(TRUE);
  if (OkHasFocus(*this)) EndDialog(IDOK);
}
