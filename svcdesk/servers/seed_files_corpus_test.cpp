// The seed-file fuzz target's checks over a small corpus: level files and tool outputs of
// the tests' kinds, cut at every few bytes, with stray separators and a very long line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(SeedFilesCorpus, LevelFilesAndToolOutputsSurviveTheCorpus) {
  vxtest::TempDir root;
  vxtest::ScopedEnv fuzzRoot("VX_FUZZ_ROOT", root.path().c_str());
  std::vector<std::string> seeds = {
      "Title: HSV for Distributed Monitoring\r\nDriver drhsv V350 Built 2024/03/01 10:20:30 Size 12 Platform win\r\n"
      "\fTotal Errors  Encountered: 0\r\n status = 80\r\n",
      "Title\r\nTitleTitle VarnixNet Portal Server for\r\nsupport for\r\n\fDELETE FROM x\n status = 79\n",
      "Driver\r\nDriver ks\r\nDriver ks V\r\nDriver ks V2 Built\r\nDriver ks V2 Built 1/2 3:4\r\nSize\r\nPlatform\f"
      " status = \n status = -5\n status = 99999999999999999999\n",
      "HSV for\r\nWKS for x Title\r\n\f" + std::string(9000, 'x') + " status = 350\n",
      std::string("Title\0: x\r\n", 11) + "\f\r\r\n\n",
  };
  std::vector<std::string> corpus;
  for (const std::string& s : seeds)
    for (size_t cut = 0; cut <= s.size(); cut += s.size() > 1000 ? 997 : 5) corpus.push_back(s.substr(0, cut));
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
