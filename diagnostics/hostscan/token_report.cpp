/*
 * Writes an access token as report text: its user SID, then each group SID with its attribute
 * flags, then each privilege with its flags. AppendTokenReport reads each record through ReadInfo,
 * which reuses one byte buffer, and passes each SID to AppendSidBlock. AppendSidBlock looks up the
 * account name and use and renders the SID through GetTextualSid. GetTextualSid follows the
 * size-query convention: when the buffer is null or too short, it stores the size it needs and
 * sets ERROR_INSUFFICIENT_BUFFER.
 */
#include "diagnostics/hostscan/token_report.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/errors.h"

namespace {

constexpr DWORD kNameSize = 255;
constexpr DWORD kSidTextBase = 28, kSidTextPerSub = 12;
constexpr DWORD kLogonSidFirstSub = 5;

const char* UseText(platform::SID_NAME_USE use) {
  switch (use) {
    case platform::SidTypeUser: return "User SID";
    case platform::SidTypeGroup: return "Group SID";
    case platform::SidTypeDomain: return "Domain SID";
    case platform::SidTypeAlias: return "Alias SID";
    case platform::SidTypeWellKnownGroup: return "Well-Known Group SID";
    case platform::SidTypeDeletedAccount: return "Deleted Account";
    case platform::SidTypeInvalid: return "Invalid SID";
    default: return "Unknown SID";
  }
}

// A token record, asked for its size first and again while the answer is "too small".
bool ReadInfo(HANDLE token, platform::TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& buf) {
  DWORD need = 0;
  buf.clear();
  for (;;) {
    if (platform::GetTokenInformation(token, kind, buf.empty() ? nullptr : buf.data(), DWORD(buf.size()), &need))
      return true;
    // The loop stops unless the call asks for more room than the buffer already has, so a repeated
    // identical answer cannot make it loop forever.
    if (platform::GetLastError() != ERROR_INSUFFICIENT_BUFFER || need <= buf.size()) return false;
    buf.assign(need, 0);
  }
}

}  // namespace

