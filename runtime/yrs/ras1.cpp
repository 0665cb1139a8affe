/*
 * Implements the trace: parses the level text into global classes and per-unit groups, answers
 * entry blocks' flag syncs, formats each event into one record and sends it to the default
 * destination, to live captures and to registered stores. Settings, destination, captures and the
 * log file's block share g_mutex, and the settings are loaded on first use under it. Lines bound
 * for a log file collect in a static block that a detached flusher thread writes, as do urgent
 * lines and the exit, fork and fatal-signal hooks. Each change of the settings bumps
 * RAS1_ChangeCounter so cached block flags go stale; ParseTraceLine and TraceCapture read the
 * records back.
 */
#include "runtime/yrs/ras1.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <strings.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/environment.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/internal.h"

extern "C" {
// Starts at 1, so a block's initial stamp of 0 never matches it and the first RAS1_FLAGS on every
// block syncs.
int RAS1_ChangeCounter = 1;
}

// One capture's lines, under its own mutex; quiet is kept so the destructor can undo its count in
// g_quiet.
struct yrs::TraceCapture::Impl {
  std::mutex mutex;
  std::vector<std::string> lines;
  bool quiet;
};

namespace {

// One (UNIT:prefix classes) group: add holds the classes named inside it, and reset makes those
// classes replace the global ones instead of adding to them.
struct Group {
  std::string prefix;
  bool reset = false;  // NONE inside the group
  unsigned add = 0;
};

// Groups stay in text order because FlagsForLocked lets the last matching one win; logFile is the
// name after '>'.
struct Level {
  unsigned global = RAS1_ERROR;
  std::vector<Group> groups;
  std::string logFile;
};

// A registered destination; write is called with store as its first argument.
struct Store {
  std::string name;
  void* store;
  RAS1_StoreWrite write;
};

std::mutex g_mutex;  // settings, destination, captures, the file sink's buffer
bool g_loaded = false;
Level g_level;
// 2 is stderr; a value above 2 is a log file opened by OpenDestinationLocked, and only then does
// WriteLineLocked buffer.
int g_fd = 2;

// Lines to a log file are gathered here and written in blocks: on a short interval, when
// the block is full, at once after an ERROR line, at exit and on a fatal signal. A fixed
// block, so that the signal handler can write it without allocating.
constexpr size_t kSinkBlock = 64 * 1024;
constexpr auto kFlushInterval = std::chrono::milliseconds(200);
// Only the first g_sinkLength bytes are pending; the flusher, urgent lines, exit, fork and the
// signal handler all empty it.
char g_sink[kSinkBlock];
size_t g_sinkLength = 0;
// Set only after a flusher thread has actually started; the fork child clears it because the
// thread does not exist there.
bool g_flusherRunning = false;
std::condition_variable* g_flusherWake = new std::condition_variable;  // never destroyed: the flusher may outlive exit
// Every live capture gets each line of every record, appended under g_mutex.
std::vector<yrs::TraceCapture::Impl*> g_captures;
// The number of live quiet captures; while it is above zero the default destination gets nothing.
int g_quiet = 0;

// Stores are only ever added; readers take a count and then read that many.
constexpr int kMaxStores = 32;
Store g_stores[kMaxStores];
// Published with release after the slot is filled, so a reader that acquires n sees n complete
// slots.
std::atomic<int> g_storeCount{0};
std::mutex g_storeMutex;

// Skips 0 when the counter wraps: a stamp of 0 means never synced, so the counter must never equal
// it.
void BumpCounter() {
  int next = __atomic_add_fetch(&RAS1_ChangeCounter, 1, __ATOMIC_ACQ_REL);
  if (next == 0) __atomic_add_fetch(&RAS1_ChangeCounter, 1, __ATOMIC_ACQ_REL);  // 0 means "never synced"
}

// Applies one class word to bits; false for an unknown word.
bool ApplyClass(std::string_view word, unsigned& bits, bool& reset) {
  struct Named {
    const char* name;
    unsigned bits;
  };
  static const Named kNames[] = {{"ERROR", RAS1_ERROR}, {"FLOW", RAS1_FLOW},   {"DETAIL", RAS1_DETAIL},
                                 {"STATE", RAS1_STATE}, {"DUMP", RAS1_DUMP},   {"ALL", RAS1_ALL}};
  // NONE clears what this word list gathered so far and reports reset, which a group uses to drop
  // the global classes.
  if (platform::EqualsNoCase(word, "NONE")) {
    bits = 0;
    reset = true;
    return true;
  }
  for (const Named& n : kNames) {
    if (platform::EqualsNoCase(word, n.name)) {
      bits |= n.bits;
      return true;
    }
  }
  // A number is parsed with base 0, so 0x120 and 288 both work; it must use the whole word and fit
  // 32 bits, so 0x1FFFFFFFF or 12ab is an unknown word.
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') {
    std::string text(word);
    char* end = nullptr;
    errno = 0;
    unsigned long v = std::strtoul(text.c_str(), &end, 0);
    if (errno == 0 && end && *end == '\0' && v <= 0xFFFFFFFFul) {
      bits |= unsigned(v);
      return true;
    }
  }
  return false;
}

