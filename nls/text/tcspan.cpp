// Spans, lengths and termination of the library's string forms.
#include "nls/core/tcint.h"
#include "runtime/yrs/ras1.h"

namespace {

// Counts the leading units of text that are in set (inSet) or not in set. A negative length means
// zero-terminated; with a counted length zero units are ordinary units. An empty set gives 0 for a
// span and the whole text for a complement span.
template <typename T>
int UnitSpan(TCLocale* locale, const T* text, int textLength, const T* set, int setLength, bool inSet) {
  TCLocale* loc = TCResolve(locale);
  // A locale that does not resolve is allowed here; lastError is only reset when it does.
  if (loc) loc->lastError = 0;
  int n = 0;
  for (;; ++n) {
    if (textLength >= 0 ? n >= textLength : text[n] == 0) break;
    bool found = false;
    for (int k = 0; setLength >= 0 ? k < setLength : set[k] != 0; ++k)
      if (set[k] == text[n]) {
        found = true;
        break;
      }
    if (found != inSet) break;
  }
  return n;
}

// Length of the character at p of a multi-byte string; 0 at the end of the string.
inline int CharLen(const TCObject* cp, const uint8_t* p, const uint8_t* end, bool terminated) {
  // For terminated text, a character cut by the terminator returns the bytes before it; for
  // counted text a cut character returns -1. Example: a two-byte lead byte as the last counted
  // byte gives end - p = 1 < 2, so -1, and callers stop before it.
  if (terminated ? *p == 0 : p >= end) return 0;
  int n = TCCpLen(cp, *p);
  if (n < 1) n = 1;
  if (terminated) {
    int k = 1;
    while (k < n && p[k]) ++k;
    return k;
  }
  return end - p < n ? -1 : n;
}

}  // namespace

extern "C" {

static const RAS1_Unit kStrlenUnit = {"tcstlenu", __FILE__, "", "", ""};
static const RAS1_Unit kWcslenUnit = {"tcwcslen", __FILE__, "", "", ""};

int TCStrlenU(TCLocale* locale, const char16_t* s) {
  // Entry and exit events are only raised when flow tracing is on for this unit.
  static RAS1_EPB epb = {&kStrlenUnit, "TCStrlenU", 9, __LINE__, &RAS1_ChangeCounter, 0u, 0};
  unsigned flags = RAS1_FLAGS(&epb);
  if (flags & RAS1_FLOW) RAS1_Event(&epb, __LINE__, RAS1_EV_ENTRY);
  TCLocale* loc = TCResolve(locale);
  if (loc) loc->lastError = 0;
  int n = 0;
  while (s[n]) ++n;
  if (flags & RAS1_FLOW) RAS1_Event(&epb, __LINE__, RAS1_EV_EXIT_VALUE, n);
  return n;
}

int TCWcslen(TCLocale* locale, const uint32_t* s) {
  static RAS1_EPB epb = {&kWcslenUnit, "TCWcslen", 8, __LINE__, &RAS1_ChangeCounter, 0u, 0};
  unsigned flags = RAS1_FLAGS(&epb);
  if (flags & RAS1_FLOW) RAS1_Event(&epb, __LINE__, RAS1_EV_ENTRY);
  TCLocale* loc = TCResolve(locale);
  if (loc) loc->lastError = 0;
  int n = 0;
  while (s[n]) ++n;
  if (flags & RAS1_FLOW) RAS1_Event(&epb, __LINE__, RAS1_EV_EXIT_VALUE, n);
  return n;
}

int TCStrspnU(TCLocale* locale, const char16_t* text, int textLength, const char16_t* set, int setLength) {
  return UnitSpan(locale, text, textLength, set, setLength, true);
}
int TCWcsspn(TCLocale* locale, const uint32_t* text, int textLength, const uint32_t* set, int setLength) {
  return UnitSpan(locale, text, textLength, set, setLength, true);
}
int TCWcscspn(TCLocale* locale, const uint32_t* text, int textLength, const uint32_t* set, int setLength) {
  return UnitSpan(locale, text, textLength, set, setLength, false);
}

// Single-byte pages return the byte count as the character count; others count whole characters
// from state 0. A zero length returns before strlen, so text is not read then.
int TCNumChars(TCLocale* locale, const char* text, int length) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  loc->lastError = 0;
  if (length == 0) return 0;
  if (length < 0) length = int(std::strlen(text));
  if (TCCpMaxWidth(loc->codePage) == 1) return length;
  return TCBytesToChars(loc->codePage, reinterpret_cast<const uint8_t*>(text), 0, length);
}

