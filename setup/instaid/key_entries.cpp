/*
 * Backs up, restores and deletes the environment, file and folder entries named by key backup
 * lines, and runs COM-server registration. Environment entries are "SET NAME=" lines of the batch
 * file: they are read with ReadTextLines and rewritten through RewriteAutoexec, which takes a
 * keep-this-line predicate and a line to add. File and folder copies live under DIR\install\File
 * Backup and DIR\install\Folder Backup, each named only by the last component of its live path, so
 * a backup and its restore must be given the same DIR. Folder work goes through DeleteFolderTree
 * and CopyFolderTree. IsBackupCopyNewer compares four-part file versions to decide whether a saved
 * copy should win.
 */
#include "setup/instaid/key_entries.h"

#include <filesystem>
#include <vector>

#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "svcdesk/core/about/file_version_info.h"
#include "svcdesk/core/svchandle/service_removal.h"

namespace fs = std::filesystem;

namespace instaid {

namespace {

// AfterPrefix matches this text anywhere in a line and letter case counts, so "set A=1" does not
// match while "X SET A=1" does.
CString Prefix(const CString& name) { return "SET " + name + "="; }

// The text after the prefix when the line holds it.
std::optional<std::string> AfterPrefix(const std::string& line, const CString& prefix) {
  size_t at = line.find(prefix.str());
  if (at == std::string::npos) return std::nullopt;
  // The remainder starts after the first occurrence: "X SET A=1" with prefix "SET A=" gives "1".
  return line.substr(at + prefix.str().size());
}

// Trailing separators are dropped, but never the first character. The result is the text after the
// last "\" or "/": "C:\data\" gives "data", a bare name comes back whole, and "/" gives an empty
// string.
CString LastComponent(CString path) {
  while (path.GetLength() > 1 && (path.Right(1) == "\\" || path.Right(1) == "/")) path = path.Left(path.GetLength() - 1);
  int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return cut >= 0 ? path.Mid(cut + 1) : path;
}

// True when the path holds a dot anywhere and its last three characters, lower-cased, are "lnk":
// "Start.LNK" matches.
bool EndsInLnk(const CString& path) {
  CString lower = path;
  lower.MakeLower();
  return lower.Find('.') >= 0 && lower.Right(3) == "lnk";
}

// Slashes become backslashes and trailing ones are stripped before the tests. "C:\" becomes "C:"
// and "\\srv\share\" has no backslash after the share, so both count as roots. "\\srv\share\dir"
// does not.
bool IsVolumeRoot(const CString& path) {
  CString p = path;
  p.Replace('/', '\\');
  while (p.GetLength() > 0 && p.Right(1) == "\\") p = p.Left(p.GetLength() - 1);
  if (p.IsEmpty()) return true;                                    // "\" or "/"
  if (p.GetLength() == 2 && p[1] == ':') return true;              // "C:"
  if (p.Left(2) == "\\\\") {
    int server = p.Find('\\', 2);
    return server < 0 || p.Find('\\', server + 1) < 0;              // \\server\share
  }
  return false;
}

bool IsLink(const CString& path) {
  std::error_code ec;
  // The error_code overload is used, so a path that cannot be examined counts as no link instead
  // of throwing.
  return fs::is_symlink(platform::ResolvePath(path.str()), ec);
}

struct Version {
  unsigned long parts[4] = {0, 0, 0, 0};
};

// Pieces are split at "." or "," and trimmed on the left. "5, 0, 2195, 1" gives {5,0,2195,1}.
// Empty pieces are skipped without using a slot, so "1..2" gives {1,2,0,0}. Pieces past the fourth
// are ignored.
Version ParseVersion(const CString& text) {
  Version v;
  int n = 0;
  std::string piece;
  auto take = [&] {
    CString t(piece);
    t.TrimLeft();
    if (!t.IsEmpty() && n < 4) v.parts[n++] = std::strtoul(t, nullptr, 10);
    piece.clear();
  };
  for (char c : text.str()) {
    if (c == '.' || c == ',') take();
    else piece += c;
  }
  take();
  return v;
}

CString FileVersionText(const CString& path) {
  CFileVersionInfo info;
  // An unreadable version resource gives an empty text, which ParseVersion turns into 0.0.0.0.
  if (!info.Load(path, TRUE)) return CString();
  return info.GetValue("FileVersion");
}

}  // namespace

// Splits at the first "=": "A=1=2" gives name A and value "1=2". "A" gives no value, and "A="
// gives a present, empty value.
void SplitEnvironmentArgument(const CString& argument, CString& name, std::optional<CString>& value) {
  int eq = argument.Find('=');
  name = eq < 0 ? argument : argument.Left(eq);
  if (eq >= 0) value = argument.Mid(eq + 1);
  else value.reset();
}

std::optional<CString> BackupEnvironmentValue(const CString& name, const std::optional<CString>& value) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(kAutoexecBat, lines) != ERROR_SUCCESS) return std::nullopt;
  CString prefix = Prefix(name);
  for (const std::string& line : lines) {
    auto after = AfterPrefix(line, prefix);
    // With a value given, only a line whose remainder equals it exactly matches. Otherwise the
    // first line holding the prefix wins.
    if (after && (!value || *after == value->str())) return CString(*after);
  }
  return std::nullopt;
}

void DeleteEnvironmentValue(const CString& name, const std::optional<CString>& value) {
  CString prefix = Prefix(name);
  RewriteAutoexec(
      [&](const std::string& line) {
        auto after = AfterPrefix(line, prefix);
        // Drops every line that BackupEnvironmentValue would match, not only the first.
        return !(after && (!value || *after == value->str()));
      },
      "");
}

