/*
 * Base for setting up an ODBC data source. It keeps names and credentials, the environment and
 * connection handles, a connected flag and the last diagnostics, and logs through an optional
 * CDataSourceLog with line formats taken from a Texts set. ConnectDataSource builds the handles
 * and connects. RunSqlStatements reuses that administrator connection and gives each statement its
 * own handle, and ReportOdbcError logs every step and records diagnostics. Subclasses supply their
 * own default names and may mask logged statements. Free helpers check plain identifiers, read
 * setup settings and resolve password arguments.
 */
#include "setup/vrdsetup/data_source_setup.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "platform/errors.h"
#include "setup/vrdsetup/internal/odbc_calls.h"
#include "platform/odbc_config.h"
#include "platform/registry.h"

#include <cstdlib>

// Blank line after statements and successes, errors wrapped with a final ".\n\n", and up to 1024
// message bytes; the portal set uses one newline, unwrapped errors and 512.
const CDataSourceSetup::Texts CDataSourceSetup::kVrdTexts = {"  Statement = <%s> \n\n", "%s rc=%d: SQL_SUCCESS \n\n",
                                                             true, 1024};
const CDataSourceSetup::Texts CDataSourceSetup::kPortalTexts = {"  Statement = <%s> \n", "%s rc=%d: SQL_SUCCESS \n",
                                                                false, 512};

CDataSourceSetup::CDataSourceSetup(BOOL logging, CDataSourceLog* log, const Texts& texts)
    : m_bLogging(logging), m_pLog(log), m_texts(texts) {
  // The static DataSourceExists and DriverRegistered make the same call, since they can run
  // without an object.
  platform::UseRootOdbcConfiguration();
}

// Disconnects before freeing the connection, and frees the connection before its environment.
CDataSourceSetup::~CDataSourceSetup() {
  using namespace odbc_calls;
  if (m_hDbc) {
    if (m_bConnected) Disconnect(m_hDbc);
    FreeHandle(kHandleDbc, m_hDbc);
  }
  if (m_hEnv) FreeHandle(kHandleEnv, m_hEnv);
}

void CDataSourceSetup::SetConnectionNames(const CString& dataSource, const CString& adminUser,
                                          const CString& adminPassword) {
  m_strDataSourceName = dataSource;
  m_strAdminUserId = adminUser;
  m_strAdminPassword = adminPassword;
}

void CDataSourceSetup::SetDefaultNames() {
  m_strDataSourceName = m_strFrameDataSource;
  m_strDatabaseName = "RYTVAPLT";
}

// Silently drops text when logging is off or no log is set; longer text is cut to kLineBuffer - 1
// characters.
void CDataSourceSetup::WriteText(const std::string& text) {
  if (!m_bLogging || !m_pLog) return;
  m_pLog->WriteLine(CString(text.substr(0, kLineBuffer - 1)));
}

// Output longer than kLineBuffer is truncated by vsnprintf rather than overflowing.
void CDataSourceSetup::WriteLog(const char* format, ...) {
  char line[kLineBuffer];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  WriteText(line);
}

// Diagnostics are cleared first so a success leaves no stale state. The result is TRUE for success
// and success-with-info; when no diagnostic can be read, the failure is not logged.
BOOL CDataSourceSetup::ReportOdbcError(const char* label, int16_t rc, int16_t handleType, void* handle) {
  using namespace odbc_calls;
  m_strSqlState.Empty();
  m_nNativeError = 0;
  m_strMessage.clear();
  if (rc == kSuccess) {
    WriteLog(m_texts.successLine, label, 0);
    return TRUE;
  }
  Diagnostic diag;
  int16_t got = FirstDiagnostic(handleType, handle, m_texts.messageSize, diag);
  if (got == kSuccess || got == kSuccessWithInfo) {
    m_strSqlState = diag.state;
    m_nNativeError = diag.native;
    m_strMessage = diag.message;
    // Any return code not listed reads "Unknown Error".
    const char* name = rc == kInvalidHandle      ? "SQL_INVALID_HANDLE"
                       : rc == kError            ? "SQL_ERROR"
                       : rc == kSuccessWithInfo  ? "SQL_SUCCESS_WITH_INFO"
                                                 : "Unknown Error";
    char text[kLineBuffer];
    int n = std::snprintf(text, sizeof text, "%s rc=%d: %s", label, int(rc), name);
    // The diagnostic part is appended only when the first part fit.
    if (n > 0 && size_t(n) < sizeof text)
      std::snprintf(text + n, sizeof text - n, "\nSQLSTATE: %s, ERR: %d, MSG: %s \n\n", m_strSqlState.GetString(),
                    int(m_nNativeError), m_strMessage.c_str());
    if (m_texts.wrapError)
      WriteLog("%s.\n\n", text);
    else
      WriteText(text);
  }
  return rc == kSuccess || rc == kSuccessWithInfo;
}