int TCNumCharsEx(TCLocale* locale, const char* text, TCState state, int length, int) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  // Locales without shift states ignore state.
  if (!(loc->flags & TCLF_SHIFT)) return TCNumChars(loc, text, length);
  loc->lastError = 0;
  return TCBytesToChars(loc->codePage, reinterpret_cast<const uint8_t*>(text), state, length);
}

}  // extern "C"

namespace {

// Single-byte spans through a table of the set's bytes.
int TableSpan(const uint8_t* t, int textLength, const uint8_t* s, int setLength, bool inSet) {
  // With both strings terminated, the C library's strspn and strcspn give the result directly.
  if (textLength < 0 && setLength < 0) {
    const char* ct = reinterpret_cast<const char*>(t);
    const char* cs = reinterpret_cast<const char*>(s);
    return int(inSet ? std::strspn(ct, cs) : std::strcspn(ct, cs));
  }
  // A zero delimiter is left to the table path, since strchr would find the terminator.
  if (!inSet && setLength == 1 && s[0] != 0) {  // one delimiter: the C library's search
    const void* hit;
    if (textLength < 0) {
      hit = std::strchr(reinterpret_cast<const char*>(t), s[0]);
      return hit ? int(static_cast<const uint8_t*>(hit) - t) : int(std::strlen(reinterpret_cast<const char*>(t)));
    }
    hit = std::memchr(t, s[0], size_t(textLength));
    return hit ? int(static_cast<const uint8_t*>(hit) - t) : textLength;
  }
  bool member[256] = {};
  if (setLength < 0)
    for (; *s; ++s) member[*s] = true;
  else
    for (int k = 0; k < setLength; ++k) member[s[k]] = true;
  int n = 0;
  if (textLength < 0) {
    // member[0] set to !inSet makes the terminator end the text in both directions: not a member
    // for a span, a member for a complement span. This overrides a zero byte that a counted set
    // may have marked.
    member[0] = !inSet;  // the terminator ends the text
    while (member[t[n]] == inSet) ++n;
  } else {
    while (n < textLength && member[t[n]] == inSet) ++n;
  }
  return n;
}

// With option 0x4000 positive lengths are characters and the result is turned back into
// characters. On multi-byte pages whole characters are compared, so a byte never matches part of a
// longer character.
int ByteSpan(TCLocale* loc, const char* text, int textLength, const char* set, int setLength, int options,
             bool inSet) {
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const auto* s = reinterpret_cast<const uint8_t*>(set);
  bool chars = options & 0x4000;
  if (chars) {
    if (textLength > 0) textLength = TCCharsToBytes(cp, t, 0, textLength);
    if (setLength > 0) setLength = TCCharsToBytes(cp, s, 0, setLength);
  }
  int result;
  if (TCCpMaxWidth(cp) == 1) {
    result = TableSpan(t, textLength, s, setLength, inSet);
  } else {
    const uint8_t* tEnd = textLength >= 0 ? t + textLength : nullptr;
    const uint8_t* sEnd = setLength >= 0 ? s + setLength : nullptr;
    const uint8_t* p = t;
    for (;;) {
      int n = CharLen(cp, p, tEnd, textLength < 0);
      // At the end of the text or at a cut counted character; the cut character is not part of the
      // result.
      if (n <= 0) break;
      bool found = false;
      for (const uint8_t* q = s;;) {
        int m;
        if (setLength < 0) {
          m = CharLen(cp, q, nullptr, true);
        } else {
          if (q >= sEnd) break;
          m = TCCpLen(cp, *q);
          if (m < 1) m = 1;
          // Example: a counted set "A" plus a kanji cut after one byte yields a one-byte last
          // member, which cannot equal any two-byte text character.
          if (sEnd - q < m) m = int(sEnd - q);  // the set's last character is cut to what remains
        }
        if (m == 0) break;
        if (m == n && std::memcmp(p, q, size_t(n)) == 0) {
          found = true;
          break;
        }
        q += m;
      }
      if (found != inSet) break;
      p += n;
    }
    result = int(p - t);
  }
  if (chars) result = TCNumChars(loc, text, result);
  loc->lastError = 0;
  return result;
}

// Tracks SO/SI state separately in text and set; characters match only when their lengths (1 in
// state 0, w in state 1) and bytes are equal, and shift bytes are never compared. matched includes
// shift bytes after the last match, so the result can resume in the right state.
int ShiftSpan(TCLocale* loc, const char* text, TCState textState, int textLength, const char* set,
              TCState setState, int setLength, int options, bool inSet) {
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const auto* s = reinterpret_cast<const uint8_t*>(set);
  bool chars = options & 0x4000;
  if (chars) {
    if (textLength > 0) textLength = TCCharsToBytes(cp, t, textState, textLength);
    if (setLength > 0) setLength = TCCharsToBytes(cp, s, setState, setLength);
  }
  uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  int w = TCCpMaxWidth(cp);
  auto atEnd = [](const uint8_t* p, const uint8_t* base, int length) {
    return length >= 0 ? p - base >= length : *p == 0;
  };
  // Length of the character at p in the given state; 0 at the end, -1 when cut off.
  auto charLen = [&](const uint8_t* p, const uint8_t* base, int length, int state) {
    if (atEnd(p, base, length)) return 0;
    int n = state ? w : 1;
    // Counted text: -1 for a cut character; terminated text: the bytes before the terminator.
    if (length >= 0) return (p - base) + n > length ? -1 : n;
    int k = 1;
    while (k < n && p[k]) ++k;
    return k;
  };
  const uint8_t* p = t;
  const uint8_t* matched = t;  // end of the prefix, shift bytes after a match included
  int state = textState ? 1 : 0;
  for (;;) {
    // Shift bytes before a character belong to the prefix even when that character fails to match;
    // the lone-lead-byte test expects 1 for this reason.
    while (!atEnd(p, t, textLength) && (*p == so || *p == si)) {
      state = *p++ == so;
      matched = p;
    }
    int n = charLen(p, t, textLength, state);
    if (n <= 0) break;
    bool found = false;
    int sState = setState ? 1 : 0;
    for (const uint8_t* q = s;;) {
      while (!atEnd(q, s, setLength) && (*q == so || *q == si)) sState = *q++ == so;
      int m = charLen(q, s, setLength, sState);
      if (m <= 0) break;
      if (m == n && std::memcmp(p, q, size_t(n)) == 0) {
        found = true;
        break;
      }
      q += m;
    }
    if (found != inSet) break;
    p += n;
    matched = p;
    // One shift byte right after a matched character is counted at once; the loop top consumes any
    // further ones.
    if (!atEnd(p, t, textLength) && (*p == so || *p == si)) {
      state = *p++ == so;
      matched = p;
    }
  }
  int result = int(matched - t);
  // Converted back to characters from the text's starting state.
  if (chars) result = TCBytesToChars(cp, t, textState, result);
  return result;
}

}  // namespace

