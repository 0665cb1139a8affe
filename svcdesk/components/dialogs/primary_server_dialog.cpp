/*
 * Loads the primary server's address fields from the connection record into the dialog's strings,
 * routes the commands of the case, help, partition and live-field controls, and writes the fields
 * back. The base constructor runs first and sets the protocol flags that this constructor reads.
 * StoreFields is the write-back and upper-cases the host, SNA and partition names when the case
 * option is 1. TakeCheckedPorts runs on OK and validates the record's TCP/IP and IP.PIPE ports
 * before the dialog may close.
 */
#include "svcdesk/components/dialogs/primary_server_dialog.h"

#include <algorithm>
#include <utility>

#include "svcdesk/core/app_state.h"
#include "svcdesk/core/dialog_items.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "svcdesk/servers/port_rules.h"

namespace {

using F = CConnectionSettings;

// These are the three record slots whose protocol names the base reads to set m_bTcpip, m_bSna and
// m_bIppipe.
const uint32_t kPrimarySlots[3] = {F::Protocol1, F::Protocol2, F::Protocol3};

}  // namespace

CPrimaryServerDialog::CPrimaryServerDialog(UINT templateId, const CString& title, CConnectionSettings* settings,
                                           BOOL partitionFileOffered, Controls controls, CWnd* parent)
    : CServerAddressDialog(templateId, title, settings, kPrimarySlots, parent), m_controls(std::move(controls)) {
  const CConnectionSettings& s = *settings;
  // When the file is not offered, m_strPartitionFile stays empty, and StoreFields later writes
  // that empty value into the record.
  if (partitionFileOffered) m_strPartitionFile = s.GetField(F::IppipePartitionFile);
  m_strTcpipHost = s.GetField(F::TcpipHost);
  m_strTcpipPort = s.GetField(F::TcpipPort);
  m_strIppipeHost = s.GetField(F::IppipeHost);
  m_strIppipePort = s.GetField(F::IppipePort);
  // m_bIppipe is already set by the base constructor here, so the partition name and translation
  // flag are loaded only when IP.PIPE is one of the three protocols.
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

bool CPrimaryServerDialog::FieldsComplete() const { return m_pSettings->ValidatePrimaryProtocols(); }

void CPrimaryServerDialog::StoreFields() {
  CConnectionSettings& s = *m_pSettings;
  // This pairs with the base constructor, which reads "M" as m_nCase 0; any other case value means
  // upper case.
  s.SetField(F::Case, m_nCase == 1 ? "U" : "M");
  // MakeUpper changes the members themselves; ports and the TP name are never upper-cased.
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

BOOL CPrimaryServerDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  // A nonzero lParam means the command came from a control; menu and accelerator commands go to
  // CDialog.
  if (l) {
    const Controls& c = m_controls;
    if (id == c.caseAsTyped || id == c.caseUpper) {
      if (code == BN_CLICKED) OnCaseOption();
      return TRUE;
    }
    if (id == c.portPoolInfo) {
      if (code == BN_CLICKED) OnPortPoolInfo();
      return TRUE;
    }
    if (id == c.modifyPartition) {
      if (code == BN_CLICKED) {
        // The values are taken first so the handler and the editor below see the partition file
        // name as typed.
        UpdateData(TRUE);
        OnModifyPartitionFile();
      }
      return TRUE;
    }
    if (id == c.editPartition) {
      if (code == BN_CLICKED) {
        UpdateData(TRUE);
        CPromptsEngine engine;
        engine.EditFile(m_strPartitionFile, TRUE);
      }
      return TRUE;
    }
    // Listed fields are consumed for every notification code, but only changes and focus loss
    // re-run the OK rule.
    if (std::find(c.liveFields.begin(), c.liveFields.end(), id) != c.liveFields.end()) {
      if (code == EN_CHANGE || code == EN_KILLFOCUS) OkRule();
      return TRUE;
    }
  }
  return CDialog::OnCommand(w, l);
}

BOOL CPrimaryServerDialog::TakeCheckedPorts(const char* caption) {
  UpdateData(TRUE);
  CConnectionSettings& s = *m_pSettings;
  if (m_bTcpip) {
    // The port is read from the record, not the member, because the record follows the controls
    // through the exchange. A refused port returns at once, before the field is rewritten.
    CString ports = s.GetField(F::TcpipPort);
    if (!ValidatePortsAndPools(this, kPortsTcpip, ports, IsSilentMode(), caption)) return FALSE;
    m_strTcpipPort = ports;
    SetDlgItemText(m_controls.ipPort, ports);
  }
  if (m_bIppipe) {
    // The IP.PIPE port is checked but not written back into the member or the field.
    CString port = s.GetField(F::IppipePort);
    if (!ValidatePortsAndPools(this, kPortsIppipe, port, IsSilentMode(), caption)) return FALSE;
  }
  UpdateData(TRUE);
  // The second UpdateData takes the rewritten port field back into the members. The result is
  // FALSE unless OK has the focus, so Enter in a field only checks.
  return OkButtonHasFocus(*this);
}
