/*
 * Tests tokens and SIDs, each in a fresh test root whose platform.ini sets the computer name, the
 * current user and [groups]. Info fetches any token record through the size question and checks
 * the exact size. GroupTexts turns TOKEN_GROUPS into SID texts for Has to search. The tests cover
 * the current user's token, logons to accounts made with NetUserAdd, look-ups of the token's SIDs
 * and the binary SID round trip.
 */
#include "platform/token.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/accounts.h"
#include "platform/errors.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using namespace platform;

// The token record of a kind, through the size question first.
std::vector<BYTE> Info(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD need = 0;
  // A null buffer must fail with ERROR_INSUFFICIENT_BUFFER and still report the size.
  EXPECT_FALSE(GetTokenInformation(token, kind, nullptr, 0, &need));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  std::vector<BYTE> buf(need);
  DWORD got = 0;
  // One byte short must still fail, showing need is exact.
  EXPECT_FALSE(GetTokenInformation(token, kind, buf.data(), need - 1, &got));
  EXPECT_TRUE(GetTokenInformation(token, kind, buf.data(), need, &got));
  EXPECT_EQ(got, need);
  // Moving the vector keeps its heap buffer, so the SID pointers inside stay valid for the caller.
  return buf;
}

std::vector<std::string> GroupTexts(HANDLE token) {
  std::vector<BYTE> buf = Info(token, TokenGroups);
  auto* g = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
  std::vector<std::string> out;
  for (DWORD i = 0; i < g->GroupCount; ++i) {
    // Each entry points into buf, which lives until this function returns.
    EXPECT_TRUE(IsValidSid(g->Groups[i].Sid));
    out.push_back(SidFromBinary(g->Groups[i].Sid).Text());
  }
  return out;
}

bool Has(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

void AddAccount(const char16_t* name, const char16_t* password) {
  // A level 1 record; its strings live in the local u16strings until NetUserAdd returns.
  USER_INFO_1 u{};
  std::u16string n = name, p = password, c = u"";
  u.usri1_name = n.data();
  u.usri1_password = p.data();
  u.usri1_priv = USER_PRIV_USER;
  u.usri1_comment = c.data();
  DWORD bad = 0;
  ASSERT_EQ(NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), &bad), NERR_Success);
}

TEST(TokenTest, TheCurrentUsersTokenFromTheUserAndTheRootsGroups) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.path() / "platform.ini",
                    "[system]\r\ncomputername=HOSTA\r\nusername=wzq\r\n[groups]\r\nAdministrators=wzq\r\n");
  HANDLE token = nullptr;
  // Only the pseudo handle from GetCurrentProcess is accepted.
  EXPECT_FALSE(OpenProcessToken(nullptr, TOKEN_QUERY, &token));
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));

  std::vector<BYTE> user = Info(token, TokenUser);
  PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  // The user SID is AccountSid's for the configured name, in the computer's S-1-5-21 domain.
  EXPECT_EQ(SidFromBinary(userSid).Text(), AccountSid("wzq").Text());
  EXPECT_EQ(SidFromBinary(userSid).Text().rfind("S-1-5-21-", 0), 0u);

  std::vector<std::string> groups = GroupTexts(token);
  EXPECT_TRUE(Has(groups, "S-1-5-32-544")) << "Administrators";
  EXPECT_TRUE(Has(groups, "S-1-5-32-545")) << "Users";
  EXPECT_TRUE(Has(groups, "S-1-1-0")) << "Everyone";
  PSID admins = nullptr;
  // Authority 5 as six big-endian bytes; with 32 and 544 this is BUILTIN\Administrators.
  SID_IDENTIFIER_AUTHORITY nt = {{0, 0, 0, 0, 0, 5}};
  ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &admins));
  BOOL member = FALSE;
  ASSERT_TRUE(CheckTokenMembership(token, admins, &member));
  EXPECT_TRUE(member);

  // The privileges of an administrator, each with its name.
  std::vector<BYTE> privs = Info(token, TokenPrivileges);
  auto* p = reinterpret_cast<TOKEN_PRIVILEGES*>(privs.data());
  std::vector<std::string> names;
  for (DWORD i = 0; i < p->PrivilegeCount; ++i) {
    char name[255];
    DWORD size = sizeof name;
    ASSERT_TRUE(LookupPrivilegeName(nullptr, &p->Privileges[i].Luid, name, &size));
    names.emplace_back(name);
  }
  EXPECT_TRUE(Has(names, "SeChangeNotifyPrivilege"));
  // SeBackupPrivilege appears only because wzq is listed under Administrators.
  EXPECT_TRUE(Has(names, "SeBackupPrivilege"));
  // The first privilege, SeChangeNotifyPrivilege, is the only one enabled by default.
  EXPECT_EQ(p->Privileges[0].Attributes, SE_PRIVILEGE_ENABLED_BY_DEFAULT | SE_PRIVILEGE_ENABLED);
  // 999 is no luid of the privilege table.
  LUID none{999, 0};
  char name[8];
  DWORD size = sizeof name;
  EXPECT_FALSE(LookupPrivilegeName(nullptr, &none, name, &size));
  EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
  FreeSid(admins);
  CloseHandle(token);
  // After CloseHandle the handle no longer resolves to a token.
  EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &size));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(TokenTest, LogonChecksTheStoredHash) {
  vxtest::TestRoot root;
  // An empty Administrators entry replaces the default, so opr1 stays out of that group.
  vxtest::WriteFile(root.path() / "platform.ini", "[system]\r\ncomputername=HOSTA\r\n[groups]\r\nAdministrators=\r\n");
  AddAccount(u"opr1", u"r1ght");
  struct Row {
    const char* user;
    const char* domain;
    const char* password;
    bool ok;
  } rows[] = {
      {"opr1", nullptr, "r1ght", true},     {"OPR1", ".", "r1ght", true},  {"opr1", "HOSTA", "r1ght", true},
      {"opr1", nullptr, "wrong", false},    {"opr1", nullptr, "", false},  {"nobody", nullptr, "r1ght", false},
      {"opr1", "OTHERDOM", "r1ght", false},
  };
  // Any case of the user name with no domain, "." or HOSTA succeeds; a wrong or empty password, an
  // unknown user or another domain all fail with the same error.
  for (const Row& r : rows) {
    HANDLE token = nullptr;
    BOOL ok = LogonUser(r.user, r.domain, r.password, LOGON32_LOGON_INTERACTIVE, LOGON32_PROVIDER_DEFAULT, &token);
    EXPECT_EQ(bool(ok), r.ok) << r.user << " " << r.password;
    if (!r.ok) {
      EXPECT_EQ(GetLastError(), ERROR_LOGON_FAILURE) << r.user << " " << r.password;
      // A failed logon leaves the handle null.
      EXPECT_EQ(token, nullptr);
      continue;
    }
    std::vector<BYTE> user = Info(token, TokenUser);
    // Holds for "OPR1" too, since AccountSid lower-cases the name before hashing.
    EXPECT_EQ(SidFromBinary(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid), AccountSid("opr1"));
    EXPECT_FALSE(Has(GroupTexts(token), "S-1-5-32-544"));
    CloseHandle(token);
  }
  EXPECT_EQ(ErrorText(ERROR_LOGON_FAILURE), "Logon failure: unknown user name or bad password.");
}

