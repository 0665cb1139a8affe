/*
 * Reports disk space for a Windows-style directory by resolving it to a native path and calling
 * statvfs; null or empty means the current directory. Each count is blocks times the fragment
 * size, or the block size when that is zero: 1000 blocks of 4096 give 4096000 bytes. Null output
 * pointers are skipped.
 */
#include "platform/disk.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/path.h"

namespace platform {

BOOL GetDiskFreeSpaceEx(const char* directory, uint64_t* freeBytesAvailable, uint64_t* totalBytes,
                        uint64_t* totalFreeBytes) {
  DWORD err = ERROR_SUCCESS;
  std::filesystem::path native = ResolvePath(directory && *directory ? directory : ".", &err);
  if (err != ERROR_SUCCESS) {
    SetLastError(err);
    return FALSE;
  }
  struct statvfs vfs {};
  if (::statvfs(native.c_str(), &vfs) != 0) {
    // A missing path maps to ERROR_PATH_NOT_FOUND; other errno values go through ErrorFromErrno.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    return FALSE;
  }
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (freeBytesAvailable) *freeBytesAvailable = uint64_t(vfs.f_bavail) * unit;
  if (totalBytes) *totalBytes = uint64_t(vfs.f_blocks) * unit;
  if (totalFreeBytes) *totalFreeBytes = uint64_t(vfs.f_bfree) * unit;
  // Success clears the last error so that callers reading it after TRUE see 0.
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace platform