extern "C" {

int TCStrspn(TCLocale* locale, const char* text, int textLength, const char* set, int setLength, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  return ByteSpan(loc, text, textLength, set, setLength, options, true);
}

int TCStrcspn(TCLocale* locale, const char* text, int textLength, const char* set, int setLength, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  return ByteSpan(loc, text, textLength, set, setLength, options, false);
}

int TCStrspnEx(TCLocale* locale, const char* text, TCState textState, int textLength, const char* set,
               TCState setState, int setLength, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  // Without shift states, both states are ignored.
  if (!(loc->flags & TCLF_SHIFT)) return ByteSpan(loc, text, textLength, set, setLength, options, true);
  return ShiftSpan(loc, text, textState, textLength, set, setState, setLength, options, true);
}

int TCStrcspnEx(TCLocale* locale, const char* text, TCState textState, int textLength, const char* set,
                TCState setState, int setLength, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (!(loc->flags & TCLF_SHIFT)) return ByteSpan(loc, text, textLength, set, setLength, options, false);
  return ShiftSpan(loc, text, textState, textLength, set, setState, setLength, options, false);
}

int TCStrcspnU(TCLocale* locale, const char16_t* text, int textLength, const char16_t* set, int setLength) {
  return UnitSpan(locale, text, textLength, set, setLength, false);
}

// Writes what closes a string at position: SI when a shift locale is in state 1, then a zero byte
// when options is 8. Returns bytes written. Example: state 1 with options 8 writes SI and 0 and
// returns 2.
int TCTerminateStringEx(TCLocale* locale, char* position, TCState state, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (options != 0 && options != 8) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  int n = 0;
  if ((loc->flags & TCLF_SHIFT) && state == 1) position[n++] = char(TCCpSI(loc->codePage));
  if (options == 8) position[n++] = 0;
  loc->lastError = 0;
  return n;
}

}  // extern "C"
