/*
 * Runs the two setup dialogs for database agents: one picks which servers of a kind to monitor,
 * the other edits one server's login data. The configure dialog lists the caller's server records
 * in the available list and the config's entries in the monitored list. Each list line stores its
 * record or entry pointer as item data, so lookups never depend on sorted line order. Add, New and
 * Edit open the properties dialog modally and copy its fields back into a CMonitoredServer owned
 * by the config. The properties dialog validates its fields, fills defaults and scrambles the
 * password keyed by login and server name before closing.
 */
#include "registration/dbagexit/agent_dialogs.h"

#include <cstdlib>
#include <string_view>

#include "registration/dbagexit/scramble.h"

namespace {

// Ids are resolved inside each dialog's own template, so values repeat across the two dialogs.
// 1005, 1006 and 1007 are list and buttons in the configure dialog but login, password and version
// in the properties dialog.
enum : int {
  IDC_MONITORED = 1000, IDC_ADD = 1001, IDC_NEW = 1002, IDC_REMOVE = 1003, IDC_AVAILABLE = 1005,
  IDC_EDIT_SERVER = 1006, IDC_VERIFY = 1007,
  IDC_SERVER_NAME = 1004, IDC_LOGIN = 1005, IDC_PASSWORD = 1006, IDC_VERSION = 1007, IDC_HOME = 1008,
  IDC_ERROR_LOG = 1009,
};

constexpr const char* kDefaultLoginVariable = "DBAGEXIT_DEFAULT_LOGIN";
constexpr const char* kShippedDefaultLogin = "pewter";
constexpr const char* kNewServerName = "New_Server";
// UnscramblePassword reports failure with text that starts with this prefix, not with null.
constexpr const char* kUnscrambleErrorPrefix = "Error ";

// Registers both dialog templates under the library's module name. This registrar has static
// storage, so its templates stay registered for the whole run.
const vx::ResourceRegistrar kResources(
    kDbAgentResourceModule, {},
    {{CConfigureDbAgentsDialog::IDD, "Configure Database Agents", {
          {vx::Ctl::Static, IDC_STATIC, "Select the database server(s) that you wish to monitor, from the list available servers."},
          {vx::Ctl::GroupBox, IDC_STATIC, "Servers to Monitor", 0, 1},
          {vx::Ctl::ListBox, IDC_MONITORED, "", LBS_SORT | LBS_MULTIPLESEL | LBS_NOTIFY},
          {vx::Ctl::PushButton, IDC_ADD, "<<", WS_DISABLED},
          {vx::Ctl::PushButton, IDC_REMOVE, ">>", WS_DISABLED},
          {vx::Ctl::GroupBox, IDC_STATIC, "Database Servers Available", 0, 1},
          {vx::Ctl::ListBox, IDC_AVAILABLE, "", LBS_SORT | LBS_NOTIFY},
          {vx::Ctl::PushButton, IDC_NEW, "&New"},
          {vx::Ctl::PushButton, IDC_EDIT_SERVER, "&Edit"},
          {vx::Ctl::PushButton, IDC_VERIFY, "&Verify", VX_HIDDEN},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CDbServerPropertiesDialog::IDD, "Database Server Properties", {
          {vx::Ctl::GroupBox, IDC_STATIC, "Database Server", 0, 6},
          {vx::Ctl::Static, IDC_STATIC, "Server &Name:"},
          {vx::Ctl::Edit, IDC_SERVER_NAME},
          {vx::Ctl::Static, IDC_STATIC, "&Login:"},
          {vx::Ctl::Edit, IDC_LOGIN},
          {vx::Ctl::Static, IDC_STATIC, "&Password:"},
          {vx::Ctl::Edit, IDC_PASSWORD, "", ES_PASSWORD},
          {vx::Ctl::GroupBox, IDC_STATIC, "Settings", 0, 6},
          {vx::Ctl::Static, IDC_STATIC, "Database &Version:"},
          {vx::Ctl::Edit, IDC_VERSION},
          {vx::Ctl::Static, IDC_STATIC, "&Home Directory:"},
          {vx::Ctl::Edit, IDC_HOME},
          {vx::Ctl::Static, IDC_STATIC, "&Error Log File:"},
          {vx::Ctl::Edit, IDC_ERROR_LOG},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// Server names become file names, a registry key and batch values.
bool IsValidServerName(const CString& name) {
  // An empty name is refused. Otherwise each character must be a letter, digit, '_', '-' or '.',
  // and "a..b" then fails the ".." check. "orcl2" passes both checks.
  if (name.IsEmpty()) return false;
  const char* s = name;
  for (const char* p = s; *p; ++p) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return std::string_view(s).find("..") == std::string_view::npos;
}

// The batch files carry these values to the command interpreter.
bool IsBatchSafe(const CString& value) {
  // Scans up to the terminating zero. Any of these characters refuses the whole value, so
  // "C:\\%x%" is refused while "C:\\ora" passes.
  for (const char* p = value; *p; ++p)
    switch (*p) {
      case '&': case '|': case '<': case '>': case '^': case '%': case '\r': case '\n': return false;
      default: break;
    }
  return true;
}

}  // namespace

CString DefaultDbLogin() {
  // A variable that is set but empty counts as unset, so the shipped value is used.
  const char* v = std::getenv(kDefaultLoginVariable);
  return CString(v && *v ? v : kShippedDefaultLogin);
}

// --- properties ------------------------------------------------------------------------------------

void CDbServerPropertiesDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_ERROR_LOG, m_errorLog);
  DDX_Text(pDX, IDC_HOME, m_home);
  DDX_Text(pDX, IDC_LOGIN, m_login);
  DDX_Text(pDX, IDC_PASSWORD, m_password);
  DDX_Text(pDX, IDC_SERVER_NAME, m_serverName);
  DDX_Text(pDX, IDC_VERSION, m_version);
}

BOOL CDbServerPropertiesDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // An empty login gets the default before the fields are shown. The password gets the default
  // too, unless the caller asked to keep an unreadable stored password; then the field stays
  // empty.
  if (m_login.IsEmpty()) m_login = DefaultDbLogin();
  if (m_password.IsEmpty() && !m_keepStoredPassword) m_password = DefaultDbLogin();
  UpdateData(FALSE);
  return TRUE;
}

void CDbServerPropertiesDialog::OnOK() {
  // A failed exchange leaves the dialog open. Each refusal below also returns without EndDialog,
  // so the user can correct the field.
  if (!UpdateData(TRUE)) return;
  if (!IsValidServerName(m_serverName)) {
    AfxMessageBox("The server name may hold only letters, digits, '_', '-' and '.'.", MB_OK);
    return;
  }
  // The password is not checked here, because it is stored only in scrambled form.
  if (!IsBatchSafe(m_login) || !IsBatchSafe(m_home) || !IsBatchSafe(m_errorLog)) {
    AfxMessageBox("Login ID, home directory and error log may not hold & | < > ^ % or a line break.", MB_OK);
    return;
  }
  if (m_login.IsEmpty()) {
    AfxMessageBox("No Login ID entered, using default login ID", MB_OK);
    m_login = DefaultDbLogin();
  }
  // An empty password with the keep flag set ends the dialog with m_password still empty. Callers
  // read that as "keep the stored one", so this check must come before the default password is
  // filled in.
  if (m_password.IsEmpty() && m_keepStoredPassword) {
    EndDialog(IDOK);
    return;
  }
  if (m_password.IsEmpty()) {
    AfxMessageBox("No Password entered, using default password", MB_OK);
    m_password = DefaultDbLogin();
  }
  // The scramble is keyed by the login and server name as they are now, so renaming a server or
  // changing its login yields different scrambled text for the same password.
  const char* scrambled = ScramblePassword(m_password, static_cast<const char*>(m_login),
                                           static_cast<const char*>(m_serverName), nullptr);
  if (!scrambled) return;  // too long for the block; the routine said so
  m_password = scrambled;
  // Writes the scrambled text back into the password field before closing, so the next exchange
  // cannot put the clear text back.
  UpdateData(FALSE);
  EndDialog(IDOK);
}

// --- configuration ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CConfigureDbAgentsDialog, CDialog)
  ON_BN_CLICKED(IDC_ADD, OnAdd)
  ON_LBN_DBLCLK(IDC_AVAILABLE, OnAdd)
  ON_BN_CLICKED(IDC_REMOVE, OnRemove)
  ON_BN_CLICKED(IDC_NEW, OnNew)
  ON_BN_CLICKED(IDC_EDIT_SERVER, OnEdit)
  ON_LBN_DBLCLK(IDC_MONITORED, OnEdit)
  ON_LBN_SETFOCUS(IDC_AVAILABLE, OnAvailableFocus)
  ON_LBN_SETFOCUS(IDC_MONITORED, OnMonitoredFocus)
END_MESSAGE_MAP()

void CConfigureDbAgentsDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_REMOVE, m_removeButton);
  DDX_Control(pDX, IDC_NEW, m_newButton);
  DDX_Control(pDX, IDC_ADD, m_addButton);
  DDX_Control(pDX, IDC_EDIT_SERVER, m_editButton);
  DDX_Control(pDX, IDC_MONITORED, m_monitoredList);
  DDX_Control(pDX, IDC_AVAILABLE, m_availableList);
  DDX_LBString(pDX, IDC_AVAILABLE, m_availableText);
  DDX_LBString(pDX, IDC_MONITORED, m_monitoredText);
}

