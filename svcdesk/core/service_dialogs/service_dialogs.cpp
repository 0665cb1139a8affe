/*
 * Defines four modal dialogs and registers their strings and control layouts under "svcdesk". The
 * startup dialog turns a start type and account into radio buttons and edits, and on OK leaves the
 * chosen values in its output fields. The parms dialog edits one trimmed line. The network-adapter
 * dialog reads, writes or removes a host-name setting, kept in the registry Environment key on the
 * NT family or as a SET line in AUTOEXEC.BAT on Windows 9x. After OK passes its checks, or after a
 * successful Remove, it opens the reboot dialog, which lists fixed notes and optional hints before
 * asking the platform to reboot.
 */
#include "svcdesk/core/service_dialogs/service_dialogs.h"

#include <cstring>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/service_config_object.h"

namespace {

enum : int {
  IDC_AUTOMATIC = 1003, IDC_MANUAL = 1004, IDC_DISABLED = 1007, IDC_INTERACT = 2123,
  IDC_SYSTEM_ACCOUNT = 2141, IDC_THIS_ACCOUNT = 2142, IDC_ACCOUNT = 2143, IDC_PASSWORD = 2144,
  IDC_PASSWORD_LABEL = 2145, IDC_LOGON_GROUP = 2146, IDC_PARMS = 2133, IDC_NETWORK_NAME = 2154,
  IDC_REMOVE = 3, IDC_REBOOT_LIST = 2202,
};

// A namespace-scope object, so it is built during static initialisation, before any dialog here
// runs. Strings 33031-33036 feed the reboot dialog and 33115-33118 the network dialog.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{33031, "You should reboot now for changes to take affect."},
     {33032, "This may take several minutes."},
     {33033, "Before doing so, examine the hints below for additional"},
     {33034, "information to aid in your decision."},
     {33035, "HINTS: "},
     {33036, "The automatic shutdown operation has failed.\nPlease reboot manually."},
     {33115, "IP Addresses are not permitted.  Please provide a host name."},
     {33116, "Please enter a network name."},
     {33117, "Select Desired Network"},
     {33118, "Error Removing YNWB0_HOSTNAME"},
     {IDS_MULTI_SELECT, "-- Multi-Select"},
     {IDS_STARTUP_FOR, "for"}},
    {{CServiceStartupDialog::IDD, "Service Startup", {
          {vx::Ctl::GroupBox, IDC_STATIC, "Startup Type", 0, 3},
          {vx::Ctl::RadioButton, IDC_AUTOMATIC, "Automatic"},
          {vx::Ctl::RadioButton, IDC_MANUAL, "Manual"},
          {vx::Ctl::RadioButton, IDC_DISABLED, "Disabled"},
          {vx::Ctl::CheckBox, IDC_INTERACT, "Allow Service to Interact with Desktop"},
          {vx::Ctl::GroupBox, IDC_LOGON_GROUP, "Log on As:", 0, 5},
          {vx::Ctl::RadioButton, IDC_SYSTEM_ACCOUNT, "System Account"},
          {vx::Ctl::RadioButton, IDC_THIS_ACCOUNT, "This Account:"},
          {vx::Ctl::Edit, IDC_ACCOUNT},
          {vx::Ctl::Static, IDC_PASSWORD_LABEL, "Password:"},
          {vx::Ctl::Edit, IDC_PASSWORD, "", ES_PASSWORD},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CStartupParmsDialog::IDD, "Startup Parms", {
          {vx::Ctl::Static, IDC_STATIC, "Startup Parms:"},
          {vx::Ctl::Edit, IDC_PARMS, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CNetworkAdapterDialog::IDD, "Set Desired Network Adapter", {
          {vx::Ctl::Static, IDC_STATIC, "Please specify the desired network name using one of the following methods:"},
          {vx::Ctl::Static, IDC_STATIC, "Host Name (e.g., Varnix_Net1)"},
          {vx::Ctl::Static, IDC_STATIC, "SNA Settings (e.g., NetName.LuName.Logmode.TpName)"},
          {vx::Ctl::Static, IDC_STATIC, "Network Name:"},
          {vx::Ctl::Edit, IDC_NETWORK_NAME},
          {vx::Ctl::PushButton, IDC_REMOVE, "Remove", WS_DISABLED},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CRebootDialog::IDD, "Reboot", {
          {vx::Ctl::ListBox, IDC_REBOOT_LIST},
          {vx::Ctl::PushButton, IDOK, "Reboot Now", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Reboot Later"}}}});

constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kHostValue = "YNWB0_HOSTNAME";
constexpr const char* kAutoexec = "C:\\AUTOEXEC.BAT";
constexpr const char* kAutoexecWork = "C:\\ycqautoexec.bak";
// Any line containing this prefix counts as the setting. Reading returns the text after the first
// match, and the rewrite drops every matching line.
constexpr const char* kAutoexecPrefix = "SET YNWB0_HOSTNAME=";

CString LoadText(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

}  // namespace

// --- Service Startup ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CServiceStartupDialog, CDialog)
  ON_BN_CLICKED(IDC_SYSTEM_ACCOUNT, OnSystemAccount)
  ON_BN_CLICKED(IDC_THIS_ACCOUNT, OnThisAccount)
END_MESSAGE_MAP()

CServiceStartupDialog::CServiceStartupDialog(int startType, BOOL showLogOn, BOOL interact, CString captionSuffix,
                                             CString account, CWnd* parent)
    : CDialog(IDD, parent),
      m_bInteract(interact),
      m_strAccount(account),
      m_nStartType(startType),
      m_strCaptionSuffix(captionSuffix),
      m_bShowLogOn(showLogOn),
      m_strInitialAccount(account) {}

void CServiceStartupDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PASSWORD, m_editPassword);
  DDX_Control(pDX, IDC_ACCOUNT, m_editAccount);
  DDX_Control(pDX, IDC_LOGON_GROUP, m_groupLogOn);
  DDX_Control(pDX, IDC_PASSWORD_LABEL, m_staticPassword);
  DDX_Control(pDX, IDC_INTERACT, m_checkInteract);
  DDX_Control(pDX, IDC_AUTOMATIC, m_radioAutomatic);
  DDX_Control(pDX, IDC_MANUAL, m_radioManual);
  DDX_Control(pDX, IDC_DISABLED, m_radioDisabled);
  DDX_Control(pDX, IDC_SYSTEM_ACCOUNT, m_radioSystem);
  DDX_Control(pDX, IDC_THIS_ACCOUNT, m_radioThisAccount);
  // DDX_Check needs an int reference, so the BOOL is copied in and back out in both exchange
  // directions.
  int interact = m_bInteract ? 1 : 0;
  DDX_Check(pDX, IDC_INTERACT, interact);
  m_bInteract = interact;
  DDX_Text(pDX, IDC_ACCOUNT, m_strAccount);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
}

// Also hides the interact check box. Used on Windows 9x and when showLogOn is FALSE.
void CServiceStartupDialog::HideLogOnPart() {
  for (CWnd* w : std::initializer_list<CWnd*>{&m_groupLogOn, &m_radioSystem, &m_radioThisAccount, &m_checkInteract,
                                               &m_editAccount, &m_staticPassword, &m_editPassword})
    w->ShowWindow(SW_HIDE);
}

// The start-type radio is checked last, after the clears in both branches. Example: type 3 with
// ".\\svcuser" ends with Manual and This Account checked and the placeholder in the password edit.
BOOL CServiceStartupDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CString caption;
  GetWindowText(caption);
  SetWindowText(caption + " " + m_strCaptionSuffix);

  if (IsWindows9x()) {
    m_radioDisabled.ShowWindow(SW_HIDE);
    m_radioManual.SetCheck(0);
    m_radioAutomatic.SetCheck(0);
    HideLogOnPart();
  } else {
    // Any account text containing LocalSystem counts as the system account, not only an exact
    // match.
    bool system = m_strAccount.Find("LocalSystem") >= 0;
    if (!system) {
      // The real password is unknown here. If the user leaves the placeholder, OnOK returns the
      // placeholder itself.
      m_strPassword = kPlaceholderPassword;
      UpdateData(FALSE);
    }
    m_radioAutomatic.SetCheck(0);
    m_radioManual.SetCheck(0);
    m_radioDisabled.SetCheck(0);
    if (m_bShowLogOn) {
      (system ? m_radioSystem : m_radioThisAccount).SetCheck(1);
      (system ? m_radioThisAccount : m_radioSystem).SetCheck(0);
      // Calling the click handler applies the same enable states and edit texts that a click
      // would.
      if (system) OnSystemAccount();
      else OnThisAccount();
    } else {
      HideLogOnPart();
    }
  }
  // Any other value leaves no start-type radio checked, and OnOK then reports -1.
  if (m_nStartType == 2) m_radioAutomatic.SetCheck(1);
  else if (m_nStartType == 3) m_radioManual.SetCheck(1);
  else if (m_nStartType == 4) m_radioDisabled.SetCheck(1);
  return TRUE;
}

void CServiceStartupDialog::OnSystemAccount() {
  m_editAccount.EnableWindow(FALSE);
  m_staticPassword.EnableWindow(FALSE);
  m_editPassword.EnableWindow(FALSE);
  m_checkInteract.EnableWindow(TRUE);
  m_strAccount = "LocalSystem";
  m_strPassword.Empty();
  m_editAccount.SetWindowText(m_strAccount);
  m_editPassword.SetWindowText(m_strPassword);
}

// Restores the constructor's account, not whatever was typed before. The placeholder returns only
// when that account is not exactly LocalSystem; otherwise the password keeps its current, emptied
// value.
void CServiceStartupDialog::OnThisAccount() {
  m_editAccount.EnableWindow(TRUE);
  m_staticPassword.EnableWindow(TRUE);
  m_editPassword.EnableWindow(TRUE);
  m_checkInteract.EnableWindow(FALSE);
  m_strAccount = m_strInitialAccount;
  if (m_strInitialAccount != "LocalSystem") m_strPassword = kPlaceholderPassword;
  m_editAccount.SetWindowText(m_strAccount);
  m_editPassword.SetWindowText(m_strPassword);
}

// Stays open if any DDX value fails. The *Out fields are set only here, so a cancel leaves them as
// constructed.
void CServiceStartupDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_nStartType = m_radioAutomatic.GetCheck() ? 2 : m_radioManual.GetCheck() ? 3 : m_radioDisabled.GetCheck() ? 4 : -1;
  // The System radio decides the output, not the account text.
  if (m_radioSystem.GetCheck()) {
    m_strAccountOut = "LocalSystem";
    m_strPasswordOut.Empty();
  } else {
    m_strAccountOut = m_strAccount;
    m_strPasswordOut = m_strPassword;
  }
  EndDialog(IDOK);
}

// --- Startup Parms ----------------------------------------------------------------------------------

CStartupParmsDialog::CStartupParmsDialog(CString title, CWnd* parent) : CDialog(IDD, parent), m_strTitle(title) {}

void CStartupParmsDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_PARMS, m_strParms);
}

BOOL CStartupParmsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CString caption;
  GetWindowText(caption);
  SetWindowText(m_strTitle + " : " + caption);
  return TRUE;
}

// Example: "  -a -b  " becomes "-a -b", which is written back to the edit before closing.
void CStartupParmsDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  m_strParms.Trim();
  UpdateData(FALSE);
  EndDialog(IDOK);
}

