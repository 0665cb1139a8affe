// Code-page core: characters between a code page and UCS-2, packed values, class records.
#include "nls/core/tcint.h"

using namespace tccp;

namespace {

inline const uint8_t* Leaves(const TCObject* cp) { return cp->part[1] + TCGet16(cp->part[0] + OFF_LEAVES); }

// Walks the to-UCS-2 tree over the bytes of one character.
inline char16_t TreeToUcs2(const TCObject* cp, const uint8_t* b) {
  // Each node is 6 bytes: a leaf flag, a mask, the lowest and highest byte accepted, and a 16-bit
  // base. Each byte picks child base plus byte-and-mask. For example, with base 1, mask 0x7F and
  // byte 0x82, next is 3, so the node at offset 18 is read next.
  const uint8_t* nodes = cp->part[1];
  if (!nodes) return 0xFFFD;
  const uint8_t* node = nodes;
  for (int depth = 0; depth < 4; ++depth) {
    uint8_t c = *b++;
    if (c < node[2] || c > node[3]) return 0xFFFD;
    unsigned next = unsigned(TCGet16(node + 4)) + (c & node[1]);
    if (node[0]) return char16_t(TCGet16(Leaves(cp) + 2 * next));
    node = nodes + 6 * next;
  }
  return 0xFFFD;  // deeper than any character
}

inline uint32_t IndexLookup(const TCObject* cp, char16_t c, bool* substituted) {
  // Each high byte of c has an 8-byte entry: kind, mask, low-byte range, an offset into part 2 and
  // an offset into part 3. A low byte outside the range gets the substitution byte and sets the
  // flag.
  const uint8_t* e = cp->part[0] + INDEX + 8 * (c >> 8);
  uint8_t lowByte = uint8_t(c);
  *substituted = false;
  if (lowByte < e[2] || lowByte > e[3]) {
    *substituted = true;
    return cp->part[0][SUBST];
  }
  unsigned i = lowByte & e[1];
  const uint8_t* p3 = cp->part[2] + TCGet16(e + 4);
  // Kind 0 is one byte and kind 1 is 16 bits. Kinds 2 and 3 add a byte or a 16-bit value from part
  // 3 above bit 16. Kind 4 puts a part-3 byte above the part-2 byte. Unknown kinds substitute.
  switch (e[0]) {
    case 0: return p3[i];
    case 1: return TCGet16(p3 + 2 * i);
    case 2: return TCGet16(p3 + 2 * i) | (uint32_t(cp->part[3][TCGet16(e + 6) + i]) << 16);
    case 3: return TCGet16(p3 + 2 * i) | (uint32_t(TCGet16(cp->part[3] + TCGet16(e + 6) + 2 * i)) << 16);
    case 4: return p3[i] | (uint32_t(cp->part[3][TCGet16(e + 6) + i]) << 8);
    default: *substituted = true; return cp->part[0][SUBST];
  }
}

// Gives one to three bytes, since a UCS-2 unit never needs four. For example, 0x00E9 becomes C3
// A9.
inline int Utf8Encode(char16_t c, uint8_t* out) {
  if (c < 0x80) {
    out[0] = uint8_t(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = uint8_t(0xC0 | (c >> 6));
    out[1] = uint8_t(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = uint8_t(0xE0 | (c >> 12));
  out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
  out[2] = uint8_t(0x80 | (c & 0x3F));
  return 3;
}

inline char16_t Utf8Decode(const uint8_t* b) {
  // Decodes two bytes when the lead byte is below 0xE0 and three bytes otherwise. For example, C3
  // A9 gives (3<<6)|0x29, which is 0xE9.
  if (b[0] < 0xE0) return char16_t(((b[0] & 0x1F) << 6) | (b[1] & 0x3F));
  return char16_t(((b[0] & 0x0F) << 12) | ((b[1] & 0x3F) << 6) | (b[2] & 0x3F));
}

inline int ToMb(const TCObject* cp, char16_t c, uint8_t* out) {
  if (cp->id == TC_UTF8_ID) return Utf8Encode(c, out);
  const uint8_t* e = cp->part[0] + INDEX + 8 * (c >> 8);
  // A kind-0 entry reads its byte straight from part 2; every other kind goes through IndexLookup.
  if (e[0] == 0) {
    uint8_t lowByte = uint8_t(c);
    out[0] = (lowByte < e[2] || lowByte > e[3]) ? cp->part[0][SUBST] : cp->part[2][TCGet16(e + 4) + (lowByte & e[1])];
    return 1;
  }
  bool sub;
  uint32_t v = IndexLookup(cp, c, &sub);
  if (sub) {
    out[0] = uint8_t(v);
    return 1;
  }
  // A packed value loses its leading zero bytes, so the count is 1 to 4.
  return TCUnpackChar(out, v);
}

inline char16_t MbToUcs(const TCObject* cp, const uint8_t* b) {
  if (cp->id == TC_UTF8_ID) return Utf8Decode(b);
  return TreeToUcs2(cp, b);
}

// The sum is taken in 64 bits, so an offset near 2^32 plus a length cannot wrap around and pass.
bool Within(uint32_t offset, uint32_t length, uint32_t size) { return uint64_t(offset) + length <= size; }

}  // namespace

extern "C" {

char16_t TCMbcharToUcs2(const TCObject* cp, const uint8_t* bytes) { return MbToUcs(cp, bytes); }

char16_t TCPackedToUcs2(const TCObject* cp, uint32_t packed) {
  uint8_t b[4];
  // Unpacking drops leading zero bytes, so the walk starts at the first real byte.
  TCUnpackChar(b, packed);
  return MbToUcs(cp, b);
}

int TCUcs2ToMbchar(const TCObject* cp, char16_t c, uint8_t* out) { return ToMb(cp, c, out); }

uint32_t TCUcs2ToPacked(const TCObject* cp, char16_t c) {
  if (cp->id == TC_UTF8_ID) {
    if (c < 0x80) return c;
    // The UTF-8 bytes are packed first-byte-highest. For example, 0xE9 gives 0xC080|0x300|0x29,
    // which is 0xC3A9.
    if (c < 0x800) return 0xC080u | ((c & 0x7C0u) << 2) | (c & 0x3Fu);
    return 0xE08080u | ((c & 0xF000u) << 4) | ((c & 0xFC0u) << 2) | (c & 0x3Fu);
  }
  bool sub;
  // When c has no mapping, the substitution byte comes back with no sign that it was substituted.
  return IndexLookup(cp, c, &sub);
}

uint32_t TCPackChar(const TCObject* cp, const uint8_t* bytes) {
  // The lead byte's table length decides how many bytes are packed, first byte highest. A length
  // of 0 yields 0.
  int n = TCCpLen(cp, bytes[0]);
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
  return v;
}

uint32_t TCPackShiftedChar(const TCObject* cp, const uint8_t* bytes, TCState state) {
  // State 0 packs one byte; any other state packs the full maximum width.
  int n = state == 0 ? 1 : TCCpMaxWidth(cp);
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
  return v;
}

int TCUnpackChar(uint8_t* out, uint32_t packed) {
  int n = 0;
  // Only non-zero upper bytes are written, but the low byte always is. So 0x8140 gives 81 40, and
  // 0 gives one zero byte.
  if (packed >> 24) out[n++] = uint8_t(packed >> 24);
  if ((packed >> 16) & 0xFF) out[n++] = uint8_t(packed >> 16);
  if ((packed >> 8) & 0xFF) out[n++] = uint8_t(packed >> 8);
  out[n++] = uint8_t(packed);
  return n;
}

int TCPackedLength(uint32_t packed) {
  if (packed >> 24) return 4;
  if ((packed >> 16) & 0xFF) return 3;
  if ((packed >> 8) & 0xFF) return 2;
  return 1;
}

const uint8_t* TCCharTypeEntry(const TCObject* cp, const uint8_t* bytes) {
  // Both the class tree and its records live in part 0, and either offset being 0 means the code
  // page has no per-character classes.
  uint16_t treeOff = TCGet16(cp->part[0] + OFF_CTREE), recOff = TCGet16(cp->part[0] + OFF_CREC);
  if (!treeOff || !recOff) return nullptr;
  const uint8_t* nodes = cp->part[0] + treeOff;
  const uint8_t* node = nodes;
  for (int depth = 0; depth < 4; ++depth) {
    uint8_t c = *bytes++;
    // Tree nodes are 4 bytes: a leaf flag, a mask and a 16-bit base, with no range check. A leaf
    // gives the index of an 8-byte record made of a 32-bit class word and a 32-bit delta.
    unsigned next = unsigned(TCGet16(node + 2)) + (c & node[1]);
    if (node[0]) return cp->part[0] + recOff + 8 * next;
    node = nodes + 4 * next;
  }
  return nullptr;
}

const uint8_t* TCCharTypeEntryPacked(const TCObject* cp, uint32_t packed) {
  uint8_t b[4];
  TCUnpackChar(b, packed);
  return TCCharTypeEntry(cp, b);
}

void TCMapChar(const TCObject* cp, const uint8_t* src, uint8_t* out, uint32_t mask) {
  const uint8_t* rec = TCCharTypeEntry(cp, src);
  // A character whose class word shares no bit with mask is copied unchanged; otherwise the delta
  // is added to its packed value. For example, 0x8260 plus 0x21 gives 0x8281.
  if (!rec || !(TCGet32(rec) & mask)) {
    std::memcpy(out, src, size_t(TCCpLen(cp, src[0])));
    return;
  }
  TCUnpackChar(out, TCPackChar(cp, src) + TCGet32(rec + 4));
}

uint32_t TCMapPacked(const TCObject* cp, uint32_t packed, uint32_t mask) {
  const uint8_t* rec = TCCharTypeEntryPacked(cp, packed);
  if (!rec || !(TCGet32(rec) & mask)) return packed;
  return packed + TCGet32(rec + 4);
}

int TCMapShiftedChar(const TCObject* cp, const uint8_t* src, uint8_t* out, uint32_t mask) {
  // In shift state the character is always the full width, and it is packed as if the state were
  // 1.
  int w = TCCpMaxWidth(cp);
  const uint8_t* rec = TCCharTypeEntry(cp, src);
  if (!rec || !(TCGet32(rec) & mask)) {
    std::memcpy(out, src, size_t(w));
    return w;
  }
  return TCUnpackChar(out, TCPackShiftedChar(cp, src, 1) + TCGet32(rec + 4));
}

static const TCObject* Ascii367() {
  if (!tcGlobals || !tcGlobals->objManager) return nullptr;
  int err;
  // The code page is fetched by its ID from the object manager, and the error code is discarded.
  return TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, TC_ASCII_ID, 0, &err);
}

int TCNameToUcs2(const char* bytes, int length, char16_t* out) {
  const TCObject* cp = Ascii367();
  if (!cp) return -1;
  // Only a -1 length with an empty string gives -1; an explicit length of 0 writes just the
  // terminator and returns 0.
  if (length == -1) {
    length = int(std::strlen(bytes));
    if (length == 0) return -1;
  }
  int i = 0;
  // One byte becomes one unit, stopping at the length or at a zero byte, so out needs room for the
  // terminator too.
  for (; i < length && bytes[i]; ++i) out[i] = TCCpToUcs(cp, uint8_t(bytes[i]));
  out[i] = 0;
  return i;
}

int TCUcs2ToName(const char16_t* units, int length, char* out) {
  const TCObject* cp = Ascii367();
  if (!cp) return -1;
  if (length == -1) {
    length = 0;
    while (units[length]) ++length;
    if (length == 0) return -1;
  }
  int i = 0;
  for (; i < length && units[i]; ++i) {
    uint8_t b[4];
    // Only the first byte of each character's encoding is stored.
    ToMb(cp, units[i], b);
    out[i] = char(b[0]);
  }
  out[i] = 0;
  return i;
}

// Stops at the length or at a zero byte, writes no terminator and returns the number of units
// written.
int TCStringToUcs2(const TCObject* cp, const uint8_t* bytes, int length, char16_t* out) {
  if (length == -1) {
    length = int(std::strlen(reinterpret_cast<const char*>(bytes)));
    if (length == 0) return -1;
  }
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + length;
  char16_t* o = out;
  const uint8_t* part1 = cp->part[0];
  if (!TCCpShift(cp)) {
    // A one-byte code page reads the 16-bit little-endian table at TOUCS directly.
    if (part1[MAXW] == 1) {
      const uint8_t* table = part1 + TOUCS;
      while (p < end && *p) {
        *o++ = char16_t(table[2 * *p] | (table[2 * *p + 1] << 8));
        ++p;
      }
      return int(o - out);
    }
    while (p < end && *p) {
      int n = part1[LENGTH + *p];
      // A byte whose length is 0 or 1 is one character read through the byte table.
      if (n <= 1) {
        *o++ = TCCpToUcs(cp, *p++);
      } else if (end - p < n) {
        *o++ = 0xFFFD;  // a character cut off by the length is not read past the end
        break;
      } else {
        *o++ = MbToUcs(cp, p);
        p += n;
      }
    }
    return int(o - out);
  }
  // SO switches to multibyte steps of the maximum width and SI back to single bytes. The shift
  // bytes produce no units.
  int state = 0, step = 1;
  uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  while (p < end && *p) {
    if (*p == si || *p == so) {
      state = *p == so;
      step = state ? part1[MAXW] : 1;
      ++p;
      if (p >= end || *p == 0) break;
      continue;
    }
    if (state == 0) {
      *o++ = TCCpToUcs(cp, *p++);
    } else if (end - p < step) {
      *o++ = 0xFFFD;
      break;
    } else {
      *o++ = MbToUcs(cp, p);
      p += step;
    }
  }
  return int(o - out);
}

// Without shifts, a NUL unit or the length ends the output, and the result is NUL-terminated; the
// count excludes the terminator. With shifts, SO goes before multibyte runs and SI before single
// bytes, starting from the caller's state, and no terminator is written.
int TCUcs2ToString(const TCObject* cp, const char16_t* units, TCState state, int length, uint8_t* out) {
  uint8_t* o = out;
  if (!TCCpShift(cp)) {
    if (length < 0) {
      length = 0;
      while (units[length]) ++length;
    }
    const char16_t* end = units + length;
    if (cp->id == TC_UTF8_ID) {
      for (; units < end && *units; ++units) o += Utf8Encode(*units, o);
    } else {
      // The index kinds the tables use most, inline; the rest through the general path.
      const uint8_t* index = cp->part[0] + INDEX;
      const uint8_t* p3 = cp->part[2];
      const uint8_t* p4 = cp->part[3];
      const uint8_t subst = cp->part[0][SUBST];
      for (; units < end && *units; ++units) {
        char16_t c = *units;
        const uint8_t* e = index + 8 * (c >> 8);
        uint8_t lowByte = uint8_t(c);
        if (lowByte < e[2] || lowByte > e[3]) {
          *o++ = subst;
          continue;
        }
        unsigned i = lowByte & e[1];
        if (e[0] == 0) {
          *o++ = p3[TCGet16(e + 4) + i];
        } else if (e[0] == 4) {
          // The high byte is written first and only when it is non-zero, so some kind-4 characters
          // take one byte.
          uint8_t lo = p3[TCGet16(e + 4) + i], hi = p4[TCGet16(e + 6) + i];
          if (hi) *o++ = hi;
          *o++ = lo;
        } else {
          o += ToMb(cp, c, o);
        }
      }
    }
    *o = 0;
    return int(o - out);
  }
  if (length < 0) {
    length = 0;
    while (units[length]) ++length;
  }
  uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  for (int i = 0; i < length; ++i) {
    uint8_t tmp[4];
    int n = ToMb(cp, units[i], tmp);
    if (n == 1 && state == 1) {
      *o++ = si;
      state = 0;
    } else if (n >= 2 && state == 0) {
      *o++ = so;
      state = 1;
    }
    for (int k = 0; k < n; ++k) *o++ = tmp[k];
  }
  // When the output ends in shift state, the last byte is dropped if it equals SO; otherwise SI is
  // appended. For example, A, U+4E00, B from state 0 gives A, SO, two bytes, SI, B.
  if (state == 1) {
    if (o > out && o[-1] == so)
      --o;
    else
      *o++ = si;
  }
  return int(o - out);
}

int TCCharsToBytes(const TCObject* cp, const uint8_t* bytes, TCState state, int n) {
  if (n <= 0) return 0;
  const uint8_t* p = bytes;
  if (!TCCpShift(cp)) {
    // A byte without a length is one character, as TCBytesToChars counts it.
    for (int i = 0; i < n; ++i) p += TCCpLen(cp, *p) < 1 ? 1 : TCCpLen(cp, *p);
    return int(p - bytes);
  }
  uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  int w = TCCpMaxWidth(cp);
  // Shift bytes are counted with the character after them (all of them, as TCBytesToChars
  // passes them); the byte after the n-th character is never read, since the text may end there.
  for (int i = 0; i < n; ++i) {
    while (*p == so || *p == si) state = *p++ == so;
    // For example, with a width of 2, the bytes "A SO x y" for n=2 count 1 for A, then the SO and
    // two bytes, giving 4.
    p += state ? w : 1;
  }
  return int(p - bytes);
}

// Counts only whole characters within n bytes, so a character cut off by n is not counted. For
// example, with lead lengths 2, 1, 2, the bytes 81 40 41 82 give 2.
int TCBytesToChars(const TCObject* cp, const uint8_t* bytes, TCState state, int n) {
  if (n == 0) return 0;
  if (n < 0) n = int(std::strlen(reinterpret_cast<const char*>(bytes)));
  if (!TCCpShift(cp)) {
    if (TCCpMaxWidth(cp) == 1) return n;
    int count = 0;
    for (int pos = 0; pos < n;) {
      int len = TCCpLen(cp, bytes[pos]);
      if (len < 1) len = 1;
      if (pos + len > n) break;
      pos += len;
      ++count;
    }
    return count;
  }
  uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  // The starting state decides the first step; shift bytes change the step without being counted.
  int step = state ? TCCpMaxWidth(cp) : 1;
  int count = 0;
  for (int pos = 0; pos < n;) {
    if (bytes[pos] == so || bytes[pos] == si) {
      step = bytes[pos] == so ? TCCpMaxWidth(cp) : 1;
      ++pos;
      continue;
    }
    if (pos + step > n) break;
    pos += step;
    ++count;
  }
  return count;
}

// Returns 0 when the image is sound and 1 otherwise. It checks the header size, a maximum width
// from 1 to 4 and each byte's length, then that the index fits parts 2 and 3; for multibyte pages
// it also checks the tree, the width and pair tables, and the class tree.
int TCValidateCodepage(const TCObject* cp) {
  const uint8_t* p1 = cp->part[0];
  uint32_t s1 = cp->partSize[0];
  if (!p1 || s1 < uint32_t(HEADER)) return 1;
  int maxw = p1[MAXW];
  if (maxw < 1 || maxw > 4) return 1;
  for (int b = 0; b < 256; ++b)
    if (p1[LENGTH + b] > maxw) return 1;
  // from-UCS-2 index against parts 3 and 4
  if (cp->id != TC_UTF8_ID) {
    for (int h = 0; h < 256; ++h) {
      const uint8_t* e = p1 + INDEX + 8 * h;
      // An entry whose range is empty admits no byte, so its offsets are never read.
      if (e[2] > e[3]) continue;
      uint32_t maxI = e[1] & e[3];
      if (maxI > e[1]) maxI = e[1];
      uint32_t prim = TCGet16(e + 4), sec = TCGet16(e + 6);
      // Part 2 holds one byte per slot for kinds 0 and 4 and two for the others. Part 3 holds two
      // bytes for kind 3 and one for kinds 2 and 4.
      uint32_t w3 = e[0] == 0 || e[0] == 4 ? 1 : 2;
      if (e[0] > 4) return 1;
      if (!cp->part[2] || !Within(prim, (maxI + 1) * w3, cp->partSize[2])) return 1;
      if (e[0] >= 2) {
        uint32_t w4 = e[0] == 3 ? 2 : 1;
        if (!cp->part[3] || !Within(sec, (maxI + 1) * w4, cp->partSize[3])) return 1;
      }
    }
  }
  // A one-byte code page uses none of the tables checked below.
  if (maxw == 1) return 0;
  // to-UCS-2 tree
  if (cp->part[1] && cp->id != TC_UTF8_ID) {
    uint32_t leafOff = TCGet16(p1 + OFF_LEAVES);
    // The leaf offset must lie inside part 1 and leave room for at least one 6-byte node before
    // it.
    if (leafOff > cp->partSize[1] || leafOff < 6) return 1;
    uint32_t nodes = leafOff / 6, leaves = (cp->partSize[1] - leafOff) / 2;
    for (uint32_t n = 0; n < nodes; ++n) {
      const uint8_t* node = cp->part[1] + 6 * n;
      if (node[2] > node[3]) continue;  // no byte passes this node
      // top is the highest child a node can reach: base plus the smaller of mask and highest byte.
      // For example, base 10, mask 0x3F and highest byte 0xFE give 73.
      uint32_t top = uint32_t(TCGet16(node + 4)) + (node[1] < node[3] ? node[1] : node[3]);
      if (top >= (node[0] ? leaves : nodes)) return 1;
    }
  }
  uint32_t width = TCGet16(p1 + OFF_WIDTH), pairs = TCGet16(p1 + OFF_PAIRS);
  // The width table is 1024 bytes, and the pair table is 8 bytes times the count stored at PAIRS.
  if (width && !Within(width, 1024, s1)) return 1;
  if (pairs && !Within(pairs, 8u * TCGet16(p1 + PAIRS), s1)) return 1;
  uint32_t tree = TCGet16(p1 + OFF_CTREE), recs = TCGet16(p1 + OFF_CREC);
  if (tree && recs) {
    if (tree >= s1 || recs >= s1) return 1;
    // The nodes run up to the records when the records follow them, and to the end of part 0
    // otherwise.
    uint32_t nodeEnd = recs > tree ? recs : s1;
    uint32_t nodes = (nodeEnd - tree) / 4;
    uint32_t records = (s1 - recs) / 8;
    for (uint32_t n = 0; n < nodes; ++n) {
      const uint8_t* node = p1 + tree + 4 * n;
      uint32_t top = uint32_t(TCGet16(node + 2)) + node[1];
      if (top >= (node[0] ? records : nodes)) return 1;
    }
  }
  return 0;
}

// Rebuilds an image laid out at the G1_ offsets into the layout at the plain offsets. A null
// result with a new size of 1 means an unsound image; with 0, it means allocation failed.
uint8_t* TCFixupCodepage(const uint8_t* part1, uint32_t size1, const uint8_t* part2, uint32_t size2,
                         uint8_t** newPart2, uint32_t* newSize1, uint32_t* newSize2) {
  *newPart2 = nullptr;
  *newSize2 = 0;
  *newSize1 = 1;  // 1 with a null result: the image is not sound
  if (size1 < uint32_t(G1_HEADER)) return nullptr;
  uint32_t align = tcGlobals ? tcGlobals->alignment : 4;
  int maxw = part1[MAXW];
  uint32_t oldTables = TCGet16(part1 + G1_OFFS);
  // The trailing tables move to HEADER rounded up to the alignment, which is 4 when there are no
  // globals.
  uint32_t tablesAt = (HEADER + align - 1) / align * align;
  uint32_t trailing = 0;
  if (maxw >= 2) {
    if (oldTables < uint32_t(G1_HEADER) || oldTables > size1) return nullptr;
    trailing = size1 - oldTables;
  }
  // A one-byte page gets the fixed header only, with no trailing tables.
  uint32_t total = maxw >= 2 ? tablesAt + trailing : uint32_t(HEADER);
  auto* out = static_cast<uint8_t*>(TCMemAlloc(total));
  if (!out) {
    *newSize1 = 0;
    return nullptr;
  }
  TCMemZero(out, total);
  std::memcpy(out, part1, 8);
  std::memcpy(out + LENGTH, part1 + G1_LENGTH, 256);
  std::memcpy(out + UPPER, part1 + G1_UPPER, 256);
  std::memcpy(out + LOWER, part1 + G1_LOWER, 256);
  std::memcpy(out + TOUCS, part1 + G1_TOUCS, 512);
  std::memcpy(out + CLASS, part1 + G1_CLASS, 1024);
  std::memcpy(out + INDEX, part1 + G1_INDEX, 2048);
  std::memcpy(out + FLAGS, part1 + G1_FLAGS, 2);
  auto put16 = [&](int at, uint32_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  *newSize1 = total;
  if (maxw < 2) return out;
  std::memcpy(out + tablesAt, part1 + oldTables, trailing);
  // The distance may be negative when the old tables started later.
  int32_t distance = int32_t(tablesAt) - int32_t(oldTables);
  for (int k = 0; k < 4; ++k) {
    uint32_t old = TCGet16(part1 + G1_OFFS + 2 * k);
    // A zero offset stays zero, so an absent table remains absent.
    put16(OFF_WIDTH + 2 * k, old ? uint32_t(int32_t(old) + distance) : 0);
  }
  if (!part2) {
    // Without part 2 there is no tree, so the leaf offset is 0.
    put16(OFF_LEAVES, 0);
    return out;
  }
  uint32_t oldLeaves = TCGet16(part1 + G1_OFFS + 8);
  if (oldLeaves > size2) {
    TCMemFree(out);
    *newSize1 = 1;
    return nullptr;
  }
  // The old nodes are 4 bytes each and all come before the leaves. The new 6-byte nodes are
  // rounded up to the alignment: 11 nodes take 66 bytes, so the leaves start at 68 with an
  // alignment of 4.
  uint32_t nodes = oldLeaves / 4;
  uint32_t leavesAt = (nodes * 6 + align - 1) / align * align;
  uint32_t total2 = leavesAt + (size2 - oldLeaves);
  auto* out2 = static_cast<uint8_t*>(TCMemAlloc(total2));
  if (!out2) {
    TCMemFree(out);
    *newSize1 = 0;
    return nullptr;
  }
  TCMemZero(out2, total2);
  for (uint32_t n = 0; n < nodes; ++n) {
    const uint8_t* o = part2 + 4 * n;
    uint8_t* d = out2 + 6 * n;
    d[0] = o[0];
    d[1] = o[1];
    // The old nodes carry no byte range, so the full range 0 to 255 keeps every byte passing as
    // before.
    d[2] = 0;
    d[3] = 255;
    d[4] = o[2];
    d[5] = o[3];
  }
  std::memcpy(out2 + leavesAt, part2 + oldLeaves, size2 - oldLeaves);
  put16(OFF_LEAVES, leavesAt);
  *newPart2 = out2;
  *newSize2 = total2;
  return out;
}

}  // extern "C"
