// Locale information items read back in every character form.
#include <string>

#include "nls/testing/nls_testing.h"

namespace {

using nlstest::LibraryTest;

// The library on its built-in objects only.
class BuiltInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TC_LOCALEDIR");
    ASSERT_EQ(TCE_DIRWARN, TCInit(nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0));
    loc = TCGetLocale("", 0, &rc);
    ASSERT_NE(nullptr, loc);
  }
  void TearDown() override {
    TCReleaseLocale(loc, 0);
    TCTerm();
  }
  std::string Text(int item, int size = 140, int flags = 0, int* result = nullptr) {
    char buf[140];
    std::memset(buf, 'Z', sizeof buf);
    int n = TCGetLocaleTextInfo(loc, item, buf, size, flags);
    if (result) *result = n;
    return n > 0 ? std::string(buf) : std::string("<") + std::to_string(n) + ">";
  }
  vxtest::TestRoot root;
  TCLocale* loc = nullptr;
  int rc = -1;
};

TEST_F(BuiltInTest, ItemsOfTheBuiltInLocale) {
  struct Row {
    int item;
    const char* text;
  } rows[] = {
      {2, "English"}, {3, "EN"}, {4, "English"}, {6, "UnitedStates"}, {7, "USA"}, {8, "United States"},
      {10, "US-ASCII"}, {12, "Binary"}, {13, "UnitedStates"}, {14, "US-ASCII"}, {15, "Binary"},
      {16, "Sunday"}, {22, "Saturday"}, {23, "Sun"}, {30, "January"}, {41, "December"}, {42, ""},
      {43, "Jan"}, {55, ""}, {56, "AM"}, {57, "PM"}, {59, "."}, {60, ","}, {61, ","}, {62, "3;0"},
      {64, "$"}, {65, "USD"}, {66, "."}, {67, ","}, {68, "3;0"}, {71, ""}, {72, "-"},
      {79, "%#I:%M:%S %p"}, {80, "%#m/%#d/%y"}, {81, "%A, %B %d, %Y"},
      {88, "English_UnitedStates.US-ASCII@Binary"},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.item);
    int n;
    EXPECT_EQ(r.text, Text(r.item, 140, 0, &n));
    EXPECT_EQ(int(std::strlen(r.text)) + 1, n);
    EXPECT_EQ(r.text, Text(r.item, 140, 1));  // the territory's value is the same here
    char16_t u[140];
    ASSERT_EQ(n, TCGetLocaleTextInfoU(loc, r.item, u, 140, 0));
    EXPECT_EQ(std::u16string(r.text, r.text + std::strlen(r.text)), std::u16string(u));
    uint32_t w[140];
    ASSERT_EQ(n, TCGetLocaleTextInfoW(loc, r.item, w, 140, 0));
    for (int i = 0; i < n; ++i) EXPECT_EQ(uint32_t(uint8_t(r.text[i])), w[i]);
  }
  struct Num {
    int item, value;
  } nums[] = {{1, 1}, {5, 1}, {9, 1}, {11, 0}, {58, 1}, {63, 2}, {69, 2}, {70, 2}, {73, 1}, {74, 0}, {75, 1},
              {76, 0}, {77, 3}, {78, 0}, {82, 1}, {83, 1}, {84, 0}, {85, 1}, {86, 1}, {87, 0}};
  for (auto& r : nums) {
    EXPECT_EQ(r.value, TCGetLocaleNumInfo(loc, r.item, 0)) << r.item;
    EXPECT_EQ(r.value, TCGetLocaleNumInfo(loc, r.item, 1)) << r.item;
  }
  // The handle's own copies of the territory's values.
  EXPECT_STREQ("$", loc->text[TC_CURRENCY_SYMBOL]);
  EXPECT_EQ(u"$", std::u16string(loc->textU[TC_CURRENCY_SYMBOL]));
  EXPECT_STREQ("%A, %B %d, %Y", loc->text[TC_LONG_DATE_FORMAT]);
  EXPECT_STREQ("", loc->text[TC_POSITIVE_SIGN]);
  EXPECT_EQ(0, std::memcmp(loc->sepChar, "\x2E\x2C\x2C\x2E\x2C", 5));
}

