// Dates and times written under a format of percent directives, with the locale's day and
// month names, AM and PM strings and date and time formats: the plain, U and W forms.
//
// The three forms share one body; they differ in the width of a unit, the reader of the
// locale's items, the table that classes a format character and the family's digits.
#include <algorithm>

#include "nls/format/internal/tctimefmt.h"

using namespace tctime;

namespace {

// Maps a unit type to its family's exported entry points, so the templates below call back into
// each other through those wrappers. kItemRoom sizes the buffer a locale item is read into.
template <typename Unit>
struct Form;

template <>
struct Form<char> {
  static constexpr int kItemRoom = kItemBytes;
  static int TextInfo(TCLocale* l, int item, char* b, int n, int f) { return TCGetLocaleTextInfo(l, item, b, n, f); }
  static int Directive(TCTimeOutput<char>* o, const char* f, int left, int* used) {
    return TCFormatTimeDirective(o, f, left, used);
  }
  static int Text(TCTimeOutput<char>* o, int item) { return TCPutTextItem(o, item); }
  static int Number(TCTimeOutput<char>* o, int64_t v, int w, bool t) { return TCPutTimeNumber(o, v, w, t); }
  static int Format(TCTimeOutput<char>* o, const char* f, int n) { return TCFormatTimeText(o, f, n); }
};

template <>
struct Form<char16_t> {
  static constexpr int kItemRoom = kItemUnits;
  static int TextInfo(TCLocale* l, int item, char16_t* b, int n, int f) {
    return TCGetLocaleTextInfoU(l, item, b, n, f);
  }
  static int Directive(TCTimeOutput<char16_t>* o, const char16_t* f, int left, int* used) {
    return TCFormatTimeDirectiveU(o, f, left, used);
  }
  static int Text(TCTimeOutput<char16_t>* o, int item) { return TCPutTextItemU(o, item); }
  static int Number(TCTimeOutput<char16_t>* o, int64_t v, int w, bool t) { return TCPutTimeNumberU(o, v, w, t); }
  static int Format(TCTimeOutput<char16_t>* o, const char16_t* f, int n) { return TCFormatTimeTextU(o, f, n); }
};

template <>
struct Form<uint32_t> {
  static constexpr int kItemRoom = kItemUnits;
  static int TextInfo(TCLocale* l, int item, uint32_t* b, int n, int f) {
    return TCGetLocaleTextInfoW(l, item, b, n, f);
  }
  static int Directive(TCTimeOutput<uint32_t>* o, const uint32_t* f, int left, int* used) {
    return TCFormatTimeDirectiveW(o, f, left, used);
  }
  static int Text(TCTimeOutput<uint32_t>* o, int item) { return TCPutTextItemW(o, item); }
  static int Number(TCTimeOutput<uint32_t>* o, int64_t v, int w, bool t) { return TCPutTimeNumberW(o, v, w, t); }
  static int Format(TCTimeOutput<uint32_t>* o, const uint32_t* f, int n) { return TCFormatTimeTextW(o, f, n); }
};

// The output record of a call: the plain form classes with the ASCII or the EBCDIC table
// (code page 930 included), U always with the ASCII one, W honours code page 930.
template <typename Unit>
TCTimeOutput<Unit> Start(TCLocale* loc, const struct tm* time, Unit* out, int size, int flags) {
  // U always classes with the ASCII table. The plain and W forms follow the code page, and the
  // wide flag lets W pick code page 930's table. The write position starts at 0 with nesting off.
  const TCObject* cp = loc->codePage;
  const bool ascii = sizeof(Unit) == 2 || TCCpAscii(cp);
  const TCFamily family = TCFamilyOf(ascii, cp->id, sizeof(Unit) == 4);
  return {loc,   time, out, size, 0, flags & kDefaults, false, tcDirectiveClasses[family],
          ascii ? kAsciiZero : kEbcdicZero, ascii ? kAsciiBlank : kEbcdicBlank, 0};
}

// A format item formatted by the same operation in the room left, refusing %c, %x and %X.
template <typename Unit>
int Nested(TCTimeOutput<Unit>* o, int item) {
  // The item is read into a fixed buffer; TextInfo's count is taken to include one terminating
  // unit, so n - 1 units are formatted.
  Unit text[Form<Unit>::kItemRoom] = {};
  const int n = Form<Unit>::TextInfo(o->loc, item, text, Form<Unit>::kItemRoom, o->flags);
  // The copy keeps locale, time, tables and flags but writes from the current position into the
  // room left. nested makes a %c, %x or %X inside the item return kBadDirective, so an item naming
  // itself cannot recurse. Whatever inner wrote is added to o->at even on failure, so partial text
  // stays.
  TCTimeOutput<Unit> inner = *o;
  inner.out = o->out + o->at;
  inner.size = o->size - o->at;
  inner.at = 0;
  inner.nested = true;
  const int error = inner.size <= 0 ? TCE_TOOSMALL : Form<Unit>::Format(&inner, text, n > 0 ? n - 1 : 0);
  o->at += inner.at;
  return error;
}

template <typename Unit>
int FormatDirective(TCTimeOutput<Unit>* o, const Unit* fmt, int left, int* used) {
  TCTimeDirective d;
  // TCTakeTimeDirective parses the directive, sets used and fills d; its error is passed on
  // unchanged.
  if (const int e = TCTakeTimeDirective(o, fmt, left, used, &d)) return e;
  switch (d.kind) {
    case tcTimeText: return Form<Unit>::Text(o, d.item);
    case tcTimeNumber: return Form<Unit>::Number(o, d.value, d.width, d.trim);
    case tcTimePercent:
      if (o->at >= o->size) return TCE_TOOSMALL;
      // The format's own percent unit is written, so it stays in the family's code, for example
      // EBCDIC.
      o->out[o->at++] = fmt[0];
      return 0;
    case tcTimeFormat: return o->nested ? kBadDirective : Nested(o, d.item);
    // %c writes the date item, the family's blank, then the time format, each into the room left.
    // A failure part way keeps what was written: with size 6 the result is "3/5/04", with size 7
    // "3/5/04 ", both TCE_TOOSMALL.
    case tcTimeDateTime: {
      if (o->nested) return kBadDirective;
      if (const int e = Nested(o, d.item)) return e;
      if (o->at >= o->size) return TCE_TOOSMALL;
      o->out[o->at++] = Unit(o->blank);
      return Nested(o, kTimeFormat);
    }
  }
  return kBadDirective;
}

template <typename Unit>
int PutTextItem(TCTimeOutput<Unit>* o, int item) {
  // Whole items are copied when they fit. Otherwise the room left is filled and TCE_TOOSMALL
  // returned. In a multibyte byte locale the copy goes through TCStrcpy, and only its returned
  // count advances the position; a count of 0 or less adds nothing.
  Unit text[Form<Unit>::kItemRoom] = {};
  int n = Form<Unit>::TextInfo(o->loc, item, text, Form<Unit>::kItemRoom, o->flags);
  n = n > 0 ? n - 1 : 0;
  const int room = o->size - o->at;
  if (n <= room) {
    std::copy(text, text + n, o->out + o->at);
    o->at += n;
    return 0;
  }
  int copied = room;
  if constexpr (sizeof(Unit) == 1) {
    if (!(o->loc->flags & TCLF_SINGLE_BYTE)) copied = TCStrcpy(o->loc, o->out + o->at, room, text, n, 0);
    else std::copy(text, text + room, o->out + o->at);
  } else {
    std::copy(text, text + room, o->out + o->at);
  }
  o->at += copied > 0 ? copied : 0;
  return TCE_TOOSMALL;
}

template <typename Unit>
int PutTimeNumber(TCTimeOutput<Unit>* o, int64_t value, int width, bool trim) {
  // Digits are gathered lowest first, then written in reverse from the family's zero. Width is
  // both a minimum and a cap: value 5 at width 2 gives "05", or "5" with trim; 2004 at width 2
  // gives "04". At least one digit is always written. A number cut by the size keeps its leading
  // digits, as "20" for %Y in 2 units.
  uint8_t digits[8];
  int n = 0;
  uint64_t v = uint64_t(value);
  do {
    digits[n++] = uint8_t(v % 10);
    v /= 10;
  } while (n < width && (!trim || v != 0));
  while (n > 0) {
    if (o->at >= o->size) return TCE_TOOSMALL;
    o->out[o->at++] = Unit(o->zero + digits[--n]);
  }
  return 0;
}

template <typename Unit>
int FormatText(TCTimeOutput<Unit>* o, const Unit* fmt, int length) {
  const TCObject* cp = o->loc->codePage;
  // Only the byte form in a multibyte locale reads lead bytes; units in the U and W forms are
  // classed whole.
  const bool multibyte = sizeof(Unit) == 1 && !(o->loc->flags & TCLF_SINGLE_BYTE);
  int i = 0;
  while (i < length && o->at < o->size) {
    if (multibyte) {
      // A multibyte character is copied whole as a literal and never classed, so a trail byte
      // cannot be taken for a percent sign. One cut by the format length is kBadDirective; one
      // that does not fit is TCE_TOOSMALL.
      const int n = TCCpLen(cp, uint8_t(fmt[i]));
      if (n > 1) {
        if (i + n > length) return kBadDirective;
        if (o->at + n > o->size) return TCE_TOOSMALL;
        std::copy(fmt + i, fmt + i + n, o->out + o->at);
        o->at += n;
        i += n;
        continue;
      }
    }
    if (TCTimeClassOf(o, fmt[i]) != tcDirPercent) {
      o->out[o->at++] = fmt[i++];
      continue;
    }
    int used = 0;
    if (const int e = Form<Unit>::Directive(o, fmt + i, length - i, &used)) return e;
    i += used;
  }
  // The loop also stops when the output is full, so format left over is TCE_TOOSMALL even if it
  // would write nothing: "%d-" in 2 units gives "05".
  return i < length ? TCE_TOOSMALL : 0;
}

template <typename Unit>
int Length(const Unit* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The text of a call built in bytes, units or wide characters: the count, the terminator.
template <typename Unit>
int Build(TCLocale* loc, const struct tm* time, Unit* out, int size, const Unit* fmt, int length, int flags) {
  // With a terminator, Start gets size - 1, so the terminator always has room and is counted in
  // the result. TimeToString has already refused a size below 1.
  const bool term = flags & kTerminate;
  TCTimeOutput<Unit> o = Start(loc, time, out, term ? size - 1 : size, flags);
  const int error = length > 0 ? Form<Unit>::Format(&o, fmt, length) : 0;
  if (term) out[o.at++] = 0;
  loc->lastError = error;
  return o.at;
}

// Character counting: the text is built in a bounded work area and copied back whole
// character by whole character while the caller's size allows.
int BuildCharacters(TCLocale* loc, const struct tm* time, char* out, int size, const char* fmt, int length,
                    int flags) {
  const TCObject* cp = loc->codePage;
  const bool term = flags & kTerminate;
  char work[kWorkArea];
  // The work area allows kWorkBytesPerChar bytes per requested character, capped at kWorkArea. A
  // longer text stops there and Build sets TCE_TOOSMALL.
  const int workSize = size < kWorkArea / kWorkBytesPerChar ? size * kWorkBytesPerChar : kWorkArea;
  int built = Build(loc, time, work, workSize, fmt, length, flags & ~kCharMode);
  const int error = loc->lastError;
  // Build terminated the work area too; that terminator is dropped so only text bytes are copied
  // back.
  if (term) --built;
  const int limit = term ? size - 1 : size;
  int at = 0, chars = 0, p = 0;
  bool cut = false;
  while (p < built) {
    // At least 1 so p always advances; at most the bytes left so a character cut at the work
    // area's end is not read past. Each character counts one whatever its byte length.
    const int n = std::clamp(int(TCCpLen(cp, uint8_t(work[p]))), 1, built - p);
    if (chars >= limit) {
      cut = true;
      break;
    }
    std::copy(work + p, work + p + n, out + at);
    at += n;
    p += n;
    ++chars;
  }
  if (term) {
    out[at] = 0;
    ++chars;
  }
  // A text cut by the caller's size is reported as cut, as in the byte count.
  loc->lastError = error ? error : cut ? TCE_TOOSMALL : 0;
  return chars;
}

template <typename Unit>
int TimeToString(TCLocale* locale, const struct tm* time, Unit* out, int size, const Unit* fmt, int length,
                 int flags) {
  // The order matters: no locale gives -1 with no lastError. Size 0 is checked before flags, so
  // size 0 with bad flags gives 0 and TCE_TOOSMALL. Bad flags give -1 with the buffer untouched.
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (size <= 0) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  if (flags & ~kAllowedFlags) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if constexpr (sizeof(Unit) == 1) {
    if (flags & kCharMode) {
      // In character mode the length counts characters and is turned into bytes; a negative length
      // means the format is terminated.
      const int bytes = length < 0 ? Length(fmt)
                                   : TCCharsToBytes(loc->codePage, reinterpret_cast<const uint8_t*>(fmt), 0, length);
      return BuildCharacters(loc, time, out, size, fmt, bytes, flags);
    }
  }
  return Build(loc, time, out, size, fmt, length < 0 ? Length(fmt) : length, flags & ~kCharMode);
}

}  // namespace

// Describes a directive without writing it. A text item is a base item plus the field, so weekday
// 3 gives kShortWeekday + 3. A field out of range is TCE_NOTFOUND. hash trims numbers and picks
// the long date for %x and %c.
int TCDescribeTimeDirective(int cls, bool hash, const struct tm* t, TCTimeDirective* d) {
  auto text = [&](int item, int field, int last) {
    if (field < 0 || field > last) return int(TCE_NOTFOUND);
    *d = {tcTimeText, item + field, 0, 0, false};
    return 0;
  };
  auto number = [&](int64_t value, int width, bool inRange) {
    if (!inRange) return int(TCE_NOTFOUND);
    *d = {tcTimeNumber, 0, value, width, hash};
    return 0;
  };
  const int64_t year = int64_t(t->tm_year) + 1900;
  const bool weekday = t->tm_wday >= 0 && t->tm_wday <= 6, yday = t->tm_yday >= 0 && t->tm_yday <= 365;
  switch (cls) {
    case tcDir_a: return text(kShortWeekday, t->tm_wday, 6);
    case tcDir_A: return text(kFullWeekday, t->tm_wday, 6);
    case tcDir_b: return text(kShortMonth, t->tm_mon, 11);
    case tcDir_B: return text(kFullMonth, t->tm_mon, 11);
    case tcDir_p:
      if (t->tm_hour < 0 || t->tm_hour > 23) return TCE_NOTFOUND;
      *d = {tcTimeText, t->tm_hour < 12 ? kAm : kPm, 0, 0, false};
      return 0;
    case tcDir_d: return number(t->tm_mday, 2, t->tm_mday >= 0 && t->tm_mday <= 31);
    case tcDir_H: return number(t->tm_hour, 2, t->tm_hour >= 0 && t->tm_hour <= 23);
    // Hour 0 gives 12, 12 gives 12, 13 gives 1.
    case tcDir_I: return number(t->tm_hour % 12 ? t->tm_hour % 12 : 12, 2, t->tm_hour >= 0 && t->tm_hour <= 23);
    case tcDir_j: return number(t->tm_yday, 3, yday);
    case tcDir_m: return number(int64_t(t->tm_mon) + 1, 2, t->tm_mon >= 0 && t->tm_mon <= 11);
    case tcDir_M: return number(t->tm_min, 2, t->tm_min >= 0 && t->tm_min <= 59);
    case tcDir_S: return number(t->tm_sec, 2, t->tm_sec >= 0 && t->tm_sec <= 59);
    case tcDir_w: return number(t->tm_wday, 1, weekday);
    case tcDir_U:
      // Sunday-first week number. Example: yday 10, wday 4 gives 10 / 7 = 1 plus 0 since 3 < 4, so
      // week 1. Jan 1 on a Sunday, with yday 0 and wday 0, gives 1.
      return number(t->tm_yday / 7 + (t->tm_yday % 7 >= t->tm_wday ? 1 : 0), 2, weekday && yday);
    case tcDir_W: {
      // Turns the weekday into a Monday-first index, Monday 0 to Sunday 6, then uses %U's formula.
      const int first = t->tm_wday == 0 ? 6 : t->tm_wday - 1;
      return number(t->tm_yday / 7 + (t->tm_yday % 7 >= first ? 1 : 0), 2, weekday && yday);
    }
    // The digits of the year; a year before the era writes those of its magnitude.
    case tcDir_y: return number(year < 0 ? -year : year, 2, true);
    // Four digits at most: 987 gives "0987", or "987" with hash.
    case tcDir_Y: return number(year < 0 ? -year : year, 4, true);
    case tcDir_x: *d = {tcTimeFormat, hash ? kLongDateFormat : kShortDateFormat, 0, 0, false}; return 0;
    case tcDir_X: *d = {tcTimeFormat, kTimeFormat, 0, 0, false}; return 0;
    case tcDir_c: *d = {tcTimeDateTime, hash ? kLongDateFormat : kShortDateFormat, 0, 0, false}; return 0;
    case tcDirPercent: *d = {tcTimePercent, 0, 0, 0, false}; return 0;
    default: return kBadDirective;  // %z, %Z and every other character
  }
}

// These wrappers are what Form<Unit> calls, so directives and nested formats re-enter the
// templates through them.
int TCFormatTimeDirective(TCTimeOutput<char>* o, const char* fmt, int left, int* used) {
  return FormatDirective(o, fmt, left, used);
}
int TCFormatTimeDirectiveU(TCTimeOutput<char16_t>* o, const char16_t* fmt, int left, int* used) {
  return FormatDirective(o, fmt, left, used);
}
int TCFormatTimeDirectiveW(TCTimeOutput<uint32_t>* o, const uint32_t* fmt, int left, int* used) {
  return FormatDirective(o, fmt, left, used);
}
int TCPutTextItem(TCTimeOutput<char>* o, int item) { return PutTextItem(o, item); }
int TCPutTextItemU(TCTimeOutput<char16_t>* o, int item) { return PutTextItem(o, item); }
int TCPutTextItemW(TCTimeOutput<uint32_t>* o, int item) { return PutTextItem(o, item); }
int TCPutTimeNumber(TCTimeOutput<char>* o, int64_t value, int width, bool trim) {
  return PutTimeNumber(o, value, width, trim);
}
int TCPutTimeNumberU(TCTimeOutput<char16_t>* o, int64_t value, int width, bool trim) {
  return PutTimeNumber(o, value, width, trim);
}
int TCPutTimeNumberW(TCTimeOutput<uint32_t>* o, int64_t value, int width, bool trim) {
  return PutTimeNumber(o, value, width, trim);
}
int TCFormatTimeText(TCTimeOutput<char>* o, const char* fmt, int length) { return FormatText(o, fmt, length); }
int TCFormatTimeTextU(TCTimeOutput<char16_t>* o, const char16_t* fmt, int length) {
  return FormatText(o, fmt, length);
}
int TCFormatTimeTextW(TCTimeOutput<uint32_t>* o, const uint32_t* fmt, int length) {
  return FormatText(o, fmt, length);
}

extern "C" {

// Returns the units written, the terminator included. It returns 0 for a size below 1, and -1 for
// bad flags or an unresolved locale.
int TCTimeToString(TCLocale* locale, const struct tm* time, char* buffer, int size, const char* format,
                   int formatLength, int flags) {
  return TimeToString(locale, time, buffer, size, format, formatLength, flags);
}
int TCTimeToStringU(TCLocale* locale, const struct tm* time, char16_t* buffer, int size, const char16_t* format,
                    int formatLength, int flags) {
  return TimeToString(locale, time, buffer, size, format, formatLength, flags);
}
int TCTimeToStringW(TCLocale* locale, const struct tm* time, uint32_t* buffer, int size, const uint32_t* format,
                    int formatLength, int flags) {
  return TimeToString(locale, time, buffer, size, format, formatLength, flags);
}

}  // extern "C"
