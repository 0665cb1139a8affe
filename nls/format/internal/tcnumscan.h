// What the number readers share: the flags and items they take, the syntax one call reads
// (separator, decimal point, sign strings, digit table), the number-token scanners of the four
// text forms and the floating-point state machine.
//
//   tcnum::Syntax<char> s = tcnum::MakeSyntax<tcnum::kPlain, char>(loc, flags, true);
//   TCNumToken t;
//   if (TCScanNumberToken(loc, &s, pos, remaining, &t) == TCNT_DIGIT) ... t.value, t.length
//   TCDoubleParse d;
//   if (!TCParseDoubleStep(&d, t.kind, t.value)) ...            // the token stops the reading
#pragma once

#include "nls/core/tcint.h"
#include "nls/format/internal/tcfamily_tables.h"

namespace tcnum {

// Flags of the readers.
constexpr uint32_t kOwnValues = 0x0001;  // the locale's own separators and signs, not the handle's
constexpr uint32_t kFold = 0x0010;       // any script's decimal digits read as 0 to 9
constexpr uint32_t kMonetary = 0x0020;   // monetary separators and the locale's sign strings
constexpr uint32_t kUnsigned = 0x0080;   // integer reader: an unsigned result
constexpr uint32_t kCharCount = 0x4000;  // the length counts characters
constexpr uint32_t kLongFlags = kOwnValues | kFold | kMonetary | kUnsigned | kCharCount;
constexpr uint32_t kDoubleFlags = kOwnValues | kFold | kMonetary | kCharCount;

// Items.
enum : int {
  kDecimalPoint = 59, kThousands = 60, kMonPoint = 66, kMonThousands = 67, kPositiveSign = 71, kNegativeSign = 72,
};

// Error of the integer readers for a base outside 0 and 2 to 36.
constexpr int kBadBase = 50;
constexpr int kMaxBase = 36;

// Class bit of white space in the low field of a character's type word.
constexpr uint32_t kClassSelector = 0x80000010u;
constexpr uint32_t kSpaceClass = 0x40;
// TCMapString's mapping of any script's decimal digits to 0 to 9, and its output areas.
constexpr int kFoldDigits = 16;
constexpr int kFoldArea = 5;
constexpr int kFoldAreaEx = 7;

// A sign string takes part with at most 31 characters (bytes in the byte forms).
constexpr int kSignRoom = 32;

// Digit values of the exponent markers D and E.
constexpr int kExponentD = 13, kExponentE = 14;
// Digit value of x in a 0x prefix.
constexpr int kHexMarker = 33;

enum Form { kPlain, kEx, kU, kW };

// What one call reads: the first unit of the separator and decimal-point items (-1 when the
// reader has none), the sign strings and the digit table of the form's family.
template <typename Unit>
struct Syntax {
  int64_t group = -1, point = -1;
  Unit plus[kSignRoom] = {}, minus[kSignRoom] = {};
  int plusLength = 0, minusLength = 0;
  uint8_t plusState = 0, minusState = 0;  // Ex: the shift state a sign string starts in
  const int8_t* digits = nullptr;
  bool fold = false;
};

}  // namespace tcnum

enum TCNumTokenKind : int { TCNT_NONE, TCNT_DIGIT, TCNT_SPACE, TCNT_PLUS, TCNT_MINUS, TCNT_GROUP, TCNT_POINT };

// One token: its kind, a digit's value, the units it takes and (Ex) the shift state after it.
struct TCNumToken {
  int kind;
  int value;
  int length;
  TCState state;
};

// The floating-point reader's state machine, one step per token.
enum TCDoubleParseState : int { TCDP_START, TCDP_SIGN, TCDP_LEADPOINT, TCDP_INTEGER, TCDP_GROUP, TCDP_FRACTION,
                                TCDP_MARKER, TCDP_EXPSIGN, TCDP_EXPONENT };
struct TCDoubleParse {
  int state = TCDP_START;
  double mantissa = 0;
  int fractionExponent = 0;
  double exponent = 0;  // a double: any number of exponent digits saturates instead of wrapping
  int sign = 1;
  int exponentSign = 1;
};

// Classifies the token at pos (at most `remaining` units) and stores it in *token; a token of
// kind none has length 0. The Ex scanner starts in shift state `state`.
int TCScanNumberToken(TCLocale* loc, const tcnum::Syntax<char>* syntax, const char* pos, int remaining,
                      TCNumToken* token);
int TCScanNumberTokenEx(TCLocale* loc, const tcnum::Syntax<char>* syntax, const char* pos, TCState state,
                        int remaining, TCNumToken* token);
int TCScanNumberTokenU(TCLocale* loc, const tcnum::Syntax<char16_t>* syntax, const char16_t* pos, int remaining,
                       TCNumToken* token);
int TCScanNumberTokenW(TCLocale* loc, const tcnum::Syntax<uint32_t>* syntax, const uint32_t* pos, int remaining,
                       TCNumToken* token);
// Feeds one token: 1 when it is taken, 0 when it ends the reading.
int TCParseDoubleStep(TCDoubleParse* parse, int kind, int value);
// sign x mantissa x 10 to the signed exponent.
double TCDoubleParseValue(const TCDoubleParse* parse);
// 10 to the power k, as std::pow gives it.
double TCPowerOfTen(double k);

