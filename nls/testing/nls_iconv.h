// iconv as the reference of the locale library's conversion tests: every character of a
// generated code page, and texts made of them.
#pragma once

#include <iconv.h>

#include <string>
#include <vector>

#include "nls/core/tcint.h"

namespace nlstest {

using Bytes = std::vector<uint8_t>;
constexpr uint8_t SO = 0x0E, SI = 0x0F;

inline bool Iconv(const char* to, const char* from, const Bytes& in, Bytes& out) {
  iconv_t cd = iconv_open(to, from);
  out.assign(in.size() * 4 + 16, 0);
  char* ip = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  size_t il = in.size();
  char* op = reinterpret_cast<char*>(out.data());
  size_t ol = out.size();
  bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
  out.resize(out.size() - ol);
  iconv_close(cd);
  return ok;
}

struct Page {
  const char* locale;
  const char* iconv;
  bool shift;
};
inline const Page kPages[] = {{"English", "CP1252", false},
                       {"Japanese", "CP932", false},
                       {"Japanese.IBM930", "IBM930", true},
                       {"Japanese.UTF-8", "UTF-8", false}};

// Every character of a code page that iconv reads, as its bytes (shift bytes left out).
inline std::vector<Bytes> Characters(const Page& p, const TCObject* cp) {
  std::vector<Bytes> chars;
  Bytes out;
  if (std::string(p.iconv) == "UTF-8") {
    for (unsigned u = 1; u < 0x10000; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      uint8_t b[4];
      int n = TCUcs2ToMbchar(cp, char16_t(u), b);
      chars.emplace_back(b, b + n);
    }
    return chars;
  }
  for (int b = 1; b < 256; ++b) {
    if (p.shift && (b == SO || b == SI)) continue;
    if (!p.shift && TCCpLen(cp, uint8_t(b)) != 1) continue;
    if (Iconv("UCS-2LE", p.iconv, Bytes{uint8_t(b)}, out) && out.size() == 2) chars.push_back(Bytes{uint8_t(b)});
  }
  for (int l = 1; l < 256; ++l)
    for (int t = 0; t < 256; ++t) {
      if (!p.shift && TCCpLen(cp, uint8_t(l)) != 2) continue;
      if (p.shift && (l == SO || l == SI)) continue;  // a character never starts with a shift byte
      Bytes seq = p.shift ? Bytes{SO, uint8_t(l), uint8_t(t), SI} : Bytes{uint8_t(l), uint8_t(t)};
      if (Iconv("UCS-2LE", p.iconv, seq, out) && out.size() == 2) chars.push_back(Bytes{uint8_t(l), uint8_t(t)});
    }
  return chars;
}

// Joins characters into a text of the code page, with shift bytes where the width changes.
inline Bytes Join(const std::vector<Bytes>& chars, bool shift, int startState = 0, bool close = true) {
  Bytes text;
  int state = startState;
  for (const Bytes& c : chars) {
    if (shift && c.size() > 1 && state == 0) text.push_back(SO), state = 1;
    if (shift && c.size() == 1 && state == 1) text.push_back(SI), state = 0;
    text.insert(text.end(), c.begin(), c.end());
  }
  if (shift && close && state == 1) text.push_back(SI);
  return text;
}

}  // namespace nlstest
