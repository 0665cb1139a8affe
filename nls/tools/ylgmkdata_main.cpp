// ylgmkdata: writes a locale directory (control file, alias file and the language,
// territory, code-page and sort objects) for the locale library.
//
//   ylgmkdata --unicode /usr/share/unicode --out DIR [--first-generation]
//
// Code pages come from iconv (every byte sequence and every UCS-2 unit is converted by it),
// character classes and case from the Unicode character database, language and territory
// conventions, collation weights and code-page aliases from ICU. --first-generation writes
// only the code pages of the older object layout (MS1252, MS932) for compatibility tests.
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

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using U16 = std::u16string;

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

void Put16(Bytes& v, size_t at, uint32_t x) {
  if (x > 0xFFFF) Fail("16-bit field overflow");
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void Put32(Bytes& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
void Append16(Bytes& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}
void Align(Bytes& v, size_t a) {
  while (v.size() % a) v.push_back(0);
}

// ---- Unicode character database ------------------------------------------------------------
struct CharInfo {
  std::string gc;    // general category, empty when unassigned
  std::string bidi;
  char16_t upper = 0, lower = 0;
  std::string decomposition;
};

struct Ucd {
  std::vector<CharInfo> info = std::vector<CharInfo>(0x10000);
  std::vector<bool> whiteSpace = std::vector<bool>(0x10000), diacritic = std::vector<bool>(0x10000);
  std::vector<std::string> eaw = std::vector<std::string>(0x10000, "N");
  std::vector<std::string> script = std::vector<std::string>(0x10000);
  std::map<char16_t, char16_t> fullOf;  // half-width (or narrow) unit -> full-width unit
  // Language-specific special casings: language -> (source, upper) and (source, lower).
  std::map<std::string, std::vector<std::pair<U16, U16>>> specialUpper, specialLower;
};

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Reads "XXXX..YYYY ; value # ..." property files.
template <typename F>
void ReadRanges(const fs::path& file, F&& each) {
  std::ifstream in(file);
  if (!in) Fail("cannot read " + file.string());
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    if (Trim(line).empty()) continue;
    auto f = Split(line, ';');
    if (f.size() < 2) continue;
    std::string range = Trim(f[0]);
    size_t dots = range.find("..");
    unsigned lo = unsigned(std::stoul(range.substr(0, dots), nullptr, 16));
    unsigned hi = dots == std::string::npos ? lo : unsigned(std::stoul(range.substr(dots + 2), nullptr, 16));
    for (unsigned c = lo; c <= hi && c < 0x10000; ++c) each(char16_t(c), Trim(f[1]));
  }
}

U16 Hexes(const std::string& s) {
  U16 out;
  std::istringstream in(s);
  std::string h;
  while (in >> h) out += char16_t(std::stoul(h, nullptr, 16));
  return out;
}

Ucd LoadUcd(const fs::path& dir) {
  Ucd u;
  std::ifstream in(dir / "UnicodeData.txt");
  if (!in) Fail("cannot read UnicodeData.txt in " + dir.string());
  std::string line;
  unsigned rangeStart = 0;
  while (std::getline(in, line)) {
    auto f = Split(line, ';');
    if (f.size() < 14) continue;
    unsigned c = unsigned(std::stoul(f[0], nullptr, 16));
    if (c >= 0x10000) continue;
    CharInfo ci;
    ci.gc = f[2];
    ci.bidi = f[4];
    ci.decomposition = f[5];
    if (!f[12].empty()) ci.upper = char16_t(std::stoul(f[12], nullptr, 16));
    if (!f[13].empty()) ci.lower = char16_t(std::stoul(f[13], nullptr, 16));
    if (f[1].find(", First>") != std::string::npos) {
      rangeStart = c;
      continue;
    }
    if (f[1].find(", Last>") != std::string::npos) {
      for (unsigned k = rangeStart; k <= c; ++k) u.info[k] = ci;
      continue;
    }
    u.info[c] = ci;
    // Width counterparts: "<wide> X" is the full form of X, "<narrow> X" the half form of X.
    if (ci.decomposition.rfind("<wide> ", 0) == 0) {
      U16 x = Hexes(ci.decomposition.substr(7));
      if (x.size() == 1) u.fullOf[x[0]] = char16_t(c);
    } else if (ci.decomposition.rfind("<narrow> ", 0) == 0) {
      U16 x = Hexes(ci.decomposition.substr(9));
      if (x.size() == 1) u.fullOf[char16_t(c)] = x[0];
    }
  }
  ReadRanges(dir / "PropList.txt", [&](char16_t c, const std::string& v) {
    if (v == "White_Space") u.whiteSpace[c] = true;
    if (v == "Diacritic") u.diacritic[c] = true;
  });
  ReadRanges(dir / "EastAsianWidth.txt", [&](char16_t c, const std::string& v) { u.eaw[c] = v; });
  ReadRanges(dir / "Scripts.txt", [&](char16_t c, const std::string& v) { u.script[c] = v; });
  std::ifstream sc(dir / "SpecialCasing.txt");
  while (std::getline(sc, line)) {
    line = line.substr(0, line.find('#'));
    auto f = Split(line, ';');
    if (f.size() < 5) continue;
    std::string cond = Trim(f[4]);
    if (cond.empty()) continue;
    std::istringstream cs(cond);
    std::string lang, extra;
    cs >> lang;
    if (cs >> extra || lang.size() != 2) continue;  // only unconditional rules of one language
    U16 src = Hexes(f[0]), lower = Hexes(f[1]), upper = Hexes(f[3]);
    if (src.size() > 2) continue;
    if (!upper.empty() && upper.size() <= 2 && upper != src) u.specialUpper[lang].push_back({src, upper});
    if (!lower.empty() && lower.size() <= 2 && lower != src) u.specialLower[lang].push_back({src, lower});
  }
  return u;
}

// The 32-bit character type word: class bits 0-9, one direction bit at 10-21, script 22-31.
uint32_t TypeWord(const Ucd& u, char16_t c) {
  const CharInfo& ci = u.info[c];
  if (ci.gc.empty() || ci.gc == "Cs") return 0;
  uint32_t cls = 0;
  char g = ci.gc[0];
  if (g == 'L') cls |= 0x001;
  if (ci.gc == "Lu" || ci.gc == "Lt") cls |= 0x002;
  if (ci.gc == "Ll") cls |= 0x004;
  if (ci.gc == "Nd") cls |= 0x008;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || (c >= 0xFF10 && c <= 0xFF19) ||
      (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46))
    cls |= 0x010;
  if (g == 'P' || g == 'S') cls |= 0x020;
  if (u.whiteSpace[c]) cls |= 0x040;
  if (ci.gc == "Zs" || c == 0x09) cls |= 0x080;
  if (ci.gc == "Cc") cls |= 0x100;
  if (c < 0x80) cls |= 0x200;
  static const std::map<std::string, uint32_t> dirs = {
      {"L", 0x2}, {"R", 0x4}, {"AL", 0x4}, {"EN", 0x8}, {"ES", 0x10}, {"ET", 0x20}, {"AN", 0x40},
      {"CS", 0x80}, {"B", 0x100}, {"S", 0x200}, {"WS", 0x400}, {"ON", 0x800}};
  auto d = dirs.find(ci.bidi);
  uint32_t dir = d == dirs.end() ? 0x1 : d->second;
  uint32_t script = 0;
  if (ci.gc == "Mn" || ci.gc == "Me") script |= 0x001;
  if (u.diacritic[c]) script |= 0x002;
  if (ci.gc == "Mc" || (ci.gc == "Mn" && u.script[c] != "Inherited" && u.script[c] != "Common")) script |= 0x004;
  if (g == 'P' || g == 'S' || ci.gc == "Zs") script |= 0x008;
  if (u.script[c] == "Katakana") script |= 0x010;
  if (u.script[c] == "Hiragana") script |= 0x020;
  const std::string& w = u.eaw[c];
  if (w == "H" || w == "Na" || (w == "N" && c < 0x100)) script |= 0x040;
  if (w == "F" || w == "W") script |= 0x080;
  if (u.script[c] == "Han") script |= 0x100;
  if (c == 0x0640) script |= 0x200;
  return cls | (dir << 10) | (script << 22);
}

