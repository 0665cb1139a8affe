// Sort keys: the element lookups and the key layout on a small sort object, keys built in
// the output against keys built in an allocated area, and the four transforms' forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nls/core/tcint.h"
#include "nls/testing/nls_sortobj.h"
#include "nls/testing/nls_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;
using nlstest::SortBuilder;

// a, b: letters; é: a letter with a backward secondary; '-': fourth level only; x expands
// into a b; c h contracts; page 0x4E has computed primaries and 0x01 no elements.
SortBuilder Letters() {
  SortBuilder b(5, 7);
  b.Char(u'a', {0x1234, 5, 7, 0})
      .Char(u'b', {0x1300, 5, 7, 0})
      .Char(u'c', {0x1400, 5, 7, 0})
      .Char(u'h', {0x1500, 5, 7, 0})
      .Char(u'A', {0x1234, 5, 9, 0})
      .Char(u'e', {0x1600, 6, 7, 0}, 0xB)
      .Char(u'E', {0x1600, 8, 7, 0}, 0xB)
      .Char(u'-', {0, 0, 0, 0x0042})
      .Expand(u'x', {0x1234, 5, 7, 0}, {0x1300, 5, 7, 0})
      .Contract(u'c', u'h', {0x1450, 5, 7, 0})
      .Page(0x4E, tcsort::PAGE_PRIMARY, 0x2000);
  return b;
}

class SortKeyTest : public nlstest::CodePageLocales {
 protected:
  Bytes Key(const std::u16string& s, int size = 256) {
    Bytes out(size_t(size) + 8, 0xEE);
    int n = TCBuildSortKey(en, out.data(), size, s.data(), int(s.size()));
    if (n < 0 || n > size) return Bytes(size_t(n < 0 ? 0 : n), 0xEE);
    return Bytes(out.begin(), out.begin() + n);
  }
};

struct KeyCase {
  const char* name;
  std::u16string text;
  Bytes key;
};

