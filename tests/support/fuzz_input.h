// The one input of a fuzz target cut into the parts it feeds: the pieces between form feeds,
// at most `count` of them (what follows the last one used is ignored); missing parts are empty. Header only, so the fuzz programs,
// which link only the code under test, can use it too.
//
//   std::vector<std::string> parts = vxtest::SplitFuzzInput(data, size, 4);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxtest {

inline std::vector<std::string> SplitFuzzInput(const uint8_t* data, size_t size, size_t count) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  for (size_t at = 0; parts.size() < count;) {
    size_t end = in.find('\f', at);
    parts.emplace_back(in.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  parts.resize(count);
  return parts;
}

}  // namespace vxtest
