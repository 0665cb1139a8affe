// Whole strings between code-page text, UCS-2 and packed 32-bit characters.
#include <algorithm>

#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

inline const uint8_t* U(const char* p) { return reinterpret_cast<const uint8_t*>(p); }
// A locale flagged as shift-sensitive has its shift bytes read only by the Ex members.
inline bool Shifted(const TCLocale* loc) { return (loc->flags & TCLF_SHIFT) != 0; }

template <typename T>
int Ulen(const T* s) {
  // Counts the units before the first zero unit; the terminator is not counted.
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The option check of the members with UCS-2 on one side: 0 or 8, each with 0x4000.
bool Options(TCLocale* loc, int options) {
  // kCharCount is masked off first, so what is left must be exactly 0 or kTerminate. Anything else
  // sets TCE_BADARG, and the callers then return -1, as option 0x10 does in the tests.
  int rest = options & ~kCharCount;
  if (rest != 0 && rest != kTerminate) {
    loc->lastError = TCE_BADARG;
    return false;
  }
  return true;
}

// Converts code-page bytes to one UCS-2 unit per character and returns the units written,
// including any terminator. A negative sourceLength means reading up to the terminator, and ex
// enables shift handling.
int ToUnicode(char16_t* dest, int destLength, TCLocale* loc, const char* source, TCState state, int sourceLength,
              int options, bool ex) {
  if (!Options(loc, options)) return -1;
  const TCObject* cp = loc->codePage;
  // Shift bytes are interpreted only for Ex calls on shift-sensitive locales; in every other case
  // state plays no part.
  const bool shift = ex && Shifted(loc);
  state = state ? 1 : 0;
  const auto* in = U(source);
  // A character count becomes bytes from the start of the source, read in the given state when
  // shifts apply.
  if ((options & kCharCount) && sourceLength > 0) sourceLength = TCCharsToBytes(cp, in, shift ? state : 0, sourceLength);
  loc->lastError = 0;
  // A destination length of 0 returns 0 before the source is read, even when a terminator is asked
  // for.
  if (destLength == 0) return 0;
  const bool fromTerminator = sourceLength < 0;
  if (fromTerminator) sourceLength = Strlen(source);
  const bool terminate = options & kTerminate;
  // With kTerminate one unit is held back for the terminator, so a destination of 1 gets only a
  // zero unit.
  const int room = terminate ? destLength - 1 : destLength;
  int n = 0, p = 0;
  if (!shift && (loc->flags & TCLF_SINGLE_BYTE)) {
    for (; p < sourceLength && n < room; ++p) dest[n++] = TCCpToUcs(cp, in[p]);
  } else if (!shift) {
    while (p < sourceLength && n < room) {
      int len = Len(cp, in[p]);
      // A character cut off by sourceLength is not converted: "a\x93" with length 2 in MS932 gives
      // only "a".
      if (p + len > sourceLength) break;
      dest[n++] = Decode(cp, in + p, len);
      p += len;
    }
  } else {
    const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
    while (p < sourceLength && n < room) {
      if (in[p] == so || in[p] == si) {
        // Shift bytes only switch state and produce no unit.
        state = in[p++] == so;
        continue;
      }
      int len = Width(cp, state);
      if (p + len > sourceLength) break;
      dest[n++] = state ? TCMbcharToUcs2(cp, in + p) : TCCpToUcs(cp, in[p]);
      p += len;
    }
    // Trailing shift bytes belong to no character.
    while (p < sourceLength && (in[p] == so || in[p] == si)) ++p;
  }
  // A terminator is added when it is asked for, or when a terminated source was read to its end
  // and room is left; a counted source without kTerminate gets none.
  if (terminate || (fromTerminator && p >= sourceLength && n < destLength)) dest[n++] = 0;
  return n;
}

// Converts UCS-2 units to code-page bytes, adding shift bytes between runs when shifts apply. It
// returns the bytes written, or the characters written with kCharCount, including any terminator.
int FromUnicode(TCLocale* loc, char* dest, TCState state, int destLength, const char16_t* source, int sourceLength,
                int options, bool ex) {
  if (!Options(loc, options)) return -1;
  const TCObject* cp = loc->codePage;
  const bool shift = ex && Shifted(loc);
  const bool chars = options & kCharCount;
  state = state ? 1 : 0;
  loc->lastError = 0;
  if (destLength == 0) return 0;
  const bool fromTerminator = sourceLength < 0;
  if (fromTerminator) sourceLength = Ulen(source);
  const bool terminate = options & kTerminate;
  const int room = terminate ? destLength - 1 : destLength;
  auto* out = reinterpret_cast<uint8_t*>(dest);
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  int written = 0, count = 0, i = 0;
  // Single-byte pages store only the first byte of each unit's encoding.
  if (!shift && (loc->flags & TCLF_SINGLE_BYTE)) {
    for (; i < sourceLength && count < room; ++i) {
      uint8_t b[4];
      TCUcs2ToMbchar(cp, source[i], b);
      out[written++] = b[0];
      ++count;
    }
  } else if (!shift && !chars) {
    // Bytes straight into the destination while four of them are free.
    for (; i < sourceLength && room - written >= 4; ++i, ++count) written += Encode(cp, source[i], out + written);
    // Near the end each character is encoded into b first and copied only if it fits whole, so two
    // kanji into 3 bytes give 2.
    for (; i < sourceLength; ++i, ++count) {
      uint8_t b[4];
      int m = Encode(cp, source[i], b);
      if (written + m > room) break;
      std::memcpy(out + written, b, size_t(m));
      written += m;
    }
  } else {
    for (; i < sourceLength; ++i) {
      uint8_t b[4];
      int m = Encode(cp, source[i], b);
      int shiftByte = -1;
      // A single-byte character in double-byte state needs an SI first, and a multi-byte one in
      // single-byte state needs an SO. The shift byte counts against room when bytes are counted.
      if (shift && m == 1 && state == 1) shiftByte = si;
      if (shift && m > 1 && state == 0) shiftByte = so;
      // In character mode room limits the number of characters, not bytes.
      if (chars ? count >= room : written + m + (shiftByte >= 0 ? 1 : 0) > room) break;
      if (shiftByte >= 0) {
        out[written++] = uint8_t(shiftByte);
        state = shiftByte == so;
      }
      std::memcpy(out + written, b, size_t(m));
      written += m;
      ++count;
    }
  }
  // The terminator rule of ToUnicode, with the room measured in characters or in bytes to match
  // the mode.
  bool store = terminate || (fromTerminator && i >= sourceLength && (chars ? count < destLength : written < destLength));
  if (!store) return chars ? count : written;
  // Text left in double-byte state is closed with SI before the terminator.
  if (shift && state == 1) {
    const int w = TCCpMaxWidth(cp);
    // Closing needs two bytes. If they do not fit, a terminated call drops the last double-byte
    // character of w bytes. For two full-width characters into 6 bytes: SO, 2 bytes, 2 bytes makes
    // 5, which falls back to 3, then SI and the terminator give 5.
    if (!chars && written + 2 > destLength) {
      if (!terminate) return written;  // no room to close the text: it stays as it is
      if (written < w) return written;
      written -= w;
      --count;
    }
    // A shift-out with nothing after it is removed instead of being closed: one character into 4
    // bytes drops back to 1 byte, then to 0, and returns 1.
    if (written > 0 && out[written - 1] == so)
      --written;
    else
      out[written++] = si;
  }
  out[written++] = 0;
  ++count;
  return chars ? count : written;
}

// Unpacks 32-bit values into bytes, returning bytes or characters written. kTerminate is not
// accepted, and no terminator is added beyond the source.
int WideToMb(TCLocale* loc, char* dest, TCState state, int destLength, const uint32_t* source, int sourceLength,
             int options, bool ex) {
  loc->lastError = 0;
  if (options != 0 && options != kCharCount) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  const TCObject* cp = loc->codePage;
  const bool shift = ex && Shifted(loc);
  const bool chars = options == kCharCount;
  state = state ? 1 : 0;
  // A negative sourceLength includes the zero value, so the terminator is converted as a
  // character: five values and the zero give 7 bytes in MS932.
  if (sourceLength < 0) sourceLength = Ulen(source) + 1;
  if (sourceLength == 0 || destLength <= 0) return 0;
  auto* out = reinterpret_cast<uint8_t*>(dest);
  int written = 0, count = 0;
  // Single-byte pages take the low byte of each value, up to the shorter of the two lengths.
  if (!shift && (loc->flags & TCLF_SINGLE_BYTE)) {
    count = std::min(destLength, sourceLength);
    for (int i = 0; i < count; ++i) out[i] = uint8_t(source[i]);
    return count;
  }
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  for (int i = 0; i < sourceLength; ++i) {
    uint8_t b[4];
    int m = TCUnpackChar(b, source[i]);
    int shiftByte = -1;
    if (shift && m == 1 && state == 1) shiftByte = si;
    if (shift && m > 1 && state == 0) shiftByte = so;
    // No shift-in is written after the loop, so output that ends in double-byte state stays open.
    if (chars ? count >= destLength : written + m + (shiftByte >= 0 ? 1 : 0) > destLength) break;
    if (shiftByte >= 0) {
      out[written++] = uint8_t(shiftByte);
      state = shiftByte == so;
    }
    std::memcpy(out + written, b, size_t(m));
    written += m;
    ++count;
  }
  return chars ? count : written;
}

// The UCS-2 and packed members: one unit for one character, within both lengths.
template <typename To, typename From, typename Map>
int UnitForUnit(TCLocale* loc, To* dest, int destLength, const From* source, int sourceLength, int options, Map map) {
  if (!Options(loc, options)) return -1;
  loc->lastError = 0;
  if (destLength == 0) return 0;
  const bool fromTerminator = sourceLength < 0;
  if (fromTerminator) sourceLength = Ulen(source);
  const bool terminate = options & kTerminate;
  // With kTerminate, destination 8 and 2 source units, n is min(7, 2) = 2, and the terminator
  // makes 3.
  const int n = std::min(terminate ? destLength - 1 : destLength, sourceLength);
  for (int i = 0; i < n; ++i) dest[i] = To(map(source[i]));
  int count = n;
  if (terminate || (fromTerminator && n == sourceLength && n < destLength)) dest[count++] = 0;
  return count;
}

}  // namespace

