/*
 * Exercises connection-string parsing on fixed tables and then a full store, load and reset cycle
 * against the registry, with a log file checked at the end. The second test runs in order:
 * built-in defaults, setup settings, two stores, a rejected store, a reset, a store from the
 * built-in string again, and a reset with set-value access denied. Each step's registry text or
 * loaded credentials are compared exactly.
 */
#include "setup/vrdsetup/connection_string.h"
#include "setup/vrdsetup/data_source_setup.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

TEST(ConnectionStringTest, Values) {
  struct Row {
    const char* key;
    const char* connection;
    const char* value;
  } rows[] = {
      {"UID", "DSN=x;UID=wzq;PWD=pw", "wzq"},
      {"PWD", "DSN=x;UID=wzq;PWD=pw", "pw"},  // the last pair runs to the end
      {"uid", "DSN=x;UID=wzq", "wzq"},
      {"UID", "GZWTXSHDYU_NWJYX=49;XUID=1", ""},  // a key is a whole pair name
      {"UID", "MJO=QOVMEHYY;ZYX=EZQVWK", ""},
      {"UID", "", ""},
  };
  // Each row prints its key and string on failure.
  for (const Row& r : rows) EXPECT_STREQ(GetConnectionValue(r.key, r.connection), r.value) << r.key << " " << r.connection;

  struct Set {
    const char* before;
    const char* key;
    const char* value;
    const char* after;
  } sets[] = {
      {"DSN=x;UID=old;PWD=pw", "UID", "new", "DSN=x;UID=new;PWD=pw"},
      {"DSN=x;uid=old", "UID", "new", "DSN=x;uid=new"},
      {kBuiltInConnectionString, "UID", "wzq", "MJO=QOVMEHYY;ZYX=EZQVWK;UQC=PWAFEU;GZWTXSHDYU_NWJYX=49;UID=wzq"},
      {"", "PWD", "p", "PWD=p"},
  };
  for (const Set& s : sets) {
    CString c = s.before;
    EXPECT_TRUE(SetConnectionValue(s.key, s.value, c));
    EXPECT_STREQ(c, s.after) << s.before;
  }
  // A value holding ';' would add a pair of its own, so it is refused and the string stays as it
  // was.
  CString c = "UID=a;PWD=b";
  EXPECT_FALSE(SetConnectionValue("PWD", "x;UID=evil", c));
  EXPECT_STREQ(c, "UID=a;PWD=b");
}

TEST(ConnectionStringTest, StoreLoadReset) {
  vxtest::TestRoot root;
  CDataSourceLog log(TRUE);
  ASSERT_TRUE(log.Open("C:\\cs.log", "x", FALSE, TRUE));
  CString user, password;
  // Nothing is stored yet, so both values are the built-in default login.
  LoadStoredCredentials(user, password);
  EXPECT_STREQ(user, "TRVHQZ");
  EXPECT_STREQ(password, "TRVHQZ");

  // The default login is a setting of the computer; a stored string still wins over it.
  platform::RegKey settings;
  ASSERT_EQ(settings.Create(HKEY_LOCAL_MACHINE, kSetupSettingsKey), ERROR_SUCCESS);
  ASSERT_EQ(settings.SetString("DatabaseUserId", "site_db", REG_SZ), ERROR_SUCCESS);
  ASSERT_EQ(settings.SetString("DatabasePassword", "site-pw", REG_SZ), ERROR_SUCCESS);
  LoadStoredCredentials(user, password);
  EXPECT_STREQ(user, "site_db");
  EXPECT_STREQ(password, "site-pw");

  // The first store starts from the built-in string and appends UID and then PWD.
  ASSERT_TRUE(StoreConnectionString("wzq", "s3cret", log));
  platform::RegKey key;
  ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, kConnectionKey), ERROR_SUCCESS);
  std::string stored;
  key.QueryString(kConnectionValue, stored);
  EXPECT_EQ(stored, "MJO=QOVMEHYY;ZYX=EZQVWK;UQC=PWAFEU;GZWTXSHDYU_NWJYX=49;UID=wzq;PWD=s3cret");
  LoadStoredCredentials(user, password);
  EXPECT_STREQ(user, "wzq");
  EXPECT_STREQ(password, "s3cret");

  // A second store starts from what is stored.
  ASSERT_TRUE(StoreConnectionString("other", "pw2", log));
  key.QueryString(kConnectionValue, stored);
  EXPECT_EQ(stored, "MJO=QOVMEHYY;ZYX=EZQVWK;UQC=PWAFEU;GZWTXSHDYU_NWJYX=49;UID=other;PWD=pw2");
  // Refused for the ';' in the password; the earlier stored string stays.
  EXPECT_FALSE(StoreConnectionString("other", "a;b", log));

  ASSERT_TRUE(ResetConnectionString(log));
  key.QueryString(kConnectionValue, stored);
  EXPECT_EQ(stored, "KEY1");
  // After the reset, loading falls back to the setup settings again.
  LoadStoredCredentials(user, password);
  EXPECT_STREQ(user, "site_db") << "back on the internal store: the setting's login again";
  // A store after a reset starts from the built-in string, not from "KEY1".
  ASSERT_TRUE(StoreConnectionString("u", "p", log));
  key.QueryString(kConnectionValue, stored);
  EXPECT_EQ(stored, std::string(kBuiltInConnectionString) + ";UID=u;PWD=p");

  // Without set-value access the full-access key creation fails, which logs RegCreateKeyEx with rc
  // 5.
  platform::RegDenyAccess(HKEY_LOCAL_MACHINE, kConnectionKey, KEY_SET_VALUE);
  EXPECT_FALSE(ResetConnectionString(log));
  platform::RegDenyAccess(HKEY_LOCAL_MACHINE, kConnectionKey, 0);
  log.Close();
  // Lines written with "\n" appear in the file ending in "\r\n".
  std::string text = vxtest::ReadFile(root.Drive('C') / "cs.log");
  EXPECT_NE(text.find("Attempting to reset the Registry entry to KEY1\r\nYTVDataSource: Operation completed successfully.\r\n\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("Error: Problem with RegCreateKeyEx(SOFTWARE\\Varnix\\YTV\\YTVHSV\\Environment), rc = 5\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);  // no password reaches the log
}

}  // namespace
