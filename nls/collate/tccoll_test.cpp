// Collation compares: the incremental compare on a small sort object, agreement with the
// sort keys over generated words on every generated sort, and the code-order fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>

#include "nls/collate/internal/tccoll.h"
#include "nls/core/tcint.h"
#include "nls/testing/nls_sortobj.h"
#include "nls/testing/nls_testing.h"

namespace {

using nlstest::SortBuilder;
// These are the option values tcxfrm::ParseMode accepts as case and width folding. They are
// written as int because the public functions take int options.
constexpr int kCase = int(0x80000040u);
constexpr int kWidth = int(0x80000041u);

// Maps any compare result to -1, 0 or 1. The compares return magnitudes, such as the primaries'
// difference checked below.
int Sign(int x) { return (x > 0) - (x < 0); }

// Byte order of two sort keys, with a proper prefix first. Example: "ab" against "abc" gives a
// memcmp of 0 over 2 bytes, then Sign(2 - 3) = -1.
int KeyCompare(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  const int d = std::memcmp(a.data(), b.data(), n);
  return d ? Sign(d) : Sign(int(a.size()) - int(b.size()));
}

// a b c h: letters; e, E: backward secondaries; '-': fourth level only; x: a b; c h contracts.
SortBuilder Letters() {
  // e and E share a primary and differ in the second value. In the cases below, which of them ends
  // the string decides "eE" against "Ee". '-' has only its last value nonzero.
  SortBuilder b(5, 7);
  b.Char(u'a', {0x1234, 5, 7, 0})
      .Char(u'b', {0x1300, 5, 7, 0})
      .Char(u'c', {0x1400, 5, 7, 0})
      .Char(u'h', {0x1500, 5, 7, 0})
      .Char(u'e', {0x1600, 6, 7, 0}, 0xB)
      .Char(u'E', {0x1600, 8, 7, 0}, 0xB)
      .Char(u'-', {0, 0, 0, 0x0042})
      .Expand(u'x', {0x1234, 5, 7, 0}, {0x1300, 5, 7, 0})
      .Contract(u'c', u'h', {0x1450, 5, 7, 0});
  return b;
}

class CollTest : public nlstest::CodePageLocales {
 protected:
  // The buffer holds 16 bytes per input byte plus 64. A negative result gives an empty key, which
  // KeyCompare sorts before every other key.
  std::string PlainKey(TCLocale* loc, const std::string& s, int options) {
    std::string k(16 * s.size() + 64, '\0');
    const int n = TCStrxfrm(loc, k.data(), int(k.size()), s.data(), int(s.size()), options);
    return n < 0 ? std::string() : k.substr(0, size_t(n));
  }
};

struct Case {
  const char* name;
  const char* a;
  const char* b;
  int sign;
};

TEST_F(CollTest, IncrementalCompareOnTheSmallSort) {
  // ScopedSort installs the built sort on en for the rest of this test.
  nlstest::ScopedSort use(en, Letters());
  const Case cases[] = {
      {"empty strings", "", "", 0},
      {"empty against a letter", "", "a", -1},
      {"first letters", "a", "b", -1},
      {"a proper prefix first", "a", "ab", -1},
      {"a longer string after", "ab", "a", 1},
      {"a waiting letter meets the next primary", "ac", "a-b", 1},
      {"without the fourth-level character first", "ab", "a-b", -1},
      {"fourth level at the end", "a", "a-", -1},
      {"the last secondary of a backward level decides", "eE", "Ee", 1},
      {"a contraction sorts as one element", "ch", "ca", 1},
      {"an expansion equals its two elements", "x", "ab", 0},
  };
  for (const auto& c : cases) {
    // Length -1 makes the compare measure each NUL-terminated case string itself.
    const int r = TCStrcoll(en, c.a, -1, c.b, -1, 0);
    EXPECT_EQ(c.sign, Sign(r)) << c.name;
    EXPECT_EQ(Sign(r), KeyCompare(PlainKey(en, c.a, 0), PlainKey(en, c.b, 0))) << c.name << ": key order";
    // Every case string is ASCII, so widening char to char16_t here, and to uint32_t below, keeps
    // each value.
    std::u16string ua(c.a, c.a + std::strlen(c.a)), ub(c.b, c.b + std::strlen(c.b));
    EXPECT_EQ(Sign(r), Sign(TCStrcollU(en, ua.data(), -1, ub.data(), -1, 0))) << c.name << " (U)";
    std::vector<uint32_t> wa(c.a, c.a + std::strlen(c.a)), wb(c.b, c.b + std::strlen(c.b));
    EXPECT_EQ(Sign(r), Sign(TCWcscoll(en, wa.data(), int(wa.size()), wb.data(), int(wb.size()), 0))) << c.name;
  }
  // 0x1234 - 0x1300 = -204. The plain compare returns the primaries' difference itself, not just
  // its sign.
  EXPECT_EQ(0x1234 - 0x1300, TCStrcoll(en, "a", 1, "b", 1, 0));  // the primaries' difference
  // 0x0101 has no entry in the small sort and counts for nothing: "a" followed by it equals "a",
  // and it alone equals the empty string.
  const char16_t ignored[] = {u'a', 0x0101};
  EXPECT_EQ(0, TCStrcollU(en, ignored, 2, u"a", 1, 0));
  EXPECT_EQ(0, TCStrcollU(en, u"", 0, ignored + 1, 1, 0));
  // Options and blanks.
  en->lastError = 0;
  // lastError is cleared first, so TCE_BADARG can only come from this call. The UCS-2 compare
  // rejects 0x4000 and returns 0.
  EXPECT_EQ(0, TCStrcollU(en, u"a", 1, u"b", 1, 0x4000));
  EXPECT_EQ(TCE_BADARG, en->lastError);
  // 0x200000 drops trailing blanks only. In "ab  x" the blanks are not at the end, so that string
  // still differs from "ab".
  EXPECT_EQ(0, TCStrcoll(en, "ab  ", -1, "ab", -1, 0x200000));
  EXPECT_NE(0, TCStrcoll(en, "ab  x", -1, "ab", -1, 0x200000));
  const uint32_t w1[] = {'a', ' ', ' '}, w2[] = {'a'};
  EXPECT_EQ(0, TCWcscoll(en, w1, 3, w2, 1, 0x200000));
  // With the case option both strings fold to the same units before collation, so they compare
  // equal.
  EXPECT_EQ(0, TCStrcoll(en, "ab", 2, "AB", 2, kCase));
}

// Words of letters with case and accents, blanks, hyphens, apostrophes, the Spanish ch and
// ll, and the sharp s; the same seed gives the same words.
std::vector<std::u16string> Words(int count) {
  const std::vector<std::u16string> tokens = {
      u"a", u"b", u"c", u"d", u"e", u"l", u"n", u"o", u"s", u"z", u"A", u"C", u"E", u"L", u"N", u"\u00E9", u"\u00E8",
      u"\u00EA", u"\u00C9", u"\u00F1", u"\u00D1", u"\u00DF", u"\u00FC", u"\u00DC", u"-", u"'", u" ", u"ch", u"ll",
      u"Ch", u"LL", u"ss", u"\u00E6", u"\u00C5"};
  // The fixed seed 36 gives every instantiation, and every run, the same word list.
  std::mt19937 rng(36);
  std::vector<std::u16string> words;
  for (int i = 0; i < count; ++i) {
    std::u16string w;
    // 1 to 6 tokens per word.
    for (int n = 1 + int(rng() % 6); n > 0; --n) w += tokens[rng() % tokens.size()];
    words.push_back(w);
  }
  return words;
}

class CollAgreement : public CollTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CollAgreement, CompareAgreesWithKeysInEveryForm) {
  int err;
  // The named sort is swapped onto en and restored at the end of the test.
  TCObject* sort = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, GetParam(), int(std::strlen(GetParam())), 0, &err);
  ASSERT_TRUE(sort) << GetParam();
  TCObject* old = en->sort;
  en->sort = sort;
  const auto words = Words(140);
  std::vector<std::string> plain;
  for (const auto& w : words) {
    std::string s;
    for (char16_t c : w) {
      uint8_t b[4];
      // Each unit must map to exactly one byte of en's code page. The byte form of a word then has
      // as many bytes as the word has units.
      ASSERT_EQ(1, TCUcs2ToMbchar(en->codePage, c, b));
      s += char(b[0]);
    }
    plain.push_back(s);
  }
  // For each option, the key of a word must be the same bytes in all three forms. Then all 140 ×
  // 140 pairs must compare in the order of their keys, in all three forms.
  for (int options : {0, kCase, kWidth}) {
    std::vector<std::string> keys, keysU, keysW;
    for (size_t i = 0; i < words.size(); ++i) {
      keys.push_back(PlainKey(en, plain[i], options));
      std::string k(512, '\0');
      // TCStrxfrmU returns the key length, and resize trims the 512-byte buffer to it.
      k.resize(size_t(TCStrxfrmU(en, k.data(), 512, words[i].data(), int(words[i].size()), options)));
      keysU.push_back(k);
      std::vector<uint32_t> w(plain[i].begin(), plain[i].end());
      // char may be signed, so bytes above 0x7F widen to negative values. The mask brings each
      // back to 0..255, the value of the byte.
      for (auto& x : w) x &= 0xFF;
      k.assign(512, '\0');
      k.resize(size_t(TCWcsxfrm(en, k.data(), 512, w.data(), int(w.size()), options)));
      keysW.push_back(k);
    }
    for (size_t i = 0; i < words.size(); ++i) {
      ASSERT_EQ(keys[i], keysU[i]) << "U key of word " << i;
      ASSERT_EQ(keys[i], keysW[i]) << "W key of word " << i;
      std::vector<uint32_t> wi(plain[i].begin(), plain[i].end());
      for (auto& x : wi) x &= 0xFF;
      for (size_t j = 0; j < words.size(); ++j) {
        const int expect = KeyCompare(keys[i], keys[j]);
        ASSERT_EQ(expect, Sign(TCStrcoll(en, plain[i].data(), -1, plain[j].data(), -1, options)))
            << GetParam() << " options " << std::hex << options << ": words " << std::dec << i << ", " << j;
        ASSERT_EQ(expect, Sign(TCStrcollU(en, words[i].data(), -1, words[j].data(), -1, options))) << i << ", " << j;
        std::vector<uint32_t> wj(plain[j].begin(), plain[j].end());
        for (auto& x : wj) x &= 0xFF;
        ASSERT_EQ(expect, Sign(TCWcscoll(en, wi.data(), int(wi.size()), wj.data(), int(wj.size()), options)))
            << i << ", " << j;
      }
    }
  }
  en->sort = old;
}

