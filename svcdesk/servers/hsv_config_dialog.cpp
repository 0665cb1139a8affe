/*
 * Edits a management server's CHsvSettings in a modal dialog: its hub or remote type, its name,
 * option flags, up to three own protocols and, for hot standby, up to three partner protocols. The
 * constructor reads the stored type and name. OnInitDialog fills all six protocol lists and sets
 * the checks from the settings. Every check or list change runs UpdateProtocolControls, which
 * cascades enabling, clears repeated choices and enables OK only when the filled slots are
 * complete. OnOK writes the fields back into the same settings object and then opens the hub or
 * remote protocol dialog on it.
 */
#include "svcdesk/servers/hsv_config_dialog.h"

#include "svcdesk/core/app_state.h"
#include "svcdesk/core/install_dirs.h"
#include "svcdesk/servers/hsv_object.h"
#include "svcdesk/servers/protocol_dialogs.h"

namespace {

using F = CHsvSettings;

// Control ids shared by the template below, the message map and the data exchange.
enum : int {
  IDC_TYPE_HUB = 2013,
  IDC_TYPE_REMOTE = 2014,
  IDC_VALIDATE_USER = 2020,
  IDC_TRANSLATION = 2021,
  IDC_AUDITING = 2056,
  IDC_HOT_STANDBY = 2100,
  IDC_HSV_NAME = 2134,
  IDC_SOAP = 2324,
};
// Index i of each array belongs to slot i: its check box, its list and the settings field it is
// read from and written to.
const int kProtocolChecks[3] = {2180, 2181, 2182};
const int kProtocolLists[3] = {2179, 2184, 2185};
const int kPartnerChecks[3] = {2183, 2186, 2187};
const int kPartnerLists[3] = {2188, 2189, 2190};
// Own protocols have one set of fields, while partner protocols are kept apart for hub and remote
// and are chosen by the type.
const uint32_t kOwnFields[3] = {F::Protocol1, F::Protocol2, F::Protocol3};
const uint32_t kHubPartnerFields[3] = {F::FtoHubProtocol1, F::FtoHubProtocol2, F::FtoHubProtocol3};
const uint32_t kRemotePartnerFields[3] = {F::FtoRemoteProtocol1, F::FtoRemoteProtocol2, F::FtoRemoteProtocol3};
constexpr int kMaxNameChars = 32;
// Position in the protocol name list whose selection, in any checked own slot, enables address
// translation.
constexpr int kIppipeIndex = 2;

// Registers the hot standby warning and this dialog's template; the edit's limit of 32 matches
// kMaxNameChars, and OK starts disabled until UpdateProtocolControls finds the slots complete.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_HOT_STANDBY_ADVANCED,
      "Hot Standby is an advanced feature that requires specific knowledge to configure properly.\nVarnix "
      "recommends that you contact our Consulting and Services division for assistance\nto ensure this capability "
      "is implemented correctly.\n\nSelect 'OK' to continue or 'Cancel' to skip Hot Standby setup."}},
    {{CHsvConfigDialog::IDD, "Varnix Management Server Configuration", {
          {vx::Ctl::GroupBox, IDC_STATIC, "HSV Type", 0, 2},
          {vx::Ctl::RadioButton, IDC_TYPE_HUB, "Hub"},
          {vx::Ctl::RadioButton, IDC_TYPE_REMOTE, "Remote"},
          {vx::Ctl::Static, IDC_STATIC, "HSV Name"},
          {vx::Ctl::Edit, IDC_HSV_NAME, "", ES_AUTOHSCROLL, 0, nullptr, 32},
          {vx::Ctl::CheckBox, IDC_AUDITING, "Configuration Auditing"},
          {vx::Ctl::CheckBox, IDC_VALIDATE_USER, "Security: Validate User", WS_DISABLED},
          {vx::Ctl::CheckBox, IDC_TRANSLATION, "Address Translation", WS_DISABLED},
          {vx::Ctl::CheckBox, IDC_SOAP, "Trivanta\xC2\xAE SOAP Server", WS_DISABLED},
          {vx::Ctl::GroupBox, IDC_STATIC, "Protocol for this HSV", 0, 6},
          {vx::Ctl::CheckBox, 2180, "Protocol 1:"},
          {vx::Ctl::DropDownList, 2179, "", WS_DISABLED},
          {vx::Ctl::CheckBox, 2181, "Protocol 2:", WS_DISABLED},
          {vx::Ctl::DropDownList, 2184, "", WS_DISABLED},
          {vx::Ctl::CheckBox, 2182, "Protocol 3:", WS_DISABLED},
          {vx::Ctl::DropDownList, 2185, "", WS_DISABLED},
          {vx::Ctl::GroupBox, IDC_STATIC, "", 0, 7},
          {vx::Ctl::CheckBox, IDC_HOT_STANDBY, "Configure Hot Standby HSV"},
          {vx::Ctl::CheckBox, 2183, "Protocol 1:", WS_DISABLED},
          {vx::Ctl::DropDownList, 2188, "", WS_DISABLED},
          {vx::Ctl::CheckBox, 2186, "Protocol 2:", WS_DISABLED},
          {vx::Ctl::DropDownList, 2189, "", WS_DISABLED},
          {vx::Ctl::CheckBox, 2187, "Protocol 3:", WS_DISABLED},
          {vx::Ctl::DropDownList, 2190, "", WS_DISABLED},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON | WS_DISABLED},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// Each helper assumes the id names a control of this dialog; Selection is -1 when nothing is
// chosen, and SelectedText is then empty.
CComboBox* List(CWnd* dlg, int id) { return static_cast<CComboBox*>(dlg->GetDlgItem(id)); }
int Selection(CWnd* dlg, int id) { return List(dlg, id)->GetCurSel(); }
CString SelectedText(CWnd* dlg, int id) {
  CString text;
  int sel = Selection(dlg, id);
  if (sel >= 0) List(dlg, id)->GetLBText(sel, text);
  return text;
}
void EnableItem(CWnd* dlg, int id, bool on) { dlg->GetDlgItem(id)->EnableWindow(on); }

// Clears a later slot's selection that repeats an earlier one, then makes sure slot 1 has
// one; the three slots of one side.
void RemoveDuplicates(CWnd* dlg, const int lists[3], const int checked[3]) {
  // With all three slots checked, selections 0, 0, 1 clear slot 2, and 0, 1, 1 clear slot 3; s2 is
  // reset after clearing so slot 3 is not matched against a selection that is gone.
  int s1 = Selection(dlg, lists[0]), s2 = Selection(dlg, lists[1]), s3 = Selection(dlg, lists[2]);
  if (checked[1] && s2 >= 0 && s2 == s1) {
    List(dlg, lists[1])->SetCurSel(-1);
    s2 = -1;
  }
  if (checked[2] && s3 >= 0 && (s3 == s1 || (checked[1] && s3 == s2))) List(dlg, lists[2])->SetCurSel(-1);
  // Callers invoke this only with slot 1 checked, so an empty slot 1 gets the first name instead
  // of keeping OK disabled.
  if (s1 < 0) List(dlg, lists[0])->SetCurSel(0);
}

// Complete means slot 1 is checked with a selection and every later checked slot also has one;
// unchecked later slots are ignored.
bool SlotsComplete(CWnd* dlg, const int lists[3], const int checked[3]) {
  if (!checked[0] || Selection(dlg, lists[0]) < 0) return false;
  for (int i = 1; i < 3; ++i)
    if (checked[i] && Selection(dlg, lists[i]) < 0) return false;
  return true;
}

}  // namespace

// The type radios go to OnTypeChanged; every protocol check, the hot standby check and each list's
// selection change recompute the controls.
BEGIN_MESSAGE_MAP(CHsvConfigDialog, CDialog)
  ON_BN_CLICKED(IDC_TYPE_HUB, OnTypeChanged)
  ON_BN_CLICKED(IDC_TYPE_REMOTE, OnTypeChanged)
  ON_BN_CLICKED(IDC_HOT_STANDBY, UpdateProtocolControls)
  ON_BN_CLICKED(2180, UpdateProtocolControls)
  ON_BN_CLICKED(2181, UpdateProtocolControls)
  ON_BN_CLICKED(2182, UpdateProtocolControls)
  ON_BN_CLICKED(2183, UpdateProtocolControls)
  ON_BN_CLICKED(2186, UpdateProtocolControls)
  ON_BN_CLICKED(2187, UpdateProtocolControls)
  ON_CBN_SELCHANGE(2179, UpdateProtocolControls)
  ON_CBN_SELCHANGE(2184, UpdateProtocolControls)
  ON_CBN_SELCHANGE(2185, UpdateProtocolControls)
  ON_CBN_SELCHANGE(2188, UpdateProtocolControls)
  ON_CBN_SELCHANGE(2189, UpdateProtocolControls)
  ON_CBN_SELCHANGE(2190, UpdateProtocolControls)
END_MESSAGE_MAP()

CHsvConfigDialog::CHsvConfigDialog(CHsvSettings& settings, CHSVObject* server, CWnd* parent)
    : CDialog(IDD, parent), m_settings(settings), m_pServer(server) {
  // Any stored type other than REMOTE opens as hub (0); the opened type and name are kept for OnOK
  // and OnTypeChanged.
  m_nType = settings.GetField(F::Type) == "REMOTE" ? 1 : 0;
  m_bOpenedAsRemote = m_nType == 1;
  m_bAuditingAvailable = server && server->IsAuditing();
  m_strName = settings.GetField(F::HsvName);
  m_strOpenedName = m_strName;
  // Fills the names that OnInitDialog later adds to all six lists.
  FillProtocolNameList(m_protocolNames);
}

void CHsvConfigDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  // Hub is 0 and Remote 1, in the order of the two radio buttons in the template.
  DDX_Radio(pDX, IDC_TYPE_HUB, m_nType);
  DDX_Text(pDX, IDC_HSV_NAME, m_strName);
  // Applies only when reading the controls back, and rejects names over 32 characters.
  DDV_MaxChars(pDX, m_strName, kMaxNameChars);
  for (int i = 0; i < 3; ++i) {
    DDX_Check(pDX, kProtocolChecks[i], m_nProtocol[i]);
    DDX_Check(pDX, kPartnerChecks[i], m_nPartner[i]);
  }
  DDX_Check(pDX, IDC_HOT_STANDBY, m_nHotStandby);
  DDX_Check(pDX, IDC_AUDITING, m_nAuditing);
  DDX_Check(pDX, IDC_VALIDATE_USER, m_nValidate);
  DDX_Check(pDX, IDC_TRANSLATION, m_nTranslation);
  DDX_Check(pDX, IDC_SOAP, m_nSoap);
}