// Splits a filter into words, '(' and ')' standing alone.
std::vector<std::string> Words(std::string_view text) {
  // For example "ERROR(UNIT:yw FLOW)" gives the words ERROR, (, UNIT:yw, FLOW and ).
  std::vector<std::string> words;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty()) words.push_back(cur), cur.clear();
  };
  for (char c : text) {
    if (c == '(' || c == ')') {
      flush();
      words.emplace_back(1, c);
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      flush();
    } else {
      cur += c;
    }
  }
  flush();
  return words;
}

// Builds a local Level and always stores it in out, even when a problem was noted, so a bad
// setting is applied as far as it parsed; only the first problem is kept.
bool ParseLevel(std::string_view text, Level& out, std::string* error) {
  Level level;
  level.global = RAS1_ERROR;
  std::string problem;
  auto note = [&](const std::string& p) {
    if (problem.empty()) problem = p;
  };
  // Everything after the first '>' is the log file; a '^' just before the '>' is dropped. For
  // example "ERROR ^> a.log" gives filter "ERROR " and file "a.log".
  size_t gt = text.find('>');
  std::string_view filter = text.substr(0, gt);
  if (gt != std::string_view::npos) {
    level.logFile = std::string(platform::TrimBlanks(text.substr(gt + 1)));
    filter = platform::TrimBlanks(filter);
    if (!filter.empty() && filter.back() == '^') filter.remove_suffix(1);
  }
  std::vector<std::string> words = Words(filter);
  // Without any global word the global stays ERROR, so "(UNIT:x FLOW)" alone keeps ERROR for every
  // other unit; a lone NONE gives 0.
  bool any = false;
  unsigned global = 0;
  bool reset = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "(") {
      // No nesting: the first ')' after the '(' closes the group, and an unclosed group stops the
      // parse.
      size_t close = i + 1;
      while (close < words.size() && words[close] != ")") ++close;
      if (close >= words.size()) {
        note("a group without its ')'");
        break;
      }
      // A group must start with a word beginning UNIT: in any case, otherwise it is skipped whole;
      // "UNIT:" alone gives an empty prefix, which matches every unit.
      if (close == i + 1 || words[i + 1].size() < 5 || !platform::EqualsNoCase(words[i + 1].substr(0, 5), "UNIT:")) {
        note("a group that does not start with UNIT:");
        i = close;
        continue;
      }
      Group g;
      g.prefix = words[i + 1].substr(5);
      for (size_t j = i + 2; j < close; ++j) {
        bool r = false;
        // An unknown word is noted, but the group is still kept with the words that did parse.
        if (!ApplyClass(words[j], g.add, r)) note("unknown class " + words[j]);
        if (r) g.reset = true;
      }
      level.groups.push_back(std::move(g));
      i = close;
    } else if (words[i] == ")") {
      note("a ')' without its group");
    } else {
      any = true;
      if (!ApplyClass(words[i], global, reset)) note("unknown class " + words[i]);
    }
  }
  if (any) level.global = global;
  out = std::move(level);
  if (error) *error = problem;
  return problem.empty();
}

