// Substring search in code-page strings with a shift state each.
#include "nls/text/internal/tctext.h"
#include "runtime/yrs/ras1.h"

// Finds a substring in code-page text where each string starts in a given shift state, and reports
// through resultState the state at the match or where the scan stopped. Code pages without shift
// bytes go straight to TCStrstr. Under the width option both lengths count characters and
// TCStrcollEx is tried at each character. Otherwise the substring's leading shift byte sets its
// state and its whole-character byte length m is measured. The text is then scanned one character
// at a time, with state tracked across shift bytes, using either an m-byte compare or TCStrcollEx
// for case folding.
RAS1_UNIT("tcstrstx");

using namespace tctext;

namespace {

constexpr uint32_t kCaseBits = 0x80000040u;
constexpr uint32_t kAllWidth = 0x80000041u;

}  // namespace

extern "C" {

char* TCStrstrEx(TCLocale* locale, const char* text, TCState a, int t, const char* sub, TCState b, int s,
                 TCState* resultState, int options) {
  RAS1_ENTRY("TCStrstrEx");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return nullptr;
  }
  const TCObject* cp = loc->codePage;
  if (!TCCpShift(cp)) {
    char* r = TCStrstr(loc, text, t, sub, s, options);
    RAS1_EXIT(reinterpret_cast<uintptr_t>(r));
    return r;
  }
  const auto* tx = reinterpret_cast<const uint8_t*>(text);
  const auto* sb = reinterpret_cast<const uint8_t*>(sub);
  // Any nonzero state means shifted. Keeping the states as 0 or 1 matches the values set from the
  // TCCpSO compares below.
  a = a ? 1 : 0;
  b = b ? 1 : 0;
  uint32_t o = uint32_t(options);
  const bool chars = o & kCharCount;
  o &= ~uint32_t(kCharCount);
  const bool width = (o & kAllWidth) == kAllWidth;
  if (chars && width) {
    if (t < 0) t = TCNumCharsEx(loc, text, a, -1, 0);
    if (s < 0) s = TCNumCharsEx(loc, sub, b, -1, 0);
  } else if (chars) {
    t = t < 1 ? Strlen(text) : TCCharsToBytes(cp, tx, a, t);
    s = s < 1 ? Strlen(sub) : TCCharsToBytes(cp, sb, b, s);
  } else if (width) {
    t = TCNumCharsEx(loc, text, a, t, 0);
    s = TCNumCharsEx(loc, sub, b, s, 0);
  } else {
    if (t < 0) t = Strlen(text);
    if (s < 0) s = Strlen(sub);
  }
  char* result = nullptr;
  int state = a;
  if (s == 0) {
    result = const_cast<char*>(text);
  } else if (width) {
    RAS1_LINE(RAS1_DETAIL, "len1 = %d, len2 = %d", t, s);
    // t and s count characters; shift bytes are passed over uncounted.
    for (int p = 0, passed = 0; passed <= t - s;) {
      while (IsShift(cp, tx[p])) state = tx[p++] == TCCpSO(cp);
      if (TCStrcollEx(loc, text + p, state, s, sub, b, s, int(o | kCharCount)) == 0) {
        result = const_cast<char*>(text + p);
        break;
      }
      // Width gives the byte size of one character in the current state, so each pass advances one
      // character and counts it in passed.
      p += Width(cp, state);
      ++passed;
    }
  } else {
    if (IsShift(cp, sb[0])) {
      b = sb[0] == TCCpSO(cp);
      ++sb;
      --s;
    }
    // The substring's whole characters, inner shift bytes included, a closing one not.
    int m = 0;
    for (int st = b, q = 0; q < s;) {
      if (IsShift(cp, sb[q])) {
        st = sb[q++] == TCCpSO(cp);
        continue;
      }
      // A cut trailing character is left out of m and so is not required to match.
      if (q + Width(cp, st) > s) break;
      q += Width(cp, st);
      m = q;
    }
    // A substring made only of shift bytes has m of 0 and matches at the start of text.
    if (m == 0) {
      result = const_cast<char*>(text);
    } else {
      const char* subStart = reinterpret_cast<const char*>(sb);
      for (int p = 0; p <= t - m;) {
        if (IsShift(cp, tx[p])) {
          state = tx[p++] == TCCpSO(cp);
          continue;
        }
        const bool match = (o & kCaseBits) == kCaseBits
                               ? TCStrcollEx(loc, text + p, state, s, subStart, b, s, int(o)) == 0
                               : std::memcmp(tx + p, sb, size_t(m)) == 0;
        if (match) {
          result = const_cast<char*>(text + p);
          break;
        }
        p += Width(cp, state);
      }
    }
  }
  // Without a match, state is the one reached where the scan stopped.
  if (resultState) *resultState = state;
  loc->lastError = 0;
  RAS1_EXIT(reinterpret_cast<uintptr_t>(result));
  return result;
}

}  // extern "C"
