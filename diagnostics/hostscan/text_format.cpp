/*
 * Formats printf-style into a 1024-byte stack buffer, so longer output is cut.
 */
#include "diagnostics/hostscan/text_format.h"

#include <cstdarg>
#include <cstdio>

std::string FormatText(const char* format, ...) {
  char buf[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  return buf;
}
