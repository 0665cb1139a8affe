// Collation compare of code-page strings, plain and with a shift state each.
#include "nls/collate/internal/tccoll.h"
#include "nls/collate/internal/tcstrcmp.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcstrcol");

using namespace tctext;

namespace {

// Width bits that TCStrcollEx keeps for TCStrcmpEx only when every one of them is set in the
// options.
constexpr uint32_t kAllWidth = 0x80000041u;
// Option bit that makes blank stripping width-insensitive, so full-width blanks go too.
constexpr int kFullWidthBlanks = 0x1;

// Characters of a string that starts single-byte (the length table gives their widths).
struct PlainSource {
  const TCObject* cp;
  const uint8_t* p;
  // Bytes still unread; a character wider than this ends the source.
  int left;
  bool Left() const { return left > 0; }
  // Decodes the next character to UCS-2, with its width from the code page's length table.
  bool Read(char16_t* c) {
    if (left <= 0) return false;
    const int w = Len(cp, *p);
    if (w > left) {
      left = 0;  // a character cut short is not read
      return false;
    }
    *c = Decode(cp, p, w);
    p += w;
    left -= w;
    return true;
  }
};

// Characters of a string in a shift-state code page: shift bytes switch the width.
struct ShiftSource {
  const TCObject* cp;
  const uint8_t* p;
  int left;
  // 0 for single-byte and 1 for double-byte; it is set by shift bytes and starts from the caller's
  // state.
  int state;
  bool Left() const { return left > 0; }
  bool Read(char16_t* c) {
    // Any run of shift bytes is consumed before a character; only the last one sets the state.
    while (left > 0 && IsShift(cp, *p)) {
      state = *p++ == TCCpSO(cp);
      --left;
    }
    if (left <= 0) return false;
    const int w = Width(cp, state);
    if (w > left) {
      left = 0;
      return false;
    }
    *c = state ? TCMbcharToUcs2(cp, p) : TCCpToUcs(cp, *p);
    p += w;
    left -= w;
    return true;
  }
};

using PlainReader = tccoll::Reader<PlainSource>;
using ShiftReader = tccoll::Reader<ShiftSource>;

// The next collation element or elements (0, 1 or 2) of a code-page string.
int TCCollNextElement(PlainReader* r, TCCollElement* first, TCCollElement* second, unsigned* mask) {
  // Wrappers give tccoll::Incremental one function pointer per reader type.
  return r->Next(first, second, mask);
}
// The same in a shift-state code page, shift bytes switching the width.
int TCCollNextElementEx(ShiftReader* r, TCCollElement* first, TCCollElement* second, unsigned* mask) {
  return r->Next(first, second, mask);
}

// Trailing blanks off both strings through a scratch copy; without memory they stay.
template <typename Truncate>
void StripBlanks(const char* s1, int* len1, const char* s2, int* len2, int options, Truncate truncate) {
  tccmp::StripBlanks(s1, len1, s2, len2, (options & kFullWidthBlanks) ? tccmp::kIgnoreWidth : tccmp::kBinary,
                     truncate);
}

// TCStrcollEx in a shift-state code page with a sort object, trailing blanks already removed.
int CollateShifted(TCLocale* loc, const uint8_t* a, int state1, int len1, const uint8_t* b, int state2, int len2,
                   int options) {
  const TCObject* cp = loc->codePage;
  int result = 0;
  // With no options, Forward may decide without any allocation; it returns true when it has a
  // result.
  if (options == 0 &&
      tccoll::Forward(loc->sort, ShiftSource{cp, a, len1, state1}, ShiftSource{cp, b, len2, state2}, 0, &result))
    return result;
  // Work area sized from both lengths. If it fails, lastError is TCE_NOMEM and the result stays 0.
  tccoll::Area area(len1, len2);
  if (!area.ok()) {
    loc->lastError = TCE_NOMEM;
  } else if (options == 0) {
    ShiftReader r1(loc->sort, {cp, a, len1, state1}), r2(loc->sort, {cp, b, len2, state2});
    // Element streams of both strings are compared incrementally, using the area's runs.
    result = tccoll::Incremental(&r1, &r2, TCCollNextElementEx, area.Runs(0), area.Runs(1));
  } else {
    // With options, both sort keys are built through TCStrxfrmEx and compared, k choosing the
    // second string.
    result = tccoll::KeyCompare(&area, [&](int k, uint8_t* key, int size) {
      return TCStrxfrmEx(loc, reinterpret_cast<char*>(key), size, reinterpret_cast<const char*>(k ? b : a),
                         k ? state2 : state1, k ? len2 : len1, options);
    });
  }
  return result;
}

}  // namespace

