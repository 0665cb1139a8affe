// Line ends: finding the first line end of chosen forms in a string, writing line ends.
#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

// Form bits shared by the search and write functions. kPlatform is accepted only when writing,
// where it writes the CR LF pair.
constexpr int kLF = 0x100, kCRLF = 0x200, kLS = 0x400, kPS = 0x800, kPlatform = 0x1000;
constexpr int kAllForms = kLF | kCRLF | kLS | kPS;
// Values reported through *form when nothing is found or the flags are rejected.
constexpr uint32_t kNotFound = 0x80000030u;
constexpr uint32_t kBadFlags = 0x80000031u;

// The four line-end values of one encoding, widened to 32 bits, so one search serves every text
// form.
struct Ends {
  uint32_t lf, cr, ls, ps;
};

// Reads the line-end bytes from the code page's header.
Ends CodePageEnds(const TCObject* cp) {
  const uint8_t* h = TCCp(cp);
  return {h[tccp::LF], h[tccp::CR], h[tccp::LS], h[tccp::PS]};
}
constexpr Ends kUnitEnds = {0x000A, 0x000D, 0x2028, 0x2029};

// The search forms' flags without 0x4000: 0 means the pair; false when invalid.
bool SearchForms(int* flags) {
  *flags &= ~kCharCount;
  // No form bits means the CR LF pair.
  if (*flags == 0) *flags = kCRLF;
  // With all four forms set, any other bits are accepted; otherwise only form bits may be set.
  if ((*flags & kAllForms) == kAllForms) return true;
  return (*flags & ~kAllForms) == 0;
}

template <typename T>
void SetOf(const Ends& e, int flags, T* set, int* n) {
  *n = 0;
  // CR enters the set only for the pair. LF enters it for the pair or alone, for example 0x200
  // gives {CR, LF} and n 2. The set never holds more than 4 values.
  if (flags & kCRLF) set[(*n)++] = T(e.cr);
  if (flags & (kCRLF | kLF)) set[(*n)++] = T(e.lf);
  if (flags & kLS) set[(*n)++] = T(e.ls);
  if (flags & kPS) set[(*n)++] = T(e.ps);
}

// Tests the candidate at position i; the line end's length, or 0.
template <typename T>
int Match(const Ends& e, int flags, const T* s, int i, int length, uint32_t* form) {
  // Masking to 0xFF keeps char values above 0x7F from sign-extending and missing the header bytes.
  uint32_t c = uint32_t(s[i]) & (sizeof(T) == 1 ? 0xFF : 0xFFFFFFFF);
  auto at = [&](int k) { return uint32_t(s[k]) & (sizeof(T) == 1 ? 0xFFu : 0xFFFFFFFFu); };
  // The pair is tested first, so with both forms set, CR LF is reported as one 2-unit end. A CR
  // whose LF lies beyond the length does not match.
  if ((flags & kCRLF) && c == e.cr && i + 1 < length && at(i + 1) == e.lf) return *form = kCRLF, 2;
  if ((flags & kLF) && c == e.lf) return *form = kLF, 1;
  if ((flags & kLS) && c == e.ls) return *form = kLS, 1;
  if ((flags & kPS) && c == e.ps) return *form = kPS, 1;
  return 0;
}

// The search over any text form; span(from, remaining) gives the units before a set member.
template <typename T, typename Span>
T* Search(const Ends& e, int flags, const T* s, int length, uint32_t* form, uint32_t* eolLength, Span span) {
  // span jumps to the next set member. A member that does not match, such as a lone CR or an LF
  // when only the pair is wanted, is passed over by one unit.
  for (int pos = 0; pos < length;) {
    pos += span(pos, length - pos);
    if (pos >= length) break;
    if (int n = Match(e, flags, s, pos, length, form)) {
      *eolLength = uint32_t(n);
      // Returns the start of the next line, past the line end, not the line end itself.
      return const_cast<T*>(s + pos + n);
    }
    ++pos;
  }
  *form = kNotFound;
  *eolLength = 0;
  return nullptr;
}

template <typename T>
T* Refuse(TCLocale* loc, uint32_t* form, uint32_t* eolLength) {
  loc->lastError = TCE_BADARG;
  *form = kBadFlags;
  *eolLength = 0;
  return nullptr;
}

template <typename T>
int Ulen(const T* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// Writes the selected forms: the code-page order PS LS LF CRLF, the unit order LF LS PS CRLF.
template <typename T>
T* Put(const Ends& e, int flags, T* out, bool unitOrder) {
  if (unitOrder) {
    if (flags & kLF) *out++ = T(e.lf);
    if (flags & kLS) *out++ = T(e.ls);
    if (flags & kPS) *out++ = T(e.ps);
  } else {
    if (flags & kPS) *out++ = T(e.ps);
    if (flags & kLS) *out++ = T(e.ls);
    if (flags & kLF) *out++ = T(e.lf);
  }
  // kPlatform writes the same pair as kCRLF, and with both set the pair is written only once,
  // always last.
  if (flags & (kCRLF | kPlatform)) {
    *out++ = T(e.cr);
    *out++ = T(e.lf);
  }
  return out;
}

bool PutForms(int* flags) {
  if (*flags == 0) *flags = kPlatform;
  // Accepts only the bits 0x100 to 0x1000, so kCharCount is rejected here.
  return (*flags & ~0x1F00) == 0;
}

}  // namespace

