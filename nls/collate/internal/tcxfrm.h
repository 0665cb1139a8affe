// What the four sort-key transforms share: the option check, the fold of a string into UCS-2
// units (case or width folded, the language's special upper-case rules applied) and the
// sort key or, without a sort object, the folded text written back in the string's own form.
//
//   tcxfrm::Char c;                       // one character: its code value and its folds
//   int k = tcxfrm::Fold(loc, mode, next, work);   // next(&c) is false at the end of the text
#pragma once

#include "nls/collate/internal/tcstrcmp.h"
#include "nls/core/tcint.h"

namespace tcxfrm {

constexpr uint32_t kIgnoreCase = 0x80000040u;
constexpr uint32_t kIgnoreWidth = 0x80000041u;
constexpr int kUpperFold = 4;  // the class bit of the code page's upper-case mapping
constexpr int kSpecialUpper = 44;

enum Mode { kNone, kCase, kWidth };

// The options without 0x4000; false for any value the transforms do not know.
inline bool ParseMode(uint32_t options, Mode* mode) {
  options &= ~uint32_t(tctext::kCharCount);
  if (options == 0) *mode = kNone;
  else if (options == kIgnoreCase) *mode = kCase;
  else if (options == kIgnoreWidth) *mode = kWidth;
  else return false;
  return true;
}

struct Char {
  char16_t u;  // the code value
  char16_t f;  // the upper-case fold (filled for kCase)
  char16_t n;  // the narrow fold (filled for kWidth)
};

// Fills w with the folded units of the text next() walks; returns their number.
template <typename Next>
int Fold(TCLocale* loc, Mode mode, Next next, char16_t* w) {
  int k = 0;
  Char c;
  if (mode != kCase || !tccmp::SpecialUpper(loc)) {
    while (next(&c)) w[k++] = mode == kNone ? c.u : mode == kCase ? c.f : c.n;
    return k;
  }
  // The special-mapping walk: a character or pair the language lists becomes its listed
  // results unfolded; every other character its upper-case fold.
  const TCObject* lang = loc->language;
  if (!next(&c)) return 0;
  char16_t pending = c.f;
  w[k] = c.u;
  for (;;) {
    char16_t r1, r2;
    int n = TCLookupSpecialMapping(lang, w[k], 0, &r1, &r2, kSpecialUpper);
    if (n == 0) {
      if (!next(&c)) {
        w[k++] = pending;
        return k;
      }
      w[k + 1] = c.u;
      n = TCLookupSpecialMapping(lang, w[k], w[k + 1], &r1, &r2, kSpecialUpper);
      if (n == 0) {
        w[k++] = pending;  // the later character's code value now stands at w[k]
        pending = c.f;
        continue;
      }
    }
    w[k] = r1;
    if (n == 2) w[k + 1] = r2;
    k += n;
    if (!next(&c)) return k;
    pending = c.f;
    w[k] = c.u;
  }
}

// Length 0: min(size, 3) zero bytes and the result 3 (0 for size 0).
inline int EmptyKey(uint8_t* out, int size) {
  if (size == 0) return 0;
  std::memset(out, 0, size_t(size < 3 ? size : 3));
  return 3;
}

// Writes units most significant byte first, `bytes` per unit, when the whole result fits.
template <typename Value>
int WriteUnits(uint8_t* out, int size, int count, int bytes, Value value) {
  const long need = long(count) * bytes;
  if (need <= size)
    for (int i = 0; i < count; ++i) {
      const uint32_t v = value(i);
      for (int b = 0; b < bytes; ++b) out[i * bytes + b] = uint8_t(v >> (8 * (bytes - 1 - b)));
    }
  return int(need);
}

}  // namespace tcxfrm
