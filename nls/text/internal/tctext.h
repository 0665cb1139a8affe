// Character walking shared by the string, conversion and stream functions of nls/text.
//
//   const TCObject* cp = loc->codePage;
//   int n = tctext::Len(cp, bytes[0]);             // never 0, so every walk ends
//   tctext::Walk w = tctext::ShiftWalk(cp, bytes, 0, limit);
#pragma once

#include "nls/core/tcint.h"

namespace tctext {

constexpr int kCharCount = 0x4000;
constexpr int kTerminate = 0x8;

// Byte length of the character that begins with b; a table entry of 0 counts as one byte.
inline int Len(const TCObject* cp, uint8_t b) {
  int n = TCCpLen(cp, b);
  return n < 1 ? 1 : n;
}

inline bool IsShift(const TCObject* cp, uint8_t b) { return b == TCCpSO(cp) || b == TCCpSI(cp); }

// Width of a character under a shift state.
inline int Width(const TCObject* cp, int state) { return state ? TCCpMaxWidth(cp) : 1; }

// Bytes of the whole characters of s that lie within limit bytes (length-table walk).
inline int WholeBytes(const TCObject* cp, const uint8_t* s, int limit) {
  if (TCCpMaxWidth(cp) == 1) return limit;
  int p = 0;
  while (p < limit) {
    int n = Len(cp, s[p]);
    if (p + n > limit) break;
    p += n;
  }
  return p;
}

struct Walk {
  int bytes;
  int state;
};

// The shift-state walk within limit bytes: shift bytes are consumed and switch the width,
// a character that would pass the limit ends the walk.
inline Walk ShiftWalk(const TCObject* cp, const uint8_t* s, int state, int limit) {
  int p = 0;
  state = state ? 1 : 0;
  while (p < limit) {
    if (IsShift(cp, s[p])) {
      state = s[p++] == TCCpSO(cp);
      continue;
    }
    if (p + Width(cp, state) > limit) break;
    p += Width(cp, state);
  }
  return {p, state};
}

// One code-page character to UCS-2: single-byte table for one byte, the tree otherwise.
inline char16_t Decode(const TCObject* cp, const uint8_t* p, int n) {
  return n == 1 ? TCCpToUcs(cp, *p) : TCMbcharToUcs2(cp, p);
}

inline int Strlen(const char* s) { return int(std::strlen(s)); }

// One UCS-2 unit to the code page, the index kinds of the common pages inline.
inline int Encode(const TCObject* cp, char16_t c, uint8_t* out) {
  if (cp->id != TC_UTF8_ID) {
    const uint8_t* e = cp->part[0] + tccp::INDEX + 8 * (c >> 8);
    const uint8_t low = uint8_t(c);
    if (low >= e[2] && low <= e[3]) {
      const unsigned i = low & e[1];
      if (e[0] == 0) {
        out[0] = cp->part[2][TCGet16(e + 4) + i];
        return 1;
      }
      if (e[0] == 4) {
        const uint8_t lo = cp->part[2][TCGet16(e + 4) + i], hi = cp->part[3][TCGet16(e + 6) + i];
        if (!hi) {
          out[0] = lo;
          return 1;
        }
        out[0] = hi;
        out[1] = lo;
        return 2;
      }
    }
  }
  return TCUcs2ToMbchar(cp, c, out);
}

}  // namespace tctext
