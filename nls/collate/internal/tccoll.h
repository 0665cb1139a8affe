// What the four collation compares share: the element reader over a string's characters,
// the incremental compare of two readers, the work area of their level runs, and the
// compare of two sort keys.
//
//   tccoll::Area area(len1, len2);            // both strings' runs; area.ok() false: no memory
//   tccoll::Reader<UnitSource> r1(sort, src1), r2(sort, src2);
//   int result = tccoll::Incremental(&r1, &r2, TCCollNextElementU, area.Runs(0), area.Runs(1));
//   if (!tccoll::Forward(sort, src1, src2, 0, &result)) ...   // the same result without runs, when it can
#pragma once

#include <algorithm>
#include <cstring>

#include "nls/core/tcint.h"

namespace tccoll {

constexpr uint32_t kTrailingBlanks = 0x200000u;

// The characters of a UCS-2 string, one unit each.
struct UnitSource {
  const char16_t* p;
  int left;
  bool Left() const { return left > 0; }
  bool Read(char16_t* c) {
    if (left <= 0) return false;
    *c = *p++;
    --left;
    return true;
  }
};

// One string's element reader. Source::Read(&c) gives the next character as UCS-2 (false at
// the end or at a character cut short); Source::Left() tells whether bytes or units remain.
template <typename Source>
struct Reader {
  Reader(const TCObject* s, Source src) : sort(s), source(src), contractions(TCSortContractionCount(s) != 0) {}
  const TCObject* sort;
  Source source;
  bool contractions;
  bool hasLook = false;
  char16_t look = 0;
  uint16_t counter = 0;

  bool Left() const { return hasLook || source.Left(); }

  int Next(TCCollElement* e1, TCCollElement* e2, unsigned* mask) {
    char16_t c;
    if (hasLook) {
      c = look;
      hasLook = false;
    } else if (!source.Read(&c)) {
      return 0;
    }
    ++counter;
    if (contractions && source.Left()) {
      char16_t d;
      if (source.Read(&d)) {
        if (TCLookupPair(sort, c, d, e1, mask)) {
          ++counter;
          return 1;
        }
        look = d;
        hasLook = true;
      }
    }
    return TCLookupElements(sort, c, e1, e2, mask);
  }
};

// The level runs of both strings in one block: the local area when it is small enough.
class Area {
 public:
  Area(int len1, int len2, size_t localLimit = sizeof local) {
    size_[0] = Part(len1);
    size_[1] = Part(len2);
    const size_t need = size_[0] + size_[1];
    block_ = need <= localLimit ? local : static_cast<uint8_t*>(TCMemAlloc(need));
    len_[0] = size_t(len1 > 0 ? len1 : 0);
    len_[1] = size_t(len2 > 0 ? len2 : 0);
  }
  ~Area() {
    if (block_ && block_ != local) TCMemFree(block_);
  }
  Area(const Area&) = delete;
  Area& operator=(const Area&) = delete;
  bool ok() const { return block_ != nullptr; }
  uint8_t* block(int k) { return block_ + (k ? size_[0] : 0); }
  int size(int k) const { return int(size_[k]); }
  TCLevelRuns Runs(int k) {
    uint8_t* b = block(k);
    const size_t n = len_[k];
    TCLevelRuns r;
    r.start[0] = r.end[0] = b;
    r.start[1] = r.end[1] = b + 4 * n;
    r.start[2] = r.end[2] = b + 6 * n;
    r.start[3] = r.end[3] = b + Up(8 * n + 3);
    return r;
  }

 private:
  static size_t Up(size_t x) {
    const size_t a = tcGlobals ? tcGlobals->alignment : 4;  // a power of two
    return (x + a - 1) & ~(a - 1);
  }
  static size_t Part(int len) {
    const size_t n = size_t(len > 0 ? len : 0);
    return Up(Up(8 * n + 3) + 8 * n);
  }
  alignas(8) uint8_t local[256];
  uint8_t* block_;
  size_t size_[2];
  size_t len_[2];
};

// Bytes over the shorter length, then the shorter first.
inline int CompareBytes(const uint8_t* a, size_t na, const uint8_t* b, size_t nb) {
  const int d = std::memcmp(a, b, std::min(na, nb));
  if (d) return d < 0 ? -1 : 1;
  return na == nb ? 0 : na < nb ? -1 : 1;
}

// One string's side of the incremental compare.
template <typename R>
using NextFn = int (*)(R* reader, TCCollElement* first, TCCollElement* second, unsigned* mask);

template <typename R>
struct Side {
  R* reader;
  NextFn<R> next;
  TCLevelRuns runs;
  TCCollElement element{}, held{};
  unsigned mask = 0, heldMask = 0;
  bool has = false, pending = false, advance = true;

