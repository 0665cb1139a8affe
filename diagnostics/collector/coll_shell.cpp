// Commands through the platform's command interpreter: a private batch file runs without a
// shell, its output caught in a private file that is removed afterwards.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "platform/batch.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/strings.h"
#include "platform/system.h"

namespace {

// Longer command lines are cut to this many characters before they are written to the script.
constexpr size_t kCommandMax = 4095;
// Cap on the joined output, checked before each line and applied again after the loop.
constexpr size_t kOutputMax = 4094;
constexpr size_t kLinesMax = 500;

// The process environment, with the system drive of the computer root when it is unset.
std::vector<std::string> CommandEnvironment() {
  std::vector<std::string> env = platform::EnvironmentBlock();
  bool hasDrive = false;
  // "SystemDrive=" is 12 characters; the name is matched without regard to case.
  for (const auto& e : env) hasDrive = hasDrive || platform::EqualsNoCase(e.substr(0, 12), "SystemDrive=");
  // The first two characters of the Windows folder, such as "C:" from "C:\Windows".
  if (!hasDrive) env.push_back("SystemDrive=" + platform::GetWindowsDirectoryPath().substr(0, 2));
  return env;
}

}  // namespace

// Writes the command into a temporary batch script after "@echo off", runs it with stdout sent to
// a second temporary file, then joins the nonblank output lines with single blanks. An empty
// string comes back when nothing ran or nothing was printed.
char* coll_shell_command(const char* command) {
  std::string line = command ? command : "";
  if (line.size() > kCommandMax) line.resize(kCommandMax);
  std::string tempDir = platform::GetTempPath();
  std::string script, output;
  std::string joined;
  // Both names are needed; if either cannot be made, nothing runs.
  if (platform::GetTempFileName(tempDir, "csh", 0, script) && platform::GetTempFileName(tempDir, "cso", 0, output)) {
    platform::File f;
    if (f.Open(script, platform::File::kWrite, platform::TRUNCATE_EXISTING) == ERROR_SUCCESS &&
        f.Write("@echo off\r\n" + line + "\r\n") == ERROR_SUCCESS) {
      f.Close();
      platform::ProcessOptions options;
      options.stdoutFile = output;
      options.environment = CommandEnvironment();
      DWORD code = 0;
      // The exit code is not looked at; only the output file counts.
      platform::RunBatchFile(script, {}, options, code);
      std::vector<std::string> lines;
      platform::ReadTextLines(output, lines);
      // Stops after 500 lines or once the joined text reaches the cap.
      for (size_t i = 0; i < lines.size() && i < kLinesMax && joined.size() < kOutputMax; ++i) {
        std::string& l = lines[i];
        while (!l.empty() && std::isspace(static_cast<unsigned char>(l.back()))) l.pop_back();
        if (l.empty()) continue;
        joined += l;
        joined += ' ';
      }
      if (joined.size() > kOutputMax) joined.resize(kOutputMax);
    }
  }
  // Each file is removed whenever its name was obtained, even if writing or running failed.
  if (!script.empty()) platform::DeleteFile(script);
  if (!output.empty()) platform::DeleteFile(output);
  // Drops the blank the loop adds after the last line.
  if (!joined.empty() && joined.back() == ' ') joined.pop_back();
  return coll_strdup(joined.c_str());
}
