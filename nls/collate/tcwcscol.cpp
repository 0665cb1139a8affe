// Collation compare of wide strings (packed code-page characters).
#include "nls/collate/internal/tccoll.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcwcscol");

namespace {

constexpr uint32_t kAllWidth = 0x80000041u;
constexpr int kFullWidth = int(0x80000021u);

// Reads one unit at a time: values below 256 are single code-page bytes for the byte table, and
// larger values are packed multibyte characters. left counts the units that remain.
struct WideSource {
  const TCObject* cp;
  const uint32_t* p;
  int left;
  bool Left() const { return left > 0; }
  bool Read(char16_t* c) {
    if (left <= 0) return false;
    const uint32_t v = *p++;
    --left;
    *c = v < 256 ? TCCpToUcs(cp, uint8_t(v)) : TCPackedToUcs2(cp, v);
    return true;
  }
};

using WideReader = tccoll::Reader<WideSource>;

// The next collation element or elements (0, 1 or 2) of a wide string.
int TCNextWideCollationElement(WideReader* r, TCCollElement* first, TCCollElement* second, unsigned* mask) {
  return r->Next(first, second, mask);
}

}  // namespace

extern "C" {

// A locale without a sort table gets a binary compare with a masked subset of the options.
// Otherwise, option 0 tries the shared prefix, then the quick table, then a forward compare, and
// falls back to incremental element matching. Any other options compare keys built by TCWcsxfrm.
int TCWcscoll(TCLocale* locale, const uint32_t* s1, int len1, const uint32_t* s2, int len2, int options) {
  RAS1_ENTRY("TCWcscoll");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return 0;
  }
  uint32_t o = uint32_t(options);
  if (!loc->sort) {
    const int r = TCWcscmp(loc, s1, len1, s2, len2, int(o & 0x80200040u));
    RAS1_EXIT(r);
    return r;
  }
  const TCObject* cp = loc->codePage;
  const bool blanks = o & tccoll::kTrailingBlanks;
  // The blank flag and the 0x4000 bit are cleared, so the checks below see only the remaining
  // options.
  o &= ~(tccoll::kTrailingBlanks | 0x4000u);
  // The blank is 0x20 on ASCII-based code pages and 0x40 otherwise.
  const uint32_t blank = TCCpAscii(cp) ? 0x20 : 0x40;
  uint32_t wide = 0;
  // A full-width blank is also trimmed, but only with exactly the kAllWidth options and only when
  // the mapper yields at least one unit; wide stays 0 otherwise, which disables it.
  if (blanks && o == kAllWidth) {
    uint32_t out[2] = {};
    if (TCMapStringW(loc, out, 2, &blank, 1, kFullWidth) > 0) wide = out[0];
  }
  auto units = [](const uint32_t* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
  };
  // A length of -1 means the string ends at a zero unit.
  if (len1 == -1) len1 = units(s1);
  if (len2 == -1) len2 = units(s2);
  if (blanks) {
    auto isBlank = [&](uint32_t c) { return c == blank || (wide && c == wide); };
    while (len1 > 0 && isBlank(s1[len1 - 1])) --len1;
    while (len2 > 0 && isBlank(s2[len2 - 1])) --len2;
  }
  int result = 0;
  if (o == 0) {
    auto ucs = [cp](uint32_t c) { return c < 256 ? TCCpToUcs(cp, uint8_t(c)) : TCPackedToUcs2(cp, c); };
    // skip is the length of the identical prefix. The later comparers start after it and receive
    // it as a 16-bit position.
    const int skip = tccoll::CommonPrefix(loc->sort, s1, len1, s2, len2, ucs);
    if (loc->sort->quick &&
        tccoll::Quick(loc->sort->quick, s1 + skip, len1 - skip, s2 + skip, len2 - skip, uint16_t(skip), ucs, &result)) {
      RAS1_EXIT(result);
      return result;
    }
    // Forward returns false when it cannot decide, and control then falls through to the
    // incremental compare.
    if (tccoll::Forward(loc->sort, WideSource{cp, s1 + skip, len1 - skip}, WideSource{cp, s2 + skip, len2 - skip},
                        uint16_t(skip), &result)) {
      RAS1_EXIT(result);
      return result;
    }
  }
  // When the scratch area cannot be allocated, the result stays 0 and lastError records TCE_NOMEM.
  tccoll::Area area(len1, len2, 0);
  if (!area.ok()) {
    loc->lastError = TCE_NOMEM;
  } else if (o == 0) {
    // The incremental readers start from the whole strings, not after the shared prefix.
    WideReader r1(loc->sort, {cp, s1, len1}), r2(loc->sort, {cp, s2, len2});
    result = tccoll::Incremental(&r1, &r2, TCNextWideCollationElement, area.Runs(0), area.Runs(1));
  } else {
    result = tccoll::KeyCompare(&area, [&](int k, uint8_t* key, int size) {
      // k picks the string: 0 for s1 and 1 for s2.
      return TCWcsxfrm(loc, reinterpret_cast<char*>(key), size, k ? s2 : s1, k ? len2 : len1, int(o));
    });
  }
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
