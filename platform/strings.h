// ASCII case rules of Windows names (keys, values, file names, environment names).
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// <0, 0, >0 as _stricmp.
int CompareNoCase(std::string_view a, std::string_view b);
std::string_view TrimBlanks(std::string_view s);

// Ordering for maps keyed without regard to case.
struct LessNoCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace platform
