// The number-token scanners of the four text forms: the next digit (with its value), white-
// space run, sign string, group separator or decimal point of a text, or nothing usable.
// No scanner looks at a unit past the remaining length it is given.
#include "nls/format/internal/tcnumscan.h"

using namespace tcnum;

namespace {

template <typename Unit>
bool Matches(const Unit* sign, int signLength, const Unit* text, int remaining) {
  if (signLength <= 0 || signLength > remaining) return false;
  for (int i = 0; i < signLength; ++i)
    if (sign[i] != text[i]) return false;
  return true;
}

template <typename Unit>
int Sign(const Syntax<Unit>* s, const Unit* text, int remaining, TCNumToken* t) {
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
int Classify(const Syntax<Unit>* s, uint32_t c, TCNumToken* t) {
  if (s->group >= 0 && c == uint64_t(s->group)) return t->kind = TCNT_GROUP;
  if (s->point >= 0 && c == uint64_t(s->point)) return t->kind = TCNT_POINT;
  if (c < 0x100 && s->digits[c] >= 0) {
    t->value = s->digits[c];
    return t->kind = TCNT_DIGIT;
  }
  return TCNT_NONE;
}

int None(TCNumToken* t, TCState state) {
  *t = TCNumToken{TCNT_NONE, 0, 0, state};
  return TCNT_NONE;
}

inline bool Space(uint32_t classBits) { return (classBits & kSpaceClass) != 0; }

}  // namespace

int TCScanNumberToken(TCLocale* loc, const Syntax<char>* s, const char* pos, int remaining, TCNumToken* t) {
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
  if (Space(TCGetCharType(loc, pos, kClassSelector))) {
    int used = n;
    while (used < remaining) {
      const int m = lengthAt(used);
      if (used + m > remaining || !Space(TCGetCharType(loc, pos + used, kClassSelector))) break;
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

int TCScanNumberTokenEx(TCLocale* loc, const Syntax<char>* s, const char* pos, TCState state, int remaining,
                        TCNumToken* t) {
  if (!(loc->flags & TCLF_SHIFT)) {
    TCScanNumberToken(loc, s, pos, remaining, t);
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

int TCScanNumberTokenU(TCLocale* loc, const Syntax<char16_t>* s, const char16_t* pos, int remaining,
                       TCNumToken* t) {
  None(t, 0);
  if (remaining <= 0) return TCNT_NONE;
  if (Space(TCGetCharTypeU(loc, pos[0], kClassSelector))) {
    int used = 1;
    while (used < remaining && Space(TCGetCharTypeU(loc, pos[used], kClassSelector))) ++used;
    t->length = used;
    return t->kind = TCNT_SPACE;
  }
  if (Sign(s, pos, remaining, t)) return t->kind;
  char16_t c = pos[0];
  if (s->fold && TCMapStringU(loc, &c, 1, pos, 1, kFoldDigits) != 1) return TCNT_NONE;
  if (!Classify(s, c, t)) return TCNT_NONE;
  t->length = 1;
  return t->kind;
}

int TCScanNumberTokenW(TCLocale* loc, const Syntax<uint32_t>* s, const uint32_t* pos, int remaining,
                       TCNumToken* t) {
  None(t, 0);
  if (remaining <= 0) return TCNT_NONE;
  if (Space(TCGetCharTypeW(loc, pos[0], kClassSelector))) {
    int used = 1;
    while (used < remaining && Space(TCGetCharTypeW(loc, pos[used], kClassSelector))) ++used;
    t->length = used;
    return t->kind = TCNT_SPACE;
  }
  if (Sign(s, pos, remaining, t)) return t->kind;
  uint32_t c = pos[0];
  if (s->fold && TCMapStringW(loc, &c, 1, pos, 1, kFoldDigits) != 1) return TCNT_NONE;
  // A value of two or more bytes is no digit, separator or point.
  if (c >= 0x100 || !Classify(s, c, t)) return TCNT_NONE;
  t->length = 1;
  return t->kind;
}
