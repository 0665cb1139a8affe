#include "platform/perfdata_proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/internal/perfdata_block_writer.h"
#include "platform/internal/perfdata_proc_text.h"
#include "platform/root.h"

namespace platform {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;  // FILETIME ticks
constexpr size_t kMaxKept = 4096;  // descriptors kept open at most
constexpr size_t kReadSize = 4096;  // a stat or status text fits; of /proc/stat only its first line is read

// The text of a read of `n` bytes into `buf`; false when nothing was read.
bool TextRead(char* buf, ssize_t n, std::string_view& text) {
  if (n <= 0) return false;
  buf[n] = '\0';
  text = std::string_view(buf, size_t(n));
  return true;
}

// Reads a /proc file with one read into `buf` (kReadSize bytes): the kernel hands its text
// out whole to a read large enough.
bool ReadOnce(int dir, const char* path, char* buf, std::string_view& text) {
  int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf, kReadSize - 1);
  ::close(fd);
  return TextRead(buf, n, text);
}

// The process or thread ids of a folder, ascending, into `out`.
void ListIds(DIR* d, std::vector<pid_t>& out) {
  out.clear();
  while (dirent* e = ::readdir(d)) {
    int id = 0;
    if (internal::ParseProcId(e->d_name, id)) out.push_back(pid_t(id));
  }
  std::sort(out.begin(), out.end());
}

// Decimal text of `n` into `out`, which ends the text with a NUL; the text's end.
char* PutDecimal(char* out, uint64_t n) {
  char digits[24];
  int k = 0;
  do {
    digits[k++] = char('0' + n % 10);
    n /= 10;
  } while (n);
  while (k) *out++ = digits[--k];
  *out = '\0';
  return out;
}

char* PutText(char* out, const char* text) {
  while (*text) *out++ = *text++;
  *out = '\0';
  return out;
}

const PerfCounterSpec kProcessCounters[] = {{PERF_TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER, 8},
                                            {PERF_TITLE_ELAPSED_TIME, PERF_ELAPSED_TIME, 8},
                                            {PERF_TITLE_ID_PROCESS, PERF_COUNTER_RAWCOUNT, 4},
                                            {PERF_TITLE_WORKING_SET, PERF_COUNTER_LARGE_RAWCOUNT, 8},
                                            {PERF_TITLE_WORKING_SET_PEAK, PERF_COUNTER_LARGE_RAWCOUNT, 8}};
const PerfCounterSpec kThreadCounters[] = {{PERF_TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER, 8},
                                           {PERF_TITLE_ELAPSED_TIME, PERF_ELAPSED_TIME, 8},
                                           {PERF_TITLE_ID_PROCESS, PERF_COUNTER_RAWCOUNT, 4},
                                           {PERF_TITLE_ID_THREAD, PERF_COUNTER_RAWCOUNT, 4}};

// A thread instance, held until the process object is written: its name is its ordinal.
struct ThreadRow {
  uint64_t ordinal;
  DWORD parentInstance;
  uint64_t values[4];
};

// The stat and status files of one process, kept open between collections: a read at
// offset 0 gives the current text again. A kept file belongs to its process, not to the
// number: once that process is gone its reads fail, and the number is opened anew.
struct KeptFiles {
  pid_t pid;
  int stat = -1;
  int status = -1;
};

// How many descriptors may be kept: they are placed at or above FD_SETSIZE, where select()
// never looks, and take at most half of what the descriptor limit leaves above it.
size_t KeepBudget() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 0;
  if (rl.rlim_cur <= rlim_t(2 * FD_SETSIZE)) return 0;
  return std::min<size_t>(size_t(rl.rlim_cur - FD_SETSIZE) / 2, kMaxKept);
}

}  // namespace

// Buffers and files kept between collections.
struct ProcPerfProvider::Scratch {
  internal::PerfBlockWriter writer;
  std::vector<pid_t> pids, tids;
  std::vector<ThreadRow> threads;
  std::vector<KeptFiles> kept, next;  // kept: ascending pids
  size_t keptCount = 0;               // open descriptors in `kept` and `next`
  size_t budget = 0;
  char stat[kReadSize];
  char status[kReadSize];

