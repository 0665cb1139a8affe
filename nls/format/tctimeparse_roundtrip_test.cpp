// Round trip: every text the time formatter writes over a range of dates and times reads
// back, under the same format and in the same form (plain, Ex from either shift state, U and
// W), to the fields the format names, in every generated language and in each family's code
// pages. A two-digit year reads as 19xx.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "nls/format/tctimeparse_testing.h"
#include "nls/testing/nls_testing.h"

namespace {

using tctest::Bytes;
using tctest::Fields;
using tctest::Fresh;
using tctest::Packed;

// Two hundred years in steps that pass through every hour, minute and second, and every
// day of one leap year (each day of the year and weekday).
std::vector<struct tm> Range() {
  std::vector<struct tm> out;
  auto at = [&](time_t s) {
    struct tm t;
    gmtime_r(&s, &t);
    out.push_back(t);
  };
  struct tm first = {};
  first.tm_year = 1899 - 1900;
  first.tm_mday = 25;
  const time_t start = timegm(&first);
  for (int i = 0; i < 2000; ++i) at(start + time_t(i) * (37 * 86400 + 13 * 3600 + 7 * 60 + 11));
  struct tm leap = {};
  leap.tm_year = 2004 - 1900;
  leap.tm_mday = 1;
  const time_t l = timegm(&leap);
  for (int d = 0; d < 366; ++d) at(l + time_t(d) * 86400 + (d % 24) * 3600 + (d % 60) * 60 + (d * 7) % 60);
  return out;
}

// What a parse of `format` writes when it reads the text formatted from t: each directive's
// field, later ones over earlier ones; a nested format has its own PM mark.
void Named(TCLocale* loc, const std::u16string& format, const struct tm& t, struct tm* want) {
  bool pm = false, twelve = false;
  for (size_t i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != u'%') continue;
    char16_t d = format[++i];
    bool hash = false;
    if (d == u'#' && i + 1 < format.size()) {
      hash = true;
      d = format[++i];
    }
    auto nested = [&](int item) {
      char16_t buf[64];
      const int n = TCGetLocaleTextInfoU(loc, item, buf, 64, 0);
      Named(loc, std::u16string(buf, size_t(n > 0 ? n - 1 : 0)), t, want);
    };
    switch (d) {
      case u'a': case u'A': case u'w': want->tm_wday = t.tm_wday; break;
      case u'b': case u'B': case u'm': want->tm_mon = t.tm_mon; break;
      case u'd': want->tm_mday = t.tm_mday; break;
      case u'H': want->tm_hour = t.tm_hour; twelve = false; break;
      case u'I': want->tm_hour = t.tm_hour % 12; twelve = true; break;
      case u'p': pm = t.tm_hour >= 12; break;
      case u'j': want->tm_yday = t.tm_yday; break;
      case u'M': want->tm_min = t.tm_min; break;
      case u'S': want->tm_sec = t.tm_sec; break;
      case u'y': want->tm_year = (t.tm_year + 1900) % 100; break;  // 19xx
      case u'Y': want->tm_year = t.tm_year; break;
      case u'x': nested(hash ? 81 : 80); break;
      case u'X': nested(79); break;
      case u'c': nested(hash ? 81 : 80), nested(79); break;
      default: break;
    }
  }
  if (pm && twelve && want->tm_hour < 12) want->tm_hour += 12;
}

const std::u16string kFormats[] = {
    u"%A %d %B %Y",     u"%a %b %#d %y",     u"%H:%M:%S %j %w %m", u"%#I:%M %p", u"%I.%S",
    u"%x",              u"%#x",              u"%X",                u"%c",        u"%#c",
    u"%Y-%m-%d %H%%",
};

class TimeRoundTripTest : public nlstest::LibraryTest {};

TEST_F(TimeRoundTripTest, EveryFormattedTextReadsBack) {
  const std::vector<struct tm> range = Range();
  const char* locales[] = {"English", "French", "Spanish", "Japanese", "Japanese.UTF-8", "Japanese.IBM930",
                           "Japanese.IBM939"};
  for (const char* name : locales) {
    TCLocale* loc = TCGetLocale(name, 0, nullptr);
    ASSERT_NE(nullptr, loc) << name;
    // The plain form classes code page 930 as EBCDIC, where its small letters are no directives.
    const bool plain = TCGetLocaleNumInfo(loc, 9, 0) != 930;
    const bool shift = loc->flags & TCLF_SHIFT;
    for (const std::u16string& f16 : kFormats) {
      const std::string f8 = Bytes(loc, f16);
      const std::vector<uint32_t> fw = Packed(loc, f16);
      int failures = 0;
      for (const struct tm& t : range) {
        struct tm want = Fresh();
        Named(loc, f16, t, &want);
        const std::string expected = Fields(want);
        const std::string where = std::string(name) + " " + std::string(f16.begin(), f16.end()) + " at " +
                                  std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_yday);
        if (plain) {
          char out[128];
          const int n = TCTimeToString(loc, &t, out, sizeof out, f8.data(), int(f8.size()), 0);
          ASSERT_EQ(0, TCGetError(loc)) << where;
          struct tm r = Fresh();
          EXPECT_EQ(n, TCStringToTime(loc, &r, out, n, f8.data(), int(f8.size()), 0)) << where;
          EXPECT_EQ(expected, Fields(r)) << where << ": " << std::string(out, size_t(n));
          failures += Fields(r) != expected;
        }
        // The Ex form from the single-byte state and, with shift states, from the double-byte one.
        for (TCState state : {0, 1}) {
          if (state && !shift) break;
          const std::string fx = Bytes(loc, f16, state);
          char out[128];
          const int n = TCTimeToStringEx(loc, &t, out, state, sizeof out, fx.data(), state, int(fx.size()), 0);
          ASSERT_EQ(0, TCGetError(loc)) << where << " from state " << state;
          struct tm r = Fresh();
          EXPECT_EQ(n, TCStringToTimeEx(loc, &r, out, state, n, fx.data(), state, int(fx.size()), 0))
              << where << " from state " << state;
          EXPECT_EQ(expected, Fields(r)) << where << " from state " << state;
          failures += Fields(r) != expected;
        }
        char16_t u[128];
        const int nu = TCTimeToStringU(loc, &t, u, 128, f16.data(), int(f16.size()), 0);
        ASSERT_EQ(0, TCGetError(loc)) << where;
        struct tm r = Fresh();
        EXPECT_EQ(nu, TCStringToTimeU(loc, &r, u, nu, f16.data(), int(f16.size()), 0)) << where;
        EXPECT_EQ(expected, Fields(r)) << where;
        failures += Fields(r) != expected;
        uint32_t w[128];
        const int nw = TCTimeToStringW(loc, &t, w, 128, fw.data(), int(fw.size()), 0);
        ASSERT_EQ(0, TCGetError(loc)) << where;
        r = Fresh();
        EXPECT_EQ(nw, TCStringToTimeW(loc, &r, w, nw, fw.data(), int(fw.size()), 0)) << where;
        EXPECT_EQ(expected, Fields(r)) << where;
        failures += Fields(r) != expected;
        ASSERT_LT(failures, 5) << where;
      }
    }
    TCReleaseLocale(loc, 0);
  }
}

}  // namespace
