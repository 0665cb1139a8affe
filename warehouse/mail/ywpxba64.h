// Base64 of mail attachments: 76-character lines, and a decoder that skips everything
// outside the alphabet (line ends, blanks).
//
//   VXBase64 b64;
//   char* text = nullptr; long textLength = 0;
//   b64.encode(data, n, &text, &textLength, "\r\n");   // lines end in CR LF
//   unsigned char* back = nullptr; long backLength = 0;
//   b64.decode(text, textLength, &back, &backLength);  // backLength == n + 1 (terminator)
//   VXFree(text); VXFree(back);
//
// Both results come from the tracked allocator; the caller frees them. The encoded text has
// no terminator; the decoded bytes are followed by a zero byte that the length counts.
#pragma once

#include <new>

#include "warehouse/foundation/ywpmem.h"

class VXBase64 {
 public:
  VX_TRACKED_OPERATORS

  // Every line, the last one too, ends with lineEnd ("\n" by default). Returns 0, or 3 when
  // the output cannot be allocated.
  int encode(const unsigned char* data, long length, char** result, long* resultLength,
             const char* lineEnd = "\n");
  // Returns 0, or 3 when the output cannot be allocated. A quartet cut off by the end of the
  // text, or padding in its first two places, is reported on the console.
  int decode(const char* text, long length, unsigned char** result, long* resultLength);

  // Characters of one full line.
  static constexpr int kLineLength = 76;
};