INSTANTIATE_TEST_SUITE_P(GeneratedSorts, CollAgreement, ::testing::Values("General", "Spanish", "TraditionalSpanish", "GeneralShifted",
                                                         "CanadianFrench"));

// The incremental compare over level runs of UCS-2 strings, the compares' general path.
using UnitReader = tccoll::Reader<tccoll::UnitSource>;
// Adapts Reader::Next to the function that Incremental is given, for readers over UCS-2 units.
int NextOfUnits(UnitReader* r, TCCollElement* first, TCCollElement* second, unsigned* mask) {
  return r->Next(first, second, mask);
}

// The reference result: one Area sized for both strings, one reader over each string, and the
// incremental compare over the two run areas.
int RunsCompare(const TCObject* sort, const std::u16string& a, const std::u16string& b) {
  tccoll::Area area(int(a.size()), int(b.size()), 0);
  UnitReader r1(sort, {a.data(), int(a.size())}), r2(sort, {b.data(), int(b.size())});
  return tccoll::Incremental(&r1, &r2, NextOfUnits, area.Runs(0), area.Runs(1));
}

// The compares skip the level runs where the sort allows it, leave out a prefix both strings
// share and take characters from the sort's quick table: each result must be the incremental
// compare's to the value, in every form. Words share prefixes and hold contractions.
void ExpectRunsResults(TCLocale* en, const std::vector<std::u16string>& words, const char* sortName) {
  for (size_t i = 0; i < words.size(); ++i) {
    std::string pi;
    bool plain = true;
    for (char16_t c : words[i]) {
      uint8_t b[4];
      // plain stays true only when every unit round-trips through a single byte. Otherwise
      // words[i] is checked in the UCS-2 form only.
      plain = plain && TCUcs2ToMbchar(en->codePage, c, b) == 1 && TCCpToUcs(en->codePage, b[0]) == c;
      pi += char(b[0]);
    }
    std::vector<uint32_t> wi(pi.begin(), pi.end());
    for (auto& x : wi) x &= 0xFF;
    for (size_t j = 0; j < words.size(); ++j) {
      const auto& a = words[i];
      const auto& b = words[j];
      const int expect = RunsCompare(en->sort, a, b);
      // The results must be equal, not just share a sign: the quicker paths must return the
      // reference value itself.
      ASSERT_EQ(expect, TCStrcollU(en, a.data(), int(a.size()), b.data(), int(b.size()), 0))
          << sortName << ": words " << i << ", " << j;
      if (!plain) continue;
      std::string pj;
      for (char16_t c : b) {
        uint8_t x[4];
        // A unit that does not round-trip ends the copy early. pj is then shorter than b, and the
        // size check below skips the pair.
        if (TCUcs2ToMbchar(en->codePage, c, x) != 1 || TCCpToUcs(en->codePage, x[0]) != c) break;
        pj += char(x[0]);
      }
      if (pj.size() != b.size()) continue;
      ASSERT_EQ(expect, TCStrcoll(en, pi.data(), int(pi.size()), pj.data(), int(pj.size()), 0))
          << sortName << ": words " << i << ", " << j << " (plain)";
      std::vector<uint32_t> wj(pj.begin(), pj.end());
      for (auto& x : wj) x &= 0xFF;
      ASSERT_EQ(expect, TCWcscoll(en, wi.data(), int(wi.size()), wj.data(), int(wj.size()), 0))
          << sortName << ": words " << i << ", " << j << " (W)";
    }
  }
}

