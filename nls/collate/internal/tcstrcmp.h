// What the three code-order compares share: the options and the trailing-blank removal.
//
//   tccmp::Options o;
//   if (!tccmp::Parse(options, &o)) ...                      // error 2, result 0
//   tccmp::StripBlanks(loc, s1, &len1, s2, &len2, o, trunc); // lengths without trailing blanks
#pragma once

#include <algorithm>
#include <cstdlib>

#include "nls/text/internal/tctext.h"

namespace tccmp {

constexpr uint32_t kTrailingBlanks = 0x200000u;
constexpr uint32_t kAccepted = 0x80000000u | 0x200000u | 0x4000u | 0x40u | 0x1u;
constexpr uint32_t kWidth = 0x80000041u;
constexpr int kStrip = 0x800000;
constexpr int kStripWidth = int(0x80800041u);

enum Mode { kBinary, kIgnoreWidth, kIgnoreCase };

struct Options {
  bool blanks, chars;
  Mode mode;
};

inline bool Parse(uint32_t options, Options* o) {
  if (options & ~kAccepted) return false;
  o->blanks = options & kTrailingBlanks;
  o->chars = options & tctext::kCharCount;
  const uint32_t rest = options & ~(kTrailingBlanks | uint32_t(tctext::kCharCount));
  o->mode = rest == 0 ? kBinary : (rest & kWidth) == kWidth ? kIgnoreWidth : kIgnoreCase;
  return true;
}

// Removes both strings' trailing blanks through a scratch copy and the truncation function
// given; without memory the blanks stay.
template <typename Truncate>
void StripBlanks(const char* s1, int* len1, const char* s2, int* len2, Mode mode, Truncate truncate) {
  char* scratch = static_cast<char*>(std::malloc(size_t(*len1 > *len2 ? *len1 : *len2) + 1));
  if (!scratch) return;
  const int opts = mode == kIgnoreWidth ? kStripWidth : kStrip;
  int* lens[2] = {len1, len2};
  const char* strs[2] = {s1, s2};
  for (int k = 0; k < 2; ++k) {
    std::memcpy(scratch, strs[k], size_t(*lens[k]));
    scratch[*lens[k]] = 0;
    int r = truncate(k, scratch, *lens[k] + 1, opts);
    if (r > 0) *lens[k] = r - 1;
  }
  std::free(scratch);
}

// Whole-string upper-casing with the language's special rules, then a byte compare.
template <typename MapFn>
int CompareUpperCased(TCLocale* loc, int len1, int len2, int bytesPerUnit, MapFn map) {
  const int64_t size1 = std::min<int64_t>(int64_t(len1) * bytesPerUnit, 0x7fffffff);
  const int64_t size2 = std::min<int64_t>(int64_t(len2) * bytesPerUnit, 0x7fffffff);
  auto* b1 = static_cast<uint8_t*>(TCMemAlloc(size_t(size1 ? size1 : 1)));
  auto* b2 = static_cast<uint8_t*>(TCMemAlloc(size_t(size2 ? size2 : 1)));
  if (!b1 || !b2) {
    TCMemFree(b1);
    TCMemFree(b2);
    loc->lastError = TCE_NOMEM;
    return 0;
  }
  int k1 = map(0, b1, int(size1)), k2 = map(1, b2, int(size2));
  int result = 0;
  if (k1 > 0 && k2 > 0) {
    result = std::memcmp(b1, b2, size_t(std::min(k1, k2)));
    if (result == 0) result = k1 - k2;
  }
  TCMemFree(b1);
  TCMemFree(b2);
  return result;
}

inline bool SpecialUpper(const TCLocale* loc) {
  const TCObject* lang = loc->language;
  return lang && lang->part[0] && lang->partSize[0] >= 8 && TCGet16(lang->part[0] + 6) != 0;
}

inline int FirstDifference(const uint8_t* a, const uint8_t* b, int n) {
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return int(a[i]) - int(b[i]);
  return 0;
}

}  // namespace tccmp
