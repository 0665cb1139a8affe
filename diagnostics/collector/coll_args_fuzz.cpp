// libFuzzer entry: random argument-file texts through the word splitter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/collector/internal/coll_state.h"

// Copies the input into a writable, NUL-terminated string. A word may start at that terminator, so
// pointers up to text.data() + size pass and any other pointer traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<char*> words;
  coll_internal::SplitWords(text.data(), words);
  for (char* w : words) {
    if (w < text.data() || w > text.data() + text.size()) __builtin_trap();
  }
  return 0;
}
