/*
 * Models Windows access tokens and binary SIDs for the layer. MakeToken turns a user name into a
 * Token kernel object holding the AccountSid user SID, BUILTIN groups from the merged
 * GetUserGroups and AccountGroups names, fixed well-known groups, a fresh logon SID and privileges
 * from kPrivileges, all of them for Administrators members. OpenProcessToken and LogonUser wrap
 * such a token in a handle. GetTokenInformation writes it into the caller's buffer in Windows
 * layout. AccountSid records each name it hands out in a process-wide map under a mutex, which is
 * how LookupAccountSid turns user SIDs back into names.
 */
#include "platform/token.h"

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/accounts.h"
#include "platform/errors.h"
#include "platform/root.h"
#include "platform/strings.h"
#include "platform/system.h"

namespace platform {

namespace {

// Fixed rids for the two built-in accounts; other users get kFirstUserRid plus a hash remainder
// below kUserRidSpan, so 1000 to 100000999.
constexpr DWORD kAdministratorRid = 500;
constexpr DWORD kGuestRid = 501;
constexpr DWORD kFirstUserRid = 1000;
constexpr DWORD kUserRidSpan = 100000000;
constexpr DWORD kOwnGroupAttributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
// The pseudo handle value -1, which OpenProcessToken compares against; it is never registered as a
// real handle.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

Sid MakeSid(uint64_t authority, std::vector<DWORD> subs) {
  Sid s;
  s.authority = authority;
  s.subAuthorities = std::move(subs);
  return s;
}

DWORD Fnv(std::string_view text) {
  DWORD h = 2166136261u;
  // Xors each byte in and multiplies by the prime, so a given text always hashes to the same
  // 32-bit value, and a name always gets the same SID.
  for (char c : text) h = (h ^ BYTE(c)) * 16777619u;
  return h;
}

// S-1-5-21-a-b-c: the computer's own domain, from its name.
Sid MachineSid() {
  // Lower-casing lets "HostA" and "HOSTA" share a domain; the name with 0, 1 and 2 '#' appended
  // gives the three sub-authorities after 21.
  std::string name = ToLower(LocalComputerName());
  return MakeSid(5, {21, Fnv(name), Fnv(name + "#"), Fnv(name + "##")});
}

// The BUILTIN groups and their relative ids.
struct Builtin {
  const char* name;
  DWORD rid;
};
// Rids under S-1-5-32; Administrators must stay first, because MakeToken compares against
// kBuiltins[0] to grant every privilege.
constexpr Builtin kBuiltins[] = {{"Administrators", 544}, {"Users", 545}, {"Guests", 546}, {"Power Users", 547}};

struct WellKnown {
  const char* text;
  const char* name;
  const char* domain;
  SID_NAME_USE use;
};
// LookupAccountSid checks these by SID text before any other source.
constexpr WellKnown kWellKnown[] = {
    {"S-1-1-0", "Everyone", "", SidTypeWellKnownGroup},
    {"S-1-2-0", "LOCAL", "", SidTypeWellKnownGroup},
    {"S-1-5-4", "INTERACTIVE", "NT AUTHORITY", SidTypeWellKnownGroup},
    {"S-1-5-11", "Authenticated Users", "NT AUTHORITY", SidTypeWellKnownGroup},
    {"S-1-5-18", "SYSTEM", "NT AUTHORITY", SidTypeWellKnownGroup},
    {"S-1-5-32", "BUILTIN", "BUILTIN", SidTypeDomain},
};

// The privileges of the layer: every user has the first ones, administrators all.
struct Privilege {
  DWORD luid;
  const char* name;
  bool everyone;
  DWORD attributes;
};
// Each luid goes in LUID.LowPart with HighPart 0; entries marked everyone go to every token, the
// others only to administrators, and only the first is enabled by default.
constexpr Privilege kPrivileges[] = {
    {23, "SeChangeNotifyPrivilege", true, SE_PRIVILEGE_ENABLED_BY_DEFAULT | SE_PRIVILEGE_ENABLED},
    {19, "SeShutdownPrivilege", true, 0},
    {25, "SeUndockPrivilege", true, 0},
    {5, "SeIncreaseQuotaPrivilege", false, 0},
    {8, "SeSecurityPrivilege", false, 0},
    {9, "SeTakeOwnershipPrivilege", false, 0},
    {10, "SeLoadDriverPrivilege", false, 0},
    {11, "SeSystemProfilePrivilege", false, 0},
    {12, "SeSystemtimePrivilege", false, 0},
    {13, "SeProfileSingleProcessPrivilege", false, 0},
    {14, "SeIncreaseBasePriorityPrivilege", false, 0},
    {15, "SeCreatePagefilePrivilege", false, 0},
    {17, "SeBackupPrivilege", false, 0},
    {18, "SeRestorePrivilege", false, 0},
    {20, "SeDebugPrivilege", false, 0},
    {22, "SeSystemEnvironmentPrivilege", false, 0},
    {24, "SeRemoteShutdownPrivilege", false, 0},
};

// The users whose SIDs this process handed out, for the look-up back.
std::mutex& NamesMutex() {
  // Function-local statics exist from first use, whatever the order of static initialisation.
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& NamesBySid() {
  // Keyed by SID text; a later AccountSid call for the same SID replaces the stored spelling.
  static std::map<std::string, std::string> m;
  return m;
}

// Each group SID is paired with its SE_GROUP attributes; privileges keep kPrivileges order.
struct Token : KernelObject {
  std::string userName;
  Sid user;
  std::vector<std::pair<Sid, DWORD>> groups;
  std::vector<std::pair<DWORD, DWORD>> privileges;  // luid, attributes
};

std::unique_ptr<Token> MakeToken(const std::string& user) {
  auto t = std::make_unique<Token>();
  t->userName = user;
  t->user = AccountSid(user);
  std::vector<std::string> names = GetUserGroups(user);
  // [groups] names come first; AccountGroups names are appended only when no case-insensitive
  // match is there, so the two sources don't list one group twice.
  for (const std::string& g : AccountGroups(user)) {
    bool have = false;
    for (const std::string& n : names) have = have || EqualsNoCase(n, g);
    if (!have) names.push_back(g);
  }
  bool admin = false;
  t->groups.emplace_back(Sid::Everyone(), kOwnGroupAttributes);
  // With kBuiltins as the outer loop, BUILTIN SIDs follow table order, whatever order the names
  // came in.
  for (const Builtin& b : kBuiltins) {
    for (const std::string& n : names) {
      if (!EqualsNoCase(n, b.name)) continue;
      t->groups.emplace_back(MakeSid(5, {32, b.rid}), kOwnGroupAttributes);
      admin = admin || b.rid == kBuiltins[0].rid;
    }
  }
  t->groups.emplace_back(MakeSid(5, {4}), kOwnGroupAttributes);
  t->groups.emplace_back(MakeSid(5, {11}), kOwnGroupAttributes);
  // Counts the tokens made in this process: the first logon SID is S-1-5-5-0-65537 (0x10001), the
  // next ends in 65538.
  static DWORD logons = 0;
  // SE_GROUP_LOGON_ID lets callers pick out the logon SID; LookupAccountSid has no name for it.
  t->groups.emplace_back(MakeSid(5, {5, 0, 0x10000 + ++logons}), kOwnGroupAttributes | SE_GROUP_LOGON_ID);
  t->groups.emplace_back(MakeSid(2, {0}), kOwnGroupAttributes);
  for (const Privilege& p : kPrivileges)
    if (p.everyone || admin) t->privileges.emplace_back(p.luid, p.attributes);
  return t;
}

// Rounds up to a multiple of 8: 13 becomes 16, 16 and 0 stay.
DWORD Align(DWORD n) { return (n + 7u) & ~7u; }

// Copies a text with its terminator into a buffer of *size bytes; false (sizes set to what
// is needed) when either does not fit.
bool PutNames(const std::string& n, const std::string& d, char* name, DWORD* nameSize, char* domain, DWORD* domainSize) {
  DWORD needName = DWORD(n.size() + 1), needDomain = DWORD(d.size() + 1);
  // Null size pointers are a parameter error, not a size question.
  if (!nameSize || !domainSize) return SetLastError(ERROR_INVALID_PARAMETER), false;
  // A null buffer counts as too small, so callers can ask for sizes; both sizes are reported even
  // if only one is short, "wzq" giving 4.
  if (*nameSize < needName || *domainSize < needDomain || !name || !domain) {
    *nameSize = needName;
    *domainSize = needDomain;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(name, n.c_str(), needName);
  std::memcpy(domain, d.c_str(), needDomain);
  *nameSize = needName - 1;
  *domainSize = needDomain - 1;
  return true;
}

}  // namespace

// Depends only on the computer and the lower-cased name, so "OPR1" and "opr1" share a SID; each
// call also registers the given spelling for LookupAccountSid.
Sid AccountSid(std::string_view user) {
  DWORD rid;
  if (EqualsNoCase(user, "Administrator")) rid = kAdministratorRid;
  else if (EqualsNoCase(user, "Guest")) rid = kGuestRid;
  else rid = kFirstUserRid + Fnv(ToLower(user)) % kUserRidSpan;
  Sid s = MachineSid();
  s.subAuthorities.push_back(rid);
  std::lock_guard<std::mutex> lock(NamesMutex());
  NamesBySid()[s.Text()] = std::string(user);
  return s;
}

Sid SidFromBinary(PSID p) {
  auto* s = static_cast<const SID*>(p);
  Sid out;
  // Reads the six authority bytes big-endian; there is no validity check, so the callers here run
  // IsValidSid first.
  for (BYTE b : s->IdentifierAuthority.Value) out.authority = (out.authority << 8) | b;
  for (BYTE i = 0; i < s->SubAuthorityCount; ++i) out.subAuthorities.push_back(s->SubAuthority[i]);
  return out;
}

void SidToBinary(const Sid& sid, void* out) {
  auto* s = static_cast<SID*>(out);
  s->Revision = SID_REVISION;
  s->SubAuthorityCount = BYTE(sid.subAuthorities.size());
  // Writes the low 48 bits big-endian, authority 5 becoming 0,0,0,0,0,5; out needs 8 bytes plus 4
  // per sub-authority.
  for (int i = 0; i < 6; ++i) s->IdentifierAuthority.Value[i] = BYTE(sid.authority >> (8 * (5 - i)));
  for (size_t i = 0; i < sid.subAuthorities.size(); ++i) s->SubAuthority[i] = sid.subAuthorities[i];
}

HANDLE GetCurrentProcess() { return kCurrentProcess; }

// The access mask is ignored; each call builds a new token from the current UserName, so a changed
// username shows only in tokens opened later.
BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token) {
  if (!token) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  if (process != kCurrentProcess) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  *token = MakeHandle(MakeToken(UserName()));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL LogonUser(const char* user, const char* domain, const char* password, DWORD, DWORD, HANDLE* token) {
  if (!token || !user) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  *token = nullptr;
  // Local means no domain, an empty one, "." or the computer name in any case; any other domain
  // fails like a wrong password.
  bool local = !domain || !*domain || std::strcmp(domain, ".") == 0 || EqualsNoCase(domain, LocalComputerName());
  // A null password is checked as the empty text; the logon type and provider are ignored.
  if (!local || !CheckAccountPassword(user, password ? password : "")) return SetLastError(ERROR_LOGON_FAILURE), FALSE;
  *token = MakeHandle(MakeToken(user));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetTokenInformation(HANDLE handle, TOKEN_INFORMATION_CLASS kind, void* info, DWORD length, DWORD* returned) {
  auto* t = HandleAs<Token>(handle);
  if (!t) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  if (!returned) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  // Collects the SIDs to copy after the fixed record; for TokenPrivileges it stays empty, as
  // privileges hold no SIDs.
  std::vector<std::pair<Sid, DWORD>> sids;
  DWORD head = 0;
  switch (kind) {
    case TokenUser:
      sids.emplace_back(t->user, 0);
      head = Align(sizeof(TOKEN_USER));
      break;
    case TokenGroups:
      sids = t->groups;
      // The head covers every SID_AND_ATTRIBUTES entry, not just the one declared, rounded to 8 so
      // the first SID starts aligned.
      head = Align(DWORD(offsetof(TOKEN_GROUPS, Groups) + sids.size() * sizeof(SID_AND_ATTRIBUTES)));
      break;
    case TokenPrivileges:
      head = Align(DWORD(offsetof(TOKEN_PRIVILEGES, Privileges) + t->privileges.size() * sizeof(LUID_AND_ATTRIBUTES)));
      break;
    default: return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  }
  DWORD need = head;
  // A user SID S-1-5-21-a-b-c-rid has 5 sub-authorities: 8 + 20 = 28 bytes, padded to 32.
  for (const auto& s : sids) need += Align(s.first.Length());
  *returned = need;
  if (!info || length < need) return SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE;
  auto* bytes = static_cast<BYTE*>(info);
  // Zeroing fills the padding, so output never depends on the buffer's old contents.
  std::memset(bytes, 0, need);
  std::vector<SID_AND_ATTRIBUTES> entries;
  DWORD at = head;
  for (const auto& s : sids) {
    SidToBinary(s.first, bytes + at);
    // The entries hold absolute addresses inside this buffer; a byte copy of it still points at
    // the original.
    entries.push_back({bytes + at, s.second});
    at += Align(s.first.Length());
  }
  if (kind == TokenUser) {
    static_cast<TOKEN_USER*>(info)->User = entries[0];
  } else if (kind == TokenGroups) {
    auto* g = static_cast<TOKEN_GROUPS*>(info);
    g->GroupCount = DWORD(entries.size());
    // Stays inside the buffer because the head reserved room for all entries.
    std::memcpy(g->Groups, entries.data(), entries.size() * sizeof(SID_AND_ATTRIBUTES));
  } else {
    auto* p = static_cast<TOKEN_PRIVILEGES*>(info);
    p->PrivilegeCount = DWORD(t->privileges.size());
    for (size_t i = 0; i < t->privileges.size(); ++i)
      p->Privileges[i] = LUID_AND_ATTRIBUTES{{t->privileges[i].first, 0}, t->privileges[i].second};
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL CheckTokenMembership(HANDLE handle, PSID sid, BOOL* isMember) {
  auto* t = HandleAs<Token>(handle);
  // A bad handle gives ERROR_INVALID_HANDLE; with a valid one, a null result pointer or an invalid
  // SID gives ERROR_INVALID_PARAMETER.
  if (!t || !isMember || !IsValidSid(sid)) return SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE), FALSE;
  Sid want = SidFromBinary(sid);
  *isMember = FALSE;
  // Only groups are searched, not the user SID, and only enabled ones count; every group MakeToken
  // adds is enabled.
  for (const auto& g : t->groups)
    if (g.first == want && (g.second & SE_GROUP_ENABLED)) *isMember = TRUE;
  return TRUE;
}

BOOL LookupAccountSid(const char*, PSID sid, char* name, DWORD* nameSize, char* domain, DWORD* domainSize,
                      SID_NAME_USE* use) {
  // The system name is ignored; the well-known table is searched first, then the BUILTIN rids,
  // then the machine SID, and last the names AccountSid registered.
  if (!IsValidSid(sid)) return SetLastError(ERROR_INVALID_SID), FALSE;
  Sid s = SidFromBinary(sid);
  std::string text = s.Text();
  auto answer = [&](const std::string& n, const std::string& d, SID_NAME_USE u) -> BOOL {
    if (!PutNames(n, d, name, nameSize, domain, domainSize)) return FALSE;
    if (use) *use = u;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  };
  for (const WellKnown& w : kWellKnown)
    if (text == w.text) return answer(w.name, w.domain, w.use);
  for (const Builtin& b : kBuiltins)
    if (s == MakeSid(5, {32, b.rid})) return answer(b.name, "BUILTIN", SidTypeAlias);
  std::string computer = LocalComputerName();
  if (s == MachineSid()) return answer(computer, computer, SidTypeDomain);
  // Registers the built-in accounts and the current user, so their SIDs resolve even when no token
  // for them was made.
  AccountSid("Administrator");
  AccountSid("Guest");
  AccountSid(UserName());
  {
    std::lock_guard<std::mutex> lock(NamesMutex());
    auto found = NamesBySid().find(text);
    if (found != NamesBySid().end()) {
      std::string user = found->second;
      // A user's domain is always reported as the local computer name.
      return answer(user, computer, SidTypeUser);
    }
  }
  // Any other SID, such as a logon SID or one of another computer, has no name.
  SetLastError(ERROR_NONE_MAPPED);
  return FALSE;
}

BOOL LookupPrivilegeName(const char*, const LUID* luid, char* name, DWORD* size) {
  if (!luid || !size) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  for (const Privilege& p : kPrivileges) {
    // A non-zero HighPart never matches.
    if (luid->HighPart != 0 || luid->LowPart != p.luid) continue;
    // SeShutdownPrivilege needs 20 bytes, 19 characters plus the terminator; on success *size
    // becomes 19.
    DWORD need = DWORD(std::strlen(p.name) + 1);
    if (!name || *size < need) {
      *size = need;
      return SetLastError(ERROR_INSUFFICIENT_BUFFER), FALSE;
    }
    std::memcpy(name, p.name, need);
    *size = need - 1;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  return SetLastError(ERROR_NO_SUCH_PRIVILEGE), FALSE;
}

BOOL IsValidSid(PSID p) {
  auto* s = static_cast<const SID*>(p);
  // Null is invalid; the revision must be 1, with at most 15 sub-authorities.
  return s && s->Revision == SID_REVISION && s->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

DWORD GetLengthSid(PSID p) {
  // 8 header bytes plus 4 per sub-authority, so S-1-5-32-544 gives 16; an invalid SID gives 0.
  return IsValidSid(p) ? DWORD(8 + 4 * static_cast<const SID*>(p)->SubAuthorityCount) : 0;
}

SID_IDENTIFIER_AUTHORITY* GetSidIdentifierAuthority(PSID p) { return &static_cast<SID*>(p)->IdentifierAuthority; }
BYTE* GetSidSubAuthorityCount(PSID p) { return &static_cast<SID*>(p)->SubAuthorityCount; }
// No validity or index check; index must be below SubAuthorityCount.
DWORD* GetSidSubAuthority(PSID p, DWORD index) { return &static_cast<SID*>(p)->SubAuthority[index]; }

BOOL EqualSid(PSID a, PSID b) {
  if (!IsValidSid(a) || !IsValidSid(b)) return FALSE;
  // Compares revision, count, authority and sub-authorities byte for byte.
  return GetLengthSid(a) == GetLengthSid(b) && std::memcmp(a, b, GetLengthSid(a)) == 0;
}

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE count, DWORD s0, DWORD s1, DWORD s2,
                              DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid) {
  // At most 8 sub-authorities, of which the first count arguments are used; a count of 0 gives a
  // bare 8-byte SID.
  if (!authority || !sid || count > 8) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  const DWORD subs[] = {s0, s1, s2, s3, s4, s5, s6, s7};
  Sid s;
  for (BYTE b : authority->Value) s.authority = (s.authority << 8) | b;
  s.subAuthorities.assign(subs, subs + count);
  *sid = ::operator new(s.Length());
  SidToBinary(s, *sid);
  return TRUE;
}

void* FreeSid(PSID sid) {
  ::operator delete(sid);
  return nullptr;
}

}  // namespace platform