// Caller holds g_mutex. Each group whose prefix begins the unit name replaces the result, so the
// last match wins: with global ERROR and groups (UNIT:yw FLOW) then (UNIT:ywpx NONE DETAIL), unit
// ywpxhist gets 0x10 and ywabc gets 0xC0.
unsigned FlagsForLocked(std::string_view unit) {
  unsigned flags = g_level.global;
  for (const Group& g : g_level.groups) {
    if (unit.size() >= g.prefix.size() && platform::EqualsNoCase(unit.substr(0, g.prefix.size()), g.prefix)) {
      flags = (g.reset ? 0u : g_level.global) | g.add;
    }
  }
  return flags;
}

// Retries on EINTR and carries on after short writes; any other error drops the rest without a
// report.
void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= size_t(n);
  }
}

// Caller holds g_mutex; the block is emptied even when the write failed.
void FlushSinkLocked() {
  if (g_sinkLength == 0) return;
  WriteAll(g_fd, g_sink, g_sinkLength);
  g_sinkLength = 0;
}

// Holds g_mutex except while waiting: it sleeps until the block has data, then waits one interval
// more (or until woken) so later lines go out in the same write.
void FlusherLoop() {
  std::unique_lock<std::mutex> lock(g_mutex);
  for (;;) {
    g_flusherWake->wait(lock, [] { return g_sinkLength > 0; });
    // Lines of the next interval join the block before it is written.
    g_flusherWake->wait_for(lock, kFlushInterval);
    FlushSinkLocked();
  }
}

// Fatal signals write what is buffered, then take their previous course.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
struct sigaction g_previous[sizeof kFatalSignals / sizeof kFatalSignals[0]];

// The length is read without the lock, so it is bounds-checked before the write. The previous
// action for this signal is then restored and the signal raised again, so the earlier handler or
// the default action runs.
void OnFatalSignal(int sig) {
  // No lock: the thread that died may hold it. At worst the block's last line is partial.
  size_t n = g_sinkLength;
  if (n > 0 && n <= kSinkBlock && g_fd > 2) WriteAll(g_fd, g_sink, n);
  g_sinkLength = 0;
  for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
  }
  raise(sig);
}

void FlushAtExit() {
  std::lock_guard<std::mutex> lock(g_mutex);
  FlushSinkLocked();
}

// Once, when a log file is first opened.
void InstallSinkGuards() {
  // call_once means a log file opened by a later reload reuses the hooks installed the first time.
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(FlushAtExit);
    // A child of fork() must not write its parent's lines a second time, and finds the
    // lock free: fork waits for it.
    pthread_atfork([] { g_mutex.lock(); }, [] { g_mutex.unlock(); },
                   [] {
                     g_sinkLength = 0;
                     // No flusher thread exists in the child, so its next buffered line starts
                     // one.
                     g_flusherRunning = false;
                     // The parent's flusher may have been waiting on it: a new one for the child's.
                     g_flusherWake = new std::condition_variable;
                     g_mutex.unlock();
                   });
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = OnFatalSignal;
      sigemptyset(&action.sa_mask);
      // SA_RESETHAND puts back the default action as the handler starts, so a second fault inside
      // it does not enter it again.
      action.sa_flags = SA_RESETHAND;
      sigaction(kFatalSignals[i], &action, &g_previous[i]);
    }
  });
}

// Writes a line to the default destination: the log file's block, or stderr at once.
void WriteLineLocked(const std::string& line, bool urgent) {
  // Stderr, or any descriptor up to 2, is written straight through with no buffering.
  if (g_fd <= 2) {
    WriteAll(g_fd, line.data(), line.size());
    return;
  }
  // A line that would overflow the block flushes it first; a line larger than the whole block
  // bypasses it. For example, with 60 KiB held, a 10 KiB line first writes out the 60 KiB and is
  // then buffered.
  if (g_sinkLength + line.size() > kSinkBlock) FlushSinkLocked();
  if (line.size() > kSinkBlock) {
    WriteAll(g_fd, line.data(), line.size());
    return;
  }
  // The flusher is woken only when the block goes from empty to holding data; while it is
  // non-empty the flusher is already counting its interval.
  bool wasEmpty = g_sinkLength == 0;
  std::memcpy(g_sink + g_sinkLength, line.data(), line.size());
  g_sinkLength += line.size();
  if (urgent) {
    FlushSinkLocked();
    return;
  }
  // The first buffered line starts the flusher; if no thread can be made the flag stays false, so
  // the next line tries again.
  if (!g_flusherRunning) {
    try {
      std::thread(FlusherLoop).detach();
      g_flusherRunning = true;
    } catch (const std::system_error&) {
      FlushSinkLocked();  // no thread to be had: write through
      return;
    }
  }
  if (wasEmpty) g_flusherWake->notify_one();
}

