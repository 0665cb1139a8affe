// Processes with Windows semantics: command lines split the Windows way, programs started
// without a shell, waits with a time-out, exit codes with STILL_ACTIVE, polite then forced
// termination, and the list of running processes.
//
//   platform::ProcessOptions opt;
//   opt.stdoutFile = "C:\\logs\\run.log";
//   opt.appendOutput = true;
//   platform::ProcessHandle p;
//   if (platform::CreateProcess("\"C:\\Program Files\\tool.exe\" -a \"b c\"", opt, p) == 0 &&
//       p.Wait(5000) == WAIT_OBJECT_0) {
//     DWORD code = 0;
//     p.GetExitCode(code);
//   }
//
// A program name maps to a native file: a path through ResolvePath (and "x.exe" also finds
// the file "x" beside it); a bare "X.exe" or "X" is the built program X, looked for in $VX_BIN,
// next to the running program, in the computer root's system folder, then on PATH.
// A .bat or .cmd file runs through the batch interpreter of platform/batch.h.
//
// Waits poll through platform::Sleep, so an installed FakeClock decides how long they take.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"


namespace platform {

// Splits a command line as CommandLineToArgvW does: the program name ends at its closing
// quote or the first blank; in the arguments, 2n backslashes before a quote give n and the
// quote toggles quoting, 2n+1 give n and a literal quote, "" inside quotes is a literal
// quote, other backslashes are literal.
std::vector<std::string> CommandLineToArgv(std::string_view commandLine);

// Quotes one argument so that CommandLineToArgv gives it back unchanged.
std::string QuoteArgument(std::string_view arg);
// The program (quoted when it has blanks) and the quoted arguments, joined by blanks.
std::string BuildCommandLine(const std::vector<std::string>& argv);

// The native file a program name runs; empty with `error` set to ERROR_FILE_NOT_FOUND (2)
// or ERROR_PATH_NOT_FOUND (3, unknown computer or folder) when there is none.
std::filesystem::path FindProgram(std::string_view program, DWORD* error = nullptr);

// The computer root's system folder (C:\WINDOWS\system32, or C:\WINDOWS\SYSTEM on a 9x root;
// [system] systemdir in platform.ini moves it), searched for programs and libraries.
std::filesystem::path SearchSystemFolder();

// The running program's file.
std::filesystem::path RunningProgramPath();

// CreateProcess creation flags of the Windows callers. DETACHED_PROCESS maps to
// ProcessOptions::detached; the console flags have no effect here.
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

struct ProcessOptions {
  // Current directory of the new process (Windows or native path); empty keeps ours.
  std::string workingDirectory;
  // Standard output / error to a file (Windows or native path), truncated unless
  // appendOutput; stderrToStdout sends error output to the same place as standard output.
  std::string stdoutFile;
  std::string stderrFile;
  bool appendOutput = false;
  bool stderrToStdout = false;
  // The whole environment ("NAME=value" entries); unset inherits ours.
  std::optional<std::vector<std::string>> environment;
  // A new session, no terminal, standard streams on /dev/null unless redirected: the child
  // keeps running when its starter ends (services, background programs).
  bool detached = false;
  // Nice value for the child (the priority class); 0 keeps ours.
  int niceness = 0;
};

// One process, as a Windows process handle: the process lives on when the handle closes.
// Children started here are reaped by the layer (no zombies).
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  bool Valid() const { return m_pid > 0; }
  DWORD Id() const { return DWORD(m_pid); }

  // WaitForSingleObject: WAIT_OBJECT_0 when the process has ended, WAIT_TIMEOUT, or
  // WAIT_FAILED for an empty handle. INFINITE waits for ever.
  DWORD Wait(DWORD timeoutMs);
  bool IsRunning();
  // GetExitCodeProcess: STILL_ACTIVE (259) while running. A process killed by a signal
  // reads 128 + the signal, unless Terminate gave it a code. The code of a process that is
  // not our child is not known and reads 0.
  bool GetExitCode(DWORD& code);
  // TerminateProcess: ends it at once (SIGKILL); it then reads `exitCode`.
  bool Terminate(DWORD exitCode);
  // The polite close (SIGTERM, this platform's WM_CLOSE).
  bool RequestClose();
  void Close();

 private:
  friend DWORD CreateProcessArgv(const std::vector<std::string>&, const ProcessOptions&, ProcessHandle&);
  friend DWORD OpenProcess(DWORD, ProcessHandle&);
  pid_t m_pid = 0;
  unsigned long long m_startTime = 0;  // guards against a reused pid
  bool m_child = false;
};

// CreateProcess: ERROR_SUCCESS with `out` set, or the Windows error (also SetLastError).
DWORD CreateProcess(std::string_view commandLine, const ProcessOptions& options, ProcessHandle& out);
// CreateProcess from a program and its arguments (no quoting round trip).
DWORD CreateProcessArgv(const std::vector<std::string>& argv, const ProcessOptions& options,
                        ProcessHandle& out);

// OpenProcess on any running process: ERROR_SUCCESS, or ERROR_INVALID_PARAMETER (87) when no
// process has that id.
DWORD OpenProcess(DWORD pid, ProcessHandle& out);

// True while a process with that id runs (a zombie has ended).
bool IsProcessAlive(DWORD pid);
// Start time of a process in clock ticks since boot (0 when it does not run); with the pid
// it names one process even after its id is reused.
unsigned long long ProcessStartTime(DWORD pid);

// The polite close, a wait of at most timeoutMs, then the forced end (exit code 0).
// 1: it ended by itself; 2: it was terminated; 0: it could not be opened or ended.
int TerminatePolitely(DWORD pid, DWORD timeoutMs);

struct ProcessEntry {
  DWORD pid = 0;
  DWORD parentPid = 0;
  std::string exeName;               // file name of the image
  std::filesystem::path imagePath;   // native path of the image (empty when unreadable)
};

// The running processes (from /proc, as a Toolhelp snapshot), in pid order.
std::vector<ProcessEntry> ListProcesses();
// The processes whose image file name is `name` (without regard to case; "x.exe" also
// matches the image "x").
std::vector<ProcessEntry> FindProcessesByName(std::string_view name);

// Runs a command line, waits for its end and returns its exit code, or the Windows error
// when it cannot be started (`started` tells which).
DWORD RunAndWait(std::string_view commandLine, const ProcessOptions& options, bool* started = nullptr);

}  // namespace platform
