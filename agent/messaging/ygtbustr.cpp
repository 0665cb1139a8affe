#include "agent/messaging/ygtbustr.h"

#include <string.h>

namespace {
inline int Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
inline int Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }
}  // namespace

int VXAGF_strcmp(const void* a, const void* b) {
  return strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}

extern "C" int AGF_CaseCompare(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ua = Upper(static_cast<unsigned char>(*a)), ub = Upper(static_cast<unsigned char>(*b));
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
