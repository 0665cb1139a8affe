// File times in calendar form: the local-time conversion and the broken-down SYSTEMTIME
// record, as FileTimeToLocalFileTime and FileTimeToSystemTime give them.
//
//   platform::FILETIME local{};
//   platform::SYSTEMTIME st{};
//   if (platform::FileTimeToLocalFileTime(&written, &local) &&
//       platform::FileTimeToSystemTime(&local, &st))
//     printf("%02d/%02d/%04d", st.wMonth, st.wDay, st.wYear);
//
// The local offset is the host's time zone (TZ) at that moment, daylight saving included.
#pragma once

#include "platform/wintypes.h"

namespace platform {

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// FALSE (ERROR_INVALID_PARAMETER) when the shifted time falls outside the file-time range,
// as a zero time does west of Greenwich.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// FALSE for a time of 0x8000000000000000 ticks or more.
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out);

}  // namespace platform
