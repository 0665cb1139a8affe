// Code-order compare of UCS-2 strings: binary, without regard to width or to case.
#include <algorithm>

#include "nls/collate/internal/tcstrcmp.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcstrcmu");

using namespace tctext;

extern "C" {

// UCS-2 units are compared one by one, binary or folded; the special upper-case path compares
// whole mapped strings.
int TCStrcmpU(TCLocale* locale, const char16_t* s1, int len1, const char16_t* s2, int len2, int options) {
  RAS1_ENTRY("TCStrcmpU");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {  // no locale given and none set
    RAS1_EXIT(0);
    return 0;
  }
  const bool blanks = uint32_t(options) & tccmp::kTrailingBlanks;
  // After the blank and character-count bits are removed, the rest must be zero or lie inside
  // tccmp::kWidth's bits; anything else is TCE_BADARG with result 0.
  const uint32_t rest = uint32_t(options) & ~(tccmp::kTrailingBlanks | uint32_t(kCharCount));
  if (rest != 0 && (rest & ~tccmp::kWidth) != 0) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return 0;
  }
  auto units = [](const char16_t* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
  };
  if (len1 < 0) len1 = units(s1);
  if (len2 < 0) len2 = units(s2);
  // Only U+0020 is stripped here, on both strings, before any compare.
  if (blanks) {
    while (len1 > 0 && s1[len1 - 1] == 0x20) --len1;
    while (len2 > 0 && s2[len2 - 1] == 0x20) --len2;
  }
  RAS1_LINE(RAS1_DETAIL, "options = %08x", rest);
  loc->lastError = 0;
  int result = 0;
  if (len1 == 0 || len2 == 0) {
    result = len1 - len2;
  } else if (rest != 0 && (rest & tccmp::kWidth) != tccmp::kWidth && tccmp::SpecialUpper(loc)) {
    result = tccmp::CompareUpperCased(loc, len1, len2, 4, [&](int k, uint8_t* buf, int size) {
      auto* units16 = reinterpret_cast<char16_t*>(buf);
      int n = TCMapStringU(loc, units16, size / 2, k ? s2 : s1, k ? len2 : len1, int(0x80000025u));
      // Rewrites units in place as two bytes each, high byte first, so a byte compare orders them
      // as unit values. The result is n * 2 bytes.
      for (int i = 0; i < n; ++i) {  // high byte first, so that bytes compare as units
        const char16_t u = units16[i];
        buf[2 * i] = uint8_t(u >> 8);
        buf[2 * i + 1] = uint8_t(u);
      }
      return n < 0 ? n : n * 2;
    });
    // Returns here so that a TCE_NOMEM from mapping survives; the other paths clear lastError
    // below.
    if (loc->lastError != TCE_NOMEM) loc->lastError = 0;
    RAS1_EXIT(result);
    return result;
  } else {
    const int n = std::min(len1, len2);
    for (int i = 0; i < n && result == 0; ++i) {
      if (rest == 0) {
        // Binary mode returns the raw unit difference, which may be larger than 1.
        result = int(s1[i]) - int(s2[i]);
        continue;
      }
      const bool width = (rest & tccmp::kWidth) == tccmp::kWidth;
      const char16_t a = width ? TCToHalfWidthUcs(loc, s1[i]) : TCToUpperUcs(loc, s1[i]);
      const char16_t b = width ? TCToHalfWidthUcs(loc, s2[i]) : TCToUpperUcs(loc, s2[i]);
      // Folded units give only 1 or -1.
      if (a != b) result = a > b ? 1 : -1;
    }
    // An equal common part leaves the length difference: u"" against u"abc" is -3.
    if (result == 0) result = len1 - len2;
  }
  loc->lastError = 0;
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
