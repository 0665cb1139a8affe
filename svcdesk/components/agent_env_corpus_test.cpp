// The fuzz target's checks over a small corpus: the fixtures' kinds of input, cut at every
// few bytes, as the fuzzer starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fuzz_corpus.h"

namespace {

TEST(AgentEnvCorpus, ReaderAndWritersSurviveTheCorpus) {
  vxtest::FuzzRoot root;
  std::vector<std::string> seeds = {
      "IP PORT:1918 POOL:20000-20100 SNA PORT:135 IP.PIPE use:n\fIP:hub1;SNA:NET.LU.VRXVXDCS.SNASOCKETS;IP:hub2\f"
      "YNWFC_ALIAS=LOC\r\n*VX_HSVLIST=IP.PIPE:#1.1.1.1\r\n\fIP:#1.2.3.4\r\nSNA:A.B.C.D\r\n",
      "IP.PIPE PORT:1918\fIP.PIPE:#1.1.1.1;IP.PIPE:backup;;;IP:;SNA:\fYNW_PARTITION=P\r\nYNW_FAMILIES=\r\n\f",
      "IP use:n SNA use:n IP.PIPE use:n\f\fYNW_FAMILIES=IP \r\n\f;",
      "HTTP:1920 IP PORT: POOL: IP.PIPE PORT:\f::::\f=\r\nVX_HSVLIST=\f",
      std::string("SNA \0PORT:1", 11) + "\fSNA:a.b.c.d.e.f;SNA:\f\f",
  };
  for (const std::string& input : vxtest::CutSeeds(seeds, 5)) EXPECT_EQ(vxtest::RunFuzzTarget(input), 0);
}

}  // namespace
