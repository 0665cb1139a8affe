/*
 * Reads the digits after a release level's first character; atoi gives 0 without digits.
 */
#include "svcdesk/core/release_number.h"

#include <cstdlib>

int ReleaseNumber(const CString& releaseLevel) {
  if (releaseLevel.IsEmpty()) return -1;
  return std::atoi(releaseLevel.Mid(1).GetString());
}
