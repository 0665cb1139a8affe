#include "svcdesk/servers/vpqs_connection_dialogs.h"

#include <cctype>

#include "platform/file.h"
#include "platform/process.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "svcdesk/servers/partition_dialogs.h"
#include "svcdesk/servers/port_rules.h"
#include "svcdesk/servers/protocol_dialogs.h"

namespace {

using F = CConnectionSettings;

enum : int {
  // The protocols dialog.
  IDC_FIREWALL = 1501,
  IDC_TRANSLATION = 1502,
  IDC_PROTOCOL_CHECK1 = 1511,  // ..1513
  IDC_PROTOCOL_LIST1 = 1521,   // ..1523
  // The connection dialog.
  IDC_IP_GROUP = 1601,
  IDC_IP_HOST_LABEL,
  IDC_IP_HOST,
  IDC_IP_PORT_LABEL,
  IDC_IP_PORT,
  IDC_PORT_POOL_INFO,
  IDC_IPPIPE_GROUP,
  IDC_IPPIPE_HOST_LABEL,
  IDC_IPPIPE_HOST,
  IDC_IPPIPE_PORT_LABEL,
  IDC_IPPIPE_PORT,
  IDC_PARTITION_LABEL,
  IDC_PARTITION,
  IDC_PARTITION_FILE_LABEL,
  IDC_PARTITION_FILE,
  IDC_MODIFY_PARTITION,
  IDC_EDIT_PARTITION,
  IDC_SNA_GROUP,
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
  IDC_CASE_AS_TYPED,
  IDC_CASE_UPPER,
};

constexpr int kMaxHostChars = 255;
constexpr const char* kInvalidPortPool = "Invalid Port Pool";
constexpr const char* kReconfigureBatch = "\\reconfigure.bat";
constexpr const char* kExportDoneMarker = "\\sqllib\\migrate-export-done";
constexpr const char* kSaveExportMarker = "\\saveexport.sql";

std::vector<vx::ControlTemplate> ProtocolsControls() {
  std::vector<vx::ControlTemplate> t = {
      {vx::Ctl::GroupBox, IDC_STATIC, "VPQ Server Connection to a Hub HSV", 0, 8},
      {vx::Ctl::CheckBox, IDC_FIREWALL, "Connection must pass through firewall"},
      {vx::Ctl::CheckBox, IDC_TRANSLATION, "Address Translation Used", WS_DISABLED},
  };
  static const char* const labels[] = {"Protocol 1:", "Protocol 2:", "Protocol 3:"};
  for (int i = 0; i < 3; ++i) {
    t.push_back({vx::Ctl::CheckBox, IDC_PROTOCOL_CHECK1 + i, labels[i]});
    t.push_back({vx::Ctl::DropDownList, IDC_PROTOCOL_LIST1 + i, "", WS_DISABLED, 0, nullptr, 12});
  }
  t.push_back({vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_DISABLED});
  t.push_back({vx::Ctl::PushButton, IDCANCEL, "Cancel"});
  return t;
}

std::vector<vx::ControlTemplate> ConnectionControls() {
  return {
      {vx::Ctl::GroupBox, IDC_IP_GROUP, "IP Settings of the HSV", WS_DISABLED, 5},
      {vx::Ctl::Static, IDC_IP_HOST_LABEL, "Hostname or IP Address", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IP_HOST, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::Static, IDC_IP_PORT_LABEL, "Port # and/or \nPort Pools", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IP_PORT, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::PushButton, IDC_PORT_POOL_INFO, "?", WS_DISABLED},
      {vx::Ctl::GroupBox, IDC_IPPIPE_GROUP, "IP.PIPE Settings of the HSV", WS_DISABLED, 10},
      {vx::Ctl::Static, IDC_IPPIPE_HOST_LABEL, "Hostname or IP Address", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IPPIPE_HOST, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::Static, IDC_IPPIPE_PORT_LABEL, "Port number", WS_DISABLED},
      {vx::Ctl::Edit, IDC_IPPIPE_PORT, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_PARTITION_LABEL, "Partition Name", WS_DISABLED},
      {vx::Ctl::Edit, IDC_PARTITION, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_PARTITION_FILE_LABEL, "Partition File", WS_DISABLED},
      {vx::Ctl::Edit, IDC_PARTITION_FILE, "", WS_DISABLED | ES_AUTOHSCROLL, 0, nullptr, 30},
      {vx::Ctl::PushButton, IDC_MODIFY_PARTITION, "Modify...", WS_DISABLED},
      {vx::Ctl::PushButton, IDC_EDIT_PARTITION, "Edit File...", WS_DISABLED},
      {vx::Ctl::GroupBox, IDC_SNA_GROUP, "SNA Settings of the HSV", WS_DISABLED, 10},
      {vx::Ctl::Static, IDC_SNA_NETNAME_LABEL, "Network Name", WS_DISABLED},
      {vx::Ctl::Edit, IDC_SNA_NETNAME, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LUNAME_LABEL, "LU Name", WS_DISABLED},
      {vx::Ctl::Edit, IDC_SNA_LUNAME, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_LOGMODE_LABEL, "LU6.2 LOGMODE", WS_DISABLED},
      {vx::Ctl::Edit, IDC_SNA_LOGMODE, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::Static, IDC_SNA_TPNAME_LABEL, "TP Name", WS_DISABLED},
      {vx::Ctl::DropDownList, IDC_SNA_TPNAME, "", WS_DISABLED, 0, nullptr, 20},
      {vx::Ctl::Static, IDC_SNA_LOCAL_LU_LABEL, "Local LU Alias\n(not required if using\ndefined default)",
       WS_DISABLED},
      {vx::Ctl::Edit, IDC_SNA_LOCAL_LU, "", WS_DISABLED | ES_AUTOHSCROLL},
      {vx::Ctl::GroupBox, IDC_STATIC, "Entry Options", 0, 2},
      {vx::Ctl::RadioButton, IDC_CASE_AS_TYPED, "Use case as typed"},
      {vx::Ctl::RadioButton, IDC_CASE_UPPER, "Convert to upper case"},
      {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
      {vx::Ctl::PushButton, IDCANCEL, "Cancel"},
  };
}

const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_VPQS_CONFIG_TITLE, "VPQ Server Configuration"},
     {IDS_VPQS_SAVE_BEFORE_SWITCH,
      "Do you wish to save the current VPQ Server data before switching to a different HSV?\nNot doing so will "
      "result in loss of customization\n(User IDs, queries, workspaces, navigators, terminal scripts)."},
     {IDS_VPQS_RECONFIGURED, "Reconfiguration successful."},
     {IDS_VPQS_CUSTOM_DATA_LOST, "Reconfigured, but custom data for %s on %s lost."}},
    {{CVpqsProtocolsDialog::IDD, "VPQ Server Configuration", ProtocolsControls()},
     {CVpqsHsvConnectionDialog::IDD, "VPQ Server Configuration", ConnectionControls()}});

