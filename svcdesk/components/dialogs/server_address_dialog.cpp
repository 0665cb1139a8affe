/*
 * Reads which of TCP/IP, SNA and IP.PIPE the record's three protocol slots name, along with the
 * entry case, and provides OK enabling, case refresh and TP-name list filling to the
 * server-address dialogs.
 */
#include "svcdesk/components/dialogs/server_address_dialog.h"

namespace {

BOOL UsesProtocol(const CConnectionSettings& s, const uint32_t (&slots)[3], const char* name) {
  for (uint32_t id : slots)
    if (s.GetField(id) == name) return TRUE;
  return FALSE;
}

}  // namespace

CServerAddressDialog::CServerAddressDialog(UINT templateId, const CString& title, CConnectionSettings* settings,
                                           const uint32_t (&slots)[3], CWnd* parent)
    : CDialog(templateId, parent), m_strTitle(title), m_pSettings(settings) {
  const CConnectionSettings& s = *settings;
  m_bTcpip = UsesProtocol(s, slots, kProtocolTcpip);
  m_bSna = UsesProtocol(s, slots, kProtocolSna);
  m_bIppipe = UsesProtocol(s, slots, kProtocolIppipe);
  // Any other case value, including empty, leaves the default 1, upper case.
  if (s.GetField(CConnectionSettings::Case) == "M") m_nCase = 0;
}

void CServerAddressDialog::OkRule() {
  UpdateData(TRUE);
  // FieldsComplete checks the record, not the controls, so UpdateData(TRUE) must run first for the
  // record to hold what was typed.
  if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(FieldsComplete());
}

void CServerAddressDialog::OnCaseOption() {
  UpdateData(TRUE);
  // Taking the values and putting them back redisplays the controls from the members under the
  // newly chosen case option.
  UpdateData(FALSE);
}

CComboBox* CServerAddressDialog::FillTpNameList(int id) {
  auto* list = static_cast<CComboBox*>(GetDlgItem(id));
  if (!list) return nullptr;
  CStringArray names;
  FillSnaTpNameList(names);
  list->ResetContent();
  for (INT_PTR i = 0; i < names.GetSize(); ++i) list->AddString(names[i]);
  return list;
}
