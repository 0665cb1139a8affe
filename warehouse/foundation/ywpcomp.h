// In-place buffer compression: a sliding dictionary of 4096 bytes with static Huffman
// blocks, the bare block stream of the -lh4- archive method (no header, no length, no
// check value; the caller keeps both lengths).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <new>

#include "warehouse/foundation/ywpmem.h"

class VXCompression {
 public:
  VX_TRACKED_OPERATORS
  VXCompression();
  virtual ~VXCompression();

  // 0: the buffer starts with the stream (rest zeroed) and *compressedLength is set;
  // 1: no memory; 3: the stream would not be shorter than the input (buffer unchanged).
  int compressBuffer(unsigned char* buffer, long length, long* compressedLength);
  // 0, 1 (no memory) or 4 (malformed stream, or not exactly uncompressedLength bytes).
  int decompressBuffer(unsigned char* buffer, long uncompressedLength, long compressedLength);

  // The same, between two buffers.
  int cxBuf2BufCompress(const unsigned char* source, unsigned char* destination, long length, long* written);
  int cxBuf2BufExpand(const unsigned char* source, unsigned char* destination, long uncompressedLength,
                      long compressedLength);

  struct Encoder;
  struct Decoder;

 private:
  Encoder* m_encoder = nullptr;
  Decoder* m_decoder = nullptr;
};
