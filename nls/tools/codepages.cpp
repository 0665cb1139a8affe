// ylgmkdata: Code pages from iconv: every byte sequence and every UCS-2 unit converted by it, laid out as code-page objects.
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

// Resets the converter's state, converts all of in at once into a 64-byte buffer, and then flushes
// any closing shift sequence. Any iconv failure, including output that would exceed 64 bytes,
// returns false.
bool Iconv(iconv_t cd, const Bytes& in, Bytes& out) {
  // The reset keeps a shift state left over from an earlier call from changing this conversion.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[64];
  char* ip = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) return false;
  // The flush call appends whatever bytes iconv needs to return to its initial state.
  if (iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
  out.assign(buf, op);
  return true;
}

// One UCS-2 unit from the bytes, or false.
bool ToUnit(iconv_t cd, const Bytes& in, char16_t* unit) {
  Bytes out;
  // Exactly two bytes are required, read little-endian, so output of two or more units is
  // rejected.
  if (!Iconv(cd, in, out) || out.size() != 2) return false;
  *unit = char16_t(out[0] | (out[1] << 8));
  return true;
}

// Probes iconv in both directions to fill the code page's tables. These are the single-byte units,
// the lead-byte lengths, the multi map from lead << 8 | trail to a unit, the from-UCS-2 values,
// the shift bytes and the substitution byte.
CodePage BuildCodePage(const CodePageDef& def) {
  CodePage cp;
  cp.def = &def;
  // The code page with id 57352 takes the arithmetic UTF-8 branch below instead of the iconv
  // probes for its tables.
  cp.utf8 = def.id == 57352;
  iconv_t to = iconv_open("UCS-2LE", def.iconv), from = iconv_open(def.iconv, "UCS-2LE");
  if (to == iconv_t(-1) || from == iconv_t(-1)) Fail(std::string("iconv lacks ") + def.iconv);
  // Bytes that no probe defines keep 0xFFFD.
  for (int b = 0; b < 256; ++b) cp.single[b] = 0xFFFD;

  if (cp.utf8) {
    cp.maxWidth = 3;
    for (int b = 0; b < 256; ++b) {
      // Lead bytes C0 to DF give two-byte sequences and E0 to EF give three-byte ones; every other
      // byte counts as 1, so maxWidth is 3.
      cp.length[b] = b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : 1;
      if (b < 0x80) {
        cp.single[b] = char16_t(b);
        cp.singleDefined[b] = true;
      }
    }
  } else {
    // Shift bytes convert to nothing: the one after which a double-byte blank converts is SO.
    std::vector<uint8_t> silent;
    for (int b = 0; b < 256; ++b) {
      Bytes out;
      if (Iconv(to, Bytes{uint8_t(b)}, out)) {
        if (out.empty())
          silent.push_back(uint8_t(b));
        else if (out.size() == 2) {
          cp.single[b] = char16_t(out[0] | (out[1] << 8));
          cp.singleDefined[b] = true;
        }
      }
    }
    for (uint8_t s : silent) {
      char16_t unit;
      // If several silent bytes pass this probe, the last of them becomes SO.
      if (ToUnit(to, Bytes{s, 0x40, 0x40}, &unit)) cp.so = s;
    }
    for (uint8_t s : silent)
      if (s != cp.so) cp.si = s;
    // The page is treated as shifting only when both bytes were found and neither is 0.
    cp.shift = cp.so != 0 && cp.si != 0;
    for (int b = 0; b < 256; ++b) cp.length[b] = 1;
    if (cp.shift) {
      cp.maxWidth = 2;
      for (int l = 0; l < 256; ++l)
        for (int t = 0; t < 256; ++t) {
          char16_t unit;
          // All 65536 lead and trail pairs are probed between SO and SI, so that each conversion
          // starts and ends in single-byte mode.
          if (ToUnit(to, Bytes{cp.so, uint8_t(l), uint8_t(t), cp.si}, &unit)) cp.multi[uint32_t(l << 8 | t)] = unit;
        }
    } else {
      for (int l = 0; l < 256; ++l) {
        // Only bytes without a single-byte mapping are tried as lead bytes, and a byte becomes a
        // lead as soon as one trail converts after it.
        if (cp.singleDefined[l]) continue;
        bool lead = false;
        for (int t = 0; t < 256; ++t) {
          char16_t unit;
          if (ToUnit(to, Bytes{uint8_t(l), uint8_t(t)}, &unit)) {
            cp.multi[uint32_t(l << 8 | t)] = unit;
            lead = true;
          }
        }
        if (lead) {
          cp.length[l] = 2;
          cp.maxWidth = 2;
        }
      }
    }
    // Reverse probe: each BMP unit outside the surrogates is converted, any shift bytes are
    // stripped, and only 1- or 2-byte results are kept. For example, SO l t SI becomes l << 8 | t.
    for (unsigned c = 0; c < 0x10000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      Bytes out;
      if (!Iconv(from, Bytes{uint8_t(c), uint8_t(c >> 8)}, out)) continue;
      Bytes core;
      for (uint8_t b : out)
        if (!cp.shift || (b != cp.so && b != cp.si)) core.push_back(b);
      if (core.empty() || core.size() > 2) continue;
      cp.from[c] = core.size() == 1 ? core[0] : (core[0] << 8 | core[1]);
    }
    // The substitution byte is the single-byte form of '?' when there is one; a negative entry in
    // from means unmapped.
    if (cp.from['?'] >= 0 && cp.from['?'] < 256) cp.subst = uint8_t(cp.from['?']);
    // US-ASCII writes the Unicode line and paragraph separators as line feeds, as the
    // library's built-in US-ASCII does; iconv has no mapping for them.
    if (def.id == kUsAsciiId) cp.from[0x2028] = cp.from[0x2029] = 0x0A;
  }
  iconv_close(to);
  iconv_close(from);
  return cp;
}

