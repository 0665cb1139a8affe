/*
 * Keeps ODBC configuration in a folder under the local root. PrepareOdbcConfiguration creates the
 * folder, a driver list naming the installed libraries and an empty data source file, then points
 * ODBCSYSINI and ODBCINI at them. Data sources are edited as whole sections: odbc.ini is split
 * into lines, the named section is dropped, a fresh one is appended and the file is rewritten.
 * WriteOdbcDataSource checks its text before it prepares anything, so refused input changes
 * nothing on disk.
 */
#include "platform/odbc.h"

#include <stdlib.h>
#include <strings.h>

#include "platform/file.h"
#include "platform/root.h"

namespace platform {

namespace {

// Pairs a driver name as written in odbcinst.ini with the library path that is checked for and
// written as its Driver= entry.
struct DriverFile {
  const char* name;
  const char* library;
};
// Debian's library folders for the two drivers.
const DriverFile kDrivers[] = {
    {kSqliteOdbcDriver, "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"},
    {kPostgresOdbcDriver, "/usr/lib/x86_64-linux-gnu/odbc/psqlodbcw.so"},
};

// Matches a header case-insensitively, so "[dw]" matches "DW"; text after the first ']' is
// ignored.
bool IsSection(const std::string& line, std::string_view name) {
  if (line.size() < 2 || line.front() != '[') return false;
  size_t close = line.find(']');
  if (close == std::string::npos) return false;
  std::string inner = line.substr(1, close - 1);
  return inner.size() == name.size() && !strncasecmp(inner.c_str(), name.data(), name.size());
}

// Strips a trailing carriage return from each line; a final newline adds no empty line, and empty
// text gives no lines.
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
    // Every header line restarts the decision, so lines before the first header and all other
    // sections are kept, while every line inside the named section is dropped, blank ones too.
    // Trailing blank lines are then trimmed so the caller chooses the separator.
    if (!line.empty() && line.front() == '[') skipping = IsSection(line, name);
    if (!skipping) out.push_back(line);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  // Every line gets a newline, the last one too.
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

std::string Native(const std::filesystem::path& p) { return p.string(); }

// Refuses line breaks and brackets, which could end a line or open a section inside a name or
// value.
bool ValidText(std::string_view s) { return s.find_first_of("\r\n[]") == std::string_view::npos; }

}  // namespace

std::filesystem::path OdbcConfigFolder() { return LocalRoot() / "odbc"; }

std::string OdbcDriverLibrary(std::string_view driver) {
  for (const DriverFile& d : kDrivers) {
    if (driver == d.name) {
      std::error_code ec;
      // The error_code overload makes an unreadable path count as not installed instead of
      // throwing; an unknown driver name also gives "".
      return std::filesystem::exists(d.library, ec) ? d.library : "";
    }
  }
  return "";
}

uint32_t PrepareOdbcConfiguration() {
  std::filesystem::path dir = OdbcConfigFolder();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return ERROR_PATH_NOT_FOUND;
  std::filesystem::path inst = dir / "odbcinst.ini";
  // Written only when absent, so edits to an existing driver list are kept.
  if (!std::filesystem::exists(inst, ec)) {
    std::string text = "[ODBC]\nDontDLClose=1\n\n";
    for (const DriverFile& d : kDrivers) {
      if (OdbcDriverLibrary(d.name).empty()) continue;
      // Kept loaded: a driver unloaded and loaded again per connection costs time and hides
      // its own allocations from leak checkers.
      text += std::string("[") + d.name + "]\nDriver=" + d.library + "\nDontDLClose=1\n\n";
    }
    DWORD rc = RewriteFileBytes(Native(inst), text);
    if (rc) return rc;
  }
  std::filesystem::path ini = dir / "odbc.ini";
  if (!std::filesystem::exists(ini, ec)) {
    DWORD rc = RewriteFileBytes(Native(ini), "");
    if (rc) return rc;
  }
  // Only a change is written: other threads read the environment meanwhile.
  auto set = [](const char* name, const std::string& value) {
    const char* old = getenv(name);
    if (!old || value != old) setenv(name, value.c_str(), 1);
  };
  set("ODBCSYSINI", dir.string());
  set("ODBCINI", ini.string());
  return ERROR_SUCCESS;
}

uint32_t WriteOdbcDataSource(std::string_view name, std::string_view driver,
                          const std::vector<std::pair<std::string, std::string>>& attributes) {
  if (name.empty() || !ValidText(name) || !ValidText(driver)) return ERROR_INVALID_PARAMETER;
  for (const auto& [k, v] : attributes)
    if (k.empty() || !ValidText(k) || k.find('=') != std::string::npos || !ValidText(v))
      return ERROR_INVALID_PARAMETER;
  DWORD rc = PrepareOdbcConfiguration();
  if (rc) return rc;
  std::string path = Native(OdbcConfigFolder() / "odbc.ini");
  std::string old;
  ReadFileBytes(path, old);
  std::vector<std::string> lines = WithoutSection(SplitLines(old), name);
  // A blank line separates the new section from what remains. For example, after writing dw, then
  // other, then DW, the file holds other's section, a blank line and the new [DW] section; the old
  // dw section is gone.
  if (!lines.empty()) lines.push_back("");
  lines.push_back("[" + std::string(name) + "]");
  lines.push_back("Driver=" + std::string(driver));
  for (const auto& [k, v] : attributes) lines.push_back(k + "=" + v);
  return RewriteFileBytes(path, Join(lines));
}

uint32_t RemoveOdbcDataSource(std::string_view name) {
  std::string path = Native(OdbcConfigFolder() / "odbc.ini");
  std::string old;
  // A failed read counts as nothing to remove and reports success.
  if (ReadFileBytes(path, old)) return ERROR_SUCCESS;
  return RewriteFileBytes(path, Join(WithoutSection(SplitLines(old), name)));
}

}  // namespace platform
