/*
 * Console helpers. Trace prints a caller label, a text and a code in hex, and adds the platform's
 * error text when the code is negative. TimeStamp writes local time to millisecond precision.
 */
#include "agent/extensions/perfpoll/perfutil.h"

#include <stdio.h>
#include <time.h>

#include <string>

#include "platform/clock.h"
#include "platform/errors.h"

namespace Util {

void Trace(const char* who, const char* text, long code) {
  printf("%s: \t%s\tRC:(%lx)\n", who ? who : "", text ? text : "", code);
  if (code < 0) ErrorMessage(code);
  fflush(stdout);
}

void ErrorMessage(long code) {
  std::string text = platform::ErrorText(static_cast<DWORD>(code));
  printf("Error (%lx):  %s\n", code, text.c_str());
  fflush(stdout);
}

void TimeStamp(char* buffer) {
  // The milliseconds part comes from NowMs modulo 1000, added to the wall-clock seconds.
  uint64_t ms = platform::GetClock().WallSeconds() * 1000ull + platform::GetClock().NowMs() % 1000;
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm t {};
  localtime_r(&secs, &t);
  // Writes 23 characters such as "2024.01.05.09.03.07.042" plus a terminator, so the buffer needs
  // at least 24 bytes.
  sprintf(buffer, "%04d%s%02d%s%02d%s%02d%s%02d%s%02d%s%03d", t.tm_year + 1900, ".", t.tm_mon + 1, ".", t.tm_mday, ".",
          t.tm_hour, ".", t.tm_min, ".", t.tm_sec, ".", static_cast<int>(ms % 1000));
}

}  // namespace Util
