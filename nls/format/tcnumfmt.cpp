// Integers and doubles written by a locale's rules: minus sign, grouped digits, decimal point
// and fraction digits, in the four text forms.
#include <charconv>

#include "nls/format/internal/tcnumfmt.h"

using namespace tcfmt;

namespace {

enum Form { kPlain, kEx, kU, kW };

template <typename Unit>
Items<Unit> FormItems(TCLocale* loc, uint32_t options, bool decimals) {
  if constexpr (sizeof(Unit) == 1) {
    return ReadItems<Unit>(
        loc, options, decimals, [&](int item, Unit* b, int n, int f) { return TCGetLocaleTextInfo(loc, item, b, n, f); },
        [&](const Unit* p, int* r, const Unit** next) { return TCNextGroupSize(loc, p, r, next); });
  } else if constexpr (sizeof(Unit) == 2) {
    return ReadItems<Unit>(
        loc, options, decimals, [&](int item, Unit* b, int n, int f) { return TCGetLocaleTextInfoU(loc, item, b, n, f); },
        [&](const Unit* p, int* r, const Unit** next) { return TCNextGroupSizeU(loc, p, r, next); });
  } else {
    return ReadItems<Unit>(
        loc, options, decimals, [&](int item, Unit* b, int n, int f) { return TCGetLocaleTextInfoW(loc, item, b, n, f); },
        [&](const Unit* p, int* r, const Unit** next) { return TCNextGroupSizeW(loc, p, r, next); });
  }
}

// The integer digits of `digits` (most significant first) pushed right to left with separators.
template <typename Unit>
void PushInteger(ReversedText* rev, const char* digits, int n, const Items<Unit>& it, Family f) {
  Grouper g(it);
  for (int i = n - 1; i >= 0; --i) {
    if (i == n - 1) g.First();
    else if (g.Separator()) rev->push_back(it.separator);
    const char c = digits[i];
    rev->push_back(c >= '0' && c <= '9' ? f.zero + uint32_t(c - '0') : uint32_t(uint8_t(c)));
  }
}

// Shared by both formatters: the checks, the lead (shift-in, sign), the copy, the terminator
// and the character count. build() fills the reversed text from the items.
template <typename Unit, typename Build>
int Format(TCLocale* locale, bool negative, Unit* out, TCState state, int size, uint32_t options, uint32_t allowed,
           Form form, bool decimals, Build build) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if ((options & ~kCharMode) & ~allowed) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if (size <= 0) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  const bool term = options & kTerminate;
  if (term) --size;
  const Items<Unit> it = FormItems<Unit>(loc, options, decimals);
  const Family f = FamilyOf(loc, form == kU);
  const bool charMode = (options & kCharMode) && (form == kPlain || form == kEx);
  ReversedText rev;
  build(&rev, it, f);
  int at = 0, limit = size;
  if (form == kEx && state == 1 && (loc->flags & TCLF_SHIFT)) {
    if (!charMode && size < (term ? 1 : 2)) {
      loc->lastError = TCE_TOOSMALL;
      return 0;
    }
    out[at++] = Unit(TCCpSI(loc->codePage));
    if (charMode) ++limit;  // a shift byte is no character
  }
  if (negative && at < limit) out[at++] = Unit(f.minus);
  bool cut = false;
  at = CopyReversed(rev, out, at, limit, &cut);
  if (term) out[at++] = 0;
  const int error = cut ? TCE_TOOSMALL : 0;
  int result = at;
  if (charMode && result > 0) {
    const char* text = reinterpret_cast<const char*>(out);
    result = form == kEx ? TCNumCharsEx(loc, text, state, at, 0) : TCNumChars(loc, text, at);
  }
  loc->lastError = error;
  return result;
}

template <typename Unit>
int LongToString(TCLocale* loc, int32_t value, Unit* out, TCState state, int size, uint32_t options, Form form) {
  const bool negative = value < 0 && !(options & kUnsigned);
  const uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
  return Format(loc, negative, out, state, size, options, kDefaults | kTerminate | kUnsigned, form, false,
                [&](ReversedText* rev, const Items<Unit>& it, Family f) {
                  char digits[16];
                  const auto r = std::to_chars(digits, digits + sizeof digits, magnitude);
                  PushInteger(rev, digits, int(r.ptr - digits), it, f);
                });
}

template <typename Unit>
int DoubleToString(TCLocale* loc, double value, Unit* out, TCState state, int size, uint32_t options, Form form) {
  return Format(loc, value < 0, out, state, size, options, kDefaults | kTerminate, form, true,
                [&](ReversedText* rev, const Items<Unit>& it, Family f) {
                  // The "%f" text whatever the process's C locale: six fraction digits.
                  char text[kWorkArea];
                  const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
                  const char* end = r.ec == std::errc() ? r.ptr : text;
                  const char* s = text;
                  if (s < end && *s == '-') ++s;
                  const char* dot = s;
                  while (dot < end && *dot != '.') ++dot;
                  const char* frac = dot < end ? dot + 1 : end;
                  const int k = int(end - frac);
                  auto digit = [&](char c) { return f.zero + uint32_t(c - '0'); };
                  if (it.digits > k) {
                    rev->append(size_t(it.digits - k), f.zero);
                    for (int i = k - 1; i >= 0; --i) rev->push_back(digit(frac[i]));
                  } else {
                    for (int i = it.digits - 1; i >= 0; --i) rev->push_back(digit(frac[i]));
                  }
                  if (it.point) rev->push_back(it.point);
                  PushInteger(rev, s, int(dot - s), it, f);
                });
}

}  // namespace

extern "C" {

int TCLongToString(TCLocale* locale, int32_t value, char* output, int size, uint32_t options) {
  return LongToString(locale, value, output, 0, size, options, kPlain);
}
int TCLongToStringEx(TCLocale* locale, int32_t value, char* output, TCState state, int size, uint32_t options) {
  return LongToString(locale, value, output, state, size, options, kEx);
}
int TCLongToStringU(TCLocale* locale, int32_t value, char16_t* output, int size, uint32_t options) {
  return LongToString(locale, value, output, 0, size, options, kU);
}
int TCLongToStringW(TCLocale* locale, int32_t value, uint32_t* output, int size, uint32_t options) {
  return LongToString(locale, value, output, 0, size, options, kW);
}

int TCDoubleToString(TCLocale* locale, double value, char* output, int size, uint32_t options) {
  return DoubleToString(locale, value, output, 0, size, options, kPlain);
}
int TCDoubleToStringEx(TCLocale* locale, double value, char* output, TCState state, int size, uint32_t options) {
  return DoubleToString(locale, value, output, state, size, options, kEx);
}
int TCDoubleToStringU(TCLocale* locale, double value, char16_t* output, int size, uint32_t options) {
  return DoubleToString(locale, value, output, 0, size, options, kU);
}
int TCDoubleToStringW(TCLocale* locale, double value, uint32_t* output, int size, uint32_t options) {
  return DoubleToString(locale, value, output, 0, size, options, kW);
}

}  // extern "C"
