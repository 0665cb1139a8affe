// The time parser's fuzz target over a corpus: texts, formats and date and time formats of
// every family, cut short at each position and with each byte changed, as the fuzzer starts from.
#include <gtest/gtest.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Control byte, text, format and a date or time format, between form feeds.
const std::string kSeeds[] = {
    std::string("\x00\f1:05:09 PM\f%X\f", 15),
    "\x01\fFriday, March 5, 2004 1:05:09 AM\f%#c\f",
    "\x02\f3/5/04 12:00:00 AM|50%\f%c|%d%%\f",
    "\x10\f12 3/5/04 1:00:00 AM\f%X\f%H %c",
    "\x20\f3/5/04 1:00:00 AM\f%c\f%x%X",
    "\x03\fThu Thursday Mar March 064 4 04 2004\f%a %A %b %B %j %w %y %Y\f%#I:%M:%S %p",
    "\x04\f\xF2\xF0\xF0\xF4\x0E\x45\x41\x0F\xF3\x0E\x45\x42\x0F\f\x6C\xE8\x0E\x45\x41\x0F\x6C\x7B\x75\x0E\x45\x42\x0F\f",
    "\x0C\f\x0E\x45\x41\x0F\xF1\xF2\f\x0E\x6C\xC1\x0F\x6C\xC8\f\x6C\xC8\x0E\x45\x41",
    "\x02\f2004\x94\x4e" "3\x8c\x8e" "5\x93\xfa\f%Y\x94\x4e%#m\x8c\x8e%#d\x93\xfa\f",
    "\x22\f\xF2\xF0\xE9\xF4\x0E\x0F\x6C\x7B\x75\x0E\x45\x42\f%Y%m\f",
    "\x00\f12\f%H%\f",
    "\x81\f12\f%H\f",
};

TEST(TimeParseCorpus, ParserSurvivesTheCorpus) {
  const char changes[] = {'\0', '\x0E', '\x0F', '%', '#', 'c', '\xFF', '\f'};
  for (const std::string& seed : kSeeds) {
    for (size_t cut = 0; cut <= seed.size(); ++cut)
      ASSERT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), cut)) << seed;
    for (size_t at = 0; at < seed.size(); ++at)
      for (char c : changes) {
        std::string input = seed;
        input[at] = c;
        ASSERT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size())) << seed;
      }
  }
}

}  // namespace
