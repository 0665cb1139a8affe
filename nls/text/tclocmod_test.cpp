// Modifiable values of a handle across territory and code-page switches.
#include <string>
#include <vector>

#include "nls/testing/nls_testing.h"

namespace {

using nlstest::CountingHooks;

// A handle's values as text, for "exactly as before" comparisons.
std::string Snapshot(const TCLocale* loc) {
  // The struct's raw bytes up to lastError, so lastError and anything after it are left out of
  // comparisons; each text slot then adds '|', its bytes and its UCS-2 units.
  std::string s(reinterpret_cast<const char*>(loc), offsetof(TCLocale, lastError));
  for (int i = 0; i < 8; ++i) {
    s += '|';
    s += loc->text[i] ? loc->text[i] : "(null)";
    if (loc->textU[i]) s.append(reinterpret_cast<const char*>(loc->textU[i]), 2 * std::char_traits<char16_t>::length(loc->textU[i]));
  }
  return s;
}

class ModifiableTest : public ::testing::Test {
 protected:
  // Each test runs on counting hooks so TearDown can check that every allocation was freed, and
  // freed through the hook matching the one that made it.
  void SetUp() override {
    unsetenv("TC_LOCALEDIR");
    CountingHooks::Reset();
    ASSERT_EQ(0, TCInit(nlstest::LocaleDir().c_str(), CountingHooks::Alloc, CountingHooks::Free,
                        CountingHooks::ObjAlloc, CountingHooks::ObjFree, 0, 0));
  }
  void TearDown() override {
    // Failure injection is switched off before TCTerm so cleanup's own allocations cannot fail.
    CountingHooks::failAt = 0;
    EXPECT_EQ(0, TCTerm());
    EXPECT_EQ(0u, CountingHooks::Live());
    EXPECT_EQ(0, CountingHooks::wrongPair);
  }
  std::string Text(TCLocale* loc, int item, int flags = 0) {
    char buf[140];
    // "<error>" marks any non-positive return, so a failure shows up as a mismatch rather than
    // stale buffer contents.
    return TCGetLocaleTextInfo(loc, item, buf, sizeof buf, flags) > 0 ? buf : "<error>";
  }
  vxtest::TestRoot root;
};

TEST_F(ModifiableTest, SetValuesSurviveATerritorySwitch) {
  TCLocale* loc = TCGetLocale("English", 0, nullptr);
  ASSERT_NE(nullptr, loc);
  EXPECT_EQ("$", Text(loc, 64));
  // Setting values marks them modified: 0x20000 is the mask of text slot 1 and 0x1 guards the
  // first number value, giving 0x20001.
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 64, "US$", -1, 0));
  ASSERT_EQ(1, TCSetLocaleNumInfo(loc, 63, 5));
  EXPECT_EQ(0x20001u, loc->modifiedMask);
  // Item 5 switches the territory by number; set values must keep their values while unset ones
  // follow the new territory.
  ASSERT_EQ(1, TCSetLocaleNumInfo(loc, 5, 724));  // to Spain
  EXPECT_EQ(724, TCGetLocaleNumInfo(loc, 5, 0));
  EXPECT_EQ("US$", Text(loc, 64));
  EXPECT_EQ("\x80", Text(loc, 64, 1));  // the territory's own symbol
  EXPECT_EQ(5, TCGetLocaleNumInfo(loc, 63, 0));
  EXPECT_EQ(",", Text(loc, 59));  // not set: follows the territory
  EXPECT_EQ(".", Text(loc, 60));
  // And back by name; the set value still stands.
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 6, "unitedstates", -1, 0));
  EXPECT_EQ(".", Text(loc, 59));
  EXPECT_EQ("US$", Text(loc, 64));
  // An unknown territory number returns 0 and leaves TCE_NOTFOUND in the handle.
  EXPECT_EQ(0, TCSetLocaleNumInfo(loc, 5, 9999));
  EXPECT_EQ(TCE_NOTFOUND, TCGetError(loc));
  EXPECT_EQ(0, TCReleaseLocale(loc, 0));
}

TEST_F(ModifiableTest, CodePageSwitchThatCannotHoldASeparatorIsRefused) {
  int err;
  // Loading the page before live is read keeps any allocation for the load out of the
  // before-and-after count.
  ASSERT_NE(nullptr, TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, 932, 0, &err));  // loaded beforehand
  TCLocale* loc = TCGetLocale("English", 0, nullptr);
  // The section sign is one byte in MS1252 and two in MS932.
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 60, "\xA7", 1, 0));
  std::string before = Snapshot(loc);
  size_t live = CountingHooks::Live();
  // Item 9 switches the code page by number; the separator check refuses before anything is
  // allocated, so snapshot and live count must both be unchanged.
  EXPECT_EQ(0, TCSetLocaleNumInfo(loc, 9, 932));
  EXPECT_EQ(TCE_NOSBCS, TCGetError(loc));
  EXPECT_EQ(before, Snapshot(loc));
  EXPECT_EQ(live, CountingHooks::Live());
  EXPECT_EQ(1252, TCGetLocaleNumInfo(loc, 9, 0));
  TCReleaseLocale(loc, 0);
}