// Called with g_mutex held on every load: writes out and closes the previous log file, then stays
// on stderr unless the level or YRS_LOGFILE names a file that opens. A failed open is reported on
// stderr.
void OpenDestinationLocked() {
  FlushSinkLocked();
  if (g_fd > 2) ::close(g_fd);
  g_fd = 2;
  std::string file = g_level.logFile;
  if (file.empty()) {
    const char* setting = BSS1_GetEnv("YRS_LOGFILE", nullptr);
    if (setting) file = std::string(platform::TrimBlanks(setting));
  }
  if (file.empty()) return;
  std::string path = platform::ResolvePath(file).string();
  // O_APPEND makes each write go to the current end of the file; O_CLOEXEC keeps the descriptor
  // out of programs started by exec.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::string msg = "trace: cannot open log file " + path + ": " + std::strerror(errno) + "; tracing to stderr\n";
    WriteAll(2, msg.data(), msg.size());
    return;
  }
  g_fd = fd;
  InstallSinkGuards();
}

// An empty or unset setting parses to ERROR. A bad setting is reported on stderr, and the part
// that parsed still takes effect in g_level.
void LoadLocked() {
  const char* setting = BSS1_GetEnv("YRS_RAS1", nullptr);
  std::string error;
  ParseLevel(setting ? setting : "", g_level, &error);
  if (!error.empty()) {
    std::string msg = "trace: YRS_RAS1 \"" + std::string(setting ? setting : "") + "\": " + error + " (ignored)\n";
    WriteAll(2, msg.data(), msg.size());
  }
  OpenDestinationLocked();
  g_loaded = true;
}

void EnsureLoadedLocked() {
  if (!g_loaded) LoadLocked();
}

// The event words a record line ends with. A text that would read as one of them has its
// first letter escaped, so that a reader telling events apart by these words never takes a
// text for an entry or an exit.
constexpr std::string_view kEntryWord = "Entry";
constexpr std::string_view kExitWord = "Exit";
constexpr std::string_view kDumpWord = "Dump";

bool StartsWithNoCase(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && platform::EqualsNoCase(text.substr(0, word.size()), word);
}

// A unit or function name: each byte that would end its field (or the record) is written
// as '_', an empty name as "-".
void AppendName(std::string& out, const char* s, int len, std::string_view forbidden) {
  // A negative len means NUL-terminated; a null pointer or zero length gives "-". Forbidden lists
  // the bytes that would end this field, such as ',' in the unit name.
  size_t n = s ? (len >= 0 ? size_t(len) : std::strlen(s)) : 0;
  if (n == 0) {
    out += '-';
    return;
  }
  size_t at = out.size();
  out.append(s, n);
  for (size_t i = at; i < out.size(); ++i) {
    char& c = out[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || forbidden.find(c) != std::string_view::npos) c = '_';
  }
}

// Trailing CR and LF are dropped first. wordAt marks the first non-blank byte when the text starts
// with Entry, Exit or Dump, so that byte alone is escaped; for example "  exit now" becomes "
// \x65xit now".
void AppendEscaped(std::string& out, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  size_t lead = 0;
  while (lead < text.size() && (text[lead] == ' ' || text[lead] == '\t')) ++lead;
  std::string_view rest = text.substr(lead);
  size_t wordAt = (StartsWithNoCase(rest, kEntryWord) || StartsWithNoCase(rest, kExitWord) ||
                   StartsWithNoCase(rest, kDumpWord))
                      ? lead
                      : std::string_view::npos;
  // Bytes are copied in runs: each byte that needs an escape first appends the run before it, then
  // its escape, and the next run starts after it.
  size_t plain = 0;  // start of the run of bytes that need no escape
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != 0x7F && c != '\\' && i != wordAt) continue;
    out.append(text.data() + plain, i - plain);
    plain = i + 1;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  out.append(text.data() + plain, text.size() - plain);
}

