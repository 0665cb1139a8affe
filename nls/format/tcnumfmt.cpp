// Integers and doubles written by a locale's rules: minus sign, grouped digits, decimal point
// and fraction digits, in the four text forms.
#include <charconv>
#include <cstring>

#include "nls/format/internal/tcnumfmt.h"

using namespace tcfmt;

namespace {

// The form picks the unit width and whether shift states apply; character mode is honoured only
// for kPlain and kEx, and kU alone uses the Unicode digit family.
enum Form { kPlain, kEx, kU, kW };

template <typename Unit>
void FormItems(TCLocale* loc, uint32_t options, bool decimals, Items<Unit>* it) {
  // Chooses the text-info getter by unit width: one byte for the plain and Ex forms, two for U,
  // and anything wider for W.
  if constexpr (sizeof(Unit) == 1) {
    ReadItems<Unit>(
        loc, options, decimals, [&](int item, Unit* b, int n, int f) { return TCGetLocaleTextInfo(loc, item, b, n, f); },
        it);
  } else if constexpr (sizeof(Unit) == 2) {
    ReadItems<Unit>(
        loc, options, decimals, [&](int item, Unit* b, int n, int f) { return TCGetLocaleTextInfoU(loc, item, b, n, f); },
        it);
  } else {
    ReadItems<Unit>(
        loc, options, decimals, [&](int item, Unit* b, int n, int f) { return TCGetLocaleTextInfoW(loc, item, b, n, f); },
        it);
  }
}

// The integer digits of `digits` (most significant first) pushed right to left with separators.
template <typename Unit>
void PushInteger(ReversedText* rev, const char* digits, int n, const Items<Unit>& it, Family f) {
  // d starts one past the last digit, and each push call consumes k digits moving left, so groups
  // are produced from the least significant end.
  const char* d = digits + n;
  auto push = [&](int k) {
    for (; k > 0; --k) {
      const char c = *--d;
      // ASCII digits are mapped onto the family's zero (0xF0 for EBCDIC), and any other byte is
      // copied as it stands.
      rev->push_back(c >= '0' && c <= '9' ? f.zero + uint32_t(c - '0') : uint32_t(uint8_t(c)));
    }
  };
  ForEachGroup(it, n, push, [&] { rev->push_back(it.separator); });
}

// The text of a double, built in reverse.
template <typename Unit>
struct DoubleText : ReversedText {
  int CopyTo(Unit* out, int at, int limit, bool* cut) const { return CopyReversed(*this, out, at, limit, cut); }
};

// The digits of an integer with their separators, written from the right into a small area
// (ten digits and nine separators at most) and copied from their leading digit.
template <typename Unit>
class IntegerText {
 public:
  void Build(uint32_t value, const Items<Unit>& it, Family f) {
    // Counts the decimal digits; for example, 4294967295 gives 10, and 0 gives 1, so a zero value
    // still writes one digit.
    int n = 1;
    for (uint32_t rest = value; rest >= 10; rest /= 10) ++n;
    Unit* p = text_ + kRoom;
    auto put = [&](int k) {
      // Each call writes k digits from the right and divides them off, so the next group continues
      // with the higher digits.
      for (; k > 0; --k, value /= 10) *--p = Unit(f.zero + value % 10);
    };
    ForEachGroup(it, n, put, [&] { *--p = Unit(it.separator); });
    // start_ records where the leading digit or separator landed, so CopyTo copies only the filled
    // tail of the area.
    start_ = int(p - text_);
  }
  int CopyTo(Unit* out, int at, int limit, bool* cut) const {
    const int n = kRoom - start_;
    // room clamps at 0 when a shift-in byte or sign has already reached the limit, so memcpy then
    // copies nothing.
    const int room = limit > at ? limit - at : 0;
    const int k = n < room ? n : room;
    std::memcpy(out + at, text_ + start_, size_t(k) * sizeof(Unit));
    *cut = k < n;
    return at + k;
  }

