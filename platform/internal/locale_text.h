// Windows's buffer rule for a locale value in bytes, shared by the system's and the locales'
// queries: with size 0 the size needed (terminator included); else the bytes copied with the
// terminator, or 0 with ERROR_INSUFFICIENT_BUFFER.
//
//   return platform::internal::CopyLocaleText(value, data, size);
#pragma once

#include <string>

namespace platform::internal {

int CopyLocaleText(const std::string& value, char* data, int size);

}  // namespace platform::internal
