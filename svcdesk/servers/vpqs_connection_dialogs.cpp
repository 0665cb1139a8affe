/*
 * Two chained dialogs fill a caller's connection record for the portal server's link to a hub
 * management server. The control layouts and strings are registered under the dialogs' IDD values
 * and resource ids when the program starts. The protocols dialog shows the stored choices and
 * keeps them consistent while the user edits. It also loads the last saved connection as
 * "previous". On OK it writes the choices into the record and opens the connection dialog modally,
 * passing that previous copy along. The connection dialog copies every field into the record on
 * each data exchange. On OK in reconfigure mode, a change of hub address can run reconfigure.bat
 * in the portal server directory.
 */
#include "svcdesk/servers/vpqs_connection_dialogs.h"

#include <cctype>

#include "platform/file.h"
#include "platform/process.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/dialog_items.h"
#include "svcdesk/core/documents.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "svcdesk/servers/partition_dialogs.h"
#include "svcdesk/servers/port_rules.h"
#include "svcdesk/servers/protocol_dialogs.h"

namespace {

using F = CConnectionSettings;

// Control ids of both templates. The connection ids run on from 1601 in declaration order, so
// inserting or moving one renumbers every id after it, and the test file repeats several of these
// numbers.
enum : int {
  // The protocols dialog.
  IDC_FIREWALL = 1501,
  IDC_TRANSLATION = 1502,
  // The three check boxes are addressed as IDC_PROTOCOL_CHECK1 + i, and the three lists as
  // IDC_PROTOCOL_LIST1 + i.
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

// Passed to TakeCheckedPorts when the connection dialog's OnOK checks the port fields.
constexpr const char* kInvalidPortPool = "Invalid Port Pool";
// Each suffix begins with a backslash and is appended directly to the portal server directory in
// ChangeOfServer.
constexpr const char* kReconfigureBatch = "\\reconfigure.bat";
constexpr const char* kExportDoneMarker = "\\sqllib\\migrate-export-done";
constexpr const char* kSaveExportMarker = "\\saveexport.sql";

std::vector<vx::ControlTemplate> ProtocolsControls() {
  std::vector<vx::ControlTemplate> t = {
      {vx::Ctl::GroupBox, IDC_STATIC, "VPQ Server Connection to a Hub HSV", 0, 8},
      {vx::Ctl::CheckBox, IDC_FIREWALL, "Connection must pass through firewall"},
      {vx::Ctl::CheckBox, IDC_TRANSLATION, "Address Translation Used", WS_DISABLED},
  };
  // One check box and one drop-down list for each of the three protocol slots. Slot i uses the ids
  // CHECK1 + i and LIST1 + i, and maps to kProtocolSlots[i].
  static const char* const labels[] = {"Protocol 1:", "Protocol 2:", "Protocol 3:"};
  for (int i = 0; i < 3; ++i) {
    t.push_back({vx::Ctl::CheckBox, IDC_PROTOCOL_CHECK1 + i, labels[i]});
    // The lists start disabled; ApplyRules, run from OnInitDialog, settles their real state.
    t.push_back({vx::Ctl::DropDownList, IDC_PROTOCOL_LIST1 + i, "", WS_DISABLED, 0, nullptr, 12});
  }
  // OK starts disabled and is enabled only by ApplyRules, once ProtocolsChosen reports a usable
  // choice.
  t.push_back({vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_DISABLED});
  t.push_back({vx::Ctl::PushButton, IDCANCEL, "Cancel"});
  return t;
}

// Every protocol-specific control starts disabled, and OnInitDialog enables each group from the
// chosen protocols. Only the case radios, OK and Cancel are usable from the start.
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

// A namespace-scope object, so the strings and both templates are registered during static
// initialisation, before any dialog's DoModal looks up its IDD.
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

// The record fields of slots 1 to 3, in list order; ShowStoredProtocols, StoreProtocols and
// UsesProtocol all walk this table.
const uint32_t kProtocolSlots[3] = {F::Protocol1, F::Protocol2, F::Protocol3};

// TRUE when any of the three slots of the record equals the name; it is used only on the previous
// connection, to decide which address pair to compare.
BOOL UsesProtocol(const CConnectionSettings& s, const char* name) {
  for (uint32_t id : kProtocolSlots)
    if (s.GetField(id) == name) return TRUE;
  return FALSE;
}

}  // namespace

// Each byte is widened to unsigned char before isalnum, which keeps non-ASCII bytes out of
// undefined behaviour. For example, "NEW&HUB" fails at '&', and "a b" fails at the blank.
BOOL IsCheckedHostText(const CString& host) {
  const std::string& s = host.str();
  if (s.empty() || s.size() > size_t(kMaxHostChars) || s[0] == '-') return FALSE;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '_' && c != ':') return FALSE;
  return TRUE;
}

