/*
 * Finds the root folder of the local computer or of a named emulated computer, and reads and
 * writes the key=value settings in that root's platform.ini. LocalRoot takes a process-wide
 * override set by SetLocalRoot, or else a folder chosen from environment variables. The
 * computer-name functions and ComputerRoot build on it. ReadIni keeps each line's text, minus any
 * trailing carriage return, so SetRootSetting can change or add one line and write every other
 * line back as read. It does that read, edit and rewrite while holding an in-process mutex and a
 * file lock.
 */
#include "platform/root.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/env.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Guards g_overrideRoot, which SetLocalRoot writes and LocalRoot reads; an empty path means no
// override is set.
std::mutex g_rootMutex;
fs::path g_overrideRoot;

// Takes the first non-empty of PLATFORM_ROOT, XDG_DATA_HOME and HOME; for example HOME=/home/u
// gives /home/u/.local/share/vxtools/root. With none of them set, it uses a per-uid folder under
// the temp directory.
fs::path DefaultRoot() {
  if (const char* env = std::getenv("PLATFORM_ROOT"); env && *env) return fs::path(env);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "vxtools" / "root";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/vxtools/root";
  return fs::temp_directory_path() / ("vxtools-root-" + std::to_string(getuid()));
}

// Splits an ini file into (section, key, value) lines; everything else is kept as text.
struct IniLine {
  std::string text;
  std::string section;
  std::string key;  // empty for section headers, comments and blanks
};

// A missing file yields no lines. Lines before the first header get an empty section, and a header
// line carries the new section it opens.
std::vector<IniLine> ReadIni(const fs::path& file) {
  std::vector<IniLine> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    IniLine l{line, section, {}};
    std::string_view t = TrimBlanks(line);
    if (!t.empty() && t.front() == '[' && t.back() == ']') {
      section = std::string(TrimBlanks(t.substr(1, t.size() - 2)));
      l.section = section;
    } else if (!t.empty() && t.front() != ';' && t.front() != '#') {
      size_t eq = t.find('=');
      // A line with no '=' keeps an empty key, so it is never matched as a setting.
      if (eq != std::string_view::npos) l.key = std::string(TrimBlanks(t.substr(0, eq)));
    }
    lines.push_back(std::move(l));
  }
  return lines;
}

}  // namespace

fs::path LocalRoot() {
  fs::path root;
  {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    root = g_overrideRoot.empty() ? DefaultRoot() : g_overrideRoot;
  }
  // Errors from creating the folder are ignored, and the path is returned either way.
  std::error_code ec;
  fs::create_directories(root, ec);
  return root;
}

void SetLocalRoot(const fs::path& root) {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_overrideRoot = root;
}

std::string NormalizeComputerName(std::string_view name) {
  while (!name.empty() && (name.front() == '\\' || name.front() == '/')) name.remove_prefix(1);
  return ToUpper(TrimBlanks(name));
}

std::string LocalComputerName() {
  if (auto s = RootSetting(LocalRoot(), "system", "computername"); s && !s->empty()) return ToUpper(*s);
  if (const char* env = std::getenv("COMPUTERNAME"); env && *env) return ToUpper(env);
  char host[256] = {};
  // The buffer is zeroed and gethostname is given one byte less, so the name always stays
  // terminated.
  if (gethostname(host, sizeof host - 1) != 0 || !*host) return "LOCALHOST";
  std::string h(host);
  // Keeps the part before the first dot, so "box.lan" gives "BOX".
  if (size_t dot = h.find('.'); dot != std::string::npos) h.resize(dot);
  return ToUpper(h);
}

bool IsLocalComputer(std::string_view name) {
  std::string n = NormalizeComputerName(name);
  return n.empty() || n == "." || n == "LOCALHOST" || n == LocalComputerName();
}

fs::path NetworkRootPath(std::string_view name) {
  return LocalRoot() / "network" / NormalizeComputerName(name);
}