BOOL CHsvConfigDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  for (int id : {2179, 2184, 2185, 2188, 2189, 2190})
    for (const CString& name : m_protocolNames) List(this, id)->AddString(name);
  for (int i = 0; i < 3; ++i) {
    CString p = m_settings.GetField(kOwnFields[i]);
    if (p.IsEmpty()) continue;
    m_nProtocol[i] = 1;
    // SelectString searches from the start and picks the first item that begins with the stored
    // text; any stored slot also gets its check set.
    List(this, kProtocolLists[i])->SelectString(-1, p);
  }
  if (m_settings.GetField(F::FtoFlag) == "Y") {
    m_nHotStandby = 1;
    // Partner fields are read from the hub or remote set according to the stored type.
    const uint32_t* partner = m_nType == 0 ? kHubPartnerFields : kRemotePartnerFields;
    for (int i = 0; i < 3; ++i) {
      CString p = m_settings.GetField(partner[i]);
      if (p.IsEmpty()) continue;
      m_nPartner[i] = 1;
      List(this, kPartnerLists[i])->SelectString(-1, p);
    }
  }
  // Auditing is offered only when the server object reports it; otherwise the box is disabled and
  // cleared.
  if (m_bAuditingAvailable) {
    m_nAuditing = m_settings.GetField(F::AuditFlag) == "Y";
  } else {
    EnableItem(this, IDC_AUDITING, false);
    m_nAuditing = 0;
  }
  m_nValidate = m_settings.GetField(F::SecurityFlag) == "Y";
  m_nTranslation = m_settings.GetField(F::IppipeTransFlag) == "Y";
  m_nSoap = 0;
  EnableItem(this, IDC_SOAP, false);
  // SOAP starts disabled and unchecked, and gets its stored flag only for a server that reports
  // itself a SOAP server.
  if (m_pServer && m_pServer->IsSoapServer()) {
    EnableItem(this, IDC_SOAP, true);
    m_nSoap = m_settings.GetField(F::SoapFlag) == "Y";
  }
  // Members must reach the controls before UpdateProtocolControls, which starts by reading the
  // controls back; in the other order the checks just set would be lost.
  UpdateData(FALSE);
  UpdateProtocolControls();
  OnTypeChanged();
  return TRUE;
}