void EnableIds(CWnd* dlg, std::initializer_list<int> ids, BOOL on) {
  for (int id : ids)
    if (CWnd* w = dlg->GetDlgItem(id)) w->EnableWindow(on);
}

const uint32_t kProtocolSlots[3] = {F::Protocol1, F::Protocol2, F::Protocol3};

BOOL UsesProtocol(const CConnectionSettings& s, const char* name) {
  for (uint32_t id : kProtocolSlots)
    if (s.GetField(id) == name) return TRUE;
  return FALSE;
}

bool OkHasFocus(CDialog& dlg) {
  CWnd* ok = dlg.GetDlgItem(IDOK);
  CWnd* focus = CWnd::GetFocus();
  return ok && focus && focus->m_hWnd == ok->m_hWnd;
}

}  // namespace

BOOL IsCheckedHostText(const CString& host) {
  const std::string& s = host.str();
  if (s.empty() || s.size() > size_t(kMaxHostChars) || s[0] == '-') return FALSE;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':') return FALSE;
  return TRUE;
}

CString FirstCheckedPort(const CString& ports) {
  CString text = ports;
  text.Trim();
  int blank = text.Find(' ');
  CString first = blank < 0 ? text : text.Left(blank);
  if (first.IsEmpty() || first.GetLength() > 5 || !IsAllDigits(first)) return CString();
  long port = std::atol(first.str().c_str());
  return port >= 1 && port <= kMaxPort ? first : CString();
}

// --- protocols ------------------------------------------------------------------------------