// A null server list counts as having no servers of the kind.
bool CConfigureDbAgentsDialog::HasServersOfKind() const { return m_servers && m_servers->GetCount(m_kind) > 0; }

int CConfigureDbAgentsDialog::FocusedMonitoredLine() const {
  // Any value outside the list's range, including the -1 from an empty list, becomes -1, which
  // every caller treats as "nothing to act on".
  int line = m_monitoredList.GetCurSel();
  return line >= 0 && line < m_monitoredList.GetCount() ? line : -1;
}

BOOL CConfigureDbAgentsDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Remove is enabled by whether records of this kind exist, not by whether anything is monitored
  // yet.
  m_removeButton.EnableWindow(HasServersOfKind());
  if (m_servers)
    for (int i = 0; i < m_servers->GetCount(m_kind); ++i) {
      CDbServerRecord* record = m_servers->GetAt(i, m_kind);
      // The list is sorted, so the returned line can differ from i; the item data is set on that
      // returned line.
      int line = m_availableList.AddString(record->GetServerName());
      m_availableList.SetItemData(line, reinterpret_cast<DWORD_PTR>(record));
    }
  return TRUE;
}

void CConfigureDbAgentsDialog::OnAdd() {
  CDbServerPropertiesDialog props(this);
  int line = m_availableList.GetCurSel();
  // No selection or no config means nothing happens.
  if (line < 0 || !m_config) return;
  auto* record = reinterpret_cast<CDbServerRecord*>(m_availableList.GetItemData(line));
  // A server already monitored with the same record fields opens no dialog.
  if (!record || m_config->FindMonitored(*record, m_kind)) return;

  // The entry joins the config and the monitored list before the dialog opens. On cancel,
  // RemoveMonitored deletes it again.
  auto* entry = new CMonitoredServer;
  entry->InitFromRecord(*record);
  m_config->AddMonitored(entry, m_kind);
  int added = m_monitoredList.AddString(entry->GetName());
  m_monitoredList.SetItemData(added, reinterpret_cast<DWORD_PTR>(entry));

  // Login and password are left empty here, so the properties dialog fills both with the default
  // login.
  props.m_serverName = entry->GetName();
  props.m_errorLog = entry->GetErrorLog();
  props.m_home = entry->GetHome();
  props.m_version = entry->GetVersion();
  INT_PTR result = props.DoModal();
  if (result == IDOK) {
    entry->SetName(props.m_serverName);
    entry->SetErrorLog(props.m_errorLog);
    entry->SetHome(props.m_home);
    entry->SetVersion(props.m_version);
    entry->SetLogin(props.m_login);
    entry->SetPassword(props.m_password);
    // The line shows the name the entry is written under.
    m_monitoredList.DeleteString(UINT(added));
    added = m_monitoredList.AddString(entry->GetName());
    m_monitoredList.SetItemData(added, reinterpret_cast<DWORD_PTR>(entry));
    m_availableList.DeleteString(UINT(line));
  } else if (result == IDCANCEL) {
    // RemoveMonitored deletes the entry, so the list line is removed right after and the pointer
    // is not used again.
    m_config->RemoveMonitored(entry, m_kind);
    m_monitoredList.DeleteString(UINT(added));
    m_removeButton.EnableWindow(FALSE);
    m_editButton.EnableWindow(FALSE);
    m_addButton.EnableWindow(TRUE);
  }
  SetFocus();
}