// The record's head, "(SSSSSSSS.mmm-TTTTTTTT:unit,line,"function") ". The thread id and
// the time up to the second are kept per thread: they change rarely.
void AppendHeader(std::string& out, const RAS1_EPB* epb, int line) {
  // Masked to 32 bits, so it fits the 8 hex digits of the head.
  thread_local unsigned long tid = static_cast<unsigned long>(::syscall(SYS_gettid)) & 0xFFFFFFFFul;
  thread_local time_t stampSecond = -1;
  thread_local char stampText[24];  // "(SSSSSSSS."
  struct timespec now;
  BSS1_GetTime(&now);
  // stampSecond starts at -1, so the first call on each thread formats the prefix.
  if (now.tv_sec != stampSecond) {
    std::snprintf(stampText, sizeof stampText, "(%08lX.", static_cast<unsigned long>(now.tv_sec) & 0xFFFFFFFFul);
    stampSecond = now.tv_sec;
  }
  char rest[32];
  // The milliseconds come from tv_nsec: 42,500,000 ns gives "042".
  int n = std::snprintf(rest, sizeof rest, "%03ld-%08lX:", long(now.tv_nsec / 1000000), tid);
  out += stampText;
  out.append(rest, size_t(n));
  AppendName(out, epb && epb->unit ? epb->unit->name : nullptr, -1, ",)\"");
  n = std::snprintf(rest, sizeof rest, ",%d,\"", line);
  out.append(rest, size_t(n));
  // The function name is taken at its stored length; the unit name is read up to its NUL.
  AppendName(out, epb ? epb->name : nullptr, epb && epb->name ? epb->nameLength : -1, ")\"");
  out += "\") ";
}

enum class Event { kEntry, kExit, kText, kDump };

// One record: its line, then for a dump its rows as continuation lines.
// urgent: an ERROR line, or one written whatever the level; it reaches the file at once.
void Emit(const RAS1_EPB* epb, int line, Event event, std::string_view text, bool urgent = false,
          const std::vector<std::string>* rows = nullptr) {
  // Kept from line to line, so a line costs no allocation; a store that traces while it
  // writes a line gets a fresh one.
  thread_local std::string kept;
  thread_local int depth = 0;
  std::string fresh;
  std::string& out = depth == 0 ? kept : fresh;
  out.clear();
  ++depth;
  // Restores depth on every way out of Emit, including an exception thrown while building the
  // line.
  struct Leave {
    ~Leave() { --depth; }
  } leave;
  AppendHeader(out, epb, line);
  switch (event) {
    case Event::kEntry: out += kEntryWord; break;
    case Event::kExit:
      out += kExitWord;
      // The exit text is appended as it stands, without escaping; RAS1_Event only passes
      // "rc=<decimal>".
      if (!text.empty()) out.append(" ").append(text);
      break;
    case Event::kDump:
      out += kDumpWord;
      out += ' ';
      AppendEscaped(out, text);
      break;
    case Event::kText: AppendEscaped(out, text); break;
  }
  out += '\n';
  // Holds each line's start plus a final end, so line i spans starts[i] to starts[i+1]; a record
  // without rows has {0, size}.
  std::vector<size_t> starts{0};  // where each line of the record begins
  if (rows) {
    for (const std::string& row : *rows) {
      starts.push_back(out.size());
      out += row;
      out += '\n';
    }
  }
  starts.push_back(out.size());
  {
    // The default destination and the captures are served under g_mutex, each capture also under
    // its own mutex; the stores are called after g_mutex is released, so a store may itself trace.
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoadedLocked();
    if (g_quiet == 0) WriteLineLocked(out, urgent);
    for (auto* c : g_captures) {
      std::lock_guard<std::mutex> cl(c->mutex);
      for (size_t i = 0; i + 1 < starts.size(); ++i) c->lines.push_back(out.substr(starts[i], starts[i + 1] - starts[i]));
    }
  }
  // The count is read once; a store registered meanwhile starts with the next record.
  int stores = g_storeCount.load(std::memory_order_acquire);
  for (int i = 0; i < stores; ++i)
    for (size_t j = 0; j + 1 < starts.size(); ++j)
      g_stores[i].write(g_stores[i].store, out.data() + starts[j], int(starts[j + 1] - starts[j]));
}