// The words and every third of them followed by each tail.
std::vector<std::u16string> PrefixWords(const std::vector<std::u16string>& base,
                                        const std::vector<std::u16string>& tails) {
  // The base words come first. Then every third base word (index 0, 3, 6, …) is repeated once with
  // each tail appended.
  std::vector<std::u16string> words(base);
  for (size_t i = 0; i < base.size(); i += 3)
    for (const auto& t : tails) words.push_back(base[i] + t);
  return words;
}

TEST_P(CollAgreement, TheQuickCompareGivesTheResultOfTheRuns) {
  int err;
  TCObject* sort = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, GetParam(), int(std::strlen(GetParam())), 0, &err);
  ASSERT_TRUE(sort) << GetParam();
  // Without a quick table this test would not reach the path it checks.
  ASSERT_TRUE(sort->quick);
  TCObject* old = en->sort;
  en->sort = sort;
  // 60 words plus 3 gives 63 base words. Indices 0 to 60 in steps of 3 give 21 words, and 21 × 16
  // tails adds 336, so 399 words and 159201 ordered pairs.
  auto base = Words(60);
  base.push_back(u"\u0418\u0306a");  // a contraction of every generated sort
  base.push_back(u"\u0438\u0306");
  base.push_back(u"\u0438");
  const auto words = PrefixWords(base, {u"", u"a", u"b", u"\u00E9", u"\u00DF", u"-", u"c", u"ch", u"h", u"l", u"ll",
                                        u"A", u"\u0306", u"\u0438\u0306", u" ", u"\u00C5s"});
  ExpectRunsResults(en, words, GetParam());
  en->sort = old;
}

