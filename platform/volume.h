// Volumes: free and total space (statvfs of the folder a drive maps to), the volume
// information with the file-system name of each drive, and short (8.3) path names.
//
// Settings of the computer root:
//   [filesystems]
//   D=FAT                    the file system a drive reports (default "NTFS")
//   [volumes]
//   C.total=  C.free=        fix a drive's sizes in bytes (tests of large volumes)
//   [shortnames]
//   C:\Program Files=C:\PROGRA~1     a path is its own short form unless named here; the
//                                    longest named leading part of a path is replaced
//
//   uint64_t freeBytes, total, totalFree;
//   platform::GetDiskFreeSpaceEx("C:\\", &freeBytes, &total, &totalFree);
//   char fs[50];
//   platform::GetVolumeInformation("C:\\", nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {

// A volume root: "C:\" or "\\server\share\". ERROR_PATH_NOT_FOUND when its folder is missing.
// Any folder of the drive (a Windows or native path; null: the current folder). FALSE with 3
// for a missing folder.
BOOL GetDiskFreeSpaceEx(const char* directory, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree);
// The older query: fixed 512-byte sectors, 8 to a cluster; counts above 32 bits are cut.
BOOL GetDiskFreeSpace(const char* root, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                      DWORD* totalClusters);
// Texts longer than their buffers fail with ERROR_BAD_LENGTH (24), as on Windows.
BOOL GetVolumeInformation(const char* root, char* volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                          DWORD* maxComponentLength, DWORD* fileSystemFlags, char* fileSystemName,
                          DWORD fileSystemNameSize);

// The file system of the volume that holds a Windows path ("NTFS" for a native path).
std::string VolumeFileSystem(std::string_view path);

// GetShortPathName: the length copied, or the size needed with the terminator when the
// buffer is too small; 0 with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when the path is
// missing.
DWORD GetShortPathName(const char* longPath, char* shortPath, DWORD size);
// The same as a string; empty when the path is missing.
std::string ShortPathName(std::string_view longPath);

}  // namespace platform