 private:
  // Twenty units hold the widest case: ten digits of a 32-bit magnitude plus nine one-digit-group
  // separators.
  static constexpr int kRoom = 20;
  Unit text_[kRoom];
  int start_ = kRoom;
};

// Shared by both formatters: the checks, the lead (shift-in, sign), the copy, the terminator
// and the character count. build() fills the text from the items.
template <typename Unit, typename Text, typename Build>
int Format(TCLocale* locale, bool negative, Unit* out, TCState state, int size, uint32_t options, uint32_t allowed,
           Form form, bool decimals, Build build) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  // Every formatter accepts kCharMode, and all other bits must lie in allowed; a stray bit fails
  // before anything is written to out.
  if ((options & ~kCharMode) & ~allowed) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  // The size check comes after the option check, so a bad option with size 0 still reports
  // TCE_BADARG.
  if (size <= 0) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  const bool term = options & kTerminate;
  // Reserving the terminator's slot first keeps the text from taking it; for example, size 1 with
  // a terminator writes only the zero and reports a cut.
  if (term) --size;
  Items<Unit> it;
  FormItems<Unit>(loc, options, decimals, &it);
  const Family f = FamilyOf(loc, form == kU);
  // In the U and W forms each unit is already one character, so character mode would change
  // nothing there.
  const bool charMode = (options & kCharMode) && (form == kPlain || form == kEx);
  Text text;
  build(&text, it, f);
  int at = 0, limit = size;
  if (form == kEx && state == 1 && (loc->flags & TCLF_SHIFT)) {
    // In byte mode the shift-in byte plus at least one unit must fit; when a terminator is
    // requested, size has already been reduced, so 1 suffices.
    if (!charMode && size < (term ? 1 : 2)) {
      loc->lastError = TCE_TOOSMALL;
      return 0;
    }
    out[at++] = Unit(TCCpSI(loc->codePage));
    // In character mode the limit counts characters, so the uncounted shift byte gets its extra
    // place.
    if (charMode) ++limit;  // a shift byte is no character
  }
  // The sign is dropped silently when no room is left, and the cut is then seen through CopyTo.
  if (negative && at < limit) out[at++] = Unit(f.minus);
  bool cut = false;
  at = text.CopyTo(out, at, limit, &cut);
  if (term) out[at++] = 0;
  const int error = cut ? TCE_TOOSMALL : 0;
  int result = at;
  if (charMode && result > 0) {
    const char* written = reinterpret_cast<const char*>(out);
    // Converts the byte count into characters; in the Ex form starting from state 1, the shift-in
    // byte is not counted.
    result = form == kEx ? TCNumCharsEx(loc, written, state, at, 0) : TCNumChars(loc, written, at);
  }
  // Written on every path that reaches here, so a success clears an error left by an earlier call.
  loc->lastError = error;
  return result;
}

template <typename Unit>
int LongToString(TCLocale* loc, int32_t value, Unit* out, TCState state, int size, uint32_t options, Form form) {
  // With kUnsigned, a negative value is formatted as its bit pattern: -1 becomes 4294967295.
  const bool negative = value < 0 && !(options & kUnsigned);
  // Negating in unsigned arithmetic gives INT32_MIN the magnitude 2147483648 without signed
  // overflow.
  const uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
  return Format<Unit, IntegerText<Unit>>(
      loc, negative, out, state, size, options, kDefaults | kTerminate | kUnsigned, form, false,
      [&](IntegerText<Unit>* text, const Items<Unit>& it, Family f) { text->Build(magnitude, it, f); });
}

template <typename Unit>
int DoubleToString(TCLocale* loc, double value, Unit* out, TCState state, int size, uint32_t options, Form form) {
  auto build = [&](DoubleText<Unit>* rev, const Items<Unit>& it, Family f) {
    // The "%f" text whatever the process's C locale: six fraction digits.
    char text[kWorkArea];
    // to_chars ignores the process's C locale, so a decimal-comma LC_NUMERIC cannot change the '.'
    // looked for below.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    // If conversion fails, end falls back to text, leaving no digits, so k is 0 and only padding
    // zeros and the point are written.
    const char* end = r.ec == std::errc() ? r.ptr : text;
    const char* s = text;
    if (s < end && *s == '-') ++s;
    const char* dot = s;
    while (dot < end && *dot != '.') ++dot;
    const char* frac = dot < end ? dot + 1 : end;
    const int k = int(end - frac);
    auto digit = [&](char c) { return f.zero + uint32_t(c - '0'); };
    // More digits are wanted than the six present, so zeros pad the end; for example, 8 digits on
    // 1.123456 gives "1.12345600".
    if (it.digits > k) {
      rev->append(size_t(it.digits - k), f.zero);
      for (int i = k - 1; i >= 0; --i) rev->push_back(digit(frac[i]));
    } else {
      // Otherwise the fraction is cut, not rounded: 1.239 becomes "1.239000", and with 2 digits it
      // keeps "23".
      for (int i = it.digits - 1; i >= 0; --i) rev->push_back(digit(frac[i]));
    }
    // The point is written even with zero fraction digits, so 12 becomes "12.".
    if (it.point) rev->push_back(it.point);
    // Integer digits go in last, so that once the reversed text is copied out they come first.
    PushInteger(rev, s, int(dot - s), it, f);
  };
  // negative comes from value < 0, so -0.0 gets no sign, while -0.5 does; the '-' in the to_chars
  // text is skipped above.
  return Format<Unit, DoubleText<Unit>>(loc, value < 0, out, state, size, options, kDefaults | kTerminate, form, true,
                                        build);
}

}  // namespace

extern "C" {

int TCLongToString(TCLocale* locale, int32_t value, char* output, int size, uint32_t options) {
  // Only the Ex forms pass a caller's state; the other forms start from state 0.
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
