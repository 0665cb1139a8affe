// Modifiable locale values: the per-handle copies of a territory's conventions.
#include "nls/core/tcint.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tclocmod");

namespace {

// Each index i pairs a territory text field with a mask bit: text slot i is refilled from field
// kTerritoryTextField[i] unless bit kTextMask[i] is set in the handle's modifiedMask.
constexpr int kTerritoryTextField[8] = {26, 30, 28, 34, 36, 38, 40, 42};  // items 62 64 68 71 72 79 80 81
// These are bits 16 to 23 of modifiedMask, one per text slot, above the number, flag,
// sign-position and separator bits that TCLocaleSetModifiable tests.
constexpr uint32_t kTextMask[8] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000};

// Appends a character's bytes, with the shift byte a change of width needs.
inline void PutShifted(const TCObject* cp, uint8_t*& o, const uint8_t* bytes, int n, int& state) {
  // State 0 is single-byte mode and 1 is double-byte mode. Example: from state 0 a two-byte
  // character gets SO first and state becomes 1; a following one-byte character gets SI and state
  // returns to 0. No closing SI is ever written here, so output may end shifted out.
  if (TCCpShift(cp)) {
    if (n == 1 && state == 1) {
      *o++ = TCCpSI(cp);
      state = 0;
    } else if (n > 1 && state == 0) {
      *o++ = TCCpSO(cp);
      state = 1;
    }
  }
  // The caller's buffer must have room for n bytes plus any shift byte; callers size for the full
  // width of every character plus one shift byte each.
  std::memcpy(o, bytes, size_t(n));
  o += n;
}

// Releases every text copy of `loc` that `image` does not hold too.
void ReleaseNew(const TCLocale* loc, const TCLocale* image) {
  // Only pointers that differ from the saved image are freed, so slots the failed rebuild never
  // reached, which still equal the image, stay owned by the image that is restored.
  for (int i = 0; i < 8; ++i) {
    if (loc->text[i] != image->text[i]) TCMemFree(loc->text[i]);
    if (loc->textU[i] != image->textU[i]) TCMemFree(loc->textU[i]);
  }
}

}  // namespace