// ---- code pages from iconv ---------------------------------------------------------------
struct CodePageDef {
  uint16_t id;
  const char* name;   // object name
  const char* iconv;  // iconv's name
  const char* icu;    // ICU converter name, for the aliases
};

constexpr uint16_t kUsAsciiId = 367;

const CodePageDef kCodePages[] = {
    {367, "US-ASCII", "ANSI_X3.4-1968", "US-ASCII"},
    {930, "IBM930", "IBM930", "ibm-930"},
    {932, "MS932", "CP932", "windows-31j"},
    {939, "IBM939", "IBM939", "ibm-939"},
    {1252, "MS1252", "CP1252", "windows-1252"},
    {57352, "UTF-8", "UTF-8", "UTF-8"},
};

struct CodePage {
  const CodePageDef* def;
  bool utf8 = false, shift = false;
  int maxWidth = 1;
  uint8_t so = 0, si = 0, subst = '?';
  uint8_t length[256] = {};
  char16_t single[256];         // to UCS-2, 0xFFFD for none
  bool singleDefined[256] = {};
  std::map<uint32_t, char16_t> multi;  // packed multibyte value -> UCS-2
  std::vector<int32_t> from = std::vector<int32_t>(0x10000, -1);  // UCS-2 -> packed, -1 none
};

// Converts with iconv; false when iconv rejects the input.
bool Iconv(iconv_t cd, const Bytes& in, Bytes& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buf[64];
  char* ip = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  size_t il = in.size();
  char* op = buf;
  size_t ol = sizeof buf;
  if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) return false;
  if (iconv(cd, nullptr, nullptr, &op, &ol) == size_t(-1)) return false;
  out.assign(buf, op);
  return true;
}