TEST_F(BuiltInTest, ErrorsSizesAndCurrentAgainstDefault) {
  int n;
  EXPECT_EQ(".", Text(59, 10, 0, &n));
  EXPECT_EQ(2, n);
  EXPECT_EQ("%A, ", Text(81, 5, 0, &n));  // cut to what fits
  EXPECT_EQ(5, n);
  char buf[4] = "abc";
  EXPECT_EQ(0, TCGetLocaleTextInfo(loc, 81, buf, 0, 0));
  EXPECT_STREQ("abc", buf);
  for (int item : {5, 9, 11, 58, 63, 88 + 1, 0}) {
    EXPECT_EQ(-1, TCGetLocaleTextInfo(loc, item, buf, 4, 0)) << item;
    EXPECT_EQ(TCE_BADITEM, TCGetError(loc));
  }
  EXPECT_EQ(-1, TCGetLocaleNumInfo(loc, 2, 0));
  EXPECT_EQ(TCE_BADITEM, TCGetError(loc));
  EXPECT_EQ(-1, TCGetLocaleNumInfo(loc, 63, 2));
  EXPECT_EQ(TCE_BADARG, TCGetError(loc));
  EXPECT_EQ(-1, TCGetLocaleTextInfo(loc, 59, buf, 4, 2));
  EXPECT_EQ(TCE_BADARG, TCGetError(loc));
  // A changed decimal point: current and default answers differ. The thousands separator
  // makes way first, as the two may not be equal.
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 60, "'", 1, 0));
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 59, ",", 1, 0));
  EXPECT_EQ(",", Text(59));
  EXPECT_EQ(".", Text(59, 10, 1));
  // A thousands separator set to NUL reads as an empty text.
  ASSERT_EQ(1, TCSetLocaleTextInfo(loc, 60, "", 1, 0));
  EXPECT_EQ("", Text(60, 10, 0, &n));
  EXPECT_EQ(1, n);
  EXPECT_EQ(0, TCSetLocaleTextInfo(loc, 14, "x", 1, 0));
  EXPECT_EQ(TCE_BADITEM, TCGetError(loc));
  ASSERT_EQ(1, TCSetLocaleNumInfo(loc, 63, 4));
  EXPECT_EQ(4, TCGetLocaleNumInfo(loc, 63, 0));
  EXPECT_EQ(2, TCGetLocaleNumInfo(loc, 63, 1));
  EXPECT_EQ(0, TCSetLocaleNumInfo(loc, 77, 5));
  EXPECT_EQ(TCE_NOTFOUND, TCGetError(loc));
  // The raw items: class 2 characters point into the handle.
  int cls;
  EXPECT_EQ(&loc->sepChar[TC_DECIMAL_POINT], TCLocaleGetTextItem(loc, 59, 1, &cls));
  EXPECT_EQ(2, cls);
  EXPECT_NE(nullptr, TCLocaleGetTextItem(loc, 59, 0, &cls));
  EXPECT_EQ(1, cls);
  EXPECT_EQ(nullptr, TCLocaleGetTextItem(loc, 88, 1, &cls));
}

std::u16string U(TCLocale* loc, int item, int flags = 0) {
  char16_t buf[140];
  int n = TCGetLocaleTextInfoU(loc, item, buf, 140, flags);
  return n > 0 ? std::u16string(buf) : u"<error>";
}

