// The user's and the thread's locale, locale values with Windows's buffer rules and the
// user's overrides, and code-page text widened over iconv.
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/errors.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "tests/support/test_root.h"

namespace platform {
namespace {

class LocaleTest : public ::testing::Test {
 protected:
  void SetUser(const char* name, const char* value) {
    RegKey key;
    ASSERT_EQ(ERROR_SUCCESS, key.Create(HKEY_CURRENT_USER, "Control Panel\\International"));
    ASSERT_EQ(ERROR_SUCCESS, key.SetString(name, value));
  }
  vxtest::TestRoot root;
};

TEST_F(LocaleTest, UserLocaleFromTheRegistryThenTheRoot) {
  EXPECT_EQ(0x0409u, GetUserDefaultLCID());
  SetRootSetting(root.path(), "locale", "lcid", "0x0407");
  EXPECT_EQ(0x0407u, GetUserDefaultLCID());
  SetUser("Locale", "00000411");
  EXPECT_EQ(0x0411u, GetUserDefaultLCID());
  EXPECT_EQ(0x0407u, GetSystemDefaultLCID());
}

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
  EXPECT_EQ(11, GetLocaleInfoA(0x0409, LOCALE_STIMEFORMAT, nullptr, 0));
  EXPECT_EQ(11, GetLocaleInfoA(0x0409, LOCALE_STIMEFORMAT, buf, sizeof buf));
  EXPECT_STREQ("h:mm:ss tt", buf);
  SetLastError(0);
  EXPECT_EQ(0, GetLocaleInfoA(0x0409, LOCALE_STIMEFORMAT, buf, 10));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(4, GetLocaleInfoA(0x0409, LOCALE_SGROUPING, buf, sizeof buf));
  EXPECT_STREQ("3;0", buf);

  SetUser("sThousand", "'");
  SetUser("iCurrDigits", "0");
  EXPECT_EQ(2, GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, buf, sizeof buf));
  EXPECT_STREQ("'", buf);
  GetLocaleInfoA(0x0409, LOCALE_ICURRDIGITS, buf, sizeof buf);
  EXPECT_STREQ("0", buf);
  GetLocaleInfoA(0x0409, LOCALE_STHOUSAND | LOCALE_NOUSEROVERRIDE, buf, sizeof buf);
  EXPECT_STREQ(",", buf);

  char16_t wide[32];
  EXPECT_EQ(2, GetLocaleInfoW(0x0409, LOCALE_SCURRENCY, wide, 32));
  EXPECT_EQ(u"$", std::u16string(wide));
  EXPECT_EQ(0, GetLocaleInfoW(0x0409, LOCALE_SCURRENCY, wide, 1));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());

  SetLastError(0);
  EXPECT_EQ(0, GetLocaleInfoA(0x0437, LOCALE_SDECIMAL, buf, sizeof buf));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(LocaleTest, ATextIsInTheAnsiCodePage) {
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
  EXPECT_EQ(2, MultiByteToWideChar(932, 0, sjis, 3, out, 8));
  EXPECT_EQ(u'\u3042', out[0]);
  EXPECT_EQ(u'A', out[1]);
  EXPECT_EQ(3, MultiByteToWideChar(932, 0, sjis, -1, nullptr, 0));
  EXPECT_EQ(0, MultiByteToWideChar(932, 0, sjis, -1, out, 2));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(1, MultiByteToWideChar(0, 0, "\x80", 1, out, 8));  // the root's ANSI code page
  EXPECT_EQ(u'\u20AC', out[0]);
  EXPECT_EQ(0, MultiByteToWideChar(65001, 0, "\xFF", 1, out, 8));
  EXPECT_EQ(0, MultiByteToWideChar(99999, 0, "a", 1, out, 8));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

}  // namespace
}  // namespace platform
