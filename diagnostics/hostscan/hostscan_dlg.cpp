/*
 * Runs hostscan's dialog. Gather reads the controls, reports on a logon's token or on this
 * process's token and, when chosen, runs a SysInfoCollector. Every piece of text is appended to a
 * committed virtual-memory buffer, which is copied into the output control at the end and then
 * emptied. Save writes the latest collector's facts to the report file in the program's folder,
 * collecting first when no Gather has made a collector. The buffer is allocated in OnInitDialog;
 * the destructor frees it along with any logon token kept from the last Gather.
 */
#include "diagnostics/hostscan/hostscan_dlg.h"

#include <algorithm>
#include <cstring>

#include "diagnostics/hostscan/text_format.h"
#include "diagnostics/hostscan/token_report.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/token.h"
#include "platform/virtual_memory.h"

namespace {

// Size of the buffer that ShowError has FormatMessage fill with an error's system text.
constexpr DWORD kErrorTextSize = 512;
// A shift count: bytes >> 20 gives whole MiB, so 536870912 bytes show as 512M.
constexpr int kMiB = 20;
constexpr const char* kNothingChosenText = "ERROR: Select type of data to gather.\r\n";
constexpr const char* kWrittenText = "Data successfully written to ";


}  // namespace

BEGIN_MESSAGE_MAP(CHostscanDlg, CDialog)
ON_BN_CLICKED(IDC_GATHER, OnGather)
ON_BN_CLICKED(IDC_SAVE, OnSave)
END_MESSAGE_MAP()

CHostscanDlg::CHostscanDlg() : CDialog(IDD_HOSTSCAN_DIALOG), m_programPath(platform::RunningProgramPath().string()) {}

// Releases what the dialog still holds: the token of the last successful logon and the whole
// output reservation (size 0 with MEM_RELEASE frees all of it).
CHostscanDlg::~CHostscanDlg() {
  if (m_userToken) platform::CloseHandle(m_userToken);
  if (m_buffer) platform::VirtualFree(m_buffer, 0, platform::MEM_RELEASE);
}

void CHostscanDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_LOGON_ID, m_logonId);
  DDX_Text(pDX, IDC_PASSWORD, m_password);
  // DDX_Check works on int, so the BOOL members pass through locals. Copying back matters when
  // UpdateData(TRUE) saves the check boxes into the members.
  int user = m_userData, system = m_systemData;
  DDX_Check(pDX, IDC_USER_DATA, user);
  DDX_Check(pDX, IDC_SYSTEM_DATA, system);
  m_userData = user;
  m_systemData = system;
}

// Allocates a fresh committed block of size bytes, copies the m_fill bytes already written and
// frees the old block, so m_buffer moves. On failure the old block and its text stay as they were.
bool CHostscanDlg::Reserve(size_t size) {
  auto* p = static_cast<char*>(platform::VirtualAlloc(nullptr, size, platform::MEM_RESERVE | platform::MEM_COMMIT,
                                                       platform::PAGE_READWRITE));
  if (!p) return false;
  if (m_buffer) {
    std::memcpy(p, m_buffer, m_fill);
    platform::VirtualFree(m_buffer, 0, platform::MEM_RELEASE);
  }
  m_buffer = p;
  m_reserved = size;
  return true;
}

BOOL CHostscanDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // Save stays off until a Gather collects system data successfully.
  GetDlgItem(IDC_SAVE)->EnableWindow(FALSE);
  // A failed first reservation leaves m_buffer null. ShowError mode 0 then writes the last error
  // straight to the output control, which needs no buffer.
  if (!Reserve(kOutputReserve)) ShowError(0, 0);
  m_fill = 0;
  return TRUE;
}

void CHostscanDlg::AppendText(const std::string& text) {
  // The buffer grows rather than overflow.
  if (m_fill + text.size() + 1 > m_reserved) {
    // The +1 keeps room for the closing NUL. Example: with 0x20000 (131072) reserved and 131062
    // filled, adding 100 needs 131163, so size doubles once to 262144.
    size_t size = std::max(m_reserved, kOutputReserve);
    while (size < m_fill + text.size() + 1) size *= 2;
    // If growth fails, the text is dropped and the buffer keeps what it had.
    if (!Reserve(size)) return;
  }
  std::memcpy(m_buffer + m_fill, text.data(), text.size());
  m_fill += text.size();
  m_buffer[m_fill] = '\0';
}

void CHostscanDlg::ShowError(int mode, DWORD code) {
  // Callers pass 0 to mean the last error, which must be read before any other call changes it.
  if (code == 0) code = platform::GetLastError();
  char text[kErrorTextSize] = {};
  platform::FormatMessage(platform::FORMAT_MESSAGE_FROM_SYSTEM | platform::FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                          0, text, sizeof text, nullptr);
  // Mode 0 replaces the output control's text at once. Any other mode adds to the buffer, which
  // reaches the control only at the end of OnGather.
  if (mode == 0) SetDlgItemText(IDC_OUTPUT, text);
  else AppendText(text);
}

void CHostscanDlg::ClearBuffer() {
  if (m_buffer) {
    // Decommits and recommits the same range, so the address and the reservation stay and m_buffer
    // remains valid while the old text's pages are dropped.
    platform::VirtualFree(m_buffer, m_reserved, platform::MEM_DECOMMIT);
    if (!platform::VirtualAlloc(m_buffer, m_reserved, platform::MEM_COMMIT, platform::PAGE_READWRITE)) ShowError(0, 0);
  }
  m_fill = 0;
}

