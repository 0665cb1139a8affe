// The fuzz target's checks over a small corpus: the test fixtures' kinds of input, cut at
// every few bytes and with stray separators, as the fuzzer starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fuzz_corpus.h"

namespace {

TEST(HsvConfigCorpus, ReaderWriterAndPartitionsSurviveTheCorpus) {
  vxtest::FuzzRoot root;
  std::vector<std::string> seeds = {
      "IP.PIPE PORT:1918 IP PORT:1918 POOL:6014-6023 SNA use:n\f(2 135 1918)\fYHB_RUN=A;YJPHSV.WEBSQL\r\nHSV_FTO="
      "YES\r\nWZR:MIRROR_SITE=IP:#1.2.3.4;SNA:a.b\r\n\fIP:#10.1.2.3\r\nSNA:N.L.M.T\r\n\fP1  IP.PIPE:A  IP.PIPE:B\n# c\n",
      "SNA PORT:135 IP use:n IP.PIPE use:n\f*REMOTE\fHSV_FTO=Y\r\n\f;;;SNA:;IP:;IP.PIPE:\r\n\f::: \n",
      "IP \fPORT:)\f=\r\nYHB_RUN\r\n\fIP:\f P",
      "HTTP:1920 IP PORT: POOL: IP.PIPE PORT:\f\f\f\f",
      std::string("IP.PIPE \0PORT:1", 16) + "\f\f\f\f",
  };
  for (const std::string& input : vxtest::CutSeeds(seeds, 5)) EXPECT_EQ(vxtest::RunFuzzTarget(input), 0);
}

}  // namespace
