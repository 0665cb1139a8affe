// The digit-grouping reader: one group size of a grouping string ("3;2;0") a call, in the
// three character widths.
#include "nls/format/internal/tcgroup.h"

extern "C" {

int TCNextGroupSize(TCLocale* locale, const char* pos, int* remaining, const char** next) {
  return tcgroup::Next(tcgroup::CharsOf(TCResolve(locale), false), reinterpret_cast<const uint8_t*>(pos), remaining,
                       reinterpret_cast<const uint8_t**>(next));
}

int TCNextGroupSizeW(TCLocale* locale, const uint32_t* pos, int* remaining, const uint32_t** next) {
  return tcgroup::Next(tcgroup::CharsOf(TCResolve(locale), false), pos, remaining, next);
}

int TCNextGroupSizeU(TCLocale*, const char16_t* pos, int* remaining, const char16_t** next) {
  return tcgroup::Next(tcgroup::CharsOf(nullptr, true), pos, remaining, next);
}

}  // extern "C"