BOOL GetTextualSid(platform::PSID sid, char* text, DWORD* size) {
  if (!platform::IsValidSid(sid) || !size) return FALSE;
  DWORD subs = *platform::GetSidSubAuthorityCount(sid);
  // The needed size covers the prefix and the authority plus a fixed width for each sub-authority;
  // five sub-authorities need 28 + 60 = 88 bytes.
  DWORD need = kSidTextBase + kSidTextPerSub * subs;
  if (!text || *size < need) {
    *size = need;
    platform::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const BYTE* a = platform::GetSidIdentifierAuthority(sid)->Value;
  int n = std::snprintf(text, *size, "S-%lu-", static_cast<unsigned long>(platform::SID_REVISION));
  // If either of the two top authority bytes is set, all six bytes are written in hex. Otherwise
  // the low four bytes are written as one decimal number, so bytes {0,0,0,0,0,5} give
  // "S-<revision>-5".
  if (a[0] != 0 || a[1] != 0) {
    n += std::snprintf(text + n, *size - DWORD(n), "0x%02hx%02hx%02hx%02hx%02hx%02hx", (unsigned short)a[0],
                       (unsigned short)a[1], (unsigned short)a[2], (unsigned short)a[3], (unsigned short)a[4],
                       (unsigned short)a[5]);
  } else {
    unsigned long v = (unsigned long)a[5] + ((unsigned long)a[4] << 8) + ((unsigned long)a[3] << 16) +
                      ((unsigned long)a[2] << 24);
    n += std::snprintf(text + n, *size - DWORD(n), "%lu", v);
  }
  for (DWORD i = 0; i < subs; ++i)
    n += std::snprintf(text + n, *size - DWORD(n), "-%lu", static_cast<unsigned long>(*platform::GetSidSubAuthority(sid, i)));
  return TRUE;
}

void AppendSidBlock(platform::PSID sid, std::string& out) {
  char name[kNameSize] = "[Logon SID]", domain[kNameSize] = "";
  DWORD nameSize = kNameSize, domainSize = kNameSize;
  platform::SID_NAME_USE use{};
  std::string useText;
  // A successful lookup overwrites the name and domain. If it fails, they are reset, and the use
  // is "Logon SID" only when the first sub-authority is 5; otherwise the use is left empty.
  if (platform::LookupAccountSid(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
    useText = UseText(use);
  } else {
    std::strcpy(name, "[Logon SID]");
    domain[0] = '\0';
    if (platform::IsValidSid(sid) && *platform::GetSidSubAuthorityCount(sid) > 0 &&
        *platform::GetSidSubAuthority(sid, 0) == kLogonSidFirstSub)
      useText = "Logon SID";
  }
  // This buffer is sized for the largest sub-authority count, so the call below fails only for an
  // invalid SID. In that case nothing is appended.
  char text[kSidTextBase + kSidTextPerSub * platform::SID_MAX_SUB_AUTHORITIES];
  DWORD size = sizeof text;
  if (!GetTextualSid(sid, text, &size)) return;
  out += std::string("SID:\t\t") + text + "\r\nUse:\t\t" + useText + "\r\nName:\t\t" + name + "\r\nDomain Name:\t" +
         domain + "\r\n\r\n";
}

void AppendAttributeBlock(DWORD attributes, std::string& out) {
  out += "SID Attribs:\r\n";
  struct Bit {
    DWORD mask;
    const char* line;
  } bits[] = {
      {platform::SE_GROUP_MANDATORY, "\t\tSE_GROUP_MANDATORY\r\n"},
      {platform::SE_GROUP_ENABLED_BY_DEFAULT, "\t\tSE_GROUP_ENABLED_BY_DEFAULT\r\n"},
      {platform::SE_GROUP_ENABLED, "\t\tSE_GROUP_ENABLED\r\n"},
      {platform::SE_GROUP_OWNER, "\t\tSE_GROUP_OWNER\r\n"},
      {platform::SE_GROUP_USE_FOR_DENY_ONLY, "\t\tSE_GROUP_USE_FOR_DENY_ONLY\r\n"},
  };
  for (const Bit& b : bits)
    if (attributes & b.mask) out += b.line;
  // SE_GROUP_LOGON_ID is checked after the table, so its line always comes last.
  if (attributes & platform::SE_GROUP_LOGON_ID) out += "\t\tSE_GROUP_LOGON_ID\r\n";
}

void AppendTokenReport(HANDLE token, std::string& out) {
  std::vector<BYTE> buf;
  // ReadInfo clears the buffer at the start of each call, so the same buffer can be reused for all
  // three records.
  if (ReadInfo(token, platform::TokenUser, buf)) {
    out += "USER SID:\r\n\r\n";
    AppendSidBlock(reinterpret_cast<platform::TOKEN_USER*>(buf.data())->User.Sid, out);
  } else {
    out += "Unable to dump Token User\r\n";
  }
  if (ReadInfo(token, platform::TokenGroups, buf)) {
    auto* g = reinterpret_cast<platform::TOKEN_GROUPS*>(buf.data());
    out += "GROUP SIDS:\r\n\r\n";
    out += "Group Count:\t" + std::to_string(g->GroupCount) + "\r\n\r\n";
    for (DWORD i = 0; i < g->GroupCount; ++i) {
      out += "Sid #" + std::to_string(i) + "\r\n";
      AppendSidBlock(g->Groups[i].Sid, out);
      AppendAttributeBlock(g->Groups[i].Attributes, out);
    }
  } else {
    out += "Unable to dump Token Groups\r\n";
  }
  if (ReadInfo(token, platform::TokenPrivileges, buf)) {
    auto* p = reinterpret_cast<platform::TOKEN_PRIVILEGES*>(buf.data());
    out += "Priveleges\r\n";
    for (DWORD i = 0; i < p->PrivilegeCount; ++i) {
      char name[kNameSize];
      DWORD size = kNameSize;
      // A privilege whose name cannot be looked up is left out entirely. If the privilege record
      // cannot be read, nothing is added for it.
      if (!platform::LookupPrivilegeName(nullptr, &p->Privileges[i].Luid, name, &size)) continue;
      out += name;
      DWORD a = p->Privileges[i].Attributes;
      if (a & platform::SE_PRIVILEGE_ENABLED_BY_DEFAULT) out += "\r\n\tSE_PRIVILEGE_ENABLED_BY_DEFAULT";
      if (a & platform::SE_PRIVILEGE_ENABLED) out += "\r\n\tSE_PRIVILEGE_ENABLED";
      if (a & platform::SE_PRIVILEGE_USED_FOR_ACCESS) out += "\r\n\tSE_PRIVILEGE_USED_FOR_ACCESS";
      out += "\r\n";
    }
  }
}
