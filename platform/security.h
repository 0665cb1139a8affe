// Security identifiers and the access lists of files and folders.
//
// A path's security descriptor holds its discretionary access list: ordered entries of a
// type (allowed, denied), inheritance flags, an access mask and the identifier they are for.
// Lists are kept per path by the computer root (<root>/security.txt), because the file
// system below has none of its own. A path on an NTFS drive that was never given a list has
// the default one (Administrators and SYSTEM with all rights, inherited by everything
// below); a path on a drive of another file system (platform/volume.h) has no list at all.
//
//   platform::SecurityDescriptor sd;
//   platform::GetFileSecurity("C:\\App", DACL_SECURITY_INFORMATION, sd);
//   sd.dacl.entries.push_back({ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE, 0x120089,
//                              platform::Sid::Everyone()});
//   platform::SetFileSecurity("C:\\App", DACL_SECURITY_INFORMATION, sd);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// Entry types and inheritance flags.
constexpr BYTE ACCESS_ALLOWED_ACE_TYPE = 0;
constexpr BYTE ACCESS_DENIED_ACE_TYPE = 1;
constexpr BYTE OBJECT_INHERIT_ACE = 0x1;
constexpr BYTE CONTAINER_INHERIT_ACE = 0x2;
constexpr BYTE NO_PROPAGATE_INHERIT_ACE = 0x4;
constexpr BYTE INHERIT_ONLY_ACE = 0x8;
constexpr BYTE ACL_REVISION = 2;
constexpr DWORD SECURITY_DESCRIPTOR_REVISION = 1;

// What GetFileSecurity and SetFileSecurity read and write.
constexpr DWORD OWNER_SECURITY_INFORMATION = 0x1;
constexpr DWORD GROUP_SECURITY_INFORMATION = 0x2;
constexpr DWORD DACL_SECURITY_INFORMATION = 0x4;

// File rights.
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_READ_EA = 0x0008;
constexpr DWORD FILE_WRITE_EA = 0x0010;
constexpr DWORD FILE_EXECUTE = 0x0020;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
constexpr DWORD FILE_DELETE = 0x00010000;  // the standard DELETE right
constexpr DWORD FILE_READ_CONTROL = 0x00020000;
constexpr DWORD FILE_SYNCHRONIZE = 0x00100000;
constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;
constexpr DWORD FILE_GENERIC_READ = FILE_READ_CONTROL | FILE_READ_DATA | FILE_READ_ATTRIBUTES | FILE_READ_EA |
                                    FILE_SYNCHRONIZE;  // 0x120089
constexpr DWORD FILE_GENERIC_WRITE = FILE_READ_CONTROL | FILE_WRITE_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA |
                                     FILE_APPEND_DATA | FILE_SYNCHRONIZE;  // 0x120116
constexpr DWORD FILE_GENERIC_EXECUTE = FILE_READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_EXECUTE |
                                       FILE_SYNCHRONIZE;  // 0x1200A0

// A security identifier: revision 1, an identifier authority and its sub-authorities.
struct Sid {
  uint64_t authority = 0;
  std::vector<DWORD> subAuthorities;

  // S-1-1-0, the world.
  static Sid Everyone();
  // S-1-5-32-544, the local Administrators group.
  static Sid Administrators();
  // S-1-5-18, the system itself.
  static Sid LocalSystem();
  // "S-1-5-32-544"; nullopt for any other text.
  static std::optional<Sid> FromText(std::string_view text);
  std::string Text() const;
  // Bytes of the binary form: 8 and 4 per sub-authority.
  DWORD Length() const { return DWORD(8 + 4 * subAuthorities.size()); }
  bool operator==(const Sid& other) const = default;
};

struct Ace {
  BYTE type = ACCESS_ALLOWED_ACE_TYPE;
  BYTE flags = 0;
  DWORD mask = 0;
  Sid sid;
  // Bytes of the binary form: the 8-byte header (type, flags, size, mask) and the SID.
  WORD Size() const { return WORD(8 + sid.Length()); }
  bool operator==(const Ace& other) const = default;
};

struct Acl {
  BYTE revision = ACL_REVISION;
  std::vector<Ace> entries;
  // Bytes in use: the 8-byte header and the entries.
  DWORD BytesInUse() const;
};

struct SecurityDescriptor {
  DWORD revision = SECURITY_DESCRIPTOR_REVISION;
  bool daclPresent = false;
  bool daclDefaulted = false;
  Acl dacl;
  // A present list whose entries are well formed.
  bool IsValid() const;
};

// ERROR_SUCCESS with the descriptor (an NTFS path's list, or no list on another file
// system); ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when the path is missing.
DWORD GetFileSecurity(std::string_view path, DWORD information, SecurityDescriptor& out);
// Writes the access list of `sd` (with DACL_SECURITY_INFORMATION). ERROR_INVALID_SECURITY_DESCR
// (1338) for an invalid descriptor, ERROR_NOT_SUPPORTED on a file system without lists.
DWORD SetFileSecurity(std::string_view path, DWORD information, const SecurityDescriptor& sd);

constexpr DWORD ERROR_INVALID_SECURITY_DESCR = 1338;

}  // namespace platform
