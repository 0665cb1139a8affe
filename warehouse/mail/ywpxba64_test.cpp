/*
 * Tests VXBase64 through two helpers that check its status and, when decoding, the trailing zero
 * byte. Parameterised encode cases check total length, 76-character lines, the final line end and
 * the padding, then decode the result back. Decode cases check the bytes, the reported length and
 * the warnings printed to stdout, and a random sweep round-trips many lengths.
 */
#include "warehouse/mail/ywpxba64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& data, const char* lineEnd = "\n") {
  VXBase64 b;
  char* out = nullptr;
  long n = -1;
  EXPECT_EQ(b.encode(reinterpret_cast<const unsigned char*>(data.data()), static_cast<long>(data.size()), &out, &n,
                     lineEnd),
            0);
  // The encoded text has no terminator, so the string takes the exact returned length.
  std::string s(out ? out : "", static_cast<size_t>(n));
  VXFree(out);
  return s;
}

// The decoded bytes and the reported length (bytes + 1 for the terminator).
std::pair<std::string, long> Decode(const std::string& text) {
  VXBase64 b;
  unsigned char* out = nullptr;
  long n = -1;
  EXPECT_EQ(b.decode(text.data(), static_cast<long>(text.size()), &out, &n), 0);
  // The reported length includes the zero byte, so out[n - 1] is that terminator.
  EXPECT_EQ(out[n - 1], 0) << "terminated";
  std::string s(reinterpret_cast<char*>(out), static_cast<size_t>(n - 1));
  VXFree(out);
  return {s, n};
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t e = text.find(end, at);
    if (e == std::string::npos) {
      // A last piece without a line end is marked, so a missing final line end fails the line-size
      // and tail checks.
      lines.push_back(text.substr(at) + "<unterminated>");
      break;
    }
    lines.push_back(text.substr(at, e - at));
    at = e + end.size();
  }
  return lines;
}

// One encode case: the input size, line end, expected total length, line count, and the characters
// the last line must end with.
struct EncodeCase {
  const char* name;
  size_t bytes;
  const char* lineEnd;
  long length;       // whole result
  size_t lines;
  const char* tail;  // end of the last line
};

class EncodeLengths : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeLengths, LinesOf76AndPadding) {
  const EncodeCase& c = GetParam();
  std::string data(c.bytes, '\0');
  // A varying byte pattern, so successive groups encode differently.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
  std::string text = Encode(data, c.lineEnd);
  EXPECT_EQ(static_cast<long>(text.size()), c.length);
  std::vector<std::string> lines = Lines(text, c.lineEnd);
  ASSERT_EQ(lines.size(), c.lines);
  for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u) << "line " << i;
  if (!lines.empty()) {
    EXPECT_LE(lines.back().size(), 76u);
    EXPECT_TRUE(lines.back().ends_with(c.tail)) << lines.back();
  }
  auto [back, n] = Decode(text);
  EXPECT_EQ(back, data);
  EXPECT_EQ(n, static_cast<long>(c.bytes) + 1);
}

// Example: 1000 bytes make 334 groups, or 1336 characters over 18 lines, each ending in CR LF.
// 1000 leaves one byte over, hence "==". 57 bytes fill exactly one 76-character line plus "\n".
INSTANTIATE_TEST_SUITE_P(
    Base64, EncodeLengths,
    testing::Values(EncodeCase{"Nothing", 0, "\n", 0, 0, ""}, EncodeCase{"OneByte", 1, "\n", 5, 1, "=="},
                    EncodeCase{"TwoBytes", 2, "\n", 5, 1, "="}, EncodeCase{"ThreeBytes", 3, "\n", 5, 1, ""},
                    EncodeCase{"OneFullLine", 57, "\n", 77, 1, ""},
                    EncodeCase{"FullLineAndOneByte", 58, "\n", 82, 2, "=="},
                    EncodeCase{"TwoFullLines", 114, "\n", 154, 2, ""},
                    EncodeCase{"CrLfLines", 58, "\r\n", 84, 2, "=="},
                    EncodeCase{"ManyLinesCrLf", 1000, "\r\n", 1336 + 18 * 2, 18, "=="}),
    [](const testing::TestParamInfo<EncodeCase>& i) { return i.param.name; });

struct DecodeCase {
  const char* name;
  const char* text;
  const char* bytes;
  long length;
  const char* console;
};

class DecodeTexts : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTexts, BytesLengthAndWarnings) {
  const DecodeCase& c = GetParam();
  // The decoder reports cut-off quartets and misplaced padding with printf, so stdout is captured.
  testing::internal::CaptureStdout();
  auto [bytes, n] = Decode(c.text);
  std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(bytes, c.bytes);
  EXPECT_EQ(n, c.length);
  EXPECT_EQ(console, c.console);
}

INSTANTIATE_TEST_SUITE_P(
    Base64, DecodeTexts,
    testing::Values(DecodeCase{"FullQuartet", "QUJD", "ABC", 4, ""}, DecodeCase{"OnePad", "QUI=", "AB", 3, ""},
                    DecodeCase{"TwoPads", "QQ==", "A", 2, ""},
                    DecodeCase{"LineEndsAndBlanksSkipped", "QU\r\nJ D\nRE\r\nVG", "ABCDEF", 7, ""},
                    DecodeCase{"ThreeLeft", "QUJDQUI", "ABCAB", 6, "Premature end of base64 data\n"},
                    DecodeCase{"TwoLeft", "QUJDQQ", "ABCA", 5, "Premature end of base64 data\n"},
                    DecodeCase{"OneLeft", "QUJDQ", "ABC", 4, "Premature end of base64 data\n"},
                    DecodeCase{"PaddingFirst", "=QUJ", "", 1, "Premature padding of base64 data\n"},
                    DecodeCase{"PaddingSecond", "QUJDQ=JD", "ABC", 4, "Premature padding of base64 data\n"},
                    DecodeCase{"Empty", "", "", 1, ""}),
    [](const testing::TestParamInfo<DecodeCase>& i) { return i.param.name; });

TEST(Base64, BinaryRoundTripsAtEveryTailLength) {
  std::mt19937 rng(7);
  // Steps of 1 up to 16 and longer steps after that, so lengths 0 to 15 are all tried and
  // remainders 0, 1 and 2 of division by 3 recur at larger sizes.
  for (size_t n = 0; n < 400; n += 1 + n / 16) {
    std::string data(n, '\0');
    for (char& ch : data) ch = static_cast<char>(rng());
    auto [back, length] = Decode(Encode(data, "\r\n"));
    EXPECT_EQ(back, data) << n;
    EXPECT_EQ(length, static_cast<long>(n) + 1);
  }
}

}  // namespace
