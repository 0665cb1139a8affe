#include "svcdesk/core/current_dir.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/path.h"

CString GetCurrentDirectoryPath() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  if (ec) return CString();
  std::string win = platform::ToWindowsPath(p);
  // Outside the computer root's drives the native path is the only faithful name.
  if (win.size() >= 2 && win[1] == ':') return CString(win);
  return CString(p.string());
}

BOOL SetCurrentDirectoryPath(const CString& path) {
  if (path.IsEmpty()) return FALSE;
  auto native = platform::ResolvePath(path.str());
  if (native.empty()) return FALSE;
  return ::chdir(native.c_str()) == 0;
}