  ~Scratch() {
    for (auto& k : kept) Close(k);
    for (auto& k : next) Close(k);
  }
  void Close(KeptFiles& k) {
    for (int* fd : {&k.stat, &k.status}) {
      if (*fd < 0) continue;
      ::close(*fd);
      *fd = -1;
      --keptCount;
    }
  }
  // The kept files of `pid`, taken out of `kept` (a fresh entry when there are none).
  KeptFiles Take(pid_t pid) {
    auto it = std::lower_bound(kept.begin(), kept.end(), pid, [](const KeptFiles& k, pid_t p) { return k.pid < p; });
    if (it == kept.end() || it->pid != pid) return KeptFiles{pid};
    KeptFiles k = *it;
    it->stat = it->status = -1;
    return k;
  }
  // Reads `path` (below /proc) through the kept descriptor `fd`, or opens it and keeps it
  // while the budget allows.
  bool Read(int& fd, int procFd, const char* path, char* buf, std::string_view& text) {
    if (fd >= 0) {
      if (TextRead(buf, ::pread(fd, buf, kReadSize - 1, 0), text)) return true;
      ::close(fd);
      fd = -1;
      --keptCount;
    }
    int f = ::openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (f < 0) return false;
    ssize_t n = ::read(f, buf, kReadSize - 1);
    int high = -1;
    if (n > 0 && keptCount < budget) high = ::fcntl(f, F_DUPFD_CLOEXEC, FD_SETSIZE);
    ::close(f);
    if (high >= 0) {
      fd = high;
      ++keptCount;
    }
    return TextRead(buf, n, text);
  }
  // Closes the files of processes no longer listed and keeps this collection's.
  void EndCollection() {
    for (auto& k : kept) Close(k);
    std::sort(next.begin(), next.end(), [](const KeptFiles& a, const KeptFiles& b) { return a.pid < b.pid; });
    kept.swap(next);
    next.clear();
  }
};

ProcPerfProvider::ProcPerfProvider() : m_scratch(std::make_unique<Scratch>()) {}
ProcPerfProvider::ProcPerfProvider(std::vector<pid_t> only)
    : m_only(std::move(only)), m_scratch(std::make_unique<Scratch>()) {}
ProcPerfProvider::~ProcPerfProvider() = default;

std::vector<std::pair<DWORD, std::string>> ProcPerfProvider::Titles() {
  return {{2, "System"},
          {PERF_TITLE_PROCESSOR_TIME, "% Processor Time"},
          {PERF_TITLE_VIRTUAL_BYTES, "Virtual Bytes"},
          {PERF_TITLE_WORKING_SET_PEAK, "Working Set Peak"},
          {PERF_TITLE_WORKING_SET, "Working Set"},
          {PERF_TITLE_PROCESS, "Process"},
          {PERF_TITLE_THREAD, "Thread"},
          {PERF_TITLE_ELAPSED_TIME, "Elapsed Time"},
          {PERF_TITLE_ID_PROCESS, "ID Process"},
          {PERF_TITLE_ID_THREAD, "ID Thread"}};
}

DWORD ProcPerfProvider::ProcessorCount() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? DWORD(n) : 1;
}

