// Spans, lengths and termination over the string forms.
#include <string>

#include "nls/testing/nls_testing.h"

namespace {

using nlstest::LibraryTest;

TEST_F(LibraryTest, UnitLengthsAndSpans) {
  EXPECT_EQ(0, TCStrlenU(nullptr, u""));
  EXPECT_EQ(3, TCStrlenU(nullptr, u"abc"));
  const uint32_t w[] = {0x8140, 0x41, 0};
  EXPECT_EQ(2, TCWcslen(nullptr, w));
  const uint32_t set[] = {0x41, 0};
  EXPECT_EQ(0, TCWcsspn(nullptr, w, -1, set, -1));
  EXPECT_EQ(1, TCWcscspn(nullptr, w, -1, set, -1));
  EXPECT_EQ(0, TCWcscspn(nullptr, w + 1, -1, set, -1));
  EXPECT_EQ(2, TCStrspnU(nullptr, u"aab", -1, u"a", -1));
  EXPECT_EQ(3, TCStrspnU(nullptr, u"a\0a", 3, u"a\0", 2));  // counted: zero units are characters
}

TEST_F(LibraryTest, SpansInSingleAndDoubleByteCodePages) {
  TCLocale* en = TCGetLocale("English", 0, nullptr);
  TCLocale* ja = TCGetLocale("Japanese", 0, nullptr);
  ASSERT_NE(nullptr, ja);
  // Two double-byte characters, then one whose trail byte is 'A' (0x8341), then 'A'.
  const std::string kanji = "\x93\xFA\x96\x7B";  // U+65E5 U+672C
  const std::string text = kanji + "\x83\x41" + "A";
  struct Row {
    TCLocale* loc;
    std::string text;
    int textLength;
    std::string set;
    int setLength, options, result;
  } rows[] = {
      {en, "abcabx", -1, "abc", -1, 0, 5},
      {en, "abc", -1, "", -1, 0, 0},  // empty set
      {en, "abc", -1, "cba", -1, 0, 3},
      {en, "abc", 2, "abc", -1, 0, 2},
      {ja, text, -1, kanji, -1, 0, 4},
      {ja, text, -1, kanji, -1, 0x4000, 2},           // characters, not bytes
      {ja, text, -1, kanji + "A", -1, 0, 4},          // 'A' does not match the trail byte of 0x8341
      {ja, "\x83\x41", -1, "A\x83", -1, 0, 0},        // nor the lead byte
      {ja, kanji, 3, kanji, -1, 0, 2},                // counted text cut in a character
      {ja, kanji, 1, kanji, -1, 0x4000, 1},           // one character counted
      {ja, "A" + kanji, -1, "A" + kanji, 2, 0, 1},    // counted set: its cut character is not the kanji
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.text + " / " + r.set);
    EXPECT_EQ(r.result, TCStrspn(r.loc, r.text.c_str(), r.textLength, r.set.c_str(), r.setLength, r.options));
    EXPECT_EQ(0, TCGetError(r.loc));
  }
  TCReleaseLocale(en, 0);
  TCReleaseLocale(ja, 0);
}

TEST_F(LibraryTest, ShiftStateSpansAndTermination) {
  TCLocale* eb = TCGetLocale("Japanese.IBM930", 0, nullptr);
  ASSERT_NE(nullptr, eb);
  TCObject* cp = eb->codePage;
  const char so = char(TCCpSO(cp)), si = char(TCCpSI(cp));
  uint8_t k1[4], k2[4], a[4];
  TCUcs2ToMbchar(cp, 0x65E5, k1);
  TCUcs2ToMbchar(cp, 0x672C, k2);
  TCUcs2ToMbchar(cp, u'A', a);
  const std::string d1(reinterpret_cast<char*>(k1), 2), d2(reinterpret_cast<char*>(k2), 2), sa(1, char(a[0]));
  const std::string text = so + d1 + d2 + si + sa;
  const std::string set = so + d1 + d2 + si;
  // From state 0 the shift-out is passed and counted; both double-byte characters match.
  EXPECT_EQ(6, TCStrspnEx(eb, text.c_str(), 0, -1, set.c_str(), 0, -1, 0));
  EXPECT_EQ(2, TCStrspnEx(eb, text.c_str(), 0, -1, set.c_str(), 0, -1, 0x4000));
  // With 'A' in the set, the whole text.
  const std::string set2 = set + sa;
  EXPECT_EQ(int(text.size()), TCStrspnEx(eb, text.c_str(), 0, -1, set2.c_str(), 0, -1, 0));
  // A single byte that equals a double-byte character's first byte is no match; the
  // leading shift-out still belongs to the prefix.
  const std::string lone(1, d1[0]);
  EXPECT_EQ(1, TCStrspnEx(eb, text.c_str(), 0, -1, lone.c_str(), 0, -1, 0));
  // Texts already shifted out.
  EXPECT_EQ(2, TCStrspnEx(eb, (d1 + d2).c_str(), 1, 4, d1.c_str(), 1, 2, 0));

  struct Row {
    TCLocale* loc;
    int state, options, result;
    std::string bytes;
  };
  TCLocale* en = TCGetLocale("English", 0, nullptr);
  const Row rows[] = {
      {eb, 1, 8, 2, {si, '\0'}}, {eb, 1, 0, 1, {si}}, {eb, 0, 8, 1, {'\0'}}, {eb, 0, 0, 0, ""},
      {en, 1, 8, 1, {'\0'}},     {en, 1, 0, 0, ""},
  };
  for (auto& r : rows) {
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(r.result, TCTerminateStringEx(r.loc, out, r.state, r.options));
    EXPECT_EQ(r.bytes, std::string(out, size_t(r.result)));
  }
  char out[4];
  EXPECT_EQ(-1, TCTerminateStringEx(eb, out, 0, 4));
  EXPECT_EQ(TCE_BADARG, TCGetError(eb));
  TCReleaseLocale(eb, 0);
  TCReleaseLocale(en, 0);
}

}  // namespace
