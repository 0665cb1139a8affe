// The base of the protocols dialogs that start the agents' and the portal server's
// connection chains: a firewall box, an address-translation box and one or two sets of
// protocols 1 to 3, each a check box with a drop-down list of the protocol names. It holds
// what the dialogs do alike over one set; each dialog keeps its controls, its own rules
// and its next step.
//
//   class CMyProtocolsDialog : public CProtocolChoiceDialog {
//     CMyProtocolsDialog() : CProtocolChoiceDialog(IDD, {IDC_FIREWALL, IDC_TRANSLATION, IDC_CHECK1, ...},
//                                                  {IDC_LIST1, IDC_LIST1 + 1, IDC_LIST1 + 2}, nullptr) {}
//     void ApplyRules() override {
//       ApplyProtocolChain(IDC_FIREWALL, IDC_TRANSLATION, IDC_CHECK1, IDC_LIST1);
//       Enable(IDOK, ProtocolsChosen(IDC_CHECK1, IDC_LIST1));
//     }
//   };
//
// A set's controls are numbered in a row: check boxes check1, check1 + 1, check1 + 2 and
// lists list1, list1 + 1, list1 + 2.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/afxwin.h"
#include "svcdesk/components/connection_settings.h"

class CProtocolChoiceDialog : public CDialog {
 protected:
  // A click on one of `boxes` or a new choice in one of `lists` runs ApplyRules.
  CProtocolChoiceDialog(UINT templateId, std::vector<int> boxes, std::vector<int> lists, CWnd* parent);

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // Enables and corrects the controls after each change.
  virtual void ApplyRules() = 0;

  CComboBox* List(int id);
  // The list's chosen entry, "" when none is.
  CString ListText(int id);
  BOOL Checked(int id) const { return IsDlgButtonChecked(id) == 1; }
  void Check(int id, BOOL on) { CheckDlgButton(id, on ? 1 : 0); }
  void Enable(int id, BOOL on);

  // Empties the list and offers m_protocols in it.
  void FillProtocolList(int id);
  // Ticks and chooses the protocols the record holds in the three slots.
  void ShowStoredProtocols(const CConnectionSettings& s, const uint32_t (&slots)[3], int check1, int list1);
  // Ticks the firewall box, and the translation box with it, as the record says.
  void ShowFirewallFlags(const CConnectionSettings& s, int firewall, int translation);

  // The rules of the first set: the firewall forces protocol 1 to IP.PIPE alone and offers
  // address translation; "No HSV" as protocol 1 allows no other; otherwise protocol 2 is
  // offered once 1 is ticked and 3 once 2 is. A list is enabled with its box.
  void ApplyProtocolChain(int firewall, int translation, int check1, int list1);
  // Protocol 1 is ticked and every ticked protocol has a name chosen.
  BOOL ProtocolsChosen(int check1, int list1);

  // The firewall flag, and the translation flag when both boxes are ticked.
  void StoreFirewallFlags(CConnectionSettings& s, int firewall, int translation);
  // Protocol 1 as chosen, and protocols 2 and 3 where ticked and chosen ("" otherwise).
  void StoreProtocols(CConnectionSettings& s, const uint32_t (&slots)[3], int check1, int list1);

  // The protocol names the lists offer.
  CStringArray m_protocols;

 private:
  std::vector<int> m_boxes, m_lists;
};