DWORD ProcPerfProvider::Collect(const std::vector<DWORD>& indexes, bool all, std::string& block) {
  auto wanted = [&](DWORD i) { return all || std::find(indexes.begin(), indexes.end(), i) != indexes.end(); };
  bool wantProcess = wanted(PERF_TITLE_PROCESS);
  bool wantThread = wanted(PERF_TITLE_THREAD);

  timespec real{}, boot{};
  ::clock_gettime(CLOCK_REALTIME, &real);
  ::clock_gettime(CLOCK_BOOTTIME, &boot);
  int64_t now = UnixNanosToFileTicks(int64_t(real.tv_sec) * 1000000000 + real.tv_nsec);
  int64_t bootTicks = now - (int64_t(boot.tv_sec) * kTicksPerSecond + boot.tv_nsec / 100);
  long hz = ::sysconf(_SC_CLK_TCK);
  int64_t perTick = kTicksPerSecond / (hz > 0 ? hz : 100);
  long pageSize = ::sysconf(_SC_PAGESIZE);
  PerfBlockTimes times;
  times.perfTime = now;
  times.perfFreq = kTicksPerSecond;
  times.perfTime100nSec = now;
  std::string systemName = LocalComputerName();

  std::lock_guard<std::mutex> lock(m_mutex);
  Scratch& s = *m_scratch;
  internal::PerfBlockWriter& w = s.writer;
  w.Begin(block, systemName);
  std::string_view text;
  if (wantProcess) {
    w.BeginObject(PERF_TITLE_PROCESS, now, kTicksPerSecond, kProcessCounters);
    // Idle: the processors' idle time (the fourth figure of the "cpu" line) since boot.
    uint64_t idle = 0;
    if (ReadOnce(AT_FDCWD, "/proc/stat", s.stat, text)) internal::ParseCpuIdle(text, idle);
    uint64_t values[] = {idle * uint64_t(perTick), uint64_t(bootTicks), 0, 0, 0};
    w.AddInstance("Idle", PERF_NO_UNIQUE_ID, 0, 0, values);
  }
  s.threads.clear();

  // Every process is read only for the objects that need it.
  DIR* proc = (wantProcess || wantThread) ? ::opendir("/proc") : nullptr;
  int procFd = proc ? ::dirfd(proc) : -1;
  if (proc && m_only.empty()) ListIds(proc, s.pids);
  const std::vector<pid_t>& pids = m_only.empty() ? s.pids : m_only;
  char path[96];
  DWORD processInstance = 0;  // Idle is instance 0
  s.budget = proc ? KeepBudget() : 0;
  for (size_t n = 0; proc && n < pids.size(); ++n) {
    pid_t pid = pids[n];
    s.next.push_back(s.Take(pid));
    KeptFiles& files = s.next.back();
    char* pidEnd = PutDecimal(path, uint64_t(pid));
    PutText(pidEnd, "/stat");
    internal::ProcStat st;
    if (s.Read(files.stat, procFd, path, s.stat, text)) st = internal::ParseProcStat(text);
    if (!st.ok) {
      s.Close(files);  // a process that has gone keeps nothing open
      continue;
    }
    ++processInstance;
    if (wantProcess) {
      uint64_t peak = 0;
      PutText(pidEnd, "/status");
      std::string_view status;
      if (s.Read(files.status, procFd, path, s.status, status))
        peak = internal::ParseStatusNumber(status, "VmHWM:") * 1024;
      uint64_t ws = st.rssPages * uint64_t(pageSize);
      uint64_t values[] = {(st.utime + st.stime) * uint64_t(perTick),
                           uint64_t(bootTicks + int64_t(st.start) * perTick), uint64_t(pid), ws, std::max(peak, ws)};
      w.AddInstance(st.comm, PERF_NO_UNIQUE_ID, 0, 0, values);
    }
    if (!wantThread) continue;
    PutText(pidEnd, "/task");
    int taskFd = ::openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* task = taskFd >= 0 ? ::fdopendir(taskFd) : nullptr;
    if (!task) {
      if (taskFd >= 0) ::close(taskFd);
      continue;
    }
    ListIds(task, s.tids);
    for (size_t k = 0; k < s.tids.size(); ++k) {
      char* tidEnd = PutDecimal(PutText(pidEnd, "/task/"), uint64_t(s.tids[k]));
      PutText(tidEnd, "/stat");
      if (!ReadOnce(procFd, path, s.stat, text)) continue;
      internal::ProcStat t = internal::ParseProcStat(text);
      if (!t.ok) continue;
      s.threads.push_back({k, processInstance,
                           {(t.utime + t.stime) * uint64_t(perTick), uint64_t(bootTicks + int64_t(t.start) * perTick),
                            uint64_t(pid), uint64_t(s.tids[k])}});
    }
    ::closedir(task);
  }
  if (proc) {
    s.EndCollection();
    ::closedir(proc);
  }
  if (wantProcess) w.EndObject();

  if (wantThread) {
    w.BeginObject(PERF_TITLE_THREAD, now, kTicksPerSecond, kThreadCounters);
    char name[24];
    for (const ThreadRow& t : s.threads) {
      char* end = PutDecimal(name, t.ordinal);
      w.AddInstance(std::string_view(name, size_t(end - name)), PERF_NO_UNIQUE_ID, PERF_TITLE_PROCESS,
                    t.parentInstance, t.values);
    }
    w.EndObject();
  }
  w.Finish(times);
  return ERROR_SUCCESS;
}

}  // namespace platform
