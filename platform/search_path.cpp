/*
 * Implements a SearchPath-style lookup over folder lists separated by ';', and also accepts native
 * entries separated by ':'. SearchPath splits the given list with SplitInto, or takes
 * DefaultSearchFolders when none is given. It adds the extension when HasExtension finds none, and
 * builds one candidate per folder. It returns the first candidate that exists and is not a folder,
 * trying the name without ".exe" when the full name is missing. FindFileOnDefaultPath joins its
 * own folder order into one list and passes that to SearchPath.
 */
#include "platform/search_path.h"

#include <cstring>
#include <filesystem>

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "platform/system.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Appends each non-empty ';' item, and an item starting with '/' that holds ':' is split on ':'
// too. For example "C:\a;/usr/bin:/bin" gives C:\a, /usr/bin and /bin; an empty list adds nothing.
void SplitInto(std::string_view list, std::vector<std::string>& out) {
  size_t at = 0;
  while (at <= list.size()) {
    size_t semi = list.find(';', at);
    std::string_view item = list.substr(at, semi == std::string_view::npos ? std::string_view::npos : semi - at);
    if (!item.empty() && item[0] == '/' && item.find(':') != std::string_view::npos) {
      // A native list: /usr/bin:/bin
      size_t from = 0;
      while (from <= item.size()) {
        size_t colon = item.find(':', from);
        std::string_view one = item.substr(from, colon == std::string_view::npos ? std::string_view::npos : colon - from);
        if (!one.empty()) out.emplace_back(one);
        if (colon == std::string_view::npos) break;
        from = colon + 1;
      }
    } else if (!item.empty()) {
      out.emplace_back(item);
    }
    if (semi == std::string_view::npos) break;
    at = semi + 1;
  }
}

// Only a dot after the last separator counts, so "a.d\x" has no extension and "a.txt" has one.
bool HasExtension(std::string_view name) {
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.rfind('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
}

}  // namespace

std::vector<std::string> DefaultSearchFolders() {
  std::vector<std::string> dirs;
  dirs.push_back(RunningProgramPath().parent_path().string());
  std::error_code ec;
  // If the current folder can't be read, this adds an empty entry, which SearchPath skips.
  dirs.push_back(fs::current_path(ec).string());
  dirs.push_back(GetSystemDirectoryPath());
  dirs.push_back(GetWindowsDirectoryPath());
  if (auto p = GetEnvironmentValue("PATH")) SplitInto(*p, dirs);
  return dirs;
}

std::string FindFileOnDefaultPath(std::string_view fileName) {
  if (fileName.empty()) return std::string();
  std::vector<std::string> dirs;
  std::error_code ec;
  dirs.push_back(fs::current_path(ec).string());
  dirs.push_back(GetSystemDirectoryPath());
  dirs.push_back(GetWindowsDirectoryPath());
  if (auto p = GetEnvironmentValue("PATH")) SplitInto(*p, dirs);
  std::string joined;
  for (const std::string& d : dirs) {
    if (d.empty()) continue;
    if (!joined.empty()) joined += ';';
    joined += d;
  }
  char found[MAX_PATH] = {};
  std::string name(fileName);
  DWORD n = SearchPath(joined.c_str(), name.c_str(), nullptr, sizeof found, found, nullptr);
  // A result is taken only when it fit, because a buffer that is too small makes SearchPath return
  // more than MAX_PATH.
  return n > 0 && n < sizeof found ? std::string(found) : std::string();
}

DWORD SearchPath(const char* path, const char* fileName, const char* extension, DWORD size, char* buffer,
                 char** filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string name = fileName;
  if (extension && *extension && !HasExtension(name)) name += extension;
  std::vector<std::string> dirs;
  if (path) SplitInto(path, dirs);
  else dirs = DefaultSearchFolders();
  // A name with a separator or a drive, such as "C:x", is tried as it is and the folders are
  // ignored.
  bool hasFolder = name.find_first_of("\\/") != std::string::npos || (name.size() > 1 && name[1] == ':');
  std::vector<std::string> candidates;
  if (hasFolder) candidates.push_back(name);
  else
    for (const std::string& d : dirs) {
      if (d.empty()) continue;
      // Uses '\' for Windows-style folders and '/' otherwise, and adds no separator when the
      // folder already ends in it.
      char sep = d.find('\\') != std::string::npos || (d.size() > 1 && d[1] == ':') ? '\\' : '/';
      candidates.push_back(d.back() == sep ? d + name : d + sep + name);
    }
  for (std::string c : candidates) {
    DWORD a = GetFileAttributes(c);
    // As the process layer runs them: "x.exe" is also the built program "x".
    if ((a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) && c.size() > 4 &&
        EqualsNoCase(std::string_view(c).substr(c.size() - 4), ".exe")) {
      std::string bare = c.substr(0, c.size() - 4);
      DWORD b = GetFileAttributes(bare);
      if (b != INVALID_FILE_ATTRIBUTES && !(b & FILE_ATTRIBUTE_DIRECTORY)) {
        c = bare;
        a = b;
      }
    }
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) continue;
    // With no buffer, or one too small, it copies nothing and returns the size needed including
    // the terminator. When it copies, it returns the length without the terminator. For example, a
    // 15-character path with size 10 gives 16.
    if (!buffer || c.size() + 1 > size) return DWORD(c.size() + 1);
    std::memcpy(buffer, c.c_str(), c.size() + 1);
    // With no separator in the path, npos + 1 wraps to 0, so filePart points at the start of the
    // buffer.
    if (filePart) *filePart = buffer + (c.find_last_of("\\/") + 1);
    return DWORD(c.size());
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

}  // namespace platform
