// ylgmkdata: Sort objects from ICU collation weights.
#include "nls/tools/mkdata.h"

#include <iconv.h>
#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>
#include <unicode/uregion.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"

namespace mkdata {

// Lowest primary rank. The ranking below starts primaries here.
constexpr uint32_t kFirstPrimary = 0x100;

// One collation element cut to the object's widths: ICU's 16 high primary bits, possibly completed
// by a continuation, plus a secondary byte and a tertiary byte.
struct Element {
  uint32_t primary;
  uint8_t secondary, tertiary;
};

// Returns s's collation elements in order. Continuation elements are merged into the element
// before them, and all-zero elements are dropped. An ICU error during iteration just ends the
// list.
std::vector<Element> Elements(UCollator* coll, const U16& s) {
  UErrorCode st = U_ZERO_ERROR;
  UCollationElements* it =
      ucol_openElements(coll, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), &st);
  Check(st, "ucol_openElements");
  std::vector<Element> out;
  for (;;) {
    int32_t ce = ucol_next(it, &st);
    if (ce == UCOL_NULLORDER || U_FAILURE(st)) break;
    uint32_t u = uint32_t(ce);
    // A continuation's top 16 bits become the low half of the previous primary. A continuation
    // arriving first is kept as an ordinary element.
    if ((u & 0xC0) == 0xC0 && !out.empty()) {  // continuation: the low half of a long primary
      out.back().primary = (out.back().primary & 0xFFFF0000u) | (u >> 16);
      continue;
    }
    if (u == 0) continue;
    // Masking with 0x3F leaves out the two bits tested above for continuations.
    out.push_back({u & 0xFFFF0000u, uint8_t(u >> 8), uint8_t(u & 0x3F)});
  }
  ucol_closeElements(it);
  return out;
}

