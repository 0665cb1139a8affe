// The working engine of the data-source set-up programs: the ODBC connection, the
// statements run through it and their diagnostics, all written to the run's log.
//
//   CDataSourceSetup setup(TRUE, &log, CDataSourceSetup::kVrdTexts);
//   setup.SetConnectionNames("RYTVAPLT", "wglgsyur", password);
//   setup.RunSqlStatements({"GRANT CONNECT ON DATABASE TO USER wzq"});
//
// vrdsetup adds the VRD database creation (CreateVrdDatabase); ptlsetup's engine
// (setup/ptlsetup) derives from this class. Lines longer than the line buffer are cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/afx.h"
#include "setup/dsframe/data_source_log.h"

class CDataSourceSetup {
 public:
  // What differs between the programs' statement and diagnostic lines.
  struct Texts {
    const char* statementLine;  // "  Statement = <%s> \n\n"
    const char* successLine;    // "%s rc=%d: SQL_SUCCESS \n\n"
    bool wrapError;             // the error text goes out as "%s.\n\n"
    size_t messageSize;         // the diagnostic message buffer
  };
  static const Texts kVrdTexts;
  static const Texts kPortalTexts;

  static constexpr size_t kLineBuffer = 512;

  CDataSourceSetup(BOOL logging, CDataSourceLog* log, const Texts& texts = kVrdTexts);
  virtual ~CDataSourceSetup();

  void SetConnectionNames(const CString& dataSource, const CString& adminUser, const CString& adminPassword);
  // vrdsetup: the frame's data source name and the database "RYTVAPLT".
  void SetDefaultNames();

  BOOL CreateVrdDatabase(const CString& dataSource, const CString& adminUser, const CString& adminPassword,
                         const CString& userId, const CString& userPassword);
  BOOL ConnectDataSource(BOOL asAdministrator);
  BOOL RunSqlStatements(const std::vector<CString>& statements);
  BOOL ReportOdbcError(const char* label, int16_t rc, int16_t handleType, void* handle);
  static CString GetSystemErrorText(DWORD code);

  // Writes one formatted line (when logging), cut at the line buffer.
  void WriteLog(const char* format, ...);
  void WriteText(const std::string& text);

  // Whether a data source or a driver is registered in the driver manager's configuration
  // (the ODBC.INI and ODBCINST.INI keys of the registry); `driverLibrary` gets its Driver=.
  static bool DataSourceExists(const CString& name);
  static bool DriverRegistered(const CString& name, std::string* driverLibrary);
  // The installer's first error message.
  static std::string InstallerError();

  BOOL m_bObjectsCreated = FALSE;
  BOOL m_bConnected = FALSE;
  CString m_strDataSourceName;
  CString m_strDatabaseName;
  CString m_strUserId;
  CString m_strUserPassword;
  CString m_strAdminUserId;
  CString m_strAdminPassword;
  CString m_strSqlState;
  int32_t m_nNativeError = 0;
  std::string m_strMessage;
  // The frame's data source name, taken by SetDefaultNames.
  CString m_strFrameDataSource;

 protected:
  // The statement as the log shows it: passwords in it become "********".
  virtual std::string LoggedStatement(const CString& statement) const { return statement.str(); }

  void* m_hEnv = nullptr;
  void* m_hDbc = nullptr;
  BOOL m_bLogging;
  CDataSourceLog* m_pLog;
  const Texts& m_texts;
};

// A database user id that can stand in a statement as it is: letters, digits and "_",
// starting with a letter, up to 30 characters.
bool IsPlainIdentifier(const CString& name);

// The built-in logins and passwords are settings: a value per name under
// HKEY_LOCAL_MACHINE\SOFTWARE\Varnix\Setup\DataSource ("AdminUserId", "PortalLogin", "PortalPassword",
// "DatabaseUserId", "DatabasePassword"); absent, the
// built-in value holds.
constexpr const char* kSetupSettingsKey = "SOFTWARE\\Varnix\\Setup\\DataSource";
CString SetupSetting(const char* name, const char* builtIn);

// A password from the command line, or, when it was not given there, from the environment
// variable `variable`; the value "-" reads one line from standard input (so that it need
// not stand in the process list).
CString PasswordArgument(const CString& given, const char* variable);
