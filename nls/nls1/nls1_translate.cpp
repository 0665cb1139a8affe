// NLS1_TranslateString: a whole string from one code page into another, character by
// character, with shift-state handling on both sides; it allocates nothing.
#include <algorithm>
#include <cstring>

#include "nls/core/tcint.h"
#include "nls/nls1/nls1.h"

namespace {

constexpr int kUcs2 = 1200;
// kTerminate appends a zero. kCharMode measures sizes and counts in characters instead of bytes.
// kBlankFill pads the target with blanks, and kBlankTolerance lets an overflow pass when only
// blanks are left.
constexpr unsigned kTerminate = 8;
constexpr unsigned kCharMode = 0x4000;
constexpr unsigned kBlankFill = 0x400000;
constexpr unsigned kBlankTolerance = 0x800000;

// Describes how one side is read or written. UCS-2 sides bypass the code-page object. blank is the
// code page's byte for U+0020, left at ' ' when that conversion yields nothing.
struct Side {
  bool ucs2 = false;
  const TCObject* cp = nullptr;
  int maxWidth = 2;
  bool shift = false;
  uint8_t so = 0, si = 0, blank = ' ';
};

int Classify(int id, Side* side, const char* which) {
  if (id == kUcs2) {
    side->ucs2 = true;
    return 0;
  }
  int err = 0;
  TCObject* cp = tcGlobals && tcGlobals->objManager
                     ? TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, uint16_t(id), 0, &err)
                     : nullptr;
  if (!cp) {
    TCTrace(0x10, "Unable to locate codepage %d", id);
    if (!err) err = TCE_NOTFOUND;
    // No error code at all becomes TCE_NOTFOUND, and a missing file is reported as a missing code
    // page.
    return err == TCE_FILENOTFOUND ? TCE_NOCODEPAGE : err;
  }
  side->cp = cp;
  side->maxWidth = TCCpMaxWidth(cp);
  uint8_t blank[4] = {' '};
  if (TCUcs2ToMbchar(cp, u' ', blank) > 0) side->blank = blank[0];
  // Only multibyte pages are checked for shift states; their shift-out and shift-in bytes are kept
  // for the loop in NLS1_TranslateString.
  if (side->maxWidth == 1) {
    TCTrace(0x08, "%s codepage %d is single byte", which, id);
  } else if (TCCpShift(cp)) {
    side->shift = true;
    side->so = TCCpSO(cp);
    side->si = TCCpSI(cp);
    TCTrace(0x08, "%s codepage %d is shift sensitive, Shift-In=%02X, Shift-Out=%02x", which, id, side->si, side->so);
  } else {
    TCTrace(0x08, "%s codepage %d is not shift sensitive", which, id);
  }
  return 0;
}

char16_t Unit(const uint8_t* p) {
  char16_t u;
  // memcpy reads a possibly unaligned unit in native byte order.
  std::memcpy(&u, p, 2);
  return u;
}

// True when everything from pos on is blanks of the source.
bool OnlyBlanks(const Side& s, const uint8_t* src, int pos, int length, bool inRun) {
  if (s.ucs2) {
    // A trailing odd byte is not checked.
    for (; pos + 1 < length; pos += 2)
      if (Unit(src + pos) != u' ') return false;
    return true;
  }
  // Inside a shift-out run the bytes belong to double-byte characters, so they never count as
  // single-byte blanks.
  if (inRun) return false;
  for (; pos < length; ++pos)
    if (src[pos] != s.blank) return false;
  return true;
}

}  // namespace

