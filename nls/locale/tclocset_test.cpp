// The write side of the locale values: the rules per item in an ASCII and an EBCDIC code
// page, the Ex, U and W forms against the plain one, marks across a territory switch, and
// failed allocations.
#include <string>

#include "nls/testing/nls_testing.h"

namespace {

using nlstest::CountingHooks;
using nlstest::LibraryTest;

// The buffer starts empty and the getter's result is ignored, so a failed read gives "".
std::string Text(TCLocale* loc, int item) {
  char buf[300] = "";
  TCGetLocaleTextInfo(loc, item, buf, sizeof buf, 0);
  return buf;
}
// This is the UCS-2 form of Text, with the same empty result on failure.
std::u16string TextU(TCLocale* loc, int item) {
  char16_t buf[300] = {};
  TCGetLocaleTextInfoU(loc, item, buf, 300, 0);
  return buf;
}

// The value is passed with its exact size, so an embedded NUL is one byte of the value; ok and
// error are the expected return and TCGetError afterwards.
struct RuleRow {
  const char* name;
  int item;
  std::string value;  // in the code page
  int ok;
  int error;
};

// The rows run in order on one handle, so a row that succeeds changes what later rows meet, as
// "thousands separator back" shows.
void CheckRules(TCLocale* loc, const std::vector<RuleRow>& rows) {
  for (const RuleRow& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.ok, TCSetLocaleTextInfo(loc, r.item, r.value.data(), int(r.value.size()), 0));
    EXPECT_EQ(r.error, TCGetError(loc));
  }
}

TEST_F(LibraryTest, SeparatorRulesInAnAsciiCodePage) {
  TCLocale* loc = TCGetLocale("English", 0, nullptr);
  ASSERT_NE(nullptr, loc);
  CheckRules(loc, {
                      {"decimal point equal to the thousands separator", 59, ",", 0, 37},
                      {"decimal point a digit", 59, "7", 0, 37},
                      {"decimal point NUL", 59, std::string(1, '\0'), 0, 37},
                      {"decimal point two characters", 59, "ab", 0, 37},
                      {"thousands separator NUL", 60, std::string(1, '\0'), 1, 0},
                      {"thousands separator back", 60, ",", 1, 0},
                      {"list separator any byte", 61, "5", 1, 0},
                      {"monetary point equal to its separator", 66, ",", 0, 37},
                      {"monetary separator a digit", 67, "0", 0, 37},
                      {"size 0 for any item", 999, "", 1, 0},
                      {"unknown item", 999, "x", 0, 35},
                      {"currency symbol", 64, "EUR", 1, 0},
                      {"long format stored whole", 81, std::string(200, 'd'), 1, 0},
                  });
  // The 200-byte value reads back whole in both the code-page and the UCS-2 form.
  EXPECT_EQ(std::string(200, 'd'), Text(loc, 81));
  EXPECT_EQ(std::u16string(200, u'd'), TextU(loc, 81));
  // Swapping the two takes three calls.
  EXPECT_EQ(1, TCSetLocaleTextInfo(loc, 60, "'", 1, 0));
  EXPECT_EQ(1, TCSetLocaleTextInfo(loc, 59, ",", 1, 0));
  EXPECT_EQ(1, TCSetLocaleTextInfo(loc, 60, ".", 1, 0));
  EXPECT_EQ(",", Text(loc, 59));
  EXPECT_EQ(".", Text(loc, 60));
  // A flags value of 2 is refused, and error 2 is reported.
  EXPECT_EQ(0, TCSetLocaleTextInfo(loc, 59, "x", 1, 2));
  EXPECT_EQ(2, TCGetError(loc));
  TCReleaseLocale(loc, 0);
}

// Digits are judged by the code page: EBCDIC 0xF7 is refused while ASCII '7' passes.
TEST_F(LibraryTest, SeparatorRulesInAnEbcdicCodePage) {
  TCLocale* loc = TCGetLocale("Japanese.IBM930", 0, nullptr);
  ASSERT_NE(nullptr, loc);
  CheckRules(loc, {
                      {"EBCDIC digit seven", 59, "\xF7", 0, 37},
                      {"ASCII seven is no digit here", 59, "7", 1, 0},
                      {"EBCDIC comma as thousands separator", 60, "\x6B", 1, 0},
                      {"decimal point equal to it", 59, "\x6B", 0, 37},
                  });
  // Ex: a value opening with a shift-out is a shifted string; a name in shift mode is refused.
  uint8_t dbcs[2];
  ASSERT_EQ(2, TCUcs2ToMbchar(loc->codePage, u'\u3042', dbcs));
  // The value is a shift-out followed by one double-byte character, passed with state 0; the
  // leading byte makes it shifted.
  std::string shifted = std::string(1, char(TCCpSO(loc->codePage))) + char(dbcs[0]) + char(dbcs[1]);
  EXPECT_EQ(1, TCSetLocaleTextInfoEx(loc, 64, shifted.data(), 0, int(shifted.size()), 0));
  EXPECT_EQ(u"\u3042", TextU(loc, 64));
  // A separator given in shift state 1 is refused.
  EXPECT_EQ(0, TCSetLocaleTextInfoEx(loc, 59, "\x4B", 1, 1, 0));
  EXPECT_EQ(37, TCGetError(loc));
  // Single-byte and double-byte characters mixed in one value go through the U form, which gets
  // shift bytes added on this page.
  EXPECT_EQ(1, TCSetLocaleTextInfoU(loc, 72, u"-\u3042", -1, 0));
  EXPECT_EQ(u"-\u3042", TextU(loc, 72));
  TCReleaseLocale(loc, 0);
}

