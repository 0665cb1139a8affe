// libFuzzer entry: random bytes as the /proc texts the /proc performance-data provider reads
// (a stat line, a status text, the "cpu" line, a directory entry); the readers must stay
// inside the text and give a name that lies within it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <string_view>

#include "platform/internal/perfdata_proc_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::internal;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ProcStat s = ParseProcStat(text);
  if (!s.comm.empty() && (s.comm.data() < text.data() || s.comm.data() + s.comm.size() > text.data() + text.size()))
    abort();
  ParseStatusNumber(text, "VmHWM:");
  uint64_t idle = 0;
  ParseCpuIdle(text, idle);
  std::string name(text.substr(0, text.find('\0')));
  int id = 0;
  if (ParseProcId(name.c_str(), id) && id <= 0) abort();
  return 0;
}