namespace tcnum {

template <typename Unit>
int TextItem(TCLocale* loc, Form form, int item, Unit* buf, int size, int flags) {
  if constexpr (sizeof(Unit) == 1) {
    return form == kEx ? TCGetLocaleTextInfoEx(loc, item, buf, 0, size, flags)
                       : TCGetLocaleTextInfo(loc, item, buf, size, flags);
  } else if constexpr (sizeof(Unit) == 2) {
    return TCGetLocaleTextInfoU(loc, item, buf, size, flags);
  } else {
    return TCGetLocaleTextInfoW(loc, item, buf, size, flags);
  }
}

inline bool AsciiForm(const TCLocale* loc, Form form) { return form == kU || TCCpAscii(loc->codePage); }

// The plain plus and minus of the form's family.
template <typename Unit>
void PlainSigns(const TCLocale* loc, Form form, Syntax<Unit>* s) {
  const bool ascii = AsciiForm(loc, form);
  s->plus[0] = Unit(ascii ? 0x2B : 0x4E);
  s->minus[0] = Unit(ascii ? 0x2D : 0x60);
  s->plusLength = s->minusLength = 1;
  s->plusState = s->minusState = 0;
}

// A sign string item; in the Ex form a shift-out at its start and a shift-in at its end are
// dropped, the first giving the state the string starts in.
template <typename Unit>
void SignItem(TCLocale* loc, Form form, int item, int flags, Unit* out, int* length, uint8_t* state) {
  Unit buf[kSignRoom] = {};
  int n = 0;
  if (TextItem<Unit>(loc, form, item, buf, kSignRoom, flags) > 0)
    while (n < kSignRoom - 1 && buf[n]) ++n;
  int from = 0;
  *state = 0;
  if (form == kEx && (loc->flags & TCLF_SHIFT)) {
    const TCObject* cp = loc->codePage;
    if (n > 0 && uint8_t(buf[0]) == TCCpSO(cp)) from = 1, *state = 1;
    if (n > from && uint8_t(buf[n - 1]) == TCCpSI(cp)) --n;
  }
  *length = n - from;
  for (int i = 0; i < *length; ++i) out[i] = buf[from + i];
}

template <typename Unit>
int64_t FirstUnit(TCLocale* loc, Form form, int item, int flags) {
  Unit buf[8] = {};
  if (TextItem<Unit>(loc, form, item, buf, 8, flags) <= 0 || !buf[0]) return -1;
  if constexpr (sizeof(Unit) == 1) return uint8_t(buf[0]);
  else return int64_t(buf[0]);
}

// The syntax of one call from its flags (already checked); withPoint for the floating-point reader.
template <typename Unit>
Syntax<Unit> MakeSyntax(TCLocale* loc, Form form, uint32_t flags, bool withPoint) {
  Syntax<Unit> s;
  const int own = int(flags & kOwnValues);
  const bool money = flags & kMonetary;
  s.group = FirstUnit<Unit>(loc, form, money ? kMonThousands : kThousands, own);
  if (withPoint) s.point = FirstUnit<Unit>(loc, form, money ? kMonPoint : kDecimalPoint, own);
  if (money) {
    SignItem<Unit>(loc, form, kPositiveSign, own, s.plus, &s.plusLength, &s.plusState);
    SignItem<Unit>(loc, form, kNegativeSign, own, s.minus, &s.minusLength, &s.minusState);
  } else {
    PlainSigns(loc, form, &s);
  }
  const bool honour930 = form == kEx || form == kW;
  s.digits = tcDigitValues[AsciiForm(loc, form) ? tcFamilyAscii
                                                : TCFamilyOf(false, loc->codePage->id, honour930)];
  s.fold = flags & kFold;
  return s;
}

// The scanner of the form; the plain and U/W scanners keep the state they were given.
inline int Scan(TCLocale* loc, Form form, const Syntax<char>* s, const char* pos, TCState state, int remaining,
                TCNumToken* t) {
  if (form == kEx) return TCScanNumberTokenEx(loc, s, pos, state, remaining, t);
  TCScanNumberToken(loc, s, pos, remaining, t);
  t->state = state;
  return t->kind;
}
inline int Scan(TCLocale* loc, Form, const Syntax<char16_t>* s, const char16_t* pos, TCState state, int remaining,
                TCNumToken* t) {
  TCScanNumberTokenU(loc, s, pos, remaining, t);
  t->state = state;
  return t->kind;
}
inline int Scan(TCLocale* loc, Form, const Syntax<uint32_t>* s, const uint32_t* pos, TCState state, int remaining,
                TCNumToken* t) {
  TCScanNumberTokenW(loc, s, pos, remaining, t);
  t->state = state;
  return t->kind;
}

// The text's length in units: a character count converted to bytes (byte forms), a negative
// length measured to the terminating zero.
template <typename Unit>
int TextLength(TCLocale* loc, Form form, const Unit* text, TCState state, int length, uint32_t flags) {
  if constexpr (sizeof(Unit) == 1) {
    if ((flags & kCharCount) && length > 0)
      length = TCCharsToBytes(loc->codePage, reinterpret_cast<const uint8_t*>(text), form == kEx ? state : 0, length);
  }
  if (length < 0) {
    length = 0;
    while (text[length]) ++length;
  }
  return length;
}

}  // namespace tcnum
