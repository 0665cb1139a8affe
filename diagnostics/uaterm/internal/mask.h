// Console texts as they may appear in a trace: a GENERATE password shows as "********".
#pragma once

#include <string>

#include "platform/strings.h"

namespace uaterm_internal {

inline std::string MaskPassword(std::string text) {
  for (size_t at = 0; at + 5 <= text.size(); ++at) {
    if (!platform::EqualsNoCase(std::string_view(text).substr(at, 5), "pswd=")) continue;
    size_t end = text.find_first_of(" '", at + 5);
    if (end == std::string::npos) end = text.size();
    text.replace(at + 5, end - at - 5, "********");
    at += 5 + 8 - 1;
  }
  return text;
}

}  // namespace uaterm_internal
