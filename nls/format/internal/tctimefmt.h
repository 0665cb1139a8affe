// What the forms of the time formatter share: the flags, items and codes they name, the
// record of one formatting call (its output area, position and shift state), and what a
// directive asks for once its field was range-checked: a name, a number, a nested format or
// the percent sign.
//
//   TCTimeDirective d;
//   if (int e = TCDescribeTimeDirective(tcDir_I, false, &tm, &d)) return e;  // 37 or 51
//   // 13:05 gives d.kind == tcTimeNumber, d.value == 1, d.width == 2
#pragma once

#include <ctime>

#include "nls/core/tcint.h"
#include "nls/format/internal/tcfamily_tables.h"

namespace tctime {

constexpr int kDefaults = 0x0001;   // the locale's own names and formats
constexpr int kTerminate = 0x0008;  // end with a terminating zero, counted
constexpr int kCharMode = 0x4000;   // size and format length in characters (plain and Ex)
constexpr int kAllowedFlags = kDefaults | kTerminate | kCharMode;
constexpr int kBadDirective = 51;

enum : int {
  kFullWeekday = 16, kShortWeekday = 23, kFullMonth = 30, kShortMonth = 43, kAm = 56, kPm = 57,
  kTimeFormat = 79, kShortDateFormat = 80, kLongDateFormat = 81,
};
// An item takes part with at most 31 bytes (plain, Ex) or 63 units (U, W).
constexpr int kItemBytes = 32;
constexpr int kItemUnits = 64;
// Character counting builds the text in a bounded work area: six bytes per character.
constexpr int kWorkArea = 512;
constexpr int kWorkBytesPerChar = 6;

constexpr uint32_t kAsciiZero = 0x30, kAsciiBlank = 0x20;
constexpr uint32_t kEbcdicZero = 0xF0, kEbcdicBlank = 0x40;

}  // namespace tctime

// One formatting call: where it writes, how far, and what its directives read.
template <typename Unit>
struct TCTimeOutput {
  TCLocale* loc;
  const struct tm* time;
  Unit* out;
  int size;             // usable units (a terminator's place is not among them)
  int at;               // units written
  int flags;            // the 0x0001 switch, passed to the items and nested formats
  bool nested;          // inside a format item: %c, %x and %X are refused
  const uint8_t* classes;
  uint32_t zero, blank;  // the family's digit 0 and blank
  TCState state;         // Ex: shift state of the output's end
};

enum TCTimeDirectiveKind { tcTimeText, tcTimeNumber, tcTimeFormat, tcTimeDateTime, tcTimePercent };

struct TCTimeDirective {
  TCTimeDirectiveKind kind;
  int item;       // text: the name's item; format: the format item; date and time: the date's
  int64_t value;  // number: not negative
  int width;
  bool trim;      // number: leading zeros dropped (#)
};

// 0 with *d filled, kBadDirective for a class without a directive, or TCE_NOTFOUND for a
// field outside its directive's range.
int TCDescribeTimeDirective(int cls, bool hash, const struct tm* time, TCTimeDirective* d);

// The directive class of a format character; one above 0xFF is a literal.
template <typename Unit>
int TCTimeClassOf(const TCTimeOutput<Unit>* o, Unit u) {
  const uint32_t v = sizeof(Unit) == 1 ? uint8_t(u) : uint32_t(u);
  return v > 0xFF ? int(tcDirNone) : int(o->classes[v]);
}

// The directive at fmt (its percent sign, `left` units remaining) in o's family: *used gets
// the units it takes (two, three with #), *d what it asks for. 0 or the error code.
template <typename Unit>
int TCTakeTimeDirective(const TCTimeOutput<Unit>* o, const Unit* fmt, int left, int* used, TCTimeDirective* d) {
  auto cls = [o](Unit u) { return TCTimeClassOf(o, u); };
  if (left < 2) return tctime::kBadDirective;
  const bool hash = cls(fmt[1]) == tcDirHash;
  if (hash && left < 3) return tctime::kBadDirective;
  *used = hash ? 3 : 2;
  return TCDescribeTimeDirective(cls(fmt[*used - 1]), hash, o->time, d);
}

// The directive at fmt (its percent sign; left units remain) carried out at o->at; *used gets
// the format units it took. 0 or the error code.
int TCFormatTimeDirective(TCTimeOutput<char>* o, const char* fmt, int left, int* used);
int TCFormatTimeDirectiveEx(TCTimeOutput<char>* o, const char* fmt, int left, int* used);
int TCFormatTimeDirectiveU(TCTimeOutput<char16_t>* o, const char16_t* fmt, int left, int* used);
int TCFormatTimeDirectiveW(TCTimeOutput<uint32_t>* o, const uint32_t* fmt, int left, int* used);

// A name item copied at o->at, cut to whole characters (error 40) when it does not fit.
int TCPutTextItem(TCTimeOutput<char>* o, int item);
int TCPutTextItemEx(TCTimeOutput<char>* o, int item);
int TCPutTextItemU(TCTimeOutput<char16_t>* o, int item);
int TCPutTextItemW(TCTimeOutput<uint32_t>* o, int item);

// A number's lowest `width` digits (fewer with trim), cut with error 40 at the area's end.
int TCPutTimeNumber(TCTimeOutput<char>* o, int64_t value, int width, bool trim);
int TCPutTimeNumberEx(TCTimeOutput<char>* o, int64_t value, int width, bool trim);
int TCPutTimeNumberU(TCTimeOutput<char16_t>* o, int64_t value, int width, bool trim);
int TCPutTimeNumberW(TCTimeOutput<uint32_t>* o, int64_t value, int width, bool trim);

// A whole format written at o->at (the main loop; Ex from the format's shift state).
int TCFormatTimeText(TCTimeOutput<char>* o, const char* fmt, int length);
int TCFormatTimeTextEx(TCTimeOutput<char>* o, const char* fmt, TCState fmtState, int length);
int TCFormatTimeTextU(TCTimeOutput<char16_t>* o, const char16_t* fmt, int length);
int TCFormatTimeTextW(TCTimeOutput<uint32_t>* o, const uint32_t* fmt, int length);
