// Substring search in wide strings (packed code-page characters).
#include "nls/core/tcint.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcwcsstr");

extern "C" {

uint32_t* TCWcsstr(TCLocale* locale, const uint32_t* text, int t, const uint32_t* sub, int s, int options) {
  RAS1_ENTRY("TCWcsstr");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return nullptr;
  }
  // Any option bit outside 0x80000041 is rejected with TCE_BADARG.
  if (uint32_t(options) & ~0x80000041u) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return nullptr;
  }
  if (t < 0) t = TCWcslen(loc, text);
  if (s < 0) s = TCWcslen(loc, sub);
  uint32_t* result = nullptr;
  // An empty substring matches at the start of the text.
  if (s == 0) result = const_cast<uint32_t*>(text);
  // Each start from 0 to t-s is tried in order and the first match wins, so when s exceeds t the
  // loop never runs and the result is null.
  for (int p = 0; !result && p <= t - s; ++p) {
    // With option 0, the units are compared as raw 4-byte values. Otherwise, a span of s units
    // must collate equal, with 0x4000 added to the options.
    const bool match = options == 0 ? std::memcmp(text + p, sub, 4 * size_t(s)) == 0
                                    : TCWcscoll(loc, text + p, s, sub, s, options | 0x4000) == 0;
    if (match) result = const_cast<uint32_t*>(text + p);
  }
  // lastError is cleared whether or not a match was found.
  loc->lastError = 0;
  RAS1_EXIT(reinterpret_cast<uintptr_t>(result));
  return result;
}

}  // extern "C"
