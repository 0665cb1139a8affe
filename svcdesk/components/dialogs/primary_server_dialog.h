// The base of the dialogs that take the primary management server's addresses: the
// agents' primary server dialog and the portal server's hub dialog. It loads the record's
// TCP/IP, IP.PIPE and SNA fields with the partition name and file, stores them back in
// the entry case, routes the fields' and buttons' commands, and runs the port checks of
// OK. Each dialog keeps its controls, its exchange, which groups it enables, the help on
// ports, the partition-file editor and the step after OK.
//
//   CMyHubDialog::CMyHubDialog(...)
//       : CPrimaryServerDialog(IDD, title, settings, offerFile, {IDC_IP_PORT, ...}, parent) {}
//   void CMyHubDialog::OnOK() {
//     if (!TakeCheckedPorts("Invalid Port Pool")) return;   // a port refused, or Enter in a field
//     EndDialog(IDOK);
//   }
#pragma once

#include <vector>

#include "svcdesk/components/dialogs/server_address_dialog.h"

class CPrimaryServerDialog : public CServerAddressDialog {
 protected:
  // The controls the shared commands and checks use.
  struct Controls {
    int ipPort;
    int caseAsTyped, caseUpper;
    int portPoolInfo, modifyPartition, editPartition;
    // The fields whose every change runs the OK rule.
    std::vector<int> liveFields;
  };

  // The partition file is read only when the dialog offers it.
  CPrimaryServerDialog(UINT templateId, const CString& title, CConnectionSettings* settings,
                       BOOL partitionFileOffered, Controls controls, CWnd* parent);

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  bool FieldsComplete() const override;
  // "?" beside the port field, and "Modify" of the partition file (after the values are taken).
  virtual void OnPortPoolInfo() = 0;
  virtual void OnModifyPartitionFile() = 0;

  // The end of the dialog's exchange: the entry case and the fields into the record, upper
  // case where the case option says so.
  void StoreFields();
  // The port checks of OK: the TCP/IP ports (rewritten as their entries, in the field too)
  // and the IP.PIPE port, `caption` on a reserved pool. FALSE when a port was refused or
  // the OK button does not have the focus (Enter in a field only checks).
  BOOL TakeCheckedPorts(const char* caption);

  BOOL m_bTranslation = FALSE;
  CString m_strTcpipHost, m_strTcpipPort, m_strIppipeHost, m_strIppipePort, m_strPartition, m_strPartitionFile;
  CString m_strSnaNetname, m_strSnaLogmode, m_strSnaLuName, m_strSnaTpName, m_strSnaLocalLu;

 private:
  Controls m_controls;
};