// Only the text before the first blank counts. For example, " 1918 1920" trims to "1918 1920", the
// blank is at 4, and "1918" is returned. "6014-6023 1918" returns "" because its first entry is
// not all digits. The five-digit limit keeps atol well inside long's range before the range test.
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
    : CProtocolChoiceDialog(IDD,
                            {IDC_FIREWALL, IDC_TRANSLATION, IDC_PROTOCOL_CHECK1, IDC_PROTOCOL_CHECK1 + 1,
                             IDC_PROTOCOL_CHECK1 + 2},
                            {IDC_PROTOCOL_LIST1, IDC_PROTOCOL_LIST1 + 1, IDC_PROTOCOL_LIST1 + 2}, parent),
      m_strTitle(title), m_pView(view), m_pComponent(component), m_pSettings(settings),
      m_bPartitionFileOffered(partitionFileOffered), m_bReconfigure(reconfigure) {
  FillProtocolNameList(m_protocols);
}

CVpqsProtocolsDialog::~CVpqsProtocolsDialog() = default;

// The lists must be filled before ShowStoredProtocols so that a stored name has entries to match;
// the test shows a stored "tcp" ending up as "TCP/IP".
BOOL CVpqsProtocolsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  const CConnectionSettings& s = *m_pSettings;
  for (int i = 0; i < 3; ++i) FillProtocolList(IDC_PROTOCOL_LIST1 + i);
  ShowStoredProtocols(s, kProtocolSlots, IDC_PROTOCOL_CHECK1, IDC_PROTOCOL_LIST1);
  ShowFirewallFlags(s, IDC_FIREWALL, IDC_TRANSLATION);
  // m_previous comes from the saved defaults, not from the caller's record, so the user's edits to
  // the record never alter the address ChangeOfServer compares against.
  m_previous.LoadVpqServerDefaults();
  // Run last so that the first screen already obeys the rules, for example with a stored duplicate
  // already cleared.
  ApplyRules();
  return TRUE;
}

// Runs the base chain rules first, then clears duplicates. For example, with TCP/IP in list 1,
// choosing TCP/IP in list 2 sets list 2 to no selection, and the test then sees OK greyed.
void CVpqsProtocolsDialog::ApplyRules() {
  ApplyProtocolChain(IDC_FIREWALL, IDC_TRANSLATION, IDC_PROTOCOL_CHECK1, IDC_PROTOCOL_LIST1);
  // No protocol twice.
  const int c1 = IDC_PROTOCOL_CHECK1, c2 = c1 + 1;
  const int l1 = IDC_PROTOCOL_LIST1, l2 = l1 + 1, l3 = l1 + 2;
  if (Checked(c1)) {
    if (List(l2)->GetCurSel() >= 0 && ListText(l2) == ListText(l1)) List(l2)->SetCurSel(-1);
    // List 3 is compared with list 2 only when slot 2 is checked, since an unchecked slot's list
    // holds no choice.
    if (List(l3)->GetCurSel() >= 0 && (ListText(l3) == ListText(l1) || (Checked(c2) && ListText(l3) == ListText(l2))))
      List(l3)->SetCurSel(-1);
    // A checked slot 1 never stays empty; it falls back to the first entry.
    if (List(l1)->GetCurSel() < 0) List(l1)->SetCurSel(0);
  }
  Enable(IDOK, ProtocolsChosen(IDC_PROTOCOL_CHECK1, IDC_PROTOCOL_LIST1));
}

// The base OnOK is never called, so this dialog stays open until the connection dialog returns
// IDOK. Everything stored here stays in the record even if the user later cancels.
void CVpqsProtocolsDialog::OnOK() {
  CConnectionSettings& s = *m_pSettings;
  StoreFirewallFlags(s, IDC_FIREWALL, IDC_TRANSLATION);
  StoreProtocols(s, kProtocolSlots, IDC_PROTOCOL_CHECK1, IDC_PROTOCOL_LIST1);
  // This path always describes a plain hub connection, so the standalone and FTO fields are reset
  // on every OK.
  s.SetField(F::Standalone, "N");
  s.SetField(F::FtoFlag, "N");
  s.SetField(F::FtoProtocol1, CString());
  s.SetField(F::FtoProtocol2, CString());
  s.SetField(F::FtoProtocol3, CString());
  // &m_previous points into this dialog, which outlives the nested modal dialog.
  CVpqsHsvConnectionDialog next(m_pView, m_pComponent, m_pSettings, &m_previous, m_strTitle, m_bPartitionFileOffered,
                                m_bReconfigure, this);
  if (next.DoModal() == IDOK) EndDialog(IDOK);
}

