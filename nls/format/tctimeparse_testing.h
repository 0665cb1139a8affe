// What the time parser's tests share: a record whose untouched fields stand out, the fields a
// parse wrote as text, and UCS-2 text turned into a locale's code page and packed characters.
//
//   struct tm r = tctest::Fresh();
//   TCStringToTime(loc, &r, "13", 2, "%H", 2, 0);
//   tctest::Fields(r);                            // "hour=13"
#pragma once

#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "nls/core/tcint.h"

namespace tctest {

constexpr int kUntouched = 7777;

inline struct tm Fresh() {
  struct tm t;
  std::memset(&t, 0, sizeof t);
  t.tm_sec = t.tm_min = t.tm_hour = t.tm_mday = t.tm_mon = t.tm_year = t.tm_wday = t.tm_yday = t.tm_isdst =
      kUntouched;
  return t;
}

// The fields a parse wrote, as "name=value" in record order.
inline std::string Fields(const struct tm& t) {
  const std::pair<const char*, int> f[] = {{"sec", t.tm_sec},   {"min", t.tm_min},   {"hour", t.tm_hour},
                                           {"mday", t.tm_mday}, {"mon", t.tm_mon},   {"year", t.tm_year},
                                           {"wday", t.tm_wday}, {"yday", t.tm_yday}, {"isdst", t.tm_isdst}};
  std::string out;
  for (const auto& [name, value] : f)
    if (value != kUntouched) out += (out.empty() ? "" : " ") + std::string(name) + "=" + std::to_string(value);
  return out;
}

// UCS-2 text in the locale's code page, relative to a shift state.
inline std::string Bytes(TCLocale* loc, const std::u16string& s, TCState state = 0) {
  std::vector<uint8_t> out(4 * s.size() + 4);
  const int n = TCUcs2ToString(loc->codePage, s.data(), state, int(s.size()), out.data());
  return std::string(out.begin(), out.begin() + n);
}

// UCS-2 text as the locale's packed characters.
inline std::vector<uint32_t> Packed(TCLocale* loc, const std::u16string& s) {
  std::vector<uint32_t> out;
  for (char16_t c : s) out.push_back(TCUcs2ToPacked(loc->codePage, c));
  return out;
}

}  // namespace tctest