// One UCS-2 unit from the bytes, or false.
bool ToUnit(iconv_t cd, const Bytes& in, char16_t* unit) {
  Bytes out;
  if (!Iconv(cd, in, out) || out.size() != 2) return false;
  *unit = char16_t(out[0] | (out[1] << 8));
  return true;
}

CodePage BuildCodePage(const CodePageDef& def) {
  CodePage cp;
  cp.def = &def;
  cp.utf8 = def.id == 57352;
  iconv_t to = iconv_open("UCS-2LE", def.iconv), from = iconv_open(def.iconv, "UCS-2LE");
  if (to == iconv_t(-1) || from == iconv_t(-1)) Fail(std::string("iconv lacks ") + def.iconv);
  for (int b = 0; b < 256; ++b) cp.single[b] = 0xFFFD;

  if (cp.utf8) {
    cp.maxWidth = 3;
    for (int b = 0; b < 256; ++b) {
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
      if (ToUnit(to, Bytes{s, 0x40, 0x40}, &unit)) cp.so = s;
    }
    for (uint8_t s : silent)
      if (s != cp.so) cp.si = s;
    cp.shift = cp.so != 0 && cp.si != 0;
    for (int b = 0; b < 256; ++b) cp.length[b] = 1;
    if (cp.shift) {
      cp.maxWidth = 2;
      for (int l = 0; l < 256; ++l)
        for (int t = 0; t < 256; ++t) {
          char16_t unit;
          if (ToUnit(to, Bytes{cp.so, uint8_t(l), uint8_t(t), cp.si}, &unit)) cp.multi[uint32_t(l << 8 | t)] = unit;
        }
    } else {
      for (int l = 0; l < 256; ++l) {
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
    if (cp.from['?'] >= 0 && cp.from['?'] < 256) cp.subst = uint8_t(cp.from['?']);
    // US-ASCII writes the Unicode line and paragraph separators as line feeds, as the
    // library's built-in US-ASCII does; iconv has no mapping for them.
    if (def.id == kUsAsciiId) cp.from[0x2028] = cp.from[0x2029] = 0x0A;
  }
  iconv_close(to);
  iconv_close(from);
  return cp;
}

uint32_t Packed(const CodePage& cp, char16_t c) {
  if (cp.utf8) {
    if (c < 0x80) return c;
    if (c < 0x800) return 0xC080u | ((c & 0x7C0u) << 2) | (c & 0x3Fu);
    return 0xE08080u | ((c & 0xF000u) << 4) | ((c & 0xFC0u) << 2) | (c & 0x3Fu);
  }
  return cp.from[c] < 0 ? 0 : uint32_t(cp.from[c]);
}
bool Mapped(const CodePage& cp, char16_t c) {
  if (cp.utf8) return !(c >= 0xD800 && c <= 0xDFFF);
  return cp.from[c] >= 0;
}

// All multibyte characters of the code page with their UCS-2 units.
std::map<uint32_t, char16_t> MultiChars(const CodePage& cp) {
  if (!cp.utf8) return cp.multi;
  std::map<uint32_t, char16_t> m;
  for (unsigned c = 0x80; c < 0x800; ++c) m[Packed(cp, char16_t(c))] = char16_t(c);
  return m;
}

struct Tables {
  Bytes part1, part2, part3, part4;
};

// The from-UCS-2 index entries and their value arrays (parts 3 and 4).
void BuildFromIndex(const CodePage& cp, Bytes& part1, int indexAt, Bytes& p3, Bytes& p4) {
  for (int h = 0; h < 256; ++h) {
    size_t e = size_t(indexAt + 8 * h);
    int low = 256, high = -1;
    bool wide = false;
    for (int l = 0; l < 256; ++l) {
      char16_t c = char16_t(h << 8 | l);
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
          emptyLeaf = int(leaves.size() / 2);
          for (int t = 0; t < 256; ++t) Append16(leaves, 0xFFFD);
        }
        node(1 + l, 1, 0xFF, 0, 255, uint32_t(emptyLeaf));
      } else {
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
    if (kinds.size() == 1) {
      Put16(nodes, at + 2, addRecord(kinds.begin()->first, kinds.begin()->second));
      continue;
    }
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

Tables CodePageTables(const CodePage& cp, const Ucd& ucd, bool firstGeneration) {
  Tables t;
  const int header = firstGeneration ? 4372 : 4376;
  const int L = firstGeneration ? 8 : 10;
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
  for (int c = 0x20; c < 0x7F; ++c)
    if (!(cp.singleDefined[c] && cp.single[c] == c)) ascii = false;
  Put16(p1, size_t(FLG), (ascii ? 1 : 0) | (cp.shift ? 2 : 0));
  if (cp.maxWidth == 1) return t;

  // Trailing tables: full-width table, width pairs, class tree, class records.
  auto multi = MultiChars(cp);
  uint32_t widthAt = uint32_t(p1.size());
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
  Put16(p1, size_t(OFFS + 2), pairs.empty() ? 0 : pairsAt);
  Put16(p1, size_t(OFFS + 4), treeAt);
  Put16(p1, size_t(OFFS + 6), recAt);
  if (!cp.utf8) {
    Bytes nodes, leaves;
    int nodeSize = firstGeneration ? 4 : 6;
    BuildTree(cp, nodes, leaves, firstGeneration, nodeSize);
    Align(nodes, 4);
    Put16(p1, size_t(OFFS + 8), uint32_t(nodes.size()));
    t.part2 = nodes;
    t.part2.insert(t.part2.end(), leaves.begin(), leaves.end());
  }
  return t;
}

// ---- object files ----------------------------------------------------------------------------
void WriteObject(const fs::path& file, uint32_t version, const std::vector<Bytes>& parts) {
  Bytes out(76, 0);
  Put32(out, 0, 0x476CF462u);
  Put32(out, 4, version);
  Put16(out, 8, uint32_t(parts.size()));
  static const size_t sizeAt[4] = {10, 16, 24, 32}, offAt[4] = {12, 20, 28, 36};
  for (size_t i = 0; i < parts.size(); ++i) {
    Align(out, 16);
    if (parts[i].size() > 0xFFFF) Fail(file.string() + ": part " + std::to_string(i + 1) + " too large");
    Put16(out, sizeAt[i], uint32_t(parts[i].size()));
    Put32(out, offAt[i], parts[i].empty() ? 0 : uint32_t(out.size()));
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  std::ofstream f(file, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  if (!f) Fail("cannot write " + file.string());
}

std::string FileName(int type, uint16_t id) {
  static const char* const prefix[4] = {"la", "te", "cp", "so"};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s_%05d.nls", prefix[type], id);
  return buf;
}

struct DirEntry {
  uint16_t id;
  int type;
  std::string name;
};

void WriteControl(const fs::path& dir, std::vector<DirEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.type != b.type ? a.type < b.type : a.id < b.id; });
  Bytes d;
  for (auto& e : entries) {
    size_t at = d.size();
    d.resize(at + 38, 0);
    Put16(d, at, e.id);
    d[at + 2] = uint8_t(e.type);
    std::memcpy(d.data() + at + 4, e.name.c_str(), std::min<size_t>(e.name.size(), 33));
  }
  Bytes out(76, 0);
  Put32(out, 0, 0x476CF462u);
  Put16(out, 8, 1);
  Put16(out, 10, uint32_t(d.size()));
  Put32(out, 12, 76);
  out.insert(out.end(), d.begin(), d.end());
  std::ofstream f(dir / "control.nls", std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  if (!f) Fail("cannot write the control file");
}

// ---- ICU helpers -----------------------------------------------------------------------------
void Check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) Fail(std::string(what) + ": " + u_errorName(status));
}

U16 Icu(const UChar* s, int32_t n) { return U16(reinterpret_cast<const char16_t*>(s), size_t(n)); }

U16 NumberSymbol(UNumberFormat* f, UNumberFormatSymbol which) {
  UChar buf[64];
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = unum_getSymbol(f, which, buf, 64, &st);
  Check(st, "unum_getSymbol");
  return Icu(buf, n);
}

U16 TextAttr(UNumberFormat* f, UNumberFormatTextAttribute which) {
  UChar buf[64];
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = unum_getTextAttribute(f, which, buf, 64, &st);
  Check(st, "unum_getTextAttribute");
  return Icu(buf, n);
}

U16 Ascii(const std::string& s) { return U16(s.begin(), s.end()); }

// ICU date pattern to the library's %-format.
U16 DatePattern(const U16& p) {
  U16 out;
  for (size_t i = 0; i < p.size();) {
    char16_t c = p[i];
    if (c == '\'') {
      size_t j = i + 1;
      if (j < p.size() && p[j] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      for (; j < p.size() && p[j] != '\''; ++j) out += p[j];
      i = j + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    i += n;
    auto put = [&](const char* s) { out += Ascii(s); };
    switch (c) {
      case 'y': put(n == 2 ? "%y" : "%Y"); break;
      case 'M':
      case 'L': put(n >= 4 ? "%B" : n == 3 ? "%b" : n == 2 ? "%m" : "%#m"); break;
      case 'd': put(n == 2 ? "%d" : "%#d"); break;
      case 'E':
      case 'c': put(n >= 4 ? "%A" : "%a"); break;
      case 'h': put(n == 2 ? "%I" : "%#I"); break;
      case 'H': put(n == 2 ? "%H" : "%#H"); break;
      case 'm': put("%M"); break;
      case 's': put("%S"); break;
      case 'a': put("%p"); break;
      case 'G': break;
      case '%': put("%%"); break;
      case 0x202F:  // the narrow no-break space of newer patterns: a blank in the library's formats
        out.append(n, u' ');
        break;
      default:
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) break;  // fields the format has none for
        out.append(n, c);
    }
  }
  return out;
}

U16 DateFormatPattern(const char* locale, UDateFormatStyle time, UDateFormatStyle date) {
  UErrorCode st = U_ZERO_ERROR;
  UDateFormat* f = udat_open(time, date, locale, nullptr, 0, nullptr, 0, &st);
  Check(st, "udat_open");
  UChar buf[128];
  int32_t n = udat_toPattern(f, false, buf, 128, &st);
  Check(st, "udat_toPattern");
  udat_close(f);
  return DatePattern(Icu(buf, n));
}

std::vector<U16> DateSymbols(const char* locale, UDateFormatSymbolType type) {
  UErrorCode st = U_ZERO_ERROR;
  UDateFormat* f = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, locale, nullptr, 0, nullptr, 0, &st);
  Check(st, "udat_open");
  std::vector<U16> out;
  int32_t count = udat_countSymbols(f, type);
  for (int32_t i = 0; i < count; ++i) {
    UChar buf[64];
    int32_t n = udat_getSymbols(f, type, i, buf, 64, &st);
    Check(st, "udat_getSymbols");
    out.push_back(Icu(buf, n));
  }
  udat_close(f);
  return out;
}

std::string Narrow(const U16& s) { return std::string(s.begin(), s.end()); }

struct LanguageDef {
  uint16_t id;
  const char* icu;  // ICU locale of the language's conventions
  uint16_t territory, codePage, sort;
};
const LanguageDef kLanguages[] = {
    {1, "en_US", 840, 1252, 1},
    {3, "fr_FR", 250, 1252, 1},
    {4, "es_ES", 724, 1252, 2},
    {11, "ja_JP", 392, 932, 0},
};
struct SortDef {
  uint16_t id;
  const char* name;
  const char* icu;
};
const SortDef kSorts[] = {
    {1, "General", "root"},
    {2, "Spanish", "es"},
    {3, "TraditionalSpanish", "es@collation=traditional"},
};

void AppendUcs(Bytes& v, const U16& s) {
  for (char16_t c : s) Append16(v, c);
  Append16(v, 0);
}

Bytes LanguageData(const LanguageDef& def, const Ucd& ucd) {
  char lang[16];
  UErrorCode st = U_ZERO_ERROR;
  uloc_getLanguage(def.icu, lang, sizeof lang, &st);
  Check(st, "uloc_getLanguage");
  std::vector<U16> items;
  std::string code = lang;
  for (auto& ch : code) ch = char(std::toupper(uint8_t(ch)));
  items.push_back(Ascii(code));
  UChar buf[64];
  int32_t n = uloc_getDisplayLanguage(def.icu, def.icu, buf, 64, &st);
  Check(st, "uloc_getDisplayLanguage");
  items.push_back(Icu(buf, n));
  auto days = DateSymbols(def.icu, UDAT_STANDALONE_WEEKDAYS), sdays = DateSymbols(def.icu, UDAT_STANDALONE_SHORT_WEEKDAYS);
  auto months = DateSymbols(def.icu, UDAT_STANDALONE_MONTHS), smonths = DateSymbols(def.icu, UDAT_STANDALONE_SHORT_MONTHS);
  auto ampm = DateSymbols(def.icu, UDAT_AM_PMS);
  for (int i = 1; i <= 7; ++i) items.push_back(days.at(size_t(i)));  // ICU's index 0 is empty
  for (int i = 1; i <= 7; ++i) items.push_back(sdays.at(size_t(i)));
  for (int i = 0; i < 13; ++i) items.push_back(size_t(i) < months.size() ? months[size_t(i)] : U16());
  for (int i = 0; i < 13; ++i) items.push_back(size_t(i) < smonths.size() ? smonths[size_t(i)] : U16());
  items.push_back(ampm.at(0));
  items.push_back(ampm.at(1));
  Bytes v(102, 0);
  Put16(v, 0, def.territory);
  Put16(v, 2, def.codePage);
  Put16(v, 4, def.sort);
  auto upper = ucd.specialUpper.count(lang) ? ucd.specialUpper.at(lang) : std::vector<std::pair<U16, U16>>{};
  auto lower = ucd.specialLower.count(lang) ? ucd.specialLower.at(lang) : std::vector<std::pair<U16, U16>>{};
  Put16(v, 6, uint32_t(upper.size()));
  Put16(v, 8, uint32_t(lower.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    Put16(v, 10 + 2 * i, uint32_t(v.size()));
    AppendUcs(v, items[i]);
  }
  auto rules = [&](const std::vector<std::pair<U16, U16>>& rs) {
    for (auto& [src, dst] : rs) {
      Append16(v, src[0]);
      Append16(v, src.size() > 1 ? src[1] : 0);
      Append16(v, dst[0]);
      Append16(v, dst.size() > 1 ? dst[1] : 0);
    }
  };
  Put16(v, 10 + 88, uint32_t(v.size()));
  rules(upper);
  Put16(v, 10 + 90, uint32_t(v.size()));
  rules(lower);
  return v;
}

// Where the sign and the currency symbol stand in an ICU affix pair.
struct Affix {
  bool symbolBefore, spaced;
  int signPosition;
};
Affix ReadAffix(const U16& prefix, const U16& suffix, const U16& symbol, const U16& sign) {
  Affix a{};
  auto isSpace = [](char16_t c) { return c == ' ' || c == 0xA0 || c == 0x202F; };
  size_t sp = prefix.find(symbol), ss = suffix.find(symbol);
  a.symbolBefore = sp != U16::npos;
  if (a.symbolBefore)
    a.spaced = sp + symbol.size() < prefix.size() && isSpace(prefix[sp + symbol.size()]);
  else
    a.spaced = ss != U16::npos && ss > 0 && isSpace(suffix[ss - 1]);
  if (prefix.find(u'(') != U16::npos) {
    a.signPosition = 0;
    return a;
  }
  size_t gp = sign.empty() ? U16::npos : prefix.find(sign), gs = sign.empty() ? U16::npos : suffix.find(sign);
  if (gp != U16::npos)
    a.signPosition = sp == U16::npos ? 1 : gp < sp ? 3 : 4;
  else if (gs != U16::npos)
    a.signPosition = ss == U16::npos ? 2 : gs < ss ? 3 : 4;
  else
    a.signPosition = a.symbolBefore ? 3 : 1;
  return a;
}

U16 Grouping(UNumberFormat* f) {
  int32_t g = unum_getAttribute(f, UNUM_GROUPING_SIZE), g2 = unum_getAttribute(f, UNUM_SECONDARY_GROUPING_SIZE);
  std::string s = std::to_string(g);
  if (g2 > 0 && g2 != g) s += ";" + std::to_string(g2);
  s += ";0";
  return Ascii(s);
}

Bytes TerritoryData(const LanguageDef& def, std::string* name) {
  UErrorCode st = U_ZERO_ERROR;
  UNumberFormat* num = unum_open(UNUM_DECIMAL, nullptr, 0, def.icu, nullptr, &st);
  UNumberFormat* cur = unum_open(UNUM_CURRENCY, nullptr, 0, def.icu, nullptr, &st);
  Check(st, "unum_open");
  U16 dec = NumberSymbol(num, UNUM_DECIMAL_SEPARATOR_SYMBOL), thou = NumberSymbol(num, UNUM_GROUPING_SEPARATOR_SYMBOL);
  U16 mdec = NumberSymbol(cur, UNUM_MONETARY_SEPARATOR_SYMBOL);
  U16 mthou = NumberSymbol(cur, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL);
  U16 list = dec == u"," ? u";" : u",";
  U16 symbol = NumberSymbol(cur, UNUM_CURRENCY_SYMBOL), intl = NumberSymbol(cur, UNUM_INTL_CURRENCY_SYMBOL);
  U16 minus = NumberSymbol(num, UNUM_MINUS_SIGN_SYMBOL);
  int32_t digits = unum_getAttribute(cur, UNUM_MAX_FRACTION_DIGITS);
  Affix pos = ReadAffix(TextAttr(cur, UNUM_POSITIVE_PREFIX), TextAttr(cur, UNUM_POSITIVE_SUFFIX), symbol, u"");
  Affix neg = ReadAffix(TextAttr(cur, UNUM_NEGATIVE_PREFIX), TextAttr(cur, UNUM_NEGATIVE_SUFFIX), symbol, minus);
  U16 grouping = Grouping(num), mgrouping = Grouping(cur);
  unum_close(num);
  unum_close(cur);

  char country[8], iso3[8];
  uloc_getCountry(def.icu, country, sizeof country, &st);
  std::snprintf(iso3, sizeof iso3, "%s", uloc_getISO3Country(def.icu));
  UChar buf[64];
  int32_t n = uloc_getDisplayCountry(def.icu, def.icu, buf, 64, &st);
  U16 full = Icu(buf, n);
  n = uloc_getDisplayCountry(def.icu, "en", buf, 64, &st);
  Check(st, "uloc_getDisplayCountry");
  for (char16_t c : Icu(buf, n))
    if (c != ' ') *name += char(c);
  UMeasurementSystem ms = ulocdata_getMeasurementSystem(def.icu, &st);
  UCalendar* cal = ucal_open(nullptr, 0, def.icu, UCAL_GREGORIAN, &st);
  Check(st, "ucal_open");
  bool sundayFirst = ucal_getAttribute(cal, UCAL_FIRST_DAY_OF_WEEK) == UCAL_SUNDAY;
  ucal_close(cal);
  int32_t height = 0, width = 0;
  ulocdata_getPaperSize(def.icu, &height, &width, &st);

  Bytes v(46, 0);
  const U16 seps[5] = {dec, thou, list, mdec, mthou};
  for (int i = 0; i < 5; ++i) Put16(v, 2 * size_t(i), seps[i].empty() ? 0 : seps[i][0]);
  Put16(v, 10, uint32_t(digits));
  Put16(v, 12, uint32_t(digits));
  Put16(v, 14, uint32_t(digits));
  v[16] = uint8_t(pos.signPosition);
  v[17] = uint8_t(neg.signPosition);
  Put16(v, 18, 0);
  // Items 58, 82 and 83 carry the measurement system, the first day of the week and the
  // paper size for callers; the library itself does not read them.
  uint32_t flags = (ms == UMS_US ? 0x1 : 0) | (pos.symbolBefore ? 0x2 : 0) | (pos.spaced ? 0x4 : 0) |
                   (neg.symbolBefore ? 0x8 : 0) | (neg.spaced ? 0x10 : 0) | (sundayFirst ? 0x20 : 0) |
                   (height == 279 ? 0x40 : 0);
  Put16(v, 20, flags);
  const U16 texts[11] = {Ascii(iso3), full, grouping, mgrouping, symbol, intl, u"", minus,
                         DateFormatPattern(def.icu, UDAT_MEDIUM, UDAT_NONE),
                         DateFormatPattern(def.icu, UDAT_NONE, UDAT_SHORT),
                         DateFormatPattern(def.icu, UDAT_NONE, UDAT_FULL)};
  for (int i = 0; i < 11; ++i) {
    Put16(v, 22 + 2 * size_t(i), uint32_t(v.size()));
    AppendUcs(v, texts[i]);
  }
  Put16(v, 44, uint32_t(v.size()));
  return v;
}

uint16_t TerritoryId(const LanguageDef& def) {
  char country[8];
  UErrorCode st = U_ZERO_ERROR;
  uloc_getCountry(def.icu, country, sizeof country, &st);
  const URegion* r = uregion_getRegionFromCode(country, &st);
  Check(st, "uregion_getRegionFromCode");
  return uint16_t(uregion_getNumericCode(r));
}

// ---- sort objects from ICU collation ----------------------------------------------------------
struct Element {
  uint32_t primary;
  uint8_t secondary, tertiary;
};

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
    if ((u & 0xC0) == 0xC0 && !out.empty()) {  // continuation: the low half of a long primary
      out.back().primary = (out.back().primary & 0xFFFF0000u) | (u >> 16);
      continue;
    }
    if (u == 0) continue;
    out.push_back({u & 0xFFFF0000u, uint8_t(u >> 8), uint8_t(u & 0x3F)});
  }
  ucol_closeElements(it);
  return out;
}

Bytes SortData(const SortDef& def) {
  UErrorCode st = U_ZERO_ERROR;
  UCollator* coll = ucol_open(def.icu, &st);
  Check(st, "ucol_open");
  const std::vector<int> pages = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x1E, 0x20, 0x21, 0x30, 0xFF};
  std::map<char16_t, std::vector<Element>> elems;
  for (int p : pages)
    for (int l = 0; l < 256; ++l) {
      char16_t c = char16_t(p << 8 | l);
      elems[c] = Elements(coll, U16(1, c));
    }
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
    if (n != 2 || U_FAILURE(st)) {
      st = U_ZERO_ERROR;
      continue;
    }
    U16 s = Icu(str, 2);
    if (!pageSet.count(s[0] >> 8) || !pageSet.count(s[1] >> 8)) continue;
    auto e = Elements(coll, s);
    if (e.size() == 1) contr[s] = e;
  }
  uset_close(contractions);
  ucol_close(coll);

  // Weights are ranks, so their order is ICU's and they fit the object's widths.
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
  for (uint32_t p : prim) pr[p] = uint16_t(pr.size() + 1);
  for (uint8_t s : sec) sr[s] = uint8_t(sr.size() + 1);
  for (uint8_t t : ter) tr[t] = uint8_t(tr.size() + 1);
  auto rank = [&](const Element& e) {
    return Element{e.primary ? pr[e.primary] : 0u, uint8_t(e.secondary ? sr[e.secondary] : 0),
                   uint8_t(e.tertiary ? tr[e.tertiary] : 0)};
  };
  const uint16_t forward = 0x3C00;  // every level in string order

  Bytes v(1036, 0);
  Element a = rank(elems[u'a'].at(0));
  v[0] = a.secondary;
  v[1] = a.tertiary;
  Bytes weights, expansions, contractionsOut;
  uint32_t nextBase = uint32_t(pr.size()) + 1;
  int expansionCount = 0;
  for (int p = 0; p < 256; ++p) {
    size_t e = 6 + 4 * size_t(p);
    if (p >= 0xD8 && p <= 0xDF) {
      v[e] = 1;  // surrogates have no element
      continue;
    }
    if (!pageSet.count(p)) {
      v[e] = 2;
      v[e + 1] = 0x0F;
      Put16(v, e + 2, std::min<uint32_t>(nextBase, 0xFF00));
      nextBase += 256;
      continue;
    }
    Put16(v, e + 2, uint32_t(weights.size() / 6));
    for (int l = 0; l < 256; ++l) {
      char16_t c = char16_t(p << 8 | l);
      const auto& es = elems[c];
      size_t at = weights.size();
      weights.resize(at + 6, 0);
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
      } else if (es.size() == 1) {
        Element x = rank(es[0]);
        Put16(weights, at, x.primary);
        weights[at + 2] = x.secondary;
        weights[at + 3] = x.tertiary;
        Put16(weights, at + 4, forward);
      } else {
        Put16(weights, at + 4, forward);
      }
    }
  }
  for (auto& [s, es] : contr) {
    Element x = rank(es[0]);
    size_t at = contractionsOut.size();
    contractionsOut.resize(at + 10, 0);
    Put16(contractionsOut, at, s[0]);
    Put16(contractionsOut, at + 2, s[1]);
    Put16(contractionsOut, at + 4, x.primary);
    contractionsOut[at + 6] = x.secondary;
    contractionsOut[at + 7] = x.tertiary;
    Put16(contractionsOut, at + 8, forward);
  }
  Put16(v, 2, uint32_t(expansionCount));
  Put16(v, 4, uint32_t(contractionsOut.size() / 10));
  Put16(v, 1030, uint32_t(v.size()));
  v.insert(v.end(), weights.begin(), weights.end());
  Put16(v, 1032, uint32_t(v.size()));
  v.insert(v.end(), expansions.begin(), expansions.end());
  Put16(v, 1034, uint32_t(v.size()));
  v.insert(v.end(), contractionsOut.begin(), contractionsOut.end());
  return v;
}

