// Volume type, the read-only attribute, the Everyone group's access rights and file versions.
#include <cstring>
#include <vector>

#include "framework/afxwin.h"
#include "platform/file.h"
#include "platform/security.h"
#include "platform/volume.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "svcdesk/core/about/file_version_info.h"

namespace instaid {

namespace {

// The installer's rights flags.
constexpr int kRightRead = 1;
constexpr int kRightWrite = 2;
constexpr int kRightExecute = 4;
constexpr int kRightDelete = 8;
// In inheritedRights this bit drops every inherited right, so 0x10 | 1 still gives no
// file-inheritance entry.
constexpr int kNoInheritedRights = 0x10;

// Everyone's own-rights entry carries the container flag only; QueryAccessRights reads any allowed
// Everyone entry with that flag as own rights.
constexpr BYTE kOwnRightsFlags = platform::CONTAINER_INHERIT_ACE;
// The file-inheritance entry is inherited by files and does not apply to the folder itself; an
// entry needs both bits to count as one.
constexpr BYTE kFileInheritFlags = platform::OBJECT_INHERIT_ACE | platform::INHERIT_ONLY_ACE;

// True only when every bit of bits is in mask, so a mask lacking one part of a right does not
// count.
bool Holds(DWORD mask, DWORD bits) { return (mask & bits) == bits; }
bool HasFlags(BYTE flags, BYTE wanted) { return (flags & wanted) == wanted; }

// Shows the text of the current last error in a box captioned GetLastError; each failing exported
// call shows one box.
void ShowLastError() {
  CString text = platform::ErrorText(platform::GetLastError());
  MessageBox(nullptr, text, "GetLastError", MB_ICONINFORMATION);
}

// The descriptor with its access list; false (and the last error set) when there is none.
bool ReadAccessList(const char* path, platform::SecurityDescriptor& sd) {
  // A null path fails as a bad parameter, so ShowLastError has an error to report.
  if (!path) {
    platform::SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (platform::GetFileSecurity(path, platform::DACL_SECURITY_INFORMATION, sd) != ERROR_SUCCESS) return false;
  // A descriptor without an access list, as on a FAT volume, fails with a not-supported error
  // instead of reading as granting nothing.
  if (!sd.daclPresent) {
    platform::SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

// The volume root of a path: "C:\" or "\\server\share\"; empty for any other path.
std::string VolumeRoot(std::string_view path) {
  // A drive root needs its first backslash at position 2: "C:\Program Files" gives "C:\", while
  // "C:" is too short and gives empty.
  if (path.size() >= 3 && path[1] == ':' && path[2] == '\\' && path.find('\\') == 2) return std::string(path.substr(0, 3));
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    size_t server = path.find('\\', 2);
    if (server == std::string_view::npos) return {};
    // "\\server\share" has no backslash after the share and gives empty; "\\server\share\x" gives
    // "\\server\share\".
    size_t share = path.find('\\', server + 1);
    if (share == std::string_view::npos) return {};
    return std::string(path.substr(0, share + 1));
  }
  return {};
}

}  // namespace

}  // namespace instaid

using namespace instaid;

// 1 only when the path has a volume root, the volume query succeeds and the file system is named
// exactly NTFS; a relative path, a bare drive or an unknown drive gives 0.
extern "C" int IsNTFSDrive(const char* path) {
  if (!path) return 0;
  std::string root = VolumeRoot(path);
  if (root.empty()) return 0;
  // The query fills these fixed buffers; only the file-system name is read.
  char volume[201] = "", fileSystem[51] = "";
  DWORD serial = 0, maxLength = 0, flags = 0;
  if (!platform::GetVolumeInformation(root.c_str(), volume, sizeof volume, &serial, &maxLength, &flags, fileSystem,
                                      sizeof fileSystem))
    return 0;
  return std::strcmp(fileSystem, "NTFS") == 0 ? 1 : 0;
}

// A bit already set returns 1 without writing; 0 when the attributes cannot be read or set.
extern "C" int SetReadOnly(const char* path) {
  if (!path) return 0;
  DWORD a = platform::GetFileAttributes(path);
  if (a == platform::INVALID_FILE_ATTRIBUTES) return 0;
  if (a & platform::FILE_ATTRIBUTE_READONLY) return 1;
  return platform::SetFileAttributes(path, a | platform::FILE_ATTRIBUTE_READONLY) == ERROR_SUCCESS ? 1 : 0;
}

// A bit already clear returns 1 without writing; 0 when the attributes cannot be read or set.
extern "C" int ClearReadOnly(const char* path) {
  if (!path) return 0;
  DWORD a = platform::GetFileAttributes(path);
  if (a == platform::INVALID_FILE_ATTRIBUTES) return 0;
  if (!(a & platform::FILE_ATTRIBUTE_READONLY)) return 1;
  // The lowest eight bits but read-only: temporary, offline and the others above go too.
  return platform::SetFileAttributes(path, a & 0xFE) == ERROR_SUCCESS ? 1 : 0;
}

extern "C" void QueryAccessRights(const char* path, int* ownRead, int* ownWrite, int* ownExecute, int* ownDelete,
                                  int* inheritedRead, int* inheritedWrite, int* inheritedExecute,
                                  int* inheritedDelete) {
  int dummy[8];
  // Null outputs are pointed at dummy slots, so every write below can be unconditional.
  int* own[4] = {ownRead ? ownRead : &dummy[0], ownWrite ? ownWrite : &dummy[1], ownExecute ? ownExecute : &dummy[2],
                 ownDelete ? ownDelete : &dummy[3]};
  int* inherited[4] = {inheritedRead ? inheritedRead : &dummy[4], inheritedWrite ? inheritedWrite : &dummy[5],
                       inheritedExecute ? inheritedExecute : &dummy[6], inheritedDelete ? inheritedDelete : &dummy[7]};
  // All eight start at 0, so a failure leaves them at 0 after the error box.
  for (int i = 0; i < 4; ++i) *own[i] = *inherited[i] = 0;

  platform::SecurityDescriptor sd;
  if (!ReadAccessList(path, sd)) {
    ShowLastError();
    return;
  }
  const platform::Sid everyone = platform::Sid::Everyone();
  // Only allowed entries of Everyone count. Own values are assigned, so a later own-rights entry
  // replaces earlier ones, while inherited values are only ever turned on.
  for (const platform::Ace& ace : sd.dacl.entries) {
    if (ace.sid != everyone || ace.type != platform::ACCESS_ALLOWED_ACE_TYPE) continue;
    bool fileInherit = HasFlags(ace.flags, kFileInheritFlags);
    if (fileInherit) {
      // Generic bits decide inherited rights; GENERIC_ALL sets all four.
      bool all = Holds(ace.mask, GENERIC_ALL);
      if (all || Holds(ace.mask, GENERIC_READ)) *inherited[0] = 1;
      if (all || Holds(ace.mask, GENERIC_WRITE)) *inherited[1] = 1;
      if (all || Holds(ace.mask, GENERIC_EXECUTE)) *inherited[2] = 1;
      if (all || Holds(ace.mask, platform::FILE_DELETE)) *inherited[3] = 1;
    }
    // Own rights need the specific bits: read needs read data, attributes and extended attributes,
    // which FILE_GENERIC_READ (0x120089) holds.
    if (HasFlags(ace.flags, platform::CONTAINER_INHERIT_ACE)) {
      *own[0] = Holds(ace.mask, platform::FILE_READ_DATA | platform::FILE_READ_ATTRIBUTES | platform::FILE_READ_EA);
      *own[1] = Holds(ace.mask, platform::FILE_WRITE_DATA | platform::FILE_WRITE_ATTRIBUTES | platform::FILE_WRITE_EA |
                                    platform::FILE_APPEND_DATA);
      *own[2] = Holds(ace.mask, platform::FILE_READ_ATTRIBUTES | platform::FILE_EXECUTE);
      *own[3] = Holds(ace.mask, platform::FILE_DELETE);
      // An entry with both the file-inheritance and the container flags copies its own values over
      // the inherited ones just read from the generic bits.
      if (fileInherit)
        for (int i = 0; i < 4; ++i) *inherited[i] = *own[i];
    }
  }
}

// Own rights map to the FILE_GENERIC_* masks, inherited rights to the GENERIC_* bits: own 2 with
// inherited 1 gives an own entry with FILE_GENERIC_WRITE and a file-inheritance entry with
// GENERIC_READ.
extern "C" int SetAccessRights(const char* path, int ownRights, int inheritedRights) {
  DWORD ownMask = 0, inheritedMask = 0;
  if (ownRights & kRightRead) ownMask |= platform::FILE_GENERIC_READ;
  if (ownRights & kRightWrite) ownMask |= platform::FILE_GENERIC_WRITE;
  if (ownRights & kRightExecute) ownMask |= platform::FILE_GENERIC_EXECUTE;
  if (ownRights & kRightDelete) ownMask |= platform::FILE_DELETE;
  if (!(inheritedRights & kNoInheritedRights)) {
    if (inheritedRights & kRightRead) inheritedMask |= GENERIC_READ;
    if (inheritedRights & kRightWrite) inheritedMask |= GENERIC_WRITE;
    if (inheritedRights & kRightExecute) inheritedMask |= GENERIC_EXECUTE;
    if (inheritedRights & kRightDelete) inheritedMask |= platform::FILE_DELETE;
  }

  platform::SecurityDescriptor old;
  // The old list is read first so other accounts' entries survive; a path without an access list
  // fails here with the error box and 0.
  if (!ReadAccessList(path, old)) {
    ShowLastError();
    return 0;
  }
  const platform::Sid everyone = platform::Sid::Everyone();
  platform::SecurityDescriptor sd;
  sd.daclPresent = true;
  // The file-inheritance entry goes in first and only with a nonzero mask; the own entry is always
  // added, even with mask 0.
  auto addEveryone = [&] {
    if (inheritedMask) sd.dacl.entries.push_back({platform::ACCESS_ALLOWED_ACE_TYPE, kFileInheritFlags, inheritedMask, everyone});
    sd.dacl.entries.push_back({platform::ACCESS_ALLOWED_ACE_TYPE, kOwnRightsFlags, ownMask, everyone});
  };
  bool added = false;
  // Rebuilds the list in order: other accounts' entries are copied as they are, the new Everyone
  // entries take the place of the first Everyone entry, and old Everyone entries are dropped,
  // denied ones included.
  for (const platform::Ace& ace : old.dacl.entries) {
    if (ace.sid != everyone) {
      sd.dacl.entries.push_back(ace);
      continue;
    }
    // Without new inherited rights, Everyone's file-inheritance entry stays as it was.
    if (inheritedMask == 0 && HasFlags(ace.flags, kFileInheritFlags)) sd.dacl.entries.push_back(ace);
    if (!added) {
      addEveryone();
      added = true;
    }
  }
  // With no Everyone entry before, the new entries go at the end.
  if (!added) addEveryone();
  // An invalid list is never written; either failure shows the error box and returns 0.
  if (!sd.IsValid() || platform::SetFileSecurity(path, platform::DACL_SECURITY_INFORMATION, sd) != ERROR_SUCCESS) {
    ShowLastError();
    return 0;
  }
  return 1;
}

// -1 for a null or missing path; 0 when no version resource loads, leaving version untouched; 1
// after copying FileVersion, cut at kTextMax characters plus a terminator.
extern "C" int GetFileVersion(const char* path, char* version) {
  if (!path) return -1;
  platform::FileInfo info;
  if (platform::GetFileInfo(path, info) != ERROR_SUCCESS) return -1;
  CFileVersionInfo reader;
  if (!reader.Load(path, TRUE)) return 0;
  CopyOut(version, reader.GetValue("FileVersion").str(), kTextMax);
  return 1;
}
