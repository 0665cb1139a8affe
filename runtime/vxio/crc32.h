// The checksum the record-store layers put on what they write (CRC-32, the polynomial of
// zip files), so that a reader can tell a whole write from a torn or damaged one.
//
//   uint32_t c = vxio::Crc32(bytes, n);
//   c = vxio::Crc32(more, m, c);        // the same as one call over both stretches
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vxio {

namespace crc32_internal {
// Eight tables: eight bytes per step ("slicing by 8"), the same sums as one byte per step.
inline const std::array<std::array<uint32_t, 256>, 8>& Tables() {
  static const auto tables = [] {
    std::array<std::array<uint32_t, 256>, 8> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; ++i)
      for (size_t s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
    return t;
  }();
  return tables;
}
}  // namespace crc32_internal

inline uint32_t Crc32(const void* data, size_t n, uint32_t previous = 0) {
  const auto& t = crc32_internal::Tables();
  const auto* p = static_cast<const unsigned char*>(data);
  uint32_t c = previous ^ 0xFFFFFFFFu;
  for (; n >= 8; n -= 8, p += 8) {
    uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    uint32_t hi = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
        t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  for (; n > 0; --n, ++p) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

}  // namespace vxio
