/*
 * Reads the product's install directories from the local or a named remote registry into the
 * shared globals g_binPath, g_dllPath, g_etcPath and g_logPath. It also copies the [Local
 * Settings] sections of a product file into the collector test-settings file. ReadInstallPaths
 * first requires the system version key to open. It then takes the paths from the primary
 * configuration key or, when that key cannot be opened, derives all four from the Directory value
 * of the older QMG key. Each failure to open a key is printed to stdout with its system error
 * text, and any global that is not matched keeps its earlier value.
 */
#include "registration/dbagexit/install_paths.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "registration/dbagexit/agentconfig.h"
#include "registration/dbagexit/exit_util.h"

namespace {

constexpr const char* kVersionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kPrimaryKey = "Software\\Varnix\\Common\\CurrentVersion\\Primary\\Configuration";
constexpr const char* kQmgKey = "Software\\Varnix\\Varnix Vantage Deck\\QMG";
// Name and data buffer sizes for the value walk. A name or value too large for them makes
// RegEnumValue fail, which ends the walk at that value.
constexpr DWORD kNameRoom = 99;
constexpr DWORD kDataRoom = 264;

void PrintError(LONG code) { std::printf("MS err(%ld):%s", long(code), platform::ErrorText(DWORD(code)).c_str()); }

// Each value of an open key in order; `fn` false ends the walk.
template <typename Fn>
void EachValue(HKEY key, Fn fn) {
  char name[kNameRoom];
  BYTE data[kDataRoom];
  for (DWORD i = 0;; ++i) {
    // The data length passed in is one short of the buffer, so the terminator written at
    // data[dataLen] always stays in bounds.
    DWORD nameLen = sizeof name, dataLen = sizeof data - 1, type = 0;
    if (RegEnumValue(key, i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) return;
    data[dataLen] = 0;
    // Built as a C string, so the text ends at the first NUL, including a terminator the stored
    // data may already carry.
    std::string text(reinterpret_cast<const char*>(data));
    if (!fn(std::string(name, nameLen), text)) return;
  }
}

}  // namespace

void ReadInstallPaths(const char* machine) {
  HKEY root = HKEY_LOCAL_MACHINE;
  HKEY remote = nullptr;
  // Null, empty and "local" in any case all keep the local HKEY_LOCAL_MACHINE.
  if (machine && *machine && coll_strcasecmp(machine, "local") != 0) {
    // A name already starting with two backslashes is cut to 63 characters; otherwise the name is
    // cut to 61 and the two backslashes are added, so both forms are at most 63 long (DBHOST
    // becomes \\DBHOST).
    std::string unc = std::string(machine).rfind("\\\\", 0) == 0 ? std::string(machine).substr(0, 63)
                                                                   : "\\\\" + std::string(machine).substr(0, 61);
    if (LONG rc = RegConnectRegistry(unc.c_str(), HKEY_LOCAL_MACHINE, &remote)) {
      // The +2 drops the leading backslashes, so the message shows the bare computer name.
      std::printf("Could not open remote registry %s\n", unc.c_str() + 2);
      PrintError(rc);
      return;
    }
    root = remote;
  }
  HKEY key = nullptr;
  // The system version key is only checked for: none of its values is used or shown.
  if (LONG rc = RegOpenKeyEx(root, kVersionKey, 0, KEY_QUERY_VALUE, &key)) {
    std::printf("Could not open registry key %s\n", kVersionKey);
    PrintError(rc);
    // The remote handle is closed on this early return as well as at the end.
    if (remote) RegCloseKey(remote);
    return;
  }
  RegCloseKey(key);
  // The result is kept so that the primary key's error can still be printed after QMG is tried.
  LONG primary = RegOpenKeyEx(root, kPrimaryKey, 0, KEY_QUERY_VALUE, &key);
  if (primary == ERROR_SUCCESS) {
    EachValue(key, [](const std::string& name, const std::string& data) {
      // Names are matched without regard to case, so "binpath" sets g_binPath. Other names are
      // skipped and the walk goes on.
      CString* target = platform::EqualsNoCase(name, "BinPath")   ? &g_binPath
                        : platform::EqualsNoCase(name, "DllPath") ? &g_dllPath
                        : platform::EqualsNoCase(name, "EtcPath") ? &g_etcPath
                        : platform::EqualsNoCase(name, "LogPath") ? &g_logPath
                                                                  : nullptr;
      if (target) {
        std::printf(" Varnix: key= %s, value=%s.\n", name.c_str(), data.c_str());
        *target = data.c_str();
      }
      return true;
    });
    RegCloseKey(key);
  } else {
    // QMG is opened before the primary failure is printed, so the primary error is reported even
    // when QMG supplies the paths.
    LONG rc = RegOpenKeyEx(root, kQmgKey, 0, KEY_QUERY_VALUE, &key);
    std::printf("Could not open registry key %s\n", kPrimaryKey);
    PrintError(primary);
    if (rc != ERROR_SUCCESS) {
      std::printf("Could not open registry key %s\n", kQmgKey);
    } else {
      EachValue(key, [](const std::string& name, const std::string& data) {
        if (!platform::EqualsNoCase(name, "Directory")) return true;
        std::printf(" Varnix: key= %s, value=%s.\n", name.c_str(), data.c_str());
        // Directory supplies the bin, dll and etc paths, and the log path gets \logs appended:
        // C:\VD becomes C:\VD\logs. Returning false stops at the first Directory value.
        g_binPath = g_dllPath = g_etcPath = data.c_str();
        g_logPath = (data + "\\logs").c_str();
        return false;
      });
      RegCloseKey(key);
    }
  }
  if (remote) RegCloseKey(remote);
}

// Does nothing when the product file is null or cannot be read, or when the output cannot be
// created. The output name is relative, so it lands in the current directory.
void WriteCollectorTestSettings(const char* productFile) {
  platform::File in;
  if (!productFile || in.OpenRead(productFile, platform::File::kText) != ERROR_SUCCESS) return;
  platform::File out;
  if (out.Create(kCollectorTestSettingsFile, platform::File::kText) != ERROR_SUCCESS) return;
  std::string line;
  bool copying = false;
  while (in.ReadLine(line) == ERROR_SUCCESS) {
    bool header = platform::EqualsNoCase(line, "[Local Settings]");
    // Closing is checked before the header test, so a header that directly follows another section
    // restarts copying and is itself written. A blank line or any other header ends the copy.
    if (copying && (line.empty() || line[0] == '[')) copying = false;
    if (header) copying = true;
    if (copying) out.WriteLine(line);
  }
}