DWORD ComputerRoot(std::string_view name, fs::path& out) {
  if (IsLocalComputer(name)) {
    out = LocalRoot();
    return ERROR_SUCCESS;
  }
  std::string n = NormalizeComputerName(name);
  // A name holding a separator or a colon, or equal to "..", is refused before any folder is
  // looked at.
  if (n.find_first_of("\\/:") != std::string::npos || n == "..") return ERROR_BAD_NETPATH;
  fs::path net = LocalRoot() / "network";
  std::error_code ec;
  // A missing network folder sets ec and yields no entries, which gives ERROR_BAD_NETPATH. Folder
  // names are matched without regard to case.
  for (const auto& e : fs::directory_iterator(net, ec)) {
    if (e.is_directory(ec) && EqualsNoCase(e.path().filename().string(), n)) {
      out = e.path();
      return ERROR_SUCCESS;
    }
  }
  return ERROR_BAD_NETPATH;
}

std::optional<std::string> RootSetting(const fs::path& root, std::string_view section,
                                       std::string_view key) {
  std::ifstream probe(root / "platform.ini");
  if (!probe) return std::nullopt;
  probe.close();
  for (const IniLine& l : ReadIni(root / "platform.ini")) {
    // The first matching line wins.
    if (!l.key.empty() && EqualsNoCase(l.section, section) && EqualsNoCase(l.key, key)) {
      std::string_view t = TrimBlanks(l.text);
      // Takes the trimmed text after the first '=', so "k = a=b" gives "a=b". A non-empty key
      // means that '=' is there.
      return std::string(TrimBlanks(t.substr(t.find('=') + 1)));
    }
  }
  return std::nullopt;
}

std::string RootSetting(const fs::path& root, std::string_view section, std::string_view key,
                        std::string_view fallback) {
  auto v = RootSetting(root, section, key);
  return v ? *v : std::string(fallback);
}

DWORD SetRootSetting(const fs::path& root, std::string_view section, std::string_view key,
                     std::string_view value) {
  std::error_code ec;
  fs::create_directories(root, ec);
  // Read, change and rewrite under a lock shared by every process of the computer, so that
  // two writers at once both keep their setting.
  static std::mutex m;
  std::lock_guard<std::mutex> lock(m);
  // held keeps the file lock until the function returns, so the read, edit and rewrite all happen
  // under it. A lock failure returns its errno mapped to a Windows error.
  std::unique_ptr<EnvLock> held;
  if (int e = CurrentEnv().LockFile(root / ".platform.ini.lock", held); e != 0) return ErrorFromErrno(e);
  fs::path file = root / "platform.ini";
  std::vector<IniLine> lines = ReadIni(file);
  std::string entry = std::string(key) + "=" + std::string(value);
  bool done = false;
  size_t lastInSection = std::string::npos;
  // Replaces the first line in the section whose key matches, written with the key as passed.
  // lastInSection ends on the section's last line, which is the header when the section has no
  // other lines.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!EqualsNoCase(lines[i].section, section)) continue;
    lastInSection = i;
    if (!lines[i].key.empty() && EqualsNoCase(lines[i].key, key)) {
      lines[i].text = entry;
      done = true;
      break;
    }
  }
  if (!done) {
    if (lastInSection == std::string::npos) {
      // When no such section exists, a new header and the entry are added at the end of the file.
      lines.push_back({"[" + std::string(section) + "]", std::string(section), {}});
      lines.push_back({entry, std::string(section), std::string(key)});
    } else {
      // Example: with lines [system], a=1, [test], b=2 and setting test/c=3, lastInSection is 3,
      // so c=3 goes in at index 4, after b=2.
      lines.insert(lines.begin() + long(lastInSection) + 1, {entry, std::string(section), std::string(key)});
    }
  }
  std::string text;
  for (const IniLine& l : lines) text += l.text + "\n";
  return RewriteFileBytes(file.string(), text);
}

}  // namespace platform
