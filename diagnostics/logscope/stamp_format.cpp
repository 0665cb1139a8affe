#include "diagnostics/logscope/stamp_format.h"

#include <charconv>
#include <cstddef>

namespace logscope {

namespace {

constexpr time_t kHour = 3600;
constexpr time_t kMinute = 60;
constexpr int kFirstYear = 1900;  // struct tm counts years from here

// The C locale's names.
constexpr const char* kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

void TwoDigits(int value, std::string* out) {
  out->push_back(char('0' + value / 10 % 10));
  out->push_back(char('0' + value % 10));
}

// "%A, %B %d, %Y, %H:" of `local`.
bool HourText(const struct tm& local, std::string* out) {
  if (local.tm_wday < 0 || local.tm_wday > 6 || local.tm_mon < 0 || local.tm_mon > 11) return false;
  out->clear();
  out->append(kDays[local.tm_wday]);
  out->append(", ");
  out->append(kMonths[local.tm_mon]);
  out->push_back(' ');
  TwoDigits(local.tm_mday, out);
  out->append(", ");
  // %Y: the whole year, at least four digits; in an int, as the C library counts it, so a
  // year past the int's range reads as the library writes it.
  int year = int(unsigned(local.tm_year) + unsigned(kFirstYear));
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, year);
  for (std::ptrdiff_t n = end - digits; n < 4; ++n) out->push_back('0');
  out->append(digits, end);
  out->append(", ");
  TwoDigits(local.tm_hour, out);
  out->push_back(':');
  return true;
}

bool SameHour(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday && a.tm_hour == b.tm_hour && a.tm_gmtoff == b.tm_gmtoff;
}

}  // namespace

bool StampFormatter::LearnHour(time_t when, const struct tm& local) {
  m_hourText.clear();
  // The hour's ends must read :00:00 and :59:59 in the same offset: no zone change and no
  // leap second inside it, so every second in it is its begin plus minutes and seconds. A
  // leap second itself (:60) lies past its hour's 3600.
  if (local.tm_sec > 59) return false;
  time_t begin = when - (local.tm_min * kMinute + local.tm_sec);
  struct tm first, last;
  if (!localtime_r(&begin, &first) || !SameHour(first, local) || first.tm_min != 0 || first.tm_sec != 0) return false;
  time_t end = begin + kHour - 1;
  if (!localtime_r(&end, &last) || !SameHour(last, local) || last.tm_min != 59 || last.tm_sec != 59) return false;
  if (!HourText(local, &m_hourText)) {
    m_hourText.clear();
    return false;
  }
  m_hourBegin = begin;
  return true;
}

bool StampFormatter::Format(uint64_t seconds, std::string* out) {
  time_t when = static_cast<time_t>(seconds);
  if (static_cast<uint64_t>(when) != seconds || when < 0) return false;
  if (m_hourText.empty() || when < m_hourBegin || when - m_hourBegin >= kHour) {
    struct tm local;
    if (!localtime_r(&when, &local)) return false;
    if (!LearnHour(when, local)) {
      // An hour that is not whole: this second alone.
      std::string text;
      if (!HourText(local, &text)) return false;
      TwoDigits(local.tm_min, &text);
      text.push_back(':');
      TwoDigits(local.tm_sec, &text);
      *out = std::move(text);
      return true;
    }
  }
  int inHour = int(when - m_hourBegin);
  out->assign(m_hourText);
  TwoDigits(inHour / int(kMinute), out);
  out->push_back(':');
  TwoDigits(inHour % int(kMinute), out);
  return true;
}

}  // namespace logscope
