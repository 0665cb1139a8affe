#include "platform/perfdata_proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "platform/internal/perf_block_writer.h"
#include "platform/internal/proc_text.h"
#include "platform/root.h"

namespace platform {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;  // FILETIME ticks
constexpr size_t kReadSize = 4096;  // a stat or status text fits; of /proc/stat only its first line is read

// Reads a /proc file with one read into `buf` (kReadSize bytes): the text, which the
// kernel hands out whole to a read large enough, or false when it cannot be read.
bool ReadOnce(int dir, const char* path, char* buf, std::string_view& text) {
  int fd = ::openat(dir, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, buf, kReadSize - 1);
  ::close(fd);
  if (n <= 0) return false;
  buf[n] = '\0';
  text = std::string_view(buf, size_t(n));
  return true;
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

}  // namespace

// Buffers kept between collections.
struct ProcPerfProvider::Scratch {
  internal::PerfBlockWriter writer;
  std::vector<pid_t> pids, tids;
  std::vector<ThreadRow> threads;
  char stat[kReadSize];
  char status[kReadSize];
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
  for (size_t n = 0; proc && n < pids.size(); ++n) {
    pid_t pid = pids[n];
    char* pidEnd = PutDecimal(path, uint64_t(pid));
    PutText(pidEnd, "/stat");
    if (!ReadOnce(procFd, path, s.stat, text)) continue;
    internal::ProcStat st = internal::ParseProcStat(text);
    if (!st.ok) continue;
    ++processInstance;
    if (wantProcess) {
      uint64_t peak = 0;
      PutText(pidEnd, "/status");
      std::string_view status;
      if (ReadOnce(procFd, path, s.status, status)) peak = internal::ParseStatusNumber(status, "VmHWM:") * 1024;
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
  if (proc) ::closedir(proc);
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