// Two handles on the same locale: one is set by the plain form, the other by U, W and Ex in turn,
// compared after each.
TEST_F(LibraryTest, TheFormsStoreWhatThePlainFormStores) {
  TCLocale* plain = TCGetLocale("English", 0, nullptr);
  TCLocale* forms = TCGetLocale("English", 0, nullptr);
  ASSERT_TRUE(plain && forms);
  const int items[] = {59, 60, 61, 62, 64, 68, 71, 72, 79, 80, 81};
  const char* values[] = {";", "_", "|", "3;2;0", "GBP", "2;0", "+", "~", "%H.%M", "%d-%m", "%A %d"};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(items[i]);
    ASSERT_EQ(1, TCSetLocaleTextInfo(plain, items[i], values[i], -1, 0));
    std::u16string u(values[i], values[i] + std::strlen(values[i]));
    std::vector<uint32_t> w(values[i], values[i] + std::strlen(values[i]));
    ASSERT_EQ(1, TCSetLocaleTextInfoU(forms, items[i], u.c_str(), int(u.size()), 0));
    EXPECT_EQ(Text(plain, items[i]), Text(forms, items[i]));
    EXPECT_EQ(TextU(plain, items[i]), TextU(forms, items[i]));
    ASSERT_EQ(1, TCSetLocaleTextInfoW(forms, items[i], w.data(), int(w.size()), 0));
    EXPECT_EQ(Text(plain, items[i]), Text(forms, items[i]));
    ASSERT_EQ(1, TCSetLocaleTextInfoEx(forms, items[i], values[i], 0, -1, 0));
    EXPECT_EQ(Text(plain, items[i]), Text(forms, items[i]));
  }
  // Equal masks show that the forms mark the same items as changed.
  EXPECT_EQ(plain->modifiedMask, forms->modifiedMask);
  EXPECT_EQ(1, TCSetLocaleTextInfoW(forms, 64, nullptr, 0, 0));
  // A separator of two units is refused.
  EXPECT_EQ(0, TCSetLocaleTextInfoU(forms, 59, u"ab", 2, 0));
  EXPECT_EQ(37, TCGetError(forms));
  TCReleaseLocale(plain, 0);
  TCReleaseLocale(forms, 0);
}

// Values the caller set stay through the change made by item 5. Unset values take the new
// territory's, checked against a fresh handle.
TEST_F(LibraryTest, MarkedValuesSurviveATerritorySwitch) {
  TCLocale* loc = TCGetLocale("Spanish", 0, nullptr);
  ASSERT_NE(nullptr, loc);
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 64, "XYZ", -1, 0));
  ASSERT_EQ(1, TCSetLocaleNumInfo(loc, 63, 7));
  TCLocale* us = TCGetLocale("English_UnitedStates", 0, nullptr);
  ASSERT_EQ(1, TCSetLocaleNumInfo(loc, 5, 840));
  EXPECT_EQ("XYZ", Text(loc, 64));
  EXPECT_EQ(7, TCGetLocaleNumInfo(loc, 63, 0));
  EXPECT_EQ(Text(us, 59), Text(loc, 59));
  EXPECT_EQ(Text(us, 80), Text(loc, 80));
  EXPECT_EQ(0, TCSetLocaleNumInfo(loc, 77, 5));
  // Both sets are refused, and only the second one's error is checked.
  EXPECT_EQ(0, TCSetLocaleNumInfo(loc, 73, 2));
  EXPECT_EQ(37, TCGetError(loc));
  TCReleaseLocale(us, 0);
  TCReleaseLocale(loc, 0);
}

// With counting hooks, each form runs with the first, second or third allocation from here made to
// fail. A failure must report 20 and leave both texts unchanged, and no block may remain after
// TCTerm.
TEST(LocaleSetters, FailedAllocationsChangeNothing) {
  vxtest::TestRoot root;
  unsetenv("TC_LOCALEDIR");
  CountingHooks::Reset();
  ASSERT_EQ(0, TCInit(nlstest::LocaleDir().c_str(), CountingHooks::Alloc, CountingHooks::Free,
                      CountingHooks::ObjAlloc, CountingHooks::ObjFree, 0, 0));
  TCLocale* loc = TCGetLocale("English", 0, nullptr);
  ASSERT_NE(nullptr, loc);
  const std::string before = Text(loc, 64);
  const std::u16string beforeU = TextU(loc, 64);
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE(step);
    for (int form = 0; form < 3; ++form) {
      // This makes the step-th allocation counted from now fail.
      CountingHooks::failAt = CountingHooks::allocations + step;
      const char* value = "a currency symbol longer than before";
      std::u16string u(value, value + std::strlen(value));
      std::vector<uint32_t> w(value, value + std::strlen(value));
      int rc = form == 0   ? TCSetLocaleTextInfo(loc, 64, value, -1, 0)
               : form == 1 ? TCSetLocaleTextInfoU(loc, 64, u.c_str(), -1, 0)
                           : TCSetLocaleTextInfoW(loc, 64, w.data(), int(w.size()), 0);
      CountingHooks::failAt = 0;
      if (rc == 0) {
        EXPECT_EQ(20, TCGetError(loc));
        EXPECT_EQ(before, Text(loc, 64));
        EXPECT_EQ(beforeU, TextU(loc, 64));
      } else {
        // A success means the failure point lay past the call's allocations; the old value is
        // restored so the next step compares against the same value.
        ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 64, before.c_str(), -1, 0));  // back for the next step
      }
    }
  }
  TCReleaseLocale(loc, 0);
  EXPECT_EQ(0, TCTerm());
  EXPECT_EQ(0u, CountingHooks::Live());
}

}  // namespace
