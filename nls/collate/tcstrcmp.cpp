// Code-order compare of code-page strings: binary, without regard to width or to case.
#include <algorithm>

#include "nls/collate/internal/tcstrcmp.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcstrcmp");

using namespace tctext;

namespace {

// Map options passed to TCMapString below: kHalfWidth folds one character to half width in the
// width-insensitive loop, and kUpperCase upper-cases a whole string when the language has special
// upper-case rules.
constexpr int kHalfWidth = int(0x80000022u);
constexpr int kUpperCase = int(0x80000025u);

}  // namespace

extern "C" {

// Returns negative, zero or positive by code order. A bad option also returns 0, with TCE_BADARG
// in lastError, so a zero result alone does not prove the strings equal.
int TCStrcmp(TCLocale* locale, const char* s1, int len1, const char* s2, int len2, int options) {
  RAS1_ENTRY("TCStrcmp");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {  // no locale given and none set
    RAS1_EXIT(0);
    return 0;
  }
  tccmp::Options o;
  if (!tccmp::Parse(uint32_t(options), &o)) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return 0;
  }
  const TCObject* cp = loc->codePage;
  const auto* a = reinterpret_cast<const uint8_t*>(s1);
  const auto* b = reinterpret_cast<const uint8_t*>(s2);
  // Character counts become byte counts first; zero and negative lengths are left for the
  // terminated and empty cases below.
  if (o.chars) {
    if (len1 > 0) len1 = TCCharsToBytes(cp, a, 0, len1);
    if (len2 > 0) len2 = TCCharsToBytes(cp, b, 0, len2);
  }
  const bool single = TCCpMaxWidth(cp) == 1;
  // A negative length is a terminated string; others are cut to whole characters.
  len1 = len1 < 0 ? Strlen(s1) : single ? len1 : WholeBytes(cp, a, len1);
  len2 = len2 < 0 ? Strlen(s2) : single ? len2 : WholeBytes(cp, b, len2);
  if (o.blanks)
    tccmp::StripBlanks(s1, &len1, s2, &len2, o.mode,
                       [&](int, char* s, int length, int opts) { return TCTruncateString(loc, s, length, opts); });
  if (RAS1__flags & RAS1_DETAIL) {
    RAS1_Dump(&RAS1__epb, __LINE__, s1, size_t(len1), "String1");
    RAS1_Dump(&RAS1__epb, __LINE__, s2, size_t(len2), "String2");
  }
  loc->lastError = 0;
  int result = 0;
  bool final = false;
  // An empty side decides by length alone: "" against "abc" gives 0 - 3 = -3.
  if (len1 == 0 || len2 == 0) {
    result = len1 - len2;
    final = true;
  } else if (o.mode == tccmp::kBinary || (o.mode == tccmp::kIgnoreWidth && single)) {
    result = std::memcmp(a, b, size_t(std::min(len1, len2)));
  } else if (o.mode == tccmp::kIgnoreWidth) {
    final = true;
    // One character per step on each side: each is mapped to half width in a zeroed 4-byte area,
    // and if the map writes nothing the original bytes are compared instead.
    for (int l1 = len1, l2 = len2; l1 > 0 && l2 > 0 && result == 0;) {
      const int w1 = Len(cp, *a), w2 = Len(cp, *b);
      uint8_t m1[4] = {}, m2[4] = {};
      auto half = [&](const uint8_t* s, int w, uint8_t* area) {
        TCMapString(loc, reinterpret_cast<char*>(area), 4, reinterpret_cast<const char*>(s), w, kHalfWidth);
        if (area[0]) return Len(cp, area[0]);
        std::memcpy(area, s, size_t(std::min(w, 4)));
        return w;
      };
      const int k1 = half(a, w1, m1), k2 = half(b, w2, m2);
      // Different mapped widths, or a mapped character longer than the bytes left, end the compare
      // with the width difference.
      if (k1 != k2 || l1 < k1 || l2 < k2) {
        result = k1 - k2;
        break;
      }
      result = tccmp::FirstDifference(m1, m2, 4);
      // Steps by the original widths, so a two-byte full-width A and a one-byte A both consume
      // exactly one character.
      a += w1, b += w2, l1 -= w1, l2 -= w2;
      // When one side runs out, the side with bytes left is greater. For full-width A against
      // "Ab", l1 = 0 and l2 = 1 give -1.
      if (result == 0 && (l1 <= 0 || l2 <= 0)) result = (l1 > 0 ? 1 : 0) - (l2 > 0 ? 1 : 0);  // the rest decides
    }
  } else if (tccmp::SpecialUpper(loc)) {
    final = true;
    // Both strings are upper-cased whole, with k = 0 for s1 and k = 1 for s2, because a special
    // rule can change the length (ß becomes SS in the tests).
    result = tccmp::CompareUpperCased(loc, len1, len2, 8, [&](int k, uint8_t* buf, int size) {
      return TCMapString(loc, reinterpret_cast<char*>(buf), size, k ? s2 : s1, k ? len2 : len1, kUpperCase);
    });
  } else if (single) {
    const uint8_t* upper = TCCp(cp) + tccp::UPPER;
    // Byte by byte through the code page's UPPER table; the first differing folded byte gives the
    // result.
    for (int i = 0, n = std::min(len1, len2); i < n && result == 0; ++i) result = int(upper[a[i]]) - int(upper[b[i]]);
  } else {
    const uint8_t* upper = TCCp(cp) + tccp::UPPER;
    for (int n = std::min(len1, len2); n > 0;) {
      const int w1 = Len(cp, *a), w2 = Len(cp, *b);
      // Different byte widths at one position decide at once, so a single-byte 'a' against a
      // double-byte letter gives -1.
      if (w1 != w2 || n < w1) {
        result = w1 - w2;
        final = true;
        break;
      }
      uint8_t m1[8] = {}, m2[8] = {};
      // Single bytes fold through the table. Double-byte characters go through TCMapChar into
      // zero-filled areas, so FirstDifference can compare all 4 bytes.
      if (w1 == 1) {
        m1[0] = upper[*a];
        m2[0] = upper[*b];
      } else {
        TCMapChar(cp, a, m1, 4);
        TCMapChar(cp, b, m2, 4);
      }
      if ((result = tccmp::FirstDifference(m1, m2, 4)) != 0) {
        final = true;
        break;
      }
      a += w1, b += w2, n -= w1;
    }
  }
  // All shared characters are equal, so the length difference decides: "abc" against "abcd" gives
  // -1.
  if (!final && result == 0) result = len1 - len2;
  // A TCE_NOMEM set while upper-casing is kept, so callers can tell a failed allocation from a
  // real result.
  if (loc->lastError != TCE_NOMEM) loc->lastError = 0;
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