void CConfigureDbAgentsDialog::OnRemove() {
  // Acts on the focused line of the multi-select monitored list.
  int line = FocusedMonitoredLine();
  if (line < 0 || !m_config) return;
  auto* entry = reinterpret_cast<CMonitoredServer*>(m_monitoredList.GetItemData(line));
  if (!entry) return;
  if (m_servers)
    if (CDbServerRecord* record = m_servers->FindByName(entry->GetKind(), entry->GetName())) {
      int back = m_availableList.AddString(record->GetServerName());
      m_availableList.SetItemData(back, reinterpret_cast<DWORD_PTR>(record));
    }
  m_config->RemoveMonitored(entry, m_kind);
  m_monitoredList.DeleteString(UINT(line));
}

void CConfigureDbAgentsDialog::OnNew() {
  CDbServerPropertiesDialog props(this);
  // Only the name is preset. Login and password take the default in the properties dialog when
  // they are left empty.
  props.m_serverName = kNewServerName;
  if (props.DoModal() == IDCANCEL || !m_config) return;
  // The entry keeps CMonitoredServer's default kind, kMonitoredNewKind, but is filed under this
  // dialog's kind slot.
  auto* entry = new CMonitoredServer;
  entry->SetName(props.m_serverName);
  entry->SetErrorLog(props.m_errorLog);
  entry->SetHome(props.m_home);
  entry->SetVersion(props.m_version);
  entry->SetLogin(props.m_login);
  entry->SetPassword(props.m_password);
  m_config->AddMonitored(entry, m_kind);
  int line = m_monitoredList.AddString(entry->GetName());
  m_monitoredList.SetItemData(line, reinterpret_cast<DWORD_PTR>(entry));
}