// Code page 932 has characters of two bytes: the compares walk them without the quick table,
// and a counted string may end in the middle of one, which is then not read.
TEST_P(CollAgreement, TheDoubleByteCompareGivesTheResultOfTheRuns) {
  int err;
  TCObject* sort = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, GetParam(), int(std::strlen(GetParam())), 0, &err);
  ASSERT_TRUE(sort) << GetParam();
  TCObject* old = ja->sort;
  const uint16_t flags = ja->flags;
  ja->sort = sort;
  // TCLF_NO_SORT is cleared so that ja's compares use the installed sort. The flags saved above
  // are restored at the end.
  ja->flags = uint16_t(ja->flags & ~TCLF_NO_SORT);
  const std::vector<std::u16string> tokens = {u"a", u"b", u"c", u"h", u"l", u"ch", u"ll", u"A", u"-", u" ",
                                              u"\u30A2", u"\u3042", u"\u6F22", u"\uFF21", u"\uFF71"};
  std::mt19937 rng(932);
  struct Text {
    std::u16string units;  // the characters read
    std::string bytes;
    int length;            // counted bytes, the last character cut short in some
  };
  std::vector<Text> texts;
  for (int i = 0; i < 150; ++i) {
    Text t;
    int last = 0;
    for (int n = 1 + int(rng() % 5); n > 0; --n) {
      for (char16_t c : tokens[rng() % tokens.size()]) {
        uint8_t b[4];
        // last keeps the byte count of the most recent character, so after the loop it tells
        // whether the text ends in a two-byte character.
        last = TCUcs2ToMbchar(ja->codePage, c, b);
        ASSERT_GT(last, 0);
        t.bytes.append(reinterpret_cast<char*>(b), size_t(last));
        t.units += c;
      }
    }
    t.length = int(t.bytes.size());
    // When the text ends in a two-byte character, about one in three counts one byte fewer. The
    // compare must not read the half character, so the reference drops its unit too.
    if (last == 2 && rng() % 3 == 0) {
      --t.length;
      t.units.pop_back();
    }
    texts.push_back(t);
  }
  for (const auto& a : texts)
    for (const auto& b : texts)
      ASSERT_EQ(RunsCompare(sort, a.units, b.units),
                TCStrcoll(ja, a.bytes.data(), a.length, b.bytes.data(), b.length, 0))
          << GetParam();
  ja->sort = old;
  ja->flags = flags;
}

