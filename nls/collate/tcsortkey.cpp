// Collation elements of a sort object, the level runs they fill, and sort keys built from them.
#include <algorithm>
#include <cstring>

#include "nls/core/tcint.h"

using namespace tcsort;

namespace {

// Inserts or appends `size` bytes at the run's front or end.
void Put(uint8_t** start, uint8_t** end, const uint8_t* bytes, size_t size, bool forward) {
  // Appending keeps string order; inserting shifts the run up by size, so that level ends up in
  // reverse string order. Either way the run grows at end, and the caller must leave room.
  if (forward) {
    std::memcpy(*end, bytes, size);
  } else {
    std::memmove(*start + size, *start, size_t(*end - *start));
    std::memcpy(*start, bytes, size);
  }
  *end += size;
}

// TCAddCollationElement for an element whose every weighted level is in string order.
inline void AppendForward(const TCCollElement& e, uint16_t position, TCLevelRuns* r) {
  // Zero weights add nothing at their level; the primary is two bytes, high byte first.
  if (e.primary) {
    r->end[0][0] = uint8_t(e.primary >> 8);
    r->end[0][1] = uint8_t(e.primary);
    r->end[0] += 2;
  }
  if (e.secondary) *r->end[1]++ = e.secondary;
  if (e.tertiary) *r->end[2]++ = e.tertiary;
  // The fourth level stores the 1-based position, then the weight, four bytes, high bytes first.
  if (e.fourth) {
    uint8_t* f = r->end[3];
    f[0] = uint8_t(position >> 8);
    f[1] = uint8_t(position);
    f[2] = uint8_t(e.fourth >> 8);
    f[3] = uint8_t(e.fourth);
    r->end[3] += 4;
  }
}

// The elements of U+0000 to U+00FF as the compares take them.
void QuickTable(const TCObject* sort, TCQuickElement* table) {
  const uint8_t* d = sort->part[0];
  for (int c = 0; c < TC_QUICK_CHARS; ++c) {
    TCQuickElement& q = table[c];
    unsigned mask = 0;
    q = {};
    const int n = TCLookupElements(sort, char16_t(c), &q.first, &q.second, &mask);
    q.mask = uint8_t(mask);
    // The quick path only appends, so a character with any reversed level is marked for the full
    // lookup.
    const bool forward = n == 0 || (TCElementForward(q.first, mask) && (n == 1 || TCElementForward(q.second, mask)));
    q.kind = !forward ? TCQ_LOOKUP : n == 0 ? TCQ_NONE : n == 1 ? TCQ_ONE : TCQ_TWO;
  }
  const uint8_t* x = d + TCGet16(d + OFF_CONTRACTIONS);
  // A character that begins a contraction also needs the full lookup so the pair check runs for
  // it.
  for (unsigned i = 0, n = TCGet16(d + CONTRACTIONS); i < n; ++i, x += CONTRACTION_SIZE)
    if (TCGet16(x) < TC_QUICK_CHARS) table[TCGet16(x)].kind = TCQ_LOOKUP;
}

// A bit for every hashed character that begins a contraction.
void ContractionStarts(const TCObject* sort, uint64_t starts[4]) {
  const uint8_t* d = sort->part[0];
  const uint8_t* x = d + TCGet16(d + OFF_CONTRACTIONS);
  for (int i = 0; i < 4; ++i) starts[i] = 0;
  for (unsigned i = 0, n = TCGet16(d + CONTRACTIONS); i < n; ++i, x += CONTRACTION_SIZE) {
    const unsigned bit = TCContractionStartBit(char16_t(TCGet16(x)));
    // Four 64-bit words form a 256-bit set; e.g. bit 70 sets bit 6 of word 1. The start bit must
    // be below 256.
    starts[bit >> 6] |= uint64_t(1) << (bit & 63);
  }
}

// True when every element has the direction bits of the levels it has weights at.
bool AllForward(const TCObject* sort) {
  const uint8_t* d = sort->part[0];
  const uint8_t* weights = d + TCGet16(d + OFF_WEIGHTS);
  auto forward = [](uint16_t weight, uint8_t secondary, uint8_t tertiary, uint16_t flags) {
    const unsigned mask = (flags & W_DIRECTION) >> 10;
    // An expanding entry counts as forward only when all four levels are.
    if (flags & W_EXPANDS) return mask == (D_PRIMARY | D_SECONDARY | D_TERTIARY | D_FOURTH);
    TCCollElement e = flags & W_FOURTH ? TCCollElement{0, 0, 0, weight} : TCCollElement{weight, secondary, tertiary, 0};
    return TCElementForward(e, mask);
  };
  for (int p = 0; p < 256; ++p) {
    const uint8_t* page = d + PAGES + 4 * p;
    if (page[0] & PAGE_EMPTY) continue;
    // Pages marked primary or fourth have no weight records; an element weighted 1 at that level
    // is checked against the page's direction byte.
    if (page[0] & (PAGE_PRIMARY | PAGE_FOURTH)) {
      if (!TCElementForward(page[0] & PAGE_PRIMARY ? TCCollElement{1, 0, 0, 0} : TCCollElement{0, 0, 0, 1}, page[1]))
        return false;
      continue;
    }
    // Other pages index 256 consecutive weight records starting at the record number in bytes 2
    // and 3.
    const uint8_t* e = weights + WEIGHT_SIZE * size_t(TCGet16(page + 2));
    for (int c = 0; c < 256; ++c, e += WEIGHT_SIZE)
      if (!forward(TCGet16(e), e[2], e[3], TCGet16(e + 4))) return false;
  }
  const uint8_t* x = d + TCGet16(d + OFF_CONTRACTIONS);
  for (unsigned i = 0, n = TCGet16(d + CONTRACTIONS); i < n; ++i, x += CONTRACTION_SIZE)
    if (!forward(TCGet16(x + 4), x[6], x[7], uint16_t(TCGet16(x + 8) & ~W_EXPANDS))) return false;
  return true;
}

}  // namespace