// For UTF-8, the encoded bytes are packed big-endian into one value. For example, U+00E9 gives
// 0xC080 | (0xC0 << 2) | 0x29 = 0xC3A9. Other pages read from, and an unmapped unit gives 0.
uint32_t Packed(const CodePage& cp, char16_t c) {
  if (cp.utf8) {
    if (c < 0x80) return c;
    if (c < 0x800) return 0xC080u | ((c & 0x7C0u) << 2) | (c & 0x3Fu);
    return 0xE08080u | ((c & 0xF000u) << 4) | ((c & 0xFC0u) << 2) | (c & 0x3Fu);
  }
  return cp.from[c] < 0 ? 0 : uint32_t(cp.from[c]);
}
bool Mapped(const CodePage& cp, char16_t c) {
  // Under UTF-8, every non-surrogate unit counts as mapped.
  if (cp.utf8) return !(c >= 0xD800 && c <= 0xDFFF);
  return cp.from[c] >= 0;
}

// All multibyte characters of the code page with their UCS-2 units.
std::map<uint32_t, char16_t> MultiChars(const CodePage& cp) {
  // Under UTF-8, only the two-byte characters U+0080 to U+07FF are generated, so three-byte
  // characters are absent from the map.
  if (!cp.utf8) return cp.multi;
  std::map<uint32_t, char16_t> m;
  for (unsigned c = 0x80; c < 0x800; ++c) m[Packed(cp, char16_t(c))] = char16_t(c);
  return m;
}


// The from-UCS-2 index entries and their value arrays (parts 3 and 4).
void BuildFromIndex(const CodePage& cp, Bytes& part1, int indexAt, Bytes& p3, Bytes& p4) {
  for (int h = 0; h < 256; ++h) {
    size_t e = size_t(indexAt + 8 * h);
    int low = 256, high = -1;
    bool wide = false;
    for (int l = 0; l < 256; ++l) {
      char16_t c = char16_t(h << 8 | l);
      // Under UTF-8, only ASCII counts here, so every high byte except 0 is marked empty.
      if (cp.utf8 ? c < 0x80 : Mapped(cp, c)) {
        low = std::min(low, l);
        high = std::max(high, l);
        if (Packed(cp, c) > 0xFF) wide = true;
      }
    }
    if (high < 0) {
      part1[e + 2] = 1;  // low above high: nothing of this page maps
      part1[e + 3] = 0;
      continue;
    }
    // Offsets are biased by the low byte, so the arrays start low bytes before their first use.
    while (p3.size() < size_t(low)) p3.push_back(cp.subst);
    // On wide pages, p3 and p4 are padded to the same length, so both offsets written below are
    // equal.
    if (wide)
      while (p4.size() < p3.size()) p4.push_back(0);
    if (wide)
      while (p3.size() < p4.size()) p3.push_back(cp.subst);
    part1[e] = wide ? 4 : 0;
    part1[e + 1] = 0xFF;
    part1[e + 2] = uint8_t(low);
    part1[e + 3] = uint8_t(high);
    Put16(part1, e + 4, uint32_t(p3.size() - size_t(low)));
    if (wide) Put16(part1, e + 6, uint32_t(p4.size() - size_t(low)));
    for (int l = low; l <= high; ++l) {
      char16_t c = char16_t(h << 8 | l);
      // The low byte goes to p3 and the second byte to p4; unmapped units inside the low to high
      // range get the substitution byte.
      uint32_t v = Mapped(cp, c) ? Packed(cp, c) : cp.subst;
      p3.push_back(uint8_t(v));
      if (wide) p4.push_back(uint8_t(v >> 8));
    }
  }
}