void RestoreEnvironmentValue(const CString& name, const CString& value) {
  // Keeps every line and adds "SET NAME=value"; a line already there for the name stays as well.
  RewriteAutoexec([](const std::string&) { return true; }, (Prefix(name) + value).str());
}

// For dir "C:\App" this gives "C:\App\install\File Backup".
CString FileCopyFolder(const CString& dir) { return dir + "\\install\\File Backup"; }
CString FolderCopyFolder(const CString& dir) { return dir + "\\install\\Folder Backup"; }

void BackupFileEntry(const CString& path, const CString& dir) {
  if (dir.IsEmpty()) return;
  CString folder = FileCopyFolder(dir);
  // When the copy folder neither exists nor can be created, nothing is copied and no error is
  // reported.
  if (!platform::DirectoryExists(folder.str()) && platform::CreateDirectoryTree(folder.str()) != ERROR_SUCCESS) return;
  platform::CopyFile(path.str(), (folder + "\\" + LastComponent(path)).str(), false);
}

void RestoreFileEntry(const CString& path, const CString& dir) {
  if (dir.IsEmpty()) return;
  CString copy = FileCopyFolder(dir) + "\\" + LastComponent(path);
  platform::CopyFile(copy.str(), path.str(), false);
  // The .lnk test is made on the copy's name; ResolveShortcut does nothing here.
  if (EndsInLnk(copy)) ResolveShortcut(copy);
}

bool IsBackupCopyNewer(const CString& path, const CString& dir) {
  // A missing live file means the copy wins, and this is decided before DIR is even checked.
  if (!platform::FileExists(path.str())) return true;
  CString copy = FileCopyFolder(dir) + "\\" + LastComponent(path);
  if (dir.IsEmpty() || !platform::FileExists(copy.str())) return false;
  Version installed = ParseVersion(FileVersionText(path));
  Version saved = ParseVersion(FileVersionText(copy));
  for (int i = 0; i < 4; ++i)
    if (saved.parts[i] != installed.parts[i]) return saved.parts[i] > installed.parts[i];
  return false;
}

void BackupFolderEntry(const CString& folder, const CString& dir) {
  if (dir.IsEmpty() || folder.IsEmpty()) return;
  CString copies = FolderCopyFolder(dir);
  platform::CreateDirectoryTree(copies.str());
  CString target = copies + "\\" + LastComponent(folder);
  // The old copy is removed first, so files deleted from the live folder do not survive in the
  // backup.
  DeleteFolderTree(target);
  if (!platform::DirectoryExists(target.str()) && platform::CreateDirectory(target.str()) != ERROR_SUCCESS) return;
  CopyFolderTree(folder, target);
}

// DIR comes first here, the reverse of BackupFolderEntry's order.
void RestoreFolderEntry(const CString& dir, const CString& folder) {
  if (dir.IsEmpty() || folder.IsEmpty()) return;
  CString copy = FolderCopyFolder(dir) + "\\" + LastComponent(folder);
  // Without its copy the live folder stays as it is.
  if (!platform::DirectoryExists(copy.str())) return;
  // When the live folder is a link or a volume root, DeleteFolderTree leaves it, and the copy is
  // then written into it.
  DeleteFolderTree(folder);
  if (!platform::DirectoryExists(folder.str()) && platform::CreateDirectoryTree(folder.str()) != ERROR_SUCCESS) return;
  CopyFolderTree(copy, folder);
}

void DeleteFolderTree(const CString& path) {
  if (path.IsEmpty() || IsVolumeRoot(path) || IsLink(path) || !platform::DirectoryExists(path.str())) return;
  for (const platform::FileInfo& e : platform::ListFiles((path + "\\*.*").str())) {
    CString child = path + "\\" + CString(e.name);
    // Only real subdirectories are emptied depth first. Every other entry, including a link to a
    // directory, is deleted as a file; then the folder itself is removed.
    if ((e.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) && !IsLink(child)) DeleteFolderTree(child);
    else platform::DeleteFile(child.str());
  }
  platform::RemoveDirectory(path.str());
}

void CopyFolderTree(const CString& source, const CString& target) {
  // The target is created before the checks, so a link or missing source still leaves an empty
  // target folder.
  platform::CreateDirectory(target.str());
  if (IsLink(source) || !platform::DirectoryExists(source.str())) return;
  for (const platform::FileInfo& e : platform::ListFiles((source + "\\*.*").str())) {
    CString from = source + "\\" + CString(e.name);
    CString to = target + "\\" + CString(e.name);
    // Links among the entries are skipped, not copied.
    if (IsLink(from)) continue;
    if (e.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
      CopyFolderTree(from, to);
    } else {
      platform::CopyFile(from.str(), to.str(), false);
      if (EndsInLnk(to)) ResolveShortcut(to);
    }
  }
}

void ResolveShortcut(const CString&) {}

bool RegisterComServer(const CString& path, const CString& dir, bool unregister) {
  // Counts as absolute: "C:\x", "C:/x" or a leading "/". Relative paths, any "..", missing files
  // and files outside DIR are refused before anything runs.
  bool absolute = (path.GetLength() > 2 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
                  (!path.IsEmpty() && path[0] == '/');
  if (!absolute || dir.IsEmpty() || path.Find("..") >= 0 || !platform::FileExists(path.str()) ||
      !IsPathInDirectory(dir, path))
    return false;
  // Builds "regsvr32 [/u] /s path" as one quoted command line; /s keeps regsvr32 from showing
  // dialogs.
  std::vector<std::string> argv = {"regsvr32"};
  if (unregister) argv.push_back("/u");
  argv.push_back("/s");
  argv.push_back(path.str());
  RunCommandLine(CString(platform::BuildCommandLine(argv)), SW_HIDE, true);
  // The command's own outcome is not examined: true only means the command was issued.
  return true;
}

}  // namespace instaid
