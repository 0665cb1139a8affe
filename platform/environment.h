// The process environment with Windows rules.
//
// Works on the real environment of the process (so child processes inherit it), with names
// compared without regard to case: after SetEnvironmentVariable("path", ...) there is one
// variable, spelled as it was first. All changes and reads made here hold one lock, so
// worker threads may change the environment at any time; code of this system reads and
// changes it only through these functions.
//
//   char buf[MAX_PATH];
//   DWORD n = platform::GetEnvironmentVariable("Path", buf, sizeof buf);
//   if (n >= sizeof buf) { /* n is the size needed, terminator included */ }
//   std::string s = platform::ExpandEnvironment("%SystemRoot%\\x");   // unknown names stay
//
// COMPUTERNAME, when not set, reads as the computer name of the root.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// Windows's rules: the length without the terminator when the value fits into `size`,
// else the size needed with the terminator (nothing copied); 0 and ERROR_ENVVAR_NOT_FOUND
// when the variable is missing.
DWORD GetEnvironmentVariable(const char* name, char* buffer, DWORD size);
// A null value deletes the variable. An empty name or one with "=" gives
// ERROR_INVALID_PARAMETER.
BOOL SetEnvironmentVariable(const char* name, const char* value);
// The result size with the terminator; the expansion is copied only when it fits.
DWORD ExpandEnvironmentStrings(const char* source, char* buffer, DWORD size);

std::optional<std::string> GetEnvironmentValue(std::string_view name);
DWORD SetEnvironmentValue(std::string_view name, std::string_view value);
DWORD DeleteEnvironmentValue(std::string_view name);
// %NAME% replaced by the value; %UNKNOWN% and a lone % stay as written.
std::string ExpandEnvironment(std::string_view text);

// "NAME=value" entries of the whole environment, in case-insensitive name order, with
// COMPUTERNAME added when unset: the block a child process starts with.
std::vector<std::string> EnvironmentBlock();

// Sets (or deletes, with nullopt) a variable for one scope and puts the old state back.
class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, std::optional<std::string> value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

}  // namespace platform
