// String mapping: copies of a string with every character mapped to upper or lower case (with
// the language's special rules), to full or half width, or native digits to ASCII digits.
#include <algorithm>
#include <vector>

#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

// The kinds are compared whole after the character-count flag is masked off, so a mapping with any
// other bit set fails KnownKind and is rejected.
constexpr uint32_t kCopy = 0, kDigits = 0x10, kFull = 0x80000021u, kHalf = 0x80000022u, kCopyToo = 0x80000023u;
// The Each kinds map case like kLower and kUpper, but HasRules accepts only kUpper and kLower, so
// they never apply the language's special rules.
constexpr uint32_t kLower = 0x80000024u, kUpper = 0x80000025u, kLowerEach = 0x80002024u, kUpperEach = 0x80002025u;
constexpr uint32_t kClassSelector = 0x80000010u;
// Only characters whose class for kClassSelector has this bit are looked up in the digit table.
constexpr uint32_t kDigitClass = 0x8;
constexpr int kUpperItem = 44, kLowerItem = 45;
constexpr int kWorkArea = 512;

bool KnownKind(uint32_t k) {
  return k == kCopy || k == kDigits || k == kFull || k == kHalf || k == kCopyToo || k == kLower || k == kUpper ||
         k == kLowerEach || k == kUpperEach;
}
bool IsUpper(uint32_t k) { return k == kUpper || k == kUpperEach; }
bool IsCase(uint32_t k) { return k == kLower || k == kUpper || k == kLowerEach || k == kUpperEach; }

// The native-digit table, expanded from its ranges: (native digit, ASCII digit), ascending.
const std::vector<std::pair<char16_t, char16_t>>& NativeDigits() {
  // Built once, on first use. Entries are pushed in ascending order of native digit, and
  // AsciiDigit's binary search depends on that order.
  static const std::vector<std::pair<char16_t, char16_t>> table = [] {
    std::vector<std::pair<char16_t, char16_t>> t;
    // Adds consecutive native digits from first for the ASCII digits from..to; e.g. run(0x2074, 4,
    // 9) maps 0x2074 to '4' through 0x2079 to '9'.
    auto run = [&](char16_t first, int from, int to) {
      for (int d = from; d <= to; ++d) t.push_back({char16_t(first + d - from), char16_t('0' + d)});
    };
    run(0x0030, 0, 9);
    t.push_back({0x00B2, '2'});
    t.push_back({0x00B3, '3'});
    t.push_back({0x00B9, '1'});
    for (char16_t z : {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6, 0x0B66}) run(z, 0, 9);
    run(0x0BE7, 1, 9);  // Tamil has no zero
    for (char16_t z : {0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0, 0x0F20}) run(z, 0, 9);
    t.push_back({0x2070, '0'});
    run(0x2074, 4, 9);
    run(0x2080, 0, 9);
    run(0xFF10, 0, 9);
    return t;
  }();
  return table;
}

char16_t AsciiDigit(char16_t u) {
  const auto& t = NativeDigits();
  // Searching with a second of 0 finds the first entry not below u; e.g. u = 0x0663 lands on
  // (0x0663, '3'). An absent u gives 0, which callers read as no mapping.
  auto it = std::lower_bound(t.begin(), t.end(), std::make_pair(u, char16_t(0)));
  return it != t.end() && it->first == u ? it->second : 0;
}

// Whether the locale's language has special rules of the kind.
bool HasRules(const TCLocale* loc, uint32_t kind) {
  // The Each kinds and all non-case kinds always get false here.
  if (kind != kUpper && kind != kLower) return false;
  const TCObject* lang = loc->language;
  // The first part must hold at least 10 bytes so that the 16-bit words at offsets 6 and 8 can be
  // read.
  if (!lang || !lang->part[0] || lang->partSize[0] < 10) return false;
  // A nonzero word at offset 6 (upper) or 8 (lower) means rules of that kind exist.
  return TCGet16(lang->part[0] + (kind == kUpper ? 6 : 8)) != 0;
}

int Rule(const TCLocale* loc, uint32_t kind, char16_t a, char16_t b, char16_t* r1, char16_t* r2) {
  // Callers read the result as the number of characters written: 0 none, 1 only r1, 2 both r1 and
  // r2.
  return TCLookupSpecialMapping(loc->language, a, b, r1, r2, kind == kUpper ? kUpperItem : kLowerItem);
}

uint32_t FullWidthByte(const TCObject* cp, uint8_t b) {
  // The word at OFF_WIDTH is the offset of a table of 32-bit packed full-width forms indexed by
  // byte. An offset of 0 gives 0, which callers treat as no counterpart.
  const uint8_t* h = TCCp(cp);
  uint16_t at = TCGet16(h + tccp::OFF_WIDTH);
  return at ? TCGet32(h + at + 4 * b) : 0;
}