extern "C" int NLS1_TranslateString(int targetCp, void* targetBuffer, int targetSize, int sourceCp,
                                    const void* sourceBuffer, int sourceLength, int* count, unsigned flags,
                                    int* rc) {
  // Resolving the thread locale also starts the library, and Classify needs the library's object
  // manager.
  NLS1_PrivateFunction_GetThreadLocale();
  *rc = 0;
  *count = 0;
  Side src, dst;
  // Both sides are classified, and traced, before either error is reported; the source's error
  // wins.
  int first = Classify(sourceCp, &src, "Source");
  int second = Classify(targetCp, &dst, "Target");
  if (first || second) {
    *count = 0;
    *rc = first ? first : second;
    return -1;
  }
  const bool tolerant = flags & kBlankTolerance;
  const bool fill = flags & kBlankFill;
  const bool charMode = flags & kCharMode;
  const unsigned rest = flags & ~(kBlankTolerance | kBlankFill | kCharMode);
  // Any bits other than the three mode flags and kTerminate fail with TCE_BADARG.
  if (rest != 0 && rest != kTerminate) {
    *rc = TCE_BADARG;
    return -1;
  }
  const bool terminate = rest == kTerminate;
  const auto* in = static_cast<const uint8_t*>(sourceBuffer);
  auto* out = static_cast<uint8_t*>(targetBuffer);
  // In character mode sourceLength counts characters. Here it becomes bytes, two per UCS-2 unit.
  if (charMode && sourceLength > 0)
    sourceLength = src.ucs2 ? sourceLength * 2 : TCCharsToBytes(src.cp, in, 0, sourceLength);

  *count = 0;
  // With empty input or output, a zero is written only when kTerminate is set and there is room.
  // The return is 1 in character mode, 2 for a UCS-2 zero in byte mode, and otherwise 1.
  if (sourceLength == 0 || targetSize == 0) {
    if (!terminate || targetSize < 1) return 0;
    if (dst.ucs2 && (charMode || targetSize >= 2)) {
      out[0] = out[1] = 0;
      return charMode ? 1 : 2;
    }
    out[0] = 0;
    return 1;
  }
  if (dst.ucs2 && targetSize < 2) {
    *rc = TCE_TOOSMALL;
    return -1;
  }
  bool counted = false;
  // A negative length means the source ends at its zero, which is not converted. counted lets a
  // zero be appended at the end when all input was used and it fits.
  if (sourceLength < 0) {
    int n = 0;
    if (src.ucs2)
      while (Unit(in + n)) n += 2;
    else
      while (in[n]) ++n;
    sourceLength = n;
    counted = true;
    TCTrace(0x10, "Source length = %d", n);
  }
  // Room for the terminator is taken off before converting, so the zero always fits later.
  if (terminate) targetSize -= (dst.ucs2 && !charMode) ? 2 : 1;

  int pos = 0, written = 0, chars = 0, lastSource = 0;
  bool srcRun = false, dstRun = false;
  // Without shift states and in byte mode, whole runs of characters go through the core's
  // string converters while they fit; the rest, and anything unusual, goes one by one.
  if (!src.shift && !dst.shift && !charMode) {
    constexpr int kChunk = 1024;
    char16_t units[kChunk];
    uint8_t bytes[kChunk * 4];
    // The fast path needs at least 16 bytes left and takes up to 1024 characters per round, ending
    // multibyte chunks on character boundaries. A zero byte or unit, or a chunk that would
    // overflow the target, breaks out. The per-character loop then converts whatever still fits.
    while (sourceLength - pos >= 16) {
      int end = pos, nu = 0;
      if (src.ucs2) {
        end = pos + std::min(kChunk * 2, (sourceLength - pos) & ~1);
        nu = (end - pos) / 2;
        std::memcpy(units, in + pos, size_t(end - pos));
      } else {
        if (src.maxWidth == 1) {
          end = pos + std::min(kChunk, sourceLength - pos);
        } else {
          for (int k = 0; k < kChunk && end < sourceLength; ++k) {
            int n = TCCpLen(src.cp, in[end]) ? TCCpLen(src.cp, in[end]) : 1;
            if (end + n > sourceLength) break;
            end += n;
          }
        }
        if (end == pos || std::memchr(in + pos, 0, size_t(end - pos))) break;
        nu = TCStringToUcs2(src.cp, in + pos, end - pos, units);
      }
      if (std::find(units, units + nu, char16_t(0)) != units + nu) break;
      if (dst.ucs2) {
        if (written / 2 + nu > targetSize / 2) break;
        std::memcpy(out + written, units, size_t(nu) * 2);
        written += nu * 2;
      } else {
        int nb = TCUcs2ToString(dst.cp, units, 0, nu, bytes);
        if (written + nb > targetSize) break;
        std::memcpy(out + written, bytes, size_t(nb));
        written += nb;
      }
      chars += nu;
      pos = end;
    }
  }
  while (pos < sourceLength) {
    if (src.shift) {
      // Shift bytes change only the run state and are not characters; a source that ends in one
      // ends the loop.
      if (in[pos] == src.so) {
        srcRun = true;
        ++pos;
      } else if (in[pos] == src.si) {
        srcRun = false;
        ++pos;
      }
      if (pos >= sourceLength) break;
    }
    int n;
    if (src.ucs2) n = 2;
    else if (src.maxWidth == 1) n = 1;
    else if (src.shift) n = srcRun ? src.maxWidth : 1;
    else n = TCCpLen(src.cp, in[pos]) ? TCCpLen(src.cp, in[pos]) : 1;
    // A character cut off by the end of the source is not converted.
    if (pos + n > sourceLength) break;
    char16_t u = src.ucs2 ? Unit(in + pos) : n == 1 ? TCCpToUcs(src.cp, in[pos]) : TCMbcharToUcs2(src.cp, in + pos);
    uint8_t bytes[8];
    int tn;
    if (dst.ucs2) {
      std::memcpy(bytes, &u, 2);
      tn = 2;
    } else {
      tn = TCUcs2ToMbchar(dst.cp, u, bytes);
      // A character the target cannot encode still counts as one byte.
      if (tn <= 0) tn = 1;
    }
    int shiftByte = 0;
    // A shift byte is needed when a double-byte character starts outside a run, or a single-byte
    // one comes inside a run.
    if (dst.shift && ((tn >= 2 && !dstRun) || (tn == 1 && dstRun))) shiftByte = 1;
    bool fits = charMode ? chars + 1 <= targetSize
                : dst.ucs2 ? written / 2 + 1 <= targetSize / 2
                           : written + tn + shiftByte <= targetSize;
    if (!fits) {
      // With kBlankTolerance, an overflow is not an error if only source blanks remain. Either
      // way, the loop stops here.
      if (!(tolerant && OnlyBlanks(src, in, pos, sourceLength, srcRun))) *rc = TCE_TOOSMALL;
      break;
    }
    if (shiftByte) {
      out[written++] = dstRun ? dst.si : dst.so;
      dstRun = !dstRun;
    }
    std::memcpy(out + written, bytes, size_t(tn));
    written += tn;
    ++chars;
    pos += n;
    lastSource = n;
  }
  if (dst.shift && dstRun) {
    // Example: a 10-byte target filled to 10 inside a run with maxWidth 2 backs off to 8, and the
    // shift-in then brings it to 9.
    if (!charMode && written >= targetSize) {
      // The closing shift-in takes the last character's place: the caller learns of it and
      // can go on from that character.
      written -= dst.maxWidth;
      --chars;
      pos -= lastSource;
      *rc = TCE_TOOSMALL;
    }
    out[written++] = dst.si;
  }
  if (fill) {
    // Padding goes up to the target size, which already had room for the terminator taken off, so
    // the zero still fits.
    if (dst.ucs2) {
      int units = charMode ? targetSize : targetSize / 2;
      for (int k = written / 2; k < units; ++k, ++chars, written += 2) std::memcpy(out + written, u" ", 2);
    } else if (charMode) {
      for (; chars < targetSize; ++chars) out[written++] = dst.blank;
    } else {
      for (; written < targetSize; ++written, ++chars) out[written] = dst.blank;
    }
  }
  const int zeroBytes = dst.ucs2 ? 2 : 1;
  bool room = charMode ? chars + 1 <= targetSize : written + zeroBytes <= targetSize;
  // A zero is added when kTerminate asks for it. It is also added when the length was counted, all
  // of the source was used, and the zero still fits.
  if (terminate || (counted && pos >= sourceLength && room)) {
    std::memset(out + written, 0, size_t(zeroBytes));
    written += zeroBytes;
    ++chars;
  }
  *count = charMode ? chars : pos;
  // count is characters in character mode; otherwise it is source bytes consumed, shift bytes
  // included. The return is characters or bytes written, with padding and the zero included.
  return charMode ? chars : written;
}
