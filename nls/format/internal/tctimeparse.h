// The time parser's working parts: one parse in progress (text and format with their
// positions and shift states) and the routines that read one directive, one name and one
// number from it, in the four text forms.
//
//   TCTimeScan<char> s = ...;                      // text, format, record, locale
//   int error = TCParseTimeDirective(&s);          // at a percent sign: 0, 37 or 51
//   int wday;
//   error = TCReadTimeNumber(&s, 1, 6, &wday);     // 1 digit, at most 6
#pragma once

#include <ctime>

#include "nls/core/tcint.h"

namespace tctime {

// Flags of the parser.
constexpr uint32_t kOwnData = 0x0001;    // names and formats from the locale's data, not the handle's values
constexpr uint32_t kCharCount = 0x4000;  // plain and Ex: lengths and result count characters
constexpr uint32_t kParseFlags = kOwnData | kCharCount;

// Error codes of the parser beside TCE_BADARG and TCE_NOTFOUND (the text does not match).
constexpr int kBadDirective = 51;

// Text items of names and formats.
enum : int {
  kFullWeekday = 16,   // 16 to 22, Sunday first
  kShortWeekday = 23,  // 23 to 29
  kFullMonth = 30,     // 30 to 41, January first
  kShortMonth = 43,    // 43 to 54
  kAmString = 56,
  kPmString = 57,
  kTimeFormat = 79,
  kShortDateFormat = 80,
  kLongDateFormat = 81,
};
constexpr int kWeekdays = 7, kMonths = 12;

// A name or format item takes part with at most 31 characters (bytes in the byte forms).
constexpr int kItemRoom = 32;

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
  uint32_t flags;  // only the kOwnData switch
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
