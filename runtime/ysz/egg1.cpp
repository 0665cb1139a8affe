#include "runtime/ysz/egg1.h"

#include <cstddef>
#include <cstdint>

namespace {

// Printable ASCII is shifted within its own 95 characters by a key stream that depends on
// the position and the text's length, so the result stays printable and keeps its length.
// This only keeps credentials from being read at a glance; it is not encryption.
constexpr int kFirst = 0x20;
constexpr int kCount = 95;
constexpr char kKey[] = "Qv7#pL2xR!m9Kd$e4Tz8Wb&n1Hs^Yc6F";

int Shift(size_t position, size_t length) {
  uint32_t h = uint32_t(position) * 2654435761u ^ uint32_t(length) * 40503u;
  h ^= uint8_t(kKey[position % (sizeof kKey - 1)]);
  h ^= h >> 13;
  return int(h % kCount);
}

int Transform(char* text, int length, int mode, bool forward) {
  if (!text || length < 0 || mode != EGG1_MODE) return 22;
  size_t n = 0;
  while (n < size_t(length) && text[n] != '\0') ++n;
  for (size_t i = 0; i < n; ++i) {
    int c = static_cast<unsigned char>(text[i]);
    if (c < kFirst || c >= kFirst + kCount) continue;
    int s = Shift(i, n);
    int v = c - kFirst;
    v = forward ? (v + s) % kCount : (v + kCount - s) % kCount;
    text[i] = char(v + kFirst);
  }
  return 0;
}

}  // namespace

extern "C" {
int EGG1_Scramble(char* text, int length, int mode) { return Transform(text, length, mode, true); }
int EGG1_UnScramble(char* text, int length, int mode) { return Transform(text, length, mode, false); }
}
