// Dates and times written under a format of percent directives in a code page with shift
// states, from a given shift state of the output and of the format (the Ex form).
//
// The output's state is kept with the text: a single-byte character, a number or a percent
// sign in double-byte state is preceded by a shift-in byte, a double-byte character in
// single-byte state by a shift-out byte, and names and nested formats leave the state their
// shift bytes end in. Without shift states the plain form does the work.
#include <algorithm>

#include "nls/format/internal/tctimefmt.h"

using namespace tctime;

namespace {

bool IsShift(const TCObject* cp, uint8_t b) { return b == TCCpSO(cp) || b == TCCpSI(cp); }

// The state after the shift bytes of text; `state` when it has none.
TCState StateAfter(const TCObject* cp, const char* text, int n, TCState state) {
  for (int i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(text[i]);
    if (b == TCCpSO(cp)) state = 1;
    else if (b == TCCpSI(cp)) state = 0;
  }
  return state;
}

// Back to single-byte state before a one-byte output that needs `room` bytes with the shift-in.
int ShiftIn(TCTimeOutput<char>* o, int room) {
  if (o->state != 1) return 0;
  if (o->size - o->at < room) return TCE_TOOSMALL;
  o->out[o->at++] = char(TCCpSI(o->loc->codePage));
  o->state = 0;
  return 0;
}

int Nested(TCTimeOutput<char>* o, int item) {
  char text[kItemBytes] = {};
  const int n = TCGetLocaleTextInfoEx(o->loc, item, text, 0, kItemBytes, o->flags);
  TCTimeOutput<char> inner = *o;
  inner.out = o->out + o->at;
  inner.size = o->size - o->at;
  inner.at = 0;
  inner.nested = true;
  const int error = inner.size <= 0 ? TCE_TOOSMALL : TCFormatTimeTextEx(&inner, text, 0, n > 0 ? n - 1 : 0);
  o->at += inner.at;
  o->state = inner.state;
  return error;
}

// The text of a call in bytes: the count, and the terminator after a shift-in when the
// output ends in double-byte state.
int Build(TCLocale* loc, const struct tm* time, char* out, TCState state, int size, const char* fmt,
          TCState fmtState, int length, int flags) {
  const TCObject* cp = loc->codePage;
  const bool term = flags & kTerminate;
  TCTimeOutput<char> o{loc,   time, out, term ? size - 1 : size, 0, flags & kDefaults, false,
                       tcDirectiveClasses[TCFamilyOf(TCCpAscii(cp), cp->id)],
                       TCCpAscii(cp) ? kAsciiZero : kEbcdicZero, TCCpAscii(cp) ? kAsciiBlank : kEbcdicBlank,
                       state ? 1 : 0};
  int error = length > 0 ? TCFormatTimeTextEx(&o, fmt, fmtState ? 1 : 0, length) : 0;
  if (term) {
    bool terminate = true;
    if (o.state == 1) {
      const int width = TCCpMaxWidth(cp);
      if (o.at >= o.size) {
        // The last character gives way to the shift-in byte.
        if (o.at < width) terminate = false;
        else o.at -= width;
        error = error ? error : TCE_TOOSMALL;
      }
      if (terminate) {
        if (o.at > 0 && uint8_t(out[o.at - 1]) == TCCpSO(cp)) --o.at;
        else out[o.at++] = char(TCCpSI(cp));
      }
    }
    if (terminate) out[o.at++] = 0;
  }
  loc->lastError = error;
  return o.at;
}

// Character counting: built in a bounded work area, copied back character by character;
// shift bytes are copied with the character they come before and are not counted.
int BuildCharacters(TCLocale* loc, const struct tm* time, char* out, TCState state, int size, const char* fmt,
                    TCState fmtState, int length, int flags) {
  const TCObject* cp = loc->codePage;
  const bool term = flags & kTerminate;
  char work[kWorkArea];
  const int workSize = size < kWorkArea / kWorkBytesPerChar ? size * kWorkBytesPerChar : kWorkArea;
  int built = Build(loc, time, work, state, workSize, fmt, fmtState, length, flags & ~kCharMode);
  const int error = loc->lastError;
  if (term && built > 0 && work[built - 1] == 0) --built;
  const int limit = term ? size - 1 : size;
  const int width = TCCpMaxWidth(cp);
  TCState textState = state ? 1 : 0, outState = textState;
  int at = 0, chars = 0, p = 0;
  bool cut = false;
  while (p < built) {
    const uint8_t b = uint8_t(work[p]);
    if (IsShift(cp, b)) {
      textState = b == TCCpSO(cp);
      ++p;
      continue;
    }
    if (chars >= limit) {
      cut = true;
      break;
    }
    if (outState != textState) {
      out[at++] = char(textState ? TCCpSO(cp) : TCCpSI(cp));
      outState = textState;
    }
    const int n = std::min(textState ? width : 1, built - p);
    std::copy(work + p, work + p + n, out + at);
    at += n;
    p += n;
    ++chars;
  }
  if (!cut && outState != textState) out[at++] = char(textState ? TCCpSO(cp) : TCCpSI(cp));
  else if (cut && term && outState == 1) out[at++] = char(TCCpSI(cp));
  if (term) {
    out[at] = 0;
    ++chars;
  }
  loc->lastError = error ? error : cut ? TCE_TOOSMALL : 0;
  return chars;
}

}  // namespace

