// What both truncation functions prepare: the blank byte and the full-width blank.
//
//   tctrunc::Blanks b = tctrunc::Prepare(loc, options);
//   if (b.strip && b.fullWidthLength == 1 && ...) ...
#pragma once

#include "nls/text/internal/tctext.h"

namespace tctrunc {

constexpr uint32_t kStrip = 0x800000u;
constexpr uint32_t kFullWidthBlank = 0x80000041u;
constexpr uint32_t kToFullWidth = 0x80000021u;

struct Blanks {
  bool strip;
  uint8_t blank;
  uint8_t fullWidth[4];
  int fullWidthLength;  // 0: full-width blanks are not looked for
};

inline Blanks Prepare(TCLocale* loc, uint32_t options) {
  Blanks b{};
  b.strip = options & kStrip;
  b.blank = TCCpAscii(loc->codePage) ? 0x20 : 0x40;
  if (b.strip && (options & kFullWidthBlank) == kFullWidthBlank) {
    const char blank = char(b.blank);
    int n = TCMapString(loc, reinterpret_cast<char*>(b.fullWidth), 4, &blank, 1, int(kToFullWidth));
    b.fullWidthLength = n > 0 ? n : 0;
  }
  return b;
}

inline bool IsFullWidthBlank(const Blanks& b, const char* p, int n) {
  return b.fullWidthLength == n && std::memcmp(p, b.fullWidth, size_t(n)) == 0;
}

}  // namespace tctrunc
