/*
 * Collects an agent ID and a profiling port in a modal dialog and accepts them only when both pass
 * validation. DoDataExchange moves the two edit fields to and from the public members. OnOK pulls
 * them in, checks the ID and then the port, and ends with IDOK only after every check passes. The
 * caller sets m_strIllegalChars before DoModal.
 */
#include "svcdesk/components/dialogs/app_server_agent_dialog.h"

#include <string>

#include "svcdesk/components/dialogs/new_instance_dialog.h"

namespace {

enum : int { IDC_AGENT_ID = 1021, IDC_PORT = 1022 };

constexpr long kMaxProfilingPort = 65535;

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CAppServerAgentDialog::IDD, "Sablewing Agent", {
          {vx::Ctl::Static, IDC_STATIC, "Agent ID:"},
          {vx::Ctl::Edit, IDC_AGENT_ID, "", ES_AUTOHSCROLL, 0, nullptr, 24},
          {vx::Ctl::Static, IDC_STATIC, "JVMProfilingPort:"},
          {vx::Ctl::Edit, IDC_PORT, "", ES_AUTOHSCROLL, 0, nullptr, 8},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

// The port field starts at 65535, the largest value the checks accept.
CAppServerAgentDialog::CAppServerAgentDialog(CWnd* parent) : CDialog(IDD, parent), m_strPort("65535") {}

void CAppServerAgentDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_AGENT_ID, m_strAgentId);
  DDX_Text(pDX, IDC_PORT, m_strPort);
}

void CAppServerAgentDialog::OnOK() {
  UpdateData(TRUE);
  // Each refusal shows the message and moves focus to the failing field; returning it leaves the
  // dialog open.
  auto refuse = [this](const char* text, int field) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(field));
  };
  if (m_strAgentId.IsEmpty()) return refuse("The Agent ID cannot be blank.", IDC_AGENT_ID);
  if (FirstIllegalNameChar(m_strAgentId, m_strIllegalChars) || IsReservedInstanceName(m_strAgentId))
    return refuse("The Agent ID contains at least one illegal character.", IDC_AGENT_ID);
  if (m_strPort.IsEmpty()) return refuse("The JVMProfilingPort cannot be blank.", IDC_PORT);
  for (char c : m_strPort.str())
    if (c < '0' || c > '9') return refuse("The JVMProfilingPort must be a positive integer less than 65535.", IDC_PORT);
  // Only digits remain by now, so the length test keeps std::stol from overflowing: "70000" has
  // five digits and fails on value, "000080" has six and fails on length, and 0 through 65535
  // pass.
  if (m_strPort.GetLength() > 5 || std::stol(m_strPort.str()) > kMaxProfilingPort)
    return refuse("The JVMProfilingPort must be a positive integer between 0 and 65535.", IDC_PORT);
  EndDialog(IDOK);
}
