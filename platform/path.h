// Windows paths on this platform.
//
//   C:\Srv\YCQ.INI      -> <root>/drives/c/Srv/YCQ.INI  ([drives] C=<dir> in platform.ini moves it)
//   \\HOST\C$\x          -> the same on computer HOST's root
//   \Program Files\x     -> on drive C:
//   /usr/lib/x           -> passes through (a native absolute path)
//   relative\name        -> relative/name
//
// ResolvePath also finds each component without regard to case when the exact spelling is
// missing, so C:\Srv\YCQ.INI opens drives/c/srv/ycq.ini.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {

// Maps a Windows or native path to a native one; no look-up on disk beyond the computer
// root of a UNC name. Fails (empty path, `error` set to 53) for an unknown computer.
std::filesystem::path MapPath(std::string_view path, DWORD* error = nullptr);

// MapPath, then case-insensitive resolution of every component that is missing as spelled.
// Components that exist in no spelling are kept as given (so a new file can be created).
std::filesystem::path ResolvePath(std::string_view path, DWORD* error = nullptr);

// The folder that drive `letter` maps to on the computer root `root`.
std::filesystem::path DriveFolder(const std::filesystem::path& root, char letter);

// A native path under the local root written back as a Windows path (C:\...); other
// paths come back with their separators as backslashes.
std::string ToWindowsPath(const std::filesystem::path& native);

// True when a name is a single path component: no separators, no drive, not "." or "..".
bool IsPlainComponent(std::string_view name);

// True when a file name read from a file may name a file of the emulated computer: a
// Windows path (drive, UNC, rooted or relative) with no ".." component, not a native path
// of the host.
bool IsWindowsFileName(std::string_view name);

}  // namespace platform