extern "C" {

int TCLookupCollationElements(const TCObject* sort, char16_t c, TCCollElement* first, TCCollElement* second,
                              unsigned* mask) {
  return TCLookupElements(sort, c, first, second, mask);
}

int TCLookupContraction(const TCObject* sort, char16_t c1, char16_t c2, TCCollElement* element, unsigned* mask) {
  return TCLookupPair(sort, c1, c2, element, mask);
}

// Each level goes forward or backward by its own direction bit, with the byte layout of
// AppendForward.
void TCAddCollationElement(const TCCollElement* e, uint16_t position, unsigned mask, TCLevelRuns* r) {
  if (e->primary) {
    const uint8_t b[2] = {uint8_t(e->primary >> 8), uint8_t(e->primary)};
    Put(&r->start[0], &r->end[0], b, 2, mask & D_PRIMARY);
  }
  if (e->secondary) Put(&r->start[1], &r->end[1], &e->secondary, 1, mask & D_SECONDARY);
  if (e->tertiary) Put(&r->start[2], &r->end[2], &e->tertiary, 1, mask & D_TERTIARY);
  if (e->fourth) {
    const uint8_t b[4] = {uint8_t(position >> 8), uint8_t(position), uint8_t(e->fourth >> 8), uint8_t(e->fourth)};
    Put(&r->start[3], &r->end[3], b, 4, mask & D_FOURTH);
  }
}

int TCBuildSortKey(TCLocale* locale, uint8_t* output, int outputSize, const char16_t* a, int n) {
  // An empty string gives three zero separators; 3 is returned even when nothing is written.
  if (n == 0) {
    if (outputSize >= 3) std::memset(output, 0, 3);
    return 3;
  }
  const TCObject* sort = locale->sort;
  const uint8_t* d = sort->part[0];
  const uintptr_t align = tcGlobals ? tcGlobals->alignment : 4;
  auto up = [align](size_t x) { return (x + align - 1) & ~(align - 1); };  // the alignment is a power of two
  // Runs start at the first aligned byte of output; without globals the alignment is 4.
  const size_t gap = (align - (reinterpret_cast<uintptr_t>(output) & (align - 1))) & (align - 1);
  const long usable = long(outputSize) - long(gap);
  // At most two elements per character: primary up to 4n bytes, secondary and tertiary 2n each,
  // filling [0, 8n); the fourth level, 8 bytes per character, starts aligned past 8n+3. E.g. n =
  // 5, alignment 4: fourthAt 44, need 84.
  const size_t fourthAt = up(8 * size_t(n) + 3);
  const size_t need = fourthAt + 8 * size_t(n);
  uint8_t* work;
  // Works in the caller's buffer when it is big enough, else in a heap block freed before
  // returning; allocation failure returns -1.
  const bool inPlace = usable >= long(need);
  if (inPlace) {
    work = output + gap;
  } else {
    work = static_cast<uint8_t*>(TCMemAlloc(need));
    if (!work) return -1;
  }
  TCLevelRuns r;
  r.start[0] = r.end[0] = work;
  r.start[1] = r.end[1] = work + 4 * size_t(n);
  r.start[2] = r.end[2] = work + 6 * size_t(n);
  r.start[3] = r.end[3] = work + fourthAt;
  const bool contractions = TCSortContractionCount(sort) != 0;
  const TCQuickElement* quick = sort->quick;
  for (int i = 0; i < n;) {
    // A character of the quick table begins no contraction and keeps its levels in order.
    if (quick && a[i] < TC_QUICK_CHARS && quick[a[i]].kind != TCQ_LOOKUP) {
      const TCQuickElement& q = quick[a[i]];
      // Positions are 1-based, so i is incremented before it is recorded.
      ++i;
      if (q.kind == TCQ_NONE) continue;
      AppendForward(q.first, uint16_t(i), &r);
      if (q.kind == TCQ_TWO) AppendForward(q.second, uint16_t(i), &r);
      continue;
    }
    TCCollElement e1, e2;
    unsigned mask;
    // A pair needs a next character and a start allowed by the filter; its element takes the
    // position of the second character.
    if (contractions && i < n - 1 && TCMayStartContraction(sort, a[i]) &&
        TCLookupPair(sort, a[i], a[i + 1], &e1, &mask)) {
      TCAddCollationElement(&e1, uint16_t(i + 2), mask, &r);
      i += 2;
      continue;
    }
    const int k = TCLookupElements(sort, a[i], &e1, &e2, &mask);
    if (k >= 1) TCAddCollationElement(&e1, uint16_t(i + 1), mask, &r);
    if (k == 2) TCAddCollationElement(&e2, uint16_t(i + 1), mask, &r);
    ++i;
  }
  while (r.end[1] > r.start[1] && r.end[1][-1] == d[DEF_SECONDARY]) --r.end[1];
  while (r.end[2] > r.start[2] && r.end[2][-1] == d[DEF_TERTIARY]) --r.end[2];
  // The trims above drop trailing default secondary and tertiary weights, so strings differing
  // only by them give equal keys.
  size_t len[4];
  for (int l = 0; l < 4; ++l) len[l] = size_t(r.end[l] - r.start[l]);
  const bool bare = len[0] + len[1] + len[2] == 0;
  // With no weights at the first three levels only fourth-level weights are kept, without
  // positions, halving that run.
  if (bare) len[3] /= 2;
  // Three zero separators follow levels 0 to 2. The size is returned whether or not the key fits;
  // when it does not, output is left unwritten.
  const size_t key = len[0] + len[1] + len[2] + len[3] + 3;
  if (long(key) <= usable) {
    // The key moves down over the work area when that lies here. A separator can land on the
    // first bytes of the next run before it moves, so those are kept aside first.
    uint8_t head[3][3];
    // Saves up to three leading bytes of the secondary and tertiary runs.
    for (int l = 1; l < 3; ++l) std::memcpy(head[l], r.start[l], std::min<size_t>(3, len[l]));
    uint8_t* o = output;
    std::memmove(o, r.start[0], len[0]);
    o += len[0];
    for (int l = 1; l < 3; ++l) {
      *o++ = 0;
      std::memmove(o, r.start[l], len[l]);
      // Restores those bytes, which a separator written just before may have overwritten ahead of
      // the move.
      std::memcpy(o, head[l], std::min<size_t>(3, len[l]));
      o += len[l];
    }
    *o++ = 0;
    if (bare) {
      for (size_t i = 0; i < len[3] / 2; ++i) {  // weights only, forward: never ahead of the reads
        // Bytes 2 and 3 of each 4-byte entry are the weight.
        o[2 * i] = r.start[3][4 * i + 2];
        o[2 * i + 1] = r.start[3][4 * i + 3];
      }
    } else {
      std::memmove(o, r.start[3], len[3]);
    }
    o += len[3];
    // Zeroes the rest of the usable space so no work bytes follow the key.
    if (inPlace) std::memset(o, 0, size_t(usable) - key);
  }
  if (!inPlace) TCMemFree(work);
  return int(key);
}

int TCSortExpansionsSorted(const TCObject* sort) {
  const uint8_t* d = sort->part[0];
  const uint8_t* x = d + TCGet16(d + OFF_EXPANSIONS);
  // The first 16-bit field of consecutive expansion records must strictly ascend; a duplicate or
  // decrease gives 0, fewer than two records gives 1.
  for (unsigned i = 1, n = TCGet16(d + EXPANSIONS); i < n; ++i, x += EXPANSION_SIZE)
    if (TCGet16(x) >= TCGet16(x + EXPANSION_SIZE)) return 0;
  return 1;
}

void TCSortPrepare(TCObject* sort, TCQuickElement* quick) {
  // The quick table is built only when the caller supplies one, and sort->quick keeps that
  // pointer, so the table must outlive the sort object's use.
  if (TCSortExpansionsSorted(sort)) sort->flags |= TCOF_SORTED_EXPANSIONS;
  if (AllForward(sort)) sort->flags |= TCOF_ALL_FORWARD;
  ContractionStarts(sort, sort->contractionStarts);
  // The filter bit is set only after contractionStarts is filled.
  sort->flags |= TCOF_START_FILTER;
  if (quick) {
    QuickTable(sort, quick);
    sort->quick = quick;
  }
}

int TCValidateSort(const TCObject* sort) {
  const uint8_t* d = sort->part[0];
  const uint64_t size = sort->partSize[0];
  // Returns 1 when a table would reach past the part, else 0; sums are in 64 bits so counts times
  // record sizes cannot wrap.
  if (!d || size < HEADER) return 1;
  const uint64_t weights = TCGet16(d + OFF_WEIGHTS), expansions = TCGet16(d + OFF_EXPANSIONS),
                 contractions = TCGet16(d + OFF_CONTRACTIONS);
  if (expansions + uint64_t(EXPANSION_SIZE) * TCGet16(d + EXPANSIONS) > size) return 1;
  if (contractions + uint64_t(CONTRACTION_SIZE) * TCGet16(d + CONTRACTIONS) > size) return 1;
  for (int p = 0; p < 256; ++p) {
    const uint8_t* page = d + PAGES + 4 * p;
    // Pages without weight records need no check; the others must hold 256 records inside the
    // part.
    if (page[0] & (PAGE_EMPTY | PAGE_PRIMARY | PAGE_FOURTH)) continue;
    if (weights + WEIGHT_SIZE * (uint64_t(TCGet16(page + 2)) + 256) > size) return 1;
  }
  return 0;
}

}  // extern "C"
