/*
 * Thin wrappers that hand the engine's opaque handles and std::string texts straight to the ODBC
 * driver manager and installer, returning their return codes or a bool. The caller owns the
 * handles: it allocates environment, connection and statement in that order and frees each one
 * itself. The installer lookups switch to the system data-source mode for the call and then
 * restore the previous mode.
 */
#include "setup/vrdsetup/internal/odbc_calls.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace odbc_calls {

int16_t AllocEnv(void** env) { return SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, env); }

int16_t SetOdbc2(void* env) {
  return SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC2), SQL_IS_INTEGER);
}

int16_t AllocDbc(void* env, void** dbc) { return SQLAllocHandle(SQL_HANDLE_DBC, env, dbc); }

int16_t Connect(void* dbc, const std::string& dsn, const std::string& user, const std::string& password) {
  return SQLConnect(dbc, (SQLCHAR*)dsn.c_str(), SQL_NTS, (SQLCHAR*)user.c_str(), SQL_NTS, (SQLCHAR*)password.c_str(),
                    SQL_NTS);
}

int16_t AllocStmt(void* dbc, void** stmt) { return SQLAllocHandle(SQL_HANDLE_STMT, dbc, stmt); }

int16_t ExecDirect(void* stmt, const std::string& text) { return SQLExecDirect(stmt, (SQLCHAR*)text.c_str(), SQL_NTS); }

int16_t Disconnect(void* dbc) { return SQLDisconnect(dbc); }

int16_t FreeHandle(int16_t type, void* handle) { return SQLFreeHandle(type, handle); }

int16_t FirstDiagnostic(int16_t type, void* handle, size_t messageSize, Diagnostic& out) {
  out = Diagnostic{};
  // A null handle gives SQL_NO_DATA with `out` already cleared, so a caller can ask for
  // diagnostics before any handle exists.
  if (!handle) return SQL_NO_DATA;
  SQLCHAR state[6] = {};
  // The buffer is zero-filled and one byte longer than the length passed to SQLGetDiagRec, so the
  // message is NUL-terminated even when the call cuts it.
  std::vector<SQLCHAR> message(messageSize + 1, 0);
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRec(type, handle, 1, state, &native, message.data(), SQLSMALLINT(messageSize), &length);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
    out.state = reinterpret_cast<const char*>(state);
    out.native = native;
    out.message = reinterpret_cast<const char*>(message.data());
  }
  return rc;
}

namespace {

// Runs `f` with the installer in the system data-source mode.
template <typename F>
auto InSystemMode(F f) {
  // If SQLGetConfigMode cannot report the current mode, the both-modes default is what gets
  // restored after `f`.
  UWORD mode = ODBC_BOTH_DSN;
  SQLGetConfigMode(&mode);
  SQLSetConfigMode(ODBC_SYSTEM_DSN);
  auto result = f();
  SQLSetConfigMode(mode);
  return result;
}

}  // namespace

bool AddSystemDataSource(const std::string& driver, const std::string& attributes) {
  // ODBC_ADD_SYS_DSN already selects the system mode, so there is no mode switch here.
  // `attributes` must be a list of NUL-terminated key=value pairs that ends with one extra NUL.
  return SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, driver.c_str(), attributes.c_str());
}

bool RemoveSystemDataSource(const std::string& name) {
  return InSystemMode([&] { return bool(SQLRemoveDSNFromIni(name.c_str())); });
}

bool SystemDataSourceExists(const std::string& name) {
  if (name.empty()) return false;
  return InSystemMode([&] {
    char keys[1024] = {};
    return SQLGetPrivateProfileString(name.c_str(), nullptr, "", keys, sizeof keys, "odbc.ini") > 0;
  });
}

bool DriverRegistered(const std::string& name, std::string* driverLibrary) {
  char keys[1024] = {};
  // With a null key the call returns the section's key names. Any text therefore means the driver
  // section exists, and a section without Driver= still counts as registered but yields an empty
  // library.
  if (SQLGetPrivateProfileString(name.c_str(), nullptr, "", keys, sizeof keys, "ODBCINST.INI") <= 0) return false;
  char driver[1024] = {};
  SQLGetPrivateProfileString(name.c_str(), "Driver", "", driver, sizeof driver, "ODBCINST.INI");
  if (driverLibrary) *driverLibrary = driver;
  return true;
}

std::string InstallerError() {
  DWORD code = 0;
  char message[1024] = {};
  WORD length = 0;
  SQLInstallerError(1, &code, message, sizeof message, &length);
  return message;
}

}  // namespace odbc_calls