// --- Set Desired Network Adapter --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNetworkAdapterDialog, CDialog)
  ON_BN_CLICKED(IDC_REMOVE, OnRemove)
END_MESSAGE_MAP()

CNetworkAdapterDialog::CNetworkAdapterDialog(CWnd* parent) : CDialog(IDD, parent), m_dwPlatform(IsWindows9x() ? 1 : 2) {}

// On save, more than 255 characters can fail validation, and OnOK then returns early.
void CNetworkAdapterDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_NETWORK_NAME, m_editName);
  DDX_Control(pDX, IDC_REMOVE, m_buttonRemove);
  DDX_Text(pDX, IDC_NETWORK_NAME, m_strName);
  DDV_MaxChars(pDX, m_strName, 255);
}

// Drops one leading '#'. Remove is enabled only when a name was found; otherwise it keeps its
// template's disabled style.
BOOL CNetworkAdapterDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  CString name = ReadHostName();
  if (!name.IsEmpty()) {
    if (name[0] == '#') name = name.Mid(1);
    m_strName = name;
    UpdateData(FALSE);
    m_buttonRemove.EnableWindow(TRUE);
  }
  return TRUE;
}

// Checks run in order (empty name, then dotted numeric text), each showing a message and leaving
// the dialog open. The numeric case selects the whole edit for retyping. This dialog ends with
// IDOK whatever the reboot dialog returns.
void CNetworkAdapterDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  if (m_strName.IsEmpty()) {
    MessageBox(LoadText(33116), LoadText(33117), MB_ICONEXCLAMATION);
    return;
  }
  if (IsNumericDottedText(m_strName)) {
    MessageBox(LoadText(33115), LoadText(33117), MB_ICONEXCLAMATION);
    m_editName.SetSel(0, -1);
    return;
  }
  WriteHostName(m_strName);
  CRebootDialog reboot(this);
  reboot.DoModal();
  EndDialog(IDOK);
}

