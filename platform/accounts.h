// Local user accounts and groups of the computer, with the network-management calls of
// Windows on the local computer. The accounts are the computer root's own
// (<root>/accounts.txt: name, crypt(3) password hash, privilege, flags, comment, groups); no
// Unix account is made or changed, and no password is kept in clear.
//
//   USER_INFO_1 u{};
//   u.usri1_name = const_cast<char16_t*>(u"wzq");
//   u.usri1_password = const_cast<char16_t*>(u"secret");
//   u.usri1_priv = USER_PRIV_USER;
//   DWORD bad = 0;
//   platform::NetUserAdd(nullptr, 1, reinterpret_cast<BYTE*>(&u), &bad);
//
// "Administrator" and "Guest" are built-in accounts: they exist from the start and cannot be
// deleted (ERROR_SPECIAL_ACCOUNT, 1371).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

using NET_API_STATUS = DWORD;
constexpr NET_API_STATUS NERR_Success = 0;
constexpr NET_API_STATUS NERR_GroupNotFound = 2220;
constexpr NET_API_STATUS NERR_UserNotFound = 2221;
constexpr NET_API_STATUS NERR_UserExists = 2224;
constexpr NET_API_STATUS NERR_PasswordTooShort = 2245;
constexpr NET_API_STATUS ERROR_SPECIAL_ACCOUNT = 1371;
constexpr NET_API_STATUS ERROR_MEMBER_IN_ALIAS = 1378;
constexpr NET_API_STATUS ERROR_NO_SUCH_MEMBER = 1387;
constexpr NET_API_STATUS ERROR_INVALID_LEVEL = 124;

constexpr DWORD USER_PRIV_GUEST = 0;
constexpr DWORD USER_PRIV_USER = 1;
constexpr DWORD USER_PRIV_ADMIN = 2;
constexpr DWORD UF_SCRIPT = 0x0001;
constexpr DWORD UF_PASSWD_CANT_CHANGE = 0x0040;
constexpr DWORD UF_DONT_EXPIRE_PASSWD = 0x10000;

struct USER_INFO_1 {
  char16_t* usri1_name;
  char16_t* usri1_password;
  DWORD usri1_password_age;
  DWORD usri1_priv;
  char16_t* usri1_home_dir;
  char16_t* usri1_comment;
  DWORD usri1_flags;
  char16_t* usri1_script_path;
};

struct LOCALGROUP_MEMBERS_INFO_3 {
  char16_t* lgrmi3_domainandname;
};

// `server` must be null or empty: only the local computer is known.
NET_API_STATUS NetUserGetInfo(const char16_t* server, const char16_t* user, DWORD level, BYTE** buffer);
NET_API_STATUS NetUserAdd(const char16_t* server, DWORD level, const BYTE* buffer, DWORD* parmError);
// Level 1: the password (when not null) and the other fields are replaced.
NET_API_STATUS NetUserSetInfo(const char16_t* server, const char16_t* user, DWORD level, const BYTE* buffer,
                              DWORD* parmError);
NET_API_STATUS NetUserDel(const char16_t* server, const char16_t* user);
// Level 3 members; a member already in the group gives ERROR_MEMBER_IN_ALIAS.
NET_API_STATUS NetLocalGroupAddMembers(const char16_t* server, const char16_t* group, DWORD level,
                                       const BYTE* buffer, DWORD count);
NET_API_STATUS NetApiBufferFree(void* buffer);

// Whether the password is the account's (its hash is compared).
bool CheckAccountPassword(std::string_view user, std::string_view password);
// The local groups an account of the root is in.
std::vector<std::string> AccountGroups(std::string_view user);

// UTF-8 and UTF-16 conversions the calls use.
std::u16string ToUtf16(std::string_view text);
std::string FromUtf16(const char16_t* text);

}  // namespace platform
