/*
 * Answers Windows system queries from settings of the local root: version, computer and user
 * names, group membership, and the Windows and system directory paths. It also carries out shell
 * actions: opening an editor or a browser, and recording shutdown requests. Version data starts
 * from built-in defaults for the family named by the family setting, then takes per-key overrides
 * before GetVersionEx and GetVersion encode it. Group membership matches [groups] lists against
 * the user name and the user's Unix groups. Commands come from [commands] templates and run
 * without a shell. Shutdown calls append tab-separated lines to shutdown.log, which
 * RecordedShutdowns reads back.
 */
#include "platform/system.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/path.h"
#include "platform/internal/record_text.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

struct Version {
  DWORD major, minor, build, platform;
  std::string csd;
  WORD spMajor, spMinor, suite;
  BYTE productType;
};

// strtoul with base 0 reads decimal, 0x hex and leading-0 octal, so "0x10" gives 16 and "12abc"
// gives 12. A missing or empty value, or one with no leading number, keeps the fallback.
DWORD SettingNumber(const fs::path& root, const char* key, DWORD fallback) {
  auto v = RootSetting(root, "system", key);
  if (!v || v->empty()) return fallback;
  char* end = nullptr;
  unsigned long n = std::strtoul(v->c_str(), &end, 0);
  return end == v->c_str() ? fallback : DWORD(n);
}

Version CurrentVersion() {
  fs::path root = LocalRoot();
  Version v;
  if (IsWindows9xFamily()) {
    // Windows 98 Second Edition.
    v = {4, 10, 2222, VER_PLATFORM_WIN32_WINDOWS, " A ", 0, 0, 0, 0};
  } else {
    // Windows 2000 with its fourth service pack.
    v = {5, 0, 2195, VER_PLATFORM_WIN32_NT, "Service Pack 4", 4, 0, 0, VER_NT_WORKSTATION};
  }
  // Overrides never change the platform, which follows the family alone. A csdversion value
  // replaces the text and sets the service-pack major from "Service Pack N" (3 for "Service Pack
  // 3", otherwise 0); the minor stays. The product type is read only on NT, and unknown text keeps
  // the default.
  v.major = SettingNumber(root, "major", v.major);
  v.minor = SettingNumber(root, "minor", v.minor);
  v.build = SettingNumber(root, "build", v.build);
  if (auto csd = RootSetting(root, "system", "csdversion")) {
    v.csd = *csd;
    unsigned sp = 0;
    v.spMajor = std::sscanf(csd->c_str(), "Service Pack %u", &sp) == 1 ? WORD(sp) : 0;
  }
  v.suite = WORD(SettingNumber(root, "suitemask", v.suite));
  if (v.platform == VER_PLATFORM_WIN32_NT) {
    std::string type = ToLower(RootSetting(root, "system", "producttype", ""));
    if (type == "server") v.productType = VER_NT_SERVER;
    else if (type == "domaincontroller") v.productType = VER_NT_DOMAIN_CONTROLLER;
    else if (type == "workstation") v.productType = VER_NT_WORKSTATION;
  }
  return v;
}

UINT CopyPath(const std::string& s, char* buffer, UINT size) {
  // A null or too-small buffer gets the size needed, including the NUL; success returns the length
  // without it. For "C:\WINNT" (8 characters), size 8 gives 9, and size 9 copies the path and
  // gives 8.
  if (!buffer || size <= s.size()) return UINT(s.size() + 1);
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return UINT(s.size());
}

// ---- groups

std::vector<std::string> UnixGroupsOf(const std::string& user) {
  std::vector<std::string> out;
  struct passwd pw, *pwr = nullptr;
  std::vector<char> buf(16384);
  // An unknown user yields no groups. getgrouplist first gets 64 slots; on overflow it sets n to
  // the count needed, and a second failure leaves no groups. Group ids that have no group entry
  // are skipped.
  if (getpwnam_r(user.c_str(), &pw, buf.data(), buf.size(), &pwr) != 0 || !pwr) return out;
  int n = 64;
  std::vector<gid_t> gids(static_cast<size_t>(n));
  if (getgrouplist(user.c_str(), pw.pw_gid, gids.data(), &n) < 0) {
    gids.resize(size_t(n));
    if (getgrouplist(user.c_str(), pw.pw_gid, gids.data(), &n) < 0) n = 0;
  }
  gids.resize(size_t(n));
  for (gid_t g : gids) {
    struct group gr, *grr = nullptr;
    std::vector<char> gbuf(16384);
    if (getgrgid_r(g, &gr, gbuf.data(), gbuf.size(), &grr) == 0 && grr) out.emplace_back(gr.gr_name);
  }
  return out;
}

