/*
 * Supplies the shared behaviour of the protocol-choice dialogs over sets of three check boxes and
 * three combo lists numbered in a row. OnCommand sends clicks on the registered boxes and
 * selection changes in the registered lists to the subclass's ApplyRules. The Show functions load
 * the record into the controls, ApplyProtocolChain enables and corrects them, ProtocolsChosen
 * decides OK, and the Store functions write the controls back into the record.
 */
#include "svcdesk/components/dialogs/protocol_choice_dialog.h"

#include <algorithm>
#include <utility>

namespace {

using F = CConnectionSettings;

bool Holds(const std::vector<int>& ids, int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

}  // namespace

CProtocolChoiceDialog::CProtocolChoiceDialog(UINT templateId, std::vector<int> boxes, std::vector<int> lists,
                                             CWnd* parent)
    : CDialog(templateId, parent), m_boxes(std::move(boxes)), m_lists(std::move(lists)) {}

BOOL CProtocolChoiceDialog::OnCommand(WPARAM w, LPARAM l) {
  int id = int(LOWORD(w));
  UINT code = HIWORD(w);
  // Other controls, other notification codes and non-control commands go to CDialog.
  if (l && ((Holds(m_boxes, id) && code == BN_CLICKED) || (Holds(m_lists, id) && code == CBN_SELCHANGE))) {
    ApplyRules();
    return TRUE;
  }
  return CDialog::OnCommand(w, l);
}

CComboBox* CProtocolChoiceDialog::List(int id) { return static_cast<CComboBox*>(GetDlgItem(id)); }

CString CProtocolChoiceDialog::ListText(int id) {
  CString text;
  CComboBox* list = List(id);
  // GetCurSel is negative when nothing is chosen, leaving the text empty.
  if (list && list->GetCurSel() >= 0) list->GetLBText(list->GetCurSel(), text);
  return text;
}

void CProtocolChoiceDialog::Enable(int id, BOOL on) {
  if (CWnd* w = GetDlgItem(id)) w->EnableWindow(on);
}

void CProtocolChoiceDialog::FillProtocolList(int id) {
  CComboBox* list = List(id);
  if (!list) return;
  list->ResetContent();
  for (INT_PTR p = 0; p < m_protocols.GetSize(); ++p) list->AddString(m_protocols[p]);
}

void CProtocolChoiceDialog::ShowStoredProtocols(const CConnectionSettings& s, const uint32_t (&slots)[3], int check1,
                                                int list1) {
  for (int i = 0; i < 3; ++i) {
    CString value = s.GetField(slots[i]);
    // An empty slot is skipped, not a stop, so slot 3 is still shown when slot 2 is empty.
    if (value.IsEmpty()) continue;
    Check(check1 + i, TRUE);
    // The first entry that begins with the stored text, ignoring case.
    List(list1 + i)->SelectString(-1, value);
  }
}

void CProtocolChoiceDialog::ShowFirewallFlags(const CConnectionSettings& s, int firewall, int translation) {
  if (s.GetField(F::IppipeFirewallFlag) != "Y") return;
  Check(firewall, TRUE);
  if (s.GetField(F::IppipeTranslationFlag) == "Y") Check(translation, TRUE);
}

void CProtocolChoiceDialog::ApplyProtocolChain(int firewall, int translation, int check1, int list1) {
  // For example, check1 = 1020 gives boxes 1020, 1021 and 1022.
  const int c1 = check1, c2 = check1 + 1, c3 = check1 + 2;
  // Everything optional is disabled first, and only the branch that applies enables it again, so
  // states from an earlier change do not linger.
  Enable(c2, FALSE);
  Enable(c3, FALSE);
  Enable(translation, FALSE);
  // With the firewall ticked, boxes 2 and 3 are cleared and stay disabled, and list 1 is set to
  // IP.PIPE.
  if (Checked(firewall)) {
    Check(c1, TRUE);
    Check(c2, FALSE);
    Check(c3, FALSE);
    List(list1)->SelectString(-1, kProtocolIppipe);
    Enable(translation, TRUE);
  } else if (ListText(list1) == kProtocolNoHsv) {
    Check(c2, FALSE);
    Check(c3, FALSE);
  } else if (Checked(c1)) {
    Enable(c2, TRUE);
    // Unticking box 2 clears box 3, so 3 is never ticked without 2.
    if (Checked(c2)) Enable(c3, TRUE);
    else Check(c3, FALSE);
  }
  // This runs after the branches corrected the boxes, so each list's state matches its final box.
  for (int i = 0; i < 3; ++i) Enable(list1 + i, Checked(c1 + i));
}

BOOL CProtocolChoiceDialog::ProtocolsChosen(int check1, int list1) {
  // With box 1 unticked the result is FALSE, whatever the others hold.
  BOOL ok = Checked(check1);
  for (int i = 0; i < 3; ++i)
    if (Checked(check1 + i) && List(list1 + i)->GetCurSel() < 0) ok = FALSE;
  return ok;
}

void CProtocolChoiceDialog::StoreFirewallFlags(CConnectionSettings& s, int firewall, int translation) {
  // The translation flag is reset first so an unticked box never leaves an old "Y".
  s.SetField(F::IppipeTranslationFlag, "N");
  s.SetField(F::IppipeFirewallFlag, Checked(firewall) ? "Y" : "N");
  if (Checked(firewall) && Checked(translation)) s.SetField(F::IppipeTranslationFlag, "Y");
}

void CProtocolChoiceDialog::StoreProtocols(CConnectionSettings& s, const uint32_t (&slots)[3], int check1, int list1) {
  // Slot 1 takes list 1's choice whatever its box says, and "" when nothing is chosen.
  s.SetField(slots[0], ListText(list1));
  // Slots 2 and 3 are cleared first so unticked or unchosen ones end empty.
  s.SetField(slots[1], CString());
  s.SetField(slots[2], CString());
  for (int i = 1; i < 3; ++i)
    if (Checked(check1 + i) && List(list1 + i)->GetCurSel() >= 0) s.SetField(slots[i], ListText(list1 + i));
}
