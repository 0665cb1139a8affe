// The computer root: one folder that holds all state of one emulated computer.
//
// The local computer's root is PLATFORM_ROOT (or a per-user default). Another computer,
// named as on Windows ("HOST" or "\\HOST"), has its root at <local root>/network/<HOST>;
// a name with no such folder is an unreachable computer (ERROR_BAD_NETPATH, 53).
//
// Settings of a root live in <root>/platform.ini, an ini file of sections and key=value
// lines ("[system]", "family=9x", ...); RootSetting reads them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

namespace platform {

// The local computer's root (created on first use).
std::filesystem::path LocalRoot();

// Switches the local root for this process (tests); an empty path returns to PLATFORM_ROOT.
void SetLocalRoot(const std::filesystem::path& root);

// The local computer's name: [system] computername of the root, else COMPUTERNAME,
// else the host name; upper case.
std::string LocalComputerName();

// True when `name` ("", ".", "\\\\NAME", "NAME", any case) is the local computer.
bool IsLocalComputer(std::string_view name);

// The root of computer `name`: ERROR_SUCCESS and the folder, or ERROR_BAD_NETPATH.
DWORD ComputerRoot(std::string_view name, std::filesystem::path& out);

// The folder where another computer's root is laid (it need not exist yet).
std::filesystem::path NetworkRootPath(std::string_view name);

// A setting from <root>/platform.ini; section and key compare without regard to case.
std::optional<std::string> RootSetting(const std::filesystem::path& root, std::string_view section,
                                       std::string_view key);
std::string RootSetting(const std::filesystem::path& root, std::string_view section,
                        std::string_view key, std::string_view fallback);

// Writes a setting into <root>/platform.ini (tests and the demo installation use it) through
// the atomic rewrite of platform/file.h. ERROR_SUCCESS or the Windows error of the write.
DWORD SetRootSetting(const std::filesystem::path& root, std::string_view section,
                     std::string_view key, std::string_view value);

// Strips leading backslashes and upper-cases a computer name.
std::string NormalizeComputerName(std::string_view name);

}  // namespace platform
