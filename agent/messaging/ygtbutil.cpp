/*
 * Formats the current time as a 16-character stamp and as a fixed 112-byte probe record. Wraps the
 * reentrant C time functions with error tracing, and scans, splits and trims character buffers.
 * Stamp lays out year % 1000, month, day, hour, minute, second and milliseconds as
 * CYYMMDDHHMMSSmmm, and both the timestamp function and the probe record reuse it. Every function
 * writes its result into buffers the caller supplies and sizes.
 */
#include "agent/messaging/ygtbutil.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbutil");

namespace {

// A character's value is its index here: '0' to '9' are 0 to 9, 'A' is 10, 'Z' is 35, 'a' is 36
// and '#' is 63. One character thus holds six feature bits.
constexpr char kFeatureAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz*#";
// The longest delimiter set that AGF_NextTokenFromOption reads; further characters are ignored.
constexpr size_t kMaxOptionDelimiters = 22;
constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Time-probe record fields: offsets.
constexpr int kProbeAsctime = 24;
// Together with the fields at 0 to 23, these fill 112 bytes: 24 asctime bytes, 4 zero bytes, the
// 16-byte stamp, 32 blanks, then 6 date digits and 6 time digits.
constexpr int kProbeZeros = 48;
constexpr int kProbeStamp = 52;
constexpr int kProbeBlanks = 68;
constexpr int kProbeBlankCount = 32;
constexpr int kProbeDate = 100;
constexpr int kProbeTime = 106;

// Characters outside the alphabet, and the terminator, count as 0.
int FeatureValue(char c) {
  const char* p = c ? strchr(kFeatureAlphabet, c) : nullptr;
  return p ? static_cast<int>(p - kFeatureAlphabet) : 0;
}

// tm_year counts from 1900, so 2005 gives 105 and 1998 gives 098. Both callers pass 0
// milliseconds, and only the first 16 characters are kept.
void Stamp(const struct tm& t, int ms, char out[YGT_TIMESTAMP_LENGTH + 1]) {
  char text[64];
  snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d%03d", t.tm_year % 1000, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec, ms);
  memcpy(out, text, YGT_TIMESTAMP_LENGTH);
  out[YGT_TIMESTAMP_LENGTH] = '\0';
}

}  // namespace

int AGF_GenerateTimeStamp(char* out, int ageMs) {
  // Counts whole seconds only: an age of 2500 ms steps back 2 seconds, and 999 ms not at all.
  time_t when = BSS1_GetTime(nullptr) - ageMs / 1000;
  struct tm t {};
  localtime_r(&when, &t);
  char stamp[YGT_TIMESTAMP_LENGTH + 1];
  Stamp(t, 0, stamp);
  // Copies the terminator too, so out needs 17 bytes.
  memcpy(out, stamp, sizeof stamp);
  return YGT_TIMESTAMP_LENGTH;
}

char* AGF_CopyUnpad(char* out, char* text, int length) {
  // A length of 0 or less means the whole string. Only trailing blanks are dropped; inner ones
  // stay.
  size_t n = length > 0 ? static_cast<size_t>(length) : strlen(text);
  while (n > 0 && text[n - 1] == ' ') --n;
  // Without an output buffer, the caller's text is cut in place.
  if (!out) {
    text[n] = '\0';
    return text;
  }
  // memmove is used because out may overlap text.
  memmove(out, text, n);
  out[n] = '\0';
  return out;
}

namespace {

// localtime or gmtime into the caller's record; errors as the two functions report them.
struct tm* Convert(RAS1_EPB* epb, unsigned flags, struct tm* (*convert)(const time_t*, struct tm*),
                   const char* failure, const time_t* when, struct tm* out) {
  // Messages go through the caller's trace block, and only when the caller's flags enable errors.
  if (!out) {
    if (flags & RAS1_ERROR) RAS1_Printf(epb, __LINE__, "Error, input struct tm pointer is NULL");
    return nullptr;
  }
  if (!when || !convert(when, out)) {
    if (flags & RAS1_ERROR) RAS1_Printf(epb, __LINE__, "%s", failure);
    // A failed conversion leaves out zeroed rather than half-filled.
    memset(out, 0, sizeof *out);
    return nullptr;
  }
  return out;
}

}  // namespace

struct tm* YGT_localtime(const time_t* when, struct tm* out) {
  RAS1_ENTRY("YGT_localtime");
  return Convert(&RAS1__epb, RAS1__flags, localtime_r, "Error returned from C-lib localtime() routine", when, out);
}

struct tm* YGT_gmtime(const time_t* when, struct tm* out) {
  RAS1_ENTRY("YGT_gmtime");
  return Convert(&RAS1__epb, RAS1__flags, gmtime_r, "Error returned from C-lib gmtime() routine", when, out);
}

char* YGT_asctime(const struct tm* t, char* out) {
  RAS1_ENTRY("YGT_asctime");
  if (!out) {
    RAS1_LINE(RAS1_ERROR, "Error, input buffer pointer is NULL");
    return nullptr;
  }
  // asctime's text has room for four-digit years only; other years would overrun the buffer.
  if (!t || t->tm_year < -1900 || t->tm_year > 8099 || !asctime_r(t, out)) {
    RAS1_LINE(RAS1_ERROR, "Error returned from C-lib asctime routine");
    out[0] = '\0';
    return nullptr;
  }
  return out;
}