int TCFormatTimeTextEx(TCTimeOutput<char>* o, const char* fmt, TCState fmtState, int length) {
  const TCObject* cp = o->loc->codePage;
  const int width = TCCpMaxWidth(cp);
  int i = 0;
  for (;;) {
    // Shift bytes of the format only switch its state; they take no room.
    for (; i < length && IsShift(cp, uint8_t(fmt[i])); ++i) fmtState = uint8_t(fmt[i]) == TCCpSO(cp);
    if (i >= length || o->at >= o->size) break;
    if (fmtState == 1) {
      if (i + width > length) return kBadDirective;
      if (o->size - o->at < width + (o->state == 0 ? 1 : 0)) return TCE_TOOSMALL;
      if (o->state == 0) {
        o->out[o->at++] = char(TCCpSO(cp));
        o->state = 1;
      }
      std::copy(fmt + i, fmt + i + width, o->out + o->at);
      o->at += width;
      i += width;
      continue;
    }
    if (TCTimeClassOf(o, fmt[i]) != tcDirPercent) {
      if (const int e = ShiftIn(o, 3)) return e;
      o->out[o->at++] = fmt[i++];
      continue;
    }
    int used = 0;
    if (const int e = TCFormatTimeDirectiveEx(o, fmt + i, length - i, &used)) return e;
    i += used;
  }
  return i < length ? TCE_TOOSMALL : 0;
}

int TCFormatTimeDirectiveEx(TCTimeOutput<char>* o, const char* fmt, int left, int* used) {
  TCTimeDirective d;
  if (const int e = TCTakeTimeDirective(o, fmt, left, used, &d)) return e;
  switch (d.kind) {
    case tcTimeText: return TCPutTextItemEx(o, d.item);
    case tcTimeNumber: return TCPutTimeNumberEx(o, d.value, d.width, d.trim);
    case tcTimePercent:
      if (const int e = ShiftIn(o, 2)) return e;
      if (o->at >= o->size) return TCE_TOOSMALL;
      o->out[o->at++] = fmt[0];
      return 0;
    case tcTimeFormat: return o->nested ? kBadDirective : Nested(o, d.item);
    case tcTimeDateTime: {
      if (o->nested) return kBadDirective;
      if (const int e = Nested(o, d.item)) return e;
      if (const int e = ShiftIn(o, 2)) return e;
      if (o->at >= o->size) return TCE_TOOSMALL;
      o->out[o->at++] = char(o->blank);
      return Nested(o, kTimeFormat);
    }
  }
  return kBadDirective;
}

int TCPutTextItemEx(TCTimeOutput<char>* o, int item) {
  const TCObject* cp = o->loc->codePage;
  char text[kItemBytes] = {};
  int n = TCGetLocaleTextInfoEx(o->loc, item, text, o->state, kItemBytes, o->flags);
  n = n > 0 ? n - 1 : 0;
  if (n > 0 && uint8_t(text[n - 1]) == TCCpSI(cp)) --n;  // the text need not end in single-byte state
  if (n == 0) return 0;
  int copied = TCStrcpyEx(o->loc, o->out + o->at, o->state, o->size - o->at, text, o->state, n, 0);
  if (copied < 0) copied = 0;
  o->state = StateAfter(cp, o->out + o->at, copied, o->state);
  o->at += copied;
  return copied < n ? TCE_TOOSMALL : 0;
}

int TCPutTimeNumberEx(TCTimeOutput<char>* o, int64_t value, int width, bool trim) {
  if (const int e = ShiftIn(o, 2)) return e;
  return TCPutTimeNumber(o, value, width, trim);
}

extern "C" int TCTimeToStringEx(TCLocale* locale, const struct tm* time, char* buffer, TCState bufferState, int size,
                                const char* format, TCState formatState, int formatLength, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (!(loc->flags & TCLF_SHIFT)) return TCTimeToString(loc, time, buffer, size, format, formatLength, flags);
  if (size <= 0) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  if (flags & ~kAllowedFlags) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  int length = formatLength;
  if (length < 0) {
    length = 0;
    while (format[length]) ++length;
  } else if (flags & kCharMode) {
    length = TCCharsToBytes(loc->codePage, reinterpret_cast<const uint8_t*>(format), formatState, length);
  }
  if (flags & kCharMode)
    return BuildCharacters(loc, time, buffer, bufferState, size, format, formatState, length, flags);
  return Build(loc, time, buffer, bufferState, size, format, formatState, length, flags);
}
