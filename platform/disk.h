// Free space of a drive: the file system that holds the folder a drive root maps to.
//
//   uint64_t avail = 0, total = 0, free = 0;
//   if (platform::GetDiskFreeSpaceEx("C:\\", &avail, &total, &free)) { ... }
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

namespace platform {

// GetDiskFreeSpaceEx: bytes available to the caller, total bytes and free bytes of the file
// system holding `directory` (a Windows or native path; null means the current directory).
// FALSE with the Windows error in GetLastError (3 for a missing folder).
BOOL GetDiskFreeSpaceEx(const char* directory, uint64_t* freeBytesAvailable, uint64_t* totalBytes,
                        uint64_t* totalFreeBytes);

}  // namespace platform
