// The log fuzz target's corpus, run as a test: hand-made logs at the edges of the raw and
// dated forms, each read without a crash.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(LogCorpusTest, EveryCorpusFileIsRead) {
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(vxtest::TestData("corpus"))) {
    std::string bytes = vxtest::ReadFile(e.path());
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0) << e.path();
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
