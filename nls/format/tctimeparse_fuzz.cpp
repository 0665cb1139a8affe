// libFuzzer entry: a text, a format and a date or time format from outside, parsed in every
// form over a locale of each family. Each parse ends with a count within the text or -1 with
// one of its error codes, and reads nothing past the lengths it was given (every text is
// copied to a block of exactly its size).
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "nls/core/tcint.h"
#include "tests/support/fuzz_input.h"

namespace {

constexpr const char* kLocales[] = {"English", "Japanese", "Japanese.UTF-8", "Japanese.IBM930", "Japanese.IBM939"};

void Check(int result, int length, TCLocale* loc) {
  const int error = TCGetError(loc);
  const bool known = error == TCE_BADARG || error == TCE_NOTFOUND || error == 51;
  if (result == -1 ? !known : (error != 0 || result < 0 || result > length)) abort();
}

template <typename Unit>
std::vector<Unit> Widened(const std::string& s) {
  return std::vector<Unit>(s.begin(), s.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    const char* dir = std::getenv("YLG_LOCALEDIR");
    return TCInit(dir, nullptr, nullptr, nullptr, nullptr, 0, 0) == 0;
  }();
  if (!started) return 0;
  // Parts: a control byte, the text, the format, a value for one of the date and time formats.
  const std::vector<std::string> parts = vxtest::SplitFuzzInput(data, size, 4);
  const uint8_t control = parts[0].empty() ? 0 : uint8_t(parts[0][0]);
  const uint32_t flags = (control & 0x01 ? 0x0001u : 0) | (control & 0x02 ? 0x4000u : 0) | (control & 0x80 ? 0x0002u : 0);
  const TCState textState = (control >> 2) & 1, formatState = (control >> 3) & 1;
  const int item = 79 + (control >> 4) % 3;
  const std::vector<char> text(parts[1].begin(), parts[1].end()), format(parts[2].begin(), parts[2].end());
  const int tn = int(text.size()), fn = int(format.size());

  for (const char* name : kLocales) {
    TCLocale* loc = TCGetLocale(name, 0, nullptr);
    if (!loc) abort();
    if (!parts[3].empty()) TCSetLocaleTextInfo(loc, item, parts[3].data(), int(parts[3].size()), 0);
    struct tm t = {};
    // Character counts are the text's own, so the lengths stay within the blocks.
    int tl = tn, fl = fn;
    if (flags & 0x4000) {
      tl = TCNumChars(loc, text.data(), tn);
      fl = TCNumChars(loc, format.data(), fn);
    }
    Check(TCStringToTime(loc, &t, text.data(), tl, format.data(), fl, flags), tl, loc);
    if (flags & 0x4000) {
      tl = TCNumCharsEx(loc, text.data(), textState, tn, 0);
      fl = TCNumCharsEx(loc, format.data(), formatState, fn, 0);
    }
    Check(TCStringToTimeEx(loc, &t, text.data(), textState, tl, format.data(), formatState, fl, flags), tl, loc);
    const std::vector<char16_t> u = Widened<char16_t>(parts[1]), uf = Widened<char16_t>(parts[2]);
    Check(TCStringToTimeU(loc, &t, u.data(), tn, uf.data(), fn, flags), tn, loc);
    const std::vector<uint32_t> w = Widened<uint32_t>(parts[1]), wf = Widened<uint32_t>(parts[2]);
    Check(TCStringToTimeW(loc, &t, w.data(), tn, wf.data(), fn, flags), tn, loc);
    TCReleaseLocale(loc, 0);
  }
  return 0;
}
