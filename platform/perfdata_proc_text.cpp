/*
 * Parses /proc text for the process provider. It handles a process or thread stat line, the number
 * after a key in a status text, the idle figure of /proc/stat's cpu line, and a directory entry
 * name taken as a process id. Each parser reports failure through ok, a false return or 0, never
 * by throwing.
 */
#include "platform/internal/perfdata_proc_text.h"

#include <climits>

namespace platform::internal {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from `at`; `at` ends on the first other character.
uint64_t Decimal(std::string_view t, size_t& at) {
  // Takes no sign. A position not on a digit gives 0 and leaves `at` unchanged.
  uint64_t v = 0;
  while (at < t.size() && IsDigit(t[at])) v = v * 10 + uint64_t(t[at++] - '0');
  return v;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

ProcStat ParseProcStat(std::string_view text) {
  ProcStat s;
  // The name may hold spaces or parentheses itself, so it runs from the first '(' to the last ')'.
  size_t open = text.find('(');
  size_t close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return s;
  s.comm = text.substr(open + 1, close - open - 1);
  // Fields are separated by runs of spaces. ok is set only when field 24 is reached, so a cut-off
  // line leaves it false.
  size_t p = close + 1;
  // Field 3 (state) is the first after the name; utime is 14, stime 15, starttime 22, rss 24.
  for (int field = 3; field <= 24 && p < text.size(); ++field) {
    while (p < text.size() && text[p] == ' ') ++p;
    switch (field) {
      case 14: s.utime = Decimal(text, p); break;
      case 15: s.stime = Decimal(text, p); break;
      case 22: s.start = Decimal(text, p); break;
      case 24:
        s.rssPages = Decimal(text, p);
        s.ok = true;
        break;
      // Skips over a field that is not needed.
      default:
        while (p < text.size() && text[p] != ' ') ++p;
    }
  }
  return s;
}

uint64_t ParseStatusNumber(std::string_view text, std::string_view key) {
  // Uses the key's first occurrence, and a missing key gives 0. For example, "VmHWM:\t  1234 kB"
  // gives 1234.
  size_t at = text.find(key);
  if (at == std::string_view::npos) return 0;
  at += key.size();
  while (at < text.size() && IsSpace(text[at])) ++at;
  return Decimal(text, at);
}

bool ParseCpuIdle(std::string_view text, uint64_t& idle) {
  if (text.substr(0, 3) != "cpu") return false;
  size_t at = 3;
  uint64_t v = 0;
  // Keeps the fourth number, so "cpu  10 2 30 400 ..." gives 400. Fewer than four numbers fails
  // and leaves `idle` untouched.
  for (int k = 0; k < 4; ++k) {
    while (at < text.size() && IsSpace(text[at])) ++at;
    if (at == text.size() || !IsDigit(text[at])) return false;
    v = Decimal(text, at);
  }
  idle = v;
  return true;
}

bool ParseProcId(const char* name, int& id) {
  // Rejects an empty name, any non-digit (which covers "." and ".."), zero, and values over
  // INT_MAX. Checking after each digit keeps n within a long.
  if (!*name) return false;
  long n = 0;
  for (const char* c = name; *c; ++c) {
    if (!IsDigit(*c)) return false;
    n = n * 10 + (*c - '0');
    if (n > INT_MAX) return false;
  }
  if (n <= 0) return false;
  id = int(n);
  return true;
}

}  // namespace platform::internal