// Generated locales: their texts in the code page, in UCS-2 and as packed characters.
TEST_F(LibraryTest, ItemsOfGeneratedLocalesInEveryForm) {
  TCLocale* es = TCGetLocale("Spanish", 0, nullptr);
  ASSERT_NE(nullptr, es);
  EXPECT_EQ(u",", U(es, 59));
  EXPECT_EQ(u".", U(es, 60));
  EXPECT_EQ(u"EUR", U(es, 65));
  EXPECT_EQ(u"domingo", U(es, 16));
  EXPECT_EQ(u"enero", U(es, 30));
  EXPECT_EQ(u"ES", U(es, 3));
  EXPECT_EQ(u"Spanish_Spain.MS1252@Spanish", U(es, 88));
  char buf[16];
  EXPECT_EQ(2, TCGetLocaleTextInfo(es, 64, buf, 16, 0));
  EXPECT_EQ('\x80', buf[0]);  // the euro sign of MS1252
  TCReleaseLocale(es, 0);

  TCLocale* ja = TCGetLocale("Japanese", 0, nullptr);
  ASSERT_NE(nullptr, ja);
  EXPECT_EQ(2, TCGetLocaleNumInfo(ja, 85, 0));
  const char16_t yen = 0xFFE5;
  EXPECT_EQ(std::u16string(1, yen), U(ja, 64));
  const uint32_t packed = TCUcs2ToPacked(ja->codePage, yen);
  ASSERT_GT(packed, 0xFFu);
  struct Row {
    int size, flags, result;
    size_t bytes;
  } rows[] = {
      {16, 0, 3, 2},      // one double-byte character and the NUL
      {3, 0, 3, 2},       // just fits
      {2, 0, 1, 0},       // one short: the character is not cut
      {2, 0x4000, 2, 2},  // size in characters
      {1, 0, 1, 0},
  };
  for (auto& r : rows) {
    SCOPED_TRACE(r.size);
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(r.result, TCGetLocaleTextInfo(ja, 64, buf, r.size, r.flags));
    EXPECT_EQ(r.bytes, std::strlen(buf));
  }
  uint32_t w[8];
  EXPECT_EQ(2, TCGetLocaleTextInfoW(ja, 64, w, 8, 0));
  EXPECT_EQ(packed, w[0]);
  EXPECT_EQ(1, TCGetLocaleTextInfoW(ja, 64, w, 1, 0));
  char16_t days[8];
  ASSERT_EQ(4, TCGetLocaleTextInfoU(ja, 16, days, 8, 0));
  EXPECT_EQ(std::u16string(u"\u65E5\u66DC\u65E5"), std::u16string(days));
  EXPECT_EQ(4, TCGetLocaleTextInfoW(ja, 16, w, 8, 0));
  EXPECT_EQ(TCUcs2ToPacked(ja->codePage, 0x66DC), w[1]);
  TCReleaseLocale(ja, 0);

  // The shift-sensitive code page: the Ex form writes shift bytes and closes the text.
  TCLocale* eb = TCGetLocale("Japanese.IBM930", 0, nullptr);
  ASSERT_NE(nullptr, eb);
  EXPECT_EQ(1, TCGetLocaleNumInfo(eb, 87, 0));
  EXPECT_EQ(0, TCGetLocaleNumInfo(eb, 86, 0));
  const uint8_t so = TCCpSO(eb->codePage), si = TCCpSI(eb->codePage);
  uint8_t ebYen[4];
  ASSERT_EQ(2, TCUcs2ToMbchar(eb->codePage, yen, ebYen));
  struct ExRow {
    int state, size, result;
    std::string bytes;
  } exRows[] = {
      {0, 16, 5, {char(so), char(ebYen[0]), char(ebYen[1]), char(si)}},
      {0, 5, 5, {char(so), char(ebYen[0]), char(ebYen[1]), char(si)}},
      {0, 4, 1, ""},  // one short: the character, its shift-out and the closing shift-in do not fit
      {1, 16, 4, {char(ebYen[0]), char(ebYen[1]), char(si)}},  // already shifted out
  };
  for (auto& r : exRows) {
    SCOPED_TRACE(r.size);
    char out[16];
    EXPECT_EQ(r.result, TCGetLocaleTextInfoEx(eb, 64, out, r.state, r.size, 0));
    EXPECT_EQ(r.bytes, std::string(out));
  }
  // Names in an EBCDIC code page go through US-ASCII: "Japanese" in EBCDIC bytes.
  char name[16];
  ASSERT_EQ(9, TCGetLocaleTextInfo(eb, 2, name, 16, 0));
  uint8_t j[4];
  TCUcs2ToMbchar(eb->codePage, u'J', j);
  EXPECT_EQ(j[0], uint8_t(name[0]));
  EXPECT_EQ(u"Japanese", U(eb, 2));
  EXPECT_EQ(std::u16string(1, yen), U(eb, 64));
  EXPECT_EQ(2, TCGetLocaleTextInfoW(eb, 64, w, 8, 0));
  EXPECT_EQ(uint32_t(ebYen[0] << 8 | ebYen[1]), w[0]);
  TCReleaseLocale(eb, 0);
}

}  // namespace
