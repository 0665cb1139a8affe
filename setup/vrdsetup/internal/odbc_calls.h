// The ODBC and installer calls of the set-up engine, in a unit of their own: the driver
// manager's headers and the Windows type names of the framework cannot share one.
//
//   void* env = nullptr;
//   int16_t rc = odbc_calls::AllocEnv(&env);
#pragma once

#include <cstdint>
#include <string>

namespace odbc_calls {

constexpr int16_t kSuccess = 0;
constexpr int16_t kSuccessWithInfo = 1;
constexpr int16_t kNoData = 100;
constexpr int16_t kError = -1;
constexpr int16_t kInvalidHandle = -2;
constexpr int16_t kHandleEnv = 1;
constexpr int16_t kHandleDbc = 2;
constexpr int16_t kHandleStmt = 3;

int16_t AllocEnv(void** env);
int16_t SetOdbc2(void* env);
int16_t AllocDbc(void* env, void** dbc);
int16_t Connect(void* dbc, const std::string& dsn, const std::string& user, const std::string& password);
int16_t AllocStmt(void* dbc, void** stmt);
int16_t ExecDirect(void* stmt, const std::string& text);
int16_t Disconnect(void* dbc);
int16_t FreeHandle(int16_t type, void* handle);

struct Diagnostic {
  std::string state;
  int32_t native = 0;
  std::string message;
};
// Record 1 of the handle, the message read with a buffer of `messageSize`.
int16_t FirstDiagnostic(int16_t type, void* handle, size_t messageSize, Diagnostic& out);

// The installer, in the system data-source mode.
bool AddSystemDataSource(const std::string& driver, const std::string& attributes);
bool RemoveSystemDataSource(const std::string& name);
bool SystemDataSourceExists(const std::string& name);
bool DriverRegistered(const std::string& name, std::string* driverLibrary);
std::string InstallerError();

}  // namespace odbc_calls
