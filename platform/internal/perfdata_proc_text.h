// Readers of the /proc texts the /proc performance-data provider uses. They parse in place,
// without streams or allocation: the views they give point into the text read.
//
//   platform::internal::ProcStat s = platform::internal::ParseProcStat(text);  // a stat line
//   if (s.ok) use(s.comm, s.utime + s.stime, s.start, s.rssPages);
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::internal {

// Fields of a /proc/<pid>/stat line. The name may hold blanks and parentheses, so it ends at
// the last ')'; ok is false when the line ends before the resident set size.
struct ProcStat {
  std::string_view comm;
  uint64_t utime = 0, stime = 0, start = 0, rssPages = 0;
  bool ok = false;
};
ProcStat ParseProcStat(std::string_view text);

// The number after `key` ("VmHWM:") in /proc/<pid>/status; 0 when the key is missing.
uint64_t ParseStatusNumber(std::string_view text, std::string_view key);

// The fourth figure (idle) of the "cpu" line that opens /proc/stat; false when it is not there.
bool ParseCpuIdle(std::string_view text, uint64_t& idle);

// A directory entry of /proc (or of a task folder) that names a process or thread.
bool ParseProcId(const char* name, int& id);

}  // namespace platform::internal