// The to-UCS-2 tree over lead and trail bytes. With `fullLeaves` every leaf spans all 256
// trail bytes (the older layout has no bounds in its nodes).
void BuildTree(const CodePage& cp, Bytes& nodes, Bytes& leaves, bool fullLeaves, int nodeSize) {
  std::map<int, std::map<int, char16_t>> byLead;
  for (auto& [packed, unit] : cp.multi) byLead[int(packed >> 8)][int(packed & 0xFF)] = unit;
  nodes.assign(size_t(257 * nodeSize), 0);
  auto node = [&](int n, int leaf, int mask, int low, int high, uint32_t index) {
    size_t at = size_t(n * nodeSize);
    nodes[at] = uint8_t(leaf);
    nodes[at + 1] = uint8_t(mask);
    if (nodeSize == 6) {
      nodes[at + 2] = uint8_t(low);
      nodes[at + 3] = uint8_t(high);
    }
    Put16(nodes, at + nodeSize - 2, index);
  };
  node(0, 0, 0xFF, 0, 255, 1);
  int emptyLeaf = -1;
  for (int l = 0; l < 256; ++l) {
    auto it = byLead.find(l);
    if (it == byLead.end()) {
      if (fullLeaves) {
        if (emptyLeaf < 0) {
          // One shared leaf of 256 copies of 0xFFFD is created on first need and reused by every
          // lead byte that has no characters.
          emptyLeaf = int(leaves.size() / 2);
          for (int t = 0; t < 256; ++t) Append16(leaves, 0xFFFD);
        }
        node(1 + l, 1, 0xFF, 0, 255, uint32_t(emptyLeaf));
      } else {
        // The bounds 1 and 0 give an empty range, and the mask 0.
        node(1 + l, 1, 0, 1, 0, 0);
      }
      continue;
    }
    int low = fullLeaves ? 0 : it->second.begin()->first;
    int high = fullLeaves ? 255 : it->second.rbegin()->first;
    while (leaves.size() / 2 < size_t(low)) Append16(leaves, 0xFFFD);
    uint32_t index = uint32_t(leaves.size() / 2 - size_t(low));
    for (int t = low; t <= high; ++t) {
      auto u = it->second.find(t);
      Append16(leaves, u == it->second.end() ? 0xFFFD : u->second);
    }
    node(1 + l, 1, 0xFF, low, high, index);
  }
}

