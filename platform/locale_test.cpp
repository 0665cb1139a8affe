// The user's and the thread's locale, locale values with Windows's buffer rules and the
// user's overrides, and code-page text widened over iconv.
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/internal/locale_defaults.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "tests/support/test_root.h"

namespace platform {
namespace {

// Each test gets its own vxtest::TestRoot. SetUser writes a string value under the user's Control
// Panel\International key. A failed ASSERT inside it ends only the helper, not the test.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUser(const char* name, const char* value) {
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, "Control Panel\\International"));
    ASSERT_EQ(ERROR_SUCCESS, key.SetString(name, value));
  }
  vxtest::TestRoot root;
};

// The user's LCID falls back to the root's lcid. A hexadecimal registry Locale then takes
// precedence, while the system LCID stays at the root's value.
TEST_F(LocaleTest, UserLocaleFromTheRegistryThenTheRoot) {
  EXPECT_EQ(0x0409u, GetUserDefaultLCID());
  SetRootSetting(root.path(), "locale", "lcid", "0x0407");
  EXPECT_EQ(0x0407u, GetUserDefaultLCID());
  SetUser("Locale", "00000411");
  EXPECT_EQ(0x0411u, GetUserDefaultLCID());
  EXPECT_EQ(0x0407u, GetSystemDefaultLCID());
}

// The thread locale starts at the user's, and a change is seen only by the thread that made it: a
// new thread still reads 0x0C0A. Refused values, 0 or an LCID ICU cannot resolve, leave it at
// 0x0411.
TEST_F(LocaleTest, ThreadLocaleStartsAtTheUsersAndStaysPerThread) {
  SetUser("Locale", "00000C0A");
  EXPECT_EQ(0x0C0Au, GetThreadLocale());
  ASSERT_TRUE(SetThreadLocale(0x0411));
  EXPECT_EQ(0x0411u, GetThreadLocale());
  LCID other = 0;
  std::thread([&] { other = GetThreadLocale(); }).join();
  EXPECT_EQ(0x0C0Au, other);
  SetLastError(0);
  EXPECT_FALSE(SetThreadLocale(0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(SetThreadLocale(0x00F00409));
  EXPECT_EQ(0x0411u, GetThreadLocale());
}

TEST_F(LocaleTest, BufferRulesAndOverrides) {
  char buf[32];
  // "h:mm:ss tt" is 10 characters, so both the size query and the copy return 11, and a size of 10
  // fails.
  EXPECT_EQ(11, GetLocaleInfoA(0x0409, LOCALE_STIMEFORMAT, nullptr, 0));
  EXPECT_EQ(11, GetLocaleInfoA(0x0409, LOCALE_STIMEFORMAT, buf, sizeof buf));
  EXPECT_STREQ("h:mm:ss tt", buf);
  SetLastError(0);
  EXPECT_EQ(0, GetLocaleInfoA(0x0409, LOCALE_STIMEFORMAT, buf, 10));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(4, GetLocaleInfoA(0x0409, LOCALE_SGROUPING, buf, sizeof buf));
  EXPECT_STREQ("3;0", buf);

  // The user's LCID is 0x0409 here, so these overrides reach both LOCALE_USER_DEFAULT and an
  // explicit 0x0409. LOCALE_NOUSEROVERRIDE brings back the built-in separator.
  SetUser("sThousand", "'");
  SetUser("iCurrDigits", "0");
  EXPECT_EQ(2, GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, sizeof buf));
  EXPECT_STREQ("'", buf);
  GetLocaleInfoA(0x0409, LOCALE_ICURRDIGITS, buf, sizeof buf);
  EXPECT_STREQ("0", buf);
  GetLocaleInfoA(0x0409, LOCALE_STHOUSAND | LOCALE_NOUSEROVERRIDE, buf, sizeof buf);
  EXPECT_STREQ(",", buf);

  char16_t wide[32];
  // The W form counts UTF-16 units: one for the symbol plus the terminator. A one-unit buffer
  // holds only the terminator, so it fails.
  EXPECT_EQ(2, GetLocaleInfoW(0x0409, LOCALE_SCURRENCY, wide, 32));
  EXPECT_EQ(u"$", std::u16string(wide));
  EXPECT_EQ(0, GetLocaleInfoW(0x0409, LOCALE_SCURRENCY, wide, 1));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());

}

