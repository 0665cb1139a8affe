// Dates and times read from text under a format of percent directives, with the locale's day
// and month names, AM and PM strings and date and time formats, in the four text forms.
//
// Every read is bounded by the lengths given (nothing past them is looked at), names and
// formats take part with at most 31 units, and a date or time format met inside %c, %x or %X
// may not hold these directives itself, so the nested parse never recurses further.
#include <type_traits>

#include "nls/format/internal/tctimeparse.h"

using namespace tctime;

namespace {

// The four text forms: plain bytes, bytes with shift states (Ex), 16-bit units (U) and 32-bit
// units (W).
enum Form { kPlain, kEx, kU, kW };

// The unit type of each form: char16_t for U, uint32_t for W, and char for both byte forms.
template <Form F>
using UnitOf = std::conditional_t<F == kU, char16_t, std::conditional_t<F == kW, uint32_t, char>>;
template <Form F>
using Scan = TCTimeScan<UnitOf<F>>;

template <Form F>
uint32_t Value(UnitOf<F> u) {
  // In the byte forms a char is read as uint8_t, so bytes 0x80 to 0xFF give the values 128 to 255
  // and never a negative table index.
  if constexpr (F == kPlain || F == kEx) return uint8_t(u);
  else return uint32_t(u);
}

// The directive class of a format unit; units beyond one byte are literals.
template <Form F>
int ClassOf(const Scan<F>* s, UnitOf<F> u) {
  // Only values up to 0xFF index the family's class table, so a unit such as 0x3000 in the U or W
  // form is always compared as a literal.
  const uint32_t v = Value<F>(u);
  return v > 0xFF ? int(tcDirNone) : int(tcDirectiveClasses[s->family][v]);
}

// The value 0 to 9 of a digit of the family, else -1.
template <Form F>
int DigitOf(const Scan<F>* s, UnitOf<F> u) {
  const uint32_t v = Value<F>(u);
  if (v > 0xFF) return -1;
  // Table entries outside 0 to 9 mark units that are not digits in this family.
  const int d = tcDigitValues[s->family][v];
  return d >= 0 && d <= 9 ? d : -1;
}

bool IsShift(const TCObject* cp, uint8_t b) { return b == TCCpSO(cp) || b == TCCpSI(cp); }

// Reads a text item (cut to 31 units) into buf; returns its length. The Ex form reads it
// relative to `state`.
template <Form F>
int ItemText(const Scan<F>* s, int item, UnitOf<F>* buf, TCState state) {
  // Only the default bits of the caller's flags take part in the text lookup.
  const int flags = int(s->flags & kDefaults);
  int n;
  if constexpr (F == kPlain) n = TCGetLocaleTextInfo(s->loc, item, buf, kParseItemRoom, flags);
  else if constexpr (F == kEx) n = TCGetLocaleTextInfoEx(s->loc, item, buf, state, kParseItemRoom, flags);
  else if constexpr (F == kU) n = TCGetLocaleTextInfoU(s->loc, item, buf, kParseItemRoom, flags);
  else n = TCGetLocaleTextInfoW(s->loc, item, buf, kParseItemRoom, flags);
  // A lookup that returns zero or less counts as an empty item, and an empty item never matches.
  if (n <= 0) return 0;
  int len = 0;
  while (len < kParseItemRoom - 1 && buf[len]) ++len;
  return len;
}

// The text state after `n` bytes of an Ex text that starts in `state`.
TCState StateAfter(const TCObject* cp, const char* text, int n, TCState state) {
  const int width = TCCpMaxWidth(cp);
  // In double-byte state each non-shift byte starts a character of the code page's maximum width,
  // which is skipped whole, so its later bytes are never read as shift bytes.
  for (int i = 0; i < n;) {
    const uint8_t b = uint8_t(text[i]);
    if (IsShift(cp, b)) {
      state = b == TCCpSO(cp) ? 1 : 0;
      ++i;
    } else {
      i += state ? width : 1;
    }
  }
  return state;
}

template <Form F>
int MatchTextItem(Scan<F>* s, int first, int count) {
  UnitOf<F> buf[kParseItemRoom];
  const int left = s->textLength - s->textAt;
  const UnitOf<F>* at = s->text + s->textAt;
  // The index returned is relative to `first`, so the caller gets 0 to count - 1, or -1 when no
  // item matches.
  int best = -1, bestLength = 0;
  for (int i = 0; i < count; ++i) {
    int n = ItemText<F>(s, first + i, buf, s->textState);
    if constexpr (F == kEx) {
      // A closing shift-in of the name is dropped, since the written text need not return to
      // single-byte state after it.
      if (n > 0 && uint8_t(buf[n - 1]) == TCCpSI(s->loc->codePage)) --n;
    }
    // Items that are empty, longer than the text left, or no longer than the best match so far are
    // skipped. The longest match wins and a tie keeps the earlier item: for text "June" the item
    // "June" beats "Jun".
    if (n == 0 || n > left || n <= bestLength) continue;
    int k = 0;
    while (k < n && at[k] == buf[k]) ++k;
    if (k == n) {
      best = i;
      bestLength = n;
    }
  }
  if (best < 0) return -1;
  if constexpr (F == kEx) {
    // A matched name may hold shift bytes, so the text state is carried forward over the bytes it
    // covered.
    s->textState = StateAfter(s->loc->codePage, at, bestLength, s->textState);
  }
  s->textAt += bestLength;
  return best;
}

template <Form F>
int ReadTimeNumber(Scan<F>* s, int width, int maximum, int* value) {
  // In the Ex form a number is only read while the text is in single-byte state.
  if (F == kEx && s->textState != 0) return TCE_NOTFOUND;
  int v = 0, n = 0;
  // At most `width` digits are read, stopping early at the first unit that is not a digit or at
  // the end of the text.
  for (int d; n < width && s->textAt < s->textLength && (d = DigitOf<F>(s, s->text[s->textAt])) >= 0; ++n) {
    v = v * 10 + d;
    ++s->textAt;
  }
  // No digit at all, or a value over the maximum, fails. For example, %d (width 2, maximum 31) on
  // "45" reads 45 and fails.
  if (n == 0 || v > maximum) return TCE_NOTFOUND;
  *value = v;
  return 0;
}

template <Form F>
int ParseDirective(Scan<F>* s) {
  // Each form goes through its exported entry point rather than calling the template directly.
  if constexpr (F == kPlain) return TCParseTimeDirective(s);
  else if constexpr (F == kEx) return TCParseTimeDirectiveEx(s);
  else if constexpr (F == kU) return TCParseTimeDirectiveU(s);
  else return TCParseTimeDirectiveW(s);
}
template <Form F>
int MatchItem(Scan<F>* s, int first, int count) {
  if constexpr (F == kPlain) return TCMatchTextItem(s, first, count);
  else if constexpr (F == kEx) return TCMatchTextItemEx(s, first, count);
  else if constexpr (F == kU) return TCMatchTextItemU(s, first, count);
  else return TCMatchTextItemW(s, first, count);
}
template <Form F>
int ReadNumber(Scan<F>* s, int width, int maximum, int* value) {
  if constexpr (F == kPlain) return TCReadTimeNumber(s, width, maximum, value);
  else if constexpr (F == kEx) return TCReadTimeNumberEx(s, width, maximum, value);
  else if constexpr (F == kU) return TCReadTimeNumberU(s, width, maximum, value);
  else return TCReadTimeNumberW(s, width, maximum, value);
}

// The main loop over the format; 0 or the error code. The text consumed is s->textAt.
template <Form F>
int Parse(Scan<F>* s) {
  const TCObject* cp = s->loc->codePage;
  // The lead-byte width of a character only matters in the plain form of a locale without the
  // single-byte flag.
  const bool multibyte = !(s->loc->flags & TCLF_SINGLE_BYTE);
  for (;;) {
    if constexpr (F == kEx) {
      // Shift bytes only switch the states; a format or text that ends after one is done.
      while (s->formatAt < s->formatLength && IsShift(cp, uint8_t(s->format[s->formatAt])))
        s->formatState = uint8_t(s->format[s->formatAt++]) == TCCpSO(cp) ? 1 : 0;
      // A format that ends after its shift bytes is done, even if text is left; the caller learns
      // how much text was used from textAt.
      if (s->formatAt >= s->formatLength) break;
      while (s->textAt < s->textLength && IsShift(cp, uint8_t(s->text[s->textAt])))
        s->textState = uint8_t(s->text[s->textAt++]) == TCCpSO(cp) ? 1 : 0;
    }
    // Whichever of format and text ends first stops the loop, and that is not an error.
    if (s->formatAt >= s->formatLength || s->textAt >= s->textLength) break;
    const UnitOf<F> c = s->format[s->formatAt];

    // A character of several bytes matches the same bytes; one cut by either end ends the parse.
    int width = 0;
    if constexpr (F == kPlain) {
      if (multibyte && TCCpLen(cp, uint8_t(c)) > 1) width = TCCpLen(cp, uint8_t(c));
    } else if constexpr (F == kEx) {
      if (s->formatState == 1) {
        // A double-byte format character against single-byte text ends the parse without an error.
        if (s->textState != 1) break;
        width = TCCpMaxWidth(cp);
      }
    }
    if (width > 0) {
      // A character cut off by the end of either the format or the text ends the parse; a mismatch
      // of its bytes is an error.
      if (s->formatAt + width > s->formatLength || s->textAt + width > s->textLength) break;
      for (int k = 0; k < width; ++k)
        if (s->format[s->formatAt + k] != s->text[s->textAt + k]) return TCE_NOTFOUND;
      s->formatAt += width;
      s->textAt += width;
      continue;
    }

    if (ClassOf<F>(s, c) != tcDirPercent) {
      // A one-byte literal cannot stand for part of a double-byte character of the text.
      if ((F == kEx && s->textState != 0) || s->text[s->textAt] != c) return TCE_NOTFOUND;
      ++s->formatAt;
      ++s->textAt;
      continue;
    }
    const int error = ParseDirective<F>(s);
    if (error) return error;
  }
  // The PM mark is applied once, at the end. With "%I %p", "12 PM" gives 0 + 12 = 12 and "12 AM"
  // stays 0.
  if (s->pm && s->time->tm_hour < 12) s->time->tm_hour += 12;
  return 0;
}

// %c, %x and %X: the item's format parsed on the rest of the text by a nested call, which
// keeps its own PM mark and may not hold these directives again.
template <Form F>
int ParseNested(Scan<F>* s, int item) {
  UnitOf<F> buf[kParseItemRoom];
  // The child starts as a copy of the scan, then takes the item's format (read in single-byte
  // state) and the rest of the text as its own.
  Scan<F> child = *s;
  child.format = buf;
  child.formatLength = ItemText<F>(s, item, buf, 0);
  child.formatAt = 0;
  child.formatState = 0;
  child.text = s->text + s->textAt;
  child.textLength = s->textLength - s->textAt;
  child.textAt = 0;
  child.nested = true;
  child.pm = false;
  // An empty item format, or no text left, succeeds without using any text.
  if (child.formatLength == 0 || child.textLength == 0) return 0;
  const int error = Parse<F>(&child);
  if (error) return error;
  // Only on success are the child's text position and state merged back; a PM mark seen inside the
  // child has already been applied to the hour in the child's own Parse.
  s->textAt += child.textAt;
  s->textState = child.textState;
  return 0;
}

// %c: the date format, one separating character (the blank in the U and W forms), the time format.
template <Form F>
int ParseDateAndTime(Scan<F>* s, bool longDate) {
  int error = ParseNested<F>(s, longDate ? kLongDateFormat : kShortDateFormat);
  if (error) return error;
  const TCObject* cp = s->loc->codePage;
  if constexpr (F == kEx) {
    // In the Ex form one shift byte right after the date is taken before the separator.
    if (s->textAt < s->textLength && IsShift(cp, uint8_t(s->text[s->textAt])))
      s->textState = uint8_t(s->text[s->textAt++]) == TCCpSO(cp) ? 1 : 0;
  }
  const int left = s->textLength - s->textAt;
  if (left <= 0) return TCE_NOTFOUND;
  // The plain and Ex forms skip one character of any kind, as wide as its lead byte or the state
  // says; the U and W forms need the blank itself.
  int skip = 1;
  if constexpr (F == kPlain) {
    if (!(s->loc->flags & TCLF_SINGLE_BYTE) && TCCpLen(cp, uint8_t(s->text[s->textAt])) > 1)
      skip = TCCpLen(cp, uint8_t(s->text[s->textAt]));
  } else if constexpr (F == kEx) {
    if (s->textState == 1) skip = TCCpMaxWidth(cp);
  } else {
    // The EBCDIC blank is used only in the W form on a non-ASCII code page; the U form always
    // expects the ASCII blank.
    const uint32_t blank = F == kW && !TCCpAscii(cp) ? kEbcdicBlank : kAsciiBlank;
    if (uint32_t(s->text[s->textAt]) != blank) return TCE_NOTFOUND;
  }
  // The skip is clamped to the text left, so a cut character never moves the position past the
  // end.
  s->textAt += skip < left ? skip : left;
  return ParseNested<F>(s, kTimeFormat);
}

template <Form F>
int Name(Scan<F>* s, int first, int count, int* field) {
  *field = MatchItem<F>(s, first, count);
  // The field is written even when no name matches, and then holds -1.
  return *field < 0 ? TCE_NOTFOUND : 0;
}

template <Form F>
int Number(Scan<F>* s, int width, int maximum, int* field, int offset = 0) {
  int v;
  const int error = ReadNumber<F>(s, width, maximum, &v);
  if (error) return error;
  *field = v + offset;
  return 0;
}

template <Form F>
int Dispatch(Scan<F>* s) {
  int at = s->formatAt + 1;
  if (at >= s->formatLength) return kBadDirective;
  int cls = ClassOf<F>(s, s->format[at]);
  // A '#' between the percent sign and the letter picks the long date format for %x and %c.
  const bool hash = cls == tcDirHash;
  if (hash) {
    if (++at >= s->formatLength) return kBadDirective;
    cls = ClassOf<F>(s, s->format[at]);
  }
  // The format position moves past the directive before its handler runs, so handlers only move
  // through the text.
  s->formatAt = at + 1;
  struct tm* t = s->time;
  switch (cls) {
    case tcDir_a: return Name<F>(s, kShortWeekday, kWeekdays, &t->tm_wday);
    case tcDir_A: return Name<F>(s, kFullWeekday, kWeekdays, &t->tm_wday);
    case tcDir_b: return Name<F>(s, kShortMonth, kMonths, &t->tm_mon);
    case tcDir_B: return Name<F>(s, kFullMonth, kMonths, &t->tm_mon);
    case tcDir_p: {
      const int which = MatchItem<F>(s, kAm, 2);
      if (which < 0) return TCE_NOTFOUND;
      if (which == 1) s->pm = true;
      return 0;
    }
    case tcDir_d: return Number<F>(s, 2, 31, &t->tm_mday);
    case tcDir_H: return Number<F>(s, 2, 23, &t->tm_hour);
    case tcDir_I: {
      const int error = Number<F>(s, 2, 12, &t->tm_hour);
      if (!error && t->tm_hour == 12) t->tm_hour = 0;
      return error;
    }
    case tcDir_j: return Number<F>(s, 3, 366, &t->tm_yday);
    case tcDir_m: return Number<F>(s, 2, 12, &t->tm_mon, -1);
    case tcDir_M: return Number<F>(s, 2, 59, &t->tm_min);
    case tcDir_S: return Number<F>(s, 2, 59, &t->tm_sec);
    case tcDir_w: return Number<F>(s, 1, 6, &t->tm_wday);
    case tcDir_y: return Number<F>(s, 2, 99, &t->tm_year);  // 04 stands for 1904
    case tcDir_Y: return Number<F>(s, 4, 9999, &t->tm_year, -1900);
    case tcDir_x:
      // A date or time format inside %c, %x or %X may not hold these directives again, so nesting
      // stops at one level.
      if (s->nested) return kBadDirective;
      return ParseNested<F>(s, hash ? kLongDateFormat : kShortDateFormat);
    case tcDir_X:
      if (s->nested) return kBadDirective;
      return ParseNested<F>(s, kTimeFormat);
    case tcDir_c:
      if (s->nested) return kBadDirective;
      return ParseDateAndTime<F>(s, hash);
    case tcDirPercent:
      if (F == kEx && s->textState != 0) return TCE_NOTFOUND;
      // The Parse loop only calls here with text left, so reading the unit at textAt stays in
      // bounds.
      if (ClassOf<F>(s, s->text[s->textAt]) != tcDirPercent) return TCE_NOTFOUND;
      ++s->textAt;
      return 0;
    default: return kBadDirective;  // %U, %W, %z, %Z and every other character
  }
}

template <typename Unit>
int Measure(const Unit* p) {
  int n = 0;
  while (p[n]) ++n;
  return n;
}

template <Form F>
int StringToTime(TCLocale* locale, struct tm* time, const UnitOf<F>* text, TCState textState, int textLength,
                 const UnitOf<F>* format, TCState formatState, int formatLength, int flags) {
    TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  // A null text or format is allowed only with a length of zero; a negative length with a null
  // pointer is rejected.
  if ((flags & ~kParseFlags) || !time || (!text && textLength) || (!format && formatLength)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  const TCObject* cp = loc->codePage;
  // Character counting applies only to the byte forms; the U and W forms ignore the flag.
  const bool chars = (flags & kCharMode) && (F == kPlain || F == kEx);
  textState = textState ? 1 : 0;
  formatState = formatState ? 1 : 0;
  if constexpr (F == kPlain || F == kEx) {
    // Lengths given in characters are turned into byte counts before the scan.
    if (chars && textLength > 0)
      textLength = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(text), textState, textLength);
    if (chars && formatLength > 0)
      formatLength = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(format), formatState, formatLength);
  }
  // A negative length means the text or format runs to its terminator.
  if (textLength < 0) textLength = Measure(text);
  if (formatLength < 0) formatLength = Measure(format);
  // An empty text or format succeeds at once with 0, leaving the time untouched.
  if (textLength == 0 || formatLength == 0) {
    loc->lastError = 0;
    return 0;
  }
  const bool ascii = TCCpAscii(cp);
  Scan<F> s{};
  s.loc = loc;
  s.time = time;
  s.text = text;
  s.textLength = textLength;
  s.textState = textState;
  s.format = format;
  s.formatLength = formatLength;
  s.formatState = formatState;
  s.flags = flags & kDefaults;
  // The U form always uses the ASCII family. The third argument is false only for the plain form.
  s.family = F == kU ? tcFamilyAscii : TCFamilyOf(ascii, cp->id, F != kPlain);
  const int error = Parse<F>(&s);
  if (error) {
    loc->lastError = error;
    // On any error the result is -1, with the code kept in the locale's lastError.
    return -1;
  }
  // The result is the number of text units used, turned back into characters in character mode.
  int result = s.textAt;
  if constexpr (F == kPlain || F == kEx) {
    if (chars) result = F == kEx ? TCNumCharsEx(loc, text, textState, result, 0) : TCNumChars(loc, text, result);
  }
  loc->lastError = 0;
  return result;
}

}  // namespace

