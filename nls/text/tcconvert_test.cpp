// String and buffer conversion between MS1252, MS932, the EBCDIC double-byte code page and
// UTF-8, against iconv over every character of the source code page.
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

#include "nls/testing/nls_iconv.h"
#include "nls/testing/nls_testing.h"

namespace {

using nlstest::LibraryTest;
using nlstest::Bytes;
using nlstest::Characters;
using nlstest::Iconv;
using nlstest::Join;
using nlstest::kPages;
using nlstest::SI;
using nlstest::SO;

class Conversion : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    for (const auto& p : kPages) {
      loc.push_back(TCGetLocale(p.locale, 0, nullptr));
      ASSERT_NE(nullptr, loc.back()) << p.locale;
    }
  }
  void TearDown() override {
    for (TCLocale* l : loc) TCReleaseLocale(l, 0);
    LibraryTest::TearDown();
  }
  std::vector<TCLocale*> loc;
};

// Each pair of code pages: the whole source page that the target can hold converts as iconv
// converts it, the shift-state page from both states on either side.
TEST_F(Conversion, EveryPairOfCodePagesConvertsAsIconv) {
  for (size_t s = 0; s < 4; ++s) {
    std::vector<Bytes> all = Characters(kPages[s], loc[s]->codePage);
    ASSERT_GT(all.size(), 200u);
    for (size_t t = 0; t < 4; ++t) {
      SCOPED_TRACE(std::string(kPages[s].iconv) + " to " + kPages[t].iconv);
      const bool ex = kPages[s].shift || kPages[t].shift;
      std::vector<Bytes> chars;
      Bytes out;
      for (const Bytes& c : all)
        if (Iconv(kPages[t].iconv, kPages[s].iconv, Join({c}, kPages[s].shift), out)) chars.push_back(c);
      ASSERT_GT(chars.size(), 100u);
      for (int inState = 0; inState < (kPages[s].shift ? 2 : 1); ++inState)
        for (int outState = 0; outState < (kPages[t].shift ? 2 : 1); ++outState) {
          SCOPED_TRACE("states " + std::to_string(inState) + " " + std::to_string(outState));
          Bytes expect;
          ASSERT_TRUE(Iconv(kPages[t].iconv, kPages[s].iconv, Join(chars, kPages[s].shift), expect));
          if (outState == 1) {  // the output starts in double-byte mode
            if (!expect.empty() && expect[0] == SO)
              expect.erase(expect.begin());
            else
              expect.insert(expect.begin(), SI);
          }
          expect.push_back(0);
          Bytes in = Join(chars, kPages[s].shift, inState);
          in.push_back(0);
          std::vector<char> mine(expect.size() + 16);
          const char* input = reinterpret_cast<const char*>(in.data());
          int n = ex ? TCConvertStringEx(loc[t], mine.data(), outState, int(mine.size()), loc[s], input, inState, -1, 0)
                     : TCConvertString(loc[t], mine.data(), int(mine.size()), loc[s], input, -1, 0);
          ASSERT_EQ(int(expect.size()), n);
          ASSERT_EQ(0, std::memcmp(expect.data(), mine.data(), expect.size()));
          EXPECT_EQ(0, TCGetError(loc[t]));
        }
    }
  }
}

