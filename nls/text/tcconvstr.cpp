// Whole-string conversion between the code pages of two locales, and code-page text to
// packed 32-bit character values.
#include <algorithm>

#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

// Views the caller's chars as unsigned bytes, so bytes above 0x7F compare correctly against shift
// bytes and index the length tables without going negative.
inline const uint8_t* U(const char* p) { return reinterpret_cast<const uint8_t*>(p); }

// One conversion, plain (shift bytes are ordinary length-table characters) or with the
// shift states of shift-sensitive source and target code pages.
int Convert(TCLocale* tgt, char* output, TCState outputState, int outputSize, TCLocale* src, const char* input,
            TCState inputState, int inputLength, int flags, bool ex) {
  const TCObject* scp = src->codePage;
  const TCObject* tcp = tgt->codePage;
  // Shift bytes get their special meaning only in the Ex entry points and only for a locale
  // flagged shift-sensitive; otherwise they are converted as ordinary characters.
  const bool srcShift = ex && (src->flags & TCLF_SHIFT);
  const bool tgtShift = ex && (tgt->flags & TCLF_SHIFT);
  const bool chars = flags & kCharCount;
  // Any nonzero state counts as 1, the state after a shift-out, which is the state in which
  // characters have double-byte width.
  inputState = inputState ? 1 : 0;
  outputState = outputState ? 1 : 0;
  // A character count is turned into a byte count before anything else, starting from the caller's
  // state only when the source honours shifts.
  if (chars && inputLength > 0) inputLength = TCCharsToBytes(scp, U(input), srcShift ? inputState : 0, inputLength);
  flags &= ~kCharCount;
  if (flags != 0 && flags != kTerminate) {
    tgt->lastError = TCE_BADARG;
    // An unknown flag combination fails with 0 in character-count mode and with -1 in byte mode.
    return chars ? 0 : -1;
  }
  tgt->lastError = 0;
  auto* out = reinterpret_cast<uint8_t*>(output);
  const uint8_t tso = TCCpSO(tcp), tsi = TCCpSI(tcp);
  // With nothing to convert or no room, only a requested terminator is written. A target left in
  // double-byte state first gets a shift-in, which counts as 1 character or 2 bytes.
  if (inputLength == 0 || outputSize == 0) {
    if (!(flags & kTerminate) || outputSize == 0) return 0;
    if (tgtShift && outputState == 1) {
      if (!chars && outputSize < 2) return 0;
      out[0] = tsi;
      out[1] = 0;
      return chars ? 1 : 2;
    }
    out[0] = 0;
    return 1;
  }
  bool terminated = false;
  // A negative length means the input is NUL-terminated. The terminator is not converted here; it
  // may be appended after the loop if it fits.
  if (inputLength < 0) {
    inputLength = Strlen(input);
    terminated = true;
  }
  // kTerminate keeps the last output unit free for the terminator, so the loop stops one unit
  // early.
  const int room = (flags & kTerminate) ? outputSize - 1 : outputSize;
  const auto* in = U(input);
  const uint8_t sso = TCCpSO(scp), ssi = TCCpSI(scp);
  // p walks input bytes, written counts output bytes and count counts converted characters. The
  // two modes track the source and target shift states on their own.
  int p = 0, written = 0, count = 0, inMode = inputState, outMode = outputState;
  bool complete = true;
  while (p < inputLength) {
    int n;
    if (srcShift) {
      // Source shift bytes produce no output; they only switch the width used to read the
      // characters that follow.
      if (in[p] == sso || in[p] == ssi) {
        inMode = in[p++] == sso;
        continue;
      }
      n = Width(scp, inMode);
    } else {
      n = Len(scp, in[p]);
    }
    // A character cut off by the input length ends the conversion, and a cut-off character is
    // never followed by an automatic terminator.
    if (p + n > inputLength) {
      complete = false;
      break;
    }
    char16_t u = (srcShift && inMode == 0) ? TCCpToUcs(scp, in[p]) : Decode(scp, in + p, n);
    uint8_t enc[4];
    int m = TCUcs2ToMbchar(tcp, u, enc);
    int shift = 0;
    // A target shift byte is emitted only when the output mode changes. For example, a double-byte
    // character written in single-byte mode needs a shift-out and 2 bytes, 3 in all.
    if (tgtShift) {
      if (m == 1 && outMode == 1)
        shift = tsi;
      else if (m >= 2 && outMode == 0)
        shift = tso;
    }
    // In character mode only the number of characters is limited. In byte mode the shift byte
    // counts too: with written 2, m 2, a shift byte and room 4, 2+2+1 exceeds 4, so conversion
    // stops.
    if (chars ? count + 1 > room : written + m + (shift ? 1 : 0) > room) {
      complete = false;
      break;
    }
    if (shift) {
      out[written++] = uint8_t(shift);
      outMode = shift == tso;
    }
    std::memcpy(out + written, enc, size_t(m));
    written += m;
    ++count;
    p += n;
  }
  bool terminate = flags & kTerminate;
  // A terminator is added on its own only for a NUL-terminated input that was converted completely
  // and still fits.
  if (!terminate && terminated && complete) {
    // Room for the terminator (and the shift-in that closes a double-byte run).
    int need = (tgtShift && outMode == 1) ? 2 : 1;
    terminate = chars ? count < outputSize : written + need <= outputSize;
  }
  if (!terminate) return chars ? count : written;
  // A target left in double-byte state must be closed by a shift-in before the NUL.
  if (tgtShift && outMode == 1) {
    const int w = TCCpMaxWidth(tcp);
    if (!chars && written + 2 > outputSize) {
      if (written < w) return written;  // not even one character to give up: no terminator
      // Drops the last character, taken as the code page's widest, to make room. For example, SO
      // A1 A2 B1 B2 with outputSize 6 becomes SO A1 A2 SI NUL, which returns 5.
      written -= w;
      --count;
    }
    // If dropping a character left a bare shift-out at the end, that byte is removed instead of
    // being closed with a shift-in.
    if (written > 0 && out[written - 1] == tso)
      --written;
    else
      out[written++] = tsi;
  }
  // The terminator is counted both as a byte and as a character.
  out[written++] = 0;
  ++count;
  return chars ? count : written;
}