// Keys take characters from the quick table and skip the contraction test by the filter: they
// must equal the keys of the same sort looked up character by character.
TEST_P(CollAgreement, KeysFromTheQuickTableEqualKeysLookedUp) {
  int err;
  TCObject* sort = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, GetParam(), int(std::strlen(GetParam())), 0, &err);
  // The comparison needs both the quick table and the start filter on the generated sort.
  ASSERT_TRUE(sort && sort->quick && (sort->flags & TCOF_START_FILTER)) << GetParam();
  // A copy of the sort object with the same table pointers but no quick table and no filter, so
  // each character is looked up.
  TCObject lookedUp = *sort;
  lookedUp.quick = nullptr;
  lookedUp.flags = uint8_t(lookedUp.flags & ~TCOF_START_FILTER);
  auto base = Words(80);
  base.push_back(u"\u0418\u0306a");
  base.push_back(u"\u00C0\u0438\u0306\u00FF\u0101");
  const auto words = PrefixWords(base, {u"", u"\u0438\u0306", u"\u00DF-", u"\u0306\u00E9", u"ch"});
  TCObject* old = en->sort;
  for (const auto& w : words) {
    std::string quick(512, '\0'), slow(512, '\0');
    // The sort is switched for every word, so both keys come from the same word under the two
    // objects.
    en->sort = sort;
    quick.resize(size_t(TCStrxfrmU(en, quick.data(), 512, w.data(), int(w.size()), 0)));
    en->sort = &lookedUp;
    slow.resize(size_t(TCStrxfrmU(en, slow.data(), 512, w.data(), int(w.size()), 0)));
    ASSERT_EQ(slow, quick) << GetParam();
  }
  en->sort = old;
}

// The small sorts as given (every character looked up) and with what a load adds.
TEST_F(CollTest, TheQuickCompareGivesTheResultOfTheRunsOnTheSmallSorts) {
  SortBuilder forward(5, 7);  // every level forward, with a contraction: the prefix rules apply
  forward.Char(u'a', {0x1234, 5, 7, 0})
      .Char(u'b', {0x1300, 6, 7, 0})
      .Char(u'c', {0x1400, 5, 8, 0})
      .Char(u'h', {0x1500, 5, 7, 0})
      .Char(u'-', {0, 0, 0, 0x0042})
      .Expand(u'x', {0x1234, 5, 7, 0}, {0x1300, 5, 7, 0})
      .Contract(u'c', u'h', {0x1450, 5, 7, 0});
  const std::vector<std::u16string> base = {u"", u"a", u"ab", u"ch", u"c", u"ac", u"x", u"e", u"E", u"a-b", u"-", u"ha",
                                            u"bc"};
  const auto words =
      PrefixWords(base, {u"", u"a", u"b", u"c", u"h", u"ch", u"x", u"eE", u"Ee", u"-", u"-a", u"\u0101"});
  // Four runs: prepared or not, each with the forward sort and with Letters().
  for (bool prepared : {false, true}) {
    for (const SortBuilder* b : {static_cast<const SortBuilder*>(&forward), static_cast<const SortBuilder*>(nullptr)}) {
      // quick is declared before use, so the sort is removed from en before the vector it was
      // prepared with is freed.
      std::vector<TCQuickElement> quick(TC_QUICK_CHARS);
      nlstest::ScopedSort use(en, b ? *b : Letters());
      if (prepared) TCSortPrepare(en->sort, quick.data());
      if (prepared && b) {
        // Preparing a sort whose levels all run forward must set TCOF_ALL_FORWARD.
        ASSERT_TRUE(en->sort->flags & TCOF_ALL_FORWARD);
      }
      ExpectRunsResults(en, words, b ? "forward" : "small");
    }
  }
}

TEST_F(CollTest, ShiftStateTextsAgreeWithTheirKeys) {
  int err;
  TCObject* sort = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, "General", 7, 0, &err);
  ASSERT_TRUE(sort);
  TCObject* old = eb->sort;
  eb->sort = sort;
  const std::vector<std::u16string> tokens = {u"a", u"b", u"A", u"-", u"\uFF21", u"\uFF41", u"\u3042", u"\u30A2",
                                              u" ", u"\u3000", u"z"};
  std::mt19937 rng(930);
  std::vector<std::string> texts;
  for (int i = 0; i < 80; ++i) {
    std::u16string w;
    for (int n = 1 + int(rng() % 5); n > 0; --n) w += tokens[rng() % tokens.size()];
    // 4 bytes per unit plus 4 leave room for the conversion. resize trims to the length it
    // returns.
    std::string out(4 * w.size() + 4, '\0');
    out.resize(size_t(TCUcs2ToString(eb->codePage, w.data(), 0, int(w.size()), reinterpret_cast<uint8_t*>(out.data()))));
    texts.push_back(out);
  }
  for (int options : {0, kCase, kWidth}) {
    std::vector<std::string> keys;
    for (auto& t : texts) {
      std::string k(512, '\0');
      // The Ex forms take an offset, here 0, and a byte count. The texts are compared as counted
      // bytes.
      k.resize(size_t(TCStrxfrmEx(eb, k.data(), 512, t.data(), 0, int(t.size()), options)));
      keys.push_back(k);
    }
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = 0; j < texts.size(); ++j)
        ASSERT_EQ(KeyCompare(keys[i], keys[j]), Sign(TCStrcollEx(eb, texts[i].data(), 0, int(texts[i].size()),
                                                                 texts[j].data(), 0, int(texts[j].size()), options)))
            << "options " << std::hex << options << std::dec << ": " << i << ", " << j;
  }
  eb->sort = old;
}

