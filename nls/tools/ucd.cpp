// ylgmkdata: The Unicode character database: classes, case, widths, scripts and special casings.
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

// Splits at every sep and keeps empty fields, so "a;;b" gives three fields and "" gives one empty
// field.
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
  // Strips blanks from both ends and a CR from the end only. An all-blank string gives "".
  size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Reads "XXXX..YYYY ; value # ..." property files.
template <typename F>
void ReadRanges(const fs::path& file, F&& each) {
  // The callback gets each unit of the range together with the trimmed value. Units at or above
  // 0x10000 are dropped, so a range running past FFFF stops at FFFF. A malformed start makes
  // std::stoul throw.
  std::ifstream in(file);
  if (!in) Fail("cannot read " + file.string());
  std::string line;
  while (std::getline(in, line)) {
    // The comment is cut off before splitting, so a ';' inside it makes no field.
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

// Parses blank-separated hex numbers, each narrowed to one UCS-2 unit, so "0041 0301" gives two
// units.
U16 Hexes(const std::string& s) {
  U16 out;
  std::istringstream in(s);
  std::string h;
  while (in >> h) out += char16_t(std::stoul(h, nullptr, 16));
  return out;
}

// UnicodeData.txt, DerivedAge.txt, PropList.txt, EastAsianWidth.txt and Scripts.txt must open.
// SpecialCasing.txt is read only if it opens. Units that are listed nowhere keep the defaults:
// empty category, age 0 and width "N".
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
    // The First row of a range only remembers its start. The Last row's fields are then copied to
    // every unit from that start through the last one, including the start itself.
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
      if (x.size() == 1) u.fullOf[x[0]] = char16_t(c), u.fullForms.insert(char16_t(c));
    } else if (ci.decomposition.rfind("<narrow> ", 0) == 0) {
      U16 x = Hexes(ci.decomposition.substr(9));
      if (x.size() == 1) u.fullOf[char16_t(c)] = x[0], u.fullForms.insert(x[0]);
    }
  }
  std::ifstream age(dir / "DerivedAge.txt");
  std::getline(age, line);  // "# DerivedAge-15.0.0.txt"
  size_t dash = line.find('-'), ext = line.find(".txt");
  // The version stays empty when the first line lacks either the dash or ".txt".
  if (dash != std::string::npos && ext != std::string::npos) u.version = line.substr(dash + 1, ext - dash - 1);
  ReadRanges(dir / "DerivedAge.txt", [&](char16_t c, const std::string& v) {
    size_t dot = v.find('.');
    // Age "2.1" becomes 21 and "15.0" becomes 150. A major version above 25 would not fit the
    // byte.
    u.age[c] = uint8_t(std::stoi(v.substr(0, dot)) * 10 + std::stoi(v.substr(dot + 1)));
  });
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
    // The fields are code, lower, title, upper and condition. Rules without a condition are
    // skipped here, as are those whose condition is not exactly one two-letter word, such as
    // "Final_Sigma" or "lt More_Above".
    if (f.size() < 5) continue;
    std::string cond = Trim(f[4]);
    if (cond.empty()) continue;
    std::istringstream cs(cond);
    std::string lang, extra;
    cs >> lang;
    if (cs >> extra || lang.size() != 2) continue;  // only unconditional rules of one language
    U16 src = Hexes(f[0]), lower = Hexes(f[1]), upper = Hexes(f[3]);
    // Sources longer than two units are skipped. A mapping is stored only when it is one or two
    // units and differs from the source.
    if (src.size() > 2) continue;
    if (!upper.empty() && upper.size() <= 2 && upper != src) u.specialUpper[lang].push_back({src, upper});
    if (!lower.empty() && lower.size() <= 2 && lower != src) u.specialLower[lang].push_back({src, lower});
  }
  return u;
}

