/*
 * Keeps ODBC configuration directly in the local root. UseRootOdbcConfiguration makes sure
 * odbcinst.ini, odbc.ini and odbc-user.ini exist and points the driver manager's environment
 * variables at them, and each writer calls it first. A new odbcinst.ini lists the installed
 * default drivers, each naming the setup library, and RegisterOdbcDriver adds further entries
 * through the profile functions. System data sources in odbc.ini are edited as whole sections by
 * splitting the file into lines, while ODBCINI names odbc-user.ini for user sources.
 */
#include "platform/odbc_config.h"

#include <strings.h>

#include <cstdlib>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/profile.h"
#include "platform/root.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Creates an empty file only when none exists, so existing contents stay.
DWORD Touch(const fs::path& file) {
  if (FileExists(file.string())) return ERROR_SUCCESS;
  return RewriteFileBytes(file.string(), "");
}

struct DriverFile {
  const char* name;
  const char* library;
};
// Debian's library folders for the two drivers.
const DriverFile kDrivers[] = {
    {kSqliteOdbcDriver, "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"},
    {kPostgresOdbcDriver, "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"},
};

// Case-insensitive header match; text after the first ']' is ignored.
bool IsSection(const std::string& line, std::string_view name) {
  if (line.size() < 2 || line.front() != '[') return false;
  size_t close = line.find(']');
  if (close == std::string::npos) return false;
  std::string inner = line.substr(1, close - 1);
  return inner.size() == name.size() && !strncasecmp(inner.c_str(), name.data(), name.size());
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t b = 0;
  while (b < text.size()) {
    size_t e = text.find('\n', b);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(b, e - b);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    b = e + 1;
  }
  return lines;
}

// The lines without the section `name`.
std::vector<std::string> WithoutSection(const std::vector<std::string>& lines, std::string_view name) {
  std::vector<std::string> out;
  bool skipping = false;
  for (const std::string& line : lines) {
    // A header line decides whether the lines up to the next header are dropped, so only the named
    // section goes. Trailing blank lines are then trimmed so callers add their own separator.
    if (!line.empty() && line.front() == '[') skipping = IsSection(line, name);
    if (!skipping) out.push_back(line);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Brackets and line breaks could start a section or a new line inside a name or value.
bool ValidText(std::string_view s) { return s.find_first_of("\r\n[]") == std::string_view::npos; }


// Like Touch, this leaves an existing file alone. A new file gets a global section and one section
// for each installed default driver, each naming the setup library.
DWORD WriteDefaultDrivers(const fs::path& file) {
  if (FileExists(file.string())) return ERROR_SUCCESS;
  std::string text = "[ODBC]\nDontDLClose=1\n\n";
  for (const DriverFile& d : kDrivers) {
    if (OdbcDriverLibrary(d.name).empty()) continue;
    text += std::string("[") + d.name + "]\nDriver=" + d.library + "\nSetup=" + OdbcSetupLibrary().string() +
            "\nDontDLClose=1\n\n";
  }
  return RewriteFileBytes(file.string(), text);
}

}  // namespace

uint32_t UseRootOdbcConfiguration() {
  fs::path root = LocalRoot();
  if (DWORD rc = WriteDefaultDrivers(root / "odbcinst.ini"); rc != ERROR_SUCCESS) return rc;
  // odbc.ini holds the system data sources and odbc-user.ini the user ones; both are created empty
  // when missing.
  for (const char* name : {"odbc.ini", "odbc-user.ini"})
    if (DWORD rc = Touch(root / name); rc != ERROR_SUCCESS) return rc;
  // The driver manager reads these from the process environment; only a change is written,
  // as other threads read the environment meanwhile.
  auto set = [](const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    if (!old || value != old) SetEnvironmentValue(name, value);
  };
  set("ODBCSYSINI", root.string());
  set("ODBCINSTINI", "odbcinst.ini");
  set("ODBCINI", (root / "odbc-user.ini").string());
  return ERROR_SUCCESS;
}

std::string OdbcDriverLibrary(std::string_view driver) {
  for (const DriverFile& d : kDrivers) {
    if (driver == d.name) {
      std::error_code ec;
      return fs::exists(d.library, ec) ? d.library : "";
    }
  }
  return "";
}

uint32_t WriteOdbcDataSource(std::string_view name, std::string_view driver,
                             const std::vector<std::pair<std::string, std::string>>& attributes) {
  if (name.empty() || !ValidText(name) || !ValidText(driver)) return ERROR_INVALID_PARAMETER;
  for (const auto& [k, v] : attributes)
    if (k.empty() || !ValidText(k) || k.find('=') != std::string::npos || !ValidText(v))
      return ERROR_INVALID_PARAMETER;
  // Validation runs first, so refused text leaves the files and environment untouched. Preparing
  // the root also makes sure odbc.ini exists before it is read.
  if (DWORD rc = UseRootOdbcConfiguration(); rc != ERROR_SUCCESS) return rc;
  std::string path = (LocalRoot() / "odbc.ini").string();
  std::string old;
  ReadFileBytes(path, old);
  std::vector<std::string> lines = WithoutSection(SplitLines(old), name);
  // A blank separator, then the new section goes at the end. For example, rewriting DW after dw
  // and other leaves other first and [DW] last.
  if (!lines.empty()) lines.push_back("");
  lines.push_back("[" + std::string(name) + "]");
  lines.push_back("Driver=" + std::string(driver));
  for (const auto& [k, v] : attributes) lines.push_back(k + "=" + v);
  return RewriteFileBytes(path, Join(lines));
}

uint32_t RemoveOdbcDataSource(std::string_view name) {
  std::string path = (LocalRoot() / "odbc.ini").string();
  std::string old;
  // A failed read means there is nothing to remove and counts as success.
  if (ReadFileBytes(path, old)) return ERROR_SUCCESS;
  return RewriteFileBytes(path, Join(WithoutSection(SplitLines(old), name)));
}

fs::path OdbcSetupLibrary() {
  fs::path found = FindLibrary("VXODBCSETUP.DLL");
  // When FindLibrary finds no file, the bare native library name is used instead.
  return found.empty() ? fs::path(NativeLibraryName("VXODBCSETUP.DLL")) : found;
}

uint32_t RegisterOdbcDriver(std::string_view name, const fs::path& driverLibrary) {
  // Preparing the root first makes sure odbcinst.ini exists and the environment points at it
  // before three keys are written. A failure at any step returns at once, possibly after earlier
  // keys were already written.
  if (DWORD rc = UseRootOdbcConfiguration(); rc != ERROR_SUCCESS) return rc;
  std::string file = (LocalRoot() / "odbcinst.ini").string();
  if (DWORD rc = SetProfileString(file, name, "Driver", driverLibrary.string()); rc != ERROR_SUCCESS) return rc;
  if (DWORD rc = SetProfileString(file, name, "Setup", OdbcSetupLibrary().string()); rc != ERROR_SUCCESS) return rc;
  return SetProfileString(file, name, "FileUsage", "1");
}

}  // namespace platform
