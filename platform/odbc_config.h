// ODBC configuration in the computer root: the driver manager (unixODBC) reads and writes
// <root>/odbcinst.ini (drivers) and <root>/odbc.ini (system data sources), and
// <root>/odbc-user.ini for user data sources, so nothing outside the root is touched.
//
//   platform::UseRootOdbcConfiguration();          // before the first ODBC call
//   platform::RegisterOdbcDriver("SQL Server", "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so");
//   SQLConfigDataSource(nullptr, ODBC_ADD_SYS_DSN, "SQL Server", "DSN=vpqs\0Server=(local)\0\0");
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

#include <cstdint>

namespace platform {

// Points the driver manager at the local computer root's files (ODBCSYSINI, ODBCINI) and
// creates them when missing. Call before the first ODBC call of the process, and again after
// the local root changed.
uint32_t UseRootOdbcConfiguration();

// The setup library every registered driver names.
std::filesystem::path OdbcSetupLibrary();

// Adds or replaces a driver entry of <root>/odbcinst.ini.
uint32_t RegisterOdbcDriver(std::string_view name, const std::filesystem::path& driverLibrary);

}  // namespace platform