// One mapped code-page character: up to two result characters.
struct Result {
  // Two results of up to 4 bytes each. Add does no bounds check, so callers add at most two, which
  // is the most a rule returns.
  uint8_t bytes[2][4];
  int length[2] = {0, 0};
  int count = 0;
  void Add(const uint8_t* b, int n) {
    std::memcpy(bytes[count], b, size_t(n));
    length[count++] = n;
  }
  void AddPacked(uint32_t v) {
    uint8_t b[4];
    Add(b, TCUnpackChar(b, v));
  }
};

int MapBytes(TCLocale* loc, char* output, TCState outState, int outSize, const char* input, TCState inState,
             int inLength, uint32_t mapping, bool ex) {
  const uint32_t kind = mapping & ~uint32_t(kCharCount);
  if (!KnownKind(kind)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  // Shift bytes are interpreted only in the Ex form on a locale flagged for shift states;
  // otherwise they are ordinary bytes.
  const bool shift = ex && (loc->flags & TCLF_SHIFT);
  const bool chars = mapping & kCharCount;
  if (kind == kCopy || kind == kCopyToo)
    return ex ? TCStrcpyEx(loc, output, outState, outSize, input, inState, inLength, chars ? kCharCount : 0)
              : TCStrcpy(loc, output, outSize, input, inLength, chars ? kCharCount : 0);
  const TCObject* cp = loc->codePage;
  const auto* in = reinterpret_cast<const uint8_t*>(input);
  // Any nonzero state is taken as the double-byte state 1.
  inState = inState ? 1 : 0;
  outState = outState ? 1 : 0;
  // With the char-count flag the length is turned from characters into bytes before the scan.
  if (chars && inLength > 0) inLength = TCCharsToBytes(cp, in, shift ? inState : 0, inLength);
  // A negative length means a terminated string; the +1 maps and writes the terminator as well.
  if (inLength < 0) inLength = Strlen(input) + 1;
  uint8_t work[kWorkArea];
  auto* out = chars ? work : reinterpret_cast<uint8_t*>(output);
  // In character mode output goes to the work area with 6 bytes per destination character, capped
  // at 512; e.g. outSize 3 gives a budget of 18 bytes, and the count below trims the result to 3
  // characters.
  const int budget = chars ? int(std::min<int64_t>(int64_t(outSize) * 6, kWorkArea)) : outSize;
  const bool single = !shift && TCCpMaxWidth(cp) == 1;
  const bool rules = HasRules(loc, kind);
  const uint8_t* upper = TCCp(cp) + tccp::UPPER;
  const uint8_t* lower = TCCp(cp) + tccp::LOWER;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  int p = 0, w = 0, state = inState, ostate = outState;
  while (p < inLength) {
    // Input shift bytes only switch the input state; the output gets its own shift bytes below.
    if (shift && (in[p] == so || in[p] == si)) {
      state = in[p++] == so;
      continue;
    }
    const int n = single ? 1 : shift ? Width(cp, state) : Len(cp, in[p]);
    // A character whose bytes run past the input length is dropped and ends the scan.
    if (p + n > inLength) break;
    const bool dbl = shift ? state == 1 : n > 1;
    Result r;
    int consumed = n, nextState = state;
    auto unitAt = [&](const uint8_t* at, bool d) { return d ? TCMbcharToUcs2(cp, at) : TCCpToUcs(cp, *at); };
    // Single-byte characters go through the 256-byte upper or lower table, double-byte ones
    // through the code page mapper with selector 4 for upper, 2 for lower.
    auto caseOf = [&]() {
      if (!dbl) {
        uint8_t b = (IsUpper(kind) ? upper : lower)[in[p]];
        r.Add(&b, 1);
      } else if (shift) {
        uint8_t b[8];
        r.Add(b, TCMapShiftedChar(cp, in + p, b, IsUpper(kind) ? 4 : 2));
      } else {
        uint8_t b[8];
        TCMapChar(cp, in + p, b, IsUpper(kind) ? 4 : 2);
        r.Add(b, Len(cp, b[0]));
      }
    };
    if (IsCase(kind) && rules) {
      char16_t u = unitAt(in + p, dbl), r1, r2;
      // A rule for the character alone takes precedence over a rule for the pair it forms with the
      // next character.
      int found = Rule(loc, kind, u, 0, &r1, &r2);
      if (!found) {
        // The pair with the next whole character (across a shift byte in the Ex form).
        int q = p + n, qs = state;
        if (shift && q < inLength && (in[q] == so || in[q] == si)) qs = in[q++] == so;
        const int m = single ? 1 : shift ? Width(cp, qs) : (q < inLength ? Len(cp, in[q]) : 1);
        if (q < inLength && q + m <= inLength) {
          found = Rule(loc, kind, u, unitAt(in + q, shift ? qs == 1 : m > 1), &r1, &r2);
          if (found) {
            // A pair rule consumes both characters and any shift byte between them, and the state
            // after them carries over.
            consumed = q + m - p;
            nextState = qs;
          }
        }
      }
      if (found) {
        uint8_t b[4];
        r.Add(b, TCUcs2ToMbchar(cp, r1, b));
        if (found == 2) r.Add(b, TCUcs2ToMbchar(cp, r2, b));
      } else {
        caseOf();
      }
    } else if (IsCase(kind)) {
      caseOf();
    } else if (kind == kFull || kind == kHalf) {
      uint32_t v = shift ? TCPackShiftedChar(cp, in + p, state) : TCPackChar(cp, in + p);
      // Single-byte pages have no width forms, so m is 0 and the bytes are copied. In a multibyte
      // page a single byte widens through FullWidthByte and a double-byte character through
      // TCWidenPacked.
      uint32_t m = single ? 0 : kind == kHalf ? TCNarrowPacked(cp, v) : dbl ? TCWidenPacked(cp, v) : FullWidthByte(cp, in[p]);
      if (m)
        r.AddPacked(m);
      else
        r.Add(in + p, n);
    } else {  // native digits
      const uint32_t cls = shift ? TCGetCharTypeEx(loc, input + p, state, kClassSelector)
                                 : TCGetCharType(loc, input + p, kClassSelector);
      char16_t d = (cls & kDigitClass) ? AsciiDigit(unitAt(in + p, dbl)) : 0;
      if (d) {
        uint8_t b[4];
        r.Add(b, TCUcs2ToMbchar(cp, d, b));
      } else {
        r.Add(in + p, n);
      }
      // Clears any error the class lookup left, so a successful digit mapping reports none.
      loc->lastError = 0;
    }
    // Everything of the result, with the shift bytes it needs, or nothing.
    int need = 0, s = ostate;
    for (int k = 0; k < r.count; ++k) {
      const int want = r.length[k] > 1 ? 1 : 0;
      if (shift && want != s) ++need, s = want;
      need += r.length[k];
    }
    // A result is written whole or not at all; when it does not fit the scan stops.
    if (w + need > budget) break;
    for (int k = 0; k < r.count; ++k) {
      const int want = r.length[k] > 1 ? 1 : 0;
      if (shift && want != ostate) {
        out[w++] = want ? so : si;
        ostate = want;
      }
      std::memcpy(out + w, r.bytes[k], size_t(r.length[k]));
      w += r.length[k];
    }
    p += consumed;
    state = nextState;
  }
  // Without the char-count flag the return is the byte count.
  if (!chars || w <= 0) return w;
  // The leading characters of the work area, up to the destination size in characters.
  int q = 0, count = 0, s = outState;
  // Counts whole characters in the work area until outSize, skipping shift bytes, which are not
  // counted; only those bytes are copied and the character count is returned.
  while (q < w && count < outSize) {
    if (shift && (work[q] == so || work[q] == si)) {
      s = work[q++] == so;
      continue;
    }
    int n = single ? 1 : shift ? Width(cp, s) : Len(cp, work[q]);
    if (q + n > w) break;
    q += n;
    ++count;
  }
  std::memcpy(output, work, size_t(q));
  return count;
}

template <typename T>
int Ulen(const T* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

}  // namespace

extern "C" {

int TCMapString(TCLocale* locale, char* output, int outputSize, const char* input, int inputLength, int mapping) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;  // no locale given and none set
  // The plain form starts both sides in state 0 and never treats bytes as shifts.
  return MapBytes(loc, output, 0, outputSize, input, 0, inputLength, uint32_t(mapping), false);
}

int TCMapStringEx(TCLocale* locale, char* output, TCState outputState, int outputSize, const char* input,
                  TCState inputState, int inputLength, int mapping) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  // Without shift states the state arguments are ignored.
  if (!(loc->flags & TCLF_SHIFT)) return TCMapString(loc, output, outputSize, input, inputLength, mapping);
  return MapBytes(loc, output, outputState, outputSize, input, inputState, inputLength, uint32_t(mapping), true);
}