// Class tree and records of the multibyte characters: a homogeneous lead byte shares one
// record; any other gets one record per trail byte.
void BuildClassTree(const CodePage& cp, const Ucd& ucd, Bytes& nodes, Bytes& records) {
  auto multi = MultiChars(cp);
  std::map<int, std::map<int, std::pair<uint32_t, uint32_t>>> byLead;
  for (auto& [packed, unit] : multi) {
    if (packed > 0xFFFF) continue;
    uint32_t word = TypeWord(ucd, unit);
    uint32_t delta = 0;
    const CharInfo& ci = ucd.info[unit];
    // The other case is the lower one when bit 0x2 is set, or the upper one when bit 0x4 is set.
    // The delta is the wrapped packed difference: a character at 0x8260 whose other case is at
    // 0x8281 gets 0x21.
    char16_t other = (word & 0x2) ? ci.lower : (word & 0x4) ? ci.upper : 0;
    if (other && Mapped(cp, other) && Packed(cp, other)) delta = Packed(cp, other) - packed;
    byLead[int(packed >> 8)][int(packed & 0xFF)] = {word, delta};
  }
  auto addRecord = [&](uint32_t word, uint32_t delta) {
    size_t n = records.size() / 8;
    records.resize(records.size() + 8);
    Put32(records, n * 8, word);
    Put32(records, n * 8 + 4, delta);
    return uint32_t(n);
  };
  uint32_t none = addRecord(0, 0);
  nodes.assign(257 * 4, 0);
  nodes[0] = 0;
  nodes[1] = 0xFF;
  Put16(nodes, 2, 1);
  for (int l = 0; l < 256; ++l) {
    size_t at = size_t(4 * (1 + l));
    nodes[at] = 1;
    // Under UTF-8, lead bytes E0 to EF point at node 257, which is added after the loop and leads
    // to record none.
    if (cp.utf8 && l >= 0xE0 && l <= 0xEF) {
      // Three-byte characters share the record of unknown class.
      nodes[at] = 0;
      nodes[at + 1] = 0;
      Put16(nodes, at + 2, 257);
      continue;
    }
    auto it = byLead.find(l);
    if (it == byLead.end()) {
      Put16(nodes, at + 2, none);
      continue;
    }
    std::set<std::pair<uint32_t, uint32_t>> kinds;
    for (auto& [t, rec] : it->second) kinds.insert(rec);
    // A lead byte whose characters all share one word and delta keeps mask 0 and points at a
    // single record.
    if (kinds.size() == 1) {
      Put16(nodes, at + 2, addRecord(kinds.begin()->first, kinds.begin()->second));
      continue;
    }
    // Otherwise, the mask is 0xFF and 256 consecutive records start at base, with zero records
    // filling trails that have no character.
    nodes[at + 1] = 0xFF;
    uint32_t base = uint32_t(records.size() / 8);
    for (int t = 0; t < 256; ++t) {
      auto r = it->second.find(t);
      if (r == it->second.end())
        addRecord(0, 0);
      else
        addRecord(r->second.first, r->second.second);
    }
    Put16(nodes, at + 2, base);
  }
  if (cp.utf8) {
    nodes.resize(258 * 4, 0);
    nodes[257 * 4] = 1;
    Put16(nodes, 257 * 4 + 2, none);
  }
}