  // A taken element whose primary still waits for the other string counts as left.
  bool Exhausted() const { return !reader->Left() && !pending && !(has && !advance); }
  bool Take() {
    if (pending) {
      element = held;
      mask = heldMask;
      pending = false;
      return has = true;
    }
    const int n = next(reader, &element, &held, &mask);
    if (n == 2) {
      pending = true;
      heldMask = mask;
    }
    return has = n != 0;
  }
  void Add() { TCAddCollationElement(&element, reader->counter, mask, &runs); }
  uint16_t Primary() const { return has ? element.primary : 0; }
};

// Elements of both strings side by side: while every primary is taken forward, the first two
// that differ decide; otherwise the runs decide level by level.
// next() is the form's element reader.
template <typename R>
int Incremental(R* reader1, R* reader2, NextFn<R> next, const TCLevelRuns& runs1, const TCLevelRuns& runs2) {
  Side<R> a{reader1, next, runs1};
  Side<R> b{reader2, next, runs2};
  bool fast = true;
  while (!a.Exhausted() && !b.Exhausted()) {
    const bool tookA = a.advance && a.Take();
    if (a.advance && !tookA) a.has = false;
    const bool tookB = b.advance && b.Take();
    if (b.advance && !tookB) b.has = false;
    if ((tookA && a.element.primary && !(a.mask & tcsort::D_PRIMARY)) ||
        (tookB && b.element.primary && !(b.mask & tcsort::D_PRIMARY)))
      fast = false;
    if (fast) {
      const int pa = a.Primary(), pb = b.Primary();
      if (pa && pb) {
        if (pa != pb) return pa - pb;
      } else if (pa && b.Exhausted()) {
        return 1;
      } else if (pb && a.Exhausted()) {
        return -1;
      }
    }
    if (tookA) a.Add();
    if (tookB) b.Add();
    const bool nextA = !a.has || a.Primary() == 0 || b.Primary() != 0;
    const bool nextB = !b.has || b.Primary() == 0 || a.Primary() != 0;
    a.advance = nextA;
    b.advance = nextB;
  }
  // What is left of one string: its next primary decides while the fast path holds.
  auto rest = [&](auto& s, int sign) {
    s.advance = true;
    while (!s.Exhausted()) {
      if (!s.Take()) continue;
      if (fast && s.element.primary) return sign;
      s.Add();
    }
    return 0;
  };
  if (int r = rest(a, 1)) return r;
  if (int r = rest(b, -1)) return r;
  for (int l = fast ? 1 : 0; l < 4; ++l) {
    const int r = CompareBytes(a.runs.start[l], size_t(a.runs.end[l] - a.runs.start[l]), b.runs.start[l],
                               size_t(b.runs.end[l] - b.runs.start[l]));
    if (r) return r;
  }
  return 0;
}

// One string's elements in order, read as Reader does but peeking at the next character only
// when the current one may begin a contraction, and taking the characters of the sort's quick
// table from there. The position is the reader's counter.
template <typename Source>
struct Walk {
  Walk(const TCObject* s, Source src, uint16_t start)
      : sort(s), quick(s->quick), source(src), contractions(TCSortContractionCount(s) != 0), counter(start) {}
  const TCObject* sort;
  const TCQuickElement* quick;
  Source source;
  bool contractions;
  uint16_t counter;
  bool pending = false;
  TCCollElement held{};
  unsigned heldMask = 0;

