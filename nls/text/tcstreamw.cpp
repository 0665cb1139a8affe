// Writing characters to a text stream and pushing characters back onto one.
#include "nls/text/internal/tcstreamio.h"
#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

// Result codes that this file's routines store in lastError.
constexpr int kWrongDirection = 60;
constexpr int kWriteFailed = 65;

inline bool Shifted(const TCLocale* loc) { return (loc->flags & TCLF_SHIFT) != 0; }

// Keeps the unwritten rest of a character (after an optional shift byte) for the next write.
int Keep(TCStream* s, TCLocale* loc, int shiftByte, const uint8_t* rest, int n) {
  // Appends the optional shift byte and the unsent bytes behind any held bytes, then returns 0
  // with kWriteFailed. If they would not all fit, nothing is kept and the error is TCE_TOOSMALL.
  int extra = shiftByte >= 0 ? 1 : 0;
  if (s->heldCount + extra + n > TC_STREAM_HELD) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  if (extra) s->held[s->heldCount++] = uint8_t(shiftByte);
  std::memcpy(s->held + s->heldCount, rest, size_t(n));
  s->heldCount = uint16_t(s->heldCount + n);
  loc->lastError = kWriteFailed;
  return 0;
}

// Held bytes are sent first so the output keeps its order. If any held bytes remain unsent, all n
// new bytes are held behind them; after a partial send, only the unsent tail is held. Returns 1
// only when everything went out.
int WriteBytes(TCStream* s, TCLocale* loc, const uint8_t* bytes, int n) {
  if (s->direction != 1) {
    loc->lastError = kWrongDirection;
    return 0;
  }
  loc->lastError = 0;
  if (!tcstream::SendHeld(s)) return Keep(s, loc, -1, bytes, n);
  int sent = tcstream::Send(s, bytes, n);
  if (sent < n) return Keep(s, loc, -1, bytes + sent, n - sent);
  return 1;
}

// Sends a shift-out (state 1) or a shift-in (state 0) before the character when streamState
// differs. For example, a single-byte character after a double-byte one goes out as shift-in
// followed by the byte.
int WriteShifted(TCStream* s, TCLocale* loc, const uint8_t* bytes, int n, int state) {
  if (s->direction != 1) {
    loc->lastError = kWrongDirection;
    return 0;
  }
  const TCObject* cp = loc->codePage;
  const uint8_t shift = state ? TCCpSO(cp) : TCCpSI(cp);
  // The shift byte still due goes to the held bytes in front of the character.
  auto keepShifted = [&]() {
    bool due = s->streamState != state;
    int rc = Keep(s, loc, due ? shift : -1, bytes, n);
    // streamState changes only when the shift byte was actually held, because sending it later
    // switches the mode; a TCE_TOOSMALL refusal leaves the state unchanged.
    if (due && loc->lastError == kWriteFailed) s->streamState = uint8_t(state);
    return rc;
  };
  if (!tcstream::SendHeld(s)) return keepShifted();
  if (s->streamState != state) {
    if (tcstream::Send(s, &shift, 1) < 1) return keepShifted();
    s->streamState = uint8_t(state);
  }
  int sent = tcstream::Send(s, bytes, n);
  // The shift byte has already gone out, so only the unsent character bytes are held.
  if (sent < n) return Keep(s, loc, -1, bytes + sent, n - sent);
  loc->lastError = 0;
  return 1;
}

// Puts n bytes in front of the held ones, with a shift byte between them when given.
int PushFront(TCStream* s, TCLocale* loc, const uint8_t* bytes, int n, int shiftByte) {
  // Shifts the held bytes right by n plus the optional shift byte, so the pushed character is read
  // first. Refuses with TCE_TOOSMALL when the total would exceed TC_STREAM_HELD.
  int extra = shiftByte >= 0 ? 1 : 0;
  if (s->heldCount + n + extra > TC_STREAM_HELD) {
    loc->lastError = TCE_TOOSMALL;
    return 0;
  }
  std::memmove(s->held + n + extra, s->held, s->heldCount);
  std::memcpy(s->held, bytes, size_t(n));
  if (extra) s->held[n] = uint8_t(shiftByte);
  s->heldCount = uint16_t(s->heldCount + n + extra);
  return 1;
}

// Push-back on a shift-state stream: the held bytes stay readable in their own state.
int PushShifted(TCStream* s, TCLocale* loc, const uint8_t* bytes, int n, int state) {
  const TCObject* cp = loc->codePage;
  int shiftByte = -1;
  // The separating byte switches back to the held bytes' state after the new character, and
  // ReadHeld consumes it. For example, held C1 in state 0 plus pushed 45 41 in state 1 gives 45
  // 41, shift-in, C1 with heldState 1.
  if (s->heldCount > 0) {
    if (state == 0 && s->heldState == 1) shiftByte = TCCpSO(cp);
    if (state == 1 && s->heldState == 0) shiftByte = TCCpSI(cp);
  }
  if (!PushFront(s, loc, bytes, n, shiftByte)) return 0;
  // heldState always describes the first held character.
  s->heldState = uint8_t(state);
  return 1;
}