void CHsvConfigDialog::OnTypeChanged() {
  UpdateData(TRUE);
  // The host name is cut to 260 characters and upper-cased for the default names.
  CString host = LocalSocketHostName().Left(260);
  host.MakeUpper();
  CWnd* name = GetDlgItem(IDC_HSV_NAME);
  if (m_nType == 0) {
    name->ModifyStyle(ES_UPPERCASE, 0);
    // Switching to hub drops a name that is the bare host (unless it was the opened name) or a
    // REMOTE_ name; for example, REMOTE_SRV1 on host SRV1 becomes HUB_SRV1.
    if (m_strName == host && m_strName != m_strOpenedName) m_strName.Empty();
    if (m_strName.Left(7).CompareNoCase("REMOTE_") == 0) m_strName.Empty();
    if (m_strName.IsEmpty()) m_strName = "HUB_" + host;
    // A batch run keeps the stored choice and does not offer it.
    EnableItem(this, IDC_VALIDATE_USER, !IsBatchMode());
  } else {
    name->ModifyStyle(0, ES_UPPERCASE);
    m_strName.MakeUpper();
    // Remote names are upper-cased and the edit forces upper case; a fixed default name is dropped
    // unless it was the opened one, and a HUB_ name gives way to REMOTE_ plus the host.
    if (m_strName == "VARNIX" && m_strName != m_strOpenedName) m_strName.Empty();
    if (m_strName.Left(4).CompareNoCase("HUB_") == 0) m_strName.Empty();
    if (m_strName.IsEmpty()) m_strName = "REMOTE_" + host;
    // A remote server does not offer user validation, so its check is cleared as well.
    EnableItem(this, IDC_VALIDATE_USER, false);
    m_nValidate = 0;
  }
  UpdateData(FALSE);
}