int MbToWide(TCLocale* loc, uint32_t* output, int outputCount, const char* input, TCState inputState,
             int inputLength, int flags, bool ex) {
  const TCObject* cp = loc->codePage;
  const bool shift = ex && (loc->flags & TCLF_SHIFT);
  inputState = inputState ? 1 : 0;
  const auto* in = U(input);
  // Only a flags value of exactly kCharCount converts a character count to bytes.
  if (flags == kCharCount && inputLength >= 1) inputLength = TCCharsToBytes(cp, in, shift ? inputState : 0, inputLength);
  // Unlike Convert, a negative length here includes the NUL, so the terminator comes out as a 0
  // value.
  if (inputLength < 0) inputLength = Strlen(input) + 1;
  loc->lastError = 0;
  if (inputLength == 0 || outputCount == 0) return 0;
  int n = 0;
  // A single-byte code page without shifts widens each byte as it is, for example bytes 41 E9
  // become 0x41 and 0xE9.
  if (!shift && (loc->flags & TCLF_SINGLE_BYTE)) {
    n = std::min(inputLength, outputCount);
    for (int i = 0; i < n; ++i) output[i] = in[i];
    return n;
  }
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  int mode = inputState;
  for (int p = 0; p < inputLength && n < outputCount;) {
    int len;
    if (shift) {
      if (in[p] == so || in[p] == si) {
        mode = in[p++] == so;
        continue;
      }
      len = Width(cp, mode);
    } else {
      len = Len(cp, in[p]);
    }
    if (p + len > inputLength) break;
    // Shift-aware packing needs the current mode, because a double-byte character after a
    // shift-out has no lead byte that gives its width.
    output[n++] = shift ? TCPackShiftedChar(cp, in + p, mode) : TCPackChar(cp, in + p);
    p += len;
  }
  return n;
}

}  // namespace

extern "C" {

int TCConvertString(TCLocale* target, char* output, int outputSize, TCLocale* source, const char* input,
                    int inputLength, int flags) {
  // The plain form starts both sides in state 0 and treats shift bytes as ordinary characters.
  return Convert(TCResolve(target), output, 0, outputSize, TCResolve(source), input, 0, inputLength, flags, false);
}

int TCConvertStringEx(TCLocale* target, char* output, TCState outputState, int outputSize, TCLocale* source,
                      const char* input, TCState inputState, int inputLength, int flags) {
  return Convert(TCResolve(target), output, outputState, outputSize, TCResolve(source), input, inputState,
                 inputLength, flags, true);
}

int TCConvertStringW(TCLocale* target, uint32_t* output, int outputCount, TCLocale* source, const uint32_t* input,
                     int inputCount, int flags) {
  TCLocale* tgt = TCResolve(target);
  TCLocale* src = TCResolve(source);
  // kCharCount is ignored here, because packed values are already one per character.
  flags &= ~kCharCount;
  if (flags != 0 && flags != kTerminate) {
    tgt->lastError = TCE_BADARG;
    return -1;
  }
  tgt->lastError = 0;
  if (inputCount == 0 || outputCount == 0) {
    if ((flags & kTerminate) && outputCount != 0) {
      output[0] = 0;
      return 1;
    }
    return 0;
  }
  bool terminated = false;
  if (inputCount < 0) {
    // The length is measured with the target locale, not the source.
    inputCount = TCWcslen(tgt, input);
    terminated = true;
  }
  int room = (flags & kTerminate) ? outputCount - 1 : outputCount;
  // Without kTerminate, room equals outputCount, so output is simply truncated to the smaller
  // count.
  int n = std::min(room, inputCount);
  for (int i = 0; i < n; ++i) {
    uint32_t v = input[i];
    // Values below 256 are single-byte characters read through the source byte table. Larger
    // values are packed multi-byte characters.
    char16_t u = v < 256 ? TCCpToUcs(src->codePage, uint8_t(v)) : TCPackedToUcs2(src->codePage, v);
    output[i] = TCUcs2ToPacked(tgt->codePage, u);
  }
  // The terminator goes into the reserved slot, or follows a NUL-terminated input that was copied
  // fully with a slot to spare. For example, a 3-value string into 4 slots returns 4.
  if ((flags & kTerminate) || (terminated && n == inputCount && n < outputCount)) output[n++] = 0;
  return n;
}

int TCMbToWide(TCLocale* locale, uint32_t* output, int outputCount, const char* input, int inputLength, int flags) {
  return MbToWide(TCResolve(locale), output, outputCount, input, 0, inputLength, flags, false);
}

int TCMbToWideEx(TCLocale* locale, uint32_t* output, int outputCount, const char* input, TCState inputState,
                 int inputLength, int flags) {
  return MbToWide(TCResolve(locale), output, outputCount, input, inputState, inputLength, flags, true);
}

}  // extern "C"
