/*
 * Provides Windows-style process handling on Linux. Command lines are split and built with the
 * Windows argument rules, and FindProgram looks up a program by its ".exe" and bare spellings
 * across a fixed list of folders. CreateProcessArgv starts programs with posix_spawn, and batch
 * files with a forked copy of this process that runs the batch interpreter. Every started child
 * gets a record in a global map guarded by one mutex: ProcessHandle objects count references on
 * it, and a detached waiter thread or the next sweep reaps it. Handles to processes that are not
 * children, and the process list, read /proc/<pid>/stat instead, with the start time telling a
 * reused pid apart.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "platform/batch.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/root.h"
#include "platform/strings.h"

// Passed to posix_spawn when the options give no environment.
extern char** environ;

namespace fs = std::filesystem;

namespace platform {

// ---------------------------------------------------------------------------------------
// Command lines

std::vector<std::string> CommandLineToArgv(std::string_view s) {
  // Leading blanks are skipped, and an empty or all-blank line gives an empty vector. Example: `a
  // "b c" d\"e` gives a, `b c` and `d"e`.
  std::vector<std::string> argv;
  size_t i = 0;
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < s.size() && isBlank(s[i])) ++i;
  if (i >= s.size()) return argv;

  // The program name: no backslash escapes; quotes only group.
  std::string prog;
  bool quoted = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (!quoted && isBlank(c)) break;
    prog += c;
  }
  argv.push_back(std::move(prog));

  for (;;) {
    while (i < s.size() && isBlank(s[i])) ++i;
    if (i >= s.size()) break;
    std::string arg;
    quoted = false;
    while (i < s.size()) {
      char c = s[i];
      // A run of backslashes is literal unless a quote follows. Before a quote, 2n backslashes
      // give n and leave the quote as a delimiter, while 2n+1 give n and a literal quote. Example:
      // three backslashes and a quote give `\"`.
      if (c == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to be read as a delimiter below.
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes, a doubled quote gives one literal quote and stays in quoted mode.
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && isBlank(c)) break;
      arg += c;
      ++i;
    }
    argv.push_back(std::move(arg));
  }
  return argv;
}

// Inverts the argument rules of CommandLineToArgv. A non-empty argument without blanks or quotes
// is returned as is, and an empty one becomes `""`. Backslashes before a quote are doubled plus
// one. Trailing backslashes are doubled so they do not escape the closing quote. Example: `a b\`
// becomes `"a b\\"`.
std::string QuoteArgument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::string BuildCommandLine(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) out += ' ';
    if (i == 0) {
      // The program name has no escapes: quote it whole when it needs grouping.
      bool plain = !argv[0].empty() && argv[0].find_first_of(" \t") == std::string::npos;
      out += plain ? argv[0] : "\"" + argv[0] + "\"";
    } else {
      out += QuoteArgument(argv[i]);
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Program look-up

namespace {

// A slash of either kind, or a drive colon as the second character, marks a path that is resolved
// directly instead of searched for.
bool HasFolder(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos ||
         (name.size() >= 2 && name[1] == ':');
}

bool EndsWithNoCase(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && EqualsNoCase(s.substr(s.size() - tail.size()), tail);
}

bool IsRunnableFile(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// The spellings a program name may have on disk: as given, and "x.exe" as the built "x"
// (or "x" as "x.exe", as Windows adds the extension).
std::vector<std::string> ProgramSpellings(std::string_view name) {
  // Example: "tool.exe" gives "tool.exe" and "tool". "tool" gives "tool" and "tool.exe". "tool.sh"
  // gives only itself. The dot test looks at the leaf only, so "a.d/tool" still gets the ".exe"
  // spelling.
  std::vector<std::string> out{std::string(name)};
  size_t slash = name.find_last_of("\\/");
  std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (EndsWithNoCase(leaf, ".exe")) {
    out.emplace_back(name.substr(0, name.size() - 4));
  } else if (leaf.find('.') == std::string_view::npos) {
    out.push_back(std::string(name) + ".exe");
  }
  return out;
}

// An empty folder, such as the parent of an unreadable /proc/self/exe, matches nothing. Otherwise
// the first spelling that resolves to a regular file wins.
fs::path FindIn(const fs::path& dir, const std::vector<std::string>& spellings) {
  if (dir.empty()) return {};
  for (const std::string& s : spellings) {
    fs::path p = ResolvePath((dir / s).string());
    if (IsRunnableFile(p)) return p;
  }
  return {};
}

}  // namespace

fs::path RunningProgramPath() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : p;
}

// A non-empty "systemdir" setting of the root wins. Otherwise the family "9x" picks the SYSTEM
// folder and any other family picks system32.
fs::path SearchSystemFolder() {
  fs::path root = LocalRoot();
  if (auto dir = RootSetting(root, "system", "systemdir"); dir && !dir->empty()) return ResolvePath(*dir);
  std::string family = RootSetting(root, "system", "family", "NT");
  return ResolvePath(EqualsNoCase(family, "9x") ? "C:\\WINDOWS\\SYSTEM" : "C:\\WINDOWS\\system32");
}

// A name with a folder is tried in each spelling. A failed resolve gives ERROR_PATH_NOT_FOUND.
// When no spelling is a file, an existing or empty parent gives ERROR_FILE_NOT_FOUND and a missing
// parent gives ERROR_PATH_NOT_FOUND. A bare name is searched in VX_BIN, this program's folder, the
// current folder, the system folder, then each PATH entry, and the first match wins.
fs::path FindProgram(std::string_view program, DWORD* error) {
  if (error) *error = ERROR_SUCCESS;
  auto fail = [&](DWORD code) {
    if (error) *error = code;
    return fs::path();
  };
  if (program.empty()) return fail(ERROR_FILE_NOT_FOUND);
  std::vector<std::string> spellings = ProgramSpellings(program);
  if (HasFolder(program)) {
    for (const std::string& s : spellings) {
      DWORD err = ERROR_SUCCESS;
      fs::path p = ResolvePath(s, &err);
      if (err != ERROR_SUCCESS) return fail(ERROR_PATH_NOT_FOUND);
      if (IsRunnableFile(p)) return p;
    }
    std::error_code ec;
    fs::path dir = ResolvePath(program).parent_path();
    return fail(dir.empty() || fs::is_directory(dir, ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  }
  std::vector<fs::path> dirs;
  if (const char* bin = std::getenv("VX_BIN"); bin && *bin) dirs.emplace_back(bin);
  dirs.push_back(RunningProgramPath().parent_path());
  std::error_code ec;
  dirs.push_back(fs::current_path(ec));
  dirs.push_back(SearchSystemFolder());
  if (const char* path = std::getenv("PATH"); path && *path) {
    std::stringstream ss(path);
    std::string item;
    while (std::getline(ss, item, ':'))
      if (!item.empty()) dirs.emplace_back(item);
  }
  for (const fs::path& d : dirs)
    if (fs::path p = FindIn(d, spellings); !p.empty()) return p;
  return fail(ERROR_FILE_NOT_FOUND);
}

// ---------------------------------------------------------------------------------------
// Children and their reaping

namespace {

// exited and status come from waitpid. terminated and terminateCode are set by Terminate so
// GetExitCode can report the requested code instead of 128 plus the signal. refs counts the open
// handles to this child.
struct ChildRecord {
  bool exited = false;
  int status = 0;
  bool terminated = false;
  DWORD terminateCode = 0;
  int refs = 0;
};

// Never destroyed: a child's waiter may still run while the process exits.
std::mutex& g_childMutex = *new std::mutex;
// Holds only children started through AddChild, keyed by pid. An entry goes once its child has
// exited and no handle refers to it.
std::map<pid_t, ChildRecord>& g_children = *new std::map<pid_t, ChildRecord>;

// The caller holds g_childMutex. The non-blocking waitpid is retried on EINTR, and a result of 0
// leaves a running child's record unchanged. ECHILD marks the child ended with status 0, which
// GetExitCode reports as exit code 0.
void ReapLocked(pid_t pid, ChildRecord& r) {
  if (r.exited) return;
  int status = 0;
  pid_t w;
  do {
    w = waitpid(pid, &status, WNOHANG);
  } while (w < 0 && errno == EINTR);
  if (w == pid) {
    r.exited = true;
    r.status = status;
  } else if (w < 0 && errno == ECHILD) {
    // Someone else reaped it (or SIGCHLD is ignored): it has ended, code unknown.
    r.exited = true;
    r.status = 0;
  }
}

// Reaps every ended child and forgets those nobody holds a handle to.
void SweepLocked() {
  for (auto it = g_children.begin(); it != g_children.end();) {
    ReapLocked(it->first, it->second);
    if (it->second.exited && it->second.refs <= 0)
      it = g_children.erase(it);
    else
      ++it;
  }
}

// Waits (without reaping) until the child ends, then reaps it: a child whose handles are all
// closed, such as a service's process, never stays a zombie of a long-running caller.
void WatchChild(pid_t pid) {
  // WNOWAIT leaves the child waitable, so the status is collected only by ReapLocked under the
  // mutex. The loop repeats only on EINTR; any other failure falls through to the reap.
  siginfo_t info;
  while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  std::lock_guard<std::mutex> lock(g_childMutex);
  auto it = g_children.find(pid);
  if (it == g_children.end()) return;
  ReapLocked(it->first, it->second);
  if (it->second.exited && it->second.refs <= 0) g_children.erase(it);
}

// The sweep first drops ended, unreferenced children so the map does not grow. refs starts at 1
// for the handle CreateProcessArgv is about to fill.
void AddChild(pid_t pid) {
  {
    std::lock_guard<std::mutex> lock(g_childMutex);
    SweepLocked();
    g_children[pid].refs = 1;
  }
  try {
    std::thread(WatchChild, pid).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child is reaped by the next sweep instead.
  }
}

// startTime is field 22 of the stat line, as /proc gives it. comm is the text between the
// parentheses.
struct StatInfo {
  bool exists = false;
  char state = 0;
  pid_t ppid = 0;
  unsigned long long startTime = 0;
  std::string comm;
};

// The name runs from the first '(' to the last ')', so names holding blanks or parentheses do not
// shift the later fields. Example: "42 (a) b) S 7" gives comm "a) b", state 'S' and ppid 7. An
// unreadable file or a line without the parentheses gives exists false.
StatInfo ReadStat(pid_t pid) {
  StatInfo info;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!in || !std::getline(in, text)) return info;
  size_t open = text.find('('), close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return info;
  info.exists = true;
  info.comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 1));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  // fields[0] is the state (field 3 of the file), fields[19] the start time (field 22).
  if (!fields.empty()) info.state = fields[0][0];
  if (fields.size() > 1) info.ppid = pid_t(std::atol(fields[1].c_str()));
  if (fields.size() > 19) info.startTime = std::strtoull(fields[19].c_str(), nullptr, 10);
  return info;
}

// Zombie and dead states count as ended.
bool StatAlive(const StatInfo& s) { return s.exists && s.state != 'Z' && s.state != 'X' && s.state != 'x'; }

}  // namespace

// 0 and 0xFFFFFFFF are never alive. Our own children are answered from their record, reaping them
// on the way; any other pid is read from /proc.
bool IsProcessAlive(DWORD pid) {
  if (pid == 0 || pid == 0xFFFFFFFFu) return false;
  {
    std::lock_guard<std::mutex> lock(g_childMutex);
    auto it = g_children.find(pid_t(pid));
    if (it != g_children.end()) {
      ReapLocked(it->first, it->second);
      return !it->second.exited;
    }
  }
  return StatAlive(ReadStat(pid_t(pid)));
}

// Returns 0 for a process that is missing or ended.
unsigned long long ProcessStartTime(DWORD pid) {
  StatInfo s = ReadStat(pid_t(pid));
  return StatAlive(s) ? s.startTime : 0;
}

ProcessHandle::~ProcessHandle() { Close(); }

// The source is left with pid 0, so its Close does nothing and the single reference moves along
// with the handle.
ProcessHandle::ProcessHandle(ProcessHandle&& o) noexcept
    : m_pid(o.m_pid), m_startTime(o.m_startTime), m_child(o.m_child) {
  o.m_pid = 0;
  o.m_child = false;
}

// Close drops this handle's own reference before it takes over the other one.
ProcessHandle& ProcessHandle::operator=(ProcessHandle&& o) noexcept {
  if (this != &o) {
    Close();
    m_pid = o.m_pid;
    m_startTime = o.m_startTime;
    m_child = o.m_child;
    o.m_pid = 0;
    o.m_child = false;
  }
  return *this;
}

// Dropping the last reference and sweeping erases the record of a child that has already exited. A
// handle to a process that is not a child holds nothing to release.
void ProcessHandle::Close() {
  if (m_pid > 0 && m_child) {
    std::lock_guard<std::mutex> lock(g_childMutex);
    auto it = g_children.find(m_pid);
    if (it != g_children.end()) --it->second.refs;
    SweepLocked();
  }
  m_pid = 0;
  m_child = false;
}

// For a child, a missing record means it has been swept, so it has ended. For any other process, a
// start time that differs from the one taken at open means the pid now belongs to another process.
// A stored start time of 0 skips that check.
bool ProcessHandle::IsRunning() {
  if (m_pid <= 0) return false;
  if (m_child) {
    std::lock_guard<std::mutex> lock(g_childMutex);
    auto it = g_children.find(m_pid);
    if (it == g_children.end()) return false;
    ReapLocked(it->first, it->second);
    return !it->second.exited;
  }
  StatInfo s = ReadStat(m_pid);
  return StatAlive(s) && (m_startTime == 0 || s.startTime == m_startTime);
}

// Polls IsRunning with sleeps of 1, 2, 4, 8, 16, then 20 ms, each clipped to the time left. A
// timeout of 0 checks once and then gives WAIT_TIMEOUT.
DWORD ProcessHandle::Wait(DWORD timeoutMs) {
  if (m_pid <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  Clock& clock = GetClock();
  uint64_t start = clock.NowMs();
  uint64_t step = 1;
  for (;;) {
    if (!IsRunning()) return WAIT_OBJECT_0;
    uint64_t elapsed = clock.NowMs() - start;
    if (timeoutMs != INFINITE && elapsed >= timeoutMs) return WAIT_TIMEOUT;
    uint64_t pause = step;
    if (timeoutMs != INFINITE) pause = std::min<uint64_t>(pause, timeoutMs - elapsed);
    platform::Sleep(DWORD(pause));
    step = std::min<uint64_t>(step * 2, 20);
  }
}

// A process that is not a child has no status to read, so once ended it reports 0, and so does a
// child whose record is gone. A child killed by a signal reports the code given to Terminate, or
// else 128 plus the signal: SIGTERM (15) gives 143. Any other status gives 0.
bool ProcessHandle::GetExitCode(DWORD& code) {
  if (m_pid <= 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (!m_child) {
    code = IsRunning() ? STILL_ACTIVE : 0;
    return true;
  }
  std::lock_guard<std::mutex> lock(g_childMutex);
  auto it = g_children.find(m_pid);
  if (it == g_children.end()) {
    code = 0;
    return true;
  }
  ChildRecord& r = it->second;
  ReapLocked(m_pid, r);
  if (!r.exited) {
    code = STILL_ACTIVE;
  } else if (WIFEXITED(r.status)) {
    code = DWORD(WEXITSTATUS(r.status));
  } else if (WIFSIGNALED(r.status)) {
    code = r.terminated ? r.terminateCode : DWORD(128 + WTERMSIG(r.status));
  } else {
    code = 0;
  }
  return true;
}

// A process that has already ended gives ERROR_ACCESS_DENIED. The requested code is stored before
// the kill, so the reap that follows it finds the code already there.
bool ProcessHandle::Terminate(DWORD exitCode) {
  if (m_pid <= 0 || !IsRunning()) {
    SetLastError(m_pid <= 0 ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    return false;
  }
  if (m_child) {
    std::lock_guard<std::mutex> lock(g_childMutex);
    auto it = g_children.find(m_pid);
    if (it != g_children.end()) {
      it->second.terminated = true;
      it->second.terminateCode = exitCode;
    }
  }
  if (kill(m_pid, SIGKILL) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  return true;
}

// Sends SIGTERM, and gives false for an empty handle, an ended process or a failed kill.
bool ProcessHandle::RequestClose() {
  if (m_pid <= 0 || !IsRunning()) return false;
  return kill(m_pid, SIGTERM) == 0;
}

// Pids above 0x7FFFFFFF do not fit a positive pid_t and are refused. A living child gets a child
// handle that adds a reference to its record. Any other pid, an ended child included, is opened
// only when /proc shows it alive, and ERROR_INVALID_PARAMETER is returned otherwise.
DWORD OpenProcess(DWORD pid, ProcessHandle& out) {
  out.Close();
  if (pid == 0 || pid == 0xFFFFFFFFu || pid > 0x7FFFFFFFu) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  {
    std::lock_guard<std::mutex> lock(g_childMutex);
    auto it = g_children.find(pid_t(pid));
    if (it != g_children.end()) {
      ReapLocked(it->first, it->second);
      if (!it->second.exited) {
        ++it->second.refs;
        out.m_pid = pid_t(pid);
        out.m_child = true;
        out.m_startTime = ReadStat(pid_t(pid)).startTime;
        return ERROR_SUCCESS;
      }
    }
  }
  StatInfo s = ReadStat(pid_t(pid));
  if (!StatAlive(s)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERROR_INVALID_PARAMETER;
  }
  out.m_pid = pid_t(pid);
  out.m_startTime = s.startTime;
  out.m_child = false;
  return ERROR_SUCCESS;
}

// Returns 0 when the process cannot be opened or keeps running. It returns 1 when it ends within
// timeoutMs of SIGTERM, or ended while Terminate failed, and 2 when SIGKILL was needed. The final
// wait is at most 500 × 2 ms.
int TerminatePolitely(DWORD pid, DWORD timeoutMs) {
  ProcessHandle h;
  if (OpenProcess(pid, h) != ERROR_SUCCESS) return 0;
  h.RequestClose();
  if (h.Wait(timeoutMs) == WAIT_OBJECT_0) return 1;
  if (!h.Terminate(0)) return h.IsRunning() ? 0 : 1;
  // SIGKILL cannot be refused; a short real wait lets the kernel finish the process.
  for (int i = 0; i < 500 && h.IsRunning(); ++i) usleep(2000);
  return h.IsRunning() ? 0 : 2;
}

// ---------------------------------------------------------------------------------------
// Starting

namespace {

// Owns one descriptor. Move assignment swaps, so the descriptor this object held before is closed
// by the moved-from temporary.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&& o) noexcept {
    std::swap(m_fd, o.m_fd);
    return *this;
  }
  int get() const { return m_fd; }

 private:
  int m_fd = -1;
};

// Opens an output file the way the child will write it; relative names are ours.
DWORD OpenOutput(const std::string& name, bool append, Fd& out) {
  // A failed resolve gives ERROR_PATH_NOT_FOUND and an empty path gives ERROR_INVALID_PARAMETER.
  // O_CLOEXEC keeps the descriptor out of the child except through the dup2 onto 1 or 2. ENOENT
  // from open, a missing folder, maps to ERROR_PATH_NOT_FOUND.
  DWORD err = ERROR_SUCCESS;
  fs::path p = ResolvePath(name, &err);
  if (err != ERROR_SUCCESS || p.empty()) return err ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd = ::open(p.c_str(), flags, 0666);
  if (fd < 0) return errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno);
  out = Fd(fd);
  return ERROR_SUCCESS;
}

// The pointers point into v, so v must outlive the array and stay unchanged. The trailing null
// ends the list for exec-style calls.
std::vector<char*> CStrings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

DWORD SpawnErrorCode(int err) {
  switch (err) {
    case ENOEXEC: return ERROR_BAD_FORMAT;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    default: return ErrorFromErrno(err);
  }
}

// These signals are reset to their defaults in every child, so dispositions set in this process,
// ignored signals among them, do not reach programs it starts.
const int kResetSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2};

// The forked child runs the batch interpreter itself instead of exec. A detached child gets a new
// session, with /dev/null on stdin and on any output not redirected. The dup2 onto 2 follows
// stdout's, so stderrToStdout follows whatever 1 became. The program name is dropped from the
// arguments. Output is flushed before _exit, and the exit code keeps its low 8 bits.
DWORD StartBatch(const fs::path& file, const std::vector<std::string>& argv, const ProcessOptions& options,
                 int outFd, int errFd, const fs::path& workDir, pid_t& pidOut) {
  int nullFd = options.detached ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
  pid_t pid = fork();
  if (pid < 0) {
    if (nullFd >= 0) ::close(nullFd);
    return ErrorFromErrno(errno);
  }
  if (pid == 0) {
    if (options.detached) setsid();
    if (nullFd >= 0) dup2(nullFd, 0);
    if (outFd >= 0) dup2(outFd, 1);
    else if (nullFd >= 0) dup2(nullFd, 1);
    if (options.stderrToStdout) dup2(1, 2);
    else if (errFd >= 0) dup2(errFd, 2);
    else if (nullFd >= 0) dup2(nullFd, 2);
    for (int s : kResetSignals) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.niceness) (void)nice(options.niceness);
    DWORD code = 1;
    try {
      ProcessOptions inner;
      inner.workingDirectory = workDir.string();
      inner.environment = options.environment;
      std::vector<std::string> args(argv.begin() + 1, argv.end());
      if (RunBatchFile(file.string(), args, inner, code) != ERROR_SUCCESS) code = 1;
    } catch (...) {
      code = 1;
    }
    fflush(nullptr);
    _exit(int(code & 0xFF));
  }
  // Only the child needs /dev/null, so the parent's copy is closed here.
  if (nullFd >= 0) ::close(nullFd);
  pidOut = pid;
  return ERROR_SUCCESS;
}

}  // namespace

// The program is found, the working folder is checked and made absolute, and the output files are
// opened before anything starts, so these errors are reported without a child existing. The Fd
// objects close this process's copies when the call returns.
DWORD CreateProcessArgv(const std::vector<std::string>& argvIn, const ProcessOptions& options,
                        ProcessHandle& out) {
  out.Close();
  auto fail = [](DWORD code) {
    SetLastError(code);
    return code;
  };
  if (argvIn.empty() || argvIn[0].empty()) return fail(ERROR_INVALID_PARAMETER);
  DWORD err = ERROR_SUCCESS;
  fs::path exe = FindProgram(argvIn[0], &err);
  if (exe.empty()) return fail(err);

  fs::path workDir;
  if (!options.workingDirectory.empty()) {
    DWORD werr = ERROR_SUCCESS;
    workDir = ResolvePath(options.workingDirectory, &werr);
    std::error_code ec;
    if (werr != ERROR_SUCCESS || !fs::is_directory(workDir, ec)) return fail(ERROR_PATH_NOT_FOUND);
    workDir = fs::absolute(workDir, ec);
  }

  Fd outFd, errFd;
  if (!options.stdoutFile.empty())
    if (DWORD e = OpenOutput(options.stdoutFile, options.appendOutput, outFd)) return fail(e);
  if (!options.stderrFile.empty() && !options.stderrToStdout)
    if (DWORD e = OpenOutput(options.stderrFile, options.appendOutput, errFd)) return fail(e);

  pid_t pid = 0;
  if (IsBatchFileName(exe.filename().string())) {
    if (DWORD e = StartBatch(exe, argvIn, options, outFd.get(), errFd.get(), workDir, pid)) return fail(e);
  } else {
    std::vector<std::string> argvCopy = argvIn;
    std::vector<char*> argv = CStrings(argvCopy);
    std::vector<std::string> envCopy;
    std::vector<char*> envp;
    if (options.environment) {
      envCopy = *options.environment;
      envp = CStrings(envCopy);
    }

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The file actions run in order. stderrToStdout duplicates 1 only after 1 has been set, so it
    // follows the redirected stdout.
    if (options.detached) posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (outFd.get() >= 0) posix_spawn_file_actions_adddup2(&fa, outFd.get(), 1);
    else if (options.detached) posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (options.stderrToStdout) posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else if (errFd.get() >= 0) posix_spawn_file_actions_adddup2(&fa, errFd.get(), 2);
    else if (options.detached) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&fa, workDir.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t def, none;
    sigemptyset(&def);
    for (int s : kResetSignals) sigaddset(&def, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &def);
    posix_spawnattr_setsigmask(&attr, &none);
    // The child starts with no blocked signals and with kResetSignals at their defaults.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (options.detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    int rc = posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(SpawnErrorCode(rc));
    // The niceness is set on the running child from here, once the spawn has returned.
    if (options.niceness) setpriority(PRIO_PROCESS, id_t(pid), options.niceness);
  }

  // The reference AddChild sets is the one held by out, which is filled right after.
  AddChild(pid);
  out.m_pid = pid;
  out.m_child = true;
  out.m_startTime = ReadStat(pid).startTime;
  SetLastError(ERROR_SUCCESS);
  return ERROR_SUCCESS;
}

DWORD CreateProcess(std::string_view commandLine, const ProcessOptions& options, ProcessHandle& out) {
  return CreateProcessArgv(CommandLineToArgv(commandLine), options, out);
}

// The result is the child's exit code, or the start error when starting failed. Since both are
// DWORDs, started tells the two apart.
DWORD RunAndWait(std::string_view commandLine, const ProcessOptions& options, bool* started) {
  ProcessHandle h;
  DWORD err = CreateProcess(commandLine, options, h);
  if (started) *started = err == ERROR_SUCCESS;
  if (err != ERROR_SUCCESS) return err;
  h.Wait(INFINITE);
  DWORD code = 0;
  h.GetExitCode(code);
  return code;
}

// ---------------------------------------------------------------------------------------
// The process list

std::vector<ProcessEntry> ListProcesses() {
  {
    // The sweep reaps our ended children first, so none of them lingers as a zombie entry in
    // /proc.
    std::lock_guard<std::mutex> lock(g_childMutex);
    SweepLocked();
  }
  std::vector<ProcessEntry> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    std::string name = e.path().filename().string();
    // Only all-digit names under /proc are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = pid_t(std::atol(name.c_str()));
    StatInfo s = ReadStat(pid);
    if (!StatAlive(s)) continue;
    ProcessEntry entry;
    entry.pid = DWORD(pid);
    entry.parentPid = DWORD(s.ppid);
    std::error_code lec;
    // A binary deleted while running has " (deleted)" appended to its link target, and that suffix
    // is cut. When the link cannot be read, the stat name stands in as exeName.
    fs::path exe = fs::read_symlink(e.path() / "exe", lec);
    if (!lec) {
      std::string t = exe.string();
      const std::string deleted = " (deleted)";
      if (t.size() > deleted.size() && t.compare(t.size() - deleted.size(), deleted.size(), deleted) == 0)
        t.resize(t.size() - deleted.size());
      entry.imagePath = t;
      entry.exeName = entry.imagePath.filename().string();
    } else {
      entry.exeName = s.comm;
    }
    out.push_back(std::move(entry));
  }
  std::sort(out.begin(), out.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return out;
}

// Matching ignores case and tries the name as given and without ".exe", so "bash.exe" finds a
// process named bash.
std::vector<ProcessEntry> FindProcessesByName(std::string_view name) {
  std::string_view stem = name;
  if (EndsWithNoCase(stem, ".exe")) stem.remove_suffix(4);
  std::vector<ProcessEntry> out;
  for (ProcessEntry& e : ListProcesses())
    if (EqualsNoCase(e.exeName, name) || EqualsNoCase(e.exeName, stem)) out.push_back(std::move(e));
  return out;
}

}  // namespace platform
