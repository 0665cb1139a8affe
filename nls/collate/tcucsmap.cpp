// Case and width mapping of UCS-2 characters by fixed ranges, and the special case mappings
// of a language object.
#include "nls/collate/internal/tcmap_data.h"
#include "nls/core/tcint.h"

namespace {

// A range of code points and the offset added to each one in it.
struct Shift {
  char16_t first, last;
  int delta;
};

// A generated table's result when c lies in one of the mapper's table ranges.
bool FromTable(uint8_t kind, char16_t c, char16_t* out) {
  // The first range of the given kind that holds c wins, and its table is indexed by c minus the
  // range's first code point.
  for (int k = 0; k < tcMapRangeCount; ++k) {
    const TCMapRange& r = tcMapRanges[k];
    if (r.kind == kind && c >= r.first && c <= r.last) {
      *out = tcMapTables[k][c - r.first];
      return true;
    }
  }
  return false;
}

// Returns c plus the delta of the first row whose range holds c and sets hit. Otherwise it returns
// c unchanged with hit false.
char16_t Shifted(const Shift* rows, size_t n, char16_t c, bool* hit) {
  for (size_t i = 0; i < n; ++i)
    if (c >= rows[i].first && c <= rows[i].last) {
      *hit = true;
      return char16_t(c + rows[i].delta);
    }
  *hit = false;
  return c;
}

// Each mapping call first clears lastError of the resolved locale. An unresolvable locale is
// ignored.
void Clear(TCLocale* locale) {
  if (TCLocale* loc = TCResolve(locale)) loc->lastError = 0;
}

}  // namespace

extern "C" {

char16_t TCToLowerUcs(TCLocale* locale, char16_t c) {
  Clear(locale);
  static const Shift before[] = {{0x0041, 0x005A, 0x20}};
  static const Shift after[] = {{0x0531, 0x0556, 0x30}, {0x10A0, 0x10C5, 0x30}, {0x2160, 0x216F, 0x10},
                                {0x24B6, 0x24CF, 0x1A}, {0xFF21, 0xFF3A, 0x20}};
  bool hit;
  char16_t r = Shifted(before, 1, c, &hit);
  if (hit) return r;
  // Code points 0x00C0 to 0x00DE map by +0x20, except 0x00D7, which is returned unchanged.
  if (c >= 0x00C0 && c <= 0x00DE) return c == 0x00D7 ? c : char16_t(c + 0x20);
  // The table ranges are checked before the after rows, so a table covering the same code points
  // wins.
  if (FromTable(TC_MAP_LOWER, c, &r)) return r;
  return Shifted(after, sizeof after / sizeof after[0], c, &hit);
}

char16_t TCToUpperUcs(TCLocale* locale, char16_t c) {
  Clear(locale);
  static const Shift after[] = {{0x0561, 0x0586, -0x30}, {0x2170, 0x217F, -0x10}, {0x24D0, 0x24E9, -0x1A},
                                {0xFF41, 0xFF5A, -0x20}};
  // Code points 0x0061 to 0x007A and 0x00E0 to 0x00FE map by -0x20, except 0x00F7. 0x00FF is
  // outside both ranges and maps to 0x0178 at the end.
  if (c >= 0x0061 && c <= 0x007A) return char16_t(c - 0x20);
  if (c >= 0x00E0 && c <= 0x00FE) return c == 0x00F7 ? c : char16_t(c - 0x20);
  char16_t r;
  if (FromTable(TC_MAP_UPPER, c, &r)) return r;
  bool hit;
  r = Shifted(after, sizeof after / sizeof after[0], c, &hit);
  if (hit) return r;
  return c == 0x00FF ? char16_t(0x0178) : c;
}

char16_t TCToFullWidthUcs(TCLocale* locale, char16_t c) {
  Clear(locale);
  // Printable ASCII moves by 0xFEE0, for example 0x0041 becomes 0xFF21.
  if (c >= 0x0021 && c <= 0x007E) return char16_t(c + 0xFEE0);
  switch (c) {
    case 0x00A2: return 0xFFE0;
    case 0x00A3: return 0xFFE1;
    case 0x00A5: return 0xFFE5;
    case 0x00A6: return 0xFFE4;
    case 0x00AC: return 0xFFE2;
    case 0x00AF: return 0xFFE3;
    case 0x0020: return 0x3000;
    case 0x20A9: return 0xFFE6;
    default: break;
  }
  char16_t r;
  return FromTable(TC_MAP_FULL, c, &r) ? r : c;
}

char16_t TCToHalfWidthUcs(TCLocale* locale, char16_t c) {
  Clear(locale);
  if (c >= 0xFF01 && c <= 0xFF5E) return char16_t(c - 0xFEE0);
  // 0x2190 to 0x2193 map to 0xFFE9 to 0xFFEC.
  if (c >= 0x2190 && c <= 0x2193) return char16_t(c + 0xDE59);
  if (c == 0x2502) return 0xFFE8;
  if (c == 0x25A0) return 0xFFED;
  if (c == 0x25CB) return 0xFFEE;
  char16_t r;
  if (FromTable(TC_MAP_HALF, c, &r)) return r;
  // Indexed by c - 0xFFE0, kSigns undoes the sign cases of TCToFullWidthUcs. For example 0xFFE4
  // returns to 0x00A6.
  static const char16_t kSigns[] = {0x00A2, 0x00A3, 0x00AC, 0x00AF, 0x00A6, 0x00A5, 0x20A9};
  if (c >= 0xFFE0 && c <= 0xFFE6) return kSigns[c - 0xFFE0];
  return c;
}

int TCLookupSpecialMapping(const TCObject* language, char16_t first, char16_t second, char16_t* result1,
                           char16_t* result2, int item) {
  const uint8_t* data = language ? language->part[0] : nullptr;
  const uint32_t size = language ? language->partSize[0] : 0;
  // 102 bytes cover the header words read below, since the offset word for item 45 ends at byte
  // 102.
  if (!data || size < 102) return 0;
  // Item 44 takes its entry count from byte 6 and every other item from byte 8. The table offset
  // comes from the word at 10 + 2 * 44 or 10 + 2 * 45.
  const uint32_t count = TCGet16(data + (item == 44 ? 6 : 8));
  const uint32_t at = TCGet16(data + 10 + 2 * (item == 44 ? 44 : 45));
  // Entries that the object does not hold whole are not read.
  for (uint32_t i = 0; i < count && uint64_t(at) + 8 * (i + 1) <= size; ++i) {
    // Each entry is 8 bytes: the two input units, then the two results.
    const uint8_t* e = data + at + 8 * i;
    if (TCGet16(e) != first || TCGet16(e + 2) != second) continue;
    *result1 = char16_t(TCGet16(e + 4));
    *result2 = char16_t(TCGet16(e + 6));
    // Returns 2 when the second result is nonzero and 1 otherwise. A return of 0 means no entry
    // matched.
    return *result2 ? 2 : 1;
  }
  return 0;
}

}  // extern "C"