// The 32-bit character type word: class bits 0-9, one direction bit at 10-21, script 22-31.
// Marks count as punctuation, line and paragraph separators as punctuation ending a block,
// the kashida as a non-spacing punctuation mark; 0 for an unassigned unit (and U+FFFD).
uint32_t TypeWord(const Ucd& u, char16_t c) {
  const CharInfo& ci = u.info[c];
  // Surrogates, private use, unassigned units and FFFD all return 0.
  if (ci.gc.empty() || ci.gc == "Cs" || ci.gc == "Co" || c == 0xFFFD) return 0;
  const char g = ci.gc[0];
  const bool separator = ci.gc == "Zl" || ci.gc == "Zp";
  const bool kashida = c == 0x0640;
  uint32_t cls = 0;
  if (g == 'L' && !kashida) cls |= 0x001;
  if (ci.gc == "Lu" || ci.gc == "Lt") cls |= 0x002;
  if (ci.gc == "Ll") cls |= 0x004;
  if (ci.gc == "Nd") cls |= 0x008;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || (c >= 0xFF10 && c <= 0xFF19) ||
      (c >= 0xFF21 && c <= 0xFF26) || (c >= 0xFF41 && c <= 0xFF46))
    cls |= 0x010;
  if (g == 'P' || g == 'S' || g == 'M' || separator || kashida) cls |= 0x020;
  // Line and paragraph separators get the punctuation bit but not the 0x040 bit, even though they
  // are white space.
  if (u.whiteSpace[c] && !separator) cls |= 0x040;
  // The 0x080 bit marks space separators and the tab.
  if (ci.gc == "Zs" || c == 0x09) cls |= 0x080;
  if (ci.gc == "Cc") cls |= 0x100;
  if (c < 0x80) cls |= 0x200;
  uint32_t dir = BidiBit(ci.gc, ci.bidi, c);
  uint32_t script = 0;
  const bool mark = ci.gc == "Mn" || ci.gc == "Me";
  const std::string& sc = u.script[c];
  if ((mark && sc == "Inherited") || kashida) script |= 0x001;
  if (u.diacritic[c]) script |= 0x002;
  // 0x003 also sets the 0x001 and 0x002 bits, so a precomposed letter with a mark carries both of
  // those too.
  if (g == 'L' && PrecomposedWithMark(u, ci)) script |= 0x003;
  if (ci.gc == "Mc" || (ci.gc == "Mn" && sc != "Inherited" && sc != "Common")) script |= 0x004;
  if (g == 'P' || g == 'S' || g == 'Z' || (ci.gc == "Cc" && u.whiteSpace[c])) script |= 0x008;
  if (sc == "Katakana") script |= 0x010;
  if (sc == "Hiragana") script |= 0x020;
  const std::string& w = u.eaw[c];
  if (w == "H" || w == "Na") script |= 0x040;
  // A wide unit counts as full-width only when it is the full form of some narrow unit.
  if (w == "F" || (w == "W" && u.fullForms.count(c))) script |= 0x080;
  if (sc == "Han") script |= 0x100;
  if (kashida) script |= 0x200;
  // For example, a Lu ASCII hex digit with bidi class L and width Na gives 0x213 | 0x2<<10 |
  // 0x040<<22 = 0x10000A13. The direction bits reach at most 0x800, which fits bits 10-21.
  return cls | (dir << 10) | (script << 22);
}

// The fixed cases come first: '+' gets 0x20, '.' gets 0x10 and the no-break space gets 0x400,
// whatever their classes. After that, bidi classes missing from the map, and controls of class B,
// give 0x1. Other B characters give 0x100, and NSM shares L's bit.
uint32_t BidiBit(const std::string& gc, const std::string& bidi, char16_t c) {
  static const std::map<std::string, uint32_t> dirs = {
      {"L", 0x2}, {"R", 0x4}, {"AL", 0x4}, {"EN", 0x8}, {"ES", 0x10}, {"ET", 0x20}, {"AN", 0x40},
      {"CS", 0x80}, {"B", 0x100}, {"S", 0x200}, {"WS", 0x400}, {"ON", 0x800}, {"NSM", 0x2}};
  if (c == '+') return 0x20;    // a sign before a number
  if (c == '.') return 0x10;    // the decimal separator
  if (c == 0xA0) return 0x400;  // the no-break space spaces like a blank
  if (gc == "Zl") return 0x100;
  if (gc == "Cc" && bidi == "B") return 0x1;  // line-end controls
  auto d = dirs.find(bidi);
  return d == dirs.end() ? 0x1 : d->second;
}

bool PrecomposedWithMark(const Ucd& u, const CharInfo& ci) {
  // Compatibility decompositions, which start with '<', never count. Only units after the first
  // are tested for a mark category, one level deep.
  if (ci.decomposition.empty() || ci.decomposition[0] == '<') return false;
  U16 parts = Hexes(ci.decomposition);
  for (size_t i = 1; i < parts.size(); ++i)
    if (!u.info[parts[i]].gc.empty() && u.info[parts[i]].gc[0] == 'M') return true;
  return false;
}

}  // namespace mkdata