// Lays out part 1 as a fixed header followed by per-byte tables, the from-UCS-2 index, a flag word
// and five 16-bit offsets. The offsets end exactly at the header size: for the newer layout, CLS
// 1292 + 1024 + 2048 + 2 + 10 = 4376.
Tables CodePageTables(const CodePage& cp, const Ucd& ucd, bool firstGeneration) {
  Tables t;
  const int header = firstGeneration ? 4372 : 4376;
  const int L = firstGeneration ? 8 : 10;
  // The first-generation layout lacks the SO/SI bytes at 8 and 9, so its per-byte tables start 2
  // bytes earlier, and CLS follows TOU directly at 776 + 512 = 1288.
  const int UP = L + 256, LO = UP + 256, TOU = LO + 256, CLS = firstGeneration ? 1288 : 1292;
  const int IDX = CLS + 1024, FLG = IDX + 2048, OFFS = FLG + 2;
  Bytes& p1 = t.part1;
  p1.assign(size_t(header), 0);
  p1[0] = cp.subst;
  auto single = [&](char16_t c, uint8_t dflt) {
    return Mapped(cp, c) && Packed(cp, c) < 256 ? uint8_t(Packed(cp, c)) : dflt;
  };
  p1[1] = single(0x0A, 0x0A);
  p1[2] = single(0x0D, 0x0D);
  // The line and paragraph separators fall back to the line-feed byte when they have no
  // single-byte form.
  p1[3] = single(0x2028, p1[1]);
  p1[4] = single(0x2029, p1[1]);
  p1[5] = uint8_t(cp.maxWidth);
  if (!firstGeneration) {
    p1[8] = cp.so;
    p1[9] = cp.si;
  }
  for (int b = 0; b < 256; ++b) {
    p1[size_t(L + b)] = cp.length[b];
    char16_t u = cp.single[b];
    bool def = cp.singleDefined[b];
    // Case maps default to the byte itself and change only when the other case has a single-byte
    // form.
    uint8_t upper = uint8_t(b), lower = uint8_t(b);
    if (def) {
      const CharInfo& ci = ucd.info[u];
      if (ci.upper && Mapped(cp, ci.upper) && Packed(cp, ci.upper) < 256) upper = uint8_t(Packed(cp, ci.upper));
      if (ci.lower && Mapped(cp, ci.lower) && Packed(cp, ci.lower) < 256) lower = uint8_t(Packed(cp, ci.lower));
    }
    p1[size_t(UP + b)] = upper;
    p1[size_t(LO + b)] = lower;
    Put16(p1, size_t(TOU + 2 * b), def ? u : 0xFFFD);
    Put32(p1, size_t(CLS + 4 * b), def ? TypeWord(ucd, u) : 0);
  }
  BuildFromIndex(cp, p1, IDX, t.part3, t.part4);
  bool ascii = true;
  // The ASCII flag requires every printable byte from 0x20 to 0x7E to map to the same unit.
  for (int c = 0x20; c < 0x7F; ++c)
    if (!(cp.singleDefined[c] && cp.single[c] == c)) ascii = false;
  Put16(p1, size_t(FLG), (ascii ? 1 : 0) | (cp.shift ? 2 : 0));
  // Single-byte pages end at the header, with part 2 left empty.
  if (cp.maxWidth == 1) return t;

  // Trailing tables: full-width table, width pairs, class tree, class records.
  auto multi = MultiChars(cp);
  uint32_t widthAt = uint32_t(p1.size());
  // The full-width table has 4 bytes per single byte; under UTF-8, bytes 0x80 and up stay zero.
  p1.resize(p1.size() + 1024, 0);
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  auto fullOf = [&](char16_t c) -> uint32_t {
    auto f = ucd.fullOf.find(c);
    if (f == ucd.fullOf.end() || !Mapped(cp, f->second)) return 0;
    return Packed(cp, f->second);
  };
  for (int b = 0; b < 256; ++b)
    if (cp.singleDefined[b] && !(cp.utf8 && b >= 0x80)) {
      uint32_t f = fullOf(cp.single[b]);
      Put32(p1, widthAt + 4 * uint32_t(b), f);
      if (f) pairs.push_back({uint32_t(b), f});
    }
  for (auto& [packed, unit] : multi) {
    uint32_t f = fullOf(unit);
    // Pairs, kept 8 bytes each and sorted by character, list every character whose full-width form
    // is another character.
    if (f && f != packed) pairs.push_back({packed, f});
  }
  std::sort(pairs.begin(), pairs.end());
  uint32_t pairsAt = uint32_t(p1.size());
  for (auto& [h, f] : pairs) {
    p1.resize(p1.size() + 8);
    Put32(p1, p1.size() - 8, h);
    Put32(p1, p1.size() - 4, f);
  }
  Put16(p1, 6, uint32_t(pairs.size()));
  Bytes ctree, crecs;
  BuildClassTree(cp, ucd, ctree, crecs);
  uint32_t treeAt = uint32_t(p1.size());
  p1.insert(p1.end(), ctree.begin(), ctree.end());
  uint32_t recAt = uint32_t(p1.size());
  p1.insert(p1.end(), crecs.begin(), crecs.end());
  Put16(p1, size_t(OFFS), widthAt);
  // A pairs offset of 0 means there are no pairs.
  Put16(p1, size_t(OFFS + 2), pairs.empty() ? 0 : pairsAt);
  Put16(p1, size_t(OFFS + 4), treeAt);
  Put16(p1, size_t(OFFS + 6), recAt);
  // UTF-8 pages get no to-UCS-2 tree, so their part 2 stays empty.
  if (!cp.utf8) {
    Bytes nodes, leaves;
    int nodeSize = firstGeneration ? 4 : 6;
    BuildTree(cp, nodes, leaves, firstGeneration, nodeSize);
    Align(nodes, 4);
    // The node bytes are padded to a multiple of 4 and their size is recorded, so the leaves can
    // be found right after them in part 2.
    Put16(p1, size_t(OFFS + 8), uint32_t(nodes.size()));
    t.part2 = nodes;
    t.part2.insert(t.part2.end(), leaves.begin(), leaves.end());
  }
  return t;
}

}  // namespace mkdata
