// Routines the export groups of the library share.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "framework/cstring.h"
#include "platform/wintypes.h"

namespace instaid {

// Largest texts written into the installer's buffers, terminator not counted.
constexpr size_t kNameMax = 255;        // host, key and service names
constexpr size_t kTextMax = 259;        // header and version texts
constexpr size_t kDnsLineMax = 1023;    // the DNS record line
constexpr size_t kDisplayNameMax = 255; // display names

constexpr WORD SW_HIDE = 0;

// Copies at most `max` characters and the terminator; nothing for a null buffer.
void CopyOut(char* out, std::string_view text, size_t max);

bool IsWindows9x();
// Runs a command line; with `wait`, its exit code, else -1 once started; the system error
// when it cannot be started.
int RunCommandLine(const CString& commandLine, WORD showWindow, bool wait);
// The library's trace lines (standard output).
void Trace(const std::string& line);

bool FindRunningImageNt(const char* image);
bool FindRunningImage9x(const char* image);

// Machine-wide environment values: the registry on the NT family, "SET " lines of
// C:\AUTOEXEC.BAT on Windows 9x.
CString ReadPathVariable(const CString& name, const CString& defaultValue);
bool WritePathVariable(const CString& name, const CString& value, DWORD type);

// The start-up batch file and its work copy.
constexpr const char* kAutoexecBat = "C:\\AUTOEXEC.BAT";
constexpr const char* kAutoexecWorkCopy = "C:\\ybtpbat.bak";
constexpr const char* kEnvironmentKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Rewrites C:\AUTOEXEC.BAT through its work copy: every line `keep` accepts, each with a line
// end, then `last` (when not empty) without one. False, with the batch file untouched, when
// it or the work copy cannot be opened.
bool RewriteAutoexec(const std::function<bool(const std::string&)>& keep, const std::string& last);

}  // namespace instaid