TEST_F(CollTest, WithoutASortObjectTheCodeOrderCompares) {
  // ja has no sort object, so each collation compare must return what the code-order compare
  // returns.
  ASSERT_EQ(nullptr, ja->sort);
  const char* texts[] = {"abc", "ABD", "ab  ", "\x82\xa0", "\x82\x60"};
  for (const char* a : texts)
    for (const char* b : texts)
      for (int o : {0, kCase, kWidth, 0x200000, kCase | 0x200000}) {
        EXPECT_EQ(TCStrcmp(ja, a, -1, b, -1, o), TCStrcoll(ja, a, -1, b, -1, o)) << a << " " << b << " " << o;
        std::u16string ua(a, a + std::strlen(a)), ub(b, b + std::strlen(b));
        // For the five values of o listed, the mask leaves o unchanged. For example, kWidth's bits
        // all fall within 0x80200041, and 0x200000 alone falls within 0x80200040.
        const int reduced = o & int((o & kWidth) == kWidth ? 0x80200041u : 0x80200040u);
        EXPECT_EQ(TCStrcmpU(ja, ua.data(), -1, ub.data(), -1, reduced), TCStrcollU(ja, ua.data(), -1, ub.data(), -1, o));
        std::vector<uint32_t> wa(a, a + std::strlen(a)), wb(b, b + std::strlen(b));
        // The mask 0x80200040 drops bit 0x1 from kWidth. 0x80000041 becomes 0x80000040, kCase's
        // value, for the W code-order compare.
        EXPECT_EQ(TCWcscmp(ja, wa.data(), int(wa.size()), wb.data(), int(wb.size()), o & int(0x80200040u)),
                  TCWcscoll(ja, wa.data(), int(wa.size()), wb.data(), int(wb.size()), o));
      }
  const char* e1 = "\x0E\x42\x81\x0F\xC1";
  const char* e2 = "\x0E\x42\xC1\x0F\xC1";
  // Two five-byte texts in eb's code page, passed with their counts, compared with the case
  // option.
  EXPECT_EQ(TCStrcmpEx(eb, e1, 0, 5, e2, 0, 5, kCase), TCStrcollEx(eb, e1, 0, 5, e2, 0, 5, kCase));
}

// With no locale given and no default locale set, every compare, key and search gives its
// failure result instead of reading through a null handle.
TEST_F(CollTest, NoLocaleAnywhereGivesTheFailureResults) {
  TCLocale* saved = tcGlobalLocale;
  // The saved default is restored at the end. No handle is left to fall back on while the calls
  // run.
  tcGlobalLocale = nullptr;
  char out[16];
  const char16_t u[] = u"ab";
  const uint32_t w[] = {'a', 0};
  EXPECT_EQ(0, TCStrcoll(nullptr, "a", 1, "b", 1, 0));
  EXPECT_EQ(0, TCStrcollEx(nullptr, "a", 0, 1, "b", 0, 1, 0));
  EXPECT_EQ(0, TCStrcollU(nullptr, u, 2, u, 1, 0));
  EXPECT_EQ(0, TCWcscoll(nullptr, w, 1, w, 0, 0));
  EXPECT_EQ(0, TCStrcmp(nullptr, "a", 1, "b", 1, 0));
  EXPECT_EQ(0, TCStrcmpEx(nullptr, "a", 0, 1, "b", 0, 1, 0));
  EXPECT_EQ(0, TCStrcmpU(nullptr, u, 2, u, 1, 0));
  // Key and mapping functions return -1, compares return 0 and searches return null.
  EXPECT_EQ(-1, TCStrxfrm(nullptr, out, 16, "a", 1, 0));
  EXPECT_EQ(-1, TCStrxfrmEx(nullptr, out, 16, "a", 0, 1, 0));
  EXPECT_EQ(-1, TCStrxfrmU(nullptr, out, 16, u, 2, 0));
  EXPECT_EQ(-1, TCWcsxfrm(nullptr, out, 16, w, 1, 0));
  EXPECT_EQ(-1, TCMapString(nullptr, out, 16, "a", 1, 0));
  EXPECT_EQ(-1, TCMapStringEx(nullptr, out, 0, 16, "a", 0, 1, 0));
  char16_t uo[4];
  uint32_t wo[4];
  EXPECT_EQ(-1, TCMapStringU(nullptr, uo, 4, u, 2, 0));
  EXPECT_EQ(-1, TCMapStringW(nullptr, wo, 4, w, 1, 0));
  EXPECT_EQ(nullptr, TCStrstr(nullptr, "ab", 2, "b", 1, 0));
  EXPECT_EQ(nullptr, TCStrstrEx(nullptr, "ab", 0, 2, "b", 0, 1, nullptr, 0));
  EXPECT_EQ(nullptr, TCStrstrU(nullptr, u, 2, u, 1, 0));
  EXPECT_EQ(nullptr, TCWcsstr(nullptr, w, 1, w, 1, 0));
  tcGlobalLocale = saved;
}

