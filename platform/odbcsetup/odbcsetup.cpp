// libvxodbcsetup.so: the driver setup library of this platform. The driver manager calls
// ConfigDSN to add, change or remove a data source; the entries go to the ini file of the
// configuration mode the driver manager set (system or user).
#include <odbcinst.h>

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// "KEY=VALUE\0KEY=VALUE\0\0" into pairs.
std::vector<std::pair<std::string, std::string>> Attributes(LPCSTR list) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char* p = list; p && *p; p += std::strlen(p) + 1) {
    std::string item = p;
    size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    out.emplace_back(item.substr(0, eq), item.substr(eq + 1));
  }
  return out;
}

bool IsDsnKey(const std::string& key) { return strcasecmp(key.c_str(), "DSN") == 0; }

}  // namespace

extern "C" BOOL ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributes) {
  auto pairs = Attributes(attributes);
  std::string dsn;
  for (const auto& [k, v] : pairs)
    if (IsDsnKey(k)) dsn = v;
  if (dsn.empty() || dsn.find_first_of("[]=;") != std::string::npos) {
    SQLPostInstallerError(ODBC_ERROR_INVALID_NAME, "The data source needs a name without [ ] = ;");
    return 0;
  }
  switch (request) {
    case ODBC_ADD_DSN:
    case ODBC_ADD_SYS_DSN:
      if (!SQLWriteDSNToIni(dsn.c_str(), driver)) return 0;
      [[fallthrough]];
    case ODBC_CONFIG_DSN:
    case ODBC_CONFIG_SYS_DSN:
      for (const auto& [k, v] : pairs)
        if (!IsDsnKey(k) && !SQLWritePrivateProfileString(dsn.c_str(), k.c_str(), v.c_str(), "odbc.ini")) return 0;
      return 1;
    case ODBC_REMOVE_DSN:
    case ODBC_REMOVE_SYS_DSN:
      return SQLRemoveDSNFromIni(dsn.c_str());
    default:
      SQLPostInstallerError(ODBC_ERROR_INVALID_REQUEST_TYPE, "Unknown request");
      return 0;
  }
}
