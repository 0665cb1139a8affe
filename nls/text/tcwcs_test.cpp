// Wide-string basics and the tokenizers.
#include <string>
#include <thread>
#include <vector>

#include "nls/testing/nls_testing.h"

namespace {


using Wide = nlstest::CodePageLocales;

TEST_F(Wide, Basics) {
  uint32_t d[16] = {'a', 'b', 0};
  const uint32_t s[] = {'c', 'd', 0};
  // With count 0 nothing is appended, and the result is the length of "ab" plus its terminator.
  EXPECT_EQ(3, TCWcscat(en, d, s, 0, 0));
  // Only 'c' is appended; d stays terminated only because the rest of the array was
  // zero-initialized.
  EXPECT_EQ(3, TCWcscat(en, d, s, 1, 0));  // no terminator appended
  // dest is now "abc" (3 units), so appending all of "cd" returns 3 + 2 + 1 = 6 and writes d[5] =
  // 0.
  EXPECT_EQ(6, TCWcscat(en, d, s, -1, 0));
  EXPECT_EQ(0u, d[5]);
  // Option 1 is not an accepted value, so the call returns -1 and records error 2.
  EXPECT_EQ(-1, TCWcscat(en, d, s, -1, 1));
  EXPECT_EQ(2, TCGetError(en));
  const uint32_t str[] = {'a', 'b', 'a', 0};
  // A forward search with count -1 covers the terminator, so 0 is found at index 3; the
  // last-occurrence search below stops short of it.
  EXPECT_EQ(str + 3, TCWcschr(en, str, -1, 0, 0));
  EXPECT_EQ(nullptr, TCWcschr(en, str, -1, 0, 0x80000020));
  // The extra 0x4000 bit is accepted together with the last-occurrence flag, and the last 'a', at
  // index 2, is returned.
  EXPECT_EQ(str + 2, TCWcschr(en, str, -1, 'a', 0x80004020));
  // A count of 0 searches nothing, and it still leaves the error at 0.
  EXPECT_EQ(nullptr, TCWcschr(en, str, 0, 'a', 0));
  EXPECT_EQ(0, TCGetError(en));
  struct Row {
    const char* name;
    std::vector<uint32_t> a, b;
    int options, sign;
  } rows[] = {
      {"code order", {0x41}, {0x8141}, 0, -1},
      {"folded", {'a', 'b'}, {'A', 'B'}, int(0x80000040u), 0},
      {"not folded", {'a'}, {'A'}, 0, 1},
      {"trailing blanks", {'a', ' ', ' '}, {'a'}, 0x200000, 0},
      {"leading blanks count", {' ', 'a'}, {'a'}, 0x200000, -1},
      {"empty against three", {}, {'a', 'b', 'c'}, 0, -3},
      {"longer", {'a', 'b'}, {'a'}, 0, 1},
  };
  for (Row& r : rows) {
    // Each row gets a terminator because the lengths are passed as -1.
    r.a.push_back(0);
    r.b.push_back(0);
    int got = TCWcscmp(en, r.a.data(), -1, r.b.data(), -1, r.options);
    if (r.sign == -3)
      EXPECT_EQ(-3, got) << r.name;
    else
      EXPECT_EQ(r.sign, got > 0 ? 1 : got < 0 ? -1 : 0) << r.name;
  }
  // Option 0x10 is rejected, so the 0 returned here comes with error 2 and does not mean the
  // strings are equal.
  EXPECT_EQ(0, TCWcscmp(en, str, -1, str, -1, 0x10));
  EXPECT_EQ(2, TCGetError(en));
  // Folding agrees with the code page's upper-case table, single bytes and double bytes.
  const uint8_t* upper = TCCp(en->codePage) + tccp::UPPER;
  // Every nonzero single byte must fold to the same value as its entry in the code page's
  // upper-case table, which exercises Fold's table branch.
  for (uint32_t c = 1; c < 256; ++c) {
    const uint32_t a[] = {c, 0}, b[] = {upper[c], 0};
    ASSERT_EQ(0, TCWcscmp(en, a, -1, b, -1, int(0x80000040u))) << c;
  }
  // The fullwidth letters are double-byte packed values on the ja page, so folding them goes
  // through TCMapPacked rather than the table.
  const uint32_t fa[] = {TCUcs2ToPacked(ja->codePage, 0xFF41), 0}, fA[] = {TCUcs2ToPacked(ja->codePage, 0xFF21), 0};
  EXPECT_EQ(0, TCWcscmp(ja, fa, -1, fA, -1, int(0x80000040u)));
  EXPECT_NE(0, TCWcscmp(ja, fa, -1, fA, -1, 0));
  uint32_t out[16];
  const uint32_t three[] = {'x', 'y', 'z', 0};
  // A destSize of 3 cuts "xyz" off before its terminator.
  EXPECT_EQ(3, TCWcscpy(en, out, 3, three, -1));
  // With room to spare, the copy includes the terminator, giving 4 units.
  EXPECT_EQ(4, TCWcscpy(en, out, 10, three, -1));
  EXPECT_EQ(0u, out[3]);
  // A destSize of 0 copies nothing and returns 0.
  EXPECT_EQ(0, TCWcscpy(en, out, 0, three, -1));
}

// Tokens of one string, and the continuation after each.
struct Split {
  std::vector<std::string> tokens;
  std::vector<int> rests;
};

// Splits a copy of text with TCStrtok until it returns null, recording each token and the rest
// value that follows it.
Split Tokens(TCLocale* loc, std::string text, const std::string& delims, int options = 0) {
  Split s;
  // The added NUL terminates the copy, while rest below counts only the original bytes.
  text.push_back('\0');
  char* p = text.data();
  // With option 0x4000, rest starts at -1 instead of the byte length, so the rows using it expect
  // counts in characters.
  int rest = (options & 0x4000) ? -1 : int(text.size() - 1);
  while (p) {
    char* next;
    char* t = TCStrtok(loc, p, &rest, delims.c_str(), -1, &next, options);
    if (!t) break;
    s.tokens.push_back(t);
    s.rests.push_back(rest);
    p = next;
  }
  return s;
}

TEST_F(Wide, TokenizersWithoutHiddenState) {
  const std::string jk = "\x93\xFA", jd = "\x81\x41";  // a kanji and the ideographic comma
  struct Row {
    const char* name;
    TCLocale** loc;
    std::string text, delims;
    int options;
    std::vector<std::string> tokens;
    std::vector<int> rests;
  } rows[] = {
      {"two tokens", &en, "a,b", ",", 0, {"a", "b"}, {1, 0}},
      {"leading delimiters", &en, ",,a", ",", 0, {"a"}, {0}},
      {"only delimiters", &en, ",,,", ",", 0, {}, {}},
      {"delimiter last", &en, "a,", ",", 0, {"a"}, {0}},
      {"double-byte delimiter", &ja, jk + jd + "b" + jk, jd, 0, {jk, "b" + jk}, {3, 0}},
      {"characters", &ja, jk + "," + jk + jk, ",", 0x4000, {jk, jk + jk}, {2, 0}},
      {"trail byte is no delimiter", &ja, "\x83\x41" "A", "A", 0, {"\x83\x41"}, {0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Split s = Tokens(*r.loc, r.text, r.delims, r.options);
    EXPECT_EQ(r.tokens, s.tokens);
    EXPECT_EQ(r.rests, s.rests);
  }
  // The delimiter's bytes are zeroed, all of them.
  std::string text = jk + jd + "b";
  char* next;
  int rest = int(text.size());
  TCStrtok(ja, text.data(), &rest, jd.c_str(), -1, &next, 0);
  // Both bytes of the double-byte delimiter, at offsets 2 and 3, are overwritten with zero, and
  // rest counts the single "b" left after it.
  EXPECT_EQ(std::string("\0\0", 2), text.substr(2, 2));
  EXPECT_EQ(1, rest);
  // A null start yields null and sets rest to 0.
  EXPECT_EQ(nullptr, TCStrtok(en, nullptr, &rest, ",", -1, &next, 0));
  EXPECT_EQ(0, rest);
  // UCS-2 and packed forms.
  std::u16string u = u"a,,b";
  char16_t* un;
  int ur = -1;
  EXPECT_EQ(std::u16string(u"a"), std::u16string(TCStrtokU(en, u.data(), &ur, u",", -1, &un)));
  // After "a", rest is 2: the units ",b" that follow the first delimiter, with the second comma
  // still uncounted.
  EXPECT_EQ(2, ur);
  EXPECT_EQ(std::u16string(u"b"), std::u16string(TCStrtokU(en, un, &ur, u",", -1, &un)));
  // Once "b" has been taken, nothing is left, so the continuation pointer is null.
  EXPECT_EQ(nullptr, un);
  uint32_t w[] = {0x93FA, 0x8141, 'x', 0};
  const uint32_t wd[] = {0x8141, 0};
  uint32_t* wn;
  int wr = -1;
  uint32_t* wt = TCWcstok(ja, w, &wr, wd, -1, &wn);
  // On the packed form, the delimiter unit is zeroed in place, which terminates the one-unit
  // token.
  EXPECT_EQ(0x93FAu, wt[0]);
  EXPECT_EQ(0u, wt[1]);
  EXPECT_EQ(w + 2, wn);
  EXPECT_EQ(1, wr);
}

// Two strings split alternately, and in several threads at once, give each its own tokens.
TEST_F(Wide, InterleavedAndConcurrentSplits) {
  std::string one, two;
  for (int i = 0; i < 200; ++i) {
    one += "one" + std::to_string(i) + ",";
    two += "two" + std::to_string(i) + ";;";
  }
  const Split a = Tokens(en, one, ","), b = Tokens(en, two, ";");
  // The reference split must find one token per number; b is built the same way with ';'.
  ASSERT_EQ(200u, a.tokens.size());
  std::string x = one + '\0', y = two + '\0';
  char *px = x.data(), *py = y.data();
  // Each string keeps its own rest and continuation pointer, so alternating calls must not disturb
  // each other.
  int rx = int(one.size()), ry = int(two.size());
  for (size_t i = 0; i < 200; ++i) {
    char *nx, *ny;
    ASSERT_EQ(a.tokens[i], std::string(TCStrtok(en, px, &rx, ",", -1, &nx, 0)));
    ASSERT_EQ(b.tokens[i], std::string(TCStrtok(en, py, &ry, ";", -1, &ny, 0)));
    px = nx;
    py = ny;
  }
  std::vector<std::thread> threads;
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      // Each thread counts the rounds whose tokens equal the reference; a total of 20 means every
      // round matched.
      for (int round = 0; round < 20; ++round) ok[size_t(t)] += Tokens(en, t % 2 ? one : two, t % 2 ? "," : ";").tokens ==
                                                                  (t % 2 ? a : b).tokens;
    });
  for (auto& th : threads) th.join();
  for (int n : ok) EXPECT_EQ(20, n);
}

TEST_F(Wide, TokenizerWithCopiesOnTheEbcdicPage) {
  const std::string so = "\x0E", si = "\x0F", k1 = "\x45\x41", k2 = "\x45\x42";
  const std::string text = "\xC1" + so + k1 + k2 + si + "\x6B" + so + k2 + si;  // 0x6B is the comma
  const std::string before = text;
  char tok[16];
  const char* p = text.c_str();
  const char* next;
  // nst starts at 7, so the test can see that the call overwrites it with 0.
  TCState st = 0, nst = 7;
  int rest = -1;
  int n = TCStrtokEx(eb, tok, 0, sizeof tok, p, 0, &rest, "\x6B", 0, -1, &next, &nst, 0);
  // The returned count includes the NUL written after the token.
  EXPECT_EQ(std::string("\xC1") + so + k1 + k2 + si, std::string(tok, size_t(n - 1)));
  EXPECT_EQ(0, tok[n - 1]);
  ASSERT_NE(nullptr, next);
  // Unlike TCStrtok, the continuation here points at the delimiter itself and not past it.
  EXPECT_EQ('\x6B', *next);  // the rest starts at the delimiter
  EXPECT_EQ(0, nst);
  n = TCStrtokEx(eb, tok, 0, sizeof tok, next, nst, &rest, "\x6B", 0, -1, &next, &st, 0);
  EXPECT_EQ(so + k2 + si, std::string(tok, size_t(n - 1)));
  EXPECT_EQ(nullptr, next);
  EXPECT_EQ(0, rest);
  // Tokens are copied into tok, so the source string is left unchanged.
  EXPECT_EQ(before, text);
  // Too small for the double-byte token: the last character goes, shift-in and NUL stay inside.
  char small[8];
  std::memset(small, '#', sizeof small);
  rest = -1;
  // Starting at SO, the token SO k1 k2 SI plus NUL needs 7 bytes but only 6 are given. So k2 is
  // dropped, leaving SO k1 SI NUL, 5 bytes.
  n = TCStrtokEx(eb, small, 0, 6, p + 1, 0, &rest, "\x6B", 0, -1, &next, &nst, 0);
  EXPECT_LE(n, 6);
  EXPECT_EQ(so + k1 + si + std::string(1, '\0'), std::string(small, size_t(n)));
  // The byte past the 6-byte limit is untouched.
  EXPECT_EQ('#', small[6]);
  // A null source yields 0.
  EXPECT_EQ(0, TCStrtokEx(eb, small, 0, 6, nullptr, 0, &rest, ",", 0, -1, &next, &nst, 0));
}

}  // namespace
