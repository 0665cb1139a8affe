// Wide-string basics: append, search, compare and copy strings of packed characters.
#include <algorithm>

#include "nls/text/internal/tctext.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcwcscmp");

using namespace tctext;

namespace {

// Option bits as the callers pass them; each function masks off kCharCount and then rejects any
// combination other than the exact values it tests for.
constexpr uint32_t kLastOccurrence = 0x80000020u;
constexpr uint32_t kIgnoreCase = 0x80000040u;
// TCWcscmp strips this bit on its own before checking the rest, so it may be combined with either
// 0 or kIgnoreCase.
constexpr uint32_t kIgnoreTrailingBlanks = 0x200000u;
constexpr uint32_t kUpperCase = 0x4;

// Counts the units before the first zero, so the string must be zero-terminated; an empty string
// gives 0.
int Wlen(const uint32_t* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The upper-case fold of a packed character in the locale's code page.
uint32_t Fold(const TCObject* cp, uint32_t v) {
  // Values below 256 index the code page's upper-case table directly; larger packed values go
  // through TCMapPacked with the upper-case selector.
  if (v < 256) return TCCp(cp)[tccp::UPPER + v];
  return TCMapPacked(cp, v, kUpperCase);
}

}  // namespace

extern "C" {

// Appends count units of src at dest's current terminator and returns dest's new length in units,
// counting the terminator only when one is written. For example, with dest "ab", src "cd" and
// count -1: m is 2, count becomes 2, dest[4] is set to 0, and 5 is returned.
int TCWcscat(TCLocale* locale, uint32_t* dest, const uint32_t* src, int count, int options) {
  TCLocale* loc = TCResolve(locale);
  options &= ~kCharCount;
  // Only 0 and kTerminate are accepted; anything else sets TCE_BADARG and returns -1 with dest
  // untouched.
  if (options != 0 && options != kTerminate) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  const int m = Wlen(dest);
  if (count < 0) {
    count = Wlen(src);
    // A negative count means all of src, and the terminator is then always written, whatever
    // options said.
    options = kTerminate;
  }
  // Nothing is written here, yet the return still counts dest's own terminator as m + 1.
  if (count == 0) return m + 1;
  // memmove is used so that a src overlapping dest's tail is still copied correctly.
  std::memmove(dest + m, src, size_t(count) * sizeof(uint32_t));
  if (options == kTerminate) {
    dest[m + count] = 0;
    return m + count + 1;
  }
  // Without kTerminate, dest is left unterminated by this call, and the return counts only the
  // units.
  return m + count;
}

// Returns a pointer to the first match, or to the last match under kLastOccurrence, or null when
// there is no match or the options are rejected.
uint32_t* TCWcschr(TCLocale* locale, const uint32_t* str, int count, uint32_t ch, int options) {
  TCLocale* loc = TCResolve(locale);
  const uint32_t o = uint32_t(options) & ~uint32_t(kCharCount);
  if (o != 0 && o != kLastOccurrence) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  if (o == 0) {
    // The forward search includes the terminator when the length is taken from the string, so
    // searching for 0 finds the terminator's slot.
    if (count < 0) count = Wlen(str) + 1;
    for (int i = 0; i < count; ++i)
      if (str[i] == ch) return const_cast<uint32_t*>(str + i);
    return nullptr;
  }
  // The backward search excludes the terminator, so a search for 0 with count -1 returns null.
  if (count < 0) count = Wlen(str);
  for (int i = count - 1; i >= 0; --i)
    if (str[i] == ch) return const_cast<uint32_t*>(str + i);
  return nullptr;
}

// Returns a negative, zero or positive order. A rejected option also returns 0, with TCE_BADARG
// set, so 0 means equal only when lastError is 0.
int TCWcscmp(TCLocale* locale, const uint32_t* a, int la, const uint32_t* b, int lb, int options) {
  RAS1_ENTRY("TCWcscmp");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  uint32_t o = uint32_t(options) & ~uint32_t(kCharCount);
  const bool trim = o & kIgnoreTrailingBlanks;
  o &= ~kIgnoreTrailingBlanks;
  if (o != 0 && o != kIgnoreCase) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return 0;
  }
  loc->lastError = 0;
  if (la < 0) la = Wlen(a);
  if (lb < 0) lb = Wlen(b);
  if (trim) {
    // The blank unit is 0x20 when TCCpAscii reports true and 0x40 otherwise; only trailing blanks
    // are dropped, and leading ones still count.
    const uint32_t blank = TCCpAscii(cp) ? 0x20 : 0x40;
    while (la > 0 && a[la - 1] == blank) --la;
    while (lb > 0 && b[lb - 1] == blank) --lb;
  }
  // The length difference stands as the result when either string is empty or when the shorter one
  // is a prefix of the longer. For example, empty against "abc" gives 0 - 3 = -3.
  int result = la - lb;
  const TCObject* lang = loc->language;
  // The language-mapped path needs kIgnoreCase and a language whose first part has at least 8
  // bytes, with a nonzero 16-bit value at offset 6.
  const bool special = o == kIgnoreCase && lang && lang->part[0] && lang->partSize[0] >= 8 && TCGet16(lang->part[0] + 6);
  if (la != 0 && lb != 0 && special) {
    // Both strings upper-cased whole with the language's rules, then compared unit by unit.
    const int64_t na = std::min<int64_t>(int64_t(la) * 2, 0x7fffffff / 4), nb = std::min<int64_t>(int64_t(lb) * 2, 0x7fffffff / 4);
    auto* ma = static_cast<uint32_t*>(TCMemAlloc(size_t(na) * sizeof(uint32_t)));
    auto* mb = static_cast<uint32_t*>(TCMemAlloc(size_t(nb) * sizeof(uint32_t)));
    if (!ma || !mb) {
      TCMemFree(ma);
      TCMemFree(mb);
      loc->lastError = TCE_NOMEM;
      RAS1_EXIT(0);
      return 0;
    }
    // ka and kb are the mapped lengths; if either is not positive, the result stays 0.
    const int ka = TCMapStringW(loc, ma, int(na), a, la, int(0x80000025u));
    const int kb = TCMapStringW(loc, mb, int(nb), b, lb, int(0x80000025u));
    result = 0;
    if (ka > 0 && kb > 0) {
      result = ka - kb;
      for (int i = 0; i < std::min(ka, kb); ++i) {
        // Each unit is ordered by its low 16 bits first and by its high 16 bits only on a tie. So
        // 0x00010041 sorts before 0x00000042, because 0x41 < 0x42.
        const uint32_t la16 = ma[i] & 0xFFFF, lb16 = mb[i] & 0xFFFF, ha = ma[i] >> 16, hb = mb[i] >> 16;
        if (la16 != lb16) {
          result = la16 > lb16 ? 1 : -1;
          break;
        }
        if (ha != hb) {
          result = ha > hb ? 1 : -1;
          break;
        }
      }
    }
    TCMemFree(ma);
    TCMemFree(mb);
    // The error is cleared after both mapping calls, so a failed mapping is reported as equality
    // rather than as an error.
    loc->lastError = 0;
    RAS1_EXIT(result);
    return result;
  }
  if (la != 0 && lb != 0) {
    const int n = std::min(la, lb);
    for (int i = 0; i < n; ++i) {
      if (o == 0) {
        if (a[i] != b[i]) {
          // The exact comparison returns the wrapped unit difference, so its size can exceed 1.
          // For example, 0x41 against 0x8141 gives int32_t(0xFFFF7F00), which is -0x8100.
          result = int32_t(a[i] - b[i]);
          break;
        }
        continue;
      }
      const uint32_t fa = Fold(cp, a[i]), fb = Fold(cp, b[i]);
      if (fa != fb) {
        // Folded comparisons return only -1 or 1.
        result = fa > fb ? 1 : -1;
        break;
      }
    }
  }
  RAS1_EXIT(result);
  return result;
}

// Copies count units, or for a negative count the string plus its terminator, cut to destSize. It
// returns the number of units copied, and no terminator is added when the copy is cut short.
int TCWcscpy(TCLocale* locale, uint32_t* dest, int destSize, const uint32_t* src, int count) {
  TCLocale* loc = TCResolve(locale);
  loc->lastError = 0;
  // A zero count or zero destSize returns 0 without reading src.
  if (count == 0 || destSize == 0) return 0;
  if (count < 0) count = Wlen(src) + 1;
  const int n = std::min(count, destSize);
  std::memmove(dest, src, size_t(n) * sizeof(uint32_t));
  return n;
}

}  // extern "C"
