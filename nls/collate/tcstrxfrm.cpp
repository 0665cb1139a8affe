// Sort keys of code-page strings, plain and with a shift state.
#include "nls/collate/internal/tcxfrm.h"

using namespace tctext;
using tcxfrm::Char;
using tcxfrm::Mode;

namespace {

const uint8_t* U8(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// Values below 256 are single bytes converted through the byte table, and larger ones are packed
// multi-byte codes.
char16_t PackedToUcs(const TCObject* cp, uint32_t v) { return v < 256 ? TCCpToUcs(cp, uint8_t(v)) : TCPackedToUcs2(cp, v); }

// Upper-cases one byte through the code page's UPPER table, then converts the result to UCS-2.
char16_t UpperSingle(const TCObject* cp, uint8_t b) { return TCCpToUcs(cp, TCCp(cp)[tccp::UPPER + b]); }

// Steps shared by both forms once the length is known: the fallback copy, the fold, and the
// key or the folded text written back (with shift bytes when `shifted`).
template <typename Next>
int Transform(TCLocale* loc, uint8_t* out, int size, const uint8_t* s, int len, Mode mode, bool optionsGiven,
              bool shifted, Next next) {
  // An empty string gets the key from EmptyKey whatever the mode.
  if (len == 0) return tcxfrm::EmptyKey(out, size);
  const TCObject* cp = loc->codePage;
  // Without a sort object or options the key is the text itself. The full length is returned even
  // when it exceeds size, with nothing copied then.
  if (!loc->sort && !optionsGiven) {
    if (len <= size) std::memcpy(out, s, size_t(len));
    return len;
  }
  // 4 bytes per input byte gives room for 2 * len UCS-2 units.
  auto* work = static_cast<char16_t*>(TCMemAlloc(4 * size_t(len)));
  if (!work) {
    loc->lastError = TCE_NOMEM;
    return -1;
  }
  // Fold pulls characters through next until it returns false and returns the count of units
  // written to work.
  const int k = tcxfrm::Fold(loc, mode, next, work);
  int result = 0;
  if (loc->sort) {
    result = TCBuildSortKey(loc, out, size, work, k);
    if (result < 0) loc->lastError = TCE_NOMEM;
  } else {
    // Whole characters while they fit; a shift byte goes with the character it precedes.
    bool full = false;
    int state = 0;
    for (int i = 0; i < k; ++i) {
      uint8_t b[8];
      int n = Encode(cp, work[i], b + 1), at = 1;
      // A shift byte goes before a character whose width differs from the state. For example,
      // state 0 followed by a 2-byte character gives SO plus two bytes, so n becomes 3.
      if (shifted && (n > 1) != (state == 1)) {
        state = n > 1;
        b[0] = state ? TCCpSO(cp) : TCCpSI(cp);
        at = 0;
        ++n;
      }
      // Once one character does not fit, no later one is written, but result keeps counting so the
      // caller learns the needed size.
      if (!full && result + n <= size) std::memcpy(out + result, b + at, size_t(n));
      else full = true;
      result += n;
    }
  }
  TCMemFree(work);
  return result;
}

int Plain(TCLocale* loc, uint8_t* out, int size, const uint8_t* s, int len, Mode mode, bool optionsGiven) {
  const TCObject* cp = loc->codePage;
  const bool single = TCCpMaxWidth(cp) == 1;
  // Width folding is dropped in single-byte code pages, so they take the fast byte-table path.
  if (single && mode == tcxfrm::kWidth) mode = tcxfrm::kNone;
  int p = 0;
  if (single && mode == tcxfrm::kNone) {  // the common case, one table read per character
    auto code = [&](Char* c) {
      if (p >= len) return false;
      c->u = TCCpToUcs(cp, s[p++]);
      return true;
    };
    return Transform(loc, out, size, s, len, mode, optionsGiven, false, code);
  }
  auto next = [&](Char* c) {
    if (p >= len) return false;
    const int w = Len(cp, s[p]);
    // A cut last character ends the input and is left out of the key.
    if (p + w > len) return false;
    const uint8_t* at = s + p;
    c->u = Decode(cp, at, w);
    if (mode == tcxfrm::kCase) {
      if (w == 1) {
        c->f = UpperSingle(cp, *at);
      } else {
        uint8_t m[8] = {};
        TCMapChar(cp, at, m, tcxfrm::kUpperFold);
        c->f = Decode(cp, m, Len(cp, m[0]));
      }
    } else if (mode == tcxfrm::kWidth) {
      const uint32_t narrow = TCNarrowPacked(cp, TCPackChar(cp, at));
      // A character without a narrow form keeps its own code as n.
      c->n = narrow ? PackedToUcs(cp, narrow) : c->u;
    }
    p += w;
    return true;
  };
  return Transform(loc, out, size, s, len, mode, optionsGiven, false, next);
}

}  // namespace

extern "C" {

int TCStrxfrm(TCLocale* locale, char* output, int outputSize, const char* text, int length, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  const uint8_t* s = U8(text);
  // A character count becomes bytes from state 0 before the options are parsed. Zero and negative
  // lengths are left as given.
  if ((options & kCharCount) && length > 0) length = TCCharsToBytes(loc->codePage, s, 0, length);
  Mode mode;
  if (!tcxfrm::ParseMode(uint32_t(options), &mode)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if (length == -1) length = Strlen(text);
  // Any mode other than kNone sets optionsGiven, which makes Transform fold even without a sort
  // object.
  return Plain(loc, reinterpret_cast<uint8_t*>(output), outputSize, s, length, mode, mode != tcxfrm::kNone);
}

int TCStrxfrmEx(TCLocale* locale, char* output, int outputSize, const char* text, TCState state, int length,
                int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  const TCObject* cp = loc->codePage;
  // Code pages without shift bytes use the plain form, and the state is not passed on.
  if (!TCCpShift(cp)) return TCStrxfrm(loc, output, outputSize, text, length, options);
  const uint8_t* s = U8(text);
  state = state ? 1 : 0;
  if ((options & kCharCount) && length > 0) length = TCCharsToBytes(cp, s, state, length);
  Mode mode;
  if (!tcxfrm::ParseMode(uint32_t(options), &mode)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if (length == -1) length = Strlen(text);
  const bool optionsGiven = mode != tcxfrm::kNone;
  // Width is dropped only after optionsGiven is taken, so the width option still forces the
  // folding path.
  if (mode == tcxfrm::kWidth) mode = tcxfrm::kNone;
  int p = 0;
  auto next = [&](Char* c) {
    while (p < length && IsShift(cp, s[p])) state = s[p++] == TCCpSO(cp);
    if (p >= length) return false;
    const int w = Width(cp, state);
    if (p + w > length) return false;
    const uint8_t* at = s + p;
    c->u = state ? TCMbcharToUcs2(cp, at) : TCCpToUcs(cp, *at);
    if (mode == tcxfrm::kCase) {
      if (state) {
        uint8_t m[8] = {};
        TCMapShiftedChar(cp, at, m, tcxfrm::kUpperFold);
        c->f = TCMbcharToUcs2(cp, m);
      } else {
        c->f = UpperSingle(cp, *at);
      }
    }
    p += w;
    return true;
  };
  return Transform(loc, reinterpret_cast<uint8_t*>(output), outputSize, s, length, mode, optionsGiven, true, next);
}

}  // extern "C"
