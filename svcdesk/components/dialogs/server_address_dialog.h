// The base of the dialogs that take a management server's addresses for the protocols
// chosen before: the agents' primary and secondary server dialogs and the portal server's
// hub dialog. It reads which protocols the record's three slots name and the entry case,
// and holds the OK rule and the "Entry Options" buttons; each dialog keeps its fields.
//
//   class CMyServerDialog : public CServerAddressDialog {
//     bool FieldsComplete() const override { return m_pSettings->ValidatePrimaryProtocols(); }
//   };
//   // an edit field changed: OkRule();   a case button clicked: OnCaseOption();
//
// The record follows the controls as the user types: the dialog's DoDataExchange stores.
#pragma once

#include <cstdint>

#include "framework/afxwin.h"
#include "svcdesk/components/connection_settings.h"

class CServerAddressDialog : public CDialog {
 protected:
  CServerAddressDialog(UINT templateId, const CString& title, CConnectionSettings* settings,
                       const uint32_t (&slots)[3], CWnd* parent);

  // Whether the record has what the chosen protocols need.
  virtual bool FieldsComplete() const = 0;
  // Takes the controls' values and enables OK when the fields are complete.
  void OkRule();
  // A click on an "Entry Options" button: the values are taken and shown again in the case
  // chosen.
  void OnCaseOption();
  // Empties the TP-name list and offers the SNA TP names; the list, or nullptr when the
  // dialog has none.
  CComboBox* FillTpNameList(int id);

  CString m_strTitle;
  CConnectionSettings* m_pSettings;
  BOOL m_bTcpip = FALSE, m_bSna = FALSE, m_bIppipe = FALSE;
  int m_nCase = 1;  // 0 as typed, 1 upper case
};