extern "C" {

// Refreshes every value whose modifiedMask bit is clear from the territory's first part; set bits
// keep the handle's own value. On TCE_NOMEM the slots filled so far already point at new copies
// and the old ones are not freed here, so the caller must undo (see TCLocaleSetTerritory).
int TCLocaleSetModifiable(TCLocale* loc) {
  RAS1_ENTRY("TCLocaleSetModifiable");
  RAS1_ENTER();
  const uint8_t* t = loc->territory->part[0];
  const TCObject* cp = loc->codePage;
  uint32_t mask = loc->modifiedMask;
  uint16_t tflags = TCGet16(t + 20);
  if (!(mask & 0x1)) loc->digits = TCGet16(t + 10);
  if (!(mask & 0x2)) loc->currencyDigits = TCGet16(t + 12);
  if (!(mask & 0x4)) loc->intlCurrencyDigits = TCGet16(t + 14);
  // Mask bits 0x8 to 0x100 guard handle flag bits 0 to 5, and handle bit b takes territory bit
  // b+1. Example: with 0x20 clear in the mask, handle bit 0x4 is copied from territory bit 0x8.
  for (int bit = 0; bit < 6; ++bit) {
    if (mask & (0x8u << bit)) continue;
    uint16_t handleBit = uint16_t(1u << bit);
    loc->flags = uint16_t((tflags & (2u << bit)) ? loc->flags | handleBit : loc->flags & ~handleBit);
  }
  if (!(mask & 0x200)) loc->positiveSignPosition = t[16];
  if (!(mask & 0x400)) loc->negativeSignPosition = t[17];
  // Mask bits 0x800 to 0x8000 guard the five separators, read as 16-bit values from offsets 0 to
  // 8. The one-byte form is only replaced when the code page encodes the character in one byte;
  // otherwise the old byte stays.
  for (int i = 0; i < 5; ++i) {
    if (mask & (0x800u << i)) continue;
    char16_t u = char16_t(TCGet16(t + 2 * i));
    loc->sepCharU[i] = u;
    uint32_t packed = TCUcs2ToPacked(cp, u);
    if (packed < 256) loc->sepChar[i] = char(packed);
  }
  int width = TCCpMaxWidth(cp);
  bool shift = TCCpShift(cp);
  // Each unguarded slot gets a new pair of copies: code-page bytes in text[i] and UCS-2 in
  // textU[i].
  for (int i = 0; i < 8; ++i) {
    if (mask & kTextMask[i]) continue;
    int n;
    const char16_t* src = TCTerritoryText(loc->territory, kTerritoryTextField[i], &n);
    // n counts the terminator, so forcing n to at least 1 leaves room for it when the territory
    // has no text.
    if (n < 1) n = 1;
    // Room for a shift byte before every character when the code page has shift states.
    size_t bytes = size_t(n) * size_t(width) + (shift ? size_t(n) + 1 : 0);
    // Example: n = 4 (three characters plus terminator), width 2 on a shift page: 4*2 + 4 + 1 = 13
    // bytes.
    auto* copy = static_cast<uint8_t*>(TCMemAlloc(bytes));
    if (!copy && i == 0) RAS1_LINE(RAS1_ERROR, "Unable to allocate %d bytes, (%d * %d)", int(bytes), n, width);
    // The UCS-2 copy is only tried after the byte copy succeeds; either failure frees the byte
    // copy and leaves slot i unchanged.
    auto* copyU = copy ? static_cast<char16_t*>(TCMemAlloc(size_t(n) * 2)) : nullptr;
    if (!copy || !copyU) {
      TCMemFree(copy);
      RAS1_EXIT(TCE_NOMEM);
      return TCE_NOMEM;
    }
    if (i == 1) RAS1_LINE(RAS1_DETAIL, "Setting currency for locale %p to %p", static_cast<void*>(loc), static_cast<void*>(copy));
    uint8_t* o = copy;
    int state = 0;
    int k = 0;
    // The byte copy stops at n-1 characters or at a zero unit, whichever comes first; each unit is
    // read with TCGet16, not as a host char16_t.
    for (; k < n - 1 && src[k]; ++k) {
      uint8_t tmp[8];
      int len = TCUcs2ToMbchar(cp, char16_t(TCGet16(reinterpret_cast<const uint8_t*>(src + k))), tmp);
      PutShifted(cp, o, tmp, len, state);
    }
    *o = 0;
    // Unlike the byte copy, the UCS-2 copy takes all n-1 units even past a zero.
    for (int j = 0; j < n - 1; ++j) copyU[j] = char16_t(TCGet16(reinterpret_cast<const uint8_t*>(src + j)));
    copyU[n - 1] = 0;
    loc->text[i] = reinterpret_cast<char*>(copy);
    loc->textU[i] = copyU;
  }
  RAS1_EXIT(0);
  return 0;
}

// Frees each of givenUp's copies that kept no longer points at; copies shared by both, such as
// guarded slots, survive.
void TCLocaleFreeReplaced(const TCLocale* kept, const TCLocale* givenUp) {
  for (int i = 0; i < 8; ++i) {
    if (givenUp->text[i] != kept->text[i]) TCMemFree(givenUp->text[i]);
    if (givenUp->textU[i] != kept->textU[i]) TCMemFree(givenUp->textU[i]);
  }
}

// The bitwise image is taken before anything changes, so a failure can drop just the new copies
// and restore the whole struct; old copies are only freed once the rebuild has fully succeeded.
int TCLocaleSetTerritory(TCLocale* loc, TCObject* territory) {
  TCLocale image = *loc;
  loc->territory = territory;
  if (TCLocaleSetModifiable(loc) != 0) {
    ReleaseNew(loc, &image);
    *loc = image;
    return TCE_NOMEM;
  }
  TCLocaleFreeReplaced(loc, &image);
  return 0;
}

// Decodes each src character to UCS-2 and re-encodes it in dst, dropping src shift bytes and
// writing dst ones as needed. Returns bytes written including the terminator.
int TCConvertCodepageText(const TCObject* src, const TCObject* dst, const uint8_t* text, uint8_t* out) {
  uint8_t* o = out;
  bool srcShift = TCCpShift(src);
  int srcState = 0, dstState = 0;
  const uint8_t* p = text;
  while (*p) {
    int n;
    if (srcShift) {
      // On a shift page, SO and SI only change the width used to read the next characters and
      // produce no output.
      if (*p == TCCpSI(src) || *p == TCCpSO(src)) {
        srcState = *p == TCCpSO(src);
        ++p;
        continue;
      }
      n = srcState ? TCCpMaxWidth(src) : 1;
    } else {
      n = TCCpLen(src, *p);
      // A length below 1 is counted as one byte so the loop always advances.
      if (n < 1) n = 1;
    }
    int k = 0;
    while (k < n && p[k]) ++k;
    // Example: a two-byte lead byte just before the terminator gives k = 1 < n = 2, so that byte
    // is dropped and conversion ends.
    if (k < n) break;  // cut by the terminator
    char16_t u = n == 1 ? TCCpToUcs(src, *p) : TCMbcharToUcs2(src, p);
    p += n;
    uint8_t tmp[8];
    int len = TCUcs2ToMbchar(dst, u, tmp);
    PutShifted(dst, o, tmp, len, dstState);
  }
  *o++ = 0;
  return int(o - out);
}

// A separator that needs more than one byte in the new page refuses the switch with TCE_NOSBCS and
// restores the image; nothing has been allocated by then. The eight byte texts are re-encoded;
// textU is left as it is.
int TCLocaleSetCodepage(TCLocale* loc, TCObject* codePage) {
  TCLocale image = *loc;
  const TCObject* old = loc->codePage;
  loc->codePage = codePage;
  loc->flags = uint16_t(TCCpMaxWidth(codePage) == 1 ? loc->flags | TCLF_SINGLE_BYTE : loc->flags & ~TCLF_SINGLE_BYTE);
  loc->flags = uint16_t(TCCpShift(codePage) ? loc->flags | TCLF_SHIFT : loc->flags & ~TCLF_SHIFT);
  for (int i = 0; i < 5; ++i) {
    // The stored byte is decoded with the old page and encoded with the new one.
    uint32_t packed = TCUcs2ToPacked(codePage, TCCpToUcs(old, uint8_t(loc->sepChar[i])));
    if (packed >= 256) {
      *loc = image;
      return TCE_NOSBCS;
    }
    loc->sepChar[i] = char(packed);
  }
  int width = TCCpMaxWidth(codePage);
  bool shift = TCCpShift(codePage);
  for (int i = 0; i < 8; ++i) {
    const char* oldText = image.text[i] ? image.text[i] : "";
    size_t len = std::strlen(oldText);
    // Example: len 3, width 2, shift page: 3*2 + 1 + 4 = 11 bytes.
    size_t size = len * size_t(width) + 1 + (shift ? len + 1 : 0);
    auto* work = static_cast<uint8_t*>(TCMemAlloc(size));
    if (!work) {
      ReleaseNew(loc, &image);
      *loc = image;
      return TCE_NOMEM;
    }
    int n = TCConvertCodepageText(old, codePage, reinterpret_cast<const uint8_t*>(oldText), work);
    // The handle's copies all go back through the plain release hook, so the exact-size
    // copy comes from the plain allocate hook too.
    auto* exact = static_cast<char*>(TCMemAlloc(size_t(n)));
    // If the exact-size copy cannot be had, the larger work buffer is kept instead; both come from
    // TCMemAlloc, so either is released the same way.
    if (exact) {
      std::memcpy(exact, work, size_t(n));
      TCMemFree(work);
      loc->text[i] = exact;
    } else {
      loc->text[i] = reinterpret_cast<char*>(work);
    }
  }
  // Old texts are released only after all eight slots hold new copies.
  TCLocaleFreeReplaced(loc, &image);
  return 0;
}

}  // extern "C"
