// The time parser's working parts: one parse in progress (text and format with their
// positions and shift states) and the routines that read one directive, one name and one
// number from it, in the four text forms.
//
//   TCTimeScan<char> s = ...;                      // text, format, record, locale
//   int error = TCParseTimeDirective(&s);          // at a percent sign: 0, 37 or 51
//   int wday;
//   error = TCReadTimeNumber(&s, 1, 6, &wday);     // 1 digit, at most 6
#pragma once

#include "nls/format/internal/tctimefmt.h"

namespace tctime {

// The formatter's flags, items and codes hold for the parser too; it takes no terminator.
constexpr int kParseFlags = kDefaults | kCharMode;
constexpr int kWeekdays = 7, kMonths = 12;
// A name or format item takes part with at most 31 units in every form.
constexpr int kParseItemRoom = 32;

}  // namespace tctime

// One parse in progress. Positions count units of the form; the states are the Ex form's
// (0 single-byte, 1 double-byte).
template <typename Unit>
struct TCTimeScan {
  TCLocale* loc;
  struct tm* time;
  const Unit* text;
  int textLength;
  int textAt;
  TCState textState;
  const Unit* format;
  int formatLength;
  int formatAt;
  TCState formatState;
  int flags;       // only the kDefaults switch
  int family;      // TCFamily whose directive classes and digits apply
  bool nested;     // inside %c, %x or %X, where these three are refused
  bool pm;         // a %p of this call matched the PM string
};

// At a percent sign of the format: reads its directive from the text and stores its field.
// Returns 0, TCE_NOTFOUND (the text does not match) or tctime::kBadDirective.
int TCParseTimeDirective(TCTimeScan<char>* s);
int TCParseTimeDirectiveEx(TCTimeScan<char>* s);
int TCParseTimeDirectiveU(TCTimeScan<char16_t>* s);
int TCParseTimeDirectiveW(TCTimeScan<uint32_t>* s);

// The longest of `count` items from `first` found at the text position (the lowest item of
// equally long ones); the text advances past it. Returns its index or -1 when none matches.
int TCMatchTextItem(TCTimeScan<char>* s, int first, int count);
int TCMatchTextItemEx(TCTimeScan<char>* s, int first, int count);
int TCMatchTextItemU(TCTimeScan<char16_t>* s, int first, int count);
int TCMatchTextItemW(TCTimeScan<uint32_t>* s, int first, int count);

// One to `width` digits of the family, at most `maximum`. Returns 0 or TCE_NOTFOUND.
int TCReadTimeNumber(TCTimeScan<char>* s, int width, int maximum, int* value);
int TCReadTimeNumberEx(TCTimeScan<char>* s, int width, int maximum, int* value);
int TCReadTimeNumberU(TCTimeScan<char16_t>* s, int width, int maximum, int* value);
int TCReadTimeNumberW(TCTimeScan<uint32_t>* s, int width, int maximum, int* value);
