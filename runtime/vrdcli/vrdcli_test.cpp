/*
 * Runs one scenario against a fresh test root with two local accounts, one of them in the
 * Administrators group. It attaches, creates, catalogues and drops in an order where each step
 * depends on the files and the attachment the earlier steps left, and checks the message and
 * SQLSTATE texts and the truncated instance name along the way.
 */
#include "runtime/vrdcli/vrdcli.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/accounts.h"
#include "platform/root.h"
#include "tests/support/test_root.h"

namespace {

// Creates a local account and, when a group is given, adds it to that local group; the names are
// copied into strings so the structures point at writable buffers that outlive both calls.
void AddAccount(const char16_t* name, const char16_t* password, const char16_t* group) {
  std::u16string n = name, p = password;
  platform::USER_INFO_1 u{};
  u.usri1_name = n.data();
  u.usri1_password = p.data();
  u.usri1_priv = platform::USER_PRIV_USER;
  ASSERT_EQ(platform::NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), nullptr), platform::NERR_Success);
  if (group) {
    platform::LOCALGROUP_MEMBERS_INFO_3 m{n.data()};
    platform::NetLocalGroupAddMembers(nullptr, group, 3, reinterpret_cast<BYTE*>(&m), 1);
  }
}

// Empty when sqlaintp_api reports no text, that is, a return of 0 or less.
std::string Message(sqlca& ca, int16_t width = 0) {
  char text[1024] = "";
  return sqlaintp_api(text, sizeof text, width, "vrdsql.mo", &ca) > 0 ? text : "";
}

TEST(VrdClientTest, AttachCreateCatalogDrop) {
  vxtest::TestRoot root;
  AddAccount(u"wglgsyur", u"admin pw", u"Administrators");
  AddAccount(u"plain", u"pw", nullptr);
  sqlca ca{};
  char instance[9] = "";
  sqlegins_api(instance, &ca);
  EXPECT_STREQ(instance, "VRD");

  // Nothing before an attachment; a wrong password or an unknown instance is refused.
  sqlecrea_api("RYTVAPLT", "RYTVAPLT", "", nullptr, nullptr, 0, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, SQLE_RC_NO_ATTACH);
  sqleatin_api(instance, "wglgsyur", "wrong", &ca);
  EXPECT_EQ(ca.sqlcode, SQLE_RC_BAD_LOGON);
  EXPECT_NE(Message(ca).find("SQL30082N"), std::string::npos);
  sqleatin_api("OTHER", "wglgsyur", "admin pw", &ca);
  EXPECT_LT(ca.sqlcode, 0);
  // "plain" is not the instance name, so the call is refused before the password is checked.
  sqleatin_api("plain", "plain", "pw", &ca);
  EXPECT_LT(ca.sqlcode, 0);
  // Blanks and case in the instance name are ignored; plain attaches but is not an administrator.
  sqleatin_api(" VRD ", "plain", "pw", &ca);
  EXPECT_EQ(ca.sqlcode, 0);
  sqlecrea_api("RYTVAPLT", "RYTVAPLT", "", nullptr, nullptr, 0, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, SQLE_RC_NO_AUTHORITY);  // not an administrator of the instance

  sqleatin_api("VRD", "wglgsyur", "admin pw", &ca);
  ASSERT_EQ(ca.sqlcode, 0);
  sqlecrea_api("RYTVAPLT", "RYTVAPLT", "", nullptr, nullptr, 0, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, 0);
  // Aliases compare without case, and the token keeps the caller's spelling, as the message below
  // shows.
  sqlecrea_api("rytvaplt", "rytvaplt", "", nullptr, nullptr, 0, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, SQLE_RC_ALIAS_EXISTS);
  EXPECT_EQ(std::string(ca.sqlstate, 5), "42710");
  EXPECT_EQ(Message(ca), "SQL1005N  The database alias \"rytvaplt\" already exists in either the local database directory or system database directory.\n");
  std::string wrapped = Message(ca, 40);
  // Every wrapped line stays within 40 columns, since no word of the message is longer.
  for (size_t at = 0, nl; (nl = wrapped.find('\n', at)) != std::string::npos; at = nl + 1) EXPECT_LE(nl - at, 40u);
  char state[1024];
  EXPECT_EQ(sqlogstt(state, sizeof state, 80, ca.sqlstate), 0);
  EXPECT_NE(std::string(state).find("42710"), std::string::npos);
  EXPECT_NE(sqlogstt(state, sizeof state, 80, "99999"), 0);
  // Cataloguing uses the same alias check, so the existing alias is refused.
  sqlecadb_api("RYTVAPLT", "RYTVAPLT", SQL_INDIRECT, nullptr, nullptr, nullptr, 0, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, SQLE_RC_ALIAS_EXISTS);
  sqlecrea_api("BAD NAME", "BAD NAME", "", nullptr, nullptr, 0, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, SQLE_RC_BAD_NAME);

  sqledrpd_api("RYTVAPLT", &ca);
  EXPECT_EQ(ca.sqlcode, 0);
  // The first drop removed both the catalog line and the database, so the alias is no longer
  // found.
  sqledrpd_api("RYTVAPLT", &ca);
  EXPECT_EQ(ca.sqlcode, SQLE_RC_DB_NOT_FOUND);
  EXPECT_NE(Message(ca).find("SQL1013N"), std::string::npos);
  sqlca ok{};
  char none[16] = "untouched";
  // A success block has no message, and the buffer stays as it was.
  EXPECT_LT(sqlaintp_api(none, sizeof none, 0, "vrdsql.mo", &ok), 0);
  EXPECT_STREQ(none, "untouched");

  // The setting is read on each call, so the new name shows at once, cut to 8 characters.
  platform::SetRootSetting(root.path(), "vrd", "instance", "LONGINSTANCENAME");
  sqlegins_api(instance, &ca);
  EXPECT_STREQ(instance, "LONGINST");
}

}  // namespace
