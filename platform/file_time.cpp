/*
 * Converts FILETIME tick counts to local time and to calendar fields: FileTimeToLocalFileTime adds
 * the host zone's offset at that instant, and FileTimeToSystemTime splits the ticks into whole
 * days, which CivilFromDays turns into a date, and the time of day.
 */
#include "platform/file_time.h"

#include <ctime>

#include "platform/errors.h"
#include "platform/file.h"

namespace platform {

namespace {

constexpr uint64_t kTicksPerSecond = 10000000ull;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400ull;
constexpr uint64_t kLargestTime = 0x7FFFFFFFFFFFFFFFull;

// Days since 1601-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  int64_t z = days + 584694;  // days since 0000-03-01, the start of a 400-year era
  // Example: days 0 gives z 584694, era 4, doe 306, yoe 0, doy 306 and mp 10, so day 1, month 1
  // and, since January counts in the next year, year 1601.
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = FileTimeTicks(*utc);
  std::time_t t = FileTimeToTime(*utc);
  std::tm tm{};
  long offset = 0;
  // If localtime_r fails, the offset stays 0 and the time comes back unshifted.
  if (localtime_r(&t, &tm)) offset = tm.tm_gmtoff;
  int64_t shift = int64_t(offset) * int64_t(kTicksPerSecond);
  // The sum must stay within 0 to kLargestTime; at UTC-5 the shift is -180,000,000,000 ticks, so a
  // zero time fails.
  if ((shift < 0 && ticks < uint64_t(-shift)) || (shift > 0 && ticks > kLargestTime - uint64_t(shift))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *local = TicksToFileTime(uint64_t(int64_t(ticks) + shift));
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) {
  if (!time || !out || FileTimeTicks(*time) > kLargestTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t ticks = FileTimeTicks(*time);
  int64_t days = int64_t(ticks / kTicksPerDay);
  uint64_t rest = ticks % kTicksPerDay;
  int year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  out->wYear = WORD(year);
  out->wMonth = WORD(month);
  out->wDay = WORD(day);
  out->wDayOfWeek = WORD((days + 1) % 7);  // 1601-01-01 was a Monday
  // rest is under one day, so the hour needs no modulo.
  out->wHour = WORD(rest / (3600 * kTicksPerSecond));
  out->wMinute = WORD(rest / (60 * kTicksPerSecond) % 60);
  out->wSecond = WORD(rest / kTicksPerSecond % 60);
  out->wMilliseconds = WORD(rest / 10000 % 1000);
  return TRUE;
}

}  // namespace platform
