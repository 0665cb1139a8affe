// What the key backup operations do with environment, file and folder entries.
#pragma once

#include <optional>

#include "framework/cstring.h"

namespace instaid {

// "SET NAME=" lines of C:\AUTOEXEC.BAT, on every platform.
std::optional<CString> BackupEnvironmentValue(const CString& name, const std::optional<CString>& value);
void DeleteEnvironmentValue(const CString& name, const std::optional<CString>& value);
void RestoreEnvironmentValue(const CString& name, const CString& value);
// NAME, or NAME=VALUE.
void SplitEnvironmentArgument(const CString& argument, CString& name, std::optional<CString>& value);

// DIR is the definition file's installation directory; the copies live below it.
CString FileCopyFolder(const CString& dir);
CString FolderCopyFolder(const CString& dir);
void BackupFileEntry(const CString& path, const CString& dir);
void RestoreFileEntry(const CString& path, const CString& dir);
bool IsBackupCopyNewer(const CString& path, const CString& dir);
void BackupFolderEntry(const CString& folder, const CString& dir);
void RestoreFolderEntry(const CString& dir, const CString& folder);
// Walks follow no links, refuse an empty path and a volume root, and pass over what they
// cannot delete or copy.
void DeleteFolderTree(const CString& path);
void CopyFolderTree(const CString& source, const CString& target);
// Shell links are not kept on this platform: nothing to resolve.
void ResolveShortcut(const CString& path);

// Runs the COM-server registration program on a library below DIR; false when the path is
// not an existing absolute path there.
bool RegisterComServer(const CString& path, const CString& dir, bool unregister);

}  // namespace instaid
