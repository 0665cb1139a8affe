// The number-token scanners of the four text forms: the next digit (with its value), white-
// space run, sign string, group separator or decimal point of a text, or nothing usable.
// No scanner looks at a unit past the remaining length it is given. The bodies are inline in
// the readers (internal/tcnumscan.h).
#include "nls/format/internal/tcnumscan.h"

using namespace tcnum;

int TCScanNumberToken(TCLocale* loc, const Syntax<char>* s, const char* pos, int remaining, TCNumToken* t) {
  return ScanBytes(loc, s, pos, remaining, t);
}

int TCScanNumberTokenEx(TCLocale* loc, const Syntax<char>* s, const char* pos, TCState state, int remaining,
                        TCNumToken* t) {
  return ScanShifted(loc, s, pos, state, remaining, t);
}

int TCScanNumberTokenU(TCLocale* loc, const Syntax<char16_t>* s, const char16_t* pos, int remaining,
                       TCNumToken* t) {
  return ScanUnitsOrWide(loc, s, pos, remaining, t);
}

int TCScanNumberTokenW(TCLocale* loc, const Syntax<uint32_t>* s, const uint32_t* pos, int remaining,
                       TCNumToken* t) {
  return ScanUnitsOrWide(loc, s, pos, remaining, t);
}
