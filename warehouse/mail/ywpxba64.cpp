/*
 * Encodes bytes as base64 in lines of 76 characters and decodes base64 text back to bytes. The
 * encoder sizes its output up front, writes the whole three-byte groups, then one padded group for
 * a tail of one or two bytes. It puts a line end before each group that starts a new line, and one
 * more after the last. The decoder looks each character up in a table where alphabet characters
 * map to their values, '=' to a pad marker and all else to a skip marker. Clean quartets take a
 * fast path; the rest are gathered four significant characters at a time.
 */
#include "warehouse/mail/ywpxba64.h"

#include <stdio.h>
#include <string.h>

#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpstat.h"

RAS1_UNIT("ywpxba64");

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Each three-byte group gives four characters, so 19 groups fill a 76-character line.
constexpr int kGroupsPerLine = VXBase64::kLineLength / 4;
// Both markers are negative, so OR-ing four looked-up values shows at once whether any of them is
// not an alphabet character.
constexpr signed char kSkip = -1, kPad = -2;

struct DecodeTable {
  signed char value[256];
  DecodeTable() {
    memset(value, kSkip, sizeof value);
    for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    value[static_cast<unsigned char>('=')] = kPad;
  }
};
const DecodeTable kDecode;

}  // namespace

int VXBase64::encode(const unsigned char* data, long n, char** result, long* resultLength, const char* lineEnd) {
  RAS1_ENTRY("VXBase64::encode");
  if (!lineEnd) lineEnd = "\n";
  const size_t endLength = strlen(lineEnd);
  // Example: 58 bytes make 20 groups and 80 characters, hence two lines and two line ends, 82
  // bytes with "\n". Empty input allocates one byte and returns length 0.
  long groups = (n + 2) / 3;
  long size = 4 * groups;
  if (size > 0) size += ((size - 1) / kLineLength + 1) * static_cast<long>(endLength);
  char* out = static_cast<char*>(VXMalloc(static_cast<size_t>(size) + 1, this, "ywpxba64", __LINE__, "output"));
  if (!out) {
    *result = nullptr;
    *resultLength = 0;
    return VXX_NoMemory;
  }
  char* w = out;
  long full = n / 3;
  int inLine = 0;
  for (long g = 0; g < full; ++g) {
    if (inLine == kGroupsPerLine) {
      memcpy(w, lineEnd, endLength);
      w += endLength;
      inLine = 0;
    }
    const unsigned char* s = data + 3 * g;
    uint32_t v = (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
    w[0] = kAlphabet[v >> 18];
    w[1] = kAlphabet[(v >> 12) & 63];
    w[2] = kAlphabet[(v >> 6) & 63];
    w[3] = kAlphabet[v & 63];
    w += 4;
    ++inLine;
  }
  // With one byte left the group ends in "==", so a single 'A' becomes "QQ=="; with two bytes left
  // it ends in one '='.
  long rest = n - 3 * full;
  if (rest) {
    if (inLine == kGroupsPerLine) {
      memcpy(w, lineEnd, endLength);
      w += endLength;
    }
    const unsigned char* s = data + 3 * full;
    uint32_t v = uint32_t(s[0]) << 16;
    if (rest == 2) v |= uint32_t(s[1]) << 8;
    w[0] = kAlphabet[v >> 18];
    w[1] = kAlphabet[(v >> 12) & 63];
    w[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    w[3] = '=';
    w += 4;
  }
  // The last line ends with lineEnd too, but empty input gets none.
  if (n > 0) {
    memcpy(w, lineEnd, endLength);
    w += endLength;
  }
  *result = out;
  *resultLength = static_cast<long>(w - out);
  return 0;
}

int VXBase64::decode(const char* text, long n, unsigned char** result, long* resultLength) {
  RAS1_ENTRY("VXBase64::decode");
  if (n < 0) n = 0;
  // Four characters give at most three bytes, plus one for the terminator.
  unsigned char* out =
      static_cast<unsigned char*>(VXMalloc(static_cast<size_t>(n) * 3 / 4 + 1, this, "ywpxba64", __LINE__, "output"));
  if (!out) {
    *result = nullptr;
    *resultLength = 0;
    return VXX_NoMemory;
  }
  unsigned char* w = out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + n;
  const signed char* table = kDecode.value;
  bool done = false;
  while (!done) {
    // Whole quartets of the alphabet go straight through; line ends, blanks and padding
    // take the careful path below.
    while (end - p >= 4) {
      int a = table[p[0]], b = table[p[1]], c = table[p[2]], d = table[p[3]];
      if ((a | b | c | d) < 0) break;
      uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
      w[0] = static_cast<unsigned char>(v >> 16);
      w[1] = static_cast<unsigned char>(v >> 8);
      w[2] = static_cast<unsigned char>(v);
      w += 3;
      p += 4;
    }
    signed char q[4];
    int got = 0;
    // Skips line ends, blanks and any other byte outside the alphabet, but keeps padding.
    while (got < 4 && p < end) {
      signed char v = kDecode.value[*p++];
      if (v != kSkip) q[got++] = v;
    }
    if (got == 0) break;
    // A quartet cut off by the end: one character yields nothing, while two or three are padded
    // out and give one or two bytes. So "QUJDQUI" decodes to "ABCAB".
    if (got < 4) {
      printf("Premature end of base64 data\n");
      if (got == 1) break;
      for (int i = got; i < 4; ++i) q[i] = kPad;
      done = true;
    }
    if (q[0] == kPad || q[1] == kPad) {
      printf("Premature padding of base64 data\n");
      break;
    }
    *w++ = static_cast<unsigned char>((q[0] << 2) | (q[1] >> 4));
    // Padding ends all decoding, and anything after it is ignored.
    if (q[2] == kPad) break;
    *w++ = static_cast<unsigned char>(((q[1] & 15) << 4) | (q[2] >> 2));
    if (q[3] == kPad) break;
    *w++ = static_cast<unsigned char>(((q[2] & 3) << 6) | q[3]);
  }
  *w = 0;
  *result = out;
  *resultLength = static_cast<long>(w - out) + 1;
  return 0;
}