void CConfigureDbAgentsDialog::OnEdit() {
  CDbServerPropertiesDialog props(this);
  int line = FocusedMonitoredLine();
  if (line < 0) return;
  auto* entry = reinterpret_cast<CMonitoredServer*>(m_monitoredList.GetItemData(line));
  if (!entry) return;
  props.m_serverName = entry->GetName();
  props.m_errorLog = entry->GetErrorLog();
  props.m_home = entry->GetHome();
  props.m_version = entry->GetVersion();
  props.m_login = entry->GetLogin();
  // A stored password that does not unscramble is shown empty; it stays unless one is typed.
  const char* clear = UnscramblePassword(entry->GetPassword(), static_cast<const char*>(entry->GetLogin()),
                                         static_cast<const char*>(entry->GetName()), nullptr);
  // A null result counts as readable. Only a result starting with the error prefix marks the
  // stored password as unreadable.
  bool readable = !clear || std::string_view(clear).rfind(kUnscrambleErrorPrefix, 0) != 0;
  props.m_password = readable ? clear : "";
  // For an unreadable password, an empty field on OK leaves m_password empty, and the check below
  // then keeps the stored text. A readable password comes back rescrambled under the possibly new
  // name and login.
  props.m_keepStoredPassword = !readable;
  // Taken before the dialog, because the entry is renamed before the comparison below.
  CString keptName = entry->GetName();
  if (props.DoModal() == IDOK) {
    entry->SetName(props.m_serverName);
    entry->SetErrorLog(props.m_errorLog);
    entry->SetHome(props.m_home);
    entry->SetVersion(props.m_version);
    entry->SetLogin(props.m_login);
    if (!props.m_password.IsEmpty()) entry->SetPassword(props.m_password);
    // Only a rename re-sorts the line; otherwise the line and its item data stay as they are.
    if (props.m_serverName != keptName) {
      m_monitoredList.DeleteString(UINT(line));
      int renamed = m_monitoredList.AddString(entry->GetName());
      m_monitoredList.SetItemData(renamed, reinterpret_cast<DWORD_PTR>(entry));
    }
  }
  SetFocus();
}

void CConfigureDbAgentsDialog::OnAvailableFocus() {
  // While the available list has focus, only Add can apply, and only when records of the kind
  // exist.
  m_removeButton.EnableWindow(FALSE);
  m_editButton.EnableWindow(FALSE);
  if (HasServersOfKind()) m_addButton.EnableWindow(TRUE);
}

void CConfigureDbAgentsDialog::OnMonitoredFocus() {
  // Remove and Edit need records of the kind, so with an empty server list only New can add
  // entries.
  m_addButton.EnableWindow(FALSE);
  if (HasServersOfKind()) {
    m_removeButton.EnableWindow(TRUE);
    m_editButton.EnableWindow(TRUE);
  }
}
