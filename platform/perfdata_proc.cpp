#include "platform/perfdata_proc.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/root.h"

namespace platform {

namespace {

constexpr int64_t kTicksPerSecond = 10000000;  // FILETIME ticks

// Reads a small /proc file into `buf`; the length read, -1 when it cannot be read.
ssize_t ReadSmall(const char* path, char* buf, size_t size) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t total = 0;
  while (size_t(total) + 1 < size) {
    ssize_t n = ::read(fd, buf + total, size - 1 - size_t(total));
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  buf[total] = '\0';
  return total;
}

struct Stat {
  std::string comm;
  uint64_t utime = 0, stime = 0, start = 0, rssPages = 0;
  bool ok = false;
};

// Fields of a stat line; the name may hold blanks and parentheses, so it ends at the last ')'.
Stat ParseStat(const char* text) {
  Stat s;
  const char* open = std::strchr(text, '(');
  const char* close = std::strrchr(text, ')');
  if (!open || !close || close < open) return s;
  s.comm.assign(open + 1, close);
  const char* p = close + 1;
  // Field 3 (state) is the first after the name; utime is 14, stime 15, starttime 22, rss 24.
  for (int field = 3; field <= 24 && *p; ++field) {
    while (*p == ' ') ++p;
    char* end = nullptr;
    if (field == 14 || field == 15 || field == 22 || field == 24) {
      uint64_t v = std::strtoull(p, &end, 10);
      if (field == 14) s.utime = v;
      if (field == 15) s.stime = v;
      if (field == 22) s.start = v;
      if (field == 24) s.rssPages = v;
      if (field == 24) s.ok = true;
      p = end;
    } else {
      while (*p && *p != ' ') ++p;
    }
  }
  return s;
}

uint64_t StatusKb(const char* text, const char* key) {
  const char* p = std::strstr(text, key);
  return p ? std::strtoull(p + std::strlen(key), nullptr, 10) : 0;
}

std::vector<pid_t> NumericEntries(const char* dir) {
  std::vector<pid_t> out;
  DIR* d = ::opendir(dir);
  if (!d) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long n = std::strtol(e->d_name, &end, 10);
    if (*e->d_name && !*end && n > 0) out.push_back(pid_t(n));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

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

  PerfObjectData process;
  process.titleIndex = PERF_TITLE_PROCESS;
  process.perfTime = now;
  process.perfFreq = kTicksPerSecond;
  process.counters = {{PERF_TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER, 8},
                      {PERF_TITLE_ELAPSED_TIME, PERF_ELAPSED_TIME, 8},
                      {PERF_TITLE_ID_PROCESS, PERF_COUNTER_RAWCOUNT, 4},
                      {PERF_TITLE_WORKING_SET, PERF_COUNTER_LARGE_RAWCOUNT, 8},
                      {PERF_TITLE_WORKING_SET_PEAK, PERF_COUNTER_LARGE_RAWCOUNT, 8}};
  PerfObjectData thread;
  thread.titleIndex = PERF_TITLE_THREAD;
  thread.perfTime = now;
  thread.perfFreq = kTicksPerSecond;
  thread.counters = {{PERF_TITLE_PROCESSOR_TIME, PERF_100NSEC_TIMER, 8},
                     {PERF_TITLE_ELAPSED_TIME, PERF_ELAPSED_TIME, 8},
                     {PERF_TITLE_ID_PROCESS, PERF_COUNTER_RAWCOUNT, 4},
                     {PERF_TITLE_ID_THREAD, PERF_COUNTER_RAWCOUNT, 4}};

  char buf[4096];
  if (wantProcess) {
    // Idle: the processors' idle time (the fourth figure of the "cpu" line) since boot.
    uint64_t idle = 0;
    if (ReadSmall("/proc/stat", buf, sizeof buf) > 0) {
      unsigned long long f[4] = {};
      if (std::sscanf(buf, "cpu %llu %llu %llu %llu", &f[0], &f[1], &f[2], &f[3]) == 4) idle = f[3];
    }
    process.instances.push_back({"Idle", PERF_NO_UNIQUE_ID, 0, 0,
                                 {idle * uint64_t(perTick), uint64_t(bootTicks), 0, 0, 0}});
  }

  std::vector<pid_t> pids = m_only.empty() ? NumericEntries("/proc") : m_only;
  char path[64];
  DWORD processInstance = 0;  // Idle is instance 0
  for (pid_t pid : pids) {
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    if (ReadSmall(path, buf, sizeof buf) <= 0) continue;
    Stat s = ParseStat(buf);
    if (!s.ok) continue;
    ++processInstance;
    if (wantProcess) {
      uint64_t peak = 0;
      std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
      if (ReadSmall(path, buf, sizeof buf) > 0) peak = StatusKb(buf, "VmHWM:") * 1024;
      uint64_t ws = s.rssPages * uint64_t(pageSize);
      process.instances.push_back({s.comm, PERF_NO_UNIQUE_ID, 0, 0,
                                   {(s.utime + s.stime) * uint64_t(perTick),
                                    uint64_t(bootTicks + int64_t(s.start) * perTick), uint64_t(pid), ws,
                                    std::max(peak, ws)}});
    }
    if (!wantThread) continue;
    std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    std::vector<pid_t> tids = NumericEntries(path);
    for (size_t k = 0; k < tids.size(); ++k) {
      char tpath[96];
      std::snprintf(tpath, sizeof tpath, "/proc/%d/task/%d/stat", int(pid), int(tids[k]));
      if (ReadSmall(tpath, buf, sizeof buf) <= 0) continue;
      Stat t = ParseStat(buf);
      if (!t.ok) continue;
      thread.instances.push_back({std::to_string(k), PERF_NO_UNIQUE_ID, PERF_TITLE_PROCESS, processInstance,
                                  {(t.utime + t.stime) * uint64_t(perTick),
                                   uint64_t(bootTicks + int64_t(t.start) * perTick), uint64_t(pid),
                                   uint64_t(tids[k])}});
    }
  }

  std::vector<PerfObjectData> objects;
  if (wantProcess) objects.push_back(std::move(process));
  if (wantThread) objects.push_back(std::move(thread));
  PerfBlockTimes times;
  times.perfTime = now;
  times.perfFreq = kTicksPerSecond;
  times.perfTime100nSec = now;
  times.systemName = LocalComputerName();
  block = BuildPerfDataBlock(objects, times);
  return ERROR_SUCCESS;
}

}  // namespace platform