Bytes SortData(const SortDef& def) {
  UErrorCode st = U_ZERO_ERROR;
  UCollator* coll = ucol_open(def.icu, &st);
  Check(st, "ucol_open");
  const bool backwardSecondary = ucol_getAttribute(coll, UCOL_FRENCH_COLLATION, &st) == UCOL_ON;
  // A variable top of 0 is used when variable characters stay at the primary level, so no primary
  // then counts as variable.
  const uint32_t variableTop = def.variableFourth ? ucol_getVariableTop(coll, &st) : 0;
  Check(st, "ucol_getAttribute");
  // Only these high-byte pages get a weight record per character. Every other page gets a computed
  // primary base further down.
  const std::vector<int> pages = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x1E, 0x20, 0x21, 0x30, 0xFF};
  std::map<char16_t, std::vector<Element>> elems;
  for (int p : pages)
    for (int l = 0; l < 256; ++l) {
      char16_t c = char16_t(p << 8 | l);
      // Each unit is collated on its own, including units that are unassigned.
      elems[c] = Elements(coll, U16(1, c));
    }
  int overlong = 0;  // characters the format holds by their first two elements only
  for (auto& [c, es] : elems)
    if (es.size() > 2 && (c < 0xD800 || c > 0xDFFF)) ++overlong;
  // The count is only printed. Expansions keep just their first two elements further down.
  std::printf("ylgmkdata: sort %s: %d characters have more than two collation elements\n", def.name, overlong);
  // Two-character contractions of the covered pages.
  USet* contractions = uset_openEmpty();
  ucol_getContractionsAndExpansions(coll, contractions, nullptr, false, &st);
  Check(st, "ucol_getContractionsAndExpansions");
  std::map<U16, std::vector<Element>> contr;
  std::set<int> pageSet(pages.begin(), pages.end());
  for (int32_t i = 0; i < uset_getItemCount(contractions); ++i) {
    UChar32 a, b;
    UChar str[8];
    int32_t n = uset_getItem(contractions, i, &a, &b, str, 8, &st);
    // Only items that are strings of exactly two units are kept. st is reset because ranges, other
    // lengths and strings too long for str would otherwise stop the loop.
    if (n != 2 || U_FAILURE(st)) {
      st = U_ZERO_ERROR;
      continue;
    }
    U16 s = Icu(str, 2);
    if (!pageSet.count(s[0] >> 8) || !pageSet.count(s[1] >> 8)) continue;
    auto e = Elements(coll, s);
    // Both units must lie on covered pages, and the pair must collate to exactly one element.
    if (e.size() == 1) contr[s] = e;
  }
  uset_close(contractions);
  ucol_close(coll);

  // Weights are ranks, so their order is ICU's and they fit the object's widths. Primaries
  // start at 0x100: a key's level separator (0x00) then never meets a primary's first byte.
  std::set<uint32_t> prim;
  std::set<uint8_t> sec, ter;
  auto collect = [&](const std::vector<Element>& es) {
    for (auto& e : es) {
      if (e.primary) prim.insert(e.primary);
      if (e.secondary) sec.insert(e.secondary);
      if (e.tertiary) ter.insert(e.tertiary);
    }
  };
  for (auto& [c, es] : elems) collect(es);
  for (auto& [s, es] : contr) collect(es);
  std::map<uint32_t, uint16_t> pr;
  std::map<uint8_t, uint8_t> sr, tr;
  // The k-th distinct primary in ascending order becomes 0x100+k, so three primaries become 0x100,
  // 0x101 and 0x102. In C++17 the right side is evaluated before pr[p] inserts. Secondaries and
  // tertiaries rank from 1, which keeps 0 for none.
  for (uint32_t p : prim) pr[p] = uint16_t(kFirstPrimary + pr.size());
  for (uint8_t s : sec) sr[s] = uint8_t(sr.size() + 1);
  for (uint8_t t : ter) tr[t] = uint8_t(tr.size() + 1);
  auto rank = [&](const Element& e) {
    return Element{e.primary ? pr[e.primary] : 0u, uint8_t(e.secondary ? sr[e.secondary] : 0),
                   uint8_t(e.tertiary ? tr[e.tertiary] : 0)};
  };
  // Every level in string order, but a backward secondary where ICU sets French collation.
  const uint16_t forward = backwardSecondary ? 0x2C00 : 0x3C00;
  // Variable means a single element whose raw ICU primary is at or below the variable top. This
  // holds only when the definition asks for fourth-level variables.
  auto variable = [&](const std::vector<Element>& es) {
    return def.variableFourth && es.size() == 1 && es[0].primary && es[0].primary <= variableTop;
  };

  // The 1036-byte header holds: 'a''s secondary and tertiary at 0-1, the expansion count at 2, the
  // contraction count at 4, a 4-byte entry per high-byte page at 6-1029, and the offsets of the
  // weight, expansion and contraction sections at 1030, 1032 and 1034.
  Bytes v(1036, 0);
  Element a = rank(elems[u'a'].at(0));
  v[0] = a.secondary;
  v[1] = a.tertiary;
  Bytes weights, expansions, contractionsOut;
  uint32_t nextBase = kFirstPrimary + uint32_t(pr.size());
  int expansionCount = 0;
  for (int p = 0; p < 256; ++p) {
    // For example, page 0x30's entry sits at 6+4*48 = 198. Byte 0 of an entry is its kind: 0 for a
    // table, 1 for surrogates, 2 for a computed base.
    size_t e = 6 + 4 * size_t(p);
    if (p >= 0xD8 && p <= 0xDF) {
      v[e] = 1;  // surrogates have no element
      continue;
    }
    if (!pageSet.count(p)) {
      v[e] = 2;
      v[e + 1] = 0x0F;
      // Each uncovered page gets its own run of 256 primaries past all ranked ones. The base is
      // clamped at 0xFF00, so late pages can share the last base.
      Put16(v, e + 2, std::min<uint32_t>(nextBase, 0xFF00));
      nextBase += 256;
      continue;
    }
    // The index, in 6-byte records, of this page's first weight record.
    Put16(v, e + 2, uint32_t(weights.size() / 6));
    for (int l = 0; l < 256; ++l) {
      char16_t c = char16_t(p << 8 | l);
      const auto& es = elems[c];
      size_t at = weights.size();
      weights.resize(at + 6, 0);
      // A character with several elements keeps zero weights here, flagged 0x4000. Its first two
      // elements go to a 14-byte expansion record keyed by the character, and the last four bytes
      // stay zero.
      if (es.size() >= 2) {
        Put16(weights, at + 4, forward | 0x4000);
        Element x = rank(es[0]), y = rank(es[1]);
        size_t x0 = expansions.size();
        expansions.resize(x0 + 14, 0);
        Put16(expansions, x0, c);
        Put16(expansions, x0 + 2, x.primary);
        expansions[x0 + 4] = x.secondary;
        expansions[x0 + 5] = x.tertiary;
        Put16(expansions, x0 + 6, y.primary);
        expansions[x0 + 8] = y.secondary;
        expansions[x0 + 9] = y.tertiary;
        ++expansionCount;
      } else if (variable(es)) {
        Put16(weights, at, rank(es[0]).primary);
        Put16(weights, at + 4, forward | 0x8000);
      } else if (es.size() == 1) {
        Element x = rank(es[0]);
        Put16(weights, at, x.primary);
        weights[at + 2] = x.secondary;
        weights[at + 3] = x.tertiary;
        Put16(weights, at + 4, forward);
      } else {
        // A character with no element gets zero weights and plain flags, which makes it ignorable.
        Put16(weights, at + 4, forward);
      }
    }
  }
  // Contractions come out in map order of their two units as 10-byte records: both units, primary,
  // secondary, tertiary and flags.
  for (auto& [s, es] : contr) {
    Element x = rank(es[0]);
    const uint16_t flags = variable(es) ? forward | 0x8000 : forward;
    size_t at = contractionsOut.size();
    contractionsOut.resize(at + 10, 0);
    Put16(contractionsOut, at, s[0]);
    Put16(contractionsOut, at + 2, s[1]);
    Put16(contractionsOut, at + 4, x.primary);
    contractionsOut[at + 6] = x.secondary;
    contractionsOut[at + 7] = x.tertiary;
    Put16(contractionsOut, at + 8, flags);
  }
  Put16(v, 2, uint32_t(expansionCount));
  Put16(v, 4, uint32_t(contractionsOut.size() / 10));
  // The section offsets count from the start of this part, so the weights always begin at 1036.
  Put16(v, 1030, uint32_t(v.size()));
  v.insert(v.end(), weights.begin(), weights.end());
  Put16(v, 1032, uint32_t(v.size()));
  v.insert(v.end(), expansions.begin(), expansions.end());
  Put16(v, 1034, uint32_t(v.size()));
  v.insert(v.end(), contractionsOut.begin(), contractionsOut.end());
  return v;
}

}  // namespace mkdata