// Formats into a 512-byte stack buffer using a copy of args, so the original args is still usable
// for a heap buffer when the text does not fit. A null format gives an empty text, a formatting
// error the format itself.
std::string Format(const char* format, va_list args) {
  if (!format) return std::string();
  va_list copy;
  va_copy(copy, args);
  char small[512];
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string(format);
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::string big(size_t(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(size_t(n));
  return big;
}

// Reverses AppendEscaped for \\, \n, \r and \xHH; any other escape, or one cut off at the end,
// makes the line invalid.
bool Unescape(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i >= in.size()) return false;
    switch (in[i]) {
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'x': {
        if (i + 2 >= in.size()) return false;
        std::string hex(in.substr(i + 1, 2));
        char* end = nullptr;
        long v = std::strtol(hex.c_str(), &end, 16);
        if (!end || *end) return false;
        out += char(v);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

extern "C" {

// Reads the counter before computing the flags and stores the stamp last with release, so a reader
// that sees the new stamp in RAS1_FLAGS also sees the new flags, and a change that lands meanwhile
// leaves the stamp behind and forces another sync. A null block gives 0; a block without a counter
// follows RAS1_ChangeCounter.
unsigned RAS1_Sync(RAS1_EPB* epb) {
  if (!epb) return 0;
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureLoadedLocked();
  int stamp = __atomic_load_n(epb->counter ? epb->counter : &RAS1_ChangeCounter, __ATOMIC_ACQUIRE);
  unsigned flags = FlagsForLocked(epb->unit && epb->unit->name ? epb->unit->name : "");
  __atomic_store_n(&epb->flags, flags, __ATOMIC_RELAXED);
  __atomic_store_n(&epb->stamp, stamp, __ATOMIC_RELEASE);
  return flags;
}

// The int argument is read only for EXIT_VALUE; any kind other than ENTRY and EXIT_VALUE is
// written as a plain exit.
void RAS1_Event(RAS1_EPB* epb, int line, int kind, ...) {
  switch (kind) {
    case RAS1_EV_ENTRY: Emit(epb, line, Event::kEntry, {}); break;
    case RAS1_EV_EXIT_VALUE: {
      va_list args;
      va_start(args, kind);
      int value = va_arg(args, int);
      va_end(args);
      Emit(epb, line, Event::kExit, "rc=" + std::to_string(value));
      break;
    }
    default: Emit(epb, line, Event::kExit, {}); break;
  }
}

void RAS1_VPrintf(RAS1_EPB* epb, int line, const char* format, va_list args) {
  // Always urgent: a line written whatever the level reaches a log file at once.
  Emit(epb, line, Event::kText, Format(format, args), true);
}

void RAS1_Printf(RAS1_EPB* epb, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  RAS1_VPrintf(epb, line, format, args);
  va_end(args);
}

void RAS1_PrintfClass(RAS1_EPB* epb, int line, unsigned classes, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Urgent only when the classes include ERROR; other lines wait for the flusher.
  Emit(epb, line, Event::kText, Format(format, args), (classes & RAS1_ERROR) != 0);
  va_end(args);
}

// One row per 16 bytes: the offset, each byte in hex with missing columns padded, then the
// printable bytes between bars with '.' for the others. For example 20 bytes give rows +0000 and
// +0010, the second with 4 bytes and 12 blank columns. A null address gives the heading alone.
void RAS1_Dump(RAS1_EPB* epb, int line, const void* address, size_t length, const char* heading, ...) {
  std::string head;
  if (heading) {
    va_list args;
    va_start(args, heading);
    head = Format(heading, args);
    va_end(args);
  } else {
    head = "Dump of " + std::to_string(length) + " bytes";
  }
  std::vector<std::string> rows;
  const auto* bytes = static_cast<const unsigned char*>(address);
  for (size_t off = 0; bytes && off < length; off += 16) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, "+%04zX", off);
    std::string row(buf, size_t(n));
    std::string chars;
    for (size_t i = off; i < off + 16; ++i) {
      if (i < length) {
        std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
        row += buf;
        chars += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? char(bytes[i]) : '.';
      } else {
        row += "   ";
      }
    }
    row += " |" + chars + "|";
    rows.push_back(std::move(row));
  }
  Emit(epb, line, Event::kDump, head, false, &rows);
}

// Names are compared as whole strings, so a second store of the same name gets 2. The slot is
// filled under g_storeMutex and the count published afterwards, so Emit reads the stores without
// that lock.
int RAS1_RegisterStore(const char* name, int nameLength, void* store, RAS1_StoreWrite write, int) {
  if (!write || !name || nameLength <= 0) return 1;
  std::string n(name, size_t(nameLength));
  std::lock_guard<std::mutex> lock(g_storeMutex);
  int count = g_storeCount.load(std::memory_order_relaxed);
  for (int i = 0; i < count; ++i)
    if (g_stores[i].name == n) return 2;
  if (count >= kMaxStores) return 3;
  g_stores[count] = Store{n, store, write};
  g_storeCount.store(count + 1, std::memory_order_release);
  return 0;
}

}  // extern "C"

namespace yrs {

// Calls detail::ReloadEnvironmentFiles before LoadLocked reads YRS_RAS1 and YRS_LOGFILE; the
// counter is bumped only after the new level is in place, so each block that re-syncs sees it.
void ReloadSettings() {
  detail::ReloadEnvironmentFiles();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    LoadLocked();
  }
  BumpCounter();
}

void FlushTrace() {
  std::lock_guard<std::mutex> lock(g_mutex);
  FlushSinkLocked();
}

void SetTraceLevel(std::string_view level) {
  platform::SetEnvironmentValue("YRS_RAS1", level);
  ReloadSettings();
}

// The classes are parsed before the lock is taken, so an unknown word changes nothing. The group
// goes after the existing ones and so wins over them, until a reload rebuilds the level without
// it.
bool AddTraceFilter(std::string_view unitPrefix, std::string_view classes) {
  Group g;
  g.prefix = std::string(unitPrefix);
  for (const std::string& w : Words(classes)) {
    bool r = false;
    if (!ApplyClass(w, g.add, r)) return false;
    if (r) g.reset = true;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    EnsureLoadedLocked();
    g_level.groups.push_back(std::move(g));
  }
  BumpCounter();
  return true;
}

unsigned TraceFlagsFor(std::string_view unit) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureLoadedLocked();
  return FlagsForLocked(unit);
}

// Parses into a scratch Level, leaving the current settings alone.
bool CheckTraceLevel(std::string_view level, std::string* error) {
  Level parsed;
  return ParseLevel(level, parsed, error);
}

namespace {

bool IsHex(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

bool IsDecimal(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A dump's continuation row: "+OOOO HH ...".
bool IsDumpRow(std::string_view raw) {
  // A row is '+' then hex digits up to the first space; a record line starts with '(' and never
  // matches.
  size_t sp = raw.find(' ');
  return raw.size() > 1 && raw[0] == '+' && sp != std::string_view::npos && IsHex(raw.substr(1, sp - 1));
}

}  // namespace

// The head is checked by fixed positions, then the unit up to the first comma (never empty, since
// AppendName writes "-"), the line up to the next comma (at most 9 digits, so atoi cannot
// overflow) and the function up to the first quote, which must be followed by ") ".
bool ParseTraceLine(std::string_view raw, TraceLine* out) {
  if (!raw.empty() && raw.back() == '\n') raw.remove_suffix(1);
  TraceLine t;
  if (IsDumpRow(raw)) {
    t.kind = "DUMP";
    t.text = std::string(raw);
    if (out) *out = std::move(t);
    return true;
  }
  // "(SSSSSSSS.mmm-TTTTTTTT:unit,line,"function") event"
  if (raw.size() < 24 || raw[0] != '(' || raw[9] != '.' || raw[13] != '-' || raw[22] != ':') return false;
  std::string_view seconds = raw.substr(1, 8), millis = raw.substr(10, 3), thread = raw.substr(14, 8);
  if (!IsHex(seconds) || !IsDecimal(millis) || !IsHex(thread)) return false;
  std::string_view rest = raw.substr(23);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos || comma == 0) return false;
  t.unit = std::string(rest.substr(0, comma));
  rest = rest.substr(comma + 1);
  comma = rest.find(',');
  if (comma == std::string_view::npos || !IsDecimal(rest.substr(0, comma)) || comma > 9) return false;
  t.line = std::atoi(std::string(rest.substr(0, comma)).c_str());
  rest = rest.substr(comma + 1);
  if (rest.empty() || rest[0] != '"') return false;
  size_t quote = rest.find('"', 1);
  if (quote == std::string_view::npos || quote == 1 || rest.substr(quote, 3) != "\") ") return false;
  t.function = std::string(rest.substr(1, quote - 1));
  std::string_view event = rest.substr(quote + 3);

  // The seconds become a UTC calendar time; the milliseconds are copied as text.
  time_t when = static_cast<time_t>(std::strtoul(std::string(seconds).c_str(), nullptr, 16));
  struct tm tm;
  gmtime_r(&when, &tm);
  char stamp[40];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%.3s", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, std::string(millis).c_str());
  t.time = stamp;
  t.thread = std::string(thread);

  // Event words match in exact case; AppendEscaped escapes a text starting with them in any case,
  // so a TEXT line never reaches these branches.
  if (event == kEntryWord) {
    t.kind = "ENTRY";
  } else if (event == kExitWord) {
    t.kind = "EXIT";
  } else if (event.size() > kExitWord.size() && event.substr(0, kExitWord.size() + 1) == "Exit ") {
    t.kind = "EXIT";
    t.text = std::string(event.substr(kExitWord.size() + 1));
  } else if (event.size() > kDumpWord.size() && event.substr(0, kDumpWord.size() + 1) == "Dump ") {
    t.kind = "DUMP";
    if (!Unescape(event.substr(kDumpWord.size() + 1), t.text)) return false;
  } else {
    t.kind = "TEXT";
    if (!Unescape(event, t.text)) return false;
  }
  if (out) *out = std::move(t);
  return true;
}

// Registered under g_mutex, so the capture gets every record emitted from then on; a quiet capture
// also silences the default destination until it is destroyed.
TraceCapture::TraceCapture(bool quiet) : m_impl(new Impl) {
  m_impl->quiet = quiet;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_captures.push_back(m_impl);
  if (quiet) ++g_quiet;
}

// Unregistered under g_mutex before Impl is deleted, so no Emit can still append to it.
TraceCapture::~TraceCapture() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_captures.erase(std::remove(g_captures.begin(), g_captures.end(), m_impl), g_captures.end());
    if (m_impl->quiet) --g_quiet;
  }
  delete m_impl;
}