  __attribute__((always_inline)) bool Next(TCCollElement* e, unsigned* mask) {
    if (pending) {
      pending = false;
      *e = held;
      *mask = heldMask;
      return true;
    }
    for (;;) {
      char16_t c;
      if (!source.Read(&c)) return false;
      ++counter;
      if (quick && c < TC_QUICK_CHARS) {
        const TCQuickElement& q = quick[c];
        if (q.kind == TCQ_NONE) continue;
        if (q.kind != TCQ_LOOKUP) {
          *e = q.first;
          *mask = q.mask;
          if (q.kind == TCQ_TWO) {
            held = q.second;
            heldMask = q.mask;
            pending = true;
          }
          return true;
        }
      }
      if (contractions && source.Left() && TCMayStartContraction(sort, c)) {
        const Source before = source;
        char16_t d;
        if (source.Read(&d) && TCLookupPair(sort, c, d, e, mask)) {
          ++counter;
          return true;
        }
        source = before;  // d is the next character
      }
      const int n = TCLookupElements(sort, c, e, &held, mask);
      if (n == 0) continue;
      if (n == 2) {
        pending = true;
        heldMask = *mask;
      }
      return true;
    }
  }

  // 1 with the next nonzero primary, 0 at the end, -1 for a primary ordered from the end;
  // *forward is cleared by an element that orders another level from the end.
  __attribute__((always_inline)) int NextPrimary(uint16_t* p, bool* forward) {
    TCCollElement e;
    unsigned mask;
    while (Next(&e, &mask)) {
      if (!TCElementForward(e, mask)) {
        if (e.primary && !(mask & tcsort::D_PRIMARY)) return -1;
        *forward = false;
      }
      if (e.primary) {
        *p = e.primary;
        return 1;
      }
    }
    return 0;
  }

