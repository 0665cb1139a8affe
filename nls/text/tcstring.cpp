// Basic string functions: concatenate, search for a character and copy, never splitting a
// character of the locale's code page.
#include <algorithm>

#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

// Option value that, after kCharCount is cleared, must be either zero or exactly this; it makes
// the search functions return the last match instead of the first, and any other bit fails with
// TCE_BADARG.
constexpr uint32_t kLastOccurrence = 0x80000020u;

// Views the bytes as unsigned so code-page lookups get 0 to 255 rather than negative values for
// high bytes.
inline const uint8_t* U(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
// True when the locale's code page uses shift bytes; without it each Ex function hands its
// arguments to the plain form.
inline bool Shifted(const TCLocale* loc) { return (loc->flags & TCLF_SHIFT) != 0; }

// Counts units before the first zero, for any unit type; the string must be terminated.
template <typename T>
int Ulen(const T* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

extern "C" {

int TCStrcat(TCLocale* locale, char* dest, const char* src, int count, int options) {
  TCLocale* loc = TCResolve(locale);
  // Only kCharCount and kTerminate may be set; anything else returns -1 with TCE_BADARG before
  // dest is touched.
  if (options & ~(kCharCount | kTerminate)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  const TCObject* cp = loc->codePage;
  const bool chars = options & kCharCount;
  // With kCharCount a positive count is in characters of src and becomes bytes here; zero and
  // negative counts keep their special meanings below.
  if (chars && count >= 1) count = TCCharsToBytes(cp, U(src), 0, count);
  int len1 = Strlen(dest);
  loc->lastError = 0;
  // A zero count appends nothing and returns the size dest needs with its NUL, in bytes or
  // characters; dest "ab" gives 3.
  if (count == 0) return chars ? TCNumChars(loc, dest, len1 + 1) : len1 + 1;
  bool terminate = options & kTerminate;
  int copy;
  // A negative count appends all of src and always terminates, even without kTerminate.
  if (count < 0) {
    copy = Strlen(src);
    terminate = true;
  } else {
    // WholeBytes trims count so no multi-byte character is cut; two MS932 double-byte characters
    // with count 3 copy 2 bytes.
    copy = WholeBytes(cp, U(src), count);
  }
  std::memmove(dest + len1, src, size_t(copy));
  int total = len1 + copy;
  // The result is the new length of dest, counting the NUL when one is written, and turned into
  // characters under kCharCount.
  if (terminate) dest[total++] = 0;
  if (chars) total = TCNumChars(loc, dest, total);
  loc->lastError = 0;
  return total;
}

int TCStrcatEx(TCLocale* locale, char* dest, TCState destState, const char* src, TCState srcState, int count,
               int options) {
  TCLocale* loc = TCResolve(locale);
  if (!Shifted(loc)) return TCStrcat(loc, dest, src, count, options);
  if (options & ~(kCharCount | kTerminate)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  const TCObject* cp = loc->codePage;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  const bool chars = options & kCharCount;
  // Any nonzero state counts as double-byte (1); zero is single-byte.
  srcState = srcState ? 1 : 0;
  if (chars && count >= 1) count = TCCharsToBytes(cp, U(src), srcState, count);
  int len1 = Strlen(dest);
  loc->lastError = 0;
  if (count == 0) return chars ? TCNumCharsEx(loc, dest, destState, len1, 0) : len1 + 1;
  int destEnd = 0;
  // A trailing shift-in on dest is overwritten so the appended text can continue the double-byte
  // run; destEnd records that dest ended shifted out.
  if (len1 > 0 && uint8_t(dest[len1 - 1]) == si) {
    --len1;
    destEnd = 1;
  }
  bool terminate = options & kTerminate;
  int copy, endState;
  if (count < 0) {
    copy = Strlen(src);
    terminate = true;
    endState = 0;
  } else {
    // ShiftWalk covers at most count bytes of whole characters and reports the state it ends in.
    Walk w = ShiftWalk(cp, U(src), srcState, count);
    copy = w.bytes;
    endState = w.state;
  }
  const char* s = src;
  // A leading shift byte in src only sets src's start state; it is not copied, because the join
  // writes its own shift byte when one is needed.
  if (copy > 0 && IsShift(cp, uint8_t(*s))) {
    srcState = uint8_t(*s) == so;
    ++s;
    --copy;
  }
  int pos = len1;
  // A shift byte is written only when dest's end state and src's start state differ; dest "a SO k1
  // SI" plus "SO k2 SI" loses the inner SI and SO, giving "a SO k1 k2 SI" and a result of 8.
  if (destEnd != srcState) dest[pos++] = char(srcState ? so : si);
  std::memmove(dest + pos, s, size_t(copy));
  pos += copy;
  // A shift byte copied last from src is taken back and only its effect kept in endState, so at
  // most one closing shift-in is written.
  if (pos > 0 && IsShift(cp, uint8_t(dest[pos - 1]))) {
    endState = uint8_t(dest[pos - 1]) == si;
    --pos;
  }
  if (terminate) {
    // A terminated result in double-byte state gets a shift-in before the NUL, so the string ends
    // in single-byte state.
    if (endState) dest[pos++] = char(si);
    dest[pos++] = 0;
  }
  loc->lastError = 0;
  return chars ? TCNumCharsEx(loc, dest, destState, pos, 0) : pos;
}

int TCStrcatU(TCLocale* locale, char16_t* dest, const char16_t* src, int count, int options) {
  TCLocale* loc = TCResolve(locale);
  // kCharCount is ignored because each unit is a character; the rest must be zero or exactly
  // kTerminate.
  int rest = options & ~kCharCount;
  if (rest != 0 && rest != kTerminate) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  int len1 = Ulen(dest);
  // A zero count returns the units dest needs, NUL included.
  if (count == 0) return len1 + 1;
  bool terminate = rest == kTerminate;
  if (count < 0) {
    count = Ulen(src);
    terminate = true;
  }
  // A nonnegative count copies exactly that many units, zeros included, without stopping at a NUL
  // in src.
  std::memmove(dest + len1, src, size_t(count) * sizeof(char16_t));
  int total = len1 + count;
  if (terminate) dest[total++] = 0;
  return total;
}

char* TCStrchr(TCLocale* locale, const char* str, int count, const char* chr, int options) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  // A positive character count becomes bytes, and the flag is cleared so only 0 or kLastOccurrence
  // may remain.
  if (options & kCharCount) {
    if (count > 0) count = TCCharsToBytes(cp, U(str), 0, count);
    options &= ~kCharCount;
  }
  if (uint32_t(options) != 0 && uint32_t(options) != kLastOccurrence) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  // A negative count searches through the terminating NUL, so a chr whose first byte is zero finds
  // the terminator.
  if (count < 0) count = Strlen(str) + 1;
  if (count == 0) return nullptr;
  const bool last = uint32_t(options) == kLastOccurrence;
  // In single-byte code pages the search is a plain byte search: memrchr for the last match,
  // memchr for the first.
  if (TCCpMaxWidth(cp) == 1) {
    const void* hit = last ? memrchr(str, uint8_t(*chr), size_t(count)) : std::memchr(str, uint8_t(*chr), size_t(count));
    return static_cast<char*>(const_cast<void*>(hit));
  }
  // Only chr's first character is sought, its width taken from its lead byte.
  const int clen = Len(cp, uint8_t(*chr));
  const char* found = nullptr;
  // Stepping by character widths keeps every candidate on a character start, so a trail byte equal
  // to chr never matches; a character that runs past count ends the search.
  for (int p = 0; p < count;) {
    int n = Len(cp, uint8_t(str[p]));
    if (p + n > count) break;
    if (n == clen && std::memcmp(str + p, chr, size_t(n)) == 0) {
      found = str + p;
      // For the last match the scan continues and keeps overwriting found.
      if (!last) break;
    }
    p += n;
  }
  return const_cast<char*>(found);
}

char* TCStrchrEx(TCLocale* locale, const char* str, TCState strState, int count, const char* chr, TCState chrState,
                 TCState* foundState, int options) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  if (options & kCharCount) {
    if (count > 0) count = TCCharsToBytes(cp, U(str), strState, count);
    options &= ~kCharCount;
  }
  // The count is already in bytes and kCharCount cleared, so the plain search gets consistent
  // arguments.
  if (!Shifted(loc)) return TCStrchr(loc, str, count, chr, options);
  if (uint32_t(options) != 0 && uint32_t(options) != kLastOccurrence) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  if (count < 0) count = Strlen(str) + 1;
  if (count == 0) return nullptr;
  const bool last = uint32_t(options) == kLastOccurrence;
  // A leading shift byte on chr sets chr's state and is skipped; "SO k2" with chrState 0 matches
  // like k2 with chrState 1.
  if (IsShift(cp, uint8_t(*chr))) chrState = uint8_t(*chr++) == TCCpSO(cp);
  // The wanted width comes from chr's state, not its lead byte.
  const int clen = Width(cp, chrState ? 1 : 0);
  int state = strState ? 1 : 0;
  const char* found = nullptr;
  for (int p = 0; p < count;) {
    // Shift bytes in str only update the running state and never match.
    if (IsShift(cp, uint8_t(str[p]))) {
      state = uint8_t(str[p++]) == TCCpSO(cp);
      continue;
    }
    int n = Width(cp, state);
    if (p + n > count) break;
    if (n == clen && std::memcmp(str + p, chr, size_t(n)) == 0) {
      found = str + p;
      // foundState gets the state at the match; when searching for the last match it ends with the
      // state of the final one.
      if (foundState) *foundState = state;
      if (!last) break;
    }
    p += n;
  }
  return const_cast<char*>(found);
}

char16_t* TCStrchrU(TCLocale* locale, const char16_t* str, int count, char16_t ch, int options) {
  TCLocale* loc = TCResolve(locale);
  options &= ~kCharCount;
  if (uint32_t(options) != 0 && uint32_t(options) != kLastOccurrence) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  // A forward search with a negative count includes the terminator, so searching for 0 returns the
  // end.
  if (uint32_t(options) == 0) {
    if (count < 0) count = Ulen(str) + 1;
    for (int i = 0; i < count; ++i)
      if (str[i] == ch) return const_cast<char16_t*>(str + i);
    return nullptr;
  }
  // A backward search with a negative count stops short of the terminator, so searching for 0
  // there returns null.
  if (count < 0) count = Ulen(str);
  for (int i = count - 1; i >= 0; --i)
    if (str[i] == ch) return const_cast<char16_t*>(str + i);
  return nullptr;
}

int TCStrcpy(TCLocale* locale, char* dest, int destSize, const char* src, int count, int options) {
  TCLocale* loc = TCResolve(locale);
  if (options != 0 && options != kCharCount) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  // A zero count or a nonpositive destSize copies nothing and returns 0.
  if (count == 0 || destSize <= 0) return 0;
  const TCObject* cp = loc->codePage;
  const bool chars = options == kCharCount;
  int n;
  if (!chars) {
    // A negative byte count copies through src's NUL, capped at destSize.
    if (count < 0) count = Strlen(src) + 1;
    n = std::min(count, destSize);
  } else {
    // Only -1 means the whole string in characters; any other negative count copies nothing.
    if (count == -1) count = TCNumChars(loc, src, Strlen(src) + 1);
    n = count < 0 ? 0 : TCCharsToBytes(cp, U(src), 0, std::min(count, destSize));
  }
  // A cut trailing character is dropped and no NUL is added; MS932 with destSize 3 over two
  // double-byte characters copies 2 bytes.
  int copy = WholeBytes(cp, U(src), n);
  std::memmove(dest, src, size_t(copy));
  loc->lastError = 0;
  return chars ? TCNumChars(loc, dest, copy) : copy;
}

int TCStrcpyEx(TCLocale* locale, char* dest, TCState destState, int destSize, const char* src, TCState srcState,
               int count, int options) {
  TCLocale* loc = TCResolve(locale);
  if (options != 0 && options != kCharCount) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if (!Shifted(loc)) return TCStrcpy(loc, dest, destSize, src, count, options);
  loc->lastError = 0;
  if (count == 0 || destSize <= 0) return 0;
  const TCObject* cp = loc->codePage;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  const bool chars = options == kCharCount;
  srcState = srcState ? 1 : 0;
  destState = destState ? 1 : 0;
  int limit = 0;
  if (!chars) {
    if (count < 0) count = Strlen(src) + 1;
  } else {
    if (count == -1) count = TCNumCharsEx(loc, src, srcState, Strlen(src) + 1, 0);
    limit = count < 0 ? 0 : TCCharsToBytes(cp, U(src), srcState, std::min(count, destSize));
  }
  int prefix = 0;
  // When the states differ, either src already begins with the shift byte that switches it to
  // dest's state, which is then skipped, or one shift byte is written first.
  if (destState != srcState) {
    uint8_t wanted = srcState ? si : so;  // a source that itself switches to the destination's state
    if (uint8_t(*src) == wanted) {
      ++src;
      srcState = destState;
      --count;
      if (chars && limit > 0) --limit;  // the limit was measured over the skipped byte
    } else {
      // Nothing is copied without room for the shift byte plus one character: max width plus 1
      // bytes for a double-byte source, 2 for single-byte; destSize 2 with a double-byte source
      // returns 0.
      if (destSize < (srcState ? TCCpMaxWidth(cp) + 1 : 2)) return 0;
      *dest++ = char(srcState ? so : si);
      --destSize;
      prefix = 1;
    }
  }
  if (!chars) limit = std::max(0, std::min(count, destSize));
  Walk w = ShiftWalk(cp, U(src), srcState, limit);
  int copy = w.bytes;
  // A trailing shift byte is not copied; "SO k1 SI" with count 4 copies "SO k1", 3 bytes.
  if (copy > 0 && IsShift(cp, uint8_t(src[copy - 1]))) --copy;
  std::memmove(dest, src, size_t(copy));
  loc->lastError = 0;
  // Returns bytes written, prefix shift byte included and no NUL appended, or a character count
  // under kCharCount.
  return chars ? TCNumCharsEx(loc, src, srcState, copy, 0) : prefix + copy;
}

int TCStrcpyU(TCLocale* locale, char16_t* dest, int destSize, const char16_t* src, int count) {
  TCLocale* loc = TCResolve(locale);
  loc->lastError = 0;
  if (count == 0 || destSize <= 0) return 0;
  if (count < 0) count = Ulen(src) + 1;
  // Units need no trimming; a negative count includes the NUL when destSize leaves room for it.
  int n = std::min(count, destSize);
  std::memmove(dest, src, size_t(n) * sizeof(char16_t));
  return n;
}

}  // extern "C"
