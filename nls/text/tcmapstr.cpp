// String mapping: the full-width mapping of code-page text. The other mapping kinds of
// TCMapString come with the collation functions.
#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

constexpr int kToFullWidth = int(0x80000021u);

// The full-width form of a one-byte character from the code page's single-byte width table.
uint32_t FullWidthByte(const TCObject* cp, uint8_t b) {
  const uint8_t* h = TCCp(cp);
  uint16_t at = TCGet16(h + tccp::OFF_WIDTH);
  return at ? TCGet32(h + at + 4 * b) : 0;
}

}  // namespace

extern "C" {

int TCMapString(TCLocale* locale, char* output, int outputSize, const char* input, int inputLength, int mapping) {
  TCLocale* loc = TCResolve(locale);
  if (mapping != kToFullWidth) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  if (inputLength < 0) inputLength = Strlen(input);
  if (outputSize <= 0) return 0;
  const auto* in = reinterpret_cast<const uint8_t*>(input);
  if (TCCpMaxWidth(cp) == 1) {
    int n = inputLength < outputSize ? inputLength : outputSize;
    std::memmove(output, input, size_t(n));
    return n;
  }
  int written = 0;
  for (int p = 0; p < inputLength;) {
    int n = Len(cp, in[p]);
    if (p + n > inputLength) break;
    uint32_t full = n == 1 ? FullWidthByte(cp, in[p]) : TCWidenPacked(cp, TCPackChar(cp, in + p));
    uint8_t bytes[4];
    int m = full ? TCUnpackChar(bytes, full) : n;
    if (written + m > outputSize) break;
    std::memcpy(output + written, full ? bytes : in + p, size_t(m));
    written += m;
    p += n;
  }
  return written;
}

}  // extern "C"
