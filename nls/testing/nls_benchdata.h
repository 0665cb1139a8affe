// Benchmark data of the locale library: text of a code page's own characters (letters,
// punctuation, and for a double-byte page mostly kana and kanji among ASCII).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "nls/core/tcint.h"

namespace nlsbench {

constexpr size_t kBytes = 64u << 20;

// Starts the library on the bench's locale directory; exits when there is none.
inline void Start(const char* fallbackDir) {
  const char* dir = std::getenv("YLG_LOCALEDIR");
  if (!dir) dir = fallbackDir;
  if (TCInit(dir, nullptr, nullptr, nullptr, nullptr, 0, 0) != 0) {
    std::fprintf(stderr, "no locale directory at %s\n", dir);
    std::exit(1);
  }
}

inline std::vector<uint8_t> Text(const TCObject* cp, size_t bytes, uint32_t seed = 42) {
  std::vector<std::vector<uint8_t>> singles, doubles;
  for (int b = 0x20; b < 256; ++b)
    if (TCCpLen(cp, uint8_t(b)) == 1 && TCCpToUcs(cp, uint8_t(b)) != 0xFFFD) singles.push_back({uint8_t(b)});
  for (int l = 0; l < 256; ++l)
    if (TCCpLen(cp, uint8_t(l)) == 2)
      for (int t = 0x40; t < 256; ++t) {
        const uint8_t pair[2] = {uint8_t(l), uint8_t(t)};
        if (TCMbcharToUcs2(cp, pair) != 0xFFFD) doubles.push_back({uint8_t(l), uint8_t(t)});
      }
  std::mt19937 rng(seed);
  std::vector<uint8_t> text;
  text.reserve(bytes + 2);
  while (text.size() < bytes) {
    const auto& pick = (!doubles.empty() && rng() % 10 < 7) ? doubles[rng() % doubles.size()]
                                                           : singles[rng() % singles.size()];
    if (text.size() + pick.size() > bytes) break;
    text.insert(text.end(), pick.begin(), pick.end());
  }
  return text;
}

}  // namespace nlsbench
