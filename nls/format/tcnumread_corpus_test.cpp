// The number readers' fuzz target over a corpus: numbers of every shape, cut at each byte and
// with bytes changed to shift, lead and separator bytes, under sign strings of several shapes
// and every base and flag.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int Feed(const std::string& input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

std::string Input(const std::string& text, const std::string& minus, const std::string& plus, int base, int flags) {
  return text + '\f' + minus + '\f' + plus + '\f' + char(base + 1) + char(flags);
}

TEST(NumberReadCorpus, ReadersStayInsideTheirTexts) {
  const std::vector<std::string> seeds = {
      "  -0x1F", "017", "1,234.5E-3", "DR12", "\x0E\x42\xF1\x42\xF2\x0F", "\x82\x50\x82\x51.5",
      "4294967296", ".5D+2", "\t+1,,2", "0x", "1.e3", std::string("12\0" "34", 5),
  };
  const std::vector<std::string> signs = {"", "-", "DR", std::string(40, '~'), "\x0E\x42\x60\x0F", "\x82"};
  const char changes[] = {'\0', '\x0E', '\x0F', '\x82', '\xFF', ',', ' '};
  for (const std::string& seed : seeds) {
    for (size_t cut = 0; cut <= seed.size(); ++cut)
      for (int flags : {0x00, 0x1F, 0x3F, 0x02, 0x04, 0x10})
        ASSERT_EQ(0, Feed(Input(seed.substr(0, cut), signs[cut % signs.size()], "+", int(cut) % 38, flags)));
    for (size_t at = 0; at < seed.size(); ++at)
      for (char c : changes) {
        std::string text = seed;
        text[at] = c;
        ASSERT_EQ(0, Feed(Input(text, signs[at % signs.size()], signs[(at + 1) % signs.size()], 0, 0x1F)));
      }
  }
  for (int base = -1; base <= 38; ++base) ASSERT_EQ(0, Feed(Input("-0x7fffffff", "-", "", base, base * 5)));
  // Random texts of the bytes that matter: digits, letters, signs, separators, blanks, shift
  // and lead bytes.
  const std::string alphabet =
      std::string("0123456789aAeEdDxXzZ+-.,' \t~\x0E\x0F\x42\xF1\x4E\x60\x6B\x82\x81\x40\0", 39);
  std::mt19937 rng(3);
  for (int i = 0; i < 3000; ++i) {
    std::string text, minus;
    for (int n = int(rng() % 24); n > 0; --n) text += alphabet[rng() % alphabet.size()];
    for (int n = int(rng() % 4); n > 0; --n) minus += alphabet[rng() % alphabet.size()];
    ASSERT_EQ(0, Feed(Input(text, minus, signs[rng() % signs.size()], int(rng() % 40) - 1, int(rng() % 64))));
  }
}

}  // namespace
