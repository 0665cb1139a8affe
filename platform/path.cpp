/*
 * Maps Windows-style paths to native paths under a computer root, and maps them back. MapPath
 * sorts a string by its leading characters into native, UNC, drive, rooted or relative form. Drive
 * and UNC forms go through SplitComponents and Join, whose ".." handling cannot leave the folder
 * DriveFolder picks from the root's "drives" settings. ResolvePath maps first, then matches
 * missing components on disk without regard to case. ToWindowsPath reverses the default drive
 * mapping of the local root, and two predicates vet names read from files.
 */
#include "platform/path.h"

#include <cctype>
#include <vector>

#include "platform/errors.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Splits on runs of either separator and drops empty pieces. For example, "\\\\HOST\\C$\\x" gives
// HOST, C$ and x, and doubled, leading or trailing separators add nothing. "." and ".." stay as
// components for Join to interpret.
std::vector<std::string> SplitComponents(std::string_view s) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSep(s[i])) ++i;
    size_t j = i;
    while (j < s.size() && !IsSep(s[j])) ++j;
    if (j > i) parts.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return parts;
}

// As on Windows, ".." stops at the root of the drive: `base` is the drive's folder, and no
// component can climb above it.
fs::path Join(fs::path base, const std::vector<std::string>& parts, size_t from) {
  // depth counts the components added above base, and ".." pops only while it is positive.
  // Example: a, .., .., b gives a (1), pop (0), ignored, b, which yields base/b.
  size_t depth = 0;
  for (size_t i = from; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    if (parts[i] == "..") {
      if (depth > 0) {
        base = base.parent_path();
        --depth;
      }
      continue;
    }
    base /= parts[i];
    ++depth;
  }
  return base;
}

}  // namespace

// The setting is keyed by the upper-case letter. A non-empty value wins, and a relative value is
// taken under root. Otherwise the folder is root/drives/<lower-case letter>, so both 'c' and 'C'
// map to drives/c.
fs::path DriveFolder(const fs::path& root, char letter) {
  char up = AsciiUpper(letter);
  if (auto dir = RootSetting(root, "drives", std::string(1, up)); dir && !dir->empty()) {
    fs::path p(*dir);
    return p.is_absolute() ? p : root / p;
  }
  return root / "drives" / std::string(1, AsciiLower(letter));
}

fs::path MapPath(std::string_view path, DWORD* error) {
  // Every return path leaves success in error except the failed computer lookup below.
  if (error) *error = ERROR_SUCCESS;
  if (path.empty()) return {};
  // Native absolute path.
  if (path.front() == '/' && !(path.size() > 1 && path[1] == '/')) return fs::path(std::string(path)).lexically_normal();
  // UNC: \\HOST\C$\rest or \\HOST\share\rest (a share maps to drive C).
  if (path.size() > 2 && IsSep(path[0]) && IsSep(path[1])) {
    // parts[0] is the computer name and parts[1] the share. The UNC prefix itself produces no
    // component.
    std::vector<std::string> parts = SplitComponents(path);
    if (parts.empty()) return {};
    fs::path root;
    DWORD rc = ComputerRoot(parts[0], root);
    if (rc != ERROR_SUCCESS) {
      if (error) *error = rc;
      return {};
    }
    // A bare \\HOST maps to that computer's root itself.
    if (parts.size() < 2) return root;
    const std::string& share = parts[1];
    char drive = 'c';
    if (share.size() == 2 && share[1] == '$') drive = share[0];
    fs::path base = DriveFolder(root, drive);
    // A "X$" share is consumed as a drive letter. Any other share name stays as the first folder
    // under drive C, so \\H\data\f maps to drives/c/data/f, and a share named ".." is clamped by
    // Join like any other component.
    size_t from = (share.size() == 2 && share[1] == '$') ? 2 : 1;
    return Join(base, parts, from);
  }
  // Drive letter.
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    // Everything after "X:" is joined from the drive folder, so the drive-relative "C:..\\x" is
    // read from the drive's root.
    return Join(DriveFolder(LocalRoot(), path[0]), SplitComponents(path.substr(2)), 0);
  }
  // Rooted on the current drive.
  if (path.front() == '\\') return Join(DriveFolder(LocalRoot(), 'C'), SplitComponents(path), 0);
  // Relative.
  std::vector<std::string> parts = SplitComponents(path);
  // A relative path has no base to clamp against, so "." and ".." components are kept as written;
  // only the separators change.
  fs::path rel;
  for (const auto& p : parts) rel /= p;
  return rel;
}

