// Substring search in the four forms: exact at character boundaries, and by the collation
// compare under the ignore options.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "nls/core/tcint.h"
#include "nls/testing/nls_testing.h"

namespace {

// kWidth holds every kCase bit plus 0x1, matching the all-width pattern the search code tests for.
constexpr int kCase = int(0x80000040u);
constexpr int kWidth = int(0x80000041u);

// The tests use its locale en for single-byte text, ja for double-byte text and eb for a code page
// with shift bytes.
class SearchTest : public nlstest::CodePageLocales {};

struct Case {
  const char* name;
  const char* text;
  const char* sub;
  int options;
  // Byte offset of the expected match within text.
  int at;  // -1: not found
};

TEST_F(SearchTest, PlainCases) {
  const Case single[] = {
      {"empty substring", "abc", "", 0, 0},
      {"empty substring in empty text", "", "", 0, 0},
      {"exact", "xxabc", "abc", 0, 2},
      {"text shorter than the substring", "ab", "abc", 0, -1},
      {"upper case in lower-case letters", "xxabc", "ABC", kCase, 2},
      {"ignore width in a single-byte code page", "xxabc", "ABC", kWidth, 2},
      {"exact is case-sensitive", "xxabc", "ABC", 0, -1},
  };
  for (const auto& c : single) {
    // lastError is preset to a nonzero value so the check below proves each search clears it.
    en->lastError = 9;
    char* r = TCStrstr(en, c.text, -1, c.sub, -1, c.options);
    EXPECT_EQ(c.at, r ? int(r - c.text) : -1) << c.name;
    EXPECT_EQ(0, en->lastError) << c.name;
  }
  // Here 0x82 begins a two-byte character, so a substring byte equal to its second byte must not
  // match inside it.
  const Case dbcs[] = {
      {"not inside a double-byte character", "\x82\x61", "\x61", 0, -1},
      {"at a character boundary", "\x82\x61\x61", "\x61", 0, 2},
      {"a cut last character is dropped", "a\x82\x60z", "\x82\x60\x82", 0, 1},
      {"ignore case", "\x82\xa0xAbC", "abc", kCase, 3},
      {"ignore width: full-width A", "ab\x82\x60", "A", kWidth, 2},
  };
  for (const auto& c : dbcs) {
    char* r = TCStrstr(ja, c.text, -1, c.sub, -1, c.options);
    EXPECT_EQ(c.at, r ? int(r - c.text) : -1) << c.name;
  }
  // 0x100 lies outside the accepted bits, so the search returns null and sets TCE_BADARG.
  EXPECT_EQ(nullptr, TCStrstr(en, "abc", 3, "a", 1, 0x100));
  EXPECT_EQ(TCE_BADARG, en->lastError);
  const char* t = "\x82\xa0xyz";
  // 0x4000 serves as the character-count option. Two characters span bytes 0 to 2, so x at byte 2
  // lies within the counted text.
  EXPECT_EQ(t + 2, TCStrstr(ja, t, 2, "x", 1, 0x4000));  // two characters
}

TEST_F(SearchTest, UnitAndWideForms) {
  const char16_t t[] = u"abcABCabc";
  // The exact search is case-sensitive and finds ABC at unit 3. With kCase the leading abc already
  // matches.
  EXPECT_EQ(t + 3, TCStrstrU(en, t, -1, u"ABC", -1, 0));
  EXPECT_EQ(t, TCStrstrU(en, t, -1, u"ABC", -1, kCase));
  EXPECT_EQ(t + 1, TCStrstrU(en, t + 1, -1, u"", 0, 0));
  EXPECT_EQ(nullptr, TCStrstrU(en, t, -1, u"abc", -1, 0x4000));
  EXPECT_EQ(TCE_BADARG, en->lastError);
  const uint32_t w[] = {'x', 'a', 'b', 'A', 'B', 0};
  const uint32_t sub[] = {'A', 'B', 0};
  EXPECT_EQ(w + 3, TCWcsstr(en, w, -1, sub, -1, 0));
  EXPECT_EQ(w + 1, TCWcsstr(en, w, -1, sub, -1, kCase));
  EXPECT_EQ(w + 3, TCWcsstr(en, w + 2, -1, sub, -1, kCase));  // not only at the start
  // Limited to two elements, the text x, a cannot contain A, B.
  EXPECT_EQ(nullptr, TCWcsstr(en, w, 2, sub, 2, 0));
  EXPECT_EQ(0, en->lastError);
}

TEST_F(SearchTest, ShiftStateForm) {
  const uint8_t so = TCCpSO(eb->codePage), si = TCCpSI(eb->codePage);
  // The text bytes are C1, SO, 42 81, 45 41, SI, C2. The shifted pair 45 41 starts at byte 4 and
  // the unshifted C2 at byte 7.
  std::string text = "\xC1";
  text += char(so);
  text += "\x42\x81\x45\x41";
  text += char(si);
  text += "\xC2";
  // st starts at -1 so the checks show the search writes it.
  TCState st = -1;
  const std::string sub = std::string(1, char(so)) + "\x45\x41";
  char* r = TCStrstrEx(eb, text.data(), 0, int(text.size()), sub.data(), 0, int(sub.size()), &st, 0);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(4, r - text.data());
  EXPECT_EQ(1, st);  // shifted out at the result
  r = TCStrstrEx(eb, text.data(), 0, int(text.size()), "\xC2", 0, 1, &st, 0);
  ASSERT_NE(nullptr, r);
  EXPECT_EQ(7, r - text.data());
  EXPECT_EQ(0, st);
  // A single byte equal to a double-byte character's second byte is not found inside it.
  EXPECT_EQ(nullptr, TCStrstrEx(eb, text.data(), 0, int(text.size()), "\x81", 0, 1, &st, 0));
  // Without shift states the Ex form is the plain one.
  EXPECT_EQ(nullptr, TCStrstrEx(ja, "\x82\x61", 0, 2, "\x61", 0, 1, &st, 0));
}

// Over generated texts exact results equal a plain search at character boundaries.
TEST_F(SearchTest, ExactSearchEqualsAPlainSearchAtBoundaries) {
  // A fixed seed makes the 300 rounds the same on every run.
  std::mt19937 rng(932);
  const std::vector<std::string> pieces = {"a", "b", "\x82\x61", "\x82\x62", "\x81\x40", "\x61\x82", "\xB1"};
  for (int round = 0; round < 300; ++round) {
    std::string text, sub;
    std::vector<size_t> bounds;
    for (int n = int(rng() % 12); n > 0; --n) {
      const std::string& p = pieces[rng() % 5];  // whole characters only
      bounds.push_back(text.size());
      text += p;
    }
    for (int n = 1 + int(rng() % 2); n > 0; --n) sub += pieces[rng() % 5];
    // The expected answer is the first character start where sub appears byte for byte.
    size_t expect = std::string::npos;
    for (size_t b : bounds)
      if (text.compare(b, sub.size(), sub) == 0) {
        expect = b;
        break;
      }
    char* r = TCStrstr(ja, text.data(), int(text.size()), sub.data(), int(sub.size()), 0);
    ASSERT_EQ(expect, r ? size_t(r - text.data()) : std::string::npos) << round;
    std::u16string ut, us;
    // Each byte becomes one UCS-2 unit. The U form with no options compares at every unit, so it
    // must agree with std::u16string::find.
    for (char c : text) ut += char16_t(uint8_t(c));
    for (char c : sub) us += char16_t(uint8_t(c));
    const size_t plain = ut.find(us);
    char16_t* ru = TCStrstrU(ja, ut.data(), int(ut.size()), us.data(), int(us.size()), 0);
    ASSERT_EQ(plain, ru ? size_t(ru - ut.data()) : std::u16string::npos) << round;
  }
}

}  // namespace
