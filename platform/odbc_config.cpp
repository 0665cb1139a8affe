#include "platform/odbc_config.h"

#include <cstdlib>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/profile.h"
#include "platform/root.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

DWORD Touch(const fs::path& file) {
  if (FileExists(file.string())) return ERROR_SUCCESS;
  return RewriteFileBytes(file.string(), "");
}

}  // namespace

uint32_t UseRootOdbcConfiguration() {
  fs::path root = LocalRoot();
  for (const char* name : {"odbcinst.ini", "odbc.ini", "odbc-user.ini"})
    if (DWORD rc = Touch(root / name); rc != ERROR_SUCCESS) return rc;
  // The driver manager reads these from the process environment at each call.
  SetEnvironmentValue("ODBCSYSINI", root.string());
  SetEnvironmentValue("ODBCINSTINI", "odbcinst.ini");
  SetEnvironmentValue("ODBCINI", (root / "odbc-user.ini").string());
  return ERROR_SUCCESS;
}

fs::path OdbcSetupLibrary() {
  fs::path found = FindLibrary("VXODBCSETUP.DLL");
  return found.empty() ? fs::path(NativeLibraryName("VXODBCSETUP.DLL")) : found;
}

uint32_t RegisterOdbcDriver(std::string_view name, const fs::path& driverLibrary) {
  if (DWORD rc = UseRootOdbcConfiguration(); rc != ERROR_SUCCESS) return rc;
  std::string file = (LocalRoot() / "odbcinst.ini").string();
  if (DWORD rc = SetProfileString(file, name, "Driver", driverLibrary.string()); rc != ERROR_SUCCESS) return rc;
  if (DWORD rc = SetProfileString(file, name, "Setup", OdbcSetupLibrary().string()); rc != ERROR_SUCCESS) return rc;
  return SetProfileString(file, name, "FileUsage", "1");
}

}  // namespace platform