// Exported wrappers that fix the form of the shared templates.
int TCParseTimeDirective(TCTimeScan<char>* s) { return Dispatch<kPlain>(s); }
int TCParseTimeDirectiveEx(TCTimeScan<char>* s) { return Dispatch<kEx>(s); }
int TCParseTimeDirectiveU(TCTimeScan<char16_t>* s) { return Dispatch<kU>(s); }
int TCParseTimeDirectiveW(TCTimeScan<uint32_t>* s) { return Dispatch<kW>(s); }

int TCMatchTextItem(TCTimeScan<char>* s, int first, int count) { return MatchTextItem<kPlain>(s, first, count); }
int TCMatchTextItemEx(TCTimeScan<char>* s, int first, int count) { return MatchTextItem<kEx>(s, first, count); }
int TCMatchTextItemU(TCTimeScan<char16_t>* s, int first, int count) { return MatchTextItem<kU>(s, first, count); }
int TCMatchTextItemW(TCTimeScan<uint32_t>* s, int first, int count) { return MatchTextItem<kW>(s, first, count); }

int TCReadTimeNumber(TCTimeScan<char>* s, int width, int maximum, int* value) {
  return ReadTimeNumber<kPlain>(s, width, maximum, value);
}
int TCReadTimeNumberEx(TCTimeScan<char>* s, int width, int maximum, int* value) {
  return ReadTimeNumber<kEx>(s, width, maximum, value);
}
int TCReadTimeNumberU(TCTimeScan<char16_t>* s, int width, int maximum, int* value) {
  return ReadTimeNumber<kU>(s, width, maximum, value);
}
int TCReadTimeNumberW(TCTimeScan<uint32_t>* s, int width, int maximum, int* value) {
  return ReadTimeNumber<kW>(s, width, maximum, value);
}

