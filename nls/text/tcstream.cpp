// Text streams: the stream record, opening, flushing and closing, and reading characters
// and lines through the caller's I/O routine.
#include "nls/text/internal/tcstreamio.h"
#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

// Result codes that this file's routines store in the locale's lastError.
constexpr int kWrongDirection = 60;
constexpr int kEndInCharacter = 61;
constexpr int kFlushFailed = 62;
constexpr int kNotNow = 63;
constexpr int kNoCharacter = 64;
// The packed readers return this when no character comes; lastError 0 then means the input ended
// cleanly, and any other value means a failure.
constexpr uint32_t kEnd = 0xFFFFFFFFu;
constexpr int kOmitLineEnd = 0x8000;
// These are the flag bits FlagsValid accepts besides kCharCount and kOmitLineEnd: bit 0x008 and
// the four line-end forms below.
constexpr int kReadFlags = 0xF08;
// CRLF matches only when a CR comes immediately before the LF.
constexpr int kLF = 0x100, kCRLF = 0x200, kLS = 0x400, kPS = 0x800;

inline bool Shifted(const TCLocale* loc) { return (loc->flags & TCLF_SHIFT) != 0; }

// Caps the result at count, so a routine that claims more bytes than it was asked for counts as
// having delivered exactly count; zero and negative results pass through unchanged.
inline int32_t Read(TCStream* s, uint8_t* buffer, int32_t count) {
  int32_t r = s->io(s->handle, buffer, count);
  return r > count ? count : r;
}

// Removes n bytes from the front of the held buffer.
void Drop(TCStream* s, int n) {
  std::memmove(s->held, s->held + n, size_t(s->heldCount - n));
  s->heldCount = uint16_t(s->heldCount - n);
}

// Reads until `have` of `need` bytes are in buf; false (with the result code) on a failure.
bool Fill(TCStream* s, uint8_t* buf, int* have, int need, int32_t* failure) {
  // A result of zero or below stops the loop and leaves *have at the bytes already read, so the
  // caller can keep them. For example, with need 2 and have 1, a result of -2 gives failure -2 and
  // have stays 1.
  while (*have < need) {
    int32_t r = Read(s, buf + *have, need - *have);
    if (r <= 0) {
      *failure = r;
      return false;
    }
    *have += r;
  }
  return true;
}

// Reads one byte at a time while shift bytes switch streamState (1 after a shift-out, 0 after a
// shift-in). It then reads the rest of the character, whose size comes from the lead byte's length
// or, on a shift-state page, from the current state's width.
uint32_t ReadFresh(TCStream* s, TCLocale* loc) {
  const TCObject* cp = loc->codePage;
  const bool shift = Shifted(loc);
  uint8_t buf[8];
  bool begunByShift = false, afterShiftIn = false;
  for (;;) {
    int32_t r = Read(s, buf, 1);
    // If input ends before any byte and before any shift byte, the end is clean: lastError is
    // still 0 from CheckRead.
    if (r == -1 && !begunByShift) return kEnd;
    if (r != 1) {
      if (r == -1 && afterShiftIn) return kEnd;  // the input ended cleanly in single-byte mode
      // An end after a shift-out means a character was due. A zero or other negative result with
      // no byte means nothing came for a first byte.
      loc->lastError = r == -1 ? kEndInCharacter : kNoCharacter;
      s->heldState = 0;
      return kEnd;
    }
    if (!shift || !IsShift(cp, buf[0])) break;
    s->streamState = buf[0] == TCCpSO(cp);
    begunByShift = true;
    afterShiftIn = s->streamState == 0;
  }
  // The count in need includes the lead byte already stored in buf[0].
  int need = shift ? Width(cp, s->streamState) : Len(cp, buf[0]);
  int have = 1;
  int32_t failure;
  if (!Fill(s, buf, &have, need, &failure)) {
    // The partial character is held together with its state, so the next read can finish it
    // through ReadHeld.
    std::memcpy(s->held, buf, size_t(have));
    s->heldCount = uint16_t(have);
    s->heldState = s->streamState;
    // An end gives kEndInCharacter. Any other failure gives kNoCharacter if a shift byte was read
    // during this call, and kNotNow otherwise.
    loc->lastError = failure == -1 ? kEndInCharacter : begunByShift ? kNoCharacter : kNotNow;
    return kEnd;
  }
  return shift ? TCPackShiftedChar(cp, buf, s->streamState) : TCPackChar(cp, buf);
}