// On failure the text of the last error is shown; RemoveHostName sets that error for registry
// failures.
void CNetworkAdapterDialog::OnRemove() {
  if (RemoveHostName()) {
    CRebootDialog reboot(this);
    reboot.DoModal();
    EndDialog(IDOK);
    return;
  }
  MessageBox(platform::ErrorText(GetLastError()).c_str(), LoadText(33118), MB_ICONINFORMATION);
  EndDialog(IDCANCEL);
}

// A missing file, key or value, a non-REG_SZ type, or another platform value all give an empty
// string.
CString CNetworkAdapterDialog::ReadHostName() const {
  if (m_dwPlatform == 1) {
    CStdioFile f;
    if (!f.Open(kAutoexec, CFile::modeRead)) return CString();
    CString line;
    while (f.ReadString(line)) {
      int at = line.Find(kAutoexecPrefix);
      if (at >= 0) return line.Mid(at + int(std::strlen(kAutoexecPrefix)));
    }
    return CString();
  }
  if (m_dwPlatform != 2) return CString();
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  // The zeroed buffer, offered one byte short, keeps a terminating zero even if the stored string
  // lacks one.
  char buf[520] = {};
  DWORD size = sizeof buf - 1, type = 0;
  LONG r = RegQueryValueEx(key, kHostValue, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  return r == ERROR_SUCCESS && type == REG_SZ ? CString(buf) : CString();
}

// Windows 9x keeps the setting as a SET line of AUTOEXEC.BAT, rewritten through a work file.
static BOOL RewriteAutoexec(const CString* name) {
  // Clears any stale work file first. Lines without the prefix are copied, and when name is
  // non-null one new SET line goes last with no line ending; a null name only removes the setting.
  CFile::Remove(kAutoexecWork);
  CStdioFile in, work;
  if (!in.Open(kAutoexec, CFile::modeRead)) return FALSE;
  if (!work.Open(kAutoexecWork, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  CString line;
  while (in.ReadString(line))
    if (line.Find(kAutoexecPrefix) < 0) work.WriteString(line + "\n");
  if (name) work.WriteString(CString(kAutoexecPrefix) + *name);
  in.Close();
  work.Close();
  // Returns FALSE from either open before AUTOEXEC.BAT is touched. The work file is left in place.
  return platform::CopyFile(kAutoexecWork, kAutoexec, false) == ERROR_SUCCESS;
}

// On the NT family, creates the key if absent and stores the name including its terminating zero.
// It then broadcasts WM_SETTINGCHANGE for "Environment" with a 5-second abort-if-hung timeout.
BOOL CNetworkAdapterDialog::WriteHostName(const CString& name) const {
  if (m_dwPlatform == 1) return RewriteAutoexec(&name);
  if (m_dwPlatform != 2) return FALSE;
  HKEY key;
  DWORD disp = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                     &key, &disp) != ERROR_SUCCESS)
    return FALSE;
  RegSetValueEx(key, kHostValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(name.GetString()), DWORD(name.GetLength() + 1));
  RegCloseKey(key);
  DWORD_PTR result = 0;
  SendMessageTimeout(HWND_BROADCAST, WM_SETTINGCHANGE, 0, LPARAM("Environment"), SMTO_ABORTIFHUNG, 5000, &result);
  return TRUE;
}

// An unknown platform counts as success here. Registry errors go to SetLastError, and deleting an
// absent value fails this way.
BOOL CNetworkAdapterDialog::RemoveHostName() const {
  if (m_dwPlatform == 1) return RewriteAutoexec(nullptr);
  if (m_dwPlatform != 2) return TRUE;
  HKEY key;
  LONG r = RegOpenKeyEx(HKEY_LOCAL_MACHINE, kEnvironmentKey, 0, KEY_ALL_ACCESS, &key);
  if (r != ERROR_SUCCESS) {
    SetLastError(DWORD(r));
    return FALSE;
  }
  r = RegDeleteValue(key, kHostValue);
  RegCloseKey(key);
  if (r != ERROR_SUCCESS) SetLastError(DWORD(r));
  return r == ERROR_SUCCESS;
}

// --- Reboot -------------------------------------------------------------------------------------------

CRebootDialog::CRebootDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CRebootDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_REBOOT_LIST, m_list);
}

// Three fixed lines always come first. A non-empty hint array adds five lead-in lines and then
// each hint, so one hint gives nine entries.
BOOL CRebootDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.SetHorizontalExtent(5000);
  m_list.AddString(LoadText(33031));
  m_list.AddString(LoadText(33032));
  m_list.AddString("");
  if (m_pHints && m_pHints->GetSize() > 0) {
    m_list.AddString(LoadText(33033));
    m_list.AddString(LoadText(33034));
    m_list.AddString("");
    m_list.AddString(LoadText(33035));
    m_list.AddString("");
    for (INT_PTR i = 0; i < m_pHints->GetSize(); ++i) m_list.AddString(m_pHints->GetAt(i));
  }
  return TRUE;
}

// The dialog closes with IDOK whether or not the request succeeded.
void CRebootDialog::OnOK() {
  // The platform records the restart request; it never restarts this machine.
  if (!platform::ExitWindowsEx(platform::EWX_REBOOT, 0)) AfxMessageBox(33036, MB_ICONEXCLAMATION);
  EndDialog(IDOK);
}