extern "C" {

int TCStringToTime(TCLocale* locale, struct tm* time, const char* text, int textLength, const char* format,
                   int formatLength, int flags) {
  // The plain form carries no shift states, so both states are passed as 0.
  return StringToTime<kPlain>(locale, time, text, 0, textLength, format, 0, formatLength, flags);
}
int TCStringToTimeEx(TCLocale* locale, struct tm* time, const char* text, TCState textState, int textLength,
                     const char* format, TCState formatState, int formatLength, int flags) {
  TCLocale* loc = TCResolve(locale);
  // A locale without shift states parses in the plain form, and the given states are ignored.
  if (loc && !(loc->flags & TCLF_SHIFT))
    return StringToTime<kPlain>(loc, time, text, 0, textLength, format, 0, formatLength, flags);
  // The locale is passed unresolved and is resolved again inside, so a locale that fails to
  // resolve still returns -1.
  return StringToTime<kEx>(locale, time, text, textState, textLength, format, formatState, formatLength, flags);
}
int TCStringToTimeU(TCLocale* locale, struct tm* time, const char16_t* text, int textLength, const char16_t* format,
                    int formatLength, int flags) {
  return StringToTime<kU>(locale, time, text, 0, textLength, format, 0, formatLength, flags);
}
int TCStringToTimeW(TCLocale* locale, struct tm* time, const uint32_t* text, int textLength, const uint32_t* format,
                    int formatLength, int flags) {
  return StringToTime<kW>(locale, time, text, 0, textLength, format, 0, formatLength, flags);
}

}  // extern "C"
