// The digit-grouping reader: one group size of a grouping string ("3;2;0") a call, in the
// three character widths.
#include "nls/core/tcint.h"

namespace {

struct Family {
  uint32_t separator, zero;
};

Family FamilyOf(TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  const bool ascii = !loc || TCCpAscii(loc->codePage);
  return ascii ? Family{0x3B, 0x30} : Family{0x5E, 0xF0};
}

template <typename Unit>
int NextGroup(Family f, const Unit* pos, int* remaining, const Unit** next) {
  if (!pos || pos[0] == 0) return -1;
  int size = 0, read = 0;
  for (; pos[read] != 0 && uint32_t(pos[read]) != f.separator && read < *remaining; ++read) {
    const uint32_t c = uint32_t(pos[read]);
    if (c < f.zero || c > f.zero + 9) return -1;
    size = size * 10 + int(c - f.zero);
  }
  if (pos[read] == 0) {
    *remaining = 0;
    *next = nullptr;
  } else {
    *remaining -= read;
    *next = pos + read + 1;
  }
  return size;
}

}  // namespace

extern "C" {

int TCNextGroupSize(TCLocale* locale, const char* pos, int* remaining, const char** next) {
  return NextGroup(FamilyOf(locale), reinterpret_cast<const uint8_t*>(pos), remaining,
                   reinterpret_cast<const uint8_t**>(next));
}

int TCNextGroupSizeW(TCLocale* locale, const uint32_t* pos, int* remaining, const uint32_t** next) {
  return NextGroup(FamilyOf(locale), pos, remaining, next);
}

int TCNextGroupSizeU(TCLocale*, const char16_t* pos, int* remaining, const char16_t** next) {
  return NextGroup(Family{0x3B, 0x30}, pos, remaining, next);
}

}  // extern "C"