// The shifted sort holds blanks and punctuation at the fourth level only; the Canadian French
// one takes the secondary level backward.
TEST_F(CollTest, GeneratedSortsHoldTheirSettings) {
  int err;
  auto* mgr = tcGlobals->objManager;
  // Each name is passed with its length: 14, 7 and 14 characters.
  TCObject* shifted = TCGetObjFromName(mgr, TCT_SORT, "GeneralShifted", 14, 0, &err);
  TCObject* general = TCGetObjFromName(mgr, TCT_SORT, "General", 7, 0, &err);
  TCObject* french = TCGetObjFromName(mgr, TCT_SORT, "CanadianFrench", 14, 0, &err);
  ASSERT_TRUE(shifted && general && french);
  TCCollElement e1, e2;
  unsigned mask;
  // Under the shifted sort these four characters have primary 0 and a nonzero fourth value. Under
  // General they have a primary and no fourth value.
  for (char16_t c : {u' ', u'-', u'\'', u'!'}) {
    ASSERT_EQ(1, TCLookupCollationElements(shifted, c, &e1, &e2, &mask)) << int(c);
    EXPECT_TRUE(e1.primary == 0 && e1.fourth != 0) << int(c);
    ASSERT_EQ(1, TCLookupCollationElements(general, c, &e1, &e2, &mask));
    EXPECT_TRUE(e1.primary != 0 && e1.fourth == 0) << int(c);
  }
  // Every expansion entry is found (the generated table is searched by halves).
  ASSERT_TRUE(general->flags & TCOF_SORTED_EXPANSIONS);
  const uint8_t* d = general->part[0];
  const uint8_t* x = d + TCGet16(d + tcsort::OFF_EXPANSIONS);
  // Each entry is EXPANSION_SIZE bytes. Its first 16 bits are the character, with its two
  // elements' primaries at offsets 2 and 6, and every character must be found with exactly those
  // two.
  for (unsigned i = 0, n = TCGet16(d + tcsort::EXPANSIONS); i < n; ++i, x += tcsort::EXPANSION_SIZE) {
    ASSERT_EQ(2, TCLookupCollationElements(general, TCGet16(x), &e1, &e2, &mask)) << i;
    ASSERT_EQ(TCGet16(x + 2), e1.primary);
    ASSERT_EQ(TCGet16(x + 6), e2.primary);
  }
  TCCollElement s1;
  ASSERT_EQ(1, TCLookupCollationElements(general, u's', &s1, &e2, &mask));
  ASSERT_EQ(2, TCLookupCollationElements(general, 0x00DF, &e1, &e2, &mask));  // sharp s: s s
  EXPECT_EQ(s1.primary, e1.primary);
  EXPECT_EQ(s1.primary, e2.primary);
  ASSERT_EQ(1, TCLookupCollationElements(shifted, u'a', &e1, &e2, &mask));
  EXPECT_NE(0, e1.primary);
  ASSERT_EQ(1, TCLookupCollationElements(french, u'a', &e1, &e2, &mask));
  // The CanadianFrench element's mask lacks tcsort::D_SECONDARY. General's mask for 'a' is 0xF,
  // all four low bits.
  EXPECT_EQ(0u, mask & tcsort::D_SECONDARY);
  ASSERT_EQ(1, TCLookupCollationElements(general, u'a', &e1, &e2, &mask));
  EXPECT_EQ(0xFu, mask);
  // "co-op" sorts beside "coop" when the hyphen is only a fourth-level weight.
  TCObject* old = en->sort;
  en->sort = shifted;
  // With the hyphen at the fourth level only, coop < co-op < coopa. Under General the hyphen's
  // primary puts co-op first.
  EXPECT_LT(TCStrcoll(en, "coop", -1, "co-op", -1, 0), 0);
  EXPECT_LT(TCStrcoll(en, "co-op", -1, "coopa", -1, 0), 0);
  en->sort = general;
  EXPECT_LT(TCStrcoll(en, "co-op", -1, "coop", -1, 0), 0);  // the hyphen before every letter
  en->sort = french;  // the last accent decides: cote < côte < coté < côté
  EXPECT_LT(TCStrcoll(en, "c\xF4te", -1, "cot\xE9", -1, 0), 0);
  en->sort = old;
}