extern "C" {

// The non-Ex members pass state 0 and ex false, so shift bytes are never interpreted.
int TCStringToUnicode(char16_t* dest, int destLength, TCLocale* locale, const char* source, int sourceLength,
                      int options) {
  return ToUnicode(dest, destLength, TCResolve(locale), source, 0, sourceLength, options, false);
}

int TCStringToUnicodeEx(char16_t* dest, int destLength, TCLocale* locale, const char* source, TCState state,
                        int sourceLength, int options) {
  return ToUnicode(dest, destLength, TCResolve(locale), source, state, sourceLength, options, true);
}

int TCStringToUnicodeW(char16_t* dest, int destLength, TCLocale* locale, const uint32_t* source, int sourceLength,
                       int options) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  return UnitForUnit(loc, dest, destLength, source, sourceLength, options, [cp](uint32_t v) {
    // Values below 256 go through the byte table and the rest through the packed conversion, so
    // 0x41 gives 'A' and 0x8140 gives 0x3000 in the tests.
    return v < 256 ? TCCpToUcs(cp, uint8_t(v)) : TCPackedToUcs2(cp, v);
  });
}

int TCUnicodeToString(TCLocale* locale, char* dest, int destLength, const char16_t* source, int sourceLength,
                      int options) {
  return FromUnicode(TCResolve(locale), dest, 0, destLength, source, sourceLength, options, false);
}

int TCUnicodeToStringEx(TCLocale* locale, char* dest, TCState state, int destLength, const char16_t* source,
                        int sourceLength, int options) {
  return FromUnicode(TCResolve(locale), dest, state, destLength, source, sourceLength, options, true);
}

int TCUnicodeToStringW(TCLocale* locale, uint32_t* dest, int destLength, const char16_t* source, int sourceLength,
                       int options) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  return UnitForUnit(loc, dest, destLength, source, sourceLength, options,
                     [cp](char16_t u) { return TCUcs2ToPacked(cp, u); });
}

int TCWideToMb(TCLocale* locale, char* dest, int destLength, const uint32_t* source, int sourceLength, int options) {
  return WideToMb(TCResolve(locale), dest, 0, destLength, source, sourceLength, options, false);
}

int TCWideToMbEx(TCLocale* locale, char* dest, TCState state, int destLength, const uint32_t* source,
                 int sourceLength, int options) {
  return WideToMb(TCResolve(locale), dest, state, destLength, source, sourceLength, options, true);
}

}  // extern "C"
