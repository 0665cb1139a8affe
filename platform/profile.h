// Ini files through the profile functions of Windows.
//
//   char buf[80];
//   platform::GetPrivateProfileString("Server", "Port", "1918", buf, sizeof buf, "C:\\Srv\\YCQ.INI");
//   platform::WritePrivateProfileString("Server", "Port", "1920", "C:\\Srv\\YCQ.INI");
//
// Sections and keys compare without regard to case and keep their first spelling. Writes
// keep every other line (comments, blank lines, unknown text) as it stands and replace the
// file atomically (RewriteFile), with CRLF line ends; writers in other processes are kept
// apart by a lock on the file's folder. A file name without a folder is looked for in the
// Windows directory, as on Windows.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

namespace platform {

// Value of `key` (quotes around it removed) or `def` (trailing blanks removed) into
// `buffer`; the result is the number of characters copied without the terminator, cut to
// size - 1. A null section gives all section names, a null key all keys of the section, as
// a list of terminated strings ended by an empty one (cut to size - 2 when too long).
DWORD GetPrivateProfileString(const char* section, const char* key, const char* def, char* buffer,
                              DWORD size, const char* file);
UINT GetPrivateProfileInt(const char* section, const char* key, INT def, const char* file);
// "key=value" entries of a section as a terminated-string list.
DWORD GetPrivateProfileSection(const char* section, char* buffer, DWORD size, const char* file);
DWORD GetPrivateProfileSectionNames(char* buffer, DWORD size, const char* file);

// Sets a value; a null value deletes the key, a null key the whole section. Creates the file
// (not its folder) when missing.
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);
// Replaces a section's entries with a terminated-string list of "key=value" entries.
BOOL WritePrivateProfileSection(const char* section, const char* entries, const char* file);

// The same with strings.
std::string ProfileString(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view def = {});
std::vector<std::string> ProfileSectionNames(std::string_view file);
std::vector<std::string> ProfileKeys(std::string_view file, std::string_view section);
std::vector<std::pair<std::string, std::string>> ProfileSection(std::string_view file, std::string_view section);
DWORD SetProfileString(std::string_view file, std::string_view section, std::string_view key,
                       std::string_view value);

}  // namespace platform