// Takes the first character from the held bytes, which come from a partial read or from push-back.
// Its width comes from heldState on a shift-state page, and from the lead byte otherwise.
uint32_t ReadHeld(TCStream* s, TCLocale* loc) {
  const TCObject* cp = loc->codePage;
  const bool shift = Shifted(loc);
  int need = shift ? Width(cp, s->heldState) : Len(cp, s->held[0]);
  int have = s->heldCount;
  int32_t failure;
  if (have < need) {
    // Fills directly into held, and heldCount records what arrived even on failure, so no byte
    // already read is lost.
    bool ok = Fill(s, s->held, &have, need, &failure);
    s->heldCount = uint16_t(have);
    if (!ok) {
      loc->lastError = failure == -1 ? kEndInCharacter : kNotNow;
      return kEnd;
    }
  }
  uint32_t value = shift ? TCPackShiftedChar(cp, s->held, s->heldState) : TCPackChar(cp, s->held);
  Drop(s, need);
  // A shift byte that push-back placed after the character is consumed here and sets the state of
  // the next held character. For example, held bytes 45 41, shift-in, C1 in state 1 yield 0x4541
  // and leave C1 in state 0.
  if (shift && s->heldCount > 0 && IsShift(cp, s->held[0])) {
    s->heldState = s->held[0] == TCCpSO(cp);
    Drop(s, 1);
  }
  return value;
}

// Direction 0 marks a read stream. Clearing lastError on success lets a later kEnd with lastError
// 0 count as a clean end.
bool CheckRead(TCStream* s, TCLocale* loc) {
  if (s->direction != 0) {
    loc->lastError = kWrongDirection;
    return false;
  }
  loc->lastError = 0;
  return true;
}

// Which line end, if any, the character just stored completes; its length in units.
struct LineEnds {
  // These hold the values of LF, CR, LS and PS for the unit type being read; forms selects which
  // of them count as a line end.
  uint32_t lf, cr, ls, ps;
  int forms;
  uint32_t previous = 0;
  // CRLF is checked before a lone LF, so with both forms enabled "\r\n" matches with length 2.
  // With only kCRLF, a lone LF ends nothing. With only kLF, the CR stays in the line: "ab\r\n"
  // stores four units and matches with length 1.
  int Match(uint32_t c) {
    int length = 0;
    if ((forms & kCRLF) && c == lf && previous == cr)
      length = 2;
    else if ((forms & kLF) && c == lf)
      length = 1;
    else if ((forms & kLS) && c == ls)
      length = 1;
    else if ((forms & kPS) && c == ps)
      length = 1;
    previous = c;
    return length;
  }
};

// Takes the single-byte values of the four line-end characters from the code page's table.
LineEnds CodePageEnds(const TCObject* cp, int forms) {
  const uint8_t* h = TCCp(cp);
  return {h[tccp::LF], h[tccp::CR], h[tccp::LS], h[tccp::PS], forms};
}

// For example, flag 0x10 fails this check, and the read returns -2 with TCE_BADARG.
bool FlagsValid(int flags) { return ((flags & ~(kCharCount | kOmitLineEnd)) & ~kReadFlags) == 0; }

