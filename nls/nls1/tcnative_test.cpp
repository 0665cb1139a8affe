// The bridge from Windows locales: LCIDs to native names, Windows pictures to the library's
// formats, the user's locale name and the Windows values copied into a locale.
#include <string>

#include "nls/nls1/nls1.h"
#include "nls/testing/nls_testing.h"
#include "platform/registry.h"
#include "platform/root.h"

namespace {

using nlstest::LibraryTest;

// The buffer is always 132 bytes; a smaller size checks truncation.
std::string Map(uint32_t lcid, unsigned size = 132) {
  char buf[132];
  return TCMapNativeLocale(&lcid, buf, size);
}

// These rows cover both Spanish LCIDs, names that have no code page, and ids between or beyond the
// rows. 0x00010409 shows that the high bits are not masked off.
TEST(NativeTable, FindsEveryRowAndNothingBetween) {
  struct Row {
    uint32_t lcid;
    const char* name;
  };
  const Row rows[] = {
      {0x0401, "Arabic_SaudiArabia.MS1256"},
      {0x0409, "English_UnitedStates.MS1252"},
      {0x040A, "Spanish_Spain.MS1252@TraditionalSpanish"},
      {0x0C0A, "Spanish_Spain.MS1252@Spanish"},
      {0x0417, "Rhaeto-Romanic"},
      {0x240A, "Spanish_Columbia.MS1252"},
      {0x400A, "Spanish_Boliva.MS1252"},
      {0x0437, "Unknown"},
      {0x0000, "Unknown"},
      {0xFFFF, "Unknown"},
      {0x00010409, "Unknown"},
      {0x0C0B, "Unknown"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.name, Map(r.lcid));
  }
  // Every 16-bit LCID: 114 are found, in ascending order of their ids.
  int found = 0;
  // All 65536 ids are tried. The count also shows that the binary search reaches each of the 114
  // rows.
  for (uint32_t lcid = 0; lcid <= 0xFFFF; ++lcid)
    if (Map(lcid) != "Unknown") ++found;
  EXPECT_EQ(114, found);
  // With size 10, nine characters and the terminator remain.
  EXPECT_EQ("English_U", Map(0x0409, 10));
}

struct PictureRow {
  const char16_t* picture;
  const char16_t* format;
};

// Traced: "ddddd" is dddd then d; "gg g" is the empty gg, the space and g; "'Week' ww" drops the
// quotes and keeps ww; thirty d's are seven dddd and one dd.
TEST(NativeFormat, PicturesRunsAndQuotes) {
  const PictureRow rows[] = {
      {u"h:mm:ss tt", u"%#I:%M:%S %p"},
      {u"M/d/yy", u"%#m/%#d/%y"},
      {u"dddd, MMMM dd, yyyy", u"%A, %B %d, %Y"},
      {u"ddddd", u"%A%#d"},
      {u"yyy", u"%y%#y"},
      {u"HH:m:s t", u"%H:%#M:%#S %p"},
      {u"H h hh MMM ddd", u"%#H %#I %I %b %a"},
      {u"gg g", u" g"},
      {u"'Week' ww", u"Week ww"},
      {u"d 'unclosed", u"%#d unclosed"},
      {u"''", u""},
      {u"dddddddddddddddddddddddddddddd", u"%A%A%A%A%A%A%A%d"},
  };
  for (const PictureRow& r : rows) {
    char16_t out[32];
    TCConvertNativeFormat(r.picture, out);
    EXPECT_EQ(std::u16string(r.format), std::u16string(out));
  }
  // At most 31 units and the terminator.
  char16_t out[40];
  for (char16_t& c : out) c = u'#';
  TCConvertNativeFormat(u"'abcdefghijklmnopqrstuvwxyz0123456789'", out);
  EXPECT_EQ(31u, std::u16string(out).size());
  EXPECT_EQ(u'#', out[32]);
}

class NativeValues : public LibraryTest {
 protected:
  // Writes a user value under Control Panel\International; TCSetNativeValues reads these values
  // when noOverride is 0.
  void SetUser(const char* name, const char* value) {
    platform::RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, "Control Panel\\International"));
    ASSERT_EQ(ERROR_SUCCESS, key.SetString(name, value));
  }
  // Uses EXPECT rather than ASSERT, so the caller can receive null and must check it, as the
  // US-ASCII case does.
  TCLocale* Fresh(const char* name) {
    TCLocale* loc = TCGetLocale(name, 0, nullptr);
    EXPECT_NE(nullptr, loc);
    return loc;
  }
  // Returns the empty string when the item writes nothing into the buffer.
  std::string Text(TCLocale* loc, int item) {
    char buf[64] = "";
    TCGetLocaleTextInfo(loc, item, buf, sizeof buf, 0);
    return buf;
  }
};

