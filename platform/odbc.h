// ODBC configuration under the computer root: <root>/odbc/odbcinst.ini (drivers) and
// <root>/odbc/odbc.ini (data sources). The driver manager is pointed there through ODBCSYSINI
// and ODBCINI, so nothing outside the root is read or changed.
//
//   platform::WriteOdbcDataSource("Varnix Data Warehouse", platform::kSqliteOdbcDriver,
//                                 {{"Database", "/srv/dw.db"}});
//   platform::PrepareOdbcConfiguration();   // before the first connect (VXODBC does it)
//
// Results are Windows error codes (0 success). A missing odbcinst.ini is written with the two drivers this system uses, "SQLite3" and
// "PostgreSQL Unicode", when their libraries are installed. The driver manager keeps the
// folder it first saw for the rest of the process, so a process works under one root.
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

// <root>/odbc.
std::filesystem::path OdbcConfigFolder();
// Makes the folder and both files when missing and points ODBCSYSINI/ODBCINI there.
uint32_t PrepareOdbcConfiguration();
// Adds or replaces the data source `name` (its whole section) in odbc.ini.
uint32_t WriteOdbcDataSource(std::string_view name, std::string_view driver,
                          const std::vector<std::pair<std::string, std::string>>& attributes);
// Removes the data source's section; ERROR_SUCCESS also when there was none.
uint32_t RemoveOdbcDataSource(std::string_view name);
// The library file of an installed driver ("" when it is not installed).
std::string OdbcDriverLibrary(std::string_view driver);

}  // namespace platform
