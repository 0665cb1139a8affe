// The digit-grouping reader's one step, shared by the exported readers and the formatters
// (which read the sizes one at a time while they write the digits, only as far as the
// digits need them).
//
//   tcgroup::Chars c = tcgroup::CharsOf(loc, false);    // ';' and '0' of the locale's family
//   int remaining = length;
//   for (int g; (g = tcgroup::Next(c, p, &remaining, &p)) >= 0;) Use(g);
#pragma once

#include <cstdint>
#include <type_traits>

#include "nls/core/tcint.h"

namespace tcgroup {

// The separator between sizes and the digit zero of a grouping string.
struct Chars {
  uint32_t separator, zero;
};
inline Chars CharsOf(const TCLocale* loc, bool ascii) {
  return ascii || !loc || TCCpAscii(loc->codePage) ? Chars{0x3B, 0x30} : Chars{0x5E, 0xF0};
}

// One group size from pos, or -1 (end of the list or not a plain decimal number; then the
// outputs stay as they were). Always inlined: the formatters call it between digits.
template <typename Unit>
[[gnu::always_inline]] inline int Next(Chars c, const Unit* pos, int* remaining, const Unit** next) {
  if (!pos || pos[0] == 0) return -1;
  int size = 0, read = 0;
  // Bytes are code-page values whatever the signedness of char.
  auto code = [](Unit u) { return uint32_t(std::make_unsigned_t<Unit>(u)); };
  for (; pos[read] != 0 && code(pos[read]) != c.separator && read < *remaining; ++read) {
    const uint32_t d = code(pos[read]);
    if (d < c.zero || d > c.zero + 9) return -1;
    size = size * 10 + int(d - c.zero);
  }
  if (pos[read] == 0) {
    *remaining = 0;
    *next = nullptr;
  } else {
    *remaining -= read;
    *next = pos + read + 1;
  }
  return size;
}

}  // namespace tcgroup
