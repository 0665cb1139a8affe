// Seconds since 1970 written as the copy's dates: local time (TZ decides the zone) in the
// C locale's "%A, %B %d, %Y, %H:%M:%S", formatted by hand. The calendar of the hour last
// met is kept, so a log's run of seconds costs no zone look-up until the hour changes.
//
//   StampFormatter dates;
//   std::string text;
//   if (dates.Format(1700000000, &text))
//     ;  // text == "Tuesday, November 14, 2023, 22:13:20" (TZ=UTC)
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

namespace logscope {

// The date form of a time stamp, in local time (TZ decides the zone), C locale.
inline constexpr const char* kTimeFormat = "%A, %B %d, %Y, %H:%M:%S";

class StampFormatter {
 public:
  // False, leaving *out alone, when the seconds have no local date (beyond time_t or the
  // calendar's years).
  bool Format(uint64_t seconds, std::string* out);

 private:
  bool LearnHour(time_t when, const struct tm& local);

  // [m_hourBegin, m_hourBegin + 3600) is one whole local hour of a single zone offset,
  // whose text up to the minutes is m_hourText; empty when no hour is known.
  time_t m_hourBegin = 0;
  std::string m_hourText;
};

}  // namespace logscope