  // The next nonzero value of a level: 1 secondary, 2 tertiary, 3 the fourth level's
  // (position, weight) pair; false at the end.
  bool NextAt(int level, uint32_t* v) {
    TCCollElement e;
    unsigned mask;
    while (Next(&e, &mask)) {
      *v = level == 1 ? e.secondary : level == 2 ? e.tertiary : e.fourth ? uint32_t(counter) << 16 | e.fourth : 0;
      if (*v) return true;
    }
    return false;
  }
};

// One level's weights of two strings compared as their runs would be: the first values that
// differ, else the shorter first (-1, 0 or 1). next(&v) gives the next value, false at the end.
template <typename NextA, typename NextB>
int CompareLevel(NextA nextA, NextB nextB) {
  for (;;) {
    uint32_t va = 0, vb = 0;
    const bool ha = nextA(&va), hb = nextB(&vb);
    if (!ha || !hb) return ha ? 1 : hb ? -1 : 0;
    if (va != vb) return va < vb ? -1 : 1;
  }
}

// The incremental compare's result without level runs, for strings whose elements keep every
// level in string order: the primaries as they come, then each further level's weights in
// string order, which is what the runs would hold. The readers start behind a common prefix
// of `skipped` characters (see CommonPrefix). False when a taken element orders a level from
// the end: the caller then runs Incremental, which handles every sort.
template <typename Source>
bool Forward(const TCObject* sort, Source a, Source b, uint16_t skipped, int* result) {
  bool forward = true;
  Walk<Source> wa(sort, a, skipped), wb(sort, b, skipped);
  for (;;) {
    uint16_t pa = 0, pb = 0;
    const int ka = wa.NextPrimary(&pa, &forward);
    if (ka < 0) return false;
    const int kb = wb.NextPrimary(&pb, &forward);
    if (kb < 0) return false;
    if (ka && kb) {
      if (pa != pb) return *result = pa - pb, true;
      continue;
    }
    if (ka || kb) return *result = ka ? 1 : -1, true;
    break;
  }
  if (!forward) return false;
  for (int level = 1; level < 4; ++level) {
    Walk<Source> la(sort, a, skipped), lb(sort, b, skipped);
    *result = CompareLevel([&](uint32_t* v) { return la.NextAt(level, v); },
                           [&](uint32_t* v) { return lb.NextAt(level, v); });
    if (*result) return true;
  }
  return true;
}

// Forward's result for two strings of one-unit characters that lie behind `skipped` shared
// characters, taken from the sort's quick table alone: true when every character read is in
// it as one or two elements (they keep their levels in string order); false as soon as one is
// not, and Forward then decides. ucs(unit) gives a unit as UCS-2.
template <typename Unit, typename Ucs>
bool Quick(const TCQuickElement* quick, const Unit* a, int na, const Unit* b, int nb, uint16_t skipped, Ucs ucs,
           int* result) {
  {
    int i = 0, j = 0;
    uint16_t heldA = 0, heldB = 0;
    // The next nonzero primary (0 at the end), the second of an expansion held for the next call.
    auto next = [quick, ucs](const Unit* s, int n, int* k, uint16_t* held, uint16_t* p) {
      *p = *held;
      *held = 0;
      while (!*p) {
        if (*k >= n) return true;
        const char16_t c = ucs(s[(*k)++]);
        if (c >= TC_QUICK_CHARS) return false;
        const TCQuickElement& q = quick[c];
        if (q.kind == TCQ_LOOKUP) return false;
        *p = q.first.primary;
        const uint16_t second = q.kind == TCQ_TWO ? q.second.primary : 0;
        if (*p)
          *held = second;
        else
          *p = second;
      }
      return true;
    };
    for (;;) {
      uint16_t pa, pb;
      if (!next(a, na, &i, &heldA, &pa) || !next(b, nb, &j, &heldB, &pb)) return false;
      if (pa && pb) {
        if (pa != pb) return *result = pa - pb, true;
        continue;
      }
      if (pa || pb) return *result = pa ? 1 : -1, true;
      break;
    }
  }
  // Equal primaries to the end: every character was in the table. Level 1 secondary,
  // 2 tertiary, 3 the fourth level's (position, weight) pairs.
  struct Cursor {
    int k = 0;
    const TCQuickElement* half = nullptr;  // an expansion whose second element comes next
  };
  auto value = [](const TCCollElement& e, int level, uint16_t position) -> uint32_t {
    return level == 1 ? e.secondary : level == 2 ? e.tertiary : e.fourth ? uint32_t(position) << 16 | e.fourth : 0;
  };
  auto next = [&](const Unit* s, int n, Cursor* at, int level, uint32_t* v) {
    for (;;) {
      const TCCollElement* e;
      if (at->half) {
        e = &at->half->second;
        at->half = nullptr;
      } else {
        if (at->k >= n) return false;
        const TCQuickElement& q = quick[ucs(s[at->k++])];
        if (q.kind == TCQ_NONE) continue;
        e = &q.first;
        if (q.kind == TCQ_TWO) at->half = &q;
      }
      if ((*v = value(*e, level, uint16_t(skipped + at->k)))) return true;
    }
  };
  for (int level = 1; level < 4; ++level) {
    Cursor ca, cb;
    *result = CompareLevel([&](uint32_t* v) { return next(a, na, &ca, level, v); },
                           [&](uint32_t* v) { return next(b, nb, &cb, level, v); });
    if (*result) return true;
  }
  return true;
}

// The characters two strings of one-unit characters share at their start and that Forward may
// leave out: none unless every element of the sort keeps its levels in string order, and never
// up to a character that may begin a contraction with the next one. ucs(i) is unit i as UCS-2.
template <typename Unit, typename Ucs>
int CommonPrefix(const TCObject* sort, const Unit* a, int na, const Unit* b, int nb, Ucs ucs) {
  if (!(sort->flags & TCOF_ALL_FORWARD)) return 0;
  const int n = std::min(na, nb);
  int p = 0;
  while (p < n && a[p] == b[p]) ++p;
  if (TCSortContractionCount(sort) != 0)
    while (p > 0 && TCMayStartContraction(sort, ucs(a[p - 1]))) --p;
  return p;
}

// Both keys built by build(k, buffer, size) in the area's blocks (a larger key in a block of
// its own length) and compared; 0 when a build fails (it has stored the error).
template <typename Build>
int KeyCompare(Area* area, Build build) {
  uint8_t* key[2] = {area->block(0), area->block(1)};
  uint8_t* own[2] = {nullptr, nullptr};
  int len[2];
  int result = 0;
  bool failed = false;
  for (int k = 0; k < 2 && !failed; ++k) {
    len[k] = build(k, key[k], area->size(k));
    if (len[k] > area->size(k)) {
      own[k] = static_cast<uint8_t*>(TCMemAlloc(size_t(len[k])));
      if (own[k]) {
        key[k] = own[k];
        len[k] = build(k, key[k], len[k]);
      } else {
        len[k] = -1;
      }
    }
    failed = len[k] < 0;
  }
  if (!failed) result = CompareBytes(key[0], size_t(len[0]), key[1], size_t(len[1]));
  for (uint8_t* p : own)
    if (p) TCMemFree(p);
  return result;
}

}  // namespace tccoll