// The order matters. Without TC_LANG the name comes from the user LCID and the call returns 2.
// Setting Locale to 00000C0A switches that name to modern Spanish, and TC_LANG then takes over
// with 1, truncated at size 10.
TEST_F(NativeValues, UserLocaleNameFromTcLangOrWindows) {
  unsetenv("TC_LANG");
  char buf[132];
  EXPECT_EQ(2, TCGetUserLocale(buf, sizeof buf));
  EXPECT_STREQ("English_UnitedStates.MS1252", buf);
  SetUser("Locale", "00000C0A");
  EXPECT_EQ(2, TCGetUserLocale(buf, sizeof buf));
  EXPECT_STREQ("Spanish_Spain.MS1252@Spanish", buf);
  setenv("TC_LANG", "Japanese_Japan.MS932", 1);
  EXPECT_EQ(1, TCGetUserLocale(buf, 10));
  EXPECT_STREQ("Japanese_", buf);
  EXPECT_EQ(1, TCGetUserLocale(buf, sizeof buf));
  EXPECT_STREQ("Japanese_Japan.MS932", buf);
  unsetenv("TC_LANG");
}

TEST_F(NativeValues, UnitedStatesValuesWithAndWithoutOverrides) {
  SetUser("sThousand", ".");
  SetUser("sDecimal", ",");
  SetUser("iCurrDigits", "3");
  SetUser("sTimeFormat", "HH:mm");
  SetUser("sCurrency", "US$");
  // Starting from a Spanish locale makes each United States value a visible change. Item 80 comes
  // from the M/d/yy picture and item 69 follows iCurrDigits.
  TCLocale* loc = Fresh("Spanish");
  uint32_t lcid = 0x0409;
  TCSetNativeValues(&lcid, loc, 0);
  EXPECT_EQ('.', loc->sepChar[TC_THOUSANDS_SEP]);
  EXPECT_EQ(u',', loc->sepCharU[TC_DECIMAL_POINT]);
  EXPECT_EQ(3, TCGetLocaleNumInfo(loc, 69, 0));
  EXPECT_EQ("%H:%M", Text(loc, 79));
  EXPECT_EQ("US$", Text(loc, 64));
  EXPECT_EQ("%#m/%#d/%y", Text(loc, 80));
  EXPECT_EQ("3;0", Text(loc, 62));
  // With overrides off, the Control Panel values written above are ignored and Windows' own United
  // States values are read.
  TCSetNativeValues(&lcid, loc, 1);  // the Windows defaults
  EXPECT_EQ(',', loc->sepChar[TC_THOUSANDS_SEP]);
  EXPECT_EQ('.', loc->sepChar[TC_DECIMAL_POINT]);
  EXPECT_EQ(2, TCGetLocaleNumInfo(loc, 69, 0));
  EXPECT_EQ("%#I:%M:%S %p", Text(loc, 79));
  EXPECT_EQ("$", Text(loc, 64));
  TCReleaseLocale(loc, 0);
}

