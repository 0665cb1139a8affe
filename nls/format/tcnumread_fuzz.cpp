// libFuzzer entry: random text read as integers and doubles in every form, on a single-byte,
// a double-byte and a shift-state code page, with random sign strings, base and flags. The
// text lies in a block of its exact size; every end position must lie inside it.
//
// Input: text \f negative sign \f positive sign \f two option bytes (base, flags).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "nls/ylg.h"
#include "tests/support/fuzz_input.h"

namespace {

constexpr uint32_t kFlagBits[] = {0x0001, 0x0010, 0x0020, 0x0080, 0x4000, 0x0040};

void Check(bool ok) {
  if (!ok) std::abort();
}

template <typename Unit>
void InRange(const Unit* end, const Unit* text, size_t n) {
  Check(end >= text && end <= text + n);
}

void Read(TCLocale* loc, const std::string& input, int base, uint32_t flags) {
  const size_t n = input.size();
  // Bytes, in a block of exactly their size.
  std::vector<char> bytes(input.begin(), input.end());
  const char* b = bytes.data();
  const char* end = nullptr;
  const uint32_t counted = flags & ~0x4000u;
  TCStringToLong(loc, b, int(n), &end, base, counted);
  InRange(end, b, n);
  end = b;
  TCStringToDouble(loc, b, int(n), &end, counted);
  InRange(end, b, n);
  for (TCState state : {0, 1}) {
    TCState after = state;
    TCStringToLongEx(loc, b, state, int(n), &end, &after, base, counted);
    InRange(end, b, n);
    Check(after == 0 || after == 1);
    end = b;
    TCStringToDoubleEx(loc, b, state, int(n), &end, &after, counted);
    InRange(end, b, n);
    Check(after == 0 || after == 1);
  }
  // A character count of the whole text.
  if (flags & 0x4000) {
    const int chars = TCNumChars(loc, b, int(n));
    TCStringToLong(loc, b, chars, &end, base, flags);
    InRange(end, b, n);
    end = b;
    TCStringToDouble(loc, b, chars, &end, flags);
    InRange(end, b, n);
    for (TCState state : {0, 1}) {
      const int exChars = TCNumCharsEx(loc, b, state, int(n), 0);
      TCState after = state;
      TCStringToLongEx(loc, b, state, exChars, &end, &after, base, flags);
      InRange(end, b, n);
    }
  }
  // Up to the terminator.
  std::string terminated = input;
  const size_t zero = terminated.find('\0');
  const size_t upTo = zero == std::string::npos ? n : zero;
  TCStringToLong(loc, terminated.c_str(), -1, &end, base, counted);
  InRange(end, terminated.c_str(), upTo);
  // UCS-2 units and packed values from the same bytes.
  std::vector<char16_t> units(n / 2);
  for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(uint8_t(input[2 * i]) | uint8_t(input[2 * i + 1]) << 8);
  const char16_t* uend = nullptr;
  TCStringToLongU(loc, units.data(), int(units.size()), &uend, base, flags);
  InRange(uend, units.data(), units.size());
  uend = units.data();
  TCStringToDoubleU(loc, units.data(), int(units.size()), &uend, counted);
  InRange(uend, units.data(), units.size());
  std::vector<uint32_t> wide(n);
  // Every third value takes two bytes, as a double-byte character's packed value would.
  for (size_t i = 0; i < n; ++i)
    wide[i] = i + 1 < n && i % 3 == 2 ? uint32_t(uint8_t(input[i])) << 8 | uint8_t(input[i + 1]) : uint8_t(input[i]);
  const uint32_t* wend = nullptr;
  TCStringToLongW(loc, wide.data(), int(wide.size()), &wend, base, flags);
  InRange(wend, wide.data(), wide.size());
  wend = wide.data();
  TCStringToDoubleW(loc, wide.data(), int(wide.size()), &wend, counted);
  InRange(wend, wide.data(), wide.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    const char* dir = std::getenv("YLG_LOCALEDIR");
    return TCInit(dir, nullptr, nullptr, nullptr, nullptr, 0, 0) == 0;
  }();
  if (!started) return 0;
  const std::vector<std::string> parts = vxtest::SplitFuzzInput(data, size, 4);
  const std::string& options = parts[3];
  const int base = options.empty() ? 10 : int(uint8_t(options[0]) % 40) - 1;
  uint32_t flags = 0;
  for (size_t i = 0; i < sizeof kFlagBits / sizeof *kFlagBits; ++i)
    if (options.size() > 1 && (uint8_t(options[1]) >> i & 1)) flags |= kFlagBits[i];
  for (const char* name : {"English", "Japanese", "Japanese.IBM930"}) {
    TCLocale* loc = TCGetLocale(name, 0, nullptr);
    if (!loc) continue;
    TCSetLocaleTextInfo(loc, 72, parts[1].data(), int(parts[1].size()), 0);
    TCSetLocaleTextInfo(loc, 71, parts[2].data(), int(parts[2].size()), 0);
    Read(loc, parts[0], base, flags);
    TCReleaseLocale(loc, 0);
  }
  return 0;
}
