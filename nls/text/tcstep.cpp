// Character stepping in code-page strings: read, store, step and count whole characters.
#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

inline const uint8_t* U(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
inline char* C(const uint8_t* p) { return const_cast<char*>(reinterpret_cast<const char*>(p)); }

// The functions below read the result's fields, so the handle they get must resolve.
TCLocale* Enter(TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  if (loc) loc->lastError = 0;
  return loc;
}

inline bool Shifted(const TCLocale* loc) { return (loc->flags & TCLF_SHIFT) != 0; }

}  // namespace

extern "C" {

int TCByteLength(TCLocale* locale, const char* position) {
  TCLocale* loc = Enter(locale);
  return TCCpLen(loc->codePage, uint8_t(*position));
}

// A shift byte at position sets the state; the width returned is that of the character after it
// and does not count the shift byte.
int TCByteLengthEx(TCLocale* locale, const char* position, TCState state) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  if (!Shifted(loc)) return TCCpLen(cp, uint8_t(*position));
  if (IsShift(cp, uint8_t(*position))) state = uint8_t(*position) == TCCpSO(cp);
  return Width(cp, state);
}

int TCByteLengthW(TCLocale* locale, uint32_t value) {
  Enter(locale);
  return TCPackedLength(value);
}

uint32_t TCGetChar(TCLocale* locale, const char* position) {
  TCLocale* loc = Enter(locale);
  return TCPackChar(loc->codePage, U(position));
}

uint32_t TCGetCharEx(TCLocale* locale, const char* position, TCState state, int) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  if (!Shifted(loc)) return TCPackChar(cp, U(position));
  // The shift byte is stepped over so the character after it is read in the new state.
  if (IsShift(cp, uint8_t(*position))) state = uint8_t(*position++) == TCCpSO(cp);
  return TCPackShiftedChar(cp, U(position), state ? 1 : 0);
}

void TCPutChar(TCLocale* locale, char* position, uint32_t value) {
  Enter(locale);
  TCUnpackChar(reinterpret_cast<uint8_t*>(position), value);
}

// Writes SO before a value above 0xFF in state 0, or SI before a one-byte value in state 1; the
// return value is TCUnpackChar's count alone.
int TCPutCharEx(TCLocale* locale, char* position, TCState state, uint32_t value, int) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  auto* out = reinterpret_cast<uint8_t*>(position);
  if (Shifted(loc)) {
    if (value > 0xFF && state == 0)
      *out++ = TCCpSO(cp);
    else if (value <= 0xFF && state == 1)
      *out++ = TCCpSI(cp);
  }
  return TCUnpackChar(out, value);
}

char* TCNextChar(TCLocale* locale, const char* position) {
  TCLocale* loc = Enter(locale);
  return C(U(position) + TCCpLen(loc->codePage, uint8_t(*position)));
}

// A shift byte before and one after the character are both stepped over, so the result points at
// the next character and newState is its state.
char* TCNextCharEx(TCLocale* locale, const char* position, TCState state, TCState* newState, int) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  const uint8_t* p = U(position);
  if (!Shifted(loc)) return C(p + TCCpLen(cp, *p));
  state = state ? 1 : 0;
  if (IsShift(cp, *p)) state = *p++ == TCCpSO(cp);
  p += Width(cp, state);
  if (IsShift(cp, *p)) state = *p++ == TCCpSO(cp);
  if (newState) *newState = state;
  return C(p);
}

// Multi-byte pages are walked forward from stringStart, since only forward steps find where
// characters start; the result is the start of the character that reaches position.
char* TCPrevChar(TCLocale* locale, const char* stringStart, const char* position) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  if (TCCpMaxWidth(cp) == 1) return C(U(position) - 1);
  const uint8_t* p = U(stringStart);
  const uint8_t* end = U(position);
  while (p < end) {
    const uint8_t* next = p + Len(cp, *p);
    if (next >= end) break;
    p = next;
  }
  return C(p);
}

// A byte before position that is SI means double-byte characters precede it, SO means single-byte;
// without one the given state is used. The step back is one width, clamped to stringStart.
char* TCPrevCharEx(TCLocale* locale, const char* stringStart, const char* position, TCState state,
                   TCState* newState, int) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  if (!Shifted(loc)) return TCPrevChar(loc, stringStart, position);
  const uint8_t* start = U(stringStart);
  const uint8_t* p = U(position);
  state = state ? 1 : 0;
  if (p > start) {
    if (p[-1] == TCCpSI(cp)) {
      state = 1;
      --p;
    } else if (p[-1] == TCCpSO(cp)) {
      state = 0;
      --p;
    }
    if (p > start) {
      int w = Width(cp, state);
      p = p - start < w ? start : p - w;
    }
  }
  if (newState) *newState = state;
  return C(p);
}

// kCharCount turns a positive character count into bytes. Multi-byte pages move only by whole
// characters, and a negative count leaves them at position.
char* TCMoveStringPointer(TCLocale* locale, const char* position, int count, int flags) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  const uint8_t* p = U(position);
  if ((flags & kCharCount) && count > 0) count = TCCharsToBytes(cp, p, 0, count);
  if (count == 0) return C(p);
  if (TCCpMaxWidth(cp) == 1) return C(p + count);
  if (count < 0) return C(p);
  return C(p + WholeBytes(cp, p, count));
}

char* TCMoveStringPointerEx(TCLocale* locale, const char* position, TCState state, int count, TCState* newState,
                            int flags) {
  TCLocale* loc = Enter(locale);
  const TCObject* cp = loc->codePage;
  if (!Shifted(loc)) return TCMoveStringPointer(loc, position, count, flags);
  const uint8_t* p = U(position);
  if ((flags & kCharCount) && count > 0) count = TCCharsToBytes(cp, p, state, count);
  if (count == 0) return C(p);
  // ShiftWalk gives the byte distance and the state there; a negative count walks zero bytes.
  Walk w = ShiftWalk(cp, p, state, count < 0 ? 0 : count);
  if (newState) *newState = w.state;
  return C(p + w.bytes);
}

}  // extern "C"