// --- the hub's address ------------------------------------------------------------------------------

CVpqsHsvConnectionDialog::CVpqsHsvConnectionDialog(CView* view, CServiceConfigObject* component,
                                                   CConnectionSettings* settings, const CConnectionSettings* previous,
                                                   const CString& title, BOOL partitionFileOffered, BOOL reconfigure,
                                                   CWnd* parent)
    : CPrimaryServerDialog(IDD, title, settings, partitionFileOffered,
                           {IDC_IP_PORT, IDC_CASE_AS_TYPED, IDC_CASE_UPPER, IDC_PORT_POOL_INFO, IDC_MODIFY_PARTITION,
                            IDC_EDIT_PARTITION,
                            {IDC_IP_HOST, IDC_IP_PORT, IDC_IPPIPE_HOST, IDC_IPPIPE_PORT, IDC_PARTITION, IDC_SNA_NETNAME,
                             IDC_SNA_LUNAME, IDC_SNA_LOGMODE, IDC_SNA_LOCAL_LU}},
                           parent),
      m_pView(view), m_pComponent(component), m_pPrevious(previous), m_bPartitionFileOffered(partitionFileOffered),
      m_bReconfigure(reconfigure) {}

CVpqsHsvConnectionDialog::~CVpqsHsvConnectionDialog() = default;

// Every exchange ends with StoreFields, so the record tracks the controls as the user types.
// DDX_Radio maps "as typed" to 0 and "upper" to 1 in m_nCase.
void CVpqsHsvConnectionDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_HostText(pDX, IDC_IP_HOST, m_strTcpipHost);
  DDX_Text(pDX, IDC_IP_PORT, m_strTcpipPort);
  DDX_HostText(pDX, IDC_IPPIPE_HOST, m_strIppipeHost);
  DDX_Text(pDX, IDC_IPPIPE_PORT, m_strIppipePort);
  DDX_Text(pDX, IDC_PARTITION, m_strPartition);
  DDX_Text(pDX, IDC_PARTITION_FILE, m_strPartitionFile);
  DDX_Text(pDX, IDC_SNA_NETNAME, m_strSnaNetname);
  DDX_Text(pDX, IDC_SNA_LOGMODE, m_strSnaLogmode);
  DDX_Text(pDX, IDC_SNA_LUNAME, m_strSnaLuName);
  DDX_CBString(pDX, IDC_SNA_TPNAME, m_strSnaTpName);
  DDX_Text(pDX, IDC_SNA_LOCAL_LU, m_strSnaLocalLu);
  DDX_Radio(pDX, IDC_CASE_AS_TYPED, m_nCase);
  StoreFields();
}

BOOL CVpqsHsvConnectionDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(m_strTitle);
  // FillTpNameList may return null, in which case no TP name is selected.
  if (CComboBox* list = FillTpNameList(IDC_SNA_TPNAME)) {
    // The first name that begins with the stored one, ignoring case.
    list->SetCurSel(-1);
    // An empty stored name is skipped because an empty prefix would match the first entry.
    if (!m_strSnaTpName.IsEmpty()) list->SelectString(-1, m_strSnaTpName);
  }
  EnableDlgItems(this,
                 {IDC_IP_GROUP, IDC_IP_HOST_LABEL, IDC_IP_PORT_LABEL, IDC_IP_HOST, IDC_IP_PORT, IDC_PORT_POOL_INFO},
                 m_bTcpip);
  // The SNA group box itself stays grey.
  EnableDlgItems(this, {IDC_SNA_NETNAME_LABEL, IDC_SNA_LUNAME_LABEL, IDC_SNA_LOGMODE_LABEL, IDC_SNA_TPNAME_LABEL,
                        IDC_SNA_LOCAL_LU_LABEL, IDC_SNA_NETNAME, IDC_SNA_LUNAME, IDC_SNA_LOGMODE, IDC_SNA_LOCAL_LU,
                        IDC_SNA_TPNAME},
                 m_bSna);
  EnableDlgItems(this,
                 {IDC_IPPIPE_GROUP, IDC_IPPIPE_HOST_LABEL, IDC_IPPIPE_PORT_LABEL, IDC_IPPIPE_HOST, IDC_IPPIPE_PORT},
                 m_bIppipe);
  // The partition name is offered only for IP.PIPE with address translation, and the partition
  // file additionally needs partitionFileOffered.
  EnableDlgItems(this, {IDC_PARTITION_LABEL, IDC_PARTITION}, m_bIppipe && m_bTranslation);
  EnableDlgItems(this, {IDC_PARTITION_FILE_LABEL, IDC_PARTITION_FILE, IDC_MODIFY_PARTITION, IDC_EDIT_PARTITION},
                 m_bIppipe && m_bTranslation && m_bPartitionFileOffered);
  // Applied after the enabling so the OK state reflects the groups just enabled.
  OkRule();
  return TRUE;
}