extern "C" {

char* TCGetEol(TCLocale* locale, const char* string, int length, uint32_t* form, uint32_t* eolLength, int flags) {
  TCLocale* loc = TCResolve(locale);
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  // Characters are counted from state 0.
  if ((flags & kCharCount) && length > 0) length = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(string), 0, length);
  if (!SearchForms(&flags)) return Refuse<char>(loc, form, eolLength);
  if (length < 0) length = Strlen(string);
  const Ends e = CodePageEnds(cp);
  char set[4];
  int setLength;
  SetOf(e, flags, set, &setLength);
  char* r = Search(e, flags, string, length, form, eolLength,
                   [&](int from, int left) { return TCStrcspn(loc, string + from, left, set, setLength, 0); });
  // The error is cleared again after the search, so nothing left by the span calls is reported.
  loc->lastError = 0;
  return r;
}

char* TCGetEolEx(TCLocale* locale, const char* string, TCState state, int length, uint32_t* form,
                 uint32_t* eolLength, TCState* newState, int flags) {
  TCLocale* loc = TCResolve(locale);
  // A locale without shifts uses the plain search and leaves *newState unwritten.
  if (!(loc->flags & TCLF_SHIFT)) return TCGetEol(loc, string, length, form, eolLength, flags);
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  if ((flags & kCharCount) && length > 0)
    length = TCCharsToBytes(cp, reinterpret_cast<const uint8_t*>(string), state, length);
  if (!SearchForms(&flags)) return Refuse<char>(loc, form, eolLength);
  if (length < 0) length = Strlen(string);
  const Ends e = CodePageEnds(cp);
  char set[4];
  int setLength;
  SetOf(e, flags, set, &setLength);
  TCState from = state;
  char* r = Search(e, flags, string, length, form, eolLength, [&](int at, int left) {
    int n = TCStrcspnEx(loc, string + at, from, left, set, 0, setLength, 0);
    from = 0;  // every line-end byte is a single-byte character
    return n;
  });
  // The state is reported only when a line end was found, because every line end is single-byte.
  if (r && newState) *newState = 0;
  loc->lastError = 0;
  return r;
}

char16_t* TCGetEolU(TCLocale* locale, const char16_t* string, int length, uint32_t* form, uint32_t* eolLength,
                    int flags) {
  TCLocale* loc = TCResolve(locale);
  loc->lastError = 0;
  if (!SearchForms(&flags)) return Refuse<char16_t>(loc, form, eolLength);
  if (length < 0) length = Ulen(string);
  char16_t set[4];
  int setLength;
  SetOf(kUnitEnds, flags, set, &setLength);
  // The UCS-2 form uses fixed unit values and ignores the code page.
  return Search(kUnitEnds, flags, string, length, form, eolLength,
                [&](int from, int left) { return TCStrcspnU(loc, string + from, left, set, setLength); });
}

uint32_t* TCGetEolW(TCLocale* locale, const uint32_t* string, int length, uint32_t* form, uint32_t* eolLength,
                    int flags) {
  TCLocale* loc = TCResolve(locale);
  loc->lastError = 0;
  if (!SearchForms(&flags)) return Refuse<uint32_t>(loc, form, eolLength);
  if (length < 0) length = Ulen(string);
  // The packed form searches for the code page's line-end bytes as 32-bit values.
  const Ends e = CodePageEnds(loc->codePage);
  uint32_t set[4];
  int setLength;
  SetOf(e, flags, set, &setLength);
  return Search(e, flags, string, length, form, eolLength,
                [&](int from, int left) { return TCWcscspn(loc, string + from, left, set, setLength); });
}

char* TCPutEol(TCLocale* locale, char* output, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!PutForms(&flags)) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  // Code-page order: the forms in descending bit order, then the pair.
  return Put(CodePageEnds(loc->codePage), flags, output, false);
}

char* TCPutEolEx(TCLocale* locale, char* output, TCState state, TCState* newState, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!(loc->flags & TCLF_SHIFT)) return TCPutEol(loc, output, flags);
  // The state is reset before the flags are checked, so an invalid call also leaves it 0.
  if (newState) *newState = 0;
  if (!PutForms(&flags)) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  // In double-byte state, a shift-in comes first so that the line-end bytes are read as
  // single-byte characters.
  if (state == 1) *output++ = char(TCCpSI(loc->codePage));
  return Put(CodePageEnds(loc->codePage), flags, output, false);
}

char16_t* TCPutEolU(TCLocale* locale, char16_t* output, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!PutForms(&flags)) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  // Unit order puts LF first, then LS and PS, with the pair last.
  return Put(kUnitEnds, flags, output, true);
}

uint32_t* TCPutEolW(TCLocale* locale, uint32_t* output, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!PutForms(&flags)) {
    loc->lastError = TCE_BADARG;
    return nullptr;
  }
  loc->lastError = 0;
  return Put(CodePageEnds(loc->codePage), flags, output, true);
}

}  // extern "C"
