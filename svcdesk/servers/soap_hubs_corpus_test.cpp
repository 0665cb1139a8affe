// The hubs-file fuzz target's checks over a small corpus: the files of the tests, cut at
// every few bytes, with stray brackets, entities and a very long line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(SoapHubsCorpus, HubsFilesSurviveTheCorpus) {
  std::vector<std::string> seeds = {
      "<?xml version=\"1.0\"?>\n<ENTERPRISE>\n<HUB>\n<HSV_Name>ip:hub1[1918]</HSV_Name>\n<Service_Name>S</Service_Name>\n"
      "<Alias>a&amp;b&lt;</Alias>\n<Access>\n   <Query>\n      <User>amy</User>\n   </Query>\n</Access>\n</HUB>\n</ENTERPRISE>",
      "<HUB>\n<HSV_Name>sna:A.B[135]</HSV_Name>\n<HSV_Name>sna:A.B.C.D.E[1]</HSV_Name>\n</HUB>\n<HUB><HSV_Name>x:y[z]</HUB>\n",
      "<HUB>\n<Alias>no end\n<User>\n<Query><User>x</User></Query>\n<Update>   <User> y </User>\n</HUB>\n",
      "<<<>>>\n<\n>\n</HUB>\n<HUB>&amp\n<HUB>" + std::string(9000, '<') + "\n",
  };
  std::vector<std::string> corpus;
  for (const std::string& s : seeds)
    for (size_t cut = 0; cut <= s.size(); cut += s.size() > 1000 ? 997 : 3) corpus.push_back(s.substr(0, cut));
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