void CHsvConfigDialog::UpdateProtocolControls() {
  UpdateData(TRUE);
  // Slot 2's check is enabled only when slot 1 is checked, and slot 3's only when slots 1 and 2
  // are; unchecking slot 2 also clears slot 3.
  EnableItem(this, kProtocolChecks[1], false);
  EnableItem(this, kProtocolChecks[2], false);
  if (m_nProtocol[0]) {
    EnableItem(this, kProtocolChecks[1], true);
    if (m_nProtocol[1])
      EnableItem(this, kProtocolChecks[2], true);
    else
      m_nProtocol[2] = 0;
  }
  for (int i = 0; i < 3; ++i) EnableItem(this, kProtocolLists[i], m_nProtocol[i] != 0);

  // Partner slots cascade the same way, and an unchecked partner slot clears the later ones;
  // without hot standby, all partner controls are disabled but keep their values.
  if (m_nHotStandby) {
    EnableItem(this, kPartnerChecks[0], true);
    if (!m_nPartner[0]) m_nPartner[1] = 0;
    if (!m_nPartner[1]) m_nPartner[2] = 0;
    EnableItem(this, kPartnerChecks[1], m_nPartner[0] != 0);
    EnableItem(this, kPartnerChecks[2], m_nPartner[1] != 0);
    for (int i = 0; i < 3; ++i) EnableItem(this, kPartnerLists[i], m_nPartner[i] != 0);
  } else {
    for (int i = 0; i < 3; ++i) {
      EnableItem(this, kPartnerChecks[i], false);
      EnableItem(this, kPartnerLists[i], false);
    }
  }

  // Duplicates are removed directly on the lists, so the completeness check below sees the cleaned
  // selections.
  if (m_nProtocol[0]) RemoveDuplicates(this, kProtocolLists, m_nProtocol);
  bool ippipe = false;
  // Translation stays available only while a checked own slot selects the entry at kIppipeIndex;
  // otherwise its check is cleared.
  for (int i = 0; i < 3; ++i) ippipe = ippipe || (m_nProtocol[i] && Selection(this, kProtocolLists[i]) == kIppipeIndex);
  EnableItem(this, IDC_TRANSLATION, ippipe);
  if (!ippipe) m_nTranslation = 0;
  if (m_nPartner[0]) RemoveDuplicates(this, kPartnerLists, m_nPartner);

  UpdateData(FALSE);
  bool complete = SlotsComplete(this, kProtocolLists, m_nProtocol) &&
                  (!m_nHotStandby || SlotsComplete(this, kPartnerLists, m_nPartner));
  // OK is enabled only when the own slots are complete and, with hot standby on, the partner slots
  // are complete too.
  EnableItem(this, IDOK, complete);
}

