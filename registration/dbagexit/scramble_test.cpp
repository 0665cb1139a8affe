// Password scrambling: the forms, round trips, key mismatches and every error text.
#include <gtest/gtest.h>

#include <string>

#include "registration/dbagexit/exit_util.h"
#include "registration/dbagexit/scramble.h"
#include "tests/support/scoped.h"

namespace {

// Copies the result at once, because each scramble or unscramble call reuses its module buffer;
// "<null>" lets null results be compared as text.
std::string Str(const char* s) { return s ? s : "<null>"; }

TEST(Scramble, RoundTripsInTheFixedForm) {
  std::string a = Str(ScramblePassword("secret", "sa", "ORCL", nullptr));
  std::string b = Str(ScramblePassword("secret", "sa", "ORCL", nullptr));
  ASSERT_EQ(a.size(), kScrambledDigits);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(Str(UnscramblePassword(a.c_str(), "sa", "ORCL", nullptr)), "secret");
  EXPECT_EQ(Str(UnscramblePassword(b.c_str(), "sa", "ORCL", nullptr)), "secret");
  // A password that fills the block cuts the key (here into the login): it still opens with
  // the whole key, and only the part of the key that was kept is checked.
  std::string longPw(40, 'p');
  // 40 characters fill the block, so the key is cut into the login id; the whole key still
  // unscrambles it.
  std::string c = Str(ScramblePassword(longPw.c_str(), "a_long_login_id", "SERVER", nullptr));
  EXPECT_EQ(Str(UnscramblePassword(c.c_str(), "a_long_login_id", "SERVER", nullptr)), longPw);
  // The login "another" differs inside the part of the key that was kept, so the key check fails
  // with error 3.
  EXPECT_EQ(Str(UnscramblePassword(c.c_str(), "another", "SERVER", nullptr)), "Error invalid password 3");
}

TEST(Scramble, WrongKeysAndBadTextsGiveTheErrorTexts) {
  std::string s = Str(ScramblePassword("pw", "sa", "ORCL", nullptr));
  struct {
    const char* name;
    std::string text;
    const char* login;
    const char* server;
    const char* result;
  } rows[] = {
      {"another server", s, "sa", "TEST", "Error invalid password 3"},
      {"a longer server name", s, "sa", "ORCLX", "Error invalid password 3"},
      {"an empty server name", s, "sa", "", "Error invalid password 2"},
      {"another login", s, "system", "ORCL", "Error invalid password 3"},
      {"40 digits", std::string(40, 'A'), "sa", "ORCL", "Error incorrect password length"},
      {"stored plain", "*plain", "sa", "ORCL", "plain"},
      {"plain NONE", "NONE", "sa", "ORCL", "<null>"},
      {"empty", "", "sa", "ORCL", "<null>"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(Str(UnscramblePassword(r.text.c_str(), r.login, r.server, nullptr)), r.result);
  }
  // "NONE" scrambled and then unscrambled gives null, the same as a stored plain "NONE".
  std::string none = Str(ScramblePassword("NONE", "sa", "ORCL", nullptr));
  EXPECT_EQ(UnscramblePassword(none.c_str(), "sa", "ORCL", nullptr), nullptr);
}

TEST(Scramble, MarkersEmptyAndOversizedPasswords) {
  // The marker is dropped whatever the key, even with no key parts at all.
  EXPECT_EQ(Str(ScramblePassword("*final", "sa", "X", nullptr)), "final");
  EXPECT_EQ(Str(ScramblePassword("=x", nullptr)), "x");
  EXPECT_EQ(ScramblePassword("", "sa", nullptr), nullptr);
  EXPECT_EQ(ScramblePassword(nullptr, nullptr), nullptr);
  // 49 characters are too long to be held; the message with "IXS0001E" goes to stderr.
  std::string tooLong(49, 'z');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ScramblePassword(tooLong.c_str(), "sa", "X", nullptr), nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("IXS0001E"), std::string::npos);
}

// With no key parts, the COLL_LOGON and COLL_SERVERID values of the environment form the key. The
// text then opens with those values and also with empty login and server.
TEST(Scramble, WithoutKeyPartsTheCollectorLogonAndServerAreTheKey) {
  vxtest::ScopedEnv logon("COLL_LOGON", "dbuser");
  vxtest::ScopedEnv server("COLL_SERVERID", "S1");
  std::string s = Str(ScramblePassword("pw", nullptr));
  EXPECT_EQ(Str(UnscramblePassword(s.c_str(), "dbuser", "S1", nullptr)), "pw");
  EXPECT_EQ(Str(UnscramblePassword(s.c_str(), "", "", nullptr)), "pw");
}

TEST(ExitUtil, CollStrcasecmp) {
  EXPECT_EQ(coll_strcasecmp(nullptr, nullptr), 0);
  EXPECT_EQ(coll_strcasecmp("a", nullptr), 1);
  EXPECT_EQ(coll_strcasecmp(nullptr, "a"), 1);
  EXPECT_EQ(coll_strcasecmp("LOCAL", "local"), 0);
  // The result is the difference of the first pair of characters that differ.
  EXPECT_EQ(coll_strcasecmp("abc", "abd"), 'c' - 'd');
  // The shorter text compares its end (0) against the other's next character, giving 0 - 'c'.
  EXPECT_EQ(coll_strcasecmp("ab", "abc"), -'c');
}

}  // namespace