// ---- aliases from ICU ---------------------------------------------------------------------------
void WriteAliases(const fs::path& dir) {
  std::ofstream f(dir / "alias.txt");
  f << "# Code-page aliases, from the converter alias table of ICU.\n";
  std::set<std::string> seen;
  for (auto& cp : kCodePages) seen.insert(Narrow(Ascii(cp.name)));
  for (auto& cp : kCodePages) {
    UErrorCode st = U_ZERO_ERROR;
    uint16_t n = ucnv_countAliases(cp.icu, &st);
    std::vector<std::string> aliases;
    for (uint16_t i = 0; i < n && U_SUCCESS(st); ++i) {
      std::string a = ucnv_getAlias(cp.icu, i, &st);
      std::string upper = a;
      for (auto& ch : upper) ch = char(std::toupper(uint8_t(ch)));
      if (a.size() > 64 || a.find_first_of(" \t") != std::string::npos || !seen.insert(upper).second) continue;
      aliases.push_back(a);
    }
    f << cp.name;
    for (size_t i = 0; i < aliases.size(); ++i) f << ((i > 0 && i % 6 == 0) ? "\n    " : " ") << aliases[i];
    f << "\n";
  }
  if (!f) Fail("cannot write alias.txt");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path unicode = "/usr/share/unicode", out;
  bool firstGeneration = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--unicode" && i + 1 < argc)
      unicode = argv[++i];
    else if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--first-generation")
      firstGeneration = true;
    else {
      std::fprintf(stderr, "usage: ylgmkdata --unicode DIR --out DIR [--first-generation]\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "ylgmkdata: --out is required\n");
    return 2;
  }
  try {
    Ucd ucd = LoadUcd(unicode);
    fs::create_directories(out);
    std::vector<DirEntry> entries;
    for (auto& def : kCodePages) {
      if (firstGeneration && def.id != 1252 && def.id != 932) continue;
      CodePage cp = BuildCodePage(def);
      Tables t = CodePageTables(cp, ucd, firstGeneration);
      WriteObject(out / FileName(2, def.id), firstGeneration ? 0x10000000u : 0x20000000u,
                  {t.part1, t.part2, t.part3, t.part4});
      entries.push_back({def.id, 2, def.name});
    }
    if (!firstGeneration) {
      for (auto& def : kLanguages) {
        UErrorCode st = U_ZERO_ERROR;
        UChar buf[64];
        int32_t n = uloc_getDisplayLanguage(def.icu, "en", buf, 64, &st);
        Check(st, "uloc_getDisplayLanguage");
        WriteObject(out / FileName(0, def.id), 0x20000000u, {LanguageData(def, ucd)});
        entries.push_back({def.id, 0, Narrow(Icu(buf, n))});
        std::string territory;
        Bytes data = TerritoryData(def, &territory);
        uint16_t tid = TerritoryId(def);
        if (tid != def.territory) Fail("territory id of " + std::string(def.icu) + " differs from ICU's");
        WriteObject(out / FileName(1, tid), 0x20000000u, {data});
        entries.push_back({tid, 1, territory});
      }
      for (auto& def : kSorts) {
        WriteObject(out / FileName(3, def.id), 0x20000000u, {SortData(def)});
        entries.push_back({def.id, 3, def.name});
      }
      WriteAliases(out);
    }
    WriteControl(out, entries);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "ylgmkdata: %s\n", e.what());
    return 1;
  }
  return 0;
}
