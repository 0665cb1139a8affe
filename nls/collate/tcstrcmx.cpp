// Code-order compare of strings of shift-sensitive code pages, each with its shift state.
#include <algorithm>

#include "nls/collate/internal/tcstrcmp.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcstrcmx");

using namespace tctext;

namespace {

constexpr int kUpperCase = int(0x80000025u);

}  // namespace

extern "C" {

// ShiftWalk starts at the given state and returns how many of len bytes hold whole characters. SO,
// a two-byte character and one more byte, at length 4, give 3.
int AdjustLength(TCLocale* locale, const char* str, TCState state, int len) {
  RAS1_ENTRY("AdjustLength");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return 0;
  }
  const TCObject* cp = loc->codePage;
  int pos = ShiftWalk(cp, reinterpret_cast<const uint8_t*>(str), state, len).bytes;
  RAS1_EXIT(pos);
  return pos;
}

int TCStrcmpEx(TCLocale* locale, const char* s1, TCState state1, int len1, const char* s2, TCState state2, int len2,
               int options) {
  RAS1_ENTRY("TCStrcmpEx");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return 0;
  }
  RAS1_LINE(0x08, "Options = %08x", unsigned(options));
  // A locale without shift states goes to TCStrcmp with the states ignored, so both forms give
  // equal results there.
  if (!(loc->flags & TCLF_SHIFT)) {
    int r = TCStrcmp(loc, s1, len1, s2, len2, options);
    RAS1_EXIT(r);
    return r;
  }
  tccmp::Options o;
  if (!tccmp::Parse(uint32_t(options), &o)) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return 0;
  }
  const TCObject* cp = loc->codePage;
  const uint8_t so = TCCpSO(cp);
  const int maxw = TCCpMaxWidth(cp);
  // Any nonzero state counts as double-byte (1).
  state1 = state1 ? 1 : 0;
  state2 = state2 ? 1 : 0;
  auto bytes = [&](const char* s, TCState st, int len) {
    // With character counts, a positive count becomes bytes from the given state, a negative one
    // is a terminated string, and zero stays 0.
    if (o.chars) return len > 0 ? TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(s), st, len) : len < 0 ? Strlen(s) : 0;
    // Byte lengths are cut to whole characters from the given state.
    return len < 0 ? Strlen(s) : len == 0 ? 0 : AdjustLength(loc, s, st, len);
  };
  len1 = bytes(s1, state1, len1);
  len2 = bytes(s2, state2, len2);
  if (o.blanks)
    tccmp::StripBlanks(s1, &len1, s2, &len2, o.mode, [&](int k, char* s, int length, int opts) {
      return TCTruncateStringEx(loc, s, k ? state2 : state1, length, opts);
    });
  const auto* a = reinterpret_cast<const uint8_t*>(s1);
  const auto* b = reinterpret_cast<const uint8_t*>(s2);
  // A leading shift byte sets the state and is not compared, so k in state 1 equals SO followed by
  // k.
  if (len1 > 0 && IsShift(cp, *a)) state1 = *a++ == so, --len1;
  if (len2 > 0 && IsShift(cp, *b)) state2 = *b++ == so, --len2;
  RAS1_LINE(RAS1_DETAIL, "len1 = %d, str1state = %d, len2 = %d, str2state = %d", len1, state1, len2, state2);
  loc->lastError = 0;
  int result = 0;
  bool final = false;
  if (len1 == 0 || len2 == 0) {
    result = len1 - len2;
    final = true;
  } else if (o.mode == tccmp::kBinary) {
    result = std::memcmp(a, b, size_t(std::min(len1, len2)));
  } else if (o.mode == tccmp::kIgnoreWidth) {
    int l1 = len1, l2 = len2;
    while (l1 > 0 && l2 > 0) {
      // Shift bytes on either side switch that side's state on their own, so SO, a full-width
      // letter and SI compare equal to its one-byte form.
      if (IsShift(cp, *a)) {
        state1 = *a++ == so, --l1;
        continue;
      }
      if (IsShift(cp, *b)) {
        state2 = *b++ == so, --l2;
        continue;
      }
      const int w1 = Width(cp, state1), w2 = Width(cp, state2);
      uint8_t m1[4] = {}, m2[4] = {};
      auto half = [&](const uint8_t* s, int st, int left, uint8_t* area) {
        // A single-byte state, or fewer bytes left than a double-byte character, takes one byte
        // unchanged.
        if (st == 0 || left < maxw) {
          area[0] = *s;
          return 1;
        }
        // A double-byte character is narrowed and unpacked. If narrowing gives 0, its maxw
        // original bytes are compared instead.
        uint32_t narrow = TCNarrowPacked(cp, TCPackShiftedChar(cp, s, 1));
        if (narrow) return TCUnpackChar(area, narrow);
        std::memcpy(area, s, size_t(maxw));
        return maxw;
      };
      const int k1 = half(a, state1, l1, m1), k2 = half(b, state2, l2, m2);
      if (k1 != k2) {
        RAS1_LINE(RAS1_DETAIL, "Strings are unequal: len1 = %d, len2 = %d", l1, l2);
        result = k1 - k2;
        final = true;
        break;
      }
      if ((result = tccmp::FirstDifference(m1, m2, k1)) != 0) {
        RAS1_LINE(RAS1_DETAIL, "Strings are unequal: len1 = %d, len2 = %d", l1, l2);
        final = true;
        break;
      }
      // Each side steps by its state's width, capped at the bytes it has left.
      a += std::min(w1, l1), b += std::min(w2, l2), l1 -= std::min(w1, l1), l2 -= std::min(w2, l2);
    }
    if (!final) {
      // Shift bytes left at either start belong to no character; what remains then decides.
      while (l1 > 0 && IsShift(cp, *a)) ++a, --l1;
      while (l2 > 0 && IsShift(cp, *b)) ++b, --l2;
      result = (l1 > 0 ? 1 : 0) - (l2 > 0 ? 1 : 0);
      final = true;
    }
  } else if (tccmp::SpecialUpper(loc)) {
    final = true;
    // Both strings are upper-cased whole from their current states after any leading shift byte,
    // with k choosing the second.
    result = tccmp::CompareUpperCased(loc, len1, len2, 8, [&](int k, uint8_t* buf, int size) {
      return TCMapStringEx(loc, reinterpret_cast<char*>(buf), 0, size, reinterpret_cast<const char*>(k ? b : a),
                           k ? state2 : state1, k ? len2 : len1, kUpperCase);
    });
  } else {
    const uint8_t* upper = TCCp(cp) + tccp::UPPER;
    // Different starting widths mean the sides start in different states, and that decides at
    // once.
    int w1 = Width(cp, state1), w2 = Width(cp, state2);
    int n = std::min(len1, len2), state = state1;
    if (w1 != w2 || n < w1) {
      result = w1 - w2;
      final = true;
    }
    // Both sides move in step, so one state serves both until their shift bytes differ.
    while (!final && n >= Width(cp, state)) {
      if (IsShift(cp, *a) || IsShift(cp, *b)) {
        if (*a != *b) {
          // A shift byte on one side only: in double-byte state that side sorts first; otherwise
          // the two bytes compare as signed values.
          if (IsShift(cp, *a) && state == 1) result = -1;
          else if (IsShift(cp, *b) && state == 1) result = 1;
          else result = int(int8_t(*a)) - int(int8_t(*b));
          final = true;
          break;
        }
        // Equal shift bytes set the shared state; a string that ends on one stops the loop.
        state = *a == so;
        ++a, ++b, --n;
        if (n == 0) break;
        continue;
      }
      const int w = Width(cp, state);
      uint8_t m1[8] = {}, m2[8] = {};
      if (state == 0) {
        m1[0] = upper[*a];
        m2[0] = upper[*b];
      } else {
        // Double-byte characters are mapped into zero-filled 4-byte areas, so FirstDifference
        // compares them whole.
        TCMapShiftedChar(cp, a, m1, 4);
        TCMapShiftedChar(cp, b, m2, 4);
      }
      if ((result = tccmp::FirstDifference(m1, m2, 4)) != 0) {
        final = true;
        break;
      }
      a += w, b += w, n -= w;
    }
  }
  // No difference in the shared part, so the length difference decides.
  if (!final && result == 0) result = len1 - len2;
  if (loc->lastError != TCE_NOMEM) loc->lastError = 0;
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