CVpqsProtocolsDialog::CVpqsProtocolsDialog(const CString& title, CView* view, CServiceConfigObject* component,
                                           CConnectionSettings* settings, BOOL partitionFileOffered, BOOL reconfigure,
                                           CWnd* parent)
    : CDialog(IDD, parent), m_strTitle(title), m_pView(view), m_pComponent(component), m_pSettings(settings),
      m_bPartitionFileOffered(partitionFileOffered), m_bReconfigure(reconfigure) {
  FillProtocolNameList(m_protocols);
}

CVpqsProtocolsDialog::~CVpqsProtocolsDialog() = default;

CComboBox* CVpqsProtocolsDialog::List(int index) {
  return static_cast<CComboBox*>(GetDlgItem(IDC_PROTOCOL_LIST1 + index));
}

CString CVpqsProtocolsDialog::ListText(int index) {
  CString text;
  CComboBox* list = List(index);
  if (list && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
  return text;
}

void CVpqsProtocolsDialog::Enable(int id, BOOL on) {
  if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

BOOL CVpqsProtocolsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  const CConnectionSettings& s = *m_pSettings;
  for (int i = 0; i < 3; ++i) {
    CComboBox* list = List(i);
    list->ResetContent();
    for (INT_PTR p = 0; p < m_protocols.GetSize(); ++p) list->AddString(m_protocols[p]);
    CString value = s.GetField(kProtocolSlots[i]);
    if (value.IsEmpty()) continue;
    Check(IDC_PROTOCOL_CHECK1 + i, TRUE);
    // The first entry that begins with the stored text, ignoring case.
    list->SetCurSel(-1);
    for (int e = 0; e < list->GetCount(); ++e) {
      CString entry;
      list->GetLBText(e, entry);
      if (entry.GetLength() >= value.GetLength() && entry.Left(value.GetLength()).CompareNoCase(value) == 0) {
        list->SetCurSel(e);
        break;
      }
    }
  }
  if (s.GetField(F::IppipeFirewallFlag) == "Y") {
    Check(IDC_FIREWALL, TRUE);
    if (s.GetField(F::IppipeTranslationFlag) == "Y") Check(IDC_TRANSLATION, TRUE);
  }
  m_previous.LoadVpqServerDefaults();
  ApplyRules();
  return TRUE;
}

void CVpqsProtocolsDialog::ApplyRules() {
  const int c1 = IDC_PROTOCOL_CHECK1, c2 = c1 + 1, c3 = c1 + 2;
  Enable(c2, FALSE);
  Enable(c3, FALSE);
  Enable(IDC_TRANSLATION, FALSE);
  if (Checked(IDC_FIREWALL)) {
    Check(c1, TRUE);
    Check(c2, FALSE);
    Check(c3, FALSE);
    List(0)->SelectString(-1, kProtocolIppipe);
    Enable(IDC_TRANSLATION, TRUE);
  } else if (Checked(c1)) {
    Enable(c2, TRUE);
    if (Checked(c2)) Enable(c3, TRUE);
    else Check(c3, FALSE);
  }
  for (int i = 0; i < 3; ++i) Enable(IDC_PROTOCOL_LIST1 + i, Checked(c1 + i));
  if (Checked(c1)) {
    if (List(1)->GetCurSel() >= 0 && ListText(1) == ListText(0)) List(1)->SetCurSel(-1);
    if (List(2)->GetCurSel() >= 0 &&
        (ListText(2) == ListText(0) || (Checked(c2) && ListText(2) == ListText(1))))
      List(2)->SetCurSel(-1);
    if (List(0)->GetCurSel() < 0) List(0)->SetCurSel(0);
  }
  BOOL ok = Checked(c1) && List(0)->GetCurSel() >= 0;
  for (int i = 1; i < 3; ++i)
    if (Checked(c1 + i) && List(i)->GetCurSel() < 0) ok = FALSE;
  Enable(IDOK, ok);
}

BOOL CVpqsProtocolsDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  bool check = id == IDC_FIREWALL || id == IDC_TRANSLATION || (id >= IDC_PROTOCOL_CHECK1 && id < IDC_PROTOCOL_CHECK1 + 3);
  bool list = id >= IDC_PROTOCOL_LIST1 && id < IDC_PROTOCOL_LIST1 + 3;
  if (l && ((check && code == BN_CLICKED) || (list && code == CBN_SELCHANGE))) {
    ApplyRules();
    return TRUE;
  }
  return CDialog::OnCommand(w, l);
}

