// libFuzzer entry: random streams into the block decoder. The first two bytes give the
// expected length; the decoder must refuse or decode within its buffer, never crash.
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "warehouse/foundation/ywpcomp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  long length = (data[0] | (data[1] << 8)) + 1;
  std::vector<unsigned char> buffer(std::max<size_t>(length, size), 0);
  std::copy(data + 2, data + size, buffer.begin());
  long clen = std::min<long>(static_cast<long>(size) - 2, length);
  VXCompression().decompressBuffer(buffer.data(), length, clen);
  return 0;
}