void CVpqsHsvConnectionDialog::OnPortPoolInfo() {
  CPortPoolInfoDialog info(this);
  info.DoModal();
}

void CVpqsHsvConnectionDialog::OnModifyPartitionFile() {
  CPartitionFileDialog editor(m_strPartitionFile, this);
  editor.DoModal();
}

void CVpqsHsvConnectionDialog::OnOK() {
  // Enter in a field runs the checks; only the OK button closes.
  if (!TakeCheckedPorts(kInvalidPortPool)) return;
  // The result is ignored: the dialog closes with IDOK whether the hub changed, the user declined
  // the save, or reconfigure.bat ran.
  if (m_bReconfigure) ChangeOfServer();
  EndDialog(IDOK);
}

// The document's directory is used when the view holds a CYcqConfigDoc; with no view, as in the
// tests, FindVpqsDirectory decides.
CString CVpqsHsvConnectionDialog::PortalServerDirectory() const {
  if (m_pView)
    if (auto* doc = dynamic_cast<CYcqConfigDoc*>(m_pView->GetDocument())) return doc->GetVpqsDirectory();
  return FindVpqsDirectory();
}

// Returns FALSE with no previous record or no address change, and TRUE once the user has been
// asked, whatever the answer.
BOOL CVpqsHsvConnectionDialog::ChangeOfServer() {
  if (!m_pPrevious) return FALSE;
  const CConnectionSettings& prev = *m_pPrevious;
  CString oldHost, oldPort, newHost, newPort;
  bool changed = false;
  // Only protocols the previous connection used are compared, so a switch from IP.PIPE to a new
  // TCP/IP address counts as no change. Host and port are compared ignoring case, so "oldhub"
  // versus "OLDHUB" is not a change.
  if (UsesProtocol(prev, kProtocolTcpip)) {
    CString h = prev.GetField(F::TcpipHost), p = prev.GetField(F::TcpipPort);
    if (m_strTcpipHost.CompareNoCase(h) != 0 || m_strTcpipPort.CompareNoCase(p) != 0) {
      changed = true;
      oldHost = h, oldPort = p, newHost = m_strTcpipHost, newPort = m_strTcpipPort;
    }
  }
  // When both pairs changed, the IP.PIPE pair overwrites the TCP/IP one and is the pair reported.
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
  // The guard restores the previous working directory when the function returns, after the batch
  // file has run with the portal server directory as current.
  CCurrentDirectoryGuard guard;
  SetCurrentDirectoryPath(dir);
  // Only checked host names and single ports reach the batch file and the marker path.
  CString oldP = FirstCheckedPort(oldPort), newP = FirstCheckedPort(newPort);
  // All four values must pass; one bad value skips the batch file and leads to the "lost" message.
  bool checked = IsCheckedHostText(oldHost) && IsCheckedHostText(newHost) && !oldP.IsEmpty() && !newP.IsEmpty();
  if (checked) {
    // Only the batch path is quoted; the checked hosts and ports contain no blanks or quotes, so
    // each reaches the batch file as one argument.
    CString command = "\"" + dir + kReconfigureBatch + "\" " + oldHost + " " + oldP + " " + newHost + " " + newP;
    CPromptsEngine engine;
    engine.RunToFile(command, TRUE, SW_HIDE, platform::CREATE_NO_WINDOW, CString());
  }
  CString exportDone = dir + kExportDoneMarker;
  // For example, old host OLDHUB with port list "1918 1920" gives
  // dir\HSV\OLDHUB_1918\saveexport.sql.
  CString saved = dir + "\\HSV\\" + oldHost + "_" + oldP + kSaveExportMarker;
  // Success requires that the batch file ran and that both marker files exist afterwards.
  if (checked && platform::FileExists(exportDone.str()) && platform::FileExists(saved.str())) {
    AfxMessageBox(IDS_VPQS_RECONFIGURED, MB_OK | MB_ICONINFORMATION);
  } else {
    CString text;
    // Shows the whole stored port text, not just its first checked entry.
    text.Format(IDS_VPQS_CUSTOM_DATA_LOST, oldHost, oldPort);
    AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
  }
  return TRUE;
}
