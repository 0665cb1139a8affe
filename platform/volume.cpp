/*
 * Answers the Windows volume queries (free and total space, volume information, short path names)
 * on top of the folders that Windows paths resolve to. A root string is first checked for the
 * "C:\" or "\\server\share\" shape, then resolved and required to be a directory. Space figures
 * come from statvfs and may be replaced per drive letter by [volumes] settings of the local root.
 * File-system names come from [filesystems], and short names from [shortnames] in the local root's
 * platform.ini. Results are copied into caller buffers only when they fit with their terminator.
 */
#include "platform/volume.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/profile.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr DWORD ERROR_BAD_LENGTH = 24;
constexpr DWORD kBytesPerSector = 512;
constexpr DWORD kSectorsPerCluster = 8;

// The drive letter of "C:..." (0 for any other path).
char DriveLetter(std::string_view path) {
  // Only a leading letter and colon counts, and the letter is returned upper-cased, so "d:\x"
  // gives 'D'.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
    return AsciiUpper(path[0]);
  return 0;
}

bool ValidRoot(std::string_view root) {
  if (root.size() == 3 && DriveLetter(root) && (root[2] == '\\' || root[2] == '/')) return true;
  // A UNC root needs a backslash after the server, at least one character after it, and a trailing
  // backslash: "\\srv\share\" passes, "\\srv\" does not.
  if (root.size() > 2 && root[0] == '\\' && root[1] == '\\') {
    size_t share = root.find('\\', 2);
    return share != std::string_view::npos && share + 1 < root.size() && root.back() == '\\';
  }
  return false;
}

fs::path RootFolder(const char* root, DWORD& err) {
  err = ERROR_SUCCESS;
  if (!root || !ValidRoot(root)) {
    // A null or empty root reports ERROR_PATH_NOT_FOUND; any other malformed root reports
    // ERROR_INVALID_NAME.
    err = root && *root ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    return {};
  }
  fs::path folder = ResolvePath(root, &err);
  std::error_code ec;
  if (err != ERROR_SUCCESS || !fs::is_directory(folder, ec)) {
    if (err == ERROR_SUCCESS) err = ERROR_PATH_NOT_FOUND;
    return {};
  }
  return folder;
}

bool SizeSetting(char drive, const char* what, uint64_t& out) {
  if (!drive) return false;
  // The key is the drive letter and the field name, such as "C.total" in [volumes].
  auto v = RootSetting(LocalRoot(), "volumes", std::string(1, drive) + "." + what);
  if (!v || v->empty()) return false;
  try {
    // Base 0 accepts decimal, "0x" hex or leading-zero octal; text that does not parse leaves
    // `out` unchanged and returns false.
    out = std::stoull(*v, nullptr, 0);
    return true;
  } catch (...) {
    return false;
  }
}

bool Sizes(const char* root, uint64_t& total, uint64_t& freeBytes) {
  DWORD err;
  fs::path folder = RootFolder(root, err);
  if (folder.empty()) {
    SetLastError(err);
    return false;
  }
  struct statvfs sv {};
  if (::statvfs(folder.c_str(), &sv) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  total = uint64_t(sv.f_blocks) * sv.f_frsize;
  // f_bavail counts the blocks available to unprivileged callers.
  freeBytes = uint64_t(sv.f_bavail) * sv.f_frsize;
  char drive = DriveLetter(root);
  SizeSetting(drive, "total", total);
  SizeSetting(drive, "free", freeBytes);
  return true;
}

bool CopyText(const std::string& text, char* out, DWORD size) {
  // A null buffer means the caller did not ask for this text, so it counts as success.
  if (!out) return true;
  // The terminator must fit too: "NTFS" needs a size of at least 5.
  if (text.size() + 1 > size) {
    SetLastError(ERROR_BAD_LENGTH);
    return false;
  }
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

bool StartsWithPath(std::string_view path, std::string_view prefix) {
  if (prefix.empty() || path.size() < prefix.size()) return false;
  if (!EqualsNoCase(path.substr(0, prefix.size()), prefix)) return false;
  if (path.size() == prefix.size()) return true;
  char next = path[prefix.size()];
  // The match must end at a path boundary: "C:\Program Files" matches "C:\Program Files\x" but not
  // "C:\Program FilesX"; a prefix that ends in a backslash matches whatever follows.
  return next == '\\' || next == '/' || prefix.back() == '\\';
}

}  // namespace

// Any folder of a drive will do here (the older call below wants the drive's root).
BOOL GetDiskFreeSpaceEx(const char* directory, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree) {
  DWORD err = ERROR_SUCCESS;
  // A null or empty directory means the current folder.
  fs::path native = ResolvePath(directory && *directory ? directory : ".", &err);
  std::error_code ec;
  if (err == ERROR_SUCCESS && !fs::is_directory(native, ec)) err = ERROR_PATH_NOT_FOUND;
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  struct statvfs sv {};
  if (::statvfs(native.c_str(), &sv) != 0) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return FALSE;
  }
  // Falls back to f_bsize when the fragment size is zero.
  uint64_t unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
  uint64_t t = uint64_t(sv.f_blocks) * unit, avail = uint64_t(sv.f_bavail) * unit, f = uint64_t(sv.f_bfree) * unit;
  // Overrides apply only to "X:" paths. A free override sets both the caller's free bytes and the
  // total free bytes, while a total override sets only the total.
  if (char drive = directory ? DriveLetter(directory) : 0) {
    SizeSetting(drive, "total", t);
    if (SizeSetting(drive, "free", f)) avail = f;
  }
  if (freeToCaller) *freeToCaller = avail;
  if (total) *total = t;
  if (totalFree) *totalFree = f;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetDiskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                      DWORD* totalClusters) {
  uint64_t t = 0, f = 0;
  if (!Sizes(root, t, f)) return FALSE;
  // Clusters of 4096 bytes: 10 GiB free gives 2621440 clusters, and anything from 16 TiB up is
  // clamped to 0xFFFFFFFF.
  const uint64_t cluster = uint64_t(kBytesPerSector) * kSectorsPerCluster;
  if (sectorsPerCluster) *sectorsPerCluster = kSectorsPerCluster;
  if (bytesPerSector) *bytesPerSector = kBytesPerSector;
  if (freeClusters) *freeClusters = DWORD(std::min<uint64_t>(f / cluster, 0xFFFFFFFFu));
  if (totalClusters) *totalClusters = DWORD(std::min<uint64_t>(t / cluster, 0xFFFFFFFFu));
  return TRUE;
}