fs::path ResolvePath(std::string_view path, DWORD* error) {
  fs::path mapped = MapPath(path, error);
  // An empty result (empty input or unknown computer) returns at once, and error keeps what
  // MapPath set.
  if (mapped.empty()) return mapped;
  std::error_code ec;
  if (fs::exists(mapped, ec)) return mapped;
  fs::path cur = mapped.is_absolute() ? mapped.root_path() : fs::path();
  fs::path rel = mapped.relative_path();
  // Once a component is missing in every spelling, nothing below it can exist. The remaining
  // components are appended as given, which lets a new file keep its name.
  bool searching = true;
  for (const auto& comp : rel) {
    std::string name = comp.string();
    fs::path exact = cur / comp;
    // "." and ".." are never searched for; they are appended literally.
    if (!searching || name == "." || name == ".." || fs::exists(exact, ec)) {
      cur = exact;
      continue;
    }
    bool found = false;
    // A relative path is searched from the current directory, and the result stays relative.
    fs::path dir = cur.empty() ? fs::path(".") : cur;
    // With the error_code form, a directory that cannot be opened sets ec and yields no entries,
    // so the component is treated as missing.
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      if (EqualsNoCase(e.path().filename().string(), name)) {
        cur = cur.empty() ? e.path().filename() : cur / e.path().filename();
        found = true;
        break;
      }
    }
    if (!found) {
      cur = exact;
      searching = false;
    }
  }
  return cur;
}

std::string ToWindowsPath(const fs::path& native) {
  fs::path drives = LocalRoot() / "drives";
  std::string n = native.lexically_normal().string();
  std::string d = drives.lexically_normal().string() + "/";
  std::string out;
  // The trailing "/" on d means only paths strictly inside the drives folder match, not a sibling
  // such as "drivesX".
  if (n.size() > d.size() + 0 && n.compare(0, d.size(), d) == 0) {
    std::string rest = n.substr(d.size());
    size_t slash = rest.find('/');
    std::string letter = rest.substr(0, slash);
    // Only a one-character folder is taken as a drive. Example: root/drives/c/Srv/ycq.ini leaves
    // "c/Srv/ycq.ini", which gives "C:\\" + "Srv/ycq.ini", and the loop below turns its slashes
    // into backslashes.
    if (letter.size() == 1) {
      out = ToUpper(letter) + ":\\";
      if (slash != std::string::npos) out += rest.substr(slash + 1);
    }
  }
  if (out.empty()) out = n;
  for (char& c : out) if (c == '/') c = '\\';
  return out;
}

bool IsPlainComponent(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Rejecting ':' excludes drive forms such as "c:x", and NUL is rejected as well.
  for (char c : name) if (c == '\\' || c == '/' || c == ':' || c == '\0') return false;
  return true;
}

bool IsWindowsFileName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  // A single leading '/' is a native host path, but "//" is let through as a UNC name written with
  // forward slashes.
  if (name.front() == '/' && !(name.size() > 1 && name[1] == '/')) return false;
  // A colon is allowed only once, as the second character after a letter, as in "C:".
  size_t colon = name.find(':');
  if (colon != std::string_view::npos &&
      (colon != 1 || !std::isalpha(static_cast<unsigned char>(name[0])) || name.find(':', 2) != std::string_view::npos))
    return false;
  // Any ".." component is refused outright, even though Join would clamp it.
  for (const std::string& part : SplitComponents(name))
    if (part == "..") return false;
  return true;
}

}  // namespace platform
