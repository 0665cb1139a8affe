// 32-bit integers read by a locale's rules in a base from 2 to 36 (or chosen by the text's
// prefix), signed or unsigned, in the four text forms. Overflow saturates; the end position
// is after the last token the reader took.
#include "nls/format/internal/tcnumscan.h"

using namespace tcnum;

namespace {

constexpr uint32_t kSignedLimit = 0x7FFFFFFFu, kUnsignedLimit = 0xFFFFFFFFu;
constexpr uint32_t kNegativeLimit = 0x80000000u;
constexpr int kOctal = 8, kDecimal = 10, kHex = 16;

// Reads tokens, not characters: ScanAs classes the next piece of text as space, sign, digit or
// group separator, with its value and the shift state after it, and accept() moves past it. So pos
// and st stand after the last accepted token, and finish reports them through end and, in the Ex
// form only, endState.
template <Form form, typename Unit>
int32_t StringToLong(TCLocale* locale, const Unit* text, TCState state, int length, const Unit** end,
                     TCState* endState, int base, uint32_t flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0;
  const Unit* pos = text;
  TCState st = state;
  // Every return after the locale is resolved goes through here, so lastError is set on each of
  // them.
  auto finish = [&](int32_t result, int error) {
    if (end) *end = pos;
    if (endState && form == kEx) *endState = st;
    loc->lastError = error;
    return result;
  };
  // Base 0 asks for the prefix to choose the base. A refused base or argument leaves end at the
  // start of the text.
  if (base < 0 || base == 1 || base > kMaxBase) return finish(0, kBadBase);
  if ((flags & ~kLongFlags) || !text) return finish(0, TCE_BADARG);
  // remaining counts down by token lengths; once it reaches 0, scan reports no token, so the
  // length bound ends the read.
  int remaining = TextLength(loc, form, text, state, length, flags);
  const Syntax<Unit> syntax = MakeSyntax<Unit>(loc, form, flags, false);
  const bool isUnsigned = flags & kUnsigned;

  TCNumToken t;
  auto scan = [&]() __attribute__((always_inline)) {
    if (remaining > 0) return ScanAs<form>(loc, &syntax, pos, st, remaining, &t);
    t = TCNumToken{TCNT_NONE, 0, 0, st};
    return int(TCNT_NONE);
  };
  auto accept = [&]() __attribute__((always_inline)) {
    pos += t.length;
    remaining -= t.length;
    st = t.state;
  };
  // Text with nothing readable gives 0 with no error, and end stays before it.
  if (!scan()) return finish(0, 0);
  if (t.kind == TCNT_SPACE) {  // white space only before the sign
    accept();
    if (!scan()) return finish(0, 0);
  }
  if (t.kind != TCNT_DIGIT && t.kind != TCNT_PLUS && t.kind != TCNT_MINUS) return finish(0, 0);
  bool negative = false;
  if (t.kind == TCNT_MINUS && isUnsigned) return finish(0, 0);
  if (t.kind != TCNT_DIGIT) {
    negative = t.kind == TCNT_MINUS;
    accept();
    if (!scan()) return finish(0, 0);
  }
  // The base prefix: 0x or 0X selects 16 and another leading 0 selects 8 when the base is 0;
  // a given base 16 steps over a 0x.
  bool hexMarker = false;
  // Example: "0x1F" with base 0 accepts the 0, sees the marker, sets base 16, steps over the
  // marker and reads 1 and F as 31. "012" gives base 8 and reads 12 as 10. "09" gives base 8, and
  // the 9 is refused with end after the 0.
  if ((base == 0 || base == kHex) && t.kind == TCNT_DIGIT && t.value == 0) {
    accept();
    if (!scan()) return finish(0, 0);
    hexMarker = t.kind == TCNT_DIGIT && t.value == kHexMarker;
    if (base == 0) base = hexMarker ? kHex : kOctal;
  } else if (base == 0) {
    base = kDecimal;
  }
  uint32_t magnitude = 0;
  if (!hexMarker) {
    if (t.kind != TCNT_DIGIT || t.value >= base) return finish(0, 0);
    magnitude = uint32_t(t.value);
  }
  accept();
  const uint32_t limit = isUnsigned ? kUnsignedLimit : kSignedLimit;
  bool overflow = false;
  // Group separators are skipped anywhere after the first digit; a trailing one is accepted, so
  // end lands after it.
  while (remaining > 0) {
    scan();
    if (t.kind == TCNT_GROUP) {
      accept();
      continue;
    }
    if (t.kind != TCNT_DIGIT || t.value >= base) break;
    // The 64-bit sum cannot wrap: 0xFFFFFFFF * 36 + 35 fits. Example, signed "2147483648":
    // 214748364 * 10 + 8 exceeds kSignedLimit, so the loop stops.
    const uint64_t next = uint64_t(magnitude) * uint64_t(base) + uint64_t(t.value);
    // The digit that would overflow is not accepted, so end stands before it.
    if (next > limit) {
      overflow = true;
      break;
    }
    magnitude = uint32_t(next);
    accept();
  }
  if (isUnsigned) return finish(int32_t(overflow ? kUnsignedLimit : magnitude), 0);
  if (overflow) return finish(int32_t(negative ? kNegativeLimit : kSignedLimit), 0);
  // The negation wraps in unsigned arithmetic before the conversion, so no signed overflow occurs.
  return finish(int32_t(negative ? 0u - magnitude : magnitude), 0);
}

}  // namespace

extern "C" {

int32_t TCStringToLong(TCLocale* locale, const char* text, int length, const char** end, int base, uint32_t flags) {
  return StringToLong<kPlain>(locale, text, 0, length, end, nullptr, base, flags);
}
int32_t TCStringToLongEx(TCLocale* locale, const char* text, TCState state, int length, const char** end,
                         TCState* endState, int base, uint32_t flags) {
  // Without shift states the state argument is ignored and endState is never written.
  if (!Shifting(locale)) return StringToLong<kPlain>(locale, text, 0, length, end, nullptr, base, flags);
  return StringToLong<kEx>(locale, text, state, length, end, endState, base, flags);
}
int32_t TCStringToLongU(TCLocale* locale, const char16_t* text, int length, const char16_t** end, int base,
                        uint32_t flags) {
  return StringToLong<kU>(locale, text, 0, length, end, nullptr, base, flags);
}
int32_t TCStringToLongW(TCLocale* locale, const uint32_t* text, int length, const uint32_t** end, int base,
                        uint32_t flags) {
  return StringToLong<kW>(locale, text, 0, length, end, nullptr, base, flags);
}

}  // extern "C"
