// ptlsetup: makes (or removes) the portal server's database, data source and login on the
// local SQL Server, and tests its default administrator login.
#include "framework/afxwin.h"
#include "platform/library.h"
#include "setup/dsframe/data_source_command_line.h"
#include "setup/dsframe/data_source_dialog.h"
#include "setup/dsframe/data_source_dialogs.h"
#include "setup/dsframe/data_source_log.h"
#include "setup/ptlsetup/sql_server_setup.h"

namespace {

// InitInstance does all the work and returns FALSE, so no message loop runs. ExitInstance then
// hands back m_nExitCode as the process status. The object is also the dialog's handler, so
// CreateDataSource serves both batch mode and the dialog.
class CDataSourceApp : public CWinApp, public CDataSourceDialogHandler {
 public:
  BOOL InitInstance() override {
    const DataSourceProgram& program = DataSourceProgram::Portal();
    SelectDataSourceResources(program);
    CDataSourceCommandLineInfo info(program);
    // The default administrator is filled in before parsing, so a user given on the command line
    // replaces it.
    info.m_strAdminUserId = SetupSetting("AdminUserId", program.adminUserId);
    ParseCommandLine(info);
    // An invalid command line returns before any log is opened.
    if (!info.m_bValid) return FALSE;
    info.m_strAdminPassword = PasswordArgument(info.m_strAdminPassword, "PTLSETUP_ADMIN_PASSWORD");
    m_bBatch = info.m_bBatch;
    m_bLogging = info.m_bLogging;

    CDataSourceLog log(info.m_bLogging);
    if (!log.Open(info.m_strLogFile, "VPQS_ODBC.log", info.m_bUninstall, info.m_bBatch)) return FALSE;
    Enable3dControls();
    // Points at a local object. CreateDataSource and Log may only use it while InitInstance is
    // still running, for example during DoModal.
    m_log = &log;
    {
      CSqlServerSetup setup(info.m_bLogging, &log);
      if (info.m_bUninstall) {
        RemoveDataSource(setup);
      } else if (info.m_bTest) {
        // Test mode: if creating the database fails, the connection attempt is skipped because of
        // the short-circuit, and the exit code is 1.
        BOOL ok = setup.CreateSqlServerDatabase(info.m_strDataSourceName, info.m_strAdminUserId,
                                                info.m_strAdminPassword) &&
                  setup.ConnectDataSource();
        m_nExitCode = ok ? 0 : 1;
      } else {
        CWaitCursor wait;
        if (info.m_bBatch) {
          BOOL ok = CreateDataSource(info.m_strDataSourceName, info.m_strAdminUserId, info.m_strAdminPassword, "", "");
          log.WriteLine(ok ? "ptlsetup: Operation completed successfully.\n"
                           : "ptlsetup: Operation completed with errors.\n");
          m_nExitCode = ok ? 0 : 1;
        } else {
          CDataSourceDialog dlg(program, *this);
          dlg.m_strAdminUserId = info.m_strAdminUserId;
          dlg.m_strAdminPassword = info.m_strAdminPassword;
          m_pMainWnd = &dlg;
          dlg.DoModal();
          m_pMainWnd = nullptr;
        }
      }
    }
    log.Close();
    return FALSE;
  }

  int ExitInstance() override {
    CWinApp::ExitInstance();
    return m_nExitCode;
  }

  BOOL CreateDataSource(const CString& dataSource, const CString& adminUser, const CString& adminPassword,
                        const CString&, const CString&) override {
    CSqlServerSetup setup(m_bLogging, m_log);
    // Empty arguments fall back to "vpqs" and "sa". Building the statements runs only after the
    // database step succeeds.
    BOOL ok = setup.CreateSqlServerDatabase(dataSource.IsEmpty() ? CString("vpqs") : dataSource,
                                            adminUser.IsEmpty() ? CString("sa") : adminUser, adminPassword) &&
              setup.BuildSqlServerStatements();
    // Once objects were created, failing to delete the migrate markers beside this program turns
    // success into failure.
    if (setup.m_bObjectsCreated && !DeleteMigrateMarkers(CString(platform::ModuleFileName(nullptr)), m_log))
      ok = FALSE;
    return ok;
  }
  CDataSourceLog& Log() override { return *m_log; }

 private:
  int m_nExitCode = 0;
  BOOL m_bBatch = FALSE;
  BOOL m_bLogging = TRUE;
  CDataSourceLog* m_log = nullptr;
} theApp;

}  // namespace

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }
