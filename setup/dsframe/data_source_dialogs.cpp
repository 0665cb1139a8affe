/*
 * Defines the dialog templates of both set-up programs and registers them at static initialisation
 * under the module names "vrdsetup" and "ptlsetup". SelectDataSourceResources then chooses between
 * them by program name. Both modules share the result list and user-password layouts from
 * Templates, with their own texts, plus their own form of the parameter dialog. CResultListDialog
 * fills its list with the lines of a file. CUserPasswordDialog refuses an empty user id.
 * ShowResultList ties these to the run log: it closes the log, copies it to a temporary file,
 * shows the copy, deletes it and reopens the log.
 */
#include "setup/dsframe/data_source_dialogs.h"

#include <vector>

#include "framework/resources.h"
#include "platform/file.h"
#include "setup/dsframe/data_source_dialog.h"
#include "setup/dsframe/data_source_log.h"

namespace {

constexpr int kStatusColumnWidth = 1000;

// Builds the result list (136) and user-password (141) templates from one layout. A null warning
// leaves the warning text out, as for ptlsetup.
std::vector<vx::DialogTemplate> Templates(const char* resultText, const char* removalText, const char* warning) {
  std::vector<vx::ControlTemplate> removal = {
      {vx::Ctl::Static, IDC_STATIC, removalText},
      {vx::Ctl::Static, IDC_STATIC, "Admin User ID:"},
      {vx::Ctl::Edit, int(IDC_USER_ID)},
      {vx::Ctl::Static, IDC_STATIC, "Admin Password:"},
      {vx::Ctl::Edit, int(IDC_PASSWORD), "", ES_PASSWORD}};
  // The warning goes between the password edit and the buttons.
  if (warning) removal.push_back({vx::Ctl::Static, IDC_STATIC, warning});
  removal.push_back({vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON});
  removal.push_back({vx::Ctl::PushButton, IDCANCEL, "Cancel"});
  return {{CResultListDialog::IDD, "Error", {
               {vx::Ctl::Icon, IDC_STATIC, "128"},
               {vx::Ctl::Static, IDC_STATIC, resultText},
               {vx::Ctl::Static, IDC_STATIC, "Please see below for details:"},
               {vx::Ctl::ListCtrl, int(IDC_RESULT_LIST), "", LVS_REPORT},
               {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON}}},
          {CUserPasswordDialog::IDD, "Enter User ID and Password", removal}};
}

vx::DialogTemplate VrdParameters() {
  return {CDataSourceDialog::IDD, "WZQ Configurator Data Source Parameters ", {
              {vx::Ctl::Icon, IDC_STATIC, "128"},
              {vx::Ctl::GroupBox, IDC_STATIC, "Database Type", 0, 2},
              {vx::Ctl::RadioButton, int(IDC_TYPE_INTERNAL), "Internal"},
              {vx::Ctl::RadioButton, int(IDC_TYPE_ODBC), "ODBC (VRD LXB)"},
              {vx::Ctl::Static, IDC_STATIC, "Data source name:"},
              {vx::Ctl::Edit, int(IDC_DATA_SOURCE_NAME), "", ES_READONLY},
              {vx::Ctl::Static, IDC_STATIC,
               "Please enter your Database Administrator ID (up to 8 characters) and password below:"},
              {vx::Ctl::Static, IDC_STATIC, "Admin User ID:"},
              {vx::Ctl::Edit, int(IDC_ADMIN_USER_ID)},
              {vx::Ctl::Static, IDC_STATIC, "Admin Password:"},
              {vx::Ctl::Edit, int(IDC_ADMIN_PASSWORD), "", ES_PASSWORD},
              {vx::Ctl::Static, IDC_STATIC,
               "Please accept the defaults below or enter your own WZQ Configurator Database User ID (up to 8 "
               "characters) and password:"},
              {vx::Ctl::Static, IDC_STATIC, "Database User ID:"},
              {vx::Ctl::Edit, int(IDC_DATABASE_USER_ID)},
              {vx::Ctl::Static, IDC_STATIC, "Database Password:"},
              {vx::Ctl::Edit, int(IDC_DATABASE_PASSWORD), "", ES_PASSWORD},
              {vx::Ctl::Static, IDC_STATIC, "Reenter Password:"},
              {vx::Ctl::Edit, int(IDC_DATABASE_PASSWORD2), "", ES_PASSWORD},
              {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
              {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}};
}

vx::DialogTemplate PortalParameters() {
  return {CDataSourceDialog::IDD, "VPQS Data Source Config Parameters", {
              {vx::Ctl::Icon, IDC_STATIC, "128"},
              {vx::Ctl::Static, IDC_STATIC, "Data source name:"},
              {vx::Ctl::Edit, int(IDC_DATA_SOURCE_NAME), "", ES_READONLY},
              {vx::Ctl::Static, IDC_STATIC, "Please enter your Database Administrator ID and password below:"},
              {vx::Ctl::Static, IDC_STATIC, "Admin User ID:"},
              {vx::Ctl::Edit, int(IDC_ADMIN_USER_ID)},
              {vx::Ctl::Static, IDC_STATIC, "Admin Password:"},
              {vx::Ctl::Edit, int(IDC_ADMIN_PASSWORD), "", ES_PASSWORD},
              {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
              {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}};
}

// Takes the list by value and appends, so one call builds a module's full template list.
std::vector<vx::DialogTemplate> With(std::vector<vx::DialogTemplate> list, vx::DialogTemplate extra) {
  list.push_back(std::move(extra));
  return list;
}

// Each registrar runs at static initialisation, so both modules exist before either program
// selects one.
const vx::ResourceRegistrar kVrdResources(
    "vrdsetup", {{1, "Please enter the admin user id."}},
    With(Templates("WZQ Configurator installation encountered errors.",
              "An uninstall of the WZQ Configurator database will be attempted.  Please enter your VRD Administrator "
              "User ID and Password.",
              "WARNING: This will delete the WZQ Database and all of its contents.  Press OK to proceed, or Cancel not "
              "to delete the database."), VrdParameters()));
const vx::ResourceRegistrar kPortalResources(
    "ptlsetup", {{1, "Please enter the admin user id."}},
    With(Templates("VPQS configuration encountered errors.",
              "An uninstall of the VPQS database will be attempted.  Please enter your VPQS User ID and Password.",
              nullptr), PortalParameters()));

}  // namespace

// program.name equals a registrar's module name, so this decides which templates the next DoModal
// finds.
void SelectDataSourceResources(const DataSourceProgram& program) { vx::SetResourceModule(program.name); }

CResultListDialog::CResultListDialog(const CString& file, CWnd* parent) : CDialog(IDD, parent), m_strFile(file) {}

void CResultListDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_RESULT_LIST, m_list);
}

BOOL CResultListDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The single wide column must exist before InsertItem adds rows to it.
  m_list.InsertColumn(0, "Status", LVCFMT_LEFT, kStatusColumnWidth);
  if (!m_strFile.IsEmpty()) {
    // A file that cannot be read leaves the list as far as it got.
    std::vector<std::string> lines;
    // Lines split on CRLF and an empty line is kept as an empty row. A missing file gives no lines
    // and no message.
    platform::ReadTextLines(m_strFile.str(), lines);
    // Each line is appended at the current end, which keeps the file's order.
    for (const std::string& line : lines) m_list.InsertItem(m_list.GetItemCount(), line.c_str());
  }
  // Scrolls to the last line, which after a run is the outcome line.
  if (m_list.GetItemCount() > 0) m_list.EnsureVisible(m_list.GetItemCount() - 1, FALSE);
  return TRUE;
}

CUserPasswordDialog::CUserPasswordDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CUserPasswordDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_USER_ID, m_strUserId);
  DDX_Text(pDX, IDC_PASSWORD, m_strPassword);
}

void CUserPasswordDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  // An empty user id keeps the dialog open with the focus on that edit. The password may stay
  // empty.
  if (m_strUserId.IsEmpty()) {
    MessageBox("Please enter the admin user id.", nullptr, MB_ICONEXCLAMATION);
    if (CWnd* edit = GetDlgItem(IDC_USER_ID)) edit->SetFocus();
    return;
  }
  EndDialog(IDOK);
}

void ShowResultList(CDataSourceLog& log, CWnd* parent) {
  // Without logging there is no file to show.
  if (!log.IsLogging()) return;
  // Closes first so that every line written so far is in the file being copied.
  log.Close();
  std::string copy;
  std::string temp = platform::GetTempPath();
  // Needs a temporary directory and a nonzero result from GetTempFileName. Otherwise nothing is
  // shown and the log is just reopened.
  if (!temp.empty() && platform::GetTempFileName(temp, "dsl", 0, copy) != 0) {
    if (platform::CopyFile(log.Path().str(), copy, false) == ERROR_SUCCESS) {
      CResultListDialog list(CString(copy), parent);
      list.DoModal();
    }
    // Deleted whether or not the copy succeeded, so no temporary file is left behind.
    platform::DeleteFile(copy);
  }
  // Reopened on every path, so later WriteLine calls add to the same file after the earlier lines.
  log.Reopen();
}