// An administrator connection already open is reused; a user connection is always rebuilt.
BOOL CDataSourceSetup::ConnectDataSource(BOOL asAdministrator) {
  using namespace odbc_calls;
  if (asAdministrator && m_bConnected) return TRUE;
  // The handles of an earlier attempt go first, so this attempt's result is the answer.
  if (m_hDbc) {
    if (m_bConnected) Disconnect(m_hDbc);
    FreeHandle(kHandleDbc, m_hDbc);
    m_hDbc = nullptr;
  }
  if (m_hEnv) {
    FreeHandle(kHandleEnv, m_hEnv);
    m_hEnv = nullptr;
  }
  m_bConnected = FALSE;
  ReportOdbcError("SQLAllocHandle ENV", AllocEnv(&m_hEnv), kHandleEnv, m_hEnv);
  // The version attribute is set on the environment before the connection handle is allocated from
  // it. Failures of these three steps are only logged; the connect result alone sets m_bConnected.
  ReportOdbcError("SQLSetEnvAttr", SetOdbc2(m_hEnv), kHandleEnv, m_hEnv);
  ReportOdbcError("SQLAllocHandle DBC", AllocDbc(m_hEnv, &m_hDbc), kHandleEnv, m_hEnv);
  const CString& user = asAdministrator ? m_strAdminUserId : m_strUserId;
  const CString& password = asAdministrator ? m_strAdminPassword : m_strUserPassword;
  if (ReportOdbcError("SQLConnect", Connect(m_hDbc, m_strDataSourceName.str(), user.str(), password.str()), kHandleDbc,
                      m_hDbc))
    m_bConnected = TRUE;
  return m_bConnected;
}

// An empty list returns TRUE without connecting. The first statement that fails ends the run with
// FALSE.
BOOL CDataSourceSetup::RunSqlStatements(const std::vector<CString>& statements) {
  using namespace odbc_calls;
  for (const CString& statement : statements) {
    if (!ConnectDataSource(TRUE)) return FALSE;
    void* stmt = nullptr;
    if (!ReportOdbcError("SQLAllocHandle STMT", AllocStmt(m_hDbc, &stmt), kHandleDbc, m_hDbc)) return FALSE;
    WriteLog("About to execute on DSN = <%s> \n", m_strDataSourceName.GetString());
    WriteLog(m_texts.statementLine, LoggedStatement(statement).c_str());
    const std::string& text = statement.str();
    bool ok = ReportOdbcError("SQLExecDirect", ExecDirect(stmt, text), kHandleStmt, stmt);
    // m_bObjectsCreated is set only when such a statement succeeds.
    bool creates = text.find("create database") != std::string::npos ||
                   text.find("addlogin") != std::string::npos || text.find("sp_adduser") != std::string::npos;
    if (ok) {
      if (creates) m_bObjectsCreated = TRUE;
    } else if (m_strMessage.find("already exists") != std::string::npos) {
      if (text.find("create database") != std::string::npos)
        ok = m_nNativeError == 1801;
      else if (text.find("addlogin") != std::string::npos)
        ok = m_nNativeError == 15025;
      else if (text.find("sp_adduser") != std::string::npos)
        ok = m_nNativeError == 15023;
    }
    // The statement's diagnostics stay readable for the caller.
    int32_t native = m_nNativeError;
    std::string message = m_strMessage;
    // Freeing the handle reports through ReportOdbcError, which clears the diagnostics, so they
    // are saved around it; RemoveDataSource reads m_nNativeError afterward.
    ReportOdbcError("SQLFreeHandle STMT", FreeHandle(kHandleStmt, stmt), kHandleStmt, nullptr);
    m_nNativeError = native;
    m_strMessage = message;
    if (!ok) return FALSE;
  }
  return TRUE;
}

CString CDataSourceSetup::GetSystemErrorText(DWORD code) {
  std::string text = platform::ErrorText(code);
  // A newline is added only when there is text, so an unknown code gives an empty string.
  if (!text.empty()) text += "\n";
  return CString(text);
}

bool CDataSourceSetup::DataSourceExists(const CString& name) {
  platform::UseRootOdbcConfiguration();
  return odbc_calls::SystemDataSourceExists(name.str());
}

bool CDataSourceSetup::DriverRegistered(const CString& name, std::string* driverLibrary) {
  platform::UseRootOdbcConfiguration();
  return odbc_calls::DriverRegistered(name.str(), driverLibrary);
}

std::string CDataSourceSetup::InstallerError() { return odbc_calls::InstallerError(); }

// Accepts 1 to 30 characters: a letter first, then letters, digits or '_'. "vpqs'; drop table x;
// --" fails at the quote.
bool IsPlainIdentifier(const CString& name) {
  const std::string& s = name.str();
  if (s.empty() || s.size() > 30 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// The built-in value is used when the settings key or the named value cannot be read.
CString SetupSetting(const char* name, const char* builtIn) {
  platform::RegKey key;
  std::string value;
  if (key.Open(HKEY_LOCAL_MACHINE, kSetupSettingsKey, KEY_QUERY_VALUE) == ERROR_SUCCESS &&
      key.QueryString(name, value) == ERROR_SUCCESS)
    return CString(value);
  return CString(builtIn);
}

// An empty argument falls back to the environment variable. A resulting "-" reads one line from
// standard input and drops a trailing CR, so input "pw\r\n" gives "pw".
CString PasswordArgument(const CString& given, const char* variable) {
  std::string value = given.str();
  if (value.empty()) {
    if (const char* env = std::getenv(variable)) value = env;
  }
  if (value == "-") {
    value.clear();
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) value += char(c);
    if (!value.empty() && value.back() == '\r') value.pop_back();
  }
  return CString(value);
}