// Does a [groups] member list ("root,alice,@wheel,*") name the user?
bool ListNames(std::string_view list, const std::string& user, const std::vector<std::string>& unixGroups) {
  // Items are split on commas and trimmed; empty items match nothing. "*" matches anyone, "@name"
  // matches a Unix group of the user, and anything else matches the user name in any case.
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string_view item = TrimBlanks(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (item == "*") return true;
    if (!item.empty() && item.front() == '@') {
      // Unix group names are case-sensitive.
      for (const std::string& g : unixGroups)
        if (g == item.substr(1)) return true;
    } else if (!item.empty() && EqualsNoCase(item, user)) {
      return true;
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return false;
}

// ---- commands

std::vector<std::string> SplitTemplate(std::string_view t) {
  // Splits on unquoted blanks and tabs. Quotes toggle quoting and are dropped, and have keeps ""
  // as an empty argument; an unclosed quote runs to the end. For example, ed "a b" "" gives ed, a
  // b and an empty argument.
  std::vector<std::string> out;
  std::string cur;
  bool inQuote = false, have = false;
  for (char c : t) {
    if (c == '"') {
      inQuote = !inQuote;
      have = true;
    } else if ((c == ' ' || c == '\t') && !inQuote) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

std::vector<std::string> BuildCommand(const char* key, const std::string& arg) {
  std::string t = RootSetting(LocalRoot(), "commands", key, "xdg-open %1");
  std::vector<std::string> argv = SplitTemplate(t);
  if (argv.empty()) argv = {"xdg-open"};
  // Every %1 in every argument becomes arg. A template without %1 gets arg appended, and an empty
  // template falls back to xdg-open alone.
  bool used = false;
  for (std::string& a : argv) {
    for (size_t p; (p = a.find("%1")) != std::string::npos;) {
      a.replace(p, 2, arg);
      used = true;
    }
  }
  if (!used) argv.push_back(arg);
  return argv;
}

bool LooksLikeUrl(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;  // "C:" is a drive
  for (size_t i = 0; i < colon; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// Starts argv without a shell; the child is reaped in the background so it leaves no
// zombie behind.
DWORD Spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The child gets the block from EnvironmentBlock as its environment, and /dev/null as its stdin.
  std::vector<std::string> env = EnvironmentBlock();
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // posix_spawnp searches PATH, and ENOENT becomes ERROR_FILE_NOT_FOUND.
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return rc == ENOENT ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(rc);
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return ERROR_SUCCESS;
}

// ---- shutdown log

DWORD RecordShutdown(const fs::path& root, const ShutdownRequest& r) {
  // A shutdown setting of refuse, in any case, fails and writes nothing. The fields are time,
  // call, flags, reason, timeout and the escaped message, separated by tabs, in the order
  // RecordedShutdowns reads them.
  if (EqualsNoCase(RootSetting(root, "system", "shutdown", ""), "refuse")) return ERROR_PRIVILEGE_NOT_HELD;
  std::string line = std::to_string(r.time) + "\t" + r.call + "\t" + std::to_string(r.flags) + "\t" +
                     std::to_string(r.reason) + "\t" + std::to_string(r.timeout) + "\t" +
                     record_text::Escape(r.message) + "\n";
  fs::path file = root / "shutdown.log";
  File f;
  if (DWORD rc = f.OpenAppend(file.string()); rc != ERROR_SUCCESS) return rc;
  return f.Write(line);
}

}  // namespace

bool IsWindows9xFamily() {
  // An unset value means NT. 9x, 95, 98 or windows, in any case, select the 9x family; anything
  // else means NT.
  std::string f = ToLower(RootSetting(LocalRoot(), "system", "family", "NT"));
  return f == "9x" || f == "95" || f == "98" || f == "windows";
}

BOOL GetVersionEx(OSVERSIONINFOA* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // dwOSVersionInfoSize picks the plain or the EX layout, and any other size fails. The EX layout
  // is refused on the 9x family.
  DWORD size = info->dwOSVersionInfoSize;
  bool ex = size == sizeof(OSVERSIONINFOEXA);
  if (size != sizeof(OSVERSIONINFOA) && !ex) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Version v = CurrentVersion();
  if (ex && v.platform != VER_PLATFORM_WIN32_NT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwPlatformId = v.platform;
  // On 9x the build number packs major, minor and build: 4.10.2222 gives 0x040A08AE.
  info->dwBuildNumber = v.platform == VER_PLATFORM_WIN32_NT ? v.build
                                                            : (v.major << 24) | ((v.minor & 0xFF) << 16) | (v.build & 0xFFFF);
  std::snprintf(info->szCSDVersion, sizeof info->szCSDVersion, "%s", v.csd.c_str());
  if (ex) {
    auto* x = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    x->wServicePackMajor = v.spMajor;
    x->wServicePackMinor = v.spMinor;
    x->wSuiteMask = v.suite;
    x->wProductType = v.productType;
    x->wReserved = 0;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL GetVersionEx(OSVERSIONINFOEXA* info) { return GetVersionEx(reinterpret_cast<OSVERSIONINFOA*>(info)); }

DWORD GetVersion() {
  Version v = CurrentVersion();
  // The major version goes in the low byte and the minor in the next. NT adds the low 15 bits of
  // the build above them, so 5.0.2195 gives 0x08930005; 9x sets only the top bit, so 4.10 gives
  // 0x80000A04.
  DWORD low = (v.major & 0xFF) | ((v.minor & 0xFF) << 8);
  if (v.platform == VER_PLATFORM_WIN32_NT) return low | ((v.build & 0x7FFF) << 16);
  return low | 0x80000000u;
}

BOOL GetComputerName(char* buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = LocalComputerName();
  if (name.size() > MAX_COMPUTERNAME_LENGTH) name.resize(MAX_COMPUTERNAME_LENGTH);
  // The name is cut to MAX_COMPUTERNAME_LENGTH. A too-small size gets the length plus the NUL with
  // ERROR_BUFFER_OVERFLOW. Success stores the length without the NUL, while GetUserName counts it.
  if (!buffer || *size <= name.size()) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::string UserName() {
  // Tried in order: the username setting, the passwd entry of the effective uid, USER, and then
  // the uid in digits.
  if (auto u = RootSetting(LocalRoot(), "system", "username"); u && !u->empty()) return *u;
  struct passwd pw, *pwr = nullptr;
  std::vector<char> buf(16384);
  if (getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &pwr) == 0 && pwr) return pw.pw_name;
  if (const char* u = std::getenv("USER"); u && *u) return u;
  return std::to_string(::geteuid());
}

BOOL GetUserName(char* buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = UserName();
  if (!buffer || *size <= name.size()) {
    *size = DWORD(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = DWORD(name.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

std::vector<std::string> GetUserGroups(std::string_view userName) {
  std::string user(userName);
  fs::path root = LocalRoot();
  std::vector<std::string> unixGroups = UnixGroupsOf(user);
  std::vector<std::string> out;
  const struct {
    const char* group;
    const char* fallback;
  } table[] = {{"Administrators", "root"}, {"Power Users", ""}, {"Guests", ""}};
  bool guest = false;
  for (const auto& t : table) {
    if (ListNames(RootSetting(root, "groups", t.group, t.fallback), user, unixGroups)) {
      out.emplace_back(t.group);
      guest = guest || std::strcmp(t.group, "Guests") == 0;
    }
  }
  // Everyone who is not a guest is a user unless the setting lists the users.
  auto users = RootSetting(root, "groups", "Users");
  // Users goes before Guests, the last entry in the table, so the order stays Administrators,
  // Power Users, Users, Guests. With a Users setting, only the listed members are users, guests
  // included.
  if (users ? ListNames(*users, user, unixGroups) : !guest) out.insert(out.end() - (guest ? 1 : 0), "Users");
  return out;
}

std::vector<std::string> GetUserGroups() { return GetUserGroups(UserName()); }

bool IsUserInGroup(std::string_view group, std::string_view user) {
  for (const std::string& g : GetUserGroups(user))
    if (EqualsNoCase(g, group)) return true;
  return false;
}

bool IsUserAnAdmin() { return IsUserInGroup("Administrators", UserName()); }

std::string GetWindowsDirectoryPath() { return IsWindows9xFamily() ? "C:\\WINDOWS" : "C:\\WINNT"; }

std::string GetSystemDirectoryPath() {
  return IsWindows9xFamily() ? "C:\\WINDOWS\\SYSTEM" : "C:\\WINNT\\system32";
}

UINT GetWindowsDirectory(char* buffer, UINT size) { return CopyPath(GetWindowsDirectoryPath(), buffer, size); }
UINT GetSystemDirectory(char* buffer, UINT size) { return CopyPath(GetSystemDirectoryPath(), buffer, size); }

std::vector<std::string> EditorCommand(std::string_view file) {
  return BuildCommand("editor", ResolvePath(file).string());
}

std::vector<std::string> BrowserCommand(std::string_view url) {
  // URLs pass through as they are; anything else is resolved as a path.
  return BuildCommand("browser", LooksLikeUrl(url) ? std::string(url) : ResolvePath(url).string());
}

DWORD OpenWithEditor(std::string_view file) {
  // The spawn result is both returned and left as the last error, ERROR_SUCCESS included.
  DWORD rc = Spawn(EditorCommand(file));
  SetLastError(rc);
  return rc;
}

DWORD OpenInBrowser(std::string_view url) {
  DWORD rc = Spawn(BrowserCommand(url));
  SetLastError(rc);
  return rc;
}

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
  ShutdownRequest r;
  // Timeout and message are not set here, and the record goes to the local root.
  r.time = int64_t(GetClock().WallSeconds());
  r.call = "ExitWindowsEx";
  r.flags = flags;
  r.reason = reason;
  DWORD rc = RecordShutdown(LocalRoot(), r);
  SetLastError(rc);
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL InitiateSystemShutdown(const char* machine, const char* message, DWORD timeout, BOOL forceAppsClosed,
                            BOOL rebootAfterShutdown) {
  fs::path root;
  // A null machine is passed to ComputerRoot as "", and its failure is returned without any
  // record. The reason is not set.
  DWORD rc = ComputerRoot(machine ? machine : "", root);
  if (rc == ERROR_SUCCESS) {
    ShutdownRequest r;
    r.time = int64_t(GetClock().WallSeconds());
    r.call = "InitiateSystemShutdown";
    r.flags = (rebootAfterShutdown ? EWX_REBOOT : EWX_SHUTDOWN) | (forceAppsClosed ? EWX_FORCE : 0);
    r.timeout = timeout;
    r.message = message ? message : "";
    rc = RecordShutdown(root, r);
  }
  SetLastError(rc);
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

std::vector<ShutdownRequest> RecordedShutdowns(std::string_view machine) {
  std::vector<ShutdownRequest> out;
  fs::path root;
  // An unknown machine or a missing log gives an empty list. A line ends at '\n', so a last line
  // without one is never taken. Lines with fewer than six fields are skipped, and unparsable
  // numbers become 0.
  if (ComputerRoot(machine, root) != ERROR_SUCCESS) return out;
  FILE* f = std::fopen((root / "shutdown.log").c_str(), "rb");
  if (!f) return out;
  std::string line;
  int c;
  auto take = [&] {
    std::vector<std::string> fields = record_text::SplitFields(line);
    if (fields.size() < 6) return;
    ShutdownRequest r;
    r.time = std::strtoll(fields[0].c_str(), nullptr, 10);
    r.call = fields[1];
    r.flags = DWORD(std::strtoul(fields[2].c_str(), nullptr, 10));
    r.reason = DWORD(std::strtoul(fields[3].c_str(), nullptr, 10));
    r.timeout = DWORD(std::strtoul(fields[4].c_str(), nullptr, 10));
    r.message = record_text::Unescape(fields[5]);
    out.push_back(std::move(r));
  };
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '\n') {
      take();
      line.clear();
    } else {
      line += char(c);
    }
  }
  std::fclose(f);
  return out;
}

}  // namespace platform