TEST_F(Conversion, StringConversionEdgeCases) {
  TCLocale *en = loc[0], *ja = loc[1], *eb = loc[2];
  char out[16];
  EXPECT_EQ(4, TCConvertString(en, out, 4, en, "abc", -1, 0));
  EXPECT_STREQ("abc", out);
  std::memset(out, 'Z', sizeof out);
  EXPECT_EQ(3, TCConvertString(en, out, 3, en, "abc", -1, 0));
  EXPECT_EQ('Z', out[3]);
  EXPECT_EQ(1, TCConvertString(en, out, 1, en, "abc", -1, 8));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(1, TCConvertString(ja, out, 8, ja, "a\x93\xFA", 2, 0));  // the cut character is dropped
  EXPECT_EQ(2, TCConvertString(ja, out, 2, ja, "abc", -1, 0x4000));
  EXPECT_EQ(-1, TCConvertString(ja, out, 8, ja, "abc", -1, 0x10));
  EXPECT_EQ(2, TCGetError(ja));
  EXPECT_EQ(0, TCConvertString(ja, out, 8, ja, "abc", -1, 0x4010));
  // Into the shift-state page, starting in double-byte mode: shift-in first; closed with shift-in.
  EXPECT_EQ(3, TCConvertStringEx(eb, out, 1, 8, ja, "A", 0, -1, 0));
  EXPECT_EQ(std::string("\x0F\xC1\0", 3), std::string(out, 3));
  EXPECT_EQ(5, TCConvertStringEx(eb, out, 0, 8, ja, "\x93\xFA", 0, -1, 8));
  EXPECT_EQ(SO, uint8_t(out[0]));
  EXPECT_EQ(std::string("\x0F\0", 2), std::string(out + 3, 2));
  // No room for the character, shift-in and NUL: the character goes, its shift-out too.
  EXPECT_EQ(1, TCConvertStringEx(eb, out, 0, 4, ja, "\x93\xFA", 0, -1, 8));
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(2, TCConvertStringEx(eb, out, 1, 4, ja, "", 0, 0, 8));  // shift-in and NUL
  EXPECT_EQ(0, TCConvertStringEx(eb, out, 1, 1, ja, "", 0, 0, 8));
  // Packed values.
  uint32_t w[8];
  EXPECT_EQ(3, TCMbToWide(en, w, 8, "ab", -1, 0));
  EXPECT_EQ(0x61u, w[0]);
  EXPECT_EQ(0u, w[2]);
  EXPECT_EQ(2, TCMbToWide(ja, w, 8, "\x93\xFA" "a", 2, 0x4000));
  EXPECT_EQ(0x93FAu, w[0]);
  const char shifted[] = {0x0E, char(0x45), char(0x41), 0x0F, char(0xC1), 0x0E, 0};
  // The trailing shift-out gives nothing and makes the terminator a cut double-byte character.
  EXPECT_EQ(2, TCMbToWideEx(eb, w, 8, shifted, 0, -1, 0));
  EXPECT_EQ(0x4541u, w[0]);
  EXPECT_EQ(0xC1u, w[1]);
  const uint32_t wide[] = {0x93FA, 'a', 0};
  uint32_t back[8];
  EXPECT_EQ(3, TCConvertStringW(loc[3], back, 8, ja, wide, -1, 0));
  EXPECT_EQ(0xE697A5u, back[0]);  // U+65E5 in UTF-8
  EXPECT_EQ(0u, back[2]);
}

// Conversion in pieces: random input and output sizes, one byte included, give exactly the
// bytes of one whole conversion.
TEST_F(Conversion, BufferConversionInPiecesEqualsOneCall) {
  std::mt19937 rng(11);
  struct Pair {
    size_t s, t;
  } pairs[] = {{1, 3}, {2, 1}, {1, 2}, {3, 2}, {0, 2}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::string(kPages[p.s].iconv) + " to " + kPages[p.t].iconv);
    std::vector<Bytes> all = Characters(kPages[p.s], loc[p.s]->codePage), chars;
    for (int i = 0; i < 3000; ++i) chars.push_back(all[rng() % all.size()]);
    Bytes in = Join(chars, kPages[p.s].shift, 0, false);
    // The whole text at once.
    TCConversion* one = TCOpenConversion(loc[p.t], loc[p.s]);
    Bytes whole(in.size() * 4 + 8);
    char* o = reinterpret_cast<char*>(whole.data());
    uint32_t oLeft = uint32_t(whole.size());
    const char* i = reinterpret_cast<const char*>(in.data());
    uint32_t iLeft = uint32_t(in.size());
    ASSERT_EQ(0, TCConvertBuffer(one, &o, &oLeft, &i, &iLeft));
    whole.resize(whole.size() - oLeft);
    EXPECT_EQ(0, TCCloseConversion(one));
    for (int round = 0; round < 4; ++round) {
      TCConversion* h = TCOpenConversion(loc[p.t], loc[p.s]);
      Bytes got;
      size_t at = 0;
      int rc = 0;
      while (at < in.size() || rc == 52) {
        uint32_t inSize = round == 0 ? 1 : uint32_t(1 + rng() % 9);
        if (at + inSize > in.size()) inSize = uint32_t(in.size() - at);
        uint32_t outSize = round == 1 ? 1 : uint32_t(rng() % 12);
        char buf[16];
        char* op = buf;
        uint32_t ol = outSize;
        const char* ip = reinterpret_cast<const char*>(in.data() + at);
        uint32_t il = inSize;
        rc = TCConvertBuffer(h, &op, &ol, &ip, &il);
        ASSERT_TRUE(rc == 0 || rc == 52 || rc == 53) << rc;
        ASSERT_EQ(outSize - ol, uint32_t(op - buf));
        got.insert(got.end(), buf, op);
        at += inSize - il;
      }
      EXPECT_TRUE(got == whole) << "round " << round;
      EXPECT_EQ(0, TCCloseConversion(h));
    }
  }
}