int TCMapStringU(TCLocale* locale, char16_t* output, int outputSize, const char16_t* input, int inputLength,
                 int mapping) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  // In this form the char-count flag is accepted but changes nothing, as sizes are already in
  // units.
  const uint32_t kind = uint32_t(mapping) & ~uint32_t(kCharCount);
  if (!KnownKind(kind)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  // The copy kinds receive the length as given, negative included.
  if (kind == kCopy || kind == kCopyToo) return TCStrcpyU(loc, output, outputSize, input, inputLength);
  if (inputLength < 0) inputLength = Ulen(input) + 1;
  int w = 0;
  if (IsCase(kind) && HasRules(loc, kind)) {
    for (int i = 0; i < inputLength;) {
      char16_t r1, r2;
      int consumed = 1;
      int found = Rule(loc, kind, input[i], 0, &r1, &r2);
      // The pair is tried only when the unit alone has no rule and a next unit exists; a match
      // consumes both.
      if (!found && i + 1 < inputLength && (found = Rule(loc, kind, input[i], input[i + 1], &r1, &r2))) consumed = 2;
      if (!found) {
        r1 = IsUpper(kind) ? TCToUpperUcs(loc, input[i]) : TCToLowerUcs(loc, input[i]);
        found = 1;
      }
      // A two-unit result is written only whole; e.g. "a" then sharp s into 2 units writes A, then
      // stops and returns 1.
      if (w + found > outputSize) break;
      output[w++] = r1;
      if (found == 2) output[w++] = r2;
      i += consumed;
    }
    loc->lastError = 0;
    return w;
  }
  // Without rules each unit maps to exactly one unit, so only the first min(inputLength,
  // outputSize) units are mapped.
  const int n = std::min(inputLength, outputSize);
  for (int i = 0; i < n; ++i) {
    const char16_t u = input[i];
    char16_t m = u;
    if (IsCase(kind)) m = IsUpper(kind) ? TCToUpperUcs(loc, u) : TCToLowerUcs(loc, u);
    else if (kind == kFull) m = TCToFullWidthUcs(loc, u);
    else if (kind == kHalf) m = TCToHalfWidthUcs(loc, u);
    else if (TCGetCharTypeU(loc, u, kClassSelector) & kDigitClass) m = AsciiDigit(u) ? AsciiDigit(u) : u;
    // A mapper result of 0 keeps the original unit.
    output[w++] = m ? m : u;
  }
  loc->lastError = 0;
  return w;
}

