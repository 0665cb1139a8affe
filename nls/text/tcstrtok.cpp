// Tokenizers without hidden state: the caller holds the rest of the string between calls.
#include <algorithm>

#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

template <typename T>
int Ulen(const T* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The unit forms: spans of the form, each delimiter one unit.
template <typename T, typename Cspn, typename Spn>
T* UnitTok(TCLocale* loc, T* text, int* restLength, const T* delims, int delimLength, T** rest, Cspn cspn, Spn spn) {
  *rest = nullptr;
  // Null text ends tokenizing with rest null and restLength 0; lastError is not touched on this
  // path.
  if (!text) {
    *restLength = 0;
    return nullptr;
  }
  int r = *restLength;
  // A negative restLength means up to the terminator.
  if (r < 0) r = Ulen(text);
  if (delimLength < 0) delimLength = Ulen(delims);
  T* token = text;
  int n = cspn(token, r);
  // Leading delimiters are skipped; when only delimiters remain the token is null and restLength
  // becomes 0.
  if (n == 0) {
    int m = spn(token, r);
    r -= m;
    if (r >= 1) {
      token += m;
      n = cspn(token, r);
    } else {
      token = nullptr;
    }
  }
  if (n >= r) {
    r = 0;
  } else {
    // One delimiter unit becomes 0; "a,b" with length 3 gives token "a", restLength 1 and rest at
    // "b".
    token[n] = 0;
    r -= n + 1;
    *rest = r > 0 ? token + n + 1 : nullptr;
    if (r < 0) r = 0;
  }
  loc->lastError = 0;
  *restLength = r;
  return token;
}

}  // namespace

extern "C" {

char* TCStrtok(TCLocale* locale, char* text, int* restLength, const char* delims, int delimLength, char** rest,
               int options) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  *rest = nullptr;
  if (!text) {
    *restLength = 0;
    loc->lastError = 0;
    return nullptr;
  }
  const bool chars = options & kCharCount;
  int r = *restLength, d = delimLength;
  // Character counts become byte counts first; restLength is turned back into characters at the
  // end.
  if (chars && r > 0) r = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(text), 0, r);
  if (chars && d > 0) d = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(delims), 0, d);
  if (r < 0) r = Strlen(text);
  if (d < 0) d = Strlen(delims);
  char* token = text;
  // TCStrcspn matches whole characters, so a trail byte equal to a delimiter does not split a
  // token.
  int n = TCStrcspn(loc, token, r, delims, d, 0);
  if (n == 0) {
    int m = TCStrspn(loc, token, r, delims, d, 0);
    r -= m;
    if (r >= 1) {
      token += m;
      n = TCStrcspn(loc, token, r, delims, d, 0);
    } else {
      token = nullptr;
    }
  }
  if (n >= r) {
    r = 0;
  } else {
    // The delimiter character after the token becomes zero bytes, all of them.
    const int dl = std::min(Len(cp, uint8_t(token[n])), r - n);
    std::memset(token + n, 0, size_t(dl));
    // A double-byte delimiter becomes two zeros, and rest starts after both.
    r -= n + dl;
    *rest = r > 0 ? token + n + dl : nullptr;
    if (r < 0) r = 0;
  }
  // Under kCharCount the remaining length is counted in characters of rest, or is 0 when there is
  // no rest.
  if (chars) r = *rest ? TCNumChars(loc, *rest, r) : 0;
  loc->lastError = 0;
  *restLength = r;
  return token;
}

char16_t* TCStrtokU(TCLocale* locale, char16_t* text, int* restLength, const char16_t* delims, int delimLength,
                    char16_t** rest) {
  TCLocale* loc = TCResolve(locale);
  int dl = delimLength < 0 ? Ulen(delims) : delimLength;
  // delimLength is resolved once so both lambdas and UnitTok use the same count.
  return UnitTok(
      loc, text, restLength, delims, dl, rest, [&](const char16_t* t, int r) { return TCStrcspnU(loc, t, r, delims, dl); },
      [&](const char16_t* t, int r) { return TCStrspnU(loc, t, r, delims, dl); });
}

