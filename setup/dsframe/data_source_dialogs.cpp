#include "setup/dsframe/data_source_dialogs.h"

#include <vector>

#include "framework/resources.h"
#include "platform/file.h"
#include "setup/dsframe/data_source_log.h"

namespace {

constexpr int kStatusColumnWidth = 1000;

std::vector<vx::DialogTemplate> Templates(const char* resultText, const char* removalText, const char* warning) {
  std::vector<vx::ControlTemplate> removal = {
      {vx::Ctl::Static, IDC_STATIC, removalText},
      {vx::Ctl::Static, IDC_STATIC, "Admin User ID:"},
      {vx::Ctl::Edit, int(IDC_USER_ID)},
      {vx::Ctl::Static, IDC_STATIC, "Admin Password:"},
      {vx::Ctl::Edit, int(IDC_PASSWORD), "", ES_PASSWORD}};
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

const vx::ResourceRegistrar kVrdResources(
    "vrdsetup", {{1, "Please enter the admin user id."}},
    Templates("WZQ Configurator installation encountered errors.",
              "An uninstall of the WZQ Configurator database will be attempted.  Please enter your VRD Administrator "
              "User ID and Password.",
              "WARNING: This will delete the WZQ Database and all of its contents.  Press OK to proceed, or Cancel not "
              "to delete the database."));
const vx::ResourceRegistrar kPortalResources(
    "ptlsetup", {{1, "Please enter the admin user id."}},
    Templates("VPQS configuration encountered errors.",
              "An uninstall of the VPQS database will be attempted.  Please enter your VPQS User ID and Password.",
              nullptr));

}  // namespace

void SelectDataSourceResources(const DataSourceProgram& program) { vx::SetResourceModule(program.name); }

CResultListDialog::CResultListDialog(const CString& file, CWnd* parent) : CDialog(IDD, parent), m_strFile(file) {}

void CResultListDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_RESULT_LIST, m_list);
}

BOOL CResultListDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_list.InsertColumn(0, "Status", LVCFMT_LEFT, kStatusColumnWidth);
  if (!m_strFile.IsEmpty()) {
    // A file that cannot be read leaves the list as far as it got.
    std::vector<std::string> lines;
    platform::ReadTextLines(m_strFile.str(), lines);
    for (const std::string& line : lines) m_list.InsertItem(m_list.GetItemCount(), line.c_str());
  }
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
  if (m_strUserId.IsEmpty()) {
    MessageBox("Please enter the admin user id.", nullptr, MB_ICONEXCLAMATION);
    if (CWnd* edit = GetDlgItem(IDC_USER_ID)) edit->SetFocus();
    return;
  }
  EndDialog(IDOK);
}

void ShowResultList(CDataSourceLog& log, CWnd* parent) {
  if (!log.IsLogging()) return;
  log.Close();
  std::string copy;
  std::string temp = platform::GetTempPath();
  if (!temp.empty() && platform::GetTempFileName(temp, "dsl", 0, copy) != 0) {
    if (platform::CopyFile(log.Path().str(), copy, false) == ERROR_SUCCESS) {
      CResultListDialog list(CString(copy), parent);
      list.DoModal();
    }
    platform::DeleteFile(copy);
  }
  log.Reopen();
}