// Both follow-on dialogs edit the same settings object, and the one opened depends on the type
// currently selected.
INT_PTR CHsvConfigDialog::RunProtocolDialog() {
  if (m_nType == 1) {
    CHsvRemoteDialog remote(&m_settings);
    return remote.DoModal();
  }
  CHsvHubDialog hub(&m_settings);
  return hub.DoModal();
}

void CHsvConfigDialog::OnOK() {
  UpdateData(TRUE);
  m_strName.Trim();
  // A blank name, or one that contains a space, leaves the dialog open with no message.
  if (m_strName.IsEmpty() || m_strName.Find(' ') >= 0) return;
  // The hot standby warning is skipped in silent mode; choosing Cancel there returns to this
  // dialog.
  if (m_nHotStandby && !IsSilentMode() &&
      AfxMessageBox(IDS_HOT_STANDBY_ADVANCED, MB_OKCANCEL | MB_ICONINFORMATION) == IDCANCEL)
    return;

  m_settings.SetField(F::Type, m_nType == 1 ? "REMOTE" : "HUB");
  m_settings.SetField(F::HsvName, m_strName);
  m_settings.SetField(F::AuditFlag, m_nAuditing ? "Y" : "N");
  m_settings.SetField(F::SecurityFlag, m_nValidate ? "Y" : "N");
  m_settings.SetField(F::FtoFlag, m_nHotStandby ? "Y" : "N");
  // With translation on, an empty partition file path defaults to ynwpartition.txt in the HSV
  // directory; turning it off clears the partition, its file and the flag.
  if (m_nTranslation) {
    if (m_settings.GetField(F::IppipePartFile).IsEmpty())
      m_settings.SetField(F::IppipePartFile, FindHsvDirectory() + "\\ynwpartition.txt");
    m_settings.SetField(F::IppipeTransFlag, "Y");
  } else {
    m_settings.SetField(F::IppipePartition, "");
    m_settings.SetField(F::IppipePartFile, "");
    m_settings.SetField(F::IppipeTransFlag, "N");
  }
  m_settings.SetField(F::Protocol1, SelectedText(this, kProtocolLists[0]));
  // Slots 2 and 3 are blanked first and rewritten only when checked, so an unchecked slot leaves
  // no stale protocol behind.
  m_settings.SetField(F::Protocol2, "");
  m_settings.SetField(F::Protocol3, "");
  for (int i = 1; i < 3; ++i)
    if (m_nProtocol[i]) m_settings.SetField(kOwnFields[i], SelectedText(this, kProtocolLists[i]));
  // Partner fields of the current type are written only with hot standby on; otherwise only
  // FtoFlag records N.
  if (m_nHotStandby) {
    const uint32_t* partner = m_nType == 0 ? kHubPartnerFields : kRemotePartnerFields;
    m_settings.SetField(partner[0], SelectedText(this, kPartnerLists[0]));
    m_settings.SetField(partner[1], "");
    m_settings.SetField(partner[2], "");
    for (int i = 1; i < 3; ++i)
      if (m_nPartner[i]) m_settings.SetField(partner[i], SelectedText(this, kPartnerLists[i]));
  }
  m_settings.SetField(F::SoapFlag, m_nSoap ? "Y" : "N");
  if ((m_nType == 1) != m_bOpenedAsRemote) {
    // The other kind of server: the next dialog offers its own hosts.
    m_settings.SetField(F::TcpipHost, "");
    m_settings.SetField(F::IppipeHost, "");
  }
  // The settings are written before the protocol dialog runs because it edits the same object;
  // this dialog ends only when that one returns IDOK, and otherwise stays open with the fields
  // already set.
  if (RunProtocolDialog() == IDOK) EndDialog(IDOK);
}
