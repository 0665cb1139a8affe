// The portal files' fuzz target over a small corpus: the fixtures' kinds of input, cut at
// every few bytes, as the fuzzer starts from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"

// The portal files' fuzz target, called here directly on each input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// VX_FUZZ_ROOT makes the target build its files under this temporary folder rather than one of its
// own. The target sets up its root once per process, on its first call.
TEST(PortalFilesCorpus, ReadersAndRewritesSurviveTheCorpus) {
  vxtest::TempDir root;
  vxtest::ScopedEnv fuzzRoot("VX_FUZZ_ROOT", root.path().c_str());
  // Each seed has up to five parts separated by form feeds, in the target's order: page, parameter
  // file, .inf, runtime file, launch file. Quoted, empty and unbalanced fields exercise the
  // readers' edge cases.
  std::vector<std::string> seeds = {
      "<APPLET>\r\n<PARAM NAME = \"http.proxyHost\" VALUE = \"gate\">\r\n<PARAM NAME=CACHE_ARCHIVE VALUE=\"aaa.jar, "
      "bbb.jar\">\r\n<PARAM NAME=CACHE_VERSION VALUE=\"1, 2\">\r\n</APPLET>\r\n\fName|T|D|E\r\nx||y|z\r\n*c\r\n"
      "\faaa.jar 1.5\r\n\f* c\r\n!SET -sa=1\r\n-s\"b=x y\"\r\n!JAVA -Dq=1\r\n\f@set CLASSPATH=%CLASSPATH%;aaa.jar;"
      "b\r\njava -Dx=1 -dy Main 2> vpqerror.log\r\n",
      "PARAM NAME\"\"\"\"VALUE CACHE_ARCHIVE VALUE=\"\"\r\nCACHE_VERSION VALUE=\">,>\r\n</BODY>\fVersion\r\n \r\n"
      "\f.jar\f!\r\n!SET\r\n!SET -s\r\n-s=\f%java\r\n\\java -D -d= vpqerror\r\n@set CLASSPATH=;;;\r\n",
      "<PARAM NAME=\"a\" VALUE=\"&amp;&quot;&lt;&\">\r\nCACHE_ARCHIVE VALUE=\"x, ,y\r\n\f|||\r\n\fab.jar\f\"\f"
      "java ",
  };
  // Takes prefixes every 13 bytes, starting with the empty one. A 40-byte seed gives cuts 0, 13,
  // 26 and 39, so a seed's full text is kept only when its length is a multiple of 13.
  std::vector<std::string> corpus;
  for (const std::string& s : seeds)
    for (size_t cut = 0; cut <= s.size(); cut += 13) corpus.push_back(s.substr(0, cut));
  // The target returns 0 and aborts when one of its checks fails, so a failure shows up as a crash
  // rather than a mismatch.
  for (const std::string& input : corpus)
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size()), 0);
}

}  // namespace