TEST_F(NativeValues, SeparatorsTheCodePageCannotHoldKeepTheirValue) {
  SetUser("sThousand", "\xC2\xA0");  // U+00A0: one byte in MS1252, none in US-ASCII
  SetUser("sDecimal", "\xE2\x80\xA2");  // U+2022: one byte in MS1252, two in MS932
  uint32_t lcid = 0x0409;
  TCLocale* latin = Fresh("English.MS1252");
  TCSetNativeValues(&lcid, latin, 0);
  EXPECT_EQ('\xA0', latin->sepChar[TC_THOUSANDS_SEP]);
  EXPECT_EQ(u'\u2022', latin->sepCharU[TC_DECIMAL_POINT]);
  // U+2022 needs two bytes in MS932, so the Japanese decimal point keeps its value.
  TCLocale* jp = Fresh("Japanese");
  char before = jp->sepChar[TC_DECIMAL_POINT];
  TCSetNativeValues(&lcid, jp, 0);
  EXPECT_EQ(before, jp->sepChar[TC_DECIMAL_POINT]);
  // A US-ASCII locale may not be present, so this part runs only when it loads.
  TCLocale* ascii = Fresh("English.US-ASCII");
  if (ascii) {
    char thousands = ascii->sepChar[TC_THOUSANDS_SEP];
    TCSetNativeValues(&lcid, ascii, 0);
    EXPECT_EQ(thousands, ascii->sepChar[TC_THOUSANDS_SEP]);
    TCReleaseLocale(ascii, 0);
  }
  TCReleaseLocale(latin, 0);
  TCReleaseLocale(jp, 0);
}

TEST_F(NativeValues, NinetyEightRootReadsAnsiText) {
  // With the root set to the 9x family, the text is read through the A form. The UTF-8 euro ends
  // as MS1252's single byte 0x80.
  platform::SetRootSetting(root.path(), "system", "family", "9x");
  SetUser("sCurrency", "\xE2\x82\xAC");  // the euro sign, stored as UTF-8 text
  TCLocale* loc = Fresh("English.MS1252");
  uint32_t lcid = 0x0409;
  TCSetNativeValues(&lcid, loc, 0);
  EXPECT_EQ("\x80", Text(loc, 64));
  TCReleaseLocale(loc, 0);
}

TEST_F(NativeValues, UnknownLcidChangesNothing) {
  TCLocale* loc = Fresh("Spanish");
  std::string grouping = Text(loc, 62), time = Text(loc, 79);
  char dp = loc->sepChar[TC_DECIMAL_POINT];
  // Every query fails for this id, and each assignment depends on its query succeeding, so nothing
  // changes.
  uint32_t lcid = 0x04FF;  // no locale resolves it
  TCSetNativeValues(&lcid, loc, 0);
  EXPECT_EQ(dp, loc->sepChar[TC_DECIMAL_POINT]);
  EXPECT_EQ(grouping, Text(loc, 62));
  EXPECT_EQ(time, Text(loc, 79));
  TCReleaseLocale(loc, 0);
}

TEST_F(NativeValues, ConvertNativeLocale) {
  int rc = -1;
  uint32_t lcid = 0x0409;
  TCLocale* loc = TCConvertNativeLocale(&lcid, 0, &rc);
  ASSERT_NE(nullptr, loc);
  EXPECT_EQ(0, rc);
  TCReleaseLocale(loc, 0);
  EXPECT_EQ(nullptr, TCConvertNativeLocale(&lcid, 2, &rc));
  EXPECT_EQ(TCE_BADARG, rc);
  // French and the modern Spanish sort are in the directory: no fall-back needed.
  for (uint32_t id : {0x040Cu, 0x0C0Au, 0x040Au}) {
    lcid = id;
    loc = TCConvertNativeLocale(&lcid, 0, &rc);
    EXPECT_NE(nullptr, loc) << std::hex << id;
    if (loc) TCReleaseLocale(loc, 0);
  }
  lcid = 0x0437;
  EXPECT_EQ(nullptr, TCConvertNativeLocale(&lcid, 0, &rc));
  EXPECT_NE(0, rc);
  // Only flag 4 lets the name "Unknown" that 0x0437 maps to produce a locale.
  loc = TCConvertNativeLocale(&lcid, 4, &rc);  // "Unknown" falls back under flag 4
  ASSERT_NE(nullptr, loc);
  TCReleaseLocale(loc, 0);
}

}  // namespace