void CVpqsProtocolsDialog::OnOK() {
  CConnectionSettings& s = *m_pSettings;
  s.SetField(F::IppipeTranslationFlag, "N");
  if (Checked(IDC_FIREWALL)) {
    s.SetField(F::IppipeFirewallFlag, "Y");
    if (Checked(IDC_TRANSLATION)) s.SetField(F::IppipeTranslationFlag, "Y");
  } else {
    s.SetField(F::IppipeFirewallFlag, "N");
  }
  s.SetField(F::Protocol1, ListText(0));
  s.SetField(F::Protocol2, CString());
  s.SetField(F::Protocol3, CString());
  s.SetField(F::Standalone, "N");
  for (int i = 1; i < 3; ++i)
    if (Checked(IDC_PROTOCOL_CHECK1 + i) && List(i)->GetCurSel() >= 0) s.SetField(kProtocolSlots[i], ListText(i));
  s.SetField(F::FtoFlag, "N");
  s.SetField(F::FtoProtocol1, CString());
  s.SetField(F::FtoProtocol2, CString());
  s.SetField(F::FtoProtocol3, CString());
  CVpqsHsvConnectionDialog next(m_pView, m_pComponent, m_pSettings, &m_previous, m_strTitle, m_bPartitionFileOffered,
                                m_bReconfigure, this);
  if (next.DoModal() == IDOK) EndDialog(IDOK);
}

// --- the hub's address ------------------------------------------------------------------------------

CVpqsHsvConnectionDialog::CVpqsHsvConnectionDialog(CView* view, CServiceConfigObject* component,
                                                   CConnectionSettings* settings, const CConnectionSettings* previous,
                                                   const CString& title, BOOL partitionFileOffered, BOOL reconfigure,
                                                   CWnd* parent)
    : CDialog(IDD, parent), m_pView(view), m_pComponent(component), m_pSettings(settings), m_pPrevious(previous),
      m_strTitle(title), m_bPartitionFileOffered(partitionFileOffered), m_bReconfigure(reconfigure) {
  const CConnectionSettings& s = *settings;
  if (s.GetField(F::Case) == "M") m_nCase = 0;
  if (partitionFileOffered) m_strPartitionFile = s.GetField(F::IppipePartitionFile);
  m_bTcpip = UsesProtocol(s, kProtocolTcpip);
  m_bSna = UsesProtocol(s, kProtocolSna);
  m_bIppipe = UsesProtocol(s, kProtocolIppipe);
  m_strTcpipHost = s.GetField(F::TcpipHost);
  m_strTcpipPort = s.GetField(F::TcpipPort);
  m_strIppipeHost = s.GetField(F::IppipeHost);
  m_strIppipePort = s.GetField(F::IppipePort);
  if (m_bIppipe && s.GetField(F::IppipeTranslationFlag) == "Y") {
    m_strPartition = s.GetField(F::IppipePartition);
    m_bTranslation = TRUE;
  }
  m_strSnaNetname = s.GetField(F::SnaNetname);
  m_strSnaLogmode = s.GetField(F::SnaLogmode);
  m_strSnaLuName = s.GetField(F::SnaLuName);
  m_strSnaTpName = s.GetField(F::SnaTpName);
  m_strSnaLocalLu = s.GetField(F::SnaLocalLu);
}

CVpqsHsvConnectionDialog::~CVpqsHsvConnectionDialog() = default;

void CVpqsHsvConnectionDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  const bool limit = !IsSilentMode();
  DDX_Text(pDX, IDC_IP_HOST, m_strTcpipHost);
  if (limit) DDV_MaxChars(pDX, m_strTcpipHost, kMaxHostChars);
  DDX_Text(pDX, IDC_IP_PORT, m_strTcpipPort);
  DDX_Text(pDX, IDC_IPPIPE_HOST, m_strIppipeHost);
  if (limit) DDV_MaxChars(pDX, m_strIppipeHost, kMaxHostChars);
  DDX_Text(pDX, IDC_IPPIPE_PORT, m_strIppipePort);
  DDX_Text(pDX, IDC_PARTITION, m_strPartition);
  DDX_Text(pDX, IDC_PARTITION_FILE, m_strPartitionFile);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strSnaNetname);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strSnaLogmode);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strSnaLuName);
  DDX_CBString(pDX, IDC_SNA_TPNAME, m_strSnaTpName);
  DDX_Text(pDX, IDC_SNA_LOCAL_LU, m_strSnaLocalLu);
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);

  CConnectionSettings& s = *m_pSettings;
  const bool upper = m_nCase == 1;
  s.SetField(F::Case, upper ? "U" : "M");
  if (upper) m_strTcpipHost.MakeUpper();
  s.SetField(F::TcpipHost, m_strTcpipHost);
  s.SetField(F::TcpipPort, m_strTcpipPort);
  if (upper)
    for (CString* t : {&m_strSnaNetname, &m_strSnaLogmode, &m_strSnaLuName, &m_strSnaLocalLu}) t->MakeUpper();
  s.SetField(F::SnaNetname, m_strSnaNetname);
  s.SetField(F::SnaLogmode, m_strSnaLogmode);
  s.SetField(F::SnaLuName, m_strSnaLuName);
  s.SetField(F::SnaTpName, m_strSnaTpName);
  s.SetField(F::SnaLocalLu, m_strSnaLocalLu);
  if (upper) {
    m_strIppipeHost.MakeUpper();
    m_strPartition.MakeUpper();
  }
  s.SetField(F::IppipeHost, m_strIppipeHost);
  s.SetField(F::IppipePort, m_strIppipePort);
  s.SetField(F::IppipePartition, m_strPartition);
  s.SetField(F::IppipePartitionFile, m_strPartitionFile);
}

BOOL CVpqsHsvConnectionDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  if (auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_SNA_TPNAME))) {
    CStringArray names;
    FillSnaTpNameList(names);
    list->ResetContent();
    for (INT_PTR i = 0; i < names.GetSize(); ++i) list->AddString(names[i]);
    list->SetCurSel(-1);
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
      const CString& n = names[i];
      if (!m_strSnaTpName.IsEmpty() && n.GetLength() >= m_strSnaTpName.GetLength() &&
          n.Left(m_strSnaTpName.GetLength()).CompareNoCase(m_strSnaTpName) == 0) {
        list->SetCurSel(int(i));
        break;
      }
    }
  }
  EnableIds(this, {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_PORT_LABEL, IDC_IP_HOST, IDC_IP_PORT, IDC_PORT_POOL_INFO},
            m_bTcpip);
  // The SNA group box itself stays grey.
  EnableIds(this, {IDC_SNA_NETNAME_LABEL, IDC_SNA_LUNAME_LABEL, IDC_SNA_LOGMODE_LABEL, IDC_SNA_TPNAME_LABEL,
                   IDC_SNA_LOCAL_LU_LABEL, IDC_SNA_NETNAME, IDC_SNA_LUNAME, IDC_SNA_LOGMODE, IDC_SNA_LOCAL_LU,
                   IDC_SNA_TPNAME},
            m_bSna);
  EnableIds(this, {IDC_IPPIPE_GROUP, IDC_IPPIPE_HOST_LABEL, IDC_IPPIPE_PORT_LABEL, IDC_IPPIPE_HOST, IDC_IPPIPE_PORT},
            m_bIppipe);
  EnableIds(this, {IDC_PARTITION_LABEL, IDC_PARTITION}, m_bIppipe && m_bTranslation);
  EnableIds(this, {IDC_PARTITION_FILE_LABEL, IDC_PARTITION_FILE, IDC_MODIFY_PARTITION, IDC_EDIT_PARTITION},
            m_bIppipe && m_bTranslation && m_bPartitionFileOffered);
  Revalidate();
  return TRUE;
}

void CVpqsHsvConnectionDialog::Revalidate() {
  UpdateData(TRUE);
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(m_pSettings->ValidatePrimaryProtocols());
}

BOOL CVpqsHsvConnectionDialog::OnCommand(WPARAM w, LPARAM l) {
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
        if (code == BN_CLICKED) {
          CPortPoolInfoDialog info(this);
          info.DoModal();
        }
        return TRUE;
      case IDC_MODIFY_PARTITION:
        if (code == BN_CLICKED) {
          UpdateData(TRUE);
          CPartitionFileDialog editor(m_strPartitionFile, this);
          editor.DoModal();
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
      case IDC_IPPIPE_HOST:
      case IDC_IPPIPE_PORT:
      case IDC_PARTITION:
      case IDC_SNA_NETNAME:
      case IDC_SNA_LUNAME:
      case IDC_SNA_LOGMODE:
      case IDC_SNA_LOCAL_LU:
        if (code == EN_CHANGE || code == EN_KILLFOCUS) Revalidate();
        return TRUE;
      default:
        break;
    }
  }
  return CDialog::OnCommand(w, l);
}

