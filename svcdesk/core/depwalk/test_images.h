// Small executables built byte by byte for the walker's tests and its fuzz corpus: a PE
// image (32- or 64-bit) with one section holding its import table, and the ways such an
// image can lie about itself.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace depwalk_test {

struct PeLayout {
  std::vector<std::string> imports;
  bool pe64 = false;
  uint16_t magic = 0;              // 0: the right one for pe64
  uint32_t rawOffsetShift = 0;     // moves the section's bytes past the end of the file
  uint32_t nameRvaOverride = 0;    // the first import's name RVA (0: the right one)
  bool unterminatedLastName = false;
  uint16_t sections = 1;
};

inline void Put16(std::string& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
inline void Put32(std::string& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }

inline std::string MakePe(const PeLayout& layout) {
  const uint32_t lfanew = 0x40, optSize = layout.pe64 ? 240 : 224, sectionVa = 0x1000, rawOffset = 0x200;
  std::string data;
  uint32_t descriptors = uint32_t(layout.imports.size() + 1) * 20;
  std::vector<uint32_t> nameAt;
  std::string names;
  for (const std::string& n : layout.imports) {
    nameAt.push_back(descriptors + uint32_t(names.size()));
    names += n;
    names += '\0';
  }
  if (layout.unterminatedLastName && !names.empty()) names.pop_back();
  data.assign(descriptors, '\0');
  data += names;
  for (size_t i = 0; i < layout.imports.size(); ++i)
    Put32(data, i * 20 + 12, i == 0 && layout.nameRvaOverride ? layout.nameRvaOverride : sectionVa + nameAt[i]);

  std::string b(rawOffset, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put16(b, 24, 0x40);
  Put32(b, 60, lfanew);
  std::memcpy(&b[lfanew], "PE\0\0", 4);
  uint32_t fh = lfanew + 4, opt = fh + 20;
  Put16(b, fh, layout.pe64 ? 0x8664 : 0x14c);
  Put16(b, fh + 2, layout.sections);
  Put16(b, fh + 16, uint16_t(optSize));
  Put16(b, opt, layout.magic ? layout.magic : layout.pe64 ? 0x20b : 0x10b);
  uint32_t countField = layout.pe64 ? 108 : 92, dirs = layout.pe64 ? 112 : 96;
  Put32(b, opt + countField, 16);
  Put32(b, opt + dirs + 8, sectionVa);
  Put32(b, opt + dirs + 12, descriptors);
  uint32_t sh = opt + optSize;
  std::memcpy(&b[sh], ".idata\0\0", 8);
  Put32(b, sh + 8, uint32_t(data.size()));
  Put32(b, sh + 12, sectionVa);
  Put32(b, sh + 16, uint32_t(data.size()));
  Put32(b, sh + 20, rawOffset + layout.rawOffsetShift);
  return b + data;
}

}  // namespace depwalk_test