int TCMapStringW(TCLocale* locale, uint32_t* output, int outputSize, const uint32_t* input, int inputLength,
                 int mapping) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  const uint32_t kind = uint32_t(mapping) & ~uint32_t(kCharCount);
  if (!KnownKind(kind)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  // Unlike the UCS-2 form, a negative length is resolved before the copy kinds.
  if (inputLength < 0) inputLength = Ulen(input) + 1;
  if (kind == kCopy || kind == kCopyToo) return TCWcscpy(loc, output, outputSize, input, inputLength);
  const TCObject* cp = loc->codePage;
  const bool single = TCCpMaxWidth(cp) == 1;
  // Values below 256 are single bytes; larger ones are packed multibyte characters.
  auto unitOf = [&](uint32_t v) { return v < 256 ? TCCpToUcs(cp, uint8_t(v)) : TCPackedToUcs2(cp, v); };
  auto caseOf = [&](uint32_t v) {
    if (v < 256) return uint32_t(TCCp(cp)[(IsUpper(kind) ? tccp::UPPER : tccp::LOWER) + v]);
    return TCMapPacked(cp, v, IsUpper(kind) ? 4 : 2);
  };
  int w = 0;
  if (IsCase(kind) && HasRules(loc, kind)) {
    for (int i = 0; i < inputLength;) {
      char16_t r1, r2;
      int consumed = 1;
      int found = Rule(loc, kind, unitOf(input[i]), 0, &r1, &r2);
      if (!found && i + 1 < inputLength && (found = Rule(loc, kind, unitOf(input[i]), unitOf(input[i + 1]), &r1, &r2)))
        consumed = 2;
      if (w + (found ? found : 1) > outputSize) break;
      if (found) {
        output[w++] = TCUcs2ToPacked(cp, r1);
        if (found == 2) output[w++] = TCUcs2ToPacked(cp, r2);
      } else {
        // Unmatched characters use the code-page case mapping, not the UCS-2 mapper.
        output[w++] = caseOf(input[i]);
      }
      i += consumed;
    }
    loc->lastError = 0;
    return w;
  }
  const int n = std::min(inputLength, outputSize);
  for (int i = 0; i < n; ++i) {
    const uint32_t v = input[i];
    uint32_t m = v;
    if (IsCase(kind)) {
      m = caseOf(v);
    } else if (kind == kFull) {
      // On a single-byte page m is 0 and the value is kept.
      m = single ? 0 : v < 256 ? FullWidthByte(cp, uint8_t(v)) : TCWidenPacked(cp, v);
    } else if (kind == kHalf) {
      m = single ? 0 : TCNarrowPacked(cp, v);
    } else if (TCGetCharTypeW(loc, v, kClassSelector) & kDigitClass) {
      char16_t d = AsciiDigit(unitOf(v));
      // The ASCII digit is converted back to a packed code-page value.
      m = d ? TCUcs2ToPacked(cp, d) : v;
    }
    output[w++] = m ? m : v;
  }
  loc->lastError = 0;
  return w;
}

}  // extern "C"
