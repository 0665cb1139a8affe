// The /proc text readers' fuzz checks over a small corpus: real texts of this machine cut at
// every byte, as the fuzzer starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(PerfDataProcTextCorpus, ReadersStayInsideTheText) {
  std::vector<std::string> corpus = {"42 (a) (b c)) S 1 2", "cpu  1 2 3", "VmHWM:", "4711", ")(", ""};
  for (const char* path : {"/proc/self/stat", "/proc/self/status", "/proc/stat"}) {
    std::string text = vxtest::ReadFile(path).substr(0, 4095);
    for (size_t cut = 0; cut <= text.size(); ++cut) corpus.push_back(text.substr(0, cut));
  }
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
