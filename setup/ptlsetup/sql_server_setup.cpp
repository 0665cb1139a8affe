/*
 * Creates and removes the portal's SQL Server pieces on top of CDataSourceSetup: an ODBC system
 * data source for the local server, then a database, a login, and that login's user and roles in
 * the database. CreateSqlServerDatabase comes first. It resets the names from settings and makes
 * sure the data source exists. BuildSqlServerStatements then runs CreationStatements over the base
 * class's administrator connection and disconnects. The login's password is quoted into a
 * statement, and LoggedStatement masks it before the base class logs that statement.
 * RemoveDataSource undoes the work in reverse: database, then login, then data source.
 */
#include "setup/ptlsetup/sql_server_setup.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "framework/afxwin.h"
#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "setup/dsframe/data_source_dialogs.h"
#include "setup/vrdsetup/internal/odbc_calls.h"

namespace {

constexpr const char* kDriver = "SQL Server";
constexpr const char* kPortalName = "vpqs";
// Portal login password used when the "PortalPassword" setup setting is absent.
constexpr const char* kBuiltInLoginPassword = "zurf";
constexpr const char* kServerKey = "SOFTWARE\\Microsoft\\Microsoft SQL Server";
// Native error that RemoveDataSource takes to mean the database is already gone.
constexpr int32_t kDatabaseMissing = 3701;
// Replaces the login password in logged statements.
constexpr const char* kMasked = "********";

// A text inside single quotes of a statement: a quote is doubled.
std::string Quoted(const CString& text) {
  // Copies each character and doubles each single quote, so "it's" becomes "it''s" and cannot end
  // the quoted text early.
  std::string out;
  for (char c : text.str()) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

}  // namespace

// Uses the portal log texts: one newline after statement and success lines, and error lines
// written unwrapped.
CSqlServerSetup::CSqlServerSetup(BOOL logging, CDataSourceLog* log) : CDataSourceSetup(logging, log, kPortalTexts) {
  SetDefaultNames();
}

// CreateSqlServerDatabase calls this first, so an administrator password from an earlier run is
// cleared unless one is passed in again.
void CSqlServerSetup::SetDefaultNames() {
  m_strDataSourceName = kPortalName;
  m_strDatabaseName = kPortalName;
  m_strUserId = SetupSetting("PortalLogin", kPortalName);
  m_strUserPassword = SetupSetting("PortalPassword", kBuiltInLoginPassword);
  m_strAdminUserId = SetupSetting("AdminUserId", "sa");
  m_strAdminPassword.Empty();
}

// Leaves buffer empty unless the text fits with its code. " (0x", up to eight hex digits, ")" and
// the terminator need 14 bytes more than the text, so a 10-byte buffer always stays "".
char* CSqlServerSetup::GetLastErrorText(char* buffer, DWORD size) {
  DWORD code = GetLastError();
  std::string text = platform::ErrorText(code);
  if (buffer && size) buffer[0] = 0;
  if (!text.empty() && size >= text.size() + 14) std::snprintf(buffer, size, "%s (0x%x)", text.c_str(), unsigned(code));
  return buffer;
}

// Falls back to "(local)" when the key or the InstalledInstances value cannot be read.
CString CSqlServerSetup::ServerName() {
  platform::RegKey key;
  std::vector<BYTE> data;
  if (key.Open(HKEY_LOCAL_MACHINE, kServerKey, KEY_QUERY_VALUE) != ERROR_SUCCESS ||
      key.QueryValue("InstalledInstances", data) != ERROR_SUCCESS)
    return "(local)";
  // The value is a list of NUL-separated names; only the first one counts, cut again at a space,
  // so "PORTAL TWO" gives PORTAL.
  std::string first(data.begin(), data.end());
  first = first.substr(0, first.find('\0'));
  first = first.substr(0, first.find(' '));
  // The default instance name in any letter case means the unnamed local server.
  if (platform::EqualsNoCase(first, "MSSQLServer")) return "(local)";
  // The zero-filled buffer and the size minus one keep the host name terminated.
  char host[261] = {};
  gethostname(host, sizeof host - 1);
  return CString(std::string(host) + "\\" + first);
}

// Connects to nothing itself; it only checks the driver and ensures the data source exists. Empty
// arguments keep the defaults.
BOOL CSqlServerSetup::CreateSqlServerDatabase(const CString& dataSource, const CString& adminUser,
                                              const CString& adminPassword) {
  CWaitCursor wait;
  m_bConnected = FALSE;
  SetDefaultNames();
  if (!dataSource.IsEmpty()) m_strDataSourceName = dataSource;
  if (!adminUser.IsEmpty()) m_strAdminUserId = adminUser;
  if (!adminPassword.IsEmpty()) m_strAdminPassword = adminPassword;

  std::string driver;
  // The driver must be registered and must name a driver library; each case logs its own error and
  // returns FALSE.
  if (!DriverRegistered(kDriver, &driver)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    char error[255];
    WriteLog("RegOpenKey failed for key SQL Server - %s \n", GetLastErrorText(error, sizeof error));
    WriteText("Please make sure SQL Server is installed on this machine.\n");
    WriteText("\nProcess terminated.");
    return FALSE;
  }
  if (driver.empty()) {
    WriteLog("ERROR: %s.\n\n", "No ODBC driver for SQL Server available");
    return FALSE;
  }

  const char* dsn = m_strDataSourceName.GetString();
  WriteLog("Attempting to locate data source %s:\n", dsn);
  // An existing data source is reused as it is, with no check of its server.
  if (DataSourceExists(m_strDataSourceName)) {
    WriteLog("Data source (%s) already exists.\n\n", dsn);
    return TRUE;
  }
  WriteLog("Attempting to create data source %s.\n", dsn);
  CString server = ServerName();
  WriteText("Connecting to server: " + server.str());
  std::string attributes;
  // The attribute list is key=value items, each ended by a NUL, with one more NUL after the last.
  for (const std::string& item : {"DSN=" + m_strDataSourceName.str(), "Server=" + server.str(),
                                  std::string("Description=VarnixNet Portal Server")})
    attributes += item + '\0';
  attributes += '\0';
  if (odbc_calls::AddSystemDataSource(kDriver, attributes)) {
    WriteLog("Created data source (%s).\n\n", dsn);
    return TRUE;
  }
  std::string text =
      "Unable to create ODBC data source: " + m_strDataSourceName.str() + " - " + InstallerError() + " - \n\n";
  WriteLog("ERROR: %s.\n\n", text.c_str());
  WriteText("\nProcess terminated.");
  return FALSE;
}

// The database name and login go in unquoted, which is why BuildSqlServerStatements first checks
// both as plain names. The order matters: the login exists before "use" switches to the new
// database, where the user is added, gets its roles, and becomes the login's default database.
std::vector<CString> CSqlServerSetup::CreationStatements() const {
  std::string d = m_strDatabaseName.str(), l = Quoted(m_strUserId), p = Quoted(m_strUserPassword);
  return {CString("create database " + d),
          CString("sp_addlogin '" + l + "', '" + p + "'"),
          CString("use " + d),
          CString("sp_adduser '" + l + "'"),
          CString("sp_addrolemember 'db_datareader', '" + l + "'"),
          CString("sp_addrolemember 'db_datawriter', '" + l + "'"),
          CString("sp_addrolemember 'db_owner', '" + l + "'"),
          CString("sp_defaultdb '" + l + "', '" + d + "'")};
}

// Only an sp_addlogin statement is changed. The last "', '<quoted password>'" is cut off and
// replaced with the mask, so "sp_addlogin 'vpqs', 'it''s'" logs as "sp_addlogin 'vpqs',
// '********'".
std::string CSqlServerSetup::LoggedStatement(const CString& statement) const {
  std::string text = statement.str();
  std::string secret = "', '" + Quoted(m_strUserPassword) + "'";
  if (text.rfind("sp_addlogin '", 0) == 0) {
    size_t at = text.rfind(secret);
    if (at != std::string::npos) text = text.substr(0, at) + "', '" + kMasked + "'";
  }
  return text;
}

BOOL CSqlServerSetup::BuildSqlServerStatements() {
  // The login's name goes into the statements as it is: only a plain one is taken.
  if (!IsPlainIdentifier(m_strUserId) || !IsPlainIdentifier(m_strDatabaseName)) {
    WriteLog("ERROR: %s.\n\n", "The portal login and database must be plain names (letters, digits and _)");
    m_bAllSucceeded = FALSE;
    return FALSE;
  }
  // RunSqlStatements stops at the first failing statement. The disconnect follows either way.
  m_bAllSucceeded = RunSqlStatements(CreationStatements());
  DisconnectDataSource();
  return m_bAllSucceeded;
}

// Does nothing unless connected. The connection handle is freed before its environment, and both
// handles are cleared so a later connect allocates new ones.
void CSqlServerSetup::DisconnectDataSource() {
  if (!m_bConnected) return;
  using namespace odbc_calls;
  ReportOdbcError("SQLDisconnect", Disconnect(m_hDbc), kHandleDbc, m_hDbc);
  ReportOdbcError("SQLFreeHandle DBC", FreeHandle(kHandleDbc, m_hDbc), kHandleDbc, nullptr);
  m_hDbc = nullptr;
  ReportOdbcError("SQLFreeHandle ENV", FreeHandle(kHandleEnv, m_hEnv), kHandleEnv, nullptr);
  m_hEnv = nullptr;
  m_bConnected = FALSE;
}

// Cancelling the dialog, which starts with the "AdminUserId" setting, removes nothing.
void RemoveDataSource(CSqlServerSetup& setup) {
  CUserPasswordDialog ask;
  ask.m_strUserId = SetupSetting("AdminUserId", "sa");
  if (ask.DoModal() != IDOK) return;
  CWaitCursor wait;
  // Only the data source and administrator credentials change; the portal login keeps the name
  // SetDefaultNames gave it.
  setup.SetConnectionNames(kPortalName, ask.m_strUserId, ask.m_strPassword);
  setup.WriteLog("Attempting to locate data source %s:\n", kPortalName);
  // A login the server refuses stops the removal: nothing is taken away in its name.
  if (!setup.ConnectDataSource()) return;
  std::string login = setup.m_strUserId.str();
  if (!IsPlainIdentifier(setup.m_strUserId)) return;
  // Each statement runs over the administrator connection; the database name is fixed rather than
  // taken from m_strDatabaseName.
  BOOL dropped = setup.RunSqlStatements({CString("drop database vpqs")});
  // A database that is gone already counts as dropped, so the login goes too.
  if (!dropped && setup.m_nNativeError == kDatabaseMissing) dropped = TRUE;
  // The login is dropped only after its database is dropped or found missing.
  if (dropped) setup.RunSqlStatements({CString("sp_droplogin '" + login + "'")});

  // The data source is removed even when the database or login steps failed, and only if it still
  // exists.
  if (!CDataSourceSetup::DataSourceExists(kPortalName)) return;
  if (odbc_calls::RemoveSystemDataSource(kPortalName)) {
    setup.WriteLog("Data source %s found and removed.\n\n", kPortalName);
  } else {
    std::string text =
        std::string("Unable to remove ODBC data source: ") + kPortalName + " - " + CDataSourceSetup::InstallerError() + " - ";
    setup.WriteLog("ERROR: %s.\n\n", text.c_str());
  }
}
