/*
 * Registers a two-field layout in which the variable name is read-only and only the value can be
 * typed; DoDataExchange moves both strings between the members and the controls.
 */
#include "svcdesk/components/client_dialogs/variable_edit_dialog.h"

namespace {

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CVariableEditDialog::IDD, "Variable Edit", {
          {vx::Ctl::Static, IDC_STATIC, "Variable:"},
          {vx::Ctl::Edit, CVariableEditDialog::IDC_VARIABLE, "", ES_READONLY | ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::Static, IDC_STATIC, "Value:"},
          {vx::Ctl::Edit, CVariableEditDialog::IDC_VALUE, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

// On open this fills both edits from the members. On OK it reads them back, so a caller sees the
// typed value only after IDOK.
void CVariableEditDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_VARIABLE, m_strVariable);
  DDX_Text(pDX, IDC_VALUE, m_strValue);
}