TEST_F(LocaleTest, ATextIsInTheAnsiCodePage) {
  // The A form converts the override into the root's ANSI code page. The same sign gives a
  // different byte after ansicodepage changes, and a sign that code page lacks becomes '?'.
  SetUser("sCurrency", "\xE2\x82\xAC");  // the euro sign
  char buf[8];
  ASSERT_EQ(2, GetLocaleInfoA(0x0409, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ('\x80', buf[0]);
  SetRootSetting(root.path(), "locale", "ansicodepage", "1251");
  ASSERT_EQ(2, GetLocaleInfoA(0x0409, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ('\x88', buf[0]);
  SetRootSetting(root.path(), "locale", "ansicodepage", "1253");
  SetUser("sCurrency", "\xE2\x82\xA9");  // the won sign: not in 1253
  ASSERT_EQ(2, GetLocaleInfoA(0x0409, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ('?', buf[0]);
}

TEST_F(LocaleTest, MultiByteToWideChar) {
  char16_t out[8];
  const char sjis[] = "\x82\xA0" "A";  // HIRAGANA A, then A
  // Three bytes, a double-byte character and an ASCII letter, become two UTF-16 units.
  EXPECT_EQ(2, MultiByteToWideChar(932, 0, sjis, 3, out, 8));
  EXPECT_EQ(u'\u3042', out[0]);
  EXPECT_EQ(u'A', out[1]);
  // Length -1 includes the terminator, so the query gives 3 and a two-unit buffer is too small.
  EXPECT_EQ(3, MultiByteToWideChar(932, 0, sjis, -1, nullptr, 0));
  EXPECT_EQ(0, MultiByteToWideChar(932, 0, sjis, -1, out, 2));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(1, MultiByteToWideChar(0, 0, "\x80", 1, out, 8));  // the root's ANSI code page
  EXPECT_EQ(u'\u20AC', out[0]);
  // Invalid UTF-8 and an unknown code page both give 0; only the second error code is checked.
  EXPECT_EQ(0, MultiByteToWideChar(65001, 0, "\xFF", 1, out, 8));
  EXPECT_EQ(0, MultiByteToWideChar(99999, 0, "a", 1, out, 8));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

// Values ICU gives, in Windows's forms, checked against the locales' published data: French
// groups with a narrow no-break space, German short dates keep two-digit years, Japanese yen
// have no decimals, Hindi groups by 3 then 2, Belgian Dutch and Swiss German put the minus
// after the currency symbol.
struct ValueRow {
  // Becomes the test's name suffix, so it uses only letters, digits and underscores.
  const char* name;
  LCID lcid;
  LCTYPE type;
  const char* value;  // UTF-8
};

// The Hindi code-page rows expect the 0 and 1 that the table lookup gives a language without a
// row.
const ValueRow kValues[] = {
    {"French_Decimal", 0x040C, LOCALE_SDECIMAL, ","},
    {"French_Thousand", 0x040C, LOCALE_STHOUSAND, "\u202F"},
    {"French_Grouping", 0x040C, LOCALE_SGROUPING, "3;0"},
    {"French_Digits", 0x040C, LOCALE_IDIGITS, "2"},
    {"French_List", 0x040C, LOCALE_SLIST, ";"},
    {"French_Currency", 0x040C, LOCALE_SCURRENCY, "\u20AC"},
    {"French_MonDecimal", 0x040C, LOCALE_SMONDECIMALSEP, ","},
    {"French_MonThousand", 0x040C, LOCALE_SMONTHOUSANDSEP, "\u202F"},
    {"French_MonGrouping", 0x040C, LOCALE_SMONGROUPING, "3;0"},
    {"French_CurrDigits", 0x040C, LOCALE_ICURRDIGITS, "2"},
    {"French_IntlCurrDigits", 0x040C, LOCALE_IINTLCURRDIGITS, "2"},
    {"French_PositiveSign", 0x040C, LOCALE_SPOSITIVESIGN, ""},
    {"French_NegativeSign", 0x040C, LOCALE_SNEGATIVESIGN, "-"},
    {"French_PosSignPosn", 0x040C, LOCALE_IPOSSIGNPOSN, "1"},
    {"French_NegSignPosn", 0x040C, LOCALE_INEGSIGNPOSN, "1"},
    {"French_PosSymPrecedes", 0x040C, LOCALE_IPOSSYMPRECEDES, "0"},
    {"French_PosSepBySpace", 0x040C, LOCALE_IPOSSEPBYSPACE, "1"},
    {"French_NegSymPrecedes", 0x040C, LOCALE_INEGSYMPRECEDES, "0"},
    {"French_NegSepBySpace", 0x040C, LOCALE_INEGSEPBYSPACE, "1"},
    {"French_ShortDate", 0x040C, LOCALE_SSHORTDATE, "dd/MM/yyyy"},
    {"French_LongDate", 0x040C, LOCALE_SLONGDATE, "dddd d MMMM yyyy"},
    {"French_Time", 0x040C, LOCALE_STIMEFORMAT, "HH:mm:ss"},
    {"French_AnsiCodePage", 0x040C, LOCALE_IDEFAULTANSICODEPAGE, "1252"},
    {"French_OemCodePage", 0x040C, LOCALE_IDEFAULTCODEPAGE, "850"},
    {"German_Decimal", 0x0407, LOCALE_SDECIMAL, ","},
    {"German_Thousand", 0x0407, LOCALE_STHOUSAND, "."},
    {"German_List", 0x0407, LOCALE_SLIST, ";"},
    {"German_ShortDate", 0x0407, LOCALE_SSHORTDATE, "dd.MM.yy"},
    {"German_LongDate", 0x0407, LOCALE_SLONGDATE, "dddd, d. MMMM yyyy"},
    {"German_Time", 0x0407, LOCALE_STIMEFORMAT, "HH:mm:ss"},
    {"GermanPhoneBook_Thousand", 0x00010407, LOCALE_STHOUSAND, "."},
    {"Japanese_Decimal", 0x0411, LOCALE_SDECIMAL, "."},
    {"Japanese_List", 0x0411, LOCALE_SLIST, ","},
    {"Japanese_Currency", 0x0411, LOCALE_SCURRENCY, "\uFFE5"},
    {"Japanese_CurrDigits", 0x0411, LOCALE_ICURRDIGITS, "0"},
    {"Japanese_PosSymPrecedes", 0x0411, LOCALE_IPOSSYMPRECEDES, "1"},
    {"Japanese_PosSepBySpace", 0x0411, LOCALE_IPOSSEPBYSPACE, "0"},
    {"Japanese_NegSignPosn", 0x0411, LOCALE_INEGSIGNPOSN, "1"},
    {"Japanese_ShortDate", 0x0411, LOCALE_SSHORTDATE, "yyyy/MM/dd"},
    {"Japanese_LongDate", 0x0411, LOCALE_SLONGDATE, "yyyy\u5E74M\u6708d\u65E5dddd"},
    {"Japanese_Time", 0x0411, LOCALE_STIMEFORMAT, "H:mm:ss"},
    {"Japanese_AnsiCodePage", 0x0411, LOCALE_IDEFAULTANSICODEPAGE, "932"},
    {"Spanish_Thousand", 0x0C0A, LOCALE_STHOUSAND, "."},
    {"Spanish_ShortDate", 0x0C0A, LOCALE_SSHORTDATE, "d/M/yy"},
    {"Spanish_LongDate", 0x0C0A, LOCALE_SLONGDATE, "dddd, d 'de' MMMM 'de' yyyy"},
    {"Spanish_Time", 0x0C0A, LOCALE_STIMEFORMAT, "H:mm:ss"},
    {"Hindi_Grouping", 0x0439, LOCALE_SGROUPING, "3;2;0"},
    {"Hindi_MonGrouping", 0x0439, LOCALE_SMONGROUPING, "3;2;0"},
    {"Hindi_Currency", 0x0439, LOCALE_SCURRENCY, "\u20B9"},
    {"Hindi_PosSymPrecedes", 0x0439, LOCALE_IPOSSYMPRECEDES, "1"},
    {"Hindi_Time", 0x0439, LOCALE_STIMEFORMAT, "h:mm:ss tt"},
    {"Hindi_AnsiCodePage", 0x0439, LOCALE_IDEFAULTANSICODEPAGE, "0"},
    {"Hindi_OemCodePage", 0x0439, LOCALE_IDEFAULTCODEPAGE, "1"},
    {"BelgianDutch_NegSignPosn", 0x0813, LOCALE_INEGSIGNPOSN, "4"},
    {"BelgianDutch_NegSymPrecedes", 0x0813, LOCALE_INEGSYMPRECEDES, "1"},
    {"BelgianDutch_NegSepBySpace", 0x0813, LOCALE_INEGSEPBYSPACE, "1"},
    {"SwissGerman_Thousand", 0x0807, LOCALE_STHOUSAND, "\u2019"},
    {"SwissGerman_NegSignPosn", 0x0807, LOCALE_INEGSIGNPOSN, "4"},
    {"SwissGerman_PosSepBySpace", 0x0807, LOCALE_IPOSSEPBYSPACE, "1"},
    {"SwissGerman_NegSepBySpace", 0x0807, LOCALE_INEGSEPBYSPACE, "0"},
    {"TaiwanChinese_AnsiCodePage", 0x0404, LOCALE_IDEFAULTANSICODEPAGE, "950"},
    {"PrcChinese_AnsiCodePage", 0x0804, LOCALE_IDEFAULTANSICODEPAGE, "936"},
};

// A separate fixture, so each row runs against a fresh vxtest::TestRoot.
class LocaleValues : public ::testing::TestWithParam<ValueRow> {
 protected:
  vxtest::TestRoot root;
};

TEST_P(LocaleValues, WideFormGivesIcusValueInWindowsForm) {
  const ValueRow& row = GetParam();
  char16_t wide[64] = {};
  int n = GetLocaleInfoW(row.lcid, row.type, wide, 64);
  ASSERT_GT(n, 0) << GetLastError();
  char16_t expected[64] = {};
  // The expected UTF-8 is widened with length -1, so m counts the terminator just as n does.
  int m = MultiByteToWideChar(65001, 0, row.value, -1, expected, 64);
  EXPECT_EQ(m, n);
  EXPECT_EQ(std::u16string(expected), std::u16string(wide));
}

// Names each case after its row, for example
// Lcids/LocaleValues.WideFormGivesIcusValueInWindowsForm/French_Decimal.
INSTANTIATE_TEST_SUITE_P(Lcids, LocaleValues, ::testing::ValuesIn(kValues),
                         [](const ::testing::TestParamInfo<ValueRow>& info) { return std::string(info.param.name); });

TEST_F(LocaleTest, IcuValuesKeepTheBufferRules) {
  char buf[32];
  char16_t wide[32];
  // The French long date is 16 ASCII characters. So A and W both need 17, and a 17-byte buffer is
  // exactly enough.
  EXPECT_EQ(17, GetLocaleInfoA(0x040C, LOCALE_SLONGDATE, nullptr, 0));
  EXPECT_EQ(17, GetLocaleInfoW(0x040C, LOCALE_SLONGDATE, nullptr, 0));
  EXPECT_EQ(17, GetLocaleInfoA(0x040C, LOCALE_SLONGDATE, buf, 17));
  EXPECT_STREQ("dddd d MMMM yyyy", buf);
  SetLastError(0);
  EXPECT_EQ(0, GetLocaleInfoA(0x040C, LOCALE_SLONGDATE, buf, 16));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  SetLastError(0);
  // The Japanese long date counts 13 UTF-16 units, three of them ideographs.
  EXPECT_EQ(0, GetLocaleInfoW(0x0411, LOCALE_SLONGDATE, wide, 13));  // 13 units and the terminator
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(14, GetLocaleInfoW(0x0411, LOCALE_SLONGDATE, wide, 14));
  // A type without a value, for a locale that has values.
  SetLastError(0);
  // No case handles 0x9999. So even a resolvable LCID fails, with ERROR_INVALID_FLAGS rather than
  // ERROR_INVALID_PARAMETER.
  EXPECT_EQ(0, GetLocaleInfoW(0x040C, 0x9999, wide, 32));
  EXPECT_EQ(ERROR_INVALID_FLAGS, GetLastError());
}

TEST_F(LocaleTest, AnLcidIcuCannotResolveFails) {
  // A primary language that ICU does not map. Even the code-page type fails, because LocaleDefault
  // checks the ICU name before it reads the table.
  constexpr LCID kUnknown = 0x04FF;
  char buf[32];
  char16_t wide[32];
  SetLastError(0);
  EXPECT_EQ(0, GetLocaleInfoA(kUnknown, LOCALE_SDECIMAL, buf, sizeof buf));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  SetLastError(0);
  EXPECT_EQ(0, GetLocaleInfoW(kUnknown, LOCALE_IDEFAULTANSICODEPAGE, wide, 32));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // The refused change that follows leaves this earlier valid 0x0439 in place.
  ASSERT_TRUE(SetThreadLocale(0x0439));
  SetLastError(0);
  EXPECT_FALSE(SetThreadLocale(kUnknown));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(0x0439u, GetThreadLocale());
}

TEST_F(LocaleTest, OverridesApplyToTheUsersLcidOnly) {
  // With the user's LCID set to 0x0407, overrides reach both the explicit 0x0407 and
  // LOCALE_USER_DEFAULT. Other LCIDs, the NOUSEROVERRIDE flag and values with no override all see
  // ICU's values.
  SetUser("Locale", "00000407");
  SetUser("sDecimal", "#");
  SetUser("sShortDate", "yyyy-MM-dd");
  char buf[32];
  GetLocaleInfoA(0x0407, LOCALE_SDECIMAL, buf, sizeof buf);
  EXPECT_STREQ("#", buf);
  GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTDATE, buf, sizeof buf);
  EXPECT_STREQ("yyyy-MM-dd", buf);
  GetLocaleInfoA(0x0407, LOCALE_SDECIMAL | LOCALE_NOUSEROVERRIDE, buf, sizeof buf);
  EXPECT_STREQ(",", buf);
  GetLocaleInfoA(0x040C, LOCALE_SDECIMAL, buf, sizeof buf);
  EXPECT_STREQ(",", buf);
  GetLocaleInfoA(0x0409, LOCALE_SDECIMAL, buf, sizeof buf);
  EXPECT_STREQ(".", buf);
  GetLocaleInfoA(0x0407, LOCALE_STHOUSAND, buf, sizeof buf);  // not overridden
  EXPECT_STREQ(".", buf);
}

TEST_F(LocaleTest, NinetyEightRootGivesATextInTheLocalesAnsiCodePage) {
  // In the 9x family, A text is converted into the locale's own ANSI code page, not the root's.
  // Characters missing from that code page become '?'.
  SetRootSetting(root.path(), "system", "family", "9x");
  char buf[8];
  ASSERT_EQ(2, GetLocaleInfoA(0x040C, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ("\x80", std::string(buf));  // the euro sign in 1252
  ASSERT_EQ(2, GetLocaleInfoA(0x0408, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ("\x80", std::string(buf));  // and in 1253
  // A double-byte result plus the terminator makes 3.
  ASSERT_EQ(3, GetLocaleInfoA(0x0411, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ("\x81\x8F", std::string(buf));  // the full-width yen sign in 932
  ASSERT_EQ(2, GetLocaleInfoA(0x040C, LOCALE_STHOUSAND, buf, sizeof buf));
  EXPECT_EQ("?", std::string(buf));  // the narrow no-break space has no 1252 form
  // Hindi has no ANSI code page of its own: its text is in the system's.
  ASSERT_EQ(2, GetLocaleInfoA(0x0439, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ("?", std::string(buf));
  ASSERT_EQ(2, GetLocaleInfoA(0x0439, LOCALE_SDECIMAL, buf, sizeof buf));
  EXPECT_EQ(".", std::string(buf));
  // What the A text widens back to, from the code page the locale names.
  ASSERT_EQ(4, GetLocaleInfoA(0x0411, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf));
  char16_t wide[4];
  char yen[8];
  GetLocaleInfoA(0x0411, LOCALE_SCURRENCY, yen, sizeof yen);
  ASSERT_EQ(2, MultiByteToWideChar(UINT(std::atoi(buf)), 0, yen, -1, wide, 4));
  EXPECT_EQ(u'\uFFE5', wide[0]);
}

TEST_F(LocaleTest, TheSystemsLcidTakesTheRootsCodePages) {
  // The root's code pages belong to the system's LCID, which is 0x040C here. 0x0409 falls back to
  // 1252 and 437.
  SetRootSetting(root.path(), "locale", "lcid", "0x040C");
  SetRootSetting(root.path(), "locale", "ansicodepage", "1251");
  SetRootSetting(root.path(), "locale", "oemcodepage", "866");
  char buf[8];
  GetLocaleInfoA(0x040C, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf);
  EXPECT_STREQ("1251", buf);
  GetLocaleInfoA(0x040C, LOCALE_IDEFAULTCODEPAGE, buf, sizeof buf);
  EXPECT_STREQ("866", buf);
  GetLocaleInfoA(0x0409, LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof buf);
  EXPECT_STREQ("1252", buf);
  GetLocaleInfoA(0x0409, LOCALE_IDEFAULTCODEPAGE, buf, sizeof buf);
  EXPECT_STREQ("437", buf);
  // Text for the system's LCID uses the root's 1251. British English uses 1252 from its table row,
  // even outside the 9x family.
  ASSERT_EQ(2, GetLocaleInfoA(0x040C, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ("\x88", std::string(buf));  // the euro sign in the root's 1251
  ASSERT_EQ(2, GetLocaleInfoA(0x0809, LOCALE_SCURRENCY, buf, sizeof buf));
  EXPECT_EQ("\xA3", std::string(buf));  // the pound sign in British English's 1252
}

// One WindowsPicture case: an ICU pattern and the picture expected from it.
struct PictureRow {
  const char* name;
  const char* pattern;
  const char* picture;
};

// FractionLeftOut keeps the dot because only spaces are trimmed. ZoneLeftOut loses the space
// before the dropped zone for the same reason.
const PictureRow kPictures[] = {
    {"FullYear", "d/M/y", "d/M/yyyy"},
    {"TwoDigitYear", "dd.MM.yy", "dd.MM.yy"},
    {"ExtendedYear", "u-MM-dd", "yyyy-MM-dd"},
    {"StandAloneMonth", "LLLL y", "MMMM yyyy"},
    {"NarrowMonth", "MMMMM d", "MMM d"},
    {"Weekdays", "EEE, EEEE, cccc", "ddd, dddd, dddd"},
    {"Hours", "h hh H HH K k", "h hh H HH h H"},
    {"DayPeriodAfterNarrowSpace", "h:mm:ss\u202Fa", "h:mm:ss tt"},
    {"NoBreakSpace", "d\u00A0MMMM", "d MMMM"},
    {"ZoneLeftOut", "HH:mm:ss zzzz", "HH:mm:ss"},
    {"FractionLeftOut", "HH:mm:ss.SSS", "HH:mm:ss."},
    {"QuotedTextKept", "d 'de' MMMM", "d 'de' MMMM"},
    {"DoubledQuote", "h 'o''clock' a", "h 'o''clock' tt"},
    {"UnquotedText", "y\u5E74M\u6708", "yyyy\u5E74M\u6708"},
    {"Era", "d MMM y G", "d MMM yyyy gg"},
};

class IcuPictures : public ::testing::TestWithParam<PictureRow> {};

TEST_P(IcuPictures, BecomeWindowsPictures) {
  // Calls the converter directly, with no LCID lookup and no ICU call.
  EXPECT_EQ(GetParam().picture, internal::WindowsPicture(GetParam().pattern));
}

INSTANTIATE_TEST_SUITE_P(Patterns, IcuPictures, ::testing::ValuesIn(kPictures),
                         [](const ::testing::TestParamInfo<PictureRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
