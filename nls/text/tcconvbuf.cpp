// Conversion handles: text converted between two code pages in pieces, with characters and
// shift bytes cut at any buffer boundary kept in the handle.
#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

// Returned when the output ran out and the rest of a character waits in pendingOutput.
constexpr int kFull = 52;
// Returned when the input ended inside a character, whose head is kept in heldInput.
constexpr int kHeld = 53;

// One side of a conversion: its code page, whether it has shift states, and that page's shift-out
// and shift-in bytes.
struct Side {
  const TCObject* cp;
  bool shift;
  uint8_t so, si;
};

inline Side SideOf(const TCLocale* loc) {
  const TCObject* cp = loc->codePage;
  bool shift = (loc->flags & TCLF_SHIFT) != 0;
  return {cp, shift, TCCpSO(cp), TCCpSI(cp)};
}

// In a shift-state page, the length comes from the current state, not from the byte; otherwise it
// comes from the lead byte.
inline int CharLength(const Side& s, uint8_t first, int state) {
  return s.shift ? Width(s.cp, state) : Len(s.cp, first);
}

inline char16_t DecodeChar(const Side& s, const uint8_t* p, int n, int state) {
  if (s.shift ? state == 0 : n == 1) return TCCpToUcs(s.cp, *p);
  return TCMbcharToUcs2(s.cp, p);
}

}  // namespace

extern "C" {

// The zeroed handle starts with both shift states at 0 and nothing held or pending. A failed
// allocation is reported on the target locale.
TCConversion* TCOpenConversion(TCLocale* target, TCLocale* source) {
  TCLocale* tgt = TCResolve(target);
  TCLocale* src = TCResolve(source);
  auto* h = static_cast<TCConversion*>(TCMemAlloc(sizeof(TCConversion)));
  if (!h) {
    tgt->lastError = TCE_NOMEM;
    return nullptr;
  }
  TCMemZero(h, sizeof *h);
  h->source = src;
  h->target = tgt;
  return h;
}

int TCCloseConversion(TCConversion* handle) { return TCMemFree(handle) ? 0 : TCE_RELEASE; }

// Each call first delivers pending output, then completes a held character, then converts until
// the input ends or the output fills. Each path writes the advanced pointers and counts back
// through finish.
int TCConvertBuffer(TCConversion* h, char** output, uint32_t* outputLeft, const char** input, uint32_t* inputLeft) {
  const Side src = SideOf(h->source);
  const Side tgt = SideOf(h->target);
  auto* out = reinterpret_cast<uint8_t*>(*output);
  const auto* in = reinterpret_cast<const uint8_t*>(*input);
  uint32_t outLeft = *outputLeft, inLeft = *inputLeft;
  auto finish = [&](int rc) {
    *output = reinterpret_cast<char*>(out);
    *outputLeft = outLeft;
    *input = reinterpret_cast<const char*>(in);
    *inputLeft = inLeft;
    return rc;
  };
  // Delivers what an earlier call could not.
  if (h->pendingCount > 0) {
    // Returns 52 before touching the input, so the input is left for the next call.
    if (outLeft == 0) return finish(kFull);
    uint32_t n = h->pendingCount < outLeft ? h->pendingCount : outLeft;
    std::memcpy(out, h->pendingOutput, n);
    out += n;
    outLeft -= n;
    // Moves the undelivered remainder to the front of pendingOutput, so the next call starts at
    // its first byte.
    if (n < h->pendingCount) {
      std::memmove(h->pendingOutput, h->pendingOutput + n, h->pendingCount - n);
      h->pendingCount = uint8_t(h->pendingCount - n);
      return finish(kFull);
    }
    h->pendingCount = 0;
  }
  // Consumes shift bytes where a character starts; false at the end of the input.
  auto skipShifts = [&]() {
    while (src.shift && inLeft > 0 && (*in == src.so || *in == src.si)) {
      h->inputState = *in == src.so;
      ++in;
      --inLeft;
    }
    return inLeft > 0;
  };
  // Keeps the head of a cut character.
  auto hold = [&]() {
    std::memcpy(h->heldInput, in, inLeft);
    h->heldCount = uint8_t(inLeft);
    in += inLeft;
    inLeft = 0;
    return finish(kHeld);
  };
  char16_t unit;
  if (h->heldCount > 0) {
    // The length comes from the held lead byte and the input state when the character was cut.
    uint32_t length = uint32_t(CharLength(src, h->heldInput[0], h->inputState));
    uint32_t missing = length - h->heldCount;
    // Still short: the new bytes join the held ones, and 53 is reported again.
    if (inLeft < missing) {
      std::memcpy(h->heldInput + h->heldCount, in, inLeft);
      h->heldCount = uint8_t(h->heldCount + inLeft);
      in += inLeft;
      inLeft = 0;
      return finish(kHeld);
    }
    std::memcpy(h->heldInput + h->heldCount, in, missing);
    in += missing;
    inLeft -= missing;
    h->heldCount = 0;
    unit = DecodeChar(src, h->heldInput, int(length), h->inputState);
  } else {
    // Input that is empty, or holds only shift bytes, ends the call with 0 and nothing held.
    if (!skipShifts()) return finish(0);
    uint32_t length = uint32_t(CharLength(src, *in, h->inputState));
    if (inLeft < length) return hold();
    unit = DecodeChar(src, in, int(length), h->inputState);
    in += length;
    inLeft -= length;
  }
  for (;;) {
    // The character is encoded at enc + 1, leaving enc[0] free for a shift byte placed in front.
    uint8_t enc[5];
    int m = TCUcs2ToMbchar(tgt.cp, unit, enc + 1);
    uint8_t* bytes = enc + 1;
    if (tgt.shift) {
      // A single byte while in double-byte mode gets a shift-in, and a double-byte character while
      // in single-byte mode gets a shift-out. So "a", one double-byte character and "b" become 6
      // bytes: a, SO, two bytes, SI, b.
      if (m == 1 && h->outputState == 1) {
        h->outputState = 0;
        *--bytes = tgt.si;
        ++m;
      } else if (m >= 2 && h->outputState == 0) {
        h->outputState = 1;
        *--bytes = tgt.so;
        ++m;
      }
    }
    // outputState is already updated here, so the shift byte in pendingOutput is delivered once
    // and never emitted again.
    if (outLeft < uint32_t(m)) {
      std::memcpy(out, bytes, outLeft);
      std::memcpy(h->pendingOutput, bytes + outLeft, size_t(m) - outLeft);
      h->pendingCount = uint8_t(size_t(m) - outLeft);
      out += outLeft;
      outLeft = 0;
      return finish(kFull);
    }
    std::memcpy(out, bytes, size_t(m));
    out += m;
    outLeft -= uint32_t(m);
    if (!skipShifts()) return finish(0);
    uint32_t length = uint32_t(CharLength(src, *in, h->inputState));
    if (inLeft < length) return hold();
    unit = DecodeChar(src, in, int(length), h->inputState);
    in += length;
    inLeft -= length;
  }
}

// Gives the most target bytes one source character can need: 1 for the same code page, otherwise
// the target's widest character plus one for a shift byte. For example, the shift-state page from
// MS932 gives 3.
uint16_t TCConversionRatio(TCLocale* target, TCLocale* source) {
  TCLocale* tgt = TCResolve(target);
  TCLocale* src = TCResolve(source);
  tgt->lastError = 0;
  if (tgt->codePage->id == src->codePage->id) return 1;
  return uint16_t(TCCpMaxWidth(tgt->codePage) + ((tgt->flags & TCLF_SHIFT) ? 1 : 0));
}

}  // extern "C"
