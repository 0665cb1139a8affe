// Code-page text, UCS-2 and packed characters as whole strings, against iconv's UCS-2.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "nls/testing/nls_iconv.h"
#include "nls/testing/nls_testing.h"

namespace {

using nlstest::Bytes;
using nlstest::Characters;
using nlstest::Iconv;
using nlstest::Join;
using nlstest::kPages;
using nlstest::LibraryTest;
using nlstest::SI;
using nlstest::SO;

// SetUp opens one locale for each entry of kPages, so loc[k] belongs to kPages[k], and TearDown
// releases all of them.
class Ucs2 : public LibraryTest {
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

// Joins little-endian byte pairs into units; an odd last byte is dropped.
std::u16string Units(const Bytes& le) {
  std::u16string u;
  for (size_t i = 0; i + 1 < le.size(); i += 2) u += char16_t(le[i] | (le[i + 1] << 8));
  return u;
}

// Every character of each code page, to UCS-2 and back, as iconv converts it; the shift-state
// members from both states.
TEST_F(Ucs2, EveryCharacterConvertsAsIconv) {
  // Runs over the first four pages of kPages.
  for (size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(kPages[k].iconv);
    TCLocale* l = loc[k];
    std::vector<Bytes> chars = Characters(kPages[k], l->codePage);
    Bytes units;
    // iconv's UCS-2LE conversion of the joined characters is the expected list of units.
    ASSERT_TRUE(Iconv("UCS-2LE", kPages[k].iconv, Join(chars, kPages[k].shift), units));
    const std::u16string expect = Units(units);
    for (int state = 0; state < (kPages[k].shift ? 2 : 1); ++state) {
      Bytes text = Join(chars, kPages[k].shift, state);
      // The destination has room past the expected count, so a short result comes from the
      // conversion and not from the buffer.
      std::u16string mine(expect.size() + 8, u'\0');
      const char* src = reinterpret_cast<const char*>(text.data());
      int n = kPages[k].shift ? TCStringToUnicodeEx(mine.data(), int(mine.size()), l, src, state, int(text.size()), 0)
                              : TCStringToUnicode(mine.data(), int(mine.size()), l, src, int(text.size()), 0);
      ASSERT_EQ(int(expect.size()), n);
      mine.resize(size_t(n));
      ASSERT_TRUE(expect == mine);
      // And back, terminated: the bytes of iconv's conversion of the units.
      Bytes back;
      ASSERT_TRUE(Iconv(kPages[k].iconv, "UCS-2LE", units, back));
      // From double-byte state the expected bytes start already shifted. A leading SO from iconv
      // is dropped, and otherwise an SI is put first to leave double-byte state.
      if (state == 1) {
        if (!back.empty() && back[0] == SO)
          back.erase(back.begin());
        else
          back.insert(back.begin(), SI);
      }
      // With a terminated source the conversion adds a terminator, so the expected bytes end in a
      // zero.
      back.push_back(0);
      std::vector<char> out(back.size() + 8);
      n = kPages[k].shift ? TCUnicodeToStringEx(l, out.data(), state, int(out.size()), expect.c_str(), -1, 0)
                          : TCUnicodeToString(l, out.data(), int(out.size()), expect.c_str(), -1, 0);
      ASSERT_EQ(int(back.size()), n);
      ASSERT_EQ(0, std::memcmp(back.data(), out.data(), back.size()));
    }
    // The packed forms round-trip with the packed conversions of the code page.
    Bytes text = Join(chars, kPages[k].shift);
    std::vector<uint32_t> wide(text.size() + 1);
    const char* src = reinterpret_cast<const char*>(text.data());
    // One packed value per character, so the count must equal the number of UCS-2 units.
    int nw = TCMbToWideEx(l, wide.data(), int(wide.size()), src, 0, int(text.size()), 0);
    ASSERT_EQ(int(expect.size()), nw);
    std::u16string viaWide(size_t(nw), u'\0');
    // The destination is exactly nw units and the source is counted, so no terminator is written.
    ASSERT_EQ(nw, TCStringToUnicodeW(viaWide.data(), nw, l, wide.data(), nw, 0));
    ASSERT_TRUE(expect == viaWide);
    // Units back to packed values give the code page's own form of each (iconv's choice
    // among duplicates), and packed values back to bytes give the text.
    Bytes canonical;
    // iconv's round trip picks the code page's own bytes where several map to one unit; read back
    // to packed values, these are what TCUnicodeToStringW must give.
    ASSERT_TRUE(Iconv(kPages[k].iconv, "UCS-2LE", units, canonical));
    std::vector<uint32_t> expectPacked(canonical.size() + 1);
    ASSERT_EQ(nw, TCMbToWideEx(l, expectPacked.data(), int(expectPacked.size()),
                               reinterpret_cast<const char*>(canonical.data()), 0, int(canonical.size()), 0));
    std::vector<uint32_t> packed(static_cast<size_t>(nw));
    ASSERT_EQ(nw, TCUnicodeToStringW(l, packed.data(), nw, expect.c_str(), nw, 0));
    ASSERT_TRUE(std::equal(packed.begin(), packed.end(), expectPacked.begin()));
    std::vector<char> bytes(text.size() + 8);
    // TCWideToMbEx starts in single-byte state and ends without a shift-in, so one is added when
    // the text ends with it.
    int nb = TCWideToMbEx(l, bytes.data(), 0, int(bytes.size()), wide.data(), nw, 0);
    if (kPages[k].shift && text.back() == SI) bytes[size_t(nb++)] = char(SI);  // no closing shift-in of its own
    ASSERT_EQ(int(text.size()), nb);
    ASSERT_EQ(0, std::memcmp(text.data(), bytes.data(), text.size()));
  }
}

// Each row runs its call with u filled with '#', then checks the count and that many leading
// units.
TEST_F(Ucs2, EdgeCases) {
  TCLocale *en = loc[0], *ja = loc[1], *eb = loc[2];
  char16_t u[16];
  char b[16];
  struct Row {
    const char* name;
    std::function<int()> call;
    std::u16string units;
  } rows[] = {
      {"destination 0", [&] { return TCStringToUnicode(u, 0, en, "abc", -1, 0); }, u""},
      {"terminate into 1", [&] { return TCStringToUnicode(u, 1, en, "abc", -1, 8); }, std::u16string(1, u'\0')},
      {"terminated source", [&] { return TCStringToUnicode(u, 8, en, "ab", -1, 0); }, std::u16string(u"ab\0", 3)},
      {"counted source", [&] { return TCStringToUnicode(u, 8, en, "ab", 2, 0); }, u"ab"},
      {"counted and terminated", [&] { return TCStringToUnicode(u, 8, en, "ab", 2, 8); }, std::u16string(u"ab\0", 3)},
      {"cut character", [&] { return TCStringToUnicode(u, 8, ja, "a\x93", 2, 0); }, u"a"},
      {"characters", [&] { return TCStringToUnicode(u, 8, ja, "\x93\xFA" "ab", 2, 0x4000); }, u"\u65E5a"},
      {"shift bytes", [&] { return TCStringToUnicodeEx(u, 8, eb, "\x0E\x42\xC1\x0F\xC1", 0, 5, 0); }, u"\uFF21A"},
      {"lone shift-out", [&] { return TCStringToUnicodeEx(u, 8, eb, "\xC1\x0E", 0, 2, 0); }, u"A"},
      {"from double-byte state", [&] { return TCStringToUnicodeEx(u, 8, eb, "\x42\xC1", 1, 2, 0); }, u"\uFF21"},
      {"not shift-sensitive", [&] { return TCStringToUnicodeEx(u, 8, ja, "ab", 1, 2, 0); }, u"ab"},
  };
  for (const Row& r : rows) {
    std::fill(std::begin(u), std::end(u), u'#');
    ASSERT_EQ(int(r.units.size()), r.call()) << r.name;
    EXPECT_EQ(r.units, std::u16string(u, r.units.size())) << r.name;
  }
  // An option outside 0, 8 and 0x4000 returns -1 and sets the locale's error.
  EXPECT_EQ(-1, TCStringToUnicode(u, 8, en, "a", -1, 0x10));
  EXPECT_EQ(2, TCGetError(en));
  const char16_t two[] = {0xFF21, 0xFF22, 0};
  // Terminated into 6 bytes, the second character gives way to the closing SI and the terminator:
  // SO, one character, SI, zero.
  EXPECT_EQ(5, TCUnicodeToStringEx(eb, b, 0, 6, two, -1, 8));
  EXPECT_EQ(std::string("\x0E\x42\xC1\x0F\0", 5), std::string(b, 5));
  EXPECT_EQ(1, TCUnicodeToStringEx(eb, b, 0, 4, two, 1, 8));  // only the terminator
  EXPECT_EQ(0, b[0]);
  // Counting characters, room is 5, so both characters fit, the SI costs nothing, and the
  // terminator makes the count 3.
  EXPECT_EQ(3, TCUnicodeToStringEx(eb, b, 0, 6, two, 2, 0x4008));  // characters: the shift-in is free
  EXPECT_EQ(std::string("\x0E\x42\xC1\x42\xC2\x0F\0", 7), std::string(b, 7));
  // The second kanji needs bytes 3 and 4, so only the first is written and, being counted, it is
  // not terminated.
  EXPECT_EQ(2, TCUnicodeToString(ja, b, 3, u"\u65E5\u672C", 2, 0));  // never half a character
  EXPECT_EQ(1, TCUnicodeToString(ja, b, 1, u"\u65E5\u672C", 2, 0x4000));
  const uint32_t five[] = {0x93FA, 'a', 'b', 'c', 'd', 0};
  // In character mode three values are converted: the kanji, "a" and "b".
  EXPECT_EQ(3, TCWideToMb(ja, b, 3, five, 5, 0x4000));
  // kTerminate is rejected by WideToMb.
  EXPECT_EQ(-1, TCWideToMb(ja, b, 8, five, 5, 8));
  EXPECT_EQ(2, TCGetError(ja));
  EXPECT_EQ(7, TCWideToMb(ja, b, 8, five, -1, 0));  // the terminator is converted too
  const uint32_t mixed[] = {0x4541, 0xC1, 0};
  // SO, the two-byte character, SI before the single byte, that byte, and the converted zero: 6
  // bytes.
  EXPECT_EQ(6, TCWideToMbEx(eb, b, 0, 8, mixed, -1, 0));
  EXPECT_EQ(std::string("\x0E\x45\x41\x0F\xC1\0", 6), std::string(b, 6));
  const uint32_t low[] = {0x41, 0x8140, 0};
  EXPECT_EQ(3, TCStringToUnicodeW(u, 8, ja, low, -1, 0));
  EXPECT_EQ(u'A', u[0]);
  EXPECT_EQ(0x3000, u[1]);  // through the packed-value tree
}

// The width look-ups agree with every pair of the generated MS932 tables.
TEST_F(Ucs2, WidthLookupsOverTheGeneratedTables) {
  const TCObject* cp = loc[1]->codePage;
  const uint8_t* h = TCCp(cp);
  const int count = TCGet16(h + tccp::PAIRS);
  // Each pair is 8 bytes, the half-width packed value followed by the full-width one.
  const uint8_t* pairs = h + TCGet16(h + tccp::OFF_PAIRS);
  // The width table holds 256 four-byte entries, one for each byte value.
  const uint8_t* single = h + TCGet16(h + tccp::OFF_WIDTH);
  ASSERT_GT(count, 50);
  for (int i = 0; i < count; ++i) {
    uint32_t half = TCGet32(pairs + 8 * i), full = TCGet32(pairs + 8 * i + 4);
    ASSERT_EQ(full, TCWidenPacked(cp, half)) << i;
    uint32_t narrow = TCNarrowPacked(cp, full);
    bool viaByte = false;
    for (int b = 0; b < 256; ++b)
      if (TCGet32(single + 4 * b) == full) {
        // When a byte's entry is the full-width value, narrowing returns that byte rather than the
        // pair's half-width value.
        ASSERT_EQ(uint32_t(b), narrow);  // the single-byte table is preferred
        viaByte = true;
        break;
      }
    if (!viaByte) {
      ASSERT_EQ(half, TCNarrowPacked(cp, full)) << i;
    }
  }
  // Values outside the tables widen or narrow to 0.
  EXPECT_EQ(0u, TCWidenPacked(cp, 0xFFFFFF));  // beyond the largest key
  EXPECT_EQ(0u, TCNarrowPacked(cp, 0x7FFFFFFF));
  EXPECT_EQ(0u, TCWidenPacked(loc[0]->codePage, 'A'));  // single-byte pages have no pairs
  EXPECT_EQ(0u, TCNarrowPacked(loc[0]->codePage, 0x8260));
}

}  // namespace
