// Sort keys of UCS-2 and wide strings.
#include "nls/collate/internal/tcxfrm.h"

using namespace tctext;
using tcxfrm::Char;
using tcxfrm::Mode;

namespace {

// Counts the units before the terminating zero, for a length of -1.
template <typename Unit>
int Units(const Unit* s) {
  int n = 0;
  while (s[n]) ++n;
  return n;
}

// The fold, then the key or, without a sort object, the folded units in `bytes` per unit.
template <typename Next, typename Value>
int Transform(TCLocale* loc, uint8_t* out, int size, int len, Mode mode, Next next, int bytes, Value value) {
  // work has room for 2 * len UCS-2 units.
  auto* work = static_cast<char16_t*>(TCMemAlloc(4 * size_t(len)));
  if (!work) {
    loc->lastError = TCE_NOMEM;
    return -1;
  }
  const int k = tcxfrm::Fold(loc, mode, next, work);
  int result;
  if (loc->sort) {
    result = TCBuildSortKey(loc, out, size, work, k);
    if (result < 0) loc->lastError = TCE_NOMEM;
  } else {
    // Without a sort object, each folded unit is written back as value(unit) in bytes-sized units.
    result = tcxfrm::WriteUnits(out, size, k, bytes, [&](int i) { return value(work[i]); });
  }
  TCMemFree(work);
  return result;
}

}  // namespace

extern "C" {

int TCStrxfrmU(TCLocale* locale, char* output, int outputSize, const char16_t* text, int length, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  Mode mode;
  if (!tcxfrm::ParseMode(uint32_t(options), &mode)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if (length == -1) length = Units(text);
  auto* out = reinterpret_cast<uint8_t*>(output);
  // An empty string gets the empty key before any mode-specific work.
  if (length == 0) return tcxfrm::EmptyKey(out, outputSize);
  if (mode == tcxfrm::kNone) {
    if (loc->sort) {
      // With no folding, the key is built straight from the caller's text and no scratch buffer is
      // allocated.
      const int r = TCBuildSortKey(loc, out, outputSize, text, length);
      if (r < 0) loc->lastError = TCE_NOMEM;
      return r;
    }
    // Without a sort object the output is the text's own units, 2 bytes each.
    return tcxfrm::WriteUnits(out, outputSize, length, 2, [&](int i) { return uint32_t(text[i]); });
  }
  int p = 0;
  auto next = [&](Char* c) {
    if (p >= length) return false;
    c->u = text[p++];
    // Every mode other than kCase sets n to the half-width form.
    if (mode == tcxfrm::kCase) c->f = TCToUpperUcs(loc, c->u);
    else c->n = TCToHalfWidthUcs(loc, c->u);
    return true;
  };
  return Transform(loc, out, outputSize, length, mode, next, 2, [](char16_t u) { return uint32_t(u); });
}

int TCWcsxfrm(TCLocale* locale, char* output, int outputSize, const uint32_t* text, int length, int options) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  Mode mode;
  if (!tcxfrm::ParseMode(uint32_t(options), &mode)) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  if (length == -1) length = Units(text);
  auto* out = reinterpret_cast<uint8_t*>(output);
  if (length == 0) return tcxfrm::EmptyKey(out, outputSize);
  const TCObject* cp = loc->codePage;
  // Without a sort object or options the wide values are written back unchanged, 4 bytes each.
  if (!loc->sort && mode == tcxfrm::kNone)
    return tcxfrm::WriteUnits(out, outputSize, length, 4, [&](int i) { return text[i]; });
  // Width folding is dropped in single-byte code pages.
  if (mode == tcxfrm::kWidth && TCCpMaxWidth(cp) == 1) mode = tcxfrm::kNone;
  // Values below 256 are single bytes of the code page, and larger ones are packed multi-byte
  // codes.
  auto ucs = [cp](uint32_t v) { return v < 256 ? TCCpToUcs(cp, uint8_t(v)) : TCPackedToUcs2(cp, v); };
  int p = 0;
  auto next = [&](Char* c) {
    if (p >= length) return false;
    const uint32_t v = text[p++];
    c->u = ucs(v);
    if (mode == tcxfrm::kCase) {
      c->f = ucs(v < 256 ? TCCp(cp)[tccp::UPPER + v] : TCMapPacked(cp, v, tcxfrm::kUpperFold));
    } else if (mode == tcxfrm::kWidth) {
      const uint32_t narrow = TCNarrowPacked(cp, v);
      c->n = narrow ? ucs(narrow) : c->u;
    }
    return true;
  };
  return Transform(loc, out, outputSize, length, mode, next, 4,
                   [cp](char16_t u) { return TCUcs2ToPacked(cp, u); });
}

}  // extern "C"