// ICU's elements of one character, a long primary's continuation folded in, as the
// generator reads them.
int IcuElements(UCollator* coll, char16_t c) {
  UErrorCode st = U_ZERO_ERROR;
  UCollationElements* it = ucol_openElements(coll, reinterpret_cast<const UChar*>(&c), 1, &st);
  int n = 0;
  for (int32_t ce; (ce = ucol_next(it, &st)) != UCOL_NULLORDER && U_SUCCESS(st);)
    if (ce != 0 && (uint32_t(ce) & 0xC0) != 0xC0) ++n;
  ucol_closeElements(it);
  return n;
}

struct IcuSort {
  const char* name;
  const char* icu;
};

class IcuOrder : public CollTest, public ::testing::WithParamInterface<IcuSort> {};

// On characters the objects hold exactly, the generated sorts order as ICU's collator does
// at tertiary strength.
TEST_P(IcuOrder, SortsOrderAsIcuAtTertiaryStrength) {
  int err;
  TCObject* sort = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, GetParam().name,
                                    int(std::strlen(GetParam().name)), 0, &err);
  ASSERT_TRUE(sort);
  UErrorCode st = U_ZERO_ERROR;
  UCollator* coll = ucol_open(GetParam().icu, &st);
  ASSERT_TRUE(U_SUCCESS(st));
  ucol_setStrength(coll, UCOL_TERTIARY);
  std::u16string held;
  for (char16_t c : std::u16string(u"abcdeghlnosuzABCDEGHLNOSUZ019 -'.,\u00E9\u00E8\u00EA\u00C9\u00F1\u00D1\u00FC\u00E7\u00E6"))
    if (IcuElements(coll, c) >= 1 && IcuElements(coll, c) <= 2) held += c;
  ASSERT_GT(held.size(), 30u);
  TCObject* old = en->sort;
  en->sort = sort;
  std::mt19937 rng(240);
  std::vector<std::u16string> words;
  const std::u16string pieces[] = {u"ch", u"ll", u"c", u"h", u"l"};
  for (int i = 0; i < 400; ++i) {
    std::u16string w;
    for (int n = 1 + int(rng() % 5); n > 0; --n)
      w += rng() % 4 ? std::u16string(1, held[rng() % held.size()]) : pieces[rng() % 5];
    words.push_back(w);
  }
  int differ = 0;
  // Each word is compared with every seventh later word, j = i + 1, i + 8, and so on: roughly
  // 11,400 pairs.
  for (size_t i = 0; i + 1 < words.size(); ++i)
    for (size_t j = i + 1; j < words.size(); j += 7) {
      const auto& a = words[i];
      const auto& b = words[j];
      const int ours = Sign(TCStrcollU(en, a.data(), int(a.size()), b.data(), int(b.size()), 0));
      const int icu = ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()), int32_t(a.size()),
                                   reinterpret_cast<const UChar*>(b.data()), int32_t(b.size()));
      // ucol_strcoll returns -1, 0 or 1, so it compares directly with Sign. Only the first five
      // differences are reported, but differ counts them all.
      if (ours != icu && ++differ <= 5) ADD_FAILURE() << GetParam().name << ": word " << i << " against " << j;
    }
  EXPECT_EQ(0, differ);
  en->sort = old;
  ucol_close(coll);
}

// The sort's name names each instantiation. The names hold only letters, as gtest requires.
INSTANTIATE_TEST_SUITE_P(DefaultSettings, IcuOrder,
                         ::testing::Values(IcuSort{"General", "root"}, IcuSort{"Spanish", "es"},
                                           IcuSort{"TraditionalSpanish", "es@collation=traditional"},
                                           IcuSort{"CanadianFrench", "fr_CA"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
