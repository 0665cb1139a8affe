// Substring search in code-page strings: exact at character boundaries, or by the collation
// compare under the ignore-case or ignore-width option.
#include "nls/text/internal/tctext.h"
#include "runtime/yrs/ras1.h"

// Finds the first occurrence of a substring in a code-page string and returns a pointer into text,
// or null. TCStrstr turns the lengths into bytes, or into characters for folded searches in
// multi-byte code pages. Search then picks a path. In single-byte code pages it compares at every
// offset. With no options it byte-compares at character boundaries. Otherwise it filters each
// character by its fold against the substring's first folded character before a full TCStrcoll.
// Each search clears lastError, and unknown option bits set TCE_BADARG.
RAS1_UNIT("tcstrstr");

using namespace tctext;

namespace {

constexpr uint32_t kAccepted = 0x80000041u;
constexpr uint32_t kCaseBits = 0x80000040u;
constexpr uint32_t kAllWidth = 0x80000041u;
constexpr int kUpperCase = int(0x80000025u);

const uint8_t* U8(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// The fold the candidates are filtered by: the narrow form or the upper case of one character.
int FoldChar(TCLocale* loc, const uint8_t* c, int w, bool width, uint8_t* out) {
  // Returns the byte count written to out. In width mode a character with no narrow form is copied
  // unchanged.
  const TCObject* cp = loc->codePage;
  if (width) {
    const uint32_t narrow = TCNarrowPacked(cp, TCPackChar(cp, c));
    if (narrow) return TCUnpackChar(out, narrow);
    std::memcpy(out, c, size_t(w));
    return w;
  }
  return TCMapString(loc, reinterpret_cast<char*>(out), 8, reinterpret_cast<const char*>(c), w, kUpperCase);
}

char* Search(TCLocale* loc, const char* text, int t, const char* sub, int s, uint32_t o) {
  const TCObject* cp = loc->codePage;
  const uint8_t* tx = U8(text);
  const uint8_t* sb = U8(sub);
  // An empty substring matches at the start, even in empty text.
  if (s == 0) return const_cast<char*>(text);
  if (t - s < 0) return nullptr;
  if (TCCpMaxWidth(cp) == 1) {
    for (int p = 0; p <= t - s; ++p) {
      const bool match = (o & kCaseBits) == kCaseBits ? TCStrcmp(loc, text + p, s, sub, s, int(kCaseBits)) == 0
                                                      : std::memcmp(tx + p, sb, size_t(s)) == 0;
      if (match) return const_cast<char*>(text + p);
    }
    return nullptr;
  }
  if (o == 0) {
    // WholeBytes trims the substring to whole characters, so a cut last character is not required
    // to match.
    s = WholeBytes(cp, sb, s);
    // Stepping by Len keeps every candidate at a character start, so no match begins on a second
    // byte.
    for (int p = 0; p <= t - s; p += Len(cp, tx[p]))
      if (std::memcmp(tx + p, sb, size_t(s)) == 0) return const_cast<char*>(text + p);
    return nullptr;
  }
  // t and s count characters here.
  const bool width = (o & kAllWidth) == kAllWidth;
  uint8_t first[8];
  const int nf = FoldChar(loc, sb, Len(cp, sb[0]), width, first);
  const uint8_t* p = tx;
  for (int i = 0; i <= t - s; ++i) {
    const int w = Len(cp, *p);
    uint8_t f[8];
    const int n = FoldChar(loc, p, w, width, f);
    // The fold check is only a cheap filter. TCStrcoll with kCharCount decides by comparing s
    // characters from p against the substring.
    if (n == nf && std::memcmp(f, first, size_t(n)) == 0 &&
        TCStrcoll(loc, reinterpret_cast<const char*>(p), s, sub, s, int(o | kCharCount)) == 0)
      return reinterpret_cast<char*>(const_cast<uint8_t*>(p));
    p += w;
  }
  return nullptr;
}

}  // namespace

extern "C" {

char* TCStrstr(TCLocale* locale, const char* text, int t, const char* sub, int s, int options) {
  RAS1_ENTRY("TCStrstr");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return nullptr;
  }
  const TCObject* cp = loc->codePage;
  uint32_t o = uint32_t(options);
  const bool chars = o & kCharCount;
  o &= ~uint32_t(kCharCount);
  if (o & ~kAccepted) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return nullptr;
  }
  // Only this case counts characters, because Search's folded path walks t and s as characters.
  if (o != 0 && TCCpMaxWidth(cp) > 1) {
    auto count = [&](const char* x, int n) {
      if (chars) return n < 0 ? TCNumChars(loc, x, -1) : n;
      return TCNumChars(loc, x, n);
    };
    t = count(text, t);
    s = count(sub, s);
  } else if (chars) {
    // A character count below 1 means the whole NUL-terminated string. Otherwise it is converted
    // to bytes from state 0.
    t = t < 1 ? Strlen(text) : TCCharsToBytes(cp, U8(text), 0, t);
    s = s < 1 ? Strlen(sub) : TCCharsToBytes(cp, U8(sub), 0, s);
  } else {
    if (t < 0) t = Strlen(text);
    if (s < 0) s = Strlen(sub);
  }
  char* result = Search(loc, text, t, sub, s, o);
  loc->lastError = 0;
  RAS1_EXIT(reinterpret_cast<uintptr_t>(result));
  return result;
}

}  // extern "C"