extern "C" {

int TCStrcoll(TCLocale* locale, const char* s1, int len1, const char* s2, int len2, int options) {
  RAS1_ENTRY("TCStrcoll");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return 0;
  }
  const TCObject* cp = loc->codePage;
  const auto* a = reinterpret_cast<const uint8_t*>(s1);
  const auto* b = reinterpret_cast<const uint8_t*>(s2);
  // The bit is cleared so that later options == 0 tests see only the remaining options.
  if (options & kCharCount) {
    if (len1 > 0) len1 = TCCharsToBytes(cp, a, 0, len1);
    if (len2 > 0) len2 = TCCharsToBytes(cp, b, 0, len2);
    options &= ~kCharCount;
  }
  // Without a sort object this falls back to code order with the same options.
  if (!loc->sort) {
    const int r = TCStrcmp(loc, s1, len1, s2, len2, options);
    RAS1_EXIT(r);
    return r;
  }
  // -1 marks a terminated string.
  if (len1 == -1) len1 = Strlen(s1);
  if (len2 == -1) len2 = Strlen(s2);
  if (uint32_t(options) & tccoll::kTrailingBlanks) {
    StripBlanks(s1, &len1, s2, &len2, options,
                [&](int, char* s, int length, int opts) { return TCTruncateString(loc, s, length, opts); });
    // Cleared once applied, so a blanks-only call still takes the option-free fast paths.
    options = int(uint32_t(options) & ~tccoll::kTrailingBlanks);
  }
  int result = 0;
  if (options == 0) {
    // Single-byte characters: a prefix both strings share can be left out, and the quick
    // table may decide alone.
    int skip = 0;
    if (TCCpMaxWidth(cp) == 1) {
      auto ucs = [cp](uint8_t c) { return TCCpToUcs(cp, c); };
      // Bytes both strings share that CommonPrefix allows to skip. The count goes to Quick and
      // Forward with the shortened strings.
      skip = tccoll::CommonPrefix(loc->sort, a, len1, b, len2, ucs);
      // The quick table may settle the compare alone; false means it could not.
      if (loc->sort->quick &&
          tccoll::Quick(loc->sort->quick, a + skip, len1 - skip, b + skip, len2 - skip, uint16_t(skip), ucs, &result)) {
        RAS1_EXIT(result);
        return result;
      }
    }
    if (tccoll::Forward(loc->sort, PlainSource{cp, a + skip, len1 - skip}, PlainSource{cp, b + skip, len2 - skip},
                        uint16_t(skip), &result)) {
      RAS1_EXIT(result);
      return result;
    }
  }
  // Neither fast path decided, so an area is needed.
  tccoll::Area area(len1, len2);
  if (!area.ok()) {
    // Compares with options here return 0 with TCE_NOMEM, as the memory test expects.
    loc->lastError = TCE_NOMEM;
  } else if (options == 0) {
    // Readers start at the full strings, not after the skipped prefix.
    PlainReader r1(loc->sort, {cp, a, len1}), r2(loc->sort, {cp, b, len2});
    result = tccoll::Incremental(&r1, &r2, TCCollNextElement, area.Runs(0), area.Runs(1));
  } else {
    result = tccoll::KeyCompare(&area, [&](int k, uint8_t* key, int size) {
      return TCStrxfrm(loc, reinterpret_cast<char*>(key), size, k ? s2 : s1, k ? len2 : len1, options);
    });
  }
  RAS1_EXIT(result);
  return result;
}

int TCStrcollEx(TCLocale* locale, const char* s1, TCState state1, int len1, const char* s2, TCState state2, int len2,
                int options) {
  RAS1_ENTRY("TCStrcollEx");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return 0;
  }
  const TCObject* cp = loc->codePage;
  const auto* a = reinterpret_cast<const uint8_t*>(s1);
  const auto* b = reinterpret_cast<const uint8_t*>(s2);
  // Any nonzero state counts as double-byte.
  state1 = state1 ? 1 : 0;
  state2 = state2 ? 1 : 0;
  if (options & kCharCount) {
    if (len1 > 0) len1 = TCCharsToBytes(cp, a, state1, len1);
    if (len2 > 0) len2 = TCCharsToBytes(cp, b, state2, len2);
    options &= ~kCharCount;
  }
  int result;
  // Without shift states this is the plain collation compare, with the states dropped.
  if (!TCCpShift(cp)) {
    result = TCStrcoll(loc, s1, len1, s2, len2, options);
  } else if (!loc->sort) {
    // Only a fixed set of option bits reaches TCStrcmpEx; the width bits are kept only when all of
    // kAllWidth is set.
    const uint32_t keep = (uint32_t(options) & kAllWidth) == kAllWidth ? 0x80200041u : 0x80200040u;
    result = TCStrcmpEx(loc, s1, state1, len1, s2, state2, len2, int(uint32_t(options) & keep));
  } else {
    if (len1 == -1) len1 = Strlen(s1);
    if (len2 == -1) len2 = Strlen(s2);
    if (uint32_t(options) & tccoll::kTrailingBlanks) {
      StripBlanks(s1, &len1, s2, &len2, options, [&](int k, char* s, int length, int opts) {
        return TCTruncateStringEx(loc, s, k ? state2 : state1, length, opts);
      });
      options = int(uint32_t(options) & ~tccoll::kTrailingBlanks);
    }
    // Blanks are already stripped and lengths resolved here; CollateShifted picks Forward, the
    // incremental compare or sort keys.
    result = CollateShifted(loc, a, state1, len1, b, state2, len2, options);
  }
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