// Push-back is allowed only on read streams; success clears lastError.
bool CheckReadStream(TCStream* s, TCLocale* loc) {
  if (s->direction != 0) {
    loc->lastError = kWrongDirection;
    return false;
  }
  loc->lastError = 0;
  return true;
}

}  // namespace

namespace tcstream {

// Offers the remaining bytes until all of them are taken. A negative result stops the loop at
// once, and kMaxIdleCalls zero results in a row stop it too, so a routine that keeps taking
// nothing cannot hang the write. Returns the number of bytes taken.
int Send(TCStream* s, const uint8_t* bytes, int n) {
  int done = 0, idle = 0;
  while (done < n) {
    int32_t r = s->io(s->handle, const_cast<uint8_t*>(bytes + done), n - done);
    if (r < 0) break;
    if (r == 0) {
      if (++idle >= kMaxIdleCalls) break;
      continue;
    }
    idle = 0;
    done += r > n - done ? n - done : r;  // more than offered counts as all of it
  }
  return done;
}

// Moves any unsent rest to the front of held, and returns true only when nothing remains.
bool SendHeld(TCStream* s) {
  if (s->heldCount == 0) return true;
  int sent = Send(s, s->held, s->heldCount);
  std::memmove(s->held, s->held + sent, size_t(s->heldCount - sent));
  s->heldCount = uint16_t(s->heldCount - sent);
  return s->heldCount == 0;
}

}  // namespace tcstream

extern "C" {

int TCWriteChar(TCStream* stream, TCLocale* locale, const char* position) {
  TCLocale* loc = TCResolve(locale);
  const auto* bytes = reinterpret_cast<const uint8_t*>(position);
  // The byte count comes from the lead byte, and no shift bytes are written.
  return WriteBytes(stream, loc, bytes, Len(loc->codePage, bytes[0]));
}

int TCWriteCharEx(TCStream* stream, TCLocale* locale, const char* position, TCState state, int) {
  TCLocale* loc = TCResolve(locale);
  if (!Shifted(loc)) return TCWriteChar(stream, loc, position);
  state = state ? 1 : 0;
  // The width of the given state decides how many bytes are taken from position.
  return WriteShifted(stream, loc, reinterpret_cast<const uint8_t*>(position), Width(loc->codePage, state), state);
}

int TCWriteCharU(TCStream* stream, TCLocale* locale, char16_t unit) {
  uint8_t bytes[2];
  std::memcpy(bytes, &unit, 2);
  // Writes two bytes in machine order, with no shift handling even on a shift-state page.
  return WriteBytes(stream, TCResolve(locale), bytes, 2);
}

int TCWriteCharW(TCStream* stream, TCLocale* locale, uint32_t value, int) {
  TCLocale* loc = TCResolve(locale);
  uint8_t bytes[4];
  int n = TCUnpackChar(bytes, value);
  // A packed value of more than one byte is written in the double-byte state.
  if (Shifted(loc)) return WriteShifted(stream, loc, bytes, n, n > 1 ? 1 : 0);
  return WriteBytes(stream, loc, bytes, n);
}

int TCUngetChar(TCStream* stream, TCLocale* locale, const char* position) {
  TCLocale* loc = TCResolve(locale);
  if (!CheckReadStream(stream, loc)) return 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(position);
  // No shift byte is added, and heldState is left unchanged.
  return PushFront(stream, loc, bytes, Len(loc->codePage, bytes[0]), -1);
}

int TCUngetCharEx(TCStream* stream, TCLocale* locale, const char* position, TCState state, int) {
  TCLocale* loc = TCResolve(locale);
  if (!Shifted(loc)) return TCUngetChar(stream, loc, position);
  if (!CheckReadStream(stream, loc)) return 0;
  const TCObject* cp = loc->codePage;
  const auto* bytes = reinterpret_cast<const uint8_t*>(position);
  state = state ? 1 : 0;
  // A leading shift byte in the input overrides the state argument and is skipped. For example,
  // shift-out followed by 45 41 pushes 45 41 in state 1.
  if (IsShift(cp, bytes[0])) state = *bytes++ == TCCpSO(cp);
  return PushShifted(stream, loc, bytes, Width(cp, state), state);
}

int TCUngetCharU(TCStream* stream, TCLocale* locale, char16_t unit) {
  TCLocale* loc = TCResolve(locale);
  if (!CheckReadStream(stream, loc)) return 0;
  uint8_t bytes[2];
  std::memcpy(bytes, &unit, 2);
  // Pushes two bytes in machine order, even on a shift-state page.
  return PushFront(stream, loc, bytes, 2, -1);
}

int TCUngetCharW(TCStream* stream, TCLocale* locale, uint32_t value) {
  TCLocale* loc = TCResolve(locale);
  if (!CheckReadStream(stream, loc)) return 0;
  uint8_t bytes[4];
  int n = TCUnpackChar(bytes, value);
  if (Shifted(loc)) return PushShifted(stream, loc, bytes, n, n > 1 ? 1 : 0);
  return PushFront(stream, loc, bytes, n, -1);
}

}  // extern "C"
