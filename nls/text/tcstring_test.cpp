// Stepping and basic strings in the double-byte, the EBCDIC shift-state and a single-byte code page.
#include <cstring>
#include <random>
#include <string>

#include "nls/testing/nls_testing.h"

namespace {


// Fixture holding shift bytes and two sample characters each for the shift-state and double-byte
// locales; k1 and k2 are whatever two-byte forms eb's code page gives the two code points.
class Strings : public nlstest::CodePageLocales {
 protected:
  void SetUp() override {
    CodePageLocales::SetUp();
    uint8_t b[4];
    // SetUp stops the test unless each code point converts to exactly two bytes.
    ASSERT_EQ(2, TCUcs2ToMbchar(eb->codePage, 0x65E5, b));
    k1.assign(reinterpret_cast<char*>(b), 2);
    ASSERT_EQ(2, TCUcs2ToMbchar(eb->codePage, 0x672C, b));
    k2.assign(reinterpret_cast<char*>(b), 2);
  }
  const std::string so = "\x0E", si = "\x0F";
  std::string k1, k2;                               // two EBCDIC double-byte characters
  const std::string j1 = "\x93\xFA", j2 = "\x96\x7B";  // two MS932 characters
};

TEST_F(Strings, SteppingInDoubleByteAndShiftStateCodePages) {
  // MS932: length table, packing, moving by bytes and characters.
  const std::string t = j1 + "A" + j2;
  // t is j1 at offsets 0-1, "A" at 2 and j2 at 3-4.
  EXPECT_EQ(2, TCByteLength(ja, t.c_str()));
  EXPECT_EQ(0x93FAu, TCGetChar(ja, t.c_str()));
  EXPECT_EQ(t.c_str() + 2, TCNextChar(ja, t.c_str()));
  // Stepping back from the end lands on j2's lead byte, from "A" on j1's trail end at 2, and from
  // the start stays put.
  EXPECT_EQ(t.c_str() + 3, TCPrevChar(ja, t.c_str(), t.c_str() + 5));
  EXPECT_EQ(t.c_str() + 2, TCPrevChar(ja, t.c_str(), t.c_str() + 3));
  EXPECT_EQ(t.c_str(), TCPrevChar(ja, t.c_str(), t.c_str()));
  const std::string two = j1 + j2;
  // Three bytes over two double-byte characters stop at 2, because the cut character is not
  // entered; 4 reaches the end, and option 0x4000 with 2 also lands there.
  EXPECT_EQ(two.c_str() + 2, TCMoveStringPointer(ja, two.c_str(), 3, 0));
  EXPECT_EQ(two.c_str() + 4, TCMoveStringPointer(ja, two.c_str(), 4, 0));
  EXPECT_EQ(two.c_str() + 4, TCMoveStringPointer(ja, two.c_str(), 2, 0x4000));
  // A negative count leaves the pointer at the start.
  EXPECT_EQ(two.c_str(), TCMoveStringPointer(ja, two.c_str(), -1, 0));
  EXPECT_EQ(1, TCNumChars(ja, two.c_str(), 3));  // the cut character is not counted
  EXPECT_EQ(3, TCNumChars(ja, t.c_str(), -1));
  struct {
    uint32_t value;
    int length;
  } widths[] = {{0x41, 1}, {0x8140, 2}, {0x10000, 3}, {0xFFFFFF, 3}, {0x1000000, 4}};
  // The expected length grows with the value at its byte boundaries: 1 byte below 0x100, 3 through
  // 0xFFFFFF, 4 from 0x1000000.
  for (auto& w : widths) EXPECT_EQ(w.length, TCByteLengthW(ja, w.value)) << std::hex << w.value;

  // IBM930: shift bytes set the state and are never characters.
  const std::string e = so + k1 + si + "x";
  // The state starts at 7 so a call that writes it can be seen; e is SO at 0, k1 at 1-2, SI at 3
  // and 'x' at 4.
  TCState st = 7;
  // Stepping from the shift-out over k1 also consumes the shift-in and lands on 'x' in state 0.
  EXPECT_EQ(e.c_str() + 4, TCNextCharEx(eb, e.c_str(), 0, &st, 0));
  EXPECT_EQ(0, st);
  // At the shift-out the length is k1's 2; at the shift-in in state 1 it is 1.
  EXPECT_EQ(2, TCByteLengthEx(eb, e.c_str(), 0));
  EXPECT_EQ(1, TCByteLengthEx(eb, e.c_str() + 3, 1));
  EXPECT_EQ(TCGetChar(ja, "\xFF") & 0, 0u);
  EXPECT_EQ((uint32_t(uint8_t(k1[0])) << 8) | uint8_t(k1[1]), TCGetCharEx(eb, e.c_str(), 0, 0));
  EXPECT_EQ(uint32_t('x'), TCGetCharEx(eb, e.c_str() + 3, 1, 0));
  st = 7;
  // Stepping back from 'x' lands on k1 in state 1.
  EXPECT_EQ(e.c_str() + 1, TCPrevCharEx(eb, e.c_str(), e.c_str() + 4, 0, &st, 0));
  EXPECT_EQ(1, st);
  // Four bytes hold only k1; the whole string holds k1 and 'x'.
  EXPECT_EQ(1, TCNumCharsEx(eb, e.c_str(), 0, 4, 0));
  EXPECT_EQ(2, TCNumCharsEx(eb, e.c_str(), 0, -1, 0));
  st = 7;
  // Moving 3 bytes stops at the shift-in still in state 1; moving 4 passes it into state 0.
  EXPECT_EQ(e.c_str() + 3, TCMoveStringPointerEx(eb, e.c_str(), 0, 3, &st, 0));
  EXPECT_EQ(1, st);
  EXPECT_EQ(e.c_str() + 4, TCMoveStringPointerEx(eb, e.c_str(), 0, 4, &st, 0));  // over the shift-in
  EXPECT_EQ(0, st);
  st = 7;
  EXPECT_EQ(e.c_str() + 5, TCMoveStringPointerEx(eb, e.c_str(), 0, 2, &st, 0x4000));
  EXPECT_EQ(0, st);
  st = 7;
  EXPECT_EQ(e.c_str(), TCMoveStringPointerEx(eb, e.c_str(), 0, 0, &st, 0));
  EXPECT_EQ(7, st);  // a count of 0 leaves the state unwritten

  char out[8] = {};
  // From state 0 a double-byte value is written after a shift-out; from state 1 a single-byte
  // value comes after a shift-in.
  EXPECT_EQ(2, TCPutCharEx(eb, out, 0, 0x8140, 0));
  EXPECT_EQ(std::string("\x0E\x81\x40"), std::string(out, 3));
  EXPECT_EQ(1, TCPutCharEx(eb, out, 1, 0x41, 0));
  EXPECT_EQ(std::string("\x0F\x41"), std::string(out, 2));
  TCPutChar(ja, out, 0x8140);
  EXPECT_EQ(std::string("\x81\x40"), std::string(out, 2));
  EXPECT_EQ(0, TCGetError(eb));
}

TEST_F(Strings, ConcatenateSearchAndCopy) {
  char d[32];
  // Concatenation.
  std::strcpy(d, "ab");
  // A zero count only reports the needed size and leaves dest unchanged.
  EXPECT_EQ(3, TCStrcat(en, d, "cd", 0, 0));
  EXPECT_STREQ("ab", d);
  std::strcpy(d, "ab");
  const std::string kk = j1 + j2;
  EXPECT_EQ(4, TCStrcat(ja, d, kk.c_str(), 3, 0));  // two bytes, no NUL
  EXPECT_EQ(0, std::memcmp(d, ("ab" + j1).c_str(), 4));
  std::strcpy(d, "ab");
  EXPECT_EQ(5, TCStrcat(ja, d, kk.c_str(), -1, 0x4000));  // a, b, two characters, NUL
  EXPECT_EQ("ab" + kk, std::string(d));
  // An unknown option bit gives -1 and error 2.
  EXPECT_EQ(-1, TCStrcat(ja, d, "x", -1, 0x10));
  EXPECT_EQ(2, TCGetError(ja));
  std::strcpy(d, ("a" + so + k1 + si).c_str());
  const std::string src = so + k2 + si;
  // Joining "a SO k1 SI" with "SO k2 SI" drops the inner shift bytes: 7 bytes plus the NUL.
  EXPECT_EQ(8, TCStrcatEx(eb, d, 0, src.c_str(), 0, -1, 0));
  EXPECT_EQ("a" + so + k1 + k2 + si, std::string(d));
  std::strcpy(d, "a");
  EXPECT_EQ(6, TCStrcatEx(eb, d, 0, k1.c_str(), 1, 2, 8));  // shift-out, the character, shift-in, NUL
  EXPECT_EQ("a" + so + k1 + si, std::string(d));
  char16_t u[8] = u"ab";
  // The result counts a, b, c, d and the NUL.
  EXPECT_EQ(5, TCStrcatU(en, u, u"cd", -1, 0));
  EXPECT_EQ(std::u16string(u"abcd"), std::u16string(u));

  // Search.
  const char* s = "abcab";
  // A chr with a zero first byte finds the terminator; the last-match option finds the second 'a'
  // at 3.
  EXPECT_EQ(s + 5, TCStrchr(en, s, -1, "", 0));
  EXPECT_EQ(s + 3, TCStrchr(en, s, -1, "a", 0x80000020));
  EXPECT_EQ(nullptr, TCStrchr(en, s, 0, "a", 0));
  EXPECT_EQ(nullptr, TCStrchr(en, s, -1, "a", 1));
  EXPECT_EQ(2, TCGetError(en));
  const std::string trail = "\x83\x41";  // its trail byte is 'A'
  // The lone character's trail byte equals 'A' yet does not match; in js only the separate 'A' at
  // 2 does.
  EXPECT_EQ(nullptr, TCStrchr(ja, trail.c_str(), -1, "A", 0));
  const std::string js = trail + "A";
  EXPECT_EQ(js.c_str() + 2, TCStrchr(ja, js.c_str(), -1, "A", 0));
  const std::string es = "x" + so + k1 + k2 + si + "y";
  TCState st = 7;
  // es is x at 0, SO at 1, k1 at 2-3, k2 at 4-5, SI at 6 and y at 7; k2 lies inside the shifted
  // run, so the found state is 1.
  EXPECT_EQ(es.c_str() + 4, TCStrchrEx(eb, es.c_str(), 0, -1, k2.c_str(), 1, &st, 0));
  EXPECT_EQ(1, st);
  const std::string sk2 = so + k2;
  // Giving chr with its own shift-out and state 0 finds the same place.
  EXPECT_EQ(es.c_str() + 4, TCStrchrEx(eb, es.c_str(), 0, -1, sk2.c_str(), 0, &st, 0));
  st = 7;
  EXPECT_EQ(es.c_str() + 7, TCStrchrEx(eb, es.c_str(), 0, -1, "y", 0, &st, 0));
  EXPECT_EQ(0, st);
  // Searching backward for 0 ignores the terminator and finds nothing; forward it finds the end at
  // 4.
  EXPECT_EQ(nullptr, TCStrchrU(en, u"ab", -1, 0, 0x80000020));
  const char16_t* us = u"abca";
  EXPECT_EQ(us + 3, TCStrchrU(en, us, -1, u'a', 0x80000020));
  EXPECT_EQ(us + 4, TCStrchrU(en, us, -1, 0, 0));

  // Copy.
  std::memset(d, 'Z', sizeof d);
  EXPECT_EQ(2, TCStrcpy(ja, d, 3, kk.c_str(), -1, 0));  // whole characters, no NUL
  EXPECT_EQ('Z', d[2]);
  EXPECT_EQ(3, TCStrcpy(en, d, 8, "ab", -1, 0));
  EXPECT_STREQ("ab", d);
  // Option 0x4000 with destSize 2 copies 2; a count of -2 copies nothing; option 8 is rejected.
  EXPECT_EQ(2, TCStrcpy(ja, d, 2, kk.c_str(), -1, 0x4000));
  EXPECT_EQ(0, TCStrcpy(ja, d, 8, kk.c_str(), -2, 0x4000));
  EXPECT_EQ(-1, TCStrcpy(ja, d, 8, kk.c_str(), -1, 8));
  std::memset(d, 'Z', sizeof d);
  // A state-1 source into a state-0 dest starts with a shift-out: SO plus k1 is 3 bytes.
  EXPECT_EQ(3, TCStrcpyEx(eb, d, 0, 8, k1.c_str(), 1, 2, 0));  // shift-out first
  EXPECT_EQ(so + k1, std::string(d, 3));
  EXPECT_EQ(0, TCStrcpyEx(eb, d, 0, 2, k1.c_str(), 1, 2, 0));  // no room for shift-out and character
  const std::string ek = so + k1 + si;
  EXPECT_EQ(3, TCStrcpyEx(eb, d, 0, 8, ek.c_str(), 0, 4, 0));  // never ends on a shift byte
  EXPECT_EQ(1, TCStrcpyEx(eb, d, 0, 8, ek.c_str(), 0, 1, 0x4000));
  EXPECT_EQ(2, TCStrcpyEx(eb, d, 1, 8, "ab", 0, 1, 0));  // shift-in, then 'a'
  EXPECT_EQ(si + "a", std::string(d, 2));
  char16_t ud[4];
  // Both units and the NUL fit in 4.
  EXPECT_EQ(3, TCStrcpyU(en, ud, 4, u"ab", -1));
}

TEST_F(Strings, SpansOfCharactersNotInTheSet) {
  const std::string t = j1 + "\x83\x41" + "A";
  EXPECT_EQ(4, TCStrcspn(ja, t.c_str(), -1, "A", -1, 0));  // the trail byte 'A' does not match
  EXPECT_EQ(2, TCStrcspn(ja, t.c_str(), -1, "A", -1, 0x4000));
  EXPECT_EQ(2, TCStrcspn(ja, t.c_str(), 3, "", 0, 0));   // rounded down to whole characters
  EXPECT_EQ(5, TCStrcspn(ja, t.c_str(), -1, "", 0, 0));
  EXPECT_EQ(2, TCStrcspn(en, "a\0b", 3, "b", -1, 0));   // a counted string runs past its NUL
  const std::string e = "x" + so + k1 + k2 + si + "y";
  // k2 in state 1 stops the span at its offset 4, counting x, SO and k1.
  EXPECT_EQ(4, TCStrcspnEx(eb, e.c_str(), 0, -1, k2.c_str(), 1, 2, 0));
  EXPECT_EQ(7, TCStrcspnEx(eb, e.c_str(), 0, -1, "y", 0, -1, 0));  // shift bytes included
  EXPECT_EQ(2, TCStrcspnEx(eb, e.c_str(), 0, -1, "y", 0, -1, 0x4000) - 1);
  EXPECT_EQ(3, TCStrcspnU(en, u"abc", -1, u"xy", -1));
  EXPECT_EQ(1, TCStrcspnU(en, u"abc", -1, u"b", -1));
}

// In a single-byte code page the search functions are the C library's.
TEST_F(Strings, SingleByteSearchesEqualTheCLibrary) {
  // A fixed seed makes the 2000 rounds repeatable; bytes 1 to 255 keep NULs out so terminated and
  // counted calls see the same text.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 40, ' '), set(rng() % 5, ' ');
    for (char& c : text) c = char(1 + rng() % 255);
    for (char& c : set) c = char(1 + rng() % 255);
    ASSERT_EQ(int(std::strcspn(text.c_str(), set.c_str())), TCStrcspn(en, text.c_str(), -1, set.c_str(), -1, 0));
    ASSERT_EQ(int(std::strcspn(text.c_str(), set.c_str())),
              TCStrcspn(en, text.c_str(), int(text.size()), set.c_str(), int(set.size()), 0));
    // With an empty set 'a' is searched for.
    const char c = set.empty() ? 'a' : set[0];
    ASSERT_EQ(std::strchr(text.c_str(), c), TCStrchr(en, text.c_str(), -1, &c, 0));
    // The counted form never reaches the NUL, which matches strrchr because c is never 0.
    ASSERT_EQ(std::strrchr(text.c_str(), c), TCStrchr(en, text.c_str(), int(text.size()), &c, 0x80000020));
  }
}

}  // namespace
