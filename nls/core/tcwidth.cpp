// Width look-ups of packed code-page characters through the code page's width tables.
#include "nls/core/tcint.h"

using namespace tccp;

extern "C" {

// Binary search over the code page's pair table of 8-byte records, which must be sorted ascending
// on their first 32-bit word; the matching record's second word is returned, or 0 when there is no
// table or no match.
uint32_t TCWidenPacked(const TCObject* cp, uint32_t packed) {
  const uint8_t* h = TCCp(cp);
  uint16_t count = TCGet16(h + PAIRS), at = TCGet16(h + OFF_PAIRS);
  if (count == 0 || at == 0) return 0;
  const uint8_t* pairs = h + at;
  uint16_t low = 0, high = uint16_t(count - 1);
  while (low < high) {
    uint16_t middle = uint16_t((low + high) / 2);
    if (packed > TCGet32(pairs + 8 * middle))
      low = uint16_t(middle + 1);
    else
      high = middle;
  }
  return TCGet32(pairs + 8 * low) == packed ? TCGet32(pairs + 8 * low + 4) : 0;
}

// The reverse direction: the byte index of the 256-entry width table holding packed comes first,
// otherwise a linear scan of the pairs by their second word; 0 when nothing matches.
uint32_t TCNarrowPacked(const TCObject* cp, uint32_t packed) {
  const uint8_t* h = TCCp(cp);
  if (uint16_t width = TCGet16(h + OFF_WIDTH))
    for (int b = 0; b < 256; ++b)
      if (TCGet32(h + width + 4 * b) == packed) return uint32_t(b);
  uint16_t count = TCGet16(h + PAIRS), at = TCGet16(h + OFF_PAIRS);
  if (at == 0) return 0;
  for (uint16_t i = 0; i < count; ++i)
    if (TCGet32(h + at + 8 * i + 4) == packed) return TCGet32(h + at + 8 * i);
  return 0;
}

}  // extern "C"