// Stores characters from TCReadCharW until the buffer is full, a selected line end is stored, or
// input stops. Returns -2 on an error before any character, -1 at a clean end with nothing read,
// and otherwise the bytes stored or, with kCharCount, the characters (the terminator included).
int ReadBytes(TCStream* s, TCLocale* loc, char* buffer, TCState bufferState, int size, int flags, bool ex) {
  if (s->direction != 0) {
    loc->lastError = kWrongDirection;
    return -2;
  }
  if (!FlagsValid(flags)) {
    loc->lastError = TCE_BADARG;
    return -2;
  }
  loc->lastError = 0;
  if (size <= 0) return 0;
  const TCObject* cp = loc->codePage;
  const bool shift = ex && Shifted(loc);
  const bool chars = flags & kCharCount;
  const bool terminate = flags & kTerminate;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  LineEnds ends = CodePageEnds(cp, flags & 0xF00);
  // One slot is reserved for the NUL. With kCharCount, room counts characters; otherwise it counts
  // bytes.
  int room = terminate ? size - 1 : size;
  int32_t stored = 0, count = 0;
  int mode = bufferState ? 1 : 0;
  while (room > 0) {
    uint32_t v = TCReadCharW(s, loc);
    if (v == kEnd) {
      // A failure after some characters returns what was stored, without a terminator; a clean end
      // goes on to terminate the buffer.
      if (count == 0) return loc->lastError ? -2 : -1;
      if (loc->lastError) return chars ? count : stored;
      break;
    }
    uint8_t bytes[4];
    int n = TCUnpackChar(bytes, v);
    int shiftByte = -1;
    // mode follows the buffer's state, starting from bufferState; a width change costs one extra
    // shift byte.
    if (shift && n == 1 && mode == 1) shiftByte = si;
    if (shift && n > 1 && mode == 0) shiftByte = so;
    int cost = n + (shiftByte >= 0 ? 1 : 0);
    // In byte mode, a character that does not fit is pushed back so the next read starts with it.
    // For example, with "a" followed by a two-byte character, size 3 and kTerminate: room is 2,
    // "a" leaves 1, and the result is "a\0" with 2.
    if (!chars && cost > room) {
      TCUngetCharW(s, loc, v);
      break;
    }
    if (shiftByte >= 0) {
      out[stored++] = uint8_t(shiftByte);
      mode = shiftByte == so;
    }
    std::memcpy(out + stored, bytes, size_t(n));
    stored += n;
    ++count;
    room -= chars ? 1 : cost;
    // Only single-byte characters can end a line; a multibyte character clears previous, so it
    // breaks a CR-LF pair.
    int endLength = n == 1 ? ends.Match(v) : (ends.previous = 0, 0);
    if (endLength) {
      if (flags & kOmitLineEnd) {
        // Line-end units are single bytes, so the same length comes off both the byte count and
        // the character count.
        stored -= endLength;
        count -= endLength;
      }
      break;
    }
  }
  if (terminate) {
    // A buffer left in double-byte mode gets a shift-in before the NUL. For example, input of
    // shift-out, 45 41, 45 42 with size 5 stores shift-out 45 41, pushes back 4542, then adds
    // shift-in and NUL, returning 5.
    if (shift && mode == 1) {
      const int w = TCCpMaxWidth(cp);
      // With no spare byte, the last character, taken to be the page's maximum width, is removed
      // and pushed back. If fewer bytes than that are stored, the result is returned unterminated.
      if (!chars && room < 1) {
        if (stored < w) return stored;
        stored -= w;
        --count;
        TCUngetCharW(s, loc, TCPackShiftedChar(cp, out + stored, 1));
      }
      // A trailing shift-out with nothing after it is dropped rather than closed with a shift-in.
      if (stored > 0 && out[stored - 1] == so)
        --stored;
      else
        out[stored++] = si;
    }
    out[stored++] = 0;
    ++count;
  }
  return chars ? count : stored;
}

template <typename T, typename ReadOne>
int ReadUnits(TCStream* s, TCLocale* loc, T* buffer, int size, int flags, LineEnds ends, T end, ReadOne readOne) {
  if (s->direction != 0) {
    loc->lastError = kWrongDirection;
    return -2;
  }
  if (!FlagsValid(flags)) {
    loc->lastError = TCE_BADARG;
    return -2;
  }
  loc->lastError = 0;
  if (size <= 0) return 0;
  int room = (flags & kTerminate) ? size - 1 : size;
  int count = 0;
  while (count < room) {
    T v = readOne();
    if (v == end) {
      if (count == 0) return loc->lastError ? -2 : -1;
      if (loc->lastError) return count;
      break;
    }
    buffer[count++] = v;
    if (int endLength = ends.Match(v)) {
      if (flags & kOmitLineEnd) count -= endLength;
      break;
    }
  }
  if (flags & kTerminate) buffer[count++] = 0;
  return count;
}

}  // namespace

