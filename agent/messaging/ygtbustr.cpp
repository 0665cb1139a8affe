/*
 * Byte-wise comparison and ASCII case folding for zero-terminated strings. Upper and Lower change
 * only a to z and A to Z and leave every other byte as it is.
 */
#include "agent/messaging/ygtbustr.h"

namespace {
inline int Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
inline int Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
}  // namespace

int VXAGF_strcmp(const void* a, const void* b) {
  // Keys are short and differ early: a byte loop beats the library's vector set-up.
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  while (*x && *x == *y) {
    ++x;
    ++y;
  }
  return *x - *y;
}

extern "C" int AGF_CaseCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ua = Upper(static_cast<unsigned char>(*a)), ub = Upper(static_cast<unsigned char>(*b));
    // Returns the difference of the upper-cased bytes: "abc" against "ABD" gives 'C' - 'D' = -1.
    if (ua != ub) return ua - ub;
    if (ua == 0) return 0;
  }
}

extern "C" char* AGF_ConvertToUpper(char* s) {
  for (char* p = s; *p; ++p) *p = static_cast<char>(Upper(static_cast<unsigned char>(*p)));
  return s;
}

extern "C" char* AGF_ConvertToLower(char* s) {
  for (char* p = s; *p; ++p) *p = static_cast<char>(Lower(static_cast<unsigned char>(*p)));
  return s;
}
