// Access tokens, security identifiers in their Windows binary form, logons and the account
// and privilege look-ups.
//
// A token holds a user, its groups and its privileges. The current process's token is the
// current user's (platform/system.h UserName, so [system] username= counts); LogonUser
// gives the token of an account of the computer root (platform/accounts.h), whose password
// is checked against its stored crypt(3) hash. Groups are the local groups of the root's
// accounts and [groups] (BUILTIN\Administrators is S-1-5-32-544), with Everyone,
// INTERACTIVE, Authenticated Users and a logon SID; privileges come from a table of the
// layer, wider for administrators. The SIDs are platform::Sid (platform/security.h).
//
//   HANDLE token = nullptr;
//   platform::OpenProcessToken(platform::GetCurrentProcess(), platform::TOKEN_QUERY, &token);
//   DWORD need = 0;
//   platform::GetTokenInformation(token, platform::TokenGroups, nullptr, 0, &need);  // 122
//   std::vector<BYTE> buf(need);
//   platform::GetTokenInformation(token, platform::TokenGroups, buf.data(), need, &need);
//   auto* groups = reinterpret_cast<platform::TOKEN_GROUPS*>(buf.data());
//   platform::CloseHandle(token);
#pragma once

#include <string>
#include <string_view>

#include "platform/handle.h"
#include "platform/security.h"
#include "platform/wintypes.h"

namespace platform {

constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr DWORD ERROR_LOGON_FAILURE = 1326;
constexpr DWORD ERROR_NONE_MAPPED = 1332;
constexpr DWORD ERROR_INVALID_SID = 1337;

constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD LOGON32_LOGON_INTERACTIVE = 2;
constexpr DWORD LOGON32_PROVIDER_DEFAULT = 0;

// Group attributes.
constexpr DWORD SE_GROUP_MANDATORY = 0x00000001;
constexpr DWORD SE_GROUP_ENABLED_BY_DEFAULT = 0x00000002;
constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
constexpr DWORD SE_GROUP_OWNER = 0x00000008;
constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;
constexpr DWORD SE_GROUP_LOGON_ID = 0xC0000000;
// Privilege attributes.
constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
constexpr DWORD SE_PRIVILEGE_USED_FOR_ACCESS = 0x80000000;

// The binary SID: revision, count, six authority bytes (big-endian), sub-authorities.
struct SID_IDENTIFIER_AUTHORITY {
  BYTE Value[6];
};
struct SID {
  BYTE Revision;
  BYTE SubAuthorityCount;
  SID_IDENTIFIER_AUTHORITY IdentifierAuthority;
  DWORD SubAuthority[1];
};
using PSID = void*;
constexpr BYTE SID_REVISION = 1;
constexpr BYTE SID_MAX_SUB_AUTHORITIES = 15;

struct SID_AND_ATTRIBUTES {
  PSID Sid;
  DWORD Attributes;
};
struct TOKEN_USER {
  SID_AND_ATTRIBUTES User;
};
struct TOKEN_GROUPS {
  DWORD GroupCount;
  SID_AND_ATTRIBUTES Groups[1];
};
struct LUID {
  DWORD LowPart;
  LONG HighPart;
};
struct LUID_AND_ATTRIBUTES {
  LUID Luid;
  DWORD Attributes;
};
struct TOKEN_PRIVILEGES {
  DWORD PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
};

enum TOKEN_INFORMATION_CLASS { TokenUser = 1, TokenGroups = 2, TokenPrivileges = 3 };
enum SID_NAME_USE {
  SidTypeUser = 1,
  SidTypeGroup,
  SidTypeDomain,
  SidTypeAlias,
  SidTypeWellKnownGroup,
  SidTypeDeletedAccount,
  SidTypeInvalid,
  SidTypeUnknown,
  SidTypeComputer,
};

// The pseudo handle of the calling process.
HANDLE GetCurrentProcess();
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
// ERROR_LOGON_FAILURE (1326) for an unknown account or a wrong password; a domain other than
// none, "." or the computer's name is unknown.
BOOL LogonUser(const char* user, const char* domain, const char* password, DWORD logonType, DWORD provider,
               HANDLE* token);
// With too small a buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and the size in *returned. The
// SIDs the record points at lie in the same buffer.
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, void* info, DWORD length, DWORD* returned);
// Whether the token's enabled groups hold the SID.
BOOL CheckTokenMembership(HANDLE token, PSID sid, BOOL* isMember);

// The account of a SID: the token users handed out in this process, the root's built-in
// accounts, the BUILTIN groups and the well-known ones; ERROR_NONE_MAPPED for others (a
// logon SID). Buffer sizes as LookupAccountSid: too small gives ERROR_INSUFFICIENT_BUFFER
// with the sizes needed (terminators counted).
BOOL LookupAccountSid(const char* system, PSID sid, char* name, DWORD* nameSize, char* domain, DWORD* domainSize,
                      SID_NAME_USE* use);
BOOL LookupPrivilegeName(const char* system, const LUID* luid, char* name, DWORD* size);

BOOL IsValidSid(PSID sid);
DWORD GetLengthSid(PSID sid);
SID_IDENTIFIER_AUTHORITY* GetSidIdentifierAuthority(PSID sid);
BYTE* GetSidSubAuthorityCount(PSID sid);
DWORD* GetSidSubAuthority(PSID sid, DWORD index);
BOOL EqualSid(PSID a, PSID b);
BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                              DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid);
void* FreeSid(PSID sid);

// Between the layer's model and the binary form.
Sid SidFromBinary(PSID sid);
// Writes `sid` at `out` (GetLengthSid bytes).
void SidToBinary(const Sid& sid, void* out);
// The SID the layer gives a user account of this computer.
Sid AccountSid(std::string_view user);

}  // namespace platform
