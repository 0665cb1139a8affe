// Doubles read by a locale's rules: sign, grouped integer digits, decimal point, fraction and
// an exponent after the fraction (E or D), in the four text forms, through one state machine.
#include <cmath>

#include "nls/format/internal/tcnumscan.h"

using namespace tcnum;

namespace {

// Powers of ten near 0, computed once with std::pow so that they are what it gives.
constexpr int kCachedPowers = 32;
// Table of 10^k for k from -32 to 32, stored at index k + 32, so 10^0 is p[32].
struct Powers {
  double p[2 * kCachedPowers + 1];
  Powers() {
    for (int k = -kCachedPowers; k <= kCachedPowers; ++k) p[k + kCachedPowers] = std::pow(10.0, double(k));
  }
};
// Built once during static initialisation, before any reader call.
const Powers powers;

// Only integral k within ±32 uses the table (k = -3 reads p[29]); k = 2.5 or k = 40 go to
// std::pow.
inline double PowerOfTen(double k) {
  if (k >= -kCachedPowers && k <= kCachedPowers && k == double(int(k))) return powers.p[int(k) + kCachedPowers];
  return std::pow(10.0, k);
}

// Returns 1 when the token is accepted and 0 to stop the reader; only digits of value 9 or below
// are decimal digits, so letter digits such as E reach the marker check instead.
inline int Step(TCDoubleParse* d, int kind, int value) {
  const bool digit = kind == TCNT_DIGIT && value <= 9;
  auto to = [d](int state) {
    d->state = state;
    return 1;
  };
  switch (d->state) {
    case TCDP_START:
      if (digit) {
        d->mantissa = value;
        return to(TCDP_INTEGER);
      }
      if (kind == TCNT_POINT) return to(TCDP_LEADPOINT);
      if (kind == TCNT_MINUS) d->sign = -1;
      if (kind == TCNT_PLUS || kind == TCNT_MINUS) return to(TCDP_SIGN);
      // Blanks are accepted only before the sign or first digit, and leave the state at start.
      return kind == TCNT_SPACE;
    case TCDP_SIGN:
    case TCDP_GROUP:
      if (digit) {
        d->mantissa = d->mantissa * 10 + value;
        return to(TCDP_INTEGER);
      }
      // After a group separator only a digit continues, so "1,,2" stops at the second comma with
      // end 2.
      return d->state == TCDP_SIGN && kind == TCNT_POINT ? to(TCDP_LEADPOINT) : 0;
    case TCDP_LEADPOINT:
      if (!digit) return 0;
      // A digit after a leading point is the first fraction digit: ".5" gives 5 / 10 = 0.5 with
      // the fraction exponent at -1.
      d->fractionExponent = -1;
      d->mantissa = value / 10.0;
      return to(TCDP_FRACTION);
    case TCDP_INTEGER:
      if (digit) {
        d->mantissa = d->mantissa * 10 + value;
        return 1;
      }
      if (kind == TCNT_POINT) {
        // Each fraction digit first lowers this exponent, so "1.25" adds 2 * 10^-1, then 5 *
        // 10^-2.
        d->fractionExponent = 0;
        return to(TCDP_FRACTION);
      }
      return kind == TCNT_GROUP ? to(TCDP_GROUP) : 0;
    case TCDP_FRACTION:
      if (digit) {
        --d->fractionExponent;
        d->mantissa += value * PowerOfTen(d->fractionExponent);
        return 1;
      }
      // An E or D marker is taken only from the fraction state, which is why "1e3" reads just 1.
      return kind == TCNT_DIGIT && (value == kExponentD || value == kExponentE) ? to(TCDP_MARKER) : 0;
    case TCDP_MARKER:
    case TCDP_EXPSIGN:
      if (digit) {
        d->exponent = value;
        return to(TCDP_EXPONENT);
      }
      // A sign after a sign is refused: the exponent sign state takes only a digit.
      if (d->state == TCDP_EXPSIGN) return 0;
      if (kind == TCNT_MINUS) d->exponentSign = -1;
      return kind == TCNT_PLUS || kind == TCNT_MINUS ? to(TCDP_EXPSIGN) : 0;
    case TCDP_EXPONENT:
      if (!digit) return 0;
      d->exponent = d->exponent * 10 + value;
      return 1;
    default:
      return 0;
  }
}

inline double Value(const TCDoubleParse* d) {
  // A zero mantissa stays zero under any exponent (not 0 x infinity).
  if (d->exponent == 0 || d->mantissa == 0) return d->sign * d->mantissa;
  return d->sign * d->mantissa * PowerOfTen(d->exponentSign * d->exponent);
}

template <Form form, typename Unit>
double StringToDouble(TCLocale* locale, const Unit* text, TCState state, int length, const Unit** end,
                      TCState* endState, uint32_t flags) {
  // If the locale cannot be resolved, 0.0 is returned with no error recorded and end left
  // unwritten.
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0.0;
  // Unknown flags or a null text set the error; for Ex the starting state is handed back through
  // endState.
  if ((flags & ~kDoubleFlags) || !text) {
    if (endState && form == kEx) *endState = state;
    loc->lastError = TCE_BADARG;
    return 0.0;
  }
  int remaining = TextLength(loc, form, text, state, length, flags);
  Syntax<Unit> syntax = MakeSyntax<Unit>(loc, form, flags, true);
  const Unit* pos = text;
  TCState st = state;
  TCDoubleParse parse;
  TCNumToken t;
  // A token the state machine refuses is not consumed, so end points at the first unit that was
  // not accepted.
  while (remaining > 0 && ScanAs<form>(loc, &syntax, pos, st, remaining, &t) != TCNT_NONE) {
    if (!Step(&parse, t.kind, t.value)) break;
    pos += t.length;
    remaining -= t.length;
    st = t.state;
    // The exponent's sign is always the plain plus or minus, also for a monetary amount.
    if (parse.state == TCDP_MARKER) PlainSigns(loc, form, &syntax);
  }
  // The end and end state are written only here, on success.
  if (end) *end = pos;
  if (endState && form == kEx) *endState = st;
  loc->lastError = 0;
  return Value(&parse);
}

}  // namespace

// Exports of the inline helpers, used by the scanner and state-machine tests.
double TCPowerOfTen(double k) { return PowerOfTen(k); }
int TCParseDoubleStep(TCDoubleParse* parse, int kind, int value) { return Step(parse, kind, value); }
double TCDoubleParseValue(const TCDoubleParse* parse) { return Value(parse); }

extern "C" {

double TCStringToDouble(TCLocale* locale, const char* text, int length, const char** end, uint32_t flags) {
  return StringToDouble<kPlain>(locale, text, 0, length, end, nullptr, flags);
}
double TCStringToDoubleEx(TCLocale* locale, const char* text, TCState state, int length, const char** end,
                          TCState* endState, uint32_t flags) {
  // On a locale without shift states, the Ex form reads as the plain form and leaves endState
  // untouched.
  if (!Shifting(locale)) return StringToDouble<kPlain>(locale, text, 0, length, end, nullptr, flags);
  return StringToDouble<kEx>(locale, text, state, length, end, endState, flags);
}
double TCStringToDoubleU(TCLocale* locale, const char16_t* text, int length, const char16_t** end, uint32_t flags) {
  return StringToDouble<kU>(locale, text, 0, length, end, nullptr, flags);
}
double TCStringToDoubleW(TCLocale* locale, const uint32_t* text, int length, const uint32_t** end, uint32_t flags) {
  return StringToDouble<kW>(locale, text, 0, length, end, nullptr, flags);
}

}  // extern "C"
