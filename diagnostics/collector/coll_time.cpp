// Local time and the time-stamp forms, on the platform clock.
#include <cstdio>
#include <ctime>

#include "diagnostics/collector/collector.h"
#include "platform/clock.h"

// All times come from the platform clock, which tests can pin.
std::time_t coll_now() { return platform::Time(); }

// Returns a static record that each call overwrites. A null value means now; a value holding 0 is
// replaced by now and written back. A failed conversion leaves an all-zero record.
std::tm* coll_localtime(std::time_t* value) {
  static std::tm record;
  std::time_t t = coll_now();
  if (value) {
    if (*value == 0) *value = t;
    t = *value;
  }
  if (!localtime_r(&t, &record)) record = std::tm{};
  return &record;
}

char* coll_timestamp(char* buffer, int form) {
  // Used when no buffer is given, so such results are overwritten by the next such call.
  static char library[kCollTimestampMax];
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char* out = buffer ? buffer : library;
  std::tm tm = *coll_localtime(nullptr);
  // A tm_year up to 80 is taken as years after 2000, so 5 reads as 2005 while 104 stays 2004.
  int year = tm.tm_year <= 80 ? 2000 + tm.tm_year : tm.tm_year + 1900;
  int mon = tm.tm_mon + 1;
  switch (form) {
    case 1:
      std::snprintf(out, kCollTimestampMax, "%04d/%02d/%02d %02d:%02d:%02d", year, mon, tm.tm_mday, tm.tm_hour,
                    tm.tm_min, tm.tm_sec);
      break;
    // Form 2 uses tm_year + 1900 as is, and the modular indexing keeps day and month names in
    // range for any field value.
    case 2:
      // The C locale's "%c", whatever the process locale is.
      std::snprintf(out, 48, "%s %s %2d %02d:%02d:%02d %d", kDays[(tm.tm_wday % 7 + 7) % 7],
                    kMonths[(tm.tm_mon % 12 + 12) % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                    tm.tm_year + 1900);
      break;
    case 3:
      std::snprintf(out, kCollTimestampMax, "%03d%02d%02d%02d%02d%02d", year - 1900, mon, tm.tm_mday, tm.tm_hour,
                    tm.tm_min, tm.tm_sec);
      break;
    // Form 4 is form 3 with three fixed zeros.
    case 4:
      std::snprintf(out, kCollTimestampMax, "%03d%02d%02d%02d%02d%02d%03d", year - 1900, mon, tm.tm_mday,
                    tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
      break;
    default:
      std::snprintf(out, kCollTimestampMax, "%04d%02d%02d%02d%02d%02d", year, mon, tm.tm_mday, tm.tm_hour,
                    tm.tm_min, tm.tm_sec);
  }
  return out;
}