std::vector<std::string> TraceCapture::Raw() const {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  // Returns a copy, so callers read it without holding the capture's lock.
  return m_impl->lines;
}

// A dump row parses with an empty unit and takes time, thread, unit, function and line from the
// last full record before it; lines that do not parse are skipped.
std::vector<TraceLine> TraceCapture::Lines() const {
  std::vector<TraceLine> out;
  TraceLine record;  // the record a continuation row belongs to
  for (const std::string& raw : Raw()) {
    TraceLine t;
    if (!ParseTraceLine(raw, &t)) continue;
    if (t.unit.empty()) {
      t.time = record.time;
      t.thread = record.thread;
      t.unit = record.unit;
      t.function = record.function;
      t.line = record.line;
    } else {
      record = t;
    }
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<TraceLine> TraceCapture::Lines(std::string_view kind, std::string_view function) const {
  std::vector<TraceLine> out;
  for (TraceLine& t : Lines())
    if (t.kind == kind && (function.empty() || t.function == function)) out.push_back(std::move(t));
  return out;
}

bool TraceCapture::Contains(std::string_view text) const {
  // Only TEXT lines are searched; dump headings and exit codes are not.
  for (const TraceLine& t : Lines("TEXT"))
    if (t.text.find(text) != std::string::npos) return true;
  return false;
}

// Drops the collected lines but leaves the capture registered, so it keeps collecting.
void TraceCapture::Clear() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  m_impl->lines.clear();
}

}  // namespace yrs
