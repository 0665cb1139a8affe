// Substring search in UCS-2 strings.
#include "nls/core/tcint.h"
#include "runtime/yrs/ras1.h"

// Finds the first occurrence of a UCS-2 substring by trying every unit offset. With no options it
// uses a byte compare, and otherwise it uses TCStrcollU on s units at each offset. Only bits in
// 0x80000041 are accepted. Negative lengths mean NUL-terminated, and an empty substring matches at
// text.
RAS1_UNIT("tcstrstu");

extern "C" {

char16_t* TCStrstrU(TCLocale* locale, const char16_t* text, int t, const char16_t* sub, int s, int options) {
  RAS1_ENTRY("TCStrstrU");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return nullptr;
  }
  if (uint32_t(options) & ~0x80000041u) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return nullptr;
  }
  if (t < 0) t = TCStrlenU(loc, text);
  if (s < 0) s = TCStrlenU(loc, sub);
  char16_t* result = nullptr;
  if (s == 0) result = const_cast<char16_t*>(text);
  for (int p = 0; !result && p <= t - s; ++p) {
    const bool match = options == 0 ? std::memcmp(text + p, sub, 2 * size_t(s)) == 0
                                    : TCStrcollU(loc, text + p, s, sub, s, options) == 0;
    if (match) result = const_cast<char16_t*>(text + p);
  }
  loc->lastError = 0;
  RAS1_EXIT(reinterpret_cast<uintptr_t>(result));
  return result;
}

}  // extern "C"
