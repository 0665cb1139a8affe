/*
 * Compares two C strings without regard to case, passing each byte to tolower as unsigned char.
 */
#include "registration/dbagexit/exit_util.h"

#include <cctype>

int coll_strcasecmp(const char* a, const char* b) {
  if (!a && !b) return 0;
  if (!a || !b) return 1;
  for (;; ++a, ++b) {
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb || !ca) return ca - cb;
  }
}
