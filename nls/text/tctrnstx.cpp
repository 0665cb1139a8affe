// Truncating a string of a shift-sensitive code page, which must end in single-byte state.
#include "nls/text/internal/tctrunc.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tctrnstx");

using namespace tctext;

extern "C" {

int TCTruncateStringEx(TCLocale* locale, char* string, TCState state, int length, int options) {
  TCLocale* loc = TCResolve(locale);
  // Locales without shift states take the plain truncation with the same length and options, and
  // state is ignored.
  if (!(loc->flags & TCLF_SHIFT)) return TCTruncateString(loc, string, length, options);
  RAS1_ENTRY("TCTruncateStringEx");
  RAS1_ENTER();
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  const int w = TCCpMaxWidth(cp);
  // Any nonzero state counts as double-byte state, 1.
  const TCState initial = state ? 1 : 0;
  const bool chars = options & kCharCount;
  if (chars && length > 0) length = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(string), initial, length);
  const tctrunc::Blanks b = tctrunc::Prepare(loc, uint32_t(options));
  loc->lastError = 0;
  const int size = Strlen(string);
  // When length < 1 these defaults stay, so the closing step below still runs and can leave only
  // the terminator.
  int cut = 0, cutState = initial;
  if (length >= 1) {
    const bool fits = size < length;
    if (fits) length = size + 1;
    if (fits && !b.strip) {
      RAS1_EXIT(0);
      return 0;
    }
    int pos = 0, run = -1, runState = 0, mode = initial;
    for (;;) {
      const uint8_t c = uint8_t(string[pos]);
      // Shift bytes take no character width: they set the mode and are passed over. One that falls
      // on length - 1 ends the scan because that byte is kept for the terminator.
      if (c == so || c == si) {
        if (pos == length - 1) break;  // the terminator's place
        mode = c == so;
        ++pos;
        continue;
      }
      // Within a shift state the width comes from the mode alone, not from the byte.
      const int n = Width(cp, mode);
      // c != 0 keeps the terminator out of any blank run.
      if (b.strip && c != 0) {
        const bool blank = mode == 0 && c == b.blank;
        // pos + n <= size keeps the full-width test inside the string.
        const bool full = mode == 1 && pos + n <= size && tctrunc::IsFullWidthBlank(b, string + pos, n);
        if (blank) RAS1_LINE(0x10, "Blank encountered at %d", pos);
        if (full) RAS1_LINE(0x10, "Full width blank encountered at %d", pos);
        if (blank || full) {
          if (run < 0) {
            run = pos;
            runState = mode;
            if (blank)
              RAS1_LINE(0x10, "Setting blank position to %d", pos);
            else
              RAS1_LINE(0x10, "Blank position set to %d", pos);
          }
        } else if (run >= 0) {
          RAS1_LINE(0x10, "Resetting blank position");
          run = -1;
        }
      }
      // A character that cannot fit with the terminator ends the scan, so the cut falls at its
      // start.
      if (pos + n >= length) break;
      pos += n;
    }
    cut = pos;
    cutState = mode;
    // A trailing blank run moves the cut back and takes the mode at the run's start, and that mode
    // decides whether a shift-in is needed.
    if (run >= 0) {
      RAS1_LINE(0x10, "Setting index to %d", run);
      cut = run;
      cutState = runState;
    }
  }
  // The string ends in single-byte state, within the length.
  if (cutState == 1) {
    bool shiftIn = true;
    // A shift-out just before the cut opens no character, so it is removed instead of being closed
    // with a shift-in.
    if (cut > 0 && uint8_t(string[cut - 1]) == so) {
      --cut;
      shiftIn = false;
    } else if (cut > length - 2) {
      cut -= w;
      // This happens only near the start. Length 1 or less leaves just the terminator, while
      // length 2 from double-byte state keeps a lone shift-in.
      if (cut <= 0) {
        cut = 0;
        shiftIn = length >= 2;  // no room for a shift-in and a terminator: empty
      } else if (uint8_t(string[cut - 1]) == so) {
        --cut;
        shiftIn = false;
      }
    }
    if (shiftIn) string[cut++] = char(si);
  }
  string[cut] = 0;
  int result = cut + 1;
  // In character mode the result is recounted from the initial state.
  if (chars) result = TCNumCharsEx(loc, string, initial, result, 0);
  loc->lastError = 0;
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
