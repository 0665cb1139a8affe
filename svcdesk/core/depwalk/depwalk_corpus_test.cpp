// The fuzz target's checks over a small corpus: the handmade PE images, the linked
// fixtures and a real ELF program, each cut at many lengths and with bytes flipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "svcdesk/core/depwalk/test_images.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"

// The fuzz entry point, called directly here so the corpus runs without libFuzzer; it aborts on
// any broken rule and otherwise returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(DepwalkCorpus, WalkerSurvivesTheCorpus) {
  using depwalk_test::MakePe;
  std::vector<std::string> seeds = {MakePe({{"kernel32.dll", "libx.dll"}}), MakePe({{"a.dll"}, true}),
                                    MakePe({{"a.dll"}, false, 0, 0x10000}), MakePe({{"b.dll"}, false, 0, 0, 0x7000})};
  // The linked PE fixtures and the ELF program are added only when their folders are named in the
  // environment and the files exist.
  if (const char* pe = std::getenv("DEPWALK_PE"))
    for (const char* f : {"/main.exe", "/liba.dll"})
      if (std::filesystem::exists(std::string(pe) + f)) seeds.push_back(vxtest::ReadFile(std::string(pe) + f));
  if (const char* elf = std::getenv("DEPWALK_ELF"))
    if (std::filesystem::exists(std::string(elf) + "/depwalk_origin_prog"))
      seeds.push_back(vxtest::ReadFile(std::string(elf) + "/depwalk_origin_prog"));
  size_t runs = 0;
  for (const std::string& s : seeds) {
    // About 97 evenly spaced points per seed: a 1000-byte seed gives step 11, so 91 cuts from 0 to
    // 990 and 91 byte flips.
    size_t step = s.size() / 97 + 1;
    // The cut at 0 gives an empty input, and cuts run up to the full length when the step divides
    // it.
    for (size_t cut = 0; cut <= s.size(); cut += step) {
      std::string input = s.substr(0, cut);
      EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
      ++runs;
    }
    for (size_t at = 0; at < s.size(); at += step) {
      std::string input = s;
      // Inverts every bit of one byte of an otherwise whole image.
      input[at] = char(~input[at]);
      EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
    }
  }
  // Only the cuts are counted. This is a floor on the coverage: the handmade seeds alone give well
  // over 100 cuts.
  EXPECT_GT(runs, 100u);
}

}  // namespace