TEST_F(SortKeyTest, KeysOfTheSmallSort) {
  nlstest::ScopedSort use(en, Letters());
  const KeyCase cases[] = {
      {"one letter", u"a", {0x12, 0x34, 0, 0, 0}},
      {"empty", u"", {0, 0, 0}},
      {"defaults only", u"ab", {0x12, 0x34, 0x13, 0x00, 0, 0, 0}},
      {"tertiary kept up to the last non-default", u"Aa", {0x12, 0x34, 0x12, 0x34, 0, 0, 9, 0}},
      {"fourth level only: bare weights", u"--", {0, 0, 0, 0, 0x42, 0, 0x42}},
      {"fourth level with positions", u"a-", {0x12, 0x34, 0, 0, 0, 0, 2, 0, 0x42}},
      {"ignored page", u"a\u0101", {0x12, 0x34, 0, 0, 0}},
      {"computed page", u"\u4E05", {0x20, 0x05, 0, 0, 0}},
      {"contraction", u"ch", {0x14, 0x50, 0, 0, 0}},
      {"no contraction the other way", u"hc", {0x15, 0x00, 0x14, 0x00, 0, 0, 0}},
      {"expansion", u"x", {0x12, 0x34, 0x13, 0x00, 0, 0, 0}},
      {"backward secondaries in reverse order", u"eE", {0x16, 0, 0x16, 0, 0, 8, 6, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.key, Key(c.text)) << c.name;
  // A letter and the letter with a character without elements give equal keys.
  EXPECT_EQ(Key(u"a"), Key(u"a\u0101"));
}

TEST_F(SortKeyTest, InPlaceEqualsAllocatedAtEverySizeAndAlignment) {
  int err;
  TCObject* general = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, "General", 7, 0, &err);
  ASSERT_TRUE(general);
  TCObject* old = en->sort;
  en->sort = general;
  const std::u16string texts[] = {u"a", u"Stra\u00DFe", u"co-op", u"\u00C9t\u00E9", u"xx", u"ABCabc-'!"};
  for (const auto& t : texts) {
    // The reference: an output too small for the work area, so it is allocated.
    const int need = TCBuildSortKey(en, nullptr, 0, t.data(), int(t.size()));
    Bytes ref(static_cast<size_t>(need), 0);
    ASSERT_EQ(need, TCBuildSortKey(en, ref.data(), need, t.data(), int(t.size())));
    alignas(8) uint8_t area[1024];
    for (int align = 0; align < 4; ++align)
      for (int size = 0; size <= 400; ++size) {
        std::memset(area, 0xEE, sizeof area);
        uint8_t* out = area + align;
        const int gap = (4 - align) % 4;
        ASSERT_EQ(need, TCBuildSortKey(en, out, size, t.data(), int(t.size())));
        if (need <= size - gap) {
          ASSERT_EQ(0, std::memcmp(out, ref.data(), size_t(need))) << "size " << size << " align " << align;
          // Behind the key: zeros where the work area lay in the output, else untouched.
          const int n = int(t.size()), area = (8 * n + 3 + 3) / 4 * 4 + 8 * n;
          const uint8_t fill = size - gap >= area ? 0 : 0xEE;
          for (int i = need; i < size - gap; ++i) ASSERT_EQ(fill, out[i]) << size;
        } else {
          for (int i = 0; i < size; ++i) ASSERT_EQ(0xEE, out[i]) << "written at size " << size;
        }
        ASSERT_EQ(0xEE, out[size]) << "past the output at size " << size;
      }
  }
  en->sort = old;
}

TEST_F(SortKeyTest, TransformsOfEveryForm) {
  nlstest::ScopedSort use(en, Letters());
  auto plain = [&](const char* s, int options) {
    char out[64];
    int n = TCStrxfrm(en, out, sizeof out, s, -1, options);
    return n < 0 ? Bytes() : Bytes(out, out + n);
  };
  const Bytes a = {0x12, 0x34, 0, 0, 0};
  EXPECT_EQ(a, plain("a", 0));
  EXPECT_EQ(plain("Aa", 0), plain("Aa", 0x4000));
  EXPECT_EQ(plain("AA", 0), plain("aa", int(0x80000040u)));  // the code page's upper case
  EXPECT_EQ(plain("a", 0), plain("a", int(0x80000041u)));    // single-byte: width folds nothing
  en->lastError = 77;
  char out[4];
  EXPECT_EQ(5, TCStrxfrm(en, out, 4, "a", 1, 0));
  EXPECT_EQ(77, en->lastError);  // too small is no failure
  EXPECT_EQ(-1, TCStrxfrm(en, out, 4, "a", 1, 0x41));
  EXPECT_EQ(TCE_BADARG, en->lastError);
  char two[2] = {'x', 'x'};
  EXPECT_EQ(3, TCStrxfrm(en, two, 2, "", 0, 0));
  EXPECT_EQ(0, two[0] | two[1]);
  EXPECT_EQ(0, TCStrxfrm(en, two, 0, "", 0, 0));

  char u8[64];
  const char16_t u[] = u"aA";
  EXPECT_EQ(plain("aA", 0), Bytes(u8, u8 + TCStrxfrmU(en, u8, 64, u, -1, 0)));
  const uint32_t w[] = {'a', 'A', 0};
  EXPECT_EQ(plain("aA", 0), Bytes(u8, u8 + TCWcsxfrm(en, u8, 64, w, -1, 0)));
  EXPECT_EQ(plain("AA", 0), Bytes(u8, u8 + TCWcsxfrm(en, u8, 64, w, 2, int(0x80000040u))));
}

TEST_F(SortKeyTest, WithoutASortObject) {
  ASSERT_EQ(nullptr, ja->sort);
  char out[16];
  EXPECT_EQ(3, TCStrxfrm(ja, out, sizeof out, "abc", 3, 0));
  EXPECT_EQ(0, std::memcmp(out, "abc", 3));
  const uint32_t w[] = {0x41, 0x8140};
  EXPECT_EQ(8, TCWcsxfrm(ja, out, sizeof out, w, 2, 0));
  EXPECT_EQ(Bytes({0, 0, 0, 0x41, 0, 0, 0x81, 0x40}), Bytes(out, out + 8));
  const char16_t u[] = {0x3042};
  EXPECT_EQ(2, TCStrxfrmU(ja, out, sizeof out, u, 1, 0));
  EXPECT_EQ(Bytes({0x30, 0x42}), Bytes(out, out + 2));
  // Folded text written back whole characters at a time: "ab\x82\xa0" upper-cased needs 4
  // bytes; three hold only the two letters.
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(4, TCStrxfrm(ja, out, 3, "ab\x82\xa0", 4, int(0x80000040u)));
  EXPECT_EQ(Bytes({'A', 'B', 0xEE}), Bytes(out, out + 3));
  // A counted text that ends inside a double-byte character drops it.
  EXPECT_EQ(2, TCStrxfrm(ja, out, sizeof out, "ab\x82", 3, int(0x80000040u)));
}

TEST_F(SortKeyTest, ShiftStateTextsAndStates) {
  int err;
  TCObject* general = TCGetObjFromName(tcGlobals->objManager, TCT_SORT, "General", 7, 0, &err);
  ASSERT_TRUE(general);
  TCObject* old = eb->sort;
  eb->sort = general;
  const uint8_t so = TCCpSO(eb->codePage), si = TCCpSI(eb->codePage);
  const std::string dbcs = "\x42\x81\x45\x41";  // two double-byte characters
  const std::string withShift = std::string(1, char(so)) + dbcs + char(si) + "\xC1";
  char k1[128], k2[128];
  const int n1 = TCStrxfrmEx(eb, k1, sizeof k1, withShift.data(), 0, int(withShift.size()), 0);
  const std::string noLead = dbcs + char(si) + "\xC1";
  const int n2 = TCStrxfrmEx(eb, k2, sizeof k2, noLead.data(), 1, int(noLead.size()), 0);
  ASSERT_GT(n1, 3);
  EXPECT_EQ(Bytes(k1, k1 + n1), Bytes(k2, k2 + n2));
  EXPECT_EQ(n1, TCStrxfrmEx(eb, k2, sizeof k2, withShift.data(), 0, int(withShift.size()), int(0x80000041u)));
  EXPECT_EQ(Bytes(k1, k1 + n1), Bytes(k2, k2 + n1));
  eb->sort = old;
}

TEST(SortKeyMemory, AFailedWorkAreaGives20AndLeaksNothing) {
  using H = nlstest::CountingHooks;
  H::Reset();
  unsetenv("TC_LOCALEDIR");
  ASSERT_EQ(0, TCInit(nlstest::LocaleDir().c_str(), H::Alloc, H::Free, H::ObjAlloc, H::ObjFree, 0, 0));
  TCLocale* en = TCGetLocale("English", 0, nullptr);
  ASSERT_TRUE(en && en->sort);
  const size_t live = H::Live();
  char small[4];
  for (long at = 1; at <= 2; ++at) {  // the transform's work array, then the key's work area
    H::failAt = H::allocations + at;
    EXPECT_EQ(-1, TCStrxfrm(en, small, sizeof small, "abc", 3, 0)) << at;
    EXPECT_EQ(TCE_NOMEM, en->lastError);
    EXPECT_EQ(live, H::Live());
  }
  H::failAt = H::allocations + 1;
  EXPECT_EQ(0, TCStrcoll(en, "abc", 3, "abd", 3, int(0x80000040u)));
  EXPECT_EQ(TCE_NOMEM, en->lastError);
  H::failAt = 0;
  EXPECT_EQ(live, H::Live());
  TCReleaseLocale(en, 0);
  EXPECT_EQ(0, TCTerm());
  EXPECT_EQ(0u, H::Live());
}

}  // namespace
