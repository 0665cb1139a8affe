// What the number readers share: the flags and items they take, the syntax one call reads
// (separator, decimal point, sign strings, digit table), the number-token scanners of the four
// text forms and the floating-point state machine.
//
//   tcnum::Syntax<char> s = tcnum::MakeSyntax<char>(loc, tcnum::kPlain, flags, true);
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
  Unit plus[kSignRoom], minus[kSignRoom];  // the first plusLength and minusLength units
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

// The first unit of a separator or decimal-point item. The handle's own one-byte value is read
// in place (what the text-information readers would copy from it); anything else goes through them.
// The handle keeps the current separators and decimal points in its own fields, where the item
// lookup finds them; -1 for any other item.
inline int CurrentSeparatorSlot(int item) {
  switch (item) {
    case kDecimalPoint: return TC_DECIMAL_POINT;
    case kThousands: return TC_THOUSANDS_SEP;
    case kMonPoint: return TC_MON_DECIMAL_POINT;
    case kMonThousands: return TC_MON_THOUSANDS_SEP;
    default: return -1;
  }
}

template <typename Unit>
int64_t FirstUnit(TCLocale* loc, Form form, int item, int flags) {
  int textClass = 0;
  const int slot = flags & kOwnValues ? -1 : CurrentSeparatorSlot(item);
  if constexpr (sizeof(Unit) == 2) {
    const void* src = slot >= 0 ? (textClass = 1, &loc->sepCharU[slot])
                                : TCLocaleGetTextItemU(loc, item, !(flags & kOwnValues), &textClass);
    if (src && textClass == 1) {
      const char16_t u = *static_cast<const char16_t*>(src);
      return u ? int64_t(u) : -1;
    }
  } else {
    const void* src = slot >= 0 ? (textClass = 2, &loc->sepChar[slot])
                                : TCLocaleGetTextItem(loc, item, !(flags & kOwnValues), &textClass);
    const TCObject* cp = loc->codePage;
    if (src && textClass == 2) {
      const uint8_t b = *static_cast<const uint8_t*>(src);
      const bool shiftByte = (loc->flags & TCLF_SHIFT) && (b == TCCpSO(cp) || b == TCCpSI(cp));
      if (!b) return -1;
      if (TCCpLen(cp, b) <= 1 && !shiftByte) return b;
    }
  }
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

// The scanners' bodies, inline in the readers. No scanner looks at a unit past the remaining
// length it is given.

template <typename Unit>
inline bool Matches(const Unit* sign, int signLength, const Unit* text, int remaining) {
  if (signLength <= 0 || signLength > remaining) return false;
  for (int i = 0; i < signLength; ++i)
    if (sign[i] != text[i]) return false;
  return true;
}

template <typename Unit>
inline int Sign(const Syntax<Unit>* s, const Unit* text, int remaining, TCNumToken* t) {
  if (Matches(s->plus, s->plusLength, text, remaining)) {
    t->length = s->plusLength;
    return t->kind = TCNT_PLUS;
  }
  if (Matches(s->minus, s->minusLength, text, remaining)) {
    t->length = s->minusLength;
    return t->kind = TCNT_MINUS;
  }
  return TCNT_NONE;
}

// The kind of a one-unit (folded) form: separator, point, digit or none.
template <typename Unit>
inline int Classify(const Syntax<Unit>* s, uint32_t c, TCNumToken* t) {
  if (s->group >= 0 && c == uint64_t(s->group)) return t->kind = TCNT_GROUP;
  if (s->point >= 0 && c == uint64_t(s->point)) return t->kind = TCNT_POINT;
  if (c < 0x100 && s->digits[c] >= 0) {
    t->value = s->digits[c];
    return t->kind = TCNT_DIGIT;
  }
  return TCNT_NONE;
}

inline int None(TCNumToken* t, TCState state) {
  *t = TCNumToken{TCNT_NONE, 0, 0, state};
  return TCNT_NONE;
}

inline bool Space(uint32_t classBits) { return (classBits & kSpaceClass) != 0; }

// The white-space test of TCGetCharType, read in place for a one-byte character.
inline bool SpaceAt(TCLocale* loc, const char* pos, int length) {
  if (length == 1) return Space(TCCpClassWord(loc->codePage, uint8_t(*pos)));
  return Space(TCGetCharType(loc, pos, kClassSelector));
}

[[gnu::always_inline]] inline int ScanBytes(TCLocale* loc, const Syntax<char>* s, const char* pos, int remaining,
                                            TCNumToken* t) {
  None(t, 0);
  if (remaining <= 0) return TCNT_NONE;
  const TCObject* cp = loc->codePage;
  const bool single = loc->flags & TCLF_SINGLE_BYTE;
  auto lengthAt = [&](int at) {
    const int n = single ? 1 : TCCpLen(cp, uint8_t(pos[at]));
    return n < 1 ? 1 : n;
  };
  const int n = lengthAt(0);
  if (n > remaining) return TCNT_NONE;
  if (SpaceAt(loc, pos, n)) {
    int used = n;
    while (used < remaining) {
      const int m = lengthAt(used);
      if (used + m > remaining || !SpaceAt(loc, pos + used, m)) break;
      used += m;
    }
    t->length = used;
    return t->kind = TCNT_SPACE;
  }
  if (Sign(s, pos, remaining, t)) return t->kind;
  uint8_t c;
  if (s->fold) {
    char folded[kFoldArea];
    if (TCMapString(loc, folded, kFoldArea, pos, n, kFoldDigits) != 1) return TCNT_NONE;
    c = uint8_t(folded[0]);
  } else {
    if (n != 1) return TCNT_NONE;
    c = uint8_t(pos[0]);
  }
  if (!Classify(s, c, t)) return TCNT_NONE;
  t->length = n;
  return t->kind;
}

inline int ScanShifted(TCLocale* loc, const Syntax<char>* s, const char* pos, TCState state, int remaining,
                       TCNumToken* t) {
  if (!(loc->flags & TCLF_SHIFT)) {
    ScanBytes(loc, s, pos, remaining, t);
    t->state = state;
    return t->kind;
  }
  None(t, state);
  const TCObject* cp = loc->codePage;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  const int wide = TCCpMaxWidth(cp) < 1 ? 1 : TCCpMaxWidth(cp);
  const auto* p = reinterpret_cast<const uint8_t*>(pos);
  auto shiftByte = [&](int at) { return p[at] == so || p[at] == si; };
  // Shift bytes before the character switch the state.
  int at = 0;
  TCState st = state ? 1 : 0;
  for (; at < remaining && shiftByte(at); ++at) st = p[at] == so;
  if (at >= remaining) return TCNT_NONE;
  const int n = st ? wide : 1;
  if (at + n > remaining) return TCNT_NONE;
  if (Space(TCGetCharTypeEx(loc, pos + at, st, kClassSelector))) {
    int used = at + n;
    TCState runState = st;
    // The run goes on over shift bytes while white space follows them.
    for (;;) {
      int q = used;
      TCState qs = runState;
      for (; q < remaining && shiftByte(q); ++q) qs = p[q] == so;
      const int m = qs ? wide : 1;
      if (q >= remaining || q + m > remaining || !Space(TCGetCharTypeEx(loc, pos + q, qs, kClassSelector))) break;
      used = q + m;
      runState = qs;
    }
    t->length = used;
    t->state = runState;
    return t->kind = TCNT_SPACE;
  }
  // A sign string matches only in the state it starts in; its own shift bytes switch the state.
  const char* here = pos + at;
  auto matchSign = [&](const char* sign, int length, uint8_t signState, int kind) {
    if (signState != st || !Matches(sign, length, here, remaining - at)) return false;
    TCState after = st;
    for (int i = 0; i < length; ++i)
      if (uint8_t(sign[i]) == so || uint8_t(sign[i]) == si) after = uint8_t(sign[i]) == so;
    *t = TCNumToken{kind, 0, at + length, after};
    return true;
  };
  if (matchSign(s->plus, s->plusLength, s->plusState, TCNT_PLUS)) return TCNT_PLUS;
  if (matchSign(s->minus, s->minusLength, s->minusState, TCNT_MINUS)) return TCNT_MINUS;
  uint8_t c;
  if (s->fold) {
    char folded[kFoldAreaEx];
    if (TCMapStringEx(loc, folded, 0, kFoldAreaEx, here, st, n, kFoldDigits) != 1) return TCNT_NONE;
    c = uint8_t(folded[0]);
  } else {
    if (n != 1) return TCNT_NONE;
    c = uint8_t(here[0]);
  }
  if (!Classify(s, c, t)) return TCNT_NONE;
  t->length = at + n;
  t->state = st;
  return t->kind;
}

// U and W: one unit a character. In the W form a value of two or more bytes is no digit,
// separator or point.
template <typename Unit>
inline int ScanUnitsOrWide(TCLocale* loc, const Syntax<Unit>* s, const Unit* pos, int remaining, TCNumToken* t) {
  auto space = [loc](uint32_t v) {
    if constexpr (sizeof(Unit) == 2) return Space(TCGetCharTypeU(loc, v, kClassSelector));
    else return Space(TCGetCharTypeW(loc, v, kClassSelector));
  };
  None(t, 0);
  if (remaining <= 0) return TCNT_NONE;
  if (space(pos[0])) {
    int used = 1;
    while (used < remaining && space(pos[used])) ++used;
    t->length = used;
    return t->kind = TCNT_SPACE;
  }
  if (Sign(s, pos, remaining, t)) return t->kind;
  Unit c = pos[0];
  if (s->fold) {
    int folded;
    if constexpr (sizeof(Unit) == 2) folded = TCMapStringU(loc, &c, 1, pos, 1, kFoldDigits);
    else folded = TCMapStringW(loc, &c, 1, pos, 1, kFoldDigits);
    if (folded != 1) return TCNT_NONE;
  }
  if ((sizeof(Unit) == 4 && c >= 0x100) || !Classify(s, c, t)) return TCNT_NONE;
  t->length = 1;
  return t->kind;
}

// The scanner of form F; the plain, U and W scanners keep the state they were given.
template <Form F, typename Unit>
[[gnu::always_inline]] inline int ScanAs(TCLocale* loc, const Syntax<Unit>* s, const Unit* pos, TCState state,
                                         int remaining, TCNumToken* t) {
  if constexpr (F == kEx) {
    return ScanShifted(loc, s, pos, state, remaining, t);
  } else {
    if constexpr (F == kPlain) ScanBytes(loc, s, pos, remaining, t);
    else ScanUnitsOrWide(loc, s, pos, remaining, t);
    t->state = state;
    return t->kind;
  }
}

// The form a byte reader runs as: the Ex form is the plain one where the code page has no
// shift states.
inline bool Shifting(TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  return loc && (loc->flags & TCLF_SHIFT);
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