TEST(TokenTest, AccountLookUpsOfTheTokensSids) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.path() / "platform.ini", "[system]\r\ncomputername=HOSTA\r\nusername=wzq\r\n");
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<BYTE> buf = Info(token, TokenGroups);
  auto* g = reinterpret_cast<TOKEN_GROUPS*>(buf.data());
  struct Expect {
    std::string name, domain;
    SID_NAME_USE use;
    bool found;
  };
  // Only these SIDs are checked by name; other groups of the token are skipped.
  std::map<std::string, Expect> want = {
      {"S-1-1-0", {"Everyone", "", SidTypeWellKnownGroup, true}},
      {"S-1-5-32-545", {"Users", "BUILTIN", SidTypeAlias, true}},
      {"S-1-5-4", {"INTERACTIVE", "NT AUTHORITY", SidTypeWellKnownGroup, true}},
  };
  bool sawLogon = false;
  for (DWORD i = 0; i < g->GroupCount; ++i) {
    std::string text = SidFromBinary(g->Groups[i].Sid).Text();
    char name[255] = "[Logon SID]", domain[255] = "";
    DWORD n = sizeof name, d = sizeof domain;
    SID_NAME_USE use{};
    BOOL ok = LookupAccountSid(nullptr, g->Groups[i].Sid, name, &n, domain, &d, &use);
    // The logon SID has both SE_GROUP_LOGON_ID bits set, no name, and 5 as its first
    // sub-authority.
    if ((g->Groups[i].Attributes & SE_GROUP_LOGON_ID) == SE_GROUP_LOGON_ID) {
      sawLogon = true;
      EXPECT_FALSE(ok);
      EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
      EXPECT_EQ(*GetSidSubAuthority(g->Groups[i].Sid, 0), 5u);
      continue;
    }
    auto w = want.find(text);
    if (w == want.end()) continue;
    ASSERT_TRUE(ok) << text;
    EXPECT_EQ(name, w->second.name);
    EXPECT_EQ(domain, w->second.domain);
    EXPECT_EQ(use, w->second.use);
  }
  EXPECT_TRUE(sawLogon);

  // The user: the computer's account; a short buffer asks for the sizes.
  std::vector<BYTE> user = Info(token, TokenUser);
  PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  char name[2], domain[255];
  DWORD n = sizeof name, d = sizeof domain;
  SID_NAME_USE use{};
  // "wzq" needs 4 bytes, so the 2-byte buffer fails and n becomes 4; d is set too.
  EXPECT_FALSE(LookupAccountSid(nullptr, sid, name, &n, domain, &d, &use));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(n, 4u);
  std::vector<char> big(n);
  // The failed call set d to 6, still room for "HOSTA" and its terminator.
  ASSERT_TRUE(LookupAccountSid(nullptr, sid, big.data(), &n, domain, &d, &use));
  EXPECT_STREQ(big.data(), "wzq");
  EXPECT_STREQ(domain, "HOSTA");
  EXPECT_EQ(use, SidTypeUser);
  CloseHandle(token);
}

TEST(TokenTest, BinarySidsRoundTripAndCompare) {
  // "S-1-5" has no sub-authorities, the smallest SID at 8 bytes.
  for (const char* text : {"S-1-5-32-544", "S-1-1-0", "S-1-5-21-1-2-3-1000", "S-1-5"}) {
    Sid s = *Sid::FromText(text);
    std::vector<BYTE> bin(s.Length());
    SidToBinary(s, bin.data());
    EXPECT_TRUE(IsValidSid(bin.data())) << text;
    EXPECT_EQ(GetLengthSid(bin.data()), s.Length()) << text;
    EXPECT_EQ(*GetSidSubAuthorityCount(bin.data()), s.subAuthorities.size()) << text;
    EXPECT_EQ(SidFromBinary(bin.data()).Text(), text);
    EXPECT_TRUE(EqualSid(bin.data(), bin.data()));
  }
  // Revision 2 alone makes the bytes an invalid SID.
  BYTE bad[8] = {2, 0};
  EXPECT_FALSE(IsValidSid(bad));
}

}  // namespace
