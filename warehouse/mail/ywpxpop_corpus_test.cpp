// The fuzz target's checks over a small corpus: packages as the exporter writes them, and
// broken ones, cut at every few bytes as the fuzzer starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_root.h"
#include "warehouse/mail/mailtest.h"
#include "warehouse/mail/ywpxmals.h"

// The fuzz entry point is linked into this test and called directly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// Builds the smallest package parseMessage accepts: a version header and a boundary parameter,
// then the Schema, QDNCust and data parts in that order, each base64, closed by the final
// boundary.
std::string Package(const std::string& schema, const std::string& data) {
  const std::string B = VX_MAIL_BOUNDARY;
  auto part = [&](const std::string& name, const std::string& bytes) {
    return "\r\n--" + B + "\r\nContent-type: application/octet-stream; name=\"" + name +
           "\"\r\nContent-transfer-encoding: base64\r\n\r\n" + mailtest::EncodeBase64(bytes);
  };
  return "X-Vx-Exporter-Version: 100\r\nContent-Type: multipart/mixed; boundary=\"" + B + "\"\r\n\r\n--" + B +
         "\r\n\r\n" + part("Schema", schema) + part("QDNCust", "C") + part("T", data) + "\r\n--" + B + "--\r\n";
}

TEST(POP3Corpus, ParserSurvivesTheCorpus) {
  vxtest::TestRoot root;
  // Valid packages, plus schemas at the limits: a 65535-byte row, an offset near INT_MAX, a header
  // without column lines, and an empty or bare boundary.
  std::vector<std::string> seeds = {
      Package("T N 2 20 2\nA 16 452 0 0 0\nB 4 496 0 0 16\n", std::string(40, 'x')),
      Package("T N 1 4 9\nB 4 496 0 0 0\n", std::string(8, 'x')),
      Package("T N 1 65535 1\nB 65535 452 0 0 0\n", "x"),
      Package("T N 1 4 1\nB 4 496 0 0 2147483647\n", "xxxx"),
      Package("T N 1 4 1\n\n\n", "xxxx"),
      "boundary=\"\"name=\"Schema\"\r\n\r\n",
      "boundary=\"x\"name=\"Schema\"\r\n\r\nx",
  };
  std::vector<std::string> corpus;
  // Every seed is cut every 7 bytes, from empty to whole, so truncated headers and parts are run
  // too.
  for (const std::string& s : seeds)
    for (size_t cut = 0; cut <= s.size(); cut += 7) corpus.push_back(s.substr(0, cut));
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
