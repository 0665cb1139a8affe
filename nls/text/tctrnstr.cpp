// Truncating a code-page string at a character boundary, optionally without its trailing blanks.
#include "nls/text/internal/tctrunc.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tctrnstr");

using namespace tctext;

extern "C" {

// Returns 0 when the string already fits and no blanks are to be stripped. Otherwise it cuts the
// string in place and returns the kept size including the terminator, in bytes or, with
// kCharCount, in characters. The length counts the terminator: length 4 on "abcdef" keeps "abc"
// and returns 4.
int TCTruncateString(TCLocale* locale, char* string, int length, int options) {
  RAS1_ENTRY("TCTruncateString");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  RAS1_LINE(0x08, "Input length = %d", length);
  const bool chars = options & kCharCount;
  // A character count becomes a byte count measured from the start of the string, so everything
  // below works in bytes only.
  if (chars && length > 0) length = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(string), 0, length);
  const tctrunc::Blanks b = tctrunc::Prepare(loc, uint32_t(options));
  // lastError is cleared again after Prepare, which is given the locale.
  loc->lastError = 0;
  int result;
  // A zero or negative length still writes one terminator, so the buffer must hold at least one
  // byte.
  if (length < 1) {
    string[0] = 0;
    result = 1;
  } else {
    const int size = Strlen(string);
    const bool fits = size < length;
    // When the string fits, length is set to its size plus the terminator, so stripping starts
    // from its real end.
    if (fits) length = size + 1;
    if (fits && !b.strip) {
      RAS1_EXIT(0);
      return 0;
    }
    if (TCCpMaxWidth(cp) == 1) {
      RAS1_LINE(0x10, "Single byte code page, string length = %d", length);
      // Steps back over blanks from the byte before the terminator; length > 1 stops at the empty
      // string, so "   " gives result 1.
      while (b.strip && length > 1 && uint8_t(string[length - 2]) == b.blank) {
        RAS1_LINE(0x10, "Stripping blank at position %d", length);
        --length;
      }
      // Writes the terminator just after the last kept byte, replacing the byte at the cut or
      // rewriting the existing terminator.
      string[length - 1] = 0;
      result = length;
    } else {
      int pos = 0, run = -1;
      for (;;) {
        // The width comes from the lead byte. With "a", a two-byte kanji, "b" and length 3, the
        // kanji at pos 1 gives 1 + 2 >= 3, so only "a" is kept.
        const int n = Len(cp, uint8_t(string[pos]));
        if (pos + n >= length) break;  // this character and the terminator do not both fit
        if (b.strip) {
          const bool blank = n == 1 && uint8_t(string[pos]) == b.blank;
          if (blank) RAS1_LINE(0x10, "Blank encountered at %d", pos + 1);
          const bool full = !blank && tctrunc::IsFullWidthBlank(b, string + pos, n);
          if (full) RAS1_LINE(0x10, "Full width blank encountered at %d", pos);
          if (blank || full) {
            // run marks the start of the latest unbroken run of blanks, and any other character
            // clears it, so only a trailing run is cut off.
            if (run < 0) {
              run = pos;
              RAS1_LINE(0x10, "Blank position set to %d", pos + n);
            }
          } else if (run >= 0) {
            RAS1_LINE(0x10, "Blank position reset");
            run = -1;
          }
        }
        pos += n;
      }
      if (run >= 0) {
        RAS1_LINE(0x10, "index set to %d", run);
        pos = run;
      }
      string[pos] = 0;
      result = pos + 1;
    }
  }
  // In character mode the returned size is recounted from the kept bytes.
  if (chars) result = TCNumChars(loc, string, result);
  loc->lastError = 0;
  RAS1_LINE(0x04, "Truncated string: %s", string);
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