void CHostscanDlg::OnGather() {
  CWaitCursor wait;
  // Pulls the logon ID, the password and both check boxes into the members.
  UpdateData(TRUE);
  // A token kept from the previous Gather's logon is closed before this run may open another.
  if (m_userToken) {
    platform::CloseHandle(m_userToken);
    m_userToken = nullptr;
  }
  // Cleared first, so a run that returns early shows only its own message.
  SetDlgItemText(IDC_OUTPUT, "");
  if (!m_userData && !m_systemData) {
    SetDlgItemText(IDC_OUTPUT, kNothingChosenText);
    return;
  }
  if (m_userData) {
    if (!m_logonId.IsEmpty()) {
      BOOL ok = platform::LogonUser(m_logonId.GetString(), nullptr, m_password.GetString(),
                                    platform::LOGON32_LOGON_INTERACTIVE, platform::LOGON32_PROVIDER_DEFAULT,
                                    &m_userToken);
      // Read at once, before clearing the password and setting control text can change the last
      // error.
      DWORD error = platform::GetLastError();
      // The password served the logon; it is not kept.
      m_password.Empty();
      // The control is emptied as well, whether or not the logon worked.
      SetDlgItemText(IDC_PASSWORD, "");
      if (ok) {
        std::string report;
        // On success the token stays in m_userToken until the next Gather or the destructor.
        AppendTokenReport(m_userToken, report);
        AppendText(report);
      } else {
        ShowError(1, error);
      }
    } else {
      // With no logon ID the report describes this process's own token, which is closed right
      // after.
      HANDLE token = nullptr;
      if (platform::OpenProcessToken(platform::GetCurrentProcess(), platform::TOKEN_QUERY, &token)) {
        std::string report;
        AppendTokenReport(token, report);
        AppendText(report);
        platform::CloseHandle(token);
      } else {
        ShowError(1, 0);
      }
    }
  }
  if (m_systemData) {
    // Each run replaces the collector, so Save writes the facts of the latest Gather.
    m_collector = std::make_unique<SysInfoCollector>();
    DWORD rc = m_collector->Collect();
    // A failed step appends its error and returns before the buffer reaches the control, so the
    // control stays blank and the Save button keeps its state.
    if (rc != kCollectOk) {
      ShowError(1, rc);
      return;
    }
    GetDlgItem(IDC_SAVE)->EnableWindow(TRUE);
    const SysInfoCollector& c = *m_collector;
    AppendText("\r\nSYSTEM INFORMATION:\r\n");
    AppendText(FormatText("\r\nLocal host name = %s", c.m_hostName.c_str()));
    AppendText(FormatText("\r\nLocal Host IP Address: %s\r\n", c.m_ipAddress.c_str()));
    AppendText(FormatText("\r\nLogged in user name: %s\r\n", c.m_userName.c_str()));
    AppendText(c.m_admin ? "\r\nHas Admin Privileges? YES\r\n" : "\r\nHas Admin Privileges? NO\r\n");
    // Only the low word of the build number is shown; for example, a value whose low 16 bits are
    // 0x0A28 shows as 2600.
    AppendText(FormatText("\r\n%s build=%d\r\n", c.m_osDescription.c_str(), int(c.m_osBuild & 0xFFFF)));
    AppendText(FormatText("\r\n%s", c.m_ieDescription.c_str()));
    AppendText(FormatText("\r\nIE version: %d.%d.%d.%d\r\n", c.m_ie[0], c.m_ie[1], c.m_ie[2], c.m_ie[3]));
    AppendText(FormatText("\r\nCPUs: %d\r\n", int(c.m_processors)));
    AppendText(FormatText("\r\nTotal Physical memory = %dM", int(c.m_totalPhys >> kMiB)));
    AppendText(FormatText("\r\nAvailable Physical memory = %dM\r\n", int(c.m_availPhys >> kMiB)));
    AppendText(FormatText("\r\nTotal Virtual memory = %dM", int(c.m_totalVirtual >> kMiB)));
    AppendText(FormatText("\r\nAvailable Virtual memory = %dM\r\n", int(c.m_availVirtual >> kMiB)));
    AppendText(FormatText("\r\nTotal page memory = %dM", int(c.m_totalPageFile >> kMiB)));
    AppendText(FormatText("\r\nAvailable page memory = %dM\r\n", int(c.m_availPageFile >> kMiB)));
    AppendText(FormatText("\r\nCurrent JAVA version = %s", c.m_javaCurrent.c_str()));
  }
  // The buffer is copied to the control and then emptied, so the next Gather starts from nothing.
  SetDlgItemText(IDC_OUTPUT, BufferText().c_str());
  ClearBuffer();
}

std::string CHostscanDlg::ReportPath() const {
  size_t slash = m_programPath.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : m_programPath.substr(0, slash + 1) + kReportFileName;
}

void CHostscanDlg::OnSave() {
  CWaitCursor wait;
  // When no Gather has made a collector, the facts are collected now; this run's result code is
  // not checked.
  if (!m_collector) {
    m_collector = std::make_unique<SysInfoCollector>();
    m_collector->Collect();
  }
  std::string path = ReportPath();
  // An empty path is reported as the last error in the output control.
  if (path.empty()) {
    ShowError(0, 0);
    return;
  }
  DWORD rc = m_collector->WriteReport(path);
  // Confirms with the full path. A failure code from WriteReport is shown in the output control.
  if (rc == kCollectOk) AfxMessageBox((kWrittenText + path).c_str(), MB_OK | MB_ICONINFORMATION);
  else ShowError(0, rc);
}