void CVpqsHsvConnectionDialog::OnOK() {
  UpdateData(TRUE);
  CConnectionSettings& s = *m_pSettings;
  if (m_bTcpip) {
    CString ports = s.GetField(F::TcpipPort);
    if (!ValidatePortsAndPools(this, kPortsTcpip, ports, IsSilentMode(), kInvalidPortPool)) return;
    m_strTcpipPort = ports;
    SetDlgItemText(IDC_IP_PORT, ports);
  }
  if (m_bIppipe) {
    CString port = s.GetField(F::IppipePort);
    if (!ValidatePortsAndPools(this, kPortsIppipe, port, IsSilentMode(), kInvalidPortPool)) return;
  }
  UpdateData(TRUE);
  // Enter in a field runs the checks; only the OK button closes.
  if (!OkHasFocus(*this)) return;
  if (m_bReconfigure) ChangeOfServer();
  EndDialog(IDOK);
}

CString CVpqsHsvConnectionDialog::PortalServerDirectory() const {
  if (m_pView)
    if (auto* doc = dynamic_cast<CYcqConfigDoc*>(m_pView->GetDocument())) return doc->GetVpqsDirectory();
  return FindVpqsDirectory();
}

BOOL CVpqsHsvConnectionDialog::ChangeOfServer() {
  if (!m_pPrevious) return FALSE;
  const CConnectionSettings& prev = *m_pPrevious;
  CString oldHost, oldPort, newHost, newPort;
  bool changed = false;
  if (UsesProtocol(prev, kProtocolTcpip)) {
    CString h = prev.GetField(F::TcpipHost), p = prev.GetField(F::TcpipPort);
    if (m_strTcpipHost.CompareNoCase(h) != 0 || m_strTcpipPort.CompareNoCase(p) != 0) {
      changed = true;
      oldHost = h, oldPort = p, newHost = m_strTcpipHost, newPort = m_strTcpipPort;
    }
  }
  if (UsesProtocol(prev, kProtocolIppipe)) {
    CString h = prev.GetField(F::IppipeHost), p = prev.GetField(F::IppipePort);
    if (m_strIppipeHost.CompareNoCase(h) != 0 || m_strIppipePort.CompareNoCase(p) != 0) {
      changed = true;
      oldHost = h, oldPort = p, newHost = m_strIppipeHost, newPort = m_strIppipePort;
    }
  }
  if (!changed) return FALSE;
  if (AfxMessageBox(IDS_VPQS_SAVE_BEFORE_SWITCH, MB_YESNO | MB_ICONQUESTION) != IDYES) return TRUE;

  CWaitCursor wait;
  CString dir = PortalServerDirectory();
  CCurrentDirectoryGuard guard;
  SetCurrentDirectoryPath(dir);
  // Only checked host names and single ports reach the batch file and the marker path.
  CString oldP = FirstCheckedPort(oldPort), newP = FirstCheckedPort(newPort);
  bool checked = IsCheckedHostText(oldHost) && IsCheckedHostText(newHost) && !oldP.IsEmpty() && !newP.IsEmpty();
  if (checked) {
    CString command = "\"" + dir + kReconfigureBatch + "\" " + oldHost + " " + oldP + " " + newHost + " " + newP;
    CPromptsEngine engine;
    engine.RunToFile(command, TRUE, SW_HIDE, platform::CREATE_NO_WINDOW, CString());
  }
  CString exportDone = dir + kExportDoneMarker;
  CString saved = dir + "\\HSV\\" + oldHost + "_" + oldP + kSaveExportMarker;
  if (checked && platform::FileExists(exportDone.str()) && platform::FileExists(saved.str())) {
    AfxMessageBox(IDS_VPQS_RECONFIGURED, MB_OK | MB_ICONINFORMATION);
  } else {
    CString text;
    text.Format(IDS_VPQS_CUSTOM_DATA_LOST, oldHost, oldPort);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
  }
  return TRUE;
}
