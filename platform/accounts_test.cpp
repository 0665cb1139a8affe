/*
 * Runs the local account calls end to end against a temporary root: an account is added, read
 * back, given a new password, put in a group and deleted, and the status code of each step is
 * checked. The User helper points the structure's strings into caller-owned u16strings, so those
 * strings must stay alive and unchanged for every call that reads the structure.
 */
#include "platform/accounts.h"

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using namespace platform;

// Builds level-1 info whose string fields point into the buffers of the given strings, so the
// result is valid only while those strings live.
USER_INFO_1 User(std::u16string& name, std::u16string& password, std::u16string& comment) {
  USER_INFO_1 u{};
  u.usri1_name = name.data();
  u.usri1_password = password.data();
  u.usri1_priv = USER_PRIV_USER;
  u.usri1_comment = comment.data();
  // 0x0001 | 0x0040 | 0x10000 is 0x10041, the value expected when the account is read back.
  u.usri1_flags = UF_SCRIPT | UF_PASSWD_CANT_CHANGE | UF_DONT_EXPIRE_PASSWD;
  return u;
}

TEST(AccountsTest, AddReadChangeDelete) {
  vxtest::TestRoot root;
  std::u16string name = u"wzq", password = u"s3cret", comment = u"WZQ Configurator";
  USER_INFO_1 u = User(name, password, comment);
  BYTE* buffer = nullptr;
  EXPECT_EQ(NetUserGetInfo(nullptr, u"wzq", 1, &buffer), NERR_UserNotFound);
  // The value starts nonzero so the next check shows that a successful NetUserAdd sets it to 0.
  DWORD bad = 7;
  ASSERT_EQ(NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), &bad), NERR_Success);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), &bad), NERR_UserExists);

  // An empty server and a differently cased name are both accepted: "WZQ" finds the account added
  // as "wzq".
  ASSERT_EQ(NetUserGetInfo(u"", u"WZQ", 1, &buffer), NERR_Success);
  auto* info = reinterpret_cast<USER_INFO_1*>(buffer);
  EXPECT_EQ(FromUtf16(info->usri1_name), "wzq");
  EXPECT_EQ(FromUtf16(info->usri1_comment), "WZQ Configurator");
  EXPECT_EQ(info->usri1_flags, 0x10041u);
  EXPECT_EQ(info->usri1_password, nullptr);  // never handed out
  EXPECT_TRUE(CheckAccountPassword("wzq", "s3cret"));
  EXPECT_FALSE(CheckAccountPassword("wzq", "wrong"));

  std::u16string next = u"n3w";
  // The buffer returned by NetUserGetInfo is reused as the NetUserSetInfo input with only the
  // password filled in, and it is freed with NetApiBufferFree only after that call.
  info->usri1_password = next.data();
  ASSERT_EQ(NetUserSetInfo(nullptr, u"wzq", 1, buffer, nullptr), NERR_Success);
  EXPECT_EQ(NetApiBufferFree(buffer), NERR_Success);
  EXPECT_TRUE(CheckAccountPassword("wzq", "n3w"));
  // Only hashes are stored.
  std::string store = vxtest::ReadFile(root.path() / "accounts.txt");
  EXPECT_EQ(store.find("n3w"), std::string::npos);
  EXPECT_EQ(store.find("s3cret"), std::string::npos);

  std::u16string member = u"wzq";
  LOCALGROUP_MEMBERS_INFO_3 m{member.data()};
  EXPECT_EQ(NetLocalGroupAddMembers(nullptr, u"Users", 3, reinterpret_cast<BYTE*>(&m), 1), NERR_Success);
  // Group names compare without case, so "users" is the group just joined and gives
  // ERROR_MEMBER_IN_ALIAS.
  EXPECT_EQ(NetLocalGroupAddMembers(nullptr, u"users", 3, reinterpret_cast<BYTE*>(&m), 1), ERROR_MEMBER_IN_ALIAS);
  EXPECT_EQ(NetLocalGroupAddMembers(nullptr, u"Nobody", 3, reinterpret_cast<BYTE*>(&m), 1), NERR_GroupNotFound);
  EXPECT_EQ(AccountGroups("wzq"), std::vector<std::string>{"Users"});

  EXPECT_EQ(NetUserDel(nullptr, u"Administrator"), ERROR_SPECIAL_ACCOUNT);
  EXPECT_EQ(NetUserDel(nullptr, u"wzq"), NERR_Success);
  EXPECT_EQ(NetUserDel(nullptr, u"wzq"), NERR_UserNotFound);
  // A named server other than the local computer is refused with ERROR_BAD_NETPATH, whatever the
  // user name.
  EXPECT_EQ(NetUserDel(u"\\\\OTHER", u"x"), ERROR_BAD_NETPATH);
  EXPECT_EQ(ErrorText(NERR_UserNotFound), "The user name could not be found.");
  EXPECT_EQ(ErrorText(ERROR_SPECIAL_ACCOUNT), "Cannot perform this operation on built-in accounts.");
  // Non-ASCII UTF-8 text must survive the trip to UTF-16 and back unchanged.
  EXPECT_EQ(FromUtf16(ToUtf16("Grüße \xF0\x9F\x98\x80").c_str()), "Grüße \xF0\x9F\x98\x80");
}

}  // namespace
