// vrdsetup: makes (or removes) the VRD database, data source and account of the messaging
// configuration product, in a batch, test, uninstall or dialog run.
#include "framework/afxwin.h"
#include "platform/library.h"
#include "setup/dsframe/data_source_command_line.h"
#include "setup/dsframe/data_source_dialog.h"
#include "setup/dsframe/data_source_dialogs.h"
#include "setup/dsframe/data_source_log.h"
#include "setup/vrdsetup/connection_string.h"
#include "setup/vrdsetup/data_source_setup.h"
#include "setup/vrdsetup/vrd_removal.h"

namespace {

constexpr const char* kDefaultDataSource = "RYTVAPLT";
constexpr const char* kCompleted = "YTVDataSource: Operation completed successfully.\n\n";
constexpr const char* kCompletedWithErrors = "YTVDataSource: Operation completed with errors.\n\n";

class CDataSourceApp : public CWinApp, public CDataSourceDialogHandler {
 public:
  // Defaults come from the settings and stored credentials before ParseCommandLine, so
  // command-line values override them. Passwords are resolved after parsing so that the
  // environment and "-" forms apply only when none was given.
  BOOL InitInstance() override {
    const DataSourceProgram& program = DataSourceProgram::Vrd();
    SelectDataSourceResources(program);
    CDataSourceCommandLineInfo info(program);
    info.m_strAdminUserId = SetupSetting("AdminUserId", program.adminUserId);
    LoadStoredCredentials(info.m_strDatabaseUserId, info.m_strDatabasePassword);
    ParseCommandLine(info);
    if (!info.m_bValid) return FALSE;
    info.m_strAdminPassword = PasswordArgument(info.m_strAdminPassword, "VRDSETUP_ADMIN_PASSWORD");
    info.m_strDatabasePassword = PasswordArgument(info.m_strDatabasePassword, "VRDSETUP_DATABASE_PASSWORD");
    if (info.m_strDataSourceName.IsEmpty()) info.m_strDataSourceName = kDefaultDataSource;

    CDataSourceLog log(info.m_bLogging);
    // If the log cannot be opened, the run ends before any change is made.
    if (!log.Open(info.m_strLogFile, "YTV_ODBC.log", info.m_bUninstall, info.m_bBatch)) return FALSE;
    Enable3dControls();
    CDataSourceSetup setup(info.m_bLogging, &log);
    // SetDefaultNames later reads this name when CreateVrdDatabase runs.
    setup.m_strFrameDataSource = info.m_strDataSourceName;
    // These pointers refer to locals of this method, so they are valid only until it returns. The
    // dialog's callbacks use them during DoModal.
    m_info = &info;
    m_log = &log;
    m_setup = &setup;

    // Uninstall takes precedence over test, test over batch, and the dialog runs otherwise. The
    // removal's result is not turned into an exit code, so the exit code stays 0.
    if (info.m_bUninstall) {
      RemoveDataSource(info.m_strDataSourceName, info.m_strAdminUserId, info.m_strAdminPassword,
                       info.m_strDatabaseUserId, setup);
    } else if (info.m_bTest) {
      // A test run also connects as the administrator, and either failure gives exit code 1.
      BOOL ok = setup.CreateVrdDatabase(info.m_strDataSourceName, info.m_strAdminUserId, info.m_strAdminPassword,
                                        info.m_strDatabaseUserId, info.m_strDatabasePassword) &&
                setup.ConnectDataSource(TRUE);
      m_nExitCode = ok ? 0 : 1;
    } else if (info.m_bBatch) {
      // The batch run goes through CreateDataSource, so it also stores the connection string,
      // unlike the test run.
      BOOL ok = CreateDataSource(info.m_strDataSourceName, info.m_strAdminUserId, info.m_strAdminPassword,
                                 info.m_strDatabaseUserId, info.m_strDatabasePassword);
      log.WriteLine(ok ? kCompleted : kCompletedWithErrors);
      // A batch run that completed with errors says so to its caller.
      m_nExitCode = ok ? 0 : 1;
    } else {
      CDataSourceDialog dlg(program, *this);
      dlg.m_strDataSourceName = info.m_strDataSourceName;
      dlg.m_strAdminUserId = info.m_strAdminUserId;
      dlg.m_strAdminPassword = info.m_strAdminPassword;
      dlg.m_strDatabaseUserId = info.m_strDatabaseUserId;
      dlg.m_strDatabasePassword = info.m_strDatabasePassword;
      // The confirmation field is prefilled with the same password so that the two fields match
      // from the start.
      dlg.m_strDatabasePassword2 = info.m_strDatabasePassword;
      m_pMainWnd = &dlg;
      dlg.DoModal();
      m_pMainWnd = nullptr;
    }
    log.Close();
    // Returning FALSE ends the program without a message loop, and ExitInstance then returns
    // m_nExitCode.
    return FALSE;
  }

  int ExitInstance() override {
    CWinApp::ExitInstance();
    return m_nExitCode;
  }

  // The entered values are written back to the command-line info first. If the database cannot be
  // created, nothing is stored. A failed connection-string store or marker deletion still gives
  // FALSE after the objects exist.
  BOOL CreateDataSource(const CString& dataSource, const CString& adminUser, const CString& adminPassword,
                        const CString& userId, const CString& userPassword) override {
    m_info->m_strDataSourceName = dataSource;
    m_info->m_strAdminUserId = adminUser;
    m_info->m_strAdminPassword = adminPassword;
    m_info->m_strDatabaseUserId = userId;
    m_info->m_strDatabasePassword = userPassword;
    if (!m_setup->CreateVrdDatabase(dataSource, adminUser, adminPassword, userId, userPassword)) return FALSE;
    BOOL ok = StoreConnectionString(userId, userPassword, *m_log);
    // Markers are deleted only when m_bObjectsCreated is set. The path passed is that of the
    // running program's module.
    if (m_setup->m_bObjectsCreated && !DeleteMigrateMarkers(CString(platform::ModuleFileName(nullptr)), m_log))
      ok = FALSE;
    return ok;
  }
  void ResetToInternalStore() override { ResetConnectionString(*m_log); }
  CDataSourceLog& Log() override { return *m_log; }

 private:
  int m_nExitCode = 0;
  CDataSourceCommandLineInfo* m_info = nullptr;
  CDataSourceLog* m_log = nullptr;
  CDataSourceSetup* m_setup = nullptr;
} theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