BOOL GetVolumeInformation(const char* root, char* volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                          DWORD* maxComponentLength, DWORD* fileSystemFlags, char* fileSystemName,
                          DWORD fileSystemNameSize) {
  DWORD err;
  if (RootFolder(root, err).empty()) {
    SetLastError(err);
    return FALSE;
  }
  std::string fsName = VolumeFileSystem(root);
  // The volume name is always empty, so a non-null volumeName with size 0 already fails, before
  // the file-system name is written.
  if (!CopyText("", volumeName, volumeNameSize) || !CopyText(fsName, fileSystemName, fileSystemNameSize))
    return FALSE;
  // A fixed base plus the drive letter's character code, so each drive gets its own number and a
  // UNC root gets the base alone.
  if (serialNumber) *serialNumber = 0x1234ABCDu + DWORD(DriveLetter(root));
  if (maxComponentLength) *maxComponentLength = 255;
  // Case preserved and, on NTFS, persistent access lists.
  if (fileSystemFlags) *fileSystemFlags = fsName == "NTFS" ? 0x0000000Fu : 0x00000002u;
  return TRUE;
}

std::string VolumeFileSystem(std::string_view path) {
  char drive = DriveLetter(path);
  if (!drive) return "NTFS";
  // Keyed by the upper-case letter alone, such as "D" in [filesystems].
  return RootSetting(LocalRoot(), "filesystems", std::string(1, drive), "NTFS");
}

std::string ShortPathName(std::string_view longPath) {
  if (longPath.empty() || !FileExists(longPath)) return {};
  std::string ini = (LocalRoot() / "platform.ini").string();
  std::string best, replacement;
  // Every entry is checked, so the longest matching leading part wins whatever the entry order.
  for (const auto& [from, to] : ProfileSection(ini, "shortnames")) {
    std::string_view f = TrimBlanks(from);
    if (f.size() > best.size() && StartsWithPath(longPath, f)) {
      best = std::string(f);
      replacement = std::string(TrimBlanks(to));
    }
  }
  if (best.empty()) return std::string(longPath);
  // The matched part is replaced and the rest is kept as given: "C:\Program Files\App\a.exe" with
  // the entry C:\Program Files=C:\PROGRA~1 gives "C:\PROGRA~1\App\a.exe".
  return replacement + std::string(longPath.substr(best.size()));
}

DWORD GetShortPathName(const char* longPath, char* shortPath, DWORD size) {
  if (!longPath || !*longPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string s = ShortPathName(longPath);
  if (s.empty()) {
    std::string parent(longPath);
    size_t cut = parent.find_last_of("\\/");
    // A missing parent folder gives ERROR_PATH_NOT_FOUND; a present parent, or a path with no
    // separator, gives ERROR_FILE_NOT_FOUND.
    SetLastError(cut != std::string::npos && !FileExists(parent.substr(0, cut)) ? ERROR_PATH_NOT_FOUND
                                                                                 : ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // For "C:\PROGRA~1" (11 characters), size 12 copies it and returns 11, while size 11 returns 12
  // and copies nothing.
  if (!shortPath || s.size() + 1 > size) return DWORD(s.size() + 1);
  std::memcpy(shortPath, s.c_str(), s.size() + 1);
  return DWORD(s.size());
}

}  // namespace platform
