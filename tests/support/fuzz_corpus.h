// What a corpus test runs its fuzz target over: each seed cut after every few bytes, as the
// fuzzer starts from, with a temporary computer root the target finds through VX_FUZZ_ROOT
// (see fuzz_target.h). The test program links the target's source in.
//
//   vxtest::FuzzRoot root;
//   for (const std::string& input : vxtest::CutSeeds(seeds, 5))
//     EXPECT_EQ(vxtest::RunFuzzTarget(input), 0);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace vxtest {

// A temporary folder that VX_FUZZ_ROOT names while the guard lives.
class FuzzRoot {
 public:
  FuzzRoot() : m_env("VX_FUZZ_ROOT", m_dir.path().c_str()) {}

 private:
  TempDir m_dir;
  ScopedEnv m_env;
};

// Every seed cut after 0, `step`, 2 * `step` ... bytes, up to the whole seed when its length
// is a multiple of `step`.
inline std::vector<std::string> CutSeeds(const std::vector<std::string>& seeds, size_t step) {
  std::vector<std::string> corpus;
  for (const std::string& s : seeds)
    for (size_t cut = 0; cut <= s.size(); cut += step) corpus.push_back(s.substr(0, cut));
  return corpus;
}

// The fuzz target linked into the test, run on one input.
inline int RunFuzzTarget(const std::string& input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

}  // namespace vxtest