TEST_F(ModifiableTest, SwitchToAShiftSensitiveCodePageReencodesTheTexts) {
  TCLocale* loc = TCGetLocale("Japanese", 0, nullptr);
  ASSERT_NE(nullptr, loc);
  // Item 10 switches the code page by name.
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 10, "IBM930", -1, 0));
  // A shift page sets TCLF_SHIFT and, its maximum width being above 1, clears TCLF_SINGLE_BYTE.
  EXPECT_EQ(TCLF_SHIFT, loc->flags & (TCLF_SHIFT | TCLF_SINGLE_BYTE));
  TCObject* cp = loc->codePage;
  uint8_t yen[4];
  ASSERT_EQ(2, TCUcs2ToMbchar(cp, 0xFFE5, yen));
  const std::string expect = {char(TCCpSO(cp)), char(yen[0]), char(yen[1])};  // no closing shift-in
  EXPECT_EQ(expect, std::string(loc->text[TC_CURRENCY_SYMBOL]));
  EXPECT_EQ(std::u16string(1, char16_t(0xFFE5)), std::u16string(loc->textU[TC_CURRENCY_SYMBOL]));
  uint8_t dot[4];
  TCUcs2ToMbchar(cp, u'.', dot);
  EXPECT_EQ(char(dot[0]), loc->sepChar[TC_DECIMAL_POINT]);
  // The date formats (ASCII) are single bytes of the EBCDIC page now.
  char16_t back[64];
  // Decoding the new bytes must give back the UCS-2 copy, which the switch does not touch.
  int n = TCStringToUcs2(cp, reinterpret_cast<const uint8_t*>(loc->text[TC_SHORT_DATE_FORMAT]), -1, back);
  EXPECT_EQ(std::u16string(loc->textU[TC_SHORT_DATE_FORMAT]), std::u16string(back, size_t(n)));
  // And back to MS932.
  ASSERT_EQ(1, TCSetLocaleNumInfo(loc, 9, 932));
  // Back on a page without shift states, the SO byte is dropped and only the two-byte yen remains.
  EXPECT_EQ(std::string("\x81\x8F"), std::string(loc->text[TC_CURRENCY_SYMBOL]));
  TCReleaseLocale(loc, 0);
}

// Every allocation of a switch made to fail in turn: the handle is exactly as before, or the
// switch succeeded; either way nothing leaks.
TEST_F(ModifiableTest, AllocationFailureInASwitchLeaksNothing) {
  struct Switch {
    const char* start;
    int item, value;
  } switches[] = {{"English", 5, 724}, {"English", 5, 392}, {"Japanese", 9, 930}, {"Spanish", 9, 57352}};
  for (auto& sw : switches) {
    SCOPED_TRACE(std::string(sw.start) + " item " + std::to_string(sw.item));
    int failures = 0, successes = 0;
    // failAt counts from the allocations made so far, so run n fails the nth allocation of the
    // switch; 40 runs reach past the switch's allocations, so both outcomes must occur.
    for (long n = 1; n <= 40; ++n) {
      TCLocale* loc = TCGetLocale(sw.start, 0, nullptr);
      ASSERT_NE(nullptr, loc);
      // The set currency must be kept on success and restored with everything else on failure.
      TCSetLocaleTextInfo(loc, 64, "X", 1, 0);  // one set value rides along
      std::string before = Snapshot(loc);
      size_t live = CountingHooks::Live();
      CountingHooks::failAt = CountingHooks::allocations + n;
      int ok = TCSetLocaleNumInfo(loc, sw.item, sw.value);
      CountingHooks::failAt = 0;
      if (ok) {
        ++successes;
        EXPECT_EQ(sw.value, TCGetLocaleNumInfo(loc, sw.item, 0));
        EXPECT_EQ(std::u16string(u"X"), std::u16string(loc->textU[TC_CURRENCY_SYMBOL]));
      } else {
        ++failures;
        EXPECT_EQ(TCE_NOMEM, TCGetError(loc)) << n;
        // On failure the handle must be byte-for-byte as before and no new block left live, which
        // checks the undo path of both switch kinds.
        EXPECT_EQ(before, Snapshot(loc)) << n;
        EXPECT_EQ(live, CountingHooks::Live()) << n;
      }
      EXPECT_EQ(0, TCReleaseLocale(loc, 0));
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(successes, 0);
  }
  // Loaded objects stay; every handle's block is back.
  EXPECT_EQ(0, CountingHooks::wrongPair);
}

TEST_F(ModifiableTest, ConvertCodepageTextBetweenFamilies) {
  int err;
  TCObject* ms932 = TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, 932, 0, &err);
  TCObject* ibm930 = TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, 930, 0, &err);
  TCObject* utf8 = TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, TC_UTF8_ID, 0, &err);
  const std::u16string text = u"a\u65E5\u672Cb\uFF21c";
  uint8_t src[64], mid[64], out[64], expect[64];
  int n = TCUcs2ToString(ms932, text.data(), 0, int(text.size()), src);
  // The converter reads up to a zero byte, and the returned byte count does not include one.
  src[n] = 0;
  int m = TCConvertCodepageText(ms932, ibm930, src, mid);
  char16_t back[32];
  // m includes the terminator, so m - 1 bytes are decoded.
  int k = TCStringToUcs2(ibm930, mid, m - 1, back);
  EXPECT_EQ(text, std::u16string(back, size_t(k)));
  m = TCConvertCodepageText(ibm930, utf8, mid, out);
  int e = TCUcs2ToString(utf8, text.data(), 0, int(text.size()), expect);
  // The converter's count includes the terminator, the expected encoding's does not.
  EXPECT_EQ(e + 1, m);
  EXPECT_EQ(0, std::memcmp(out, expect, size_t(e)));
}

}  // namespace