extern "C" {

// The stream is zeroed, so it starts with nothing held and both states at 0. Direction 1 means
// writing and 0 means reading.
TCStream* TCOpenStream(TCLocale* locale, TCStreamIo io, uintptr_t handle, uint32_t mode) {
  TCLocale* loc = TCResolve(locale);
  if (mode != TC_STREAM_READ && mode != TC_STREAM_WRITE) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  auto* s = static_cast<TCStream*>(TCMemAlloc(sizeof(TCStream)));
  if (!s) {
    loc->lastError = TCE_NOMEM;
    return nullptr;
  }
  TCMemZero(s, sizeof *s);
  s->io = io;
  s->handle = handle;
  s->direction = mode == TC_STREAM_WRITE ? 1 : 0;
  return s;
}

// On a write stream, a failed send discards the held bytes anyway and returns 0. On a read stream,
// flushing simply drops any partial or pushed-back bytes.
int TCFlushStream(TCStream* stream, TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  if (stream->direction == 1 && !tcstream::SendHeld(stream)) {
    stream->heldCount = 0;
    loc->lastError = kFlushFailed;
    return 0;
  }
  stream->heldCount = 0;
  loc->lastError = 0;
  return 1;
}

int TCCloseStream(TCStream* stream, TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  loc->lastError = 0;
  if (stream->direction == 1) {
    // Sends a shift-in so that output left in double-byte mode closes in single-byte mode.
    bool flushed = stream->heldCount == 0 || TCFlushStream(stream, loc);
    if (flushed && Shifted(loc) && stream->streamState == 1) {
      uint8_t si = TCCpSI(loc->codePage);
      tcstream::Send(stream, &si, 1);
    }
  }
  // The stream is freed in every case. A release failure is reported only when no earlier error is
  // set, and the result is 1 only when no error is set.
  if (!TCMemFree(stream) && loc->lastError == 0) loc->lastError = TCE_RELEASE;
  return loc->lastError == 0 ? 1 : 0;
}

// Reads a 16-bit unit as two bytes in machine order, and 0xFFFF signals that no unit came. If only
// one byte arrives, it is held and the call reports kNotNow; the next call reads the second byte.
char16_t TCReadCharU(TCStream* stream, TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  if (!CheckRead(stream, loc)) return 0xFFFF;
  char16_t unit;
  if (stream->heldCount == 0) {
    uint8_t b[2];
    int32_t r = Read(stream, b, 2);
    if (r == -1) return 0xFFFF;
    if (r == 1) {
      stream->held[0] = b[0];
      stream->heldCount = 1;
      loc->lastError = kNotNow;
      return 0xFFFF;
    }
    if (r != 2) {
      loc->lastError = kNoCharacter;
      return 0xFFFF;
    }
    std::memcpy(&unit, b, 2);
    return unit;
  }
  if (stream->heldCount == 1) {
    int32_t r = Read(stream, stream->held + 1, 1);
    if (r != 1) {
      // The first byte stays held, so a retry can complete the unit.
      loc->lastError = r == -1 ? kEndInCharacter : kNotNow;
      return 0xFFFF;
    }
    stream->heldCount = 2;
  }
  // When two or more bytes are held, as after push-back, the first two form the unit.
  std::memcpy(&unit, stream->held, 2);
  Drop(stream, 2);
  return unit;
}

uint32_t TCReadCharW(TCStream* stream, TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  if (!CheckRead(stream, loc)) return kEnd;
  // Held bytes are always read before new input.
  return stream->heldCount == 0 ? ReadFresh(stream, loc) : ReadHeld(stream, loc);
}

int TCReadString(TCStream* stream, TCLocale* locale, char* buffer, int size, int flags) {
  // No shift bytes are written to the buffer, though TCReadCharW still follows the shift bytes in
  // the stream.
  return ReadBytes(stream, TCResolve(locale), buffer, 0, size, flags, false);
}

int TCReadStringEx(TCStream* stream, TCLocale* locale, char* buffer, TCState bufferState, int size, int flags) {
  return ReadBytes(stream, TCResolve(locale), buffer, bufferState, size, flags, true);
}

int TCReadStringU(TCStream* stream, TCLocale* locale, char16_t* buffer, int size, int flags) {
  TCLocale* loc = TCResolve(locale);
  // Line ends here use the fixed Unicode values, not the code page's.
  LineEnds ends{0x000A, 0x000D, 0x2028, 0x2029, flags & 0xF00};
  return ReadUnits<char16_t>(stream, loc, buffer, size, flags, ends, char16_t(0xFFFF),
                             [&] { return TCReadCharU(stream, loc); });
}

int TCReadStringW(TCStream* stream, TCLocale* locale, uint32_t* buffer, int size, int flags) {
  TCLocale* loc = TCResolve(locale);
  LineEnds ends = CodePageEnds(loc->codePage, flags & 0xF00);
  return ReadUnits<uint32_t>(stream, loc, buffer, size, flags, ends, kEnd, [&] { return TCReadCharW(stream, loc); });
}

}  // extern "C"
