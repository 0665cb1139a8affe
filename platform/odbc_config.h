// ODBC configuration in the computer root: the driver manager (unixODBC) reads and writes
// <root>/odbcinst.ini (drivers) and <root>/odbc.ini (system data sources), and
// <root>/odbc-user.ini for user data sources, so nothing outside the root is touched.
//
//   platform::UseRootOdbcConfiguration();          // before the first ODBC call
//   platform::RegisterOdbcDriver("SQL Server", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
//   SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, "SQL Server", "DSN=vpqs\0Server=(local)\0\0");
//   platform::WriteOdbcDataSource("Varnix Data Warehouse", platform::kSqliteOdbcDriver,
//                                 {{"Database", "/srv/dw.db"}});
//
// A new odbcinst.ini gets the two drivers this system uses, "SQLite3" and "PostgreSQL
// Unicode", when their libraries are installed; drivers stay loaded once loaded
// (DontDLClose), since unloading one per connection costs time and hides its own
// allocations from leak checkers. The driver manager keeps the folder it first saw for the
// rest of the process, so a process works under one root.
//
// Every driver registered here gets the project's setup library (libvxodbcsetup.so,
// ConfigDSN) as its Setup= entry, because the drivers on this platform bring none and the
// installer API needs one to add, change or remove a data source.
//
// The functions answer Windows error codes (0 for success); the header leaves the Windows
// type names out, so that it sits beside the driver manager's own headers.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cstdint>

namespace platform {

inline constexpr const char* kSqliteOdbcDriver = "SQLite3";
inline constexpr const char* kPostgresOdbcDriver = "PostgreSQL Unicode";

// Points the driver manager at the local computer root's files (ODBCSYSINI, ODBCINI) and
// creates them when missing. Call before the first ODBC call of the process, and again after
// the local root changed.
uint32_t UseRootOdbcConfiguration();

// The setup library every registered driver names.
std::filesystem::path OdbcSetupLibrary();

// Adds or replaces a driver entry of <root>/odbcinst.ini.
uint32_t RegisterOdbcDriver(std::string_view name, const std::filesystem::path& driverLibrary);

// The library file of an installed driver of this system ("" when it is not installed).
std::string OdbcDriverLibrary(std::string_view driver);
// Adds or replaces the system data source `name` (its whole section) in <root>/odbc.ini.
// ERROR_INVALID_PARAMETER for text that would change the file's structure.
uint32_t WriteOdbcDataSource(std::string_view name, std::string_view driver,
                             const std::vector<std::pair<std::string, std::string>>& attributes);
// Removes the data source's section; ERROR_SUCCESS also when there was none.
uint32_t RemoveOdbcDataSource(std::string_view name);

}  // namespace platform
