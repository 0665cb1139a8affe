// The catalog fuzz target over a corpus: the test catalogs cut short and with bytes changed
// at every few positions, as the fuzzer starts from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(CatalogCorpus, LoaderAndLookupsSurviveTheCorpus) {
  vxtest::TempDir root;
  vxtest::ScopedEnv fuzzRoot("VX_FUZZ_ROOT", root.path().c_str());
  const char* dir = std::getenv("YLG_CATALOG_DIR");
  ASSERT_NE(nullptr, dir);
  for (const char* name : {"sparse.cat", "sparse_unsorted.cat", "sparse_en.cat"}) {
    const std::string seed = vxtest::ReadFile(std::string(dir) + "/" + name);
    ASSERT_GT(seed.size(), 152u);
    for (size_t cut = 0; cut <= seed.size(); cut += 37) {
      std::string input = seed.substr(0, cut);
      ASSERT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
    }
    for (size_t at = 0; at + 4 <= 400 && at + 4 <= seed.size(); at += 3)
      for (uint32_t value : {0u, 0xFFFFFFFFu, 0x80u}) {
        std::string input = seed;
        std::memcpy(&input[at], &value, 4);
        ASSERT_EQ(0, LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()));
      }
  }
}

}  // namespace