char* YGT_ctime(const time_t* when, char* out) {
  RAS1_ENTRY("YGT_ctime");
  if (!out) {
    RAS1_LINE(RAS1_ERROR, "Error, input buffer pointer is NULL");
    return nullptr;
  }
  struct tm t {};
  // Years above 9999 are refused for the same buffer reason as in YGT_asctime. On any failure, out
  // is left unchanged.
  if (!when || !localtime_r(when, &t) || t.tm_year > 8099) {
    RAS1_LINE(RAS1_ERROR, "Error returned from C-lib ctime routine");
    return nullptr;
  }
  char text[32];
  // asctime_r writes 25 characters plus the terminator, which fits the 32-byte local before the
  // copy to out.
  asctime_r(&t, text);
  memcpy(out, text, strlen(text) + 1);
  return out;
}

int AGF_CheckForFeatureBit(const char* affinity, const char* feature) {
  RAS1_ENTRY("AGF_CheckForFeatureBit");
  RAS1_LINE(RAS1_STATE, "Affinity string is <%s>", affinity);
  RAS1_LINE(RAS1_STATE, "Feature string is <%s>", feature);
  // Only one character is checked: the first non-'0' character of feature, or its last if all are
  // '0', against affinity's character at the same position. For feature 00Z0, 'Z' = 35 sits at
  // index 2; affinity 00#0 has '#' = 63 there, and 63 & 35 = 35, so the result is 1. Affinity 00Y0
  // gives 34 & 35 = 34, so 0. An all-zero feature is always met, and an empty one never.
  size_t length = strlen(feature);
  if (length == 0) return 0;
  size_t i = strspn(feature, "0");
  if (i == length) i = length - 1;
  int f = FeatureValue(feature[i]);
  int a = i < strlen(affinity) ? FeatureValue(affinity[i]) : 0;
  return (a & f) == f ? 1 : 0;
}

char* AGF_NextTokenFromOption(char* token, char* text, const char* delimiters) {
  RAS1_ENTRY("AGF_NextTokenFromOption");
  // ')' always stops a token and ends the scan, whatever the delimiters.
  std::string stop(delimiters, strnlen(delimiters, kMaxOptionDelimiters));
  stop += ')';
  bool taken = false;
  char* p = text;
  while (*p && *p != ')') {
    if (stop.find(*p) != std::string::npos) {
      ++p;
      continue;
    }
    // After one token, the next non-delimiter is where the following call starts: "a,b)" yields
    // "a" and returns a pointer to "b)".
    if (taken) return p;
    size_t n = strcspn(p, stop.c_str());
    memcpy(token, p, n);
    token[n] = '\0';
    taken = true;
    p += n;
  }
  // Reaching the terminator instead of ')' is traced. Either way, no further token is returned.
  if (*p != ')') RAS1_LINE(RAS1_ERROR, "Invalid option string, no closing parenthesis found.");
  return nullptr;
}

char* AGF_NextToken(char* token, const char* text, const char* delimiters) {
  // The token is everything before the first delimiter, and it may be empty.
  size_t n = strcspn(text, delimiters);
  memcpy(token, text, n);
  token[n] = '\0';
  // null means text had no delimiter. Otherwise the whole run of delimiters is skipped, and the
  // rest, possibly empty, is returned.
  if (text[n] == '\0') return nullptr;
  const char* rest = text + n;
  rest += strspn(rest, delimiters);
  return const_cast<char*>(rest);
}

const char* AGF_SplitAtString(char* head, const char* text, const char* separator) {
  // An empty separator counts as not found, so head gets all of text.
  const char* at = *separator ? strstr(text, separator) : nullptr;
  size_t n = at ? static_cast<size_t>(at - text) : strlen(text);
  memcpy(head, text, n);
  head[n] = '\0';
  return at ? at + strlen(separator) : nullptr;
}

int YGT_SetTimeProbeData(char* record, int utc) {
  RAS1_ENTRY("YGT_SetTimeProbeData");
  time_t now = BSS1_GetTime(nullptr);
  struct tm t {};
  // utc picks UTC over local time for every field of the record.
  if (utc) gmtime_r(&now, &t);
  else localtime_r(&now, &t);
  char field[32];
  char* r = record;
  auto put = [&](int at, const char* text, size_t n) { memcpy(r + at, text, n); };
  auto number = [&](int at, const char* format, int value, size_t n) {
    snprintf(field, sizeof field, format, value);
    put(at, field, n);
  };
  number(0, "%02d", t.tm_sec, 2);
  number(2, "%02d", t.tm_min, 2);
  number(4, "%02d", t.tm_hour, 2);
  number(6, "%02d", t.tm_mday, 2);
  number(8, "%02d", t.tm_mon + 1, 2);
  number(10, "%02d", t.tm_year % 100, 2);
  number(12, "%02d", t.tm_wday + 1, 2);
  number(14, "%03d", t.tm_yday, 3);
  put(17, t.tm_isdst > 0 ? "1" : "0", 1);
  // The % 7 and % 12 keep the name lookups within the tables.
  put(18, kDayNames[t.tm_wday % 7], 3);
  put(21, kMonthNames[t.tm_mon % 12], 3);
  char text[32] = {};
  // asctime_r's first 24 characters go in without its newline. A failed call leaves 24 blanks
  // instead.
  if (!asctime_r(&t, text)) memset(text, ' ', 24);
  put(kProbeAsctime, text, 24);
  memset(r + kProbeZeros, 0, 4);
  char stamp[YGT_TIMESTAMP_LENGTH + 1];
  Stamp(t, 0, stamp);
  put(kProbeStamp, stamp, YGT_TIMESTAMP_LENGTH);
  memset(r + kProbeBlanks, ' ', kProbeBlankCount);
  // The date and time fields are the stamp without its century digit and milliseconds:
  // 1050917114521000 gives 050917 and 114521.
  put(kProbeDate, stamp + 1, 6);
  put(kProbeTime, stamp + 7, 6);
  RAS1_LINE(RAS1_STATE, "Timestamp = %s", stamp);
  return 0;
}