TEST_F(Conversion, BufferConversionEdgeCases) {
  TCLocale *ja = loc[1], *eb = loc[2], *u8 = loc[3];
  TCConversion* h = TCOpenConversion(u8, ja);
  char out[8];
  char* o = out;
  uint32_t ol = 8;
  const char* in = "\x93";
  uint32_t il = 1;
  EXPECT_EQ(53, TCConvertBuffer(h, &o, &ol, &in, &il));  // the lead byte is held
  EXPECT_EQ(0u, il);
  in = "\xFA";
  il = 1;
  ol = 1;
  o = out;
  EXPECT_EQ(52, TCConvertBuffer(h, &o, &ol, &in, &il));  // one of three UTF-8 bytes delivered
  EXPECT_EQ(uint8_t(0xE6), uint8_t(out[0]));
  EXPECT_EQ(2, h->pendingCount);
  ol = 0;
  o = out;
  EXPECT_EQ(52, TCConvertBuffer(h, &o, &ol, &in, &il));
  struct {
    int rc;
    uint8_t byte;
  } steps[] = {{52, 0x97}, {0, 0xA5}};  // the pending bytes, one per call, in order
  for (auto& step : steps) {
    ol = 1;
    o = out;
    EXPECT_EQ(step.rc, TCConvertBuffer(h, &o, &ol, &in, &il));
    EXPECT_EQ(step.byte, uint8_t(out[0]));
  }
  EXPECT_EQ(0, h->pendingCount);
  il = 0;
  ol = 8;
  EXPECT_EQ(0, TCConvertBuffer(h, &o, &ol, &in, &il));
  EXPECT_EQ(0, TCCloseConversion(h));

  // Into the shift-state page: byte, shift-out, two bytes, shift-in, byte; never a leading shift-in.
  h = TCOpenConversion(eb, ja);
  in = "a\x93\xFA" "b";
  il = 4;
  o = out;
  ol = 8;
  EXPECT_EQ(0, TCConvertBuffer(h, &o, &ol, &in, &il));
  ASSERT_EQ(6, o - out);
  EXPECT_EQ(SO, uint8_t(out[1]));
  EXPECT_EQ(SI, uint8_t(out[4]));
  // A shift byte and a double-byte character with one byte of room: the shift-out goes out.
  in = "\x93\xFA";
  il = 2;
  o = out;
  ol = 1;
  EXPECT_EQ(52, TCConvertBuffer(h, &o, &ol, &in, &il));
  EXPECT_EQ(SO, uint8_t(out[0]));
  EXPECT_EQ(2, h->pendingCount);
  EXPECT_EQ(0, TCCloseConversion(h));
  // A shift byte alone only changes the input state.
  h = TCOpenConversion(ja, eb);
  in = "\x0E";
  il = 1;
  o = out;
  ol = 8;
  EXPECT_EQ(0, TCConvertBuffer(h, &o, &ol, &in, &il));
  EXPECT_EQ(1, h->inputState);
  EXPECT_EQ(8u, ol);
  EXPECT_EQ(0, TCCloseConversion(h));
  EXPECT_EQ(1, TCConversionRatio(ja, ja));
  EXPECT_EQ(3, TCConversionRatio(eb, ja));
}

}  // namespace