uint32_t* TCWcstok(TCLocale* locale, uint32_t* text, int* restLength, const uint32_t* delims, int delimLength,
                   uint32_t** rest) {
  TCLocale* loc = TCResolve(locale);
  int dl = delimLength < 0 ? Ulen(delims) : delimLength;
  return UnitTok(
      loc, text, restLength, delims, dl, rest, [&](const uint32_t* t, int r) { return TCWcscspn(loc, t, r, delims, dl); },
      [&](const uint32_t* t, int r) { return TCWcsspn(loc, t, r, delims, dl); });
}

// The token is copied into the caller's buffer in tokenState instead of being cut out of text,
// which stays unchanged; rest and restState point into text for the next call.
int TCStrtokEx(TCLocale* locale, char* token, TCState tokenState, int tokenSize, const char* text, TCState textState,
               int* restLength, const char* delims, TCState delimState, int delimLength, const char** rest,
               TCState* restState, int options) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  const bool shift = loc->flags & TCLF_SHIFT;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  loc->lastError = 0;
  *rest = nullptr;
  // Null text returns 0 with no rest.
  if (!text) {
    *restLength = 0;
    return 0;
  }
  const bool chars = options & kCharCount;
  TCState a = textState ? 1 : 0, q = tokenState ? 1 : 0;
  int r = *restLength, d = delimLength, z = tokenSize;
  if (chars) {
    if (r > 0) r = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(text), a, r);
    if (d > 0) d = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(delims), delimState, d);
    // The bytes that so many characters of the text take; the buffer holding them is the caller's.
    if (z > 0) z = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(text), a, z);
  }
  if (r < 0) r = Strlen(text);
  if (d < 0) d = Strlen(delims);
  // Any buffer keeps one byte back for the NUL.
  const int reserve = z > 0 ? 1 : 0;
  // A leading shift byte sets text's state and is skipped.
  if (shift && r > 0 && IsShift(cp, uint8_t(*text))) {
    a = uint8_t(*text) == so;
    ++text;
    --r;
  }
  int n = TCStrcspnEx(loc, text, a, r, delims, delimState, d, 0);
  if (n == 0) {
    int m = TCStrspnEx(loc, text, a, r, delims, delimState, d, 0);
    r -= m;
    // Moving over the skipped delimiters carries the shift state forward to the token's start.
    if (m > 0) text = TCMoveStringPointerEx(loc, text, a, m, &a, 0);
    n = r >= 1 ? TCStrcspnEx(loc, text, a, r, delims, delimState, d, 0) : 0;
  }
  const int room = z - reserve;
  // TCStrcpyEx switches from text's state to tokenState, writing a shift byte when needed; nothing
  // is copied without room or without a token.
  const int c = room > 0 && n > 0 ? TCStrcpyEx(loc, token, q, room, text, a, n, 0) : 0;
  TCState e = q;
  int end = c;
  // Walking the copied bytes leaves e at the state the token ends in.
  if (c > 0 && shift) end = int(TCMoveStringPointerEx(loc, token, q, c, &e, 0) - token);
  if (reserve) {
    // A token ending in single-byte state needs only the NUL.
    if (!shift || e == 0) {
      token[end++] = 0;
    } else if (room > 0) {
      if (c >= room) {  // full: the last character goes to make room for the shift-in
        end = std::max(0, end - TCCpMaxWidth(cp));
        // If backing up leaves a bare shift-out last, it goes too and the state is single-byte
        // again; an empty token takes tokenState.
        if (end > 0 && uint8_t(token[end - 1]) == so) {
          --end;
          e = 0;
        } else if (end == 0) {
          e = q;
        }
      }
      // The shift-in is written only if it and the NUL both fit in z.
      if (e == 1 && end + 2 <= z) token[end++] = char(si);
      if (end < z) token[end++] = 0;
    }
  }
  // A token reaching the end, or no token at all, leaves no rest.
  if (n == r || n == 0) {
    r = 0;
  } else {
    r -= n;
    TCState st = a;
    *rest = TCMoveStringPointerEx(loc, text, a, n, &st, 0);
    if (restState) *restState = st;
  }
  int result = end;
  if (chars) {
    // Under kCharCount both the remaining length and the result are counted in characters.
    r = *rest ? TCNumCharsEx(loc, *rest, restState ? *restState : 0, r, 0) : 0;
    result = TCNumCharsEx(loc, token, tokenState, end, 0);
  }
  loc->lastError = 0;
  *restLength = r;
  return result;
}

}  // extern "C"
