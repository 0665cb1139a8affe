// Collation compare of UCS-2 strings.
#include "nls/collate/internal/tccoll.h"
#include "runtime/yrs/ras1.h"

// Compares two UCS-2 strings under a locale's collation and returns the compare result, or 0 when
// the locale cannot be resolved or the options are rejected. Without a sort object the work passes
// to TCStrcmpU with only the case and width bits kept. Otherwise trailing blanks may be trimmed
// first. With no other options the code tries the shared-prefix skip, the quick table, a forward
// element walk and then an incremental compare. With options it compares the two sort keys built
// by TCStrxfrmU.
RAS1_UNIT("tcstrcou");

namespace {

constexpr uint32_t kAccepted = 0x80000000u | 0x200000u | 0x40u | 0x1u;
constexpr uint32_t kAllWidth = 0x80000041u;
constexpr int kFullWidth = int(0x80000021u);

using tccoll::UnitSource;
using UnitReader = tccoll::Reader<UnitSource>;

// The next collation element or elements (0, 1 or 2) of a UCS-2 string.
int TCCollNextElementU(UnitReader* r, TCCollElement* first, TCCollElement* second, unsigned* mask) {
  return r->Next(first, second, mask);
}

}  // namespace

extern "C" {

int TCStrcollU(TCLocale* locale, const char16_t* s1, int len1, const char16_t* s2, int len2, int options) {
  RAS1_ENTRY("TCStrcollU");
  RAS1_ENTER();
  TCLocale* loc = TCResolve(locale);
  if (!loc) {
    RAS1_EXIT(0);
    return 0;
  }
  uint32_t o = uint32_t(options);
  // Any bit outside kAccepted sets TCE_BADARG, and the 0 returned then looks like equal strings
  // unless lastError is checked.
  if (o & ~kAccepted) {
    loc->lastError = TCE_BADARG;
    RAS1_EXIT(0);
    return 0;
  }
  if (!loc->sort) {
    // The width bit 0x1 passes only when the whole kAllWidth pattern is set, so 0x80000040 alone
    // keeps case folding but drops width.
    const uint32_t keep = (o & kAllWidth) == kAllWidth ? 0x80200041u : 0x80200040u;
    const int r = TCStrcmpU(loc, s1, len1, s2, len2, int(o & keep));
    RAS1_EXIT(r);
    return r;
  }
  const bool blanks = o & tccoll::kTrailingBlanks;
  o &= ~tccoll::kTrailingBlanks;
  char16_t wide = 0;
  if (blanks && (o & kAllWidth) == kAllWidth) {
    const char16_t blank = 0x20;
    char16_t out[2] = {};
    // The full-width blank is found by mapping one space. If the mapping writes nothing, wide
    // stays 0 and only 0x20 is trimmed.
    if (TCMapStringU(loc, out, 2, &blank, 1, kFullWidth) > 0) wide = out[0];
  }
  auto units = [](const char16_t* s) {
    int n = 0;
    while (s[n]) ++n;
    return n;
  };
  // Only a length of exactly -1 means the string ends at a NUL.
  if (len1 == -1) len1 = units(s1);
  if (len2 == -1) len2 = units(s2);
  if (blanks) {
    auto isBlank = [wide](char16_t c) { return c == 0x20 || (wide && c == wide); };
    while (len1 > 0 && isBlank(s1[len1 - 1])) --len1;
    while (len2 > 0 && isBlank(s2[len2 - 1])) --len2;
  }
  int result = 0;
  if (o == 0) {
    auto ucs = [](char16_t c) { return c; };
    // skip counts the leading units both strings share. The quick and forward paths start past
    // them and receive the offset as a uint16_t.
    const int skip = tccoll::CommonPrefix(loc->sort, s1, len1, s2, len2, ucs);
    if (loc->sort->quick &&
        tccoll::Quick(loc->sort->quick, s1 + skip, len1 - skip, s2 + skip, len2 - skip, uint16_t(skip), ucs, &result)) {
      RAS1_EXIT(result);
      return result;
    }
    if (tccoll::Forward(loc->sort, UnitSource{s1 + skip, len1 - skip}, UnitSource{s2 + skip, len2 - skip},
                        uint16_t(skip), &result)) {
      RAS1_EXIT(result);
      return result;
    }
  }
  // On allocation failure result stays 0, so only lastError tells it apart from equal strings.
  tccoll::Area area(len1, len2, 255);
  if (!area.ok()) {
    loc->lastError = TCE_NOMEM;
  } else if (o == 0) {
    UnitReader r1(loc->sort, {s1, len1}), r2(loc->sort, {s2, len2});
    result = tccoll::Incremental(&r1, &r2, TCCollNextElementU, area.Runs(0), area.Runs(1));
  } else {
    result = tccoll::KeyCompare(&area, [&](int k, uint8_t* key, int size) {
      return TCStrxfrmU(loc, reinterpret_cast<char*>(key), size, k ? s2 : s1, k ? len2 : len1, int(o));
    });
  }
  RAS1_EXIT(result);
  return result;
}

}  // extern "C"
