/*
 * Reads registry values under HKEY_LOCAL_MACHINE for Oracle, SQL Server, Sybase and Informix, and
 * appends one new record per server found to the caller's list, which owns it through Add. Helpers
 * open a key, enumerate its values or sub-keys into fixed-size buffers and close it again. Each
 * Discover routine fills locals from value callbacks, then builds records from them. Oracle homes
 * go through ReadOracleHome, whose first pass must find ORACLE_SID before the second pass can form
 * the per-SID value names. FindIncludedInitFile scans an init file for an IFILE assignment.
 */
#include "registration/dbagexit/discovery.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

// Buffer sizes for value names and data handed to EnumValues.
constexpr DWORD kRoom256 = 256;
constexpr DWORD kRoom500 = 500;
constexpr DWORD kRoom80 = 80;
constexpr DWORD kSubKeyRoom = 100;  // 99 characters and the terminator
// At most 16 instances are kept per Oracle home and per SQL Server instance list.
constexpr size_t kMaxInstances = 16;
// A longer ORACLE_SID is cut to its first 19 characters.
constexpr size_t kMaxSidLength = 19;
constexpr size_t kInitLineMax = 200;

using platform::EqualsNoCase;

// Calls `fn` for each value of `path` (name, data as text, raw data) while the name and the
// data fit their rooms; false when the key does not open.
bool EnumValues(const std::string& path, DWORD room,
                const std::function<bool(const std::string&, const std::string&, const std::string&)>& fn,
                DWORD dataRoom = 0) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
  std::vector<char> name(room);
  std::vector<BYTE> data(dataRoom ? dataRoom : room);
  // Any result other than success, such as a value too large for the buffers, ends the
  // enumeration, so values after it are never passed to fn.
  for (DWORD i = 0;; ++i) {
    DWORD nameLen = room, dataLen = DWORD(data.size()), type = 0;
    if (RegEnumValue(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen) != ERROR_SUCCESS) break;
    // raw keeps the whole data, nulls included, for multi-string values; text stops at the first
    // null, so "A\0B\0\0" gives "A".
    std::string raw(reinterpret_cast<const char*>(data.data()), dataLen);
    std::string text = raw.substr(0, raw.find('\0'));
    // fn returns false to stop early; the function still returns true, since the key opened.
    if (!fn(std::string(name.data(), nameLen), text, raw)) break;
  }
  RegCloseKey(key);
  return true;
}

bool KeyOpens(const std::string& path, REGSAM access = KEY_QUERY_VALUE) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

// Sub-key names of `path`, or false when it does not open.
bool SubKeys(const std::string& path, std::vector<std::string>& out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) return false;
  char name[kSubKeyRoom];
  // Names longer than 99 characters do not fit the buffer and end the enumeration.
  for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) out.emplace_back(name);
  RegCloseKey(key);
  return true;
}

// Strips any characters of the set from both ends: Trim("  'x'  ", " '") gives "x", and text made
// only of them gives empty.
std::string Trim(const std::string& s, const char* set = " ") {
  size_t b = s.find_first_not_of(set);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(set);
  return s.substr(b, e - b + 1);
}

// Drops the first two characters, so "-sSYB1" gives "SYB1"; two or fewer give empty.
std::string WithoutOption(const std::string& s) { return s.size() > 2 ? s.substr(2) : std::string(); }

std::string ComputerName() { return platform::GetEnvironmentValue("COMPUTERNAME").value_or(""); }

std::string Upper(std::string s) { return platform::ToUpper(s); }

// The home's identifier and the instances of its automatic-start values.
struct OracleHome {
  // pfileResult is the init file chosen through FindIncludedInitFile, and release is derived from
  // it.
  std::string sid, base, home, pfileResult;
  bool homeFound = false, pfileFound = false;
  std::string release;
  std::vector<std::string> instances;
};

// Fails when the key does not open, has no ORACLE_SID, has no ORACLE_HOME, or names no instance.
bool ReadOracleHome(const char* homeKey, bool withPfile, OracleHome& h) {
  bool haveSid = false;
  if (!EnumValues(homeKey, kRoom256, [&](const std::string& n, const std::string& d, const std::string&) {
        if (EqualsNoCase(n, "ORACLE_SID")) {
          h.sid = d.substr(0, kMaxSidLength);
          haveSid = true;
          return false;
        }
        return true;
      }) ||
      !haveSid)
    return false;
  // For sid "prod" the names are "ORA_PROD_PFILE" and "ORA_PROD_AUTOSTART".
  std::string pfileName = "ORA_" + Upper(h.sid) + "_PFILE";
  std::string autoName = "ORA_" + Upper(h.sid) + "_AUTOSTART";
  if (!EnumValues(homeKey, kRoom256, [&](const std::string& n, const std::string& d, const std::string&) {
        if (EqualsNoCase(n, "ORACLE_BASE")) {
          h.base = d;
        } else if (EqualsNoCase(n, "ORACLE_HOME")) {
          h.home = d;
          h.homeFound = true;
        } else if (withPfile && EqualsNoCase(n, pfileName)) {
          h.pfileFound = true;
          h.pfileResult = std::string(FindIncludedInitFile(d.c_str()));
          // The release is "8.1.X" when the PFILE value names its own settings file and "9.0.1"
          // when an IFILE line points elsewhere.
          h.release = h.pfileResult == d ? "8.1.X" : "9.0.1";
        } else if (n.find("_AUTOSTART") != std::string::npos) {
          std::string instance;
          if (EqualsNoCase(n, autoName)) {
            instance = h.sid;
          } else {
            std::string t = Trim(n);
            // Other names must start with "ORA_" and be at least 14 characters; the instance lies
            // between "ORA_" and the last 10 characters, so "ORA_TEST_AUTOSTART" gives "TEST".
            if (t.rfind("ORA_", 0) == 0 && t.size() >= 14) instance = t.substr(4, t.size() - 14);
          }
          // Empty instance names are dropped, and names past the sixteenth are ignored.
          if (!instance.empty() && h.instances.size() < kMaxInstances) h.instances.push_back(instance);
        }
        return true;
      }))
    return false;
  return h.homeFound && !h.instances.empty();
}

}  // namespace

// Starts from the given name; a null name gives empty text. Each non-comment piece without "IFILE"
// resets the result to the given file, and an "IFILE" piece with "=" sets it to the value stripped
// of spaces and quotes. The last such piece therefore decides: "IFILE='C:\\x.ora'" gives
// "C:\\x.ora". The search for "IFILE" is case-sensitive.
CString FindIncludedInitFile(const char* initFile) {
  CString result = initFile ? initFile : "";
  platform::File f;
  if (!initFile || f.OpenRead(initFile, platform::File::kText) != ERROR_SUCCESS) return result;
  for (std::string whole; f.ReadLine(whole) == ERROR_SUCCESS;) {
    for (size_t at = 0; at == 0 || at < whole.size(); at += kInitLineMax) {
      std::string line = whole.substr(at, kInitLineMax);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (line.empty() || line[0] == '#') continue;
      size_t k = line.find("IFILE");
      if (k == std::string::npos) {
        result = initFile;
        continue;
      }
      size_t eq = line.find('=', k);
      // An IFILE piece without "=" leaves the result as it was.
      if (eq == std::string::npos) {
        std::printf("No change in initfile\n");
        continue;
      }
      std::printf("[DEB] filename[%s]\n", line.c_str() + eq);
      result = CString(Trim(line.substr(eq + 1), " '"));
      std::printf("[DEB] filename2[%s]\n", result.GetString());
    }
  }
  return result;
}

// With a PFILE value, each record gets the derived release, an error log such as
// "C:\\ora\\admin\\PROD\\bdump\\PRODALRT.LOG" and the init file. Without one, it gets "9.2.0", an
// "alert_" log name and no init file name, so a later ReadInitFile marks it invalid.
void DiscoverOracleInstances(CDbServerList& list, const char* homeKey) {
  OracleHome h;
  if (!ReadOracleHome(homeKey, true, h)) return;
  for (const std::string& inst : h.instances) {
    auto* rec = new COracleServerRec(inst.c_str());
    rec->SetServerName(inst.c_str());
    rec->SetServiceName(("OracleService" + inst).c_str());
    rec->SetHome(h.home.c_str());
    if (h.pfileFound) {
      rec->SetVersion(h.release.c_str());
      rec->SetErrorLog((h.base + "\\admin\\" + inst + "\\bdump\\" + inst + "ALRT.LOG").c_str());
      rec->SetInitFile(h.pfileResult.c_str());
    } else {
      rec->SetVersion("9.2.0");
      rec->SetErrorLog((h.base + "\\admin\\" + inst + "\\bdump\\alert_" + inst + ".LOG").c_str());
    }
    list.Add(rec, kDbKindOracle);
  }
}

// Records from these homes never get an init file name, so a later ReadInitFile marks them
// invalid.
void DiscoverOracle10Instances(CDbServerList& list, const char* homeKey) {
  OracleHome h;
  if (!ReadOracleHome(homeKey, false, h)) return;
  for (const std::string& inst : h.instances) {
    auto* rec = new COracleServerRec(inst.c_str());
    rec->SetServerName(inst.c_str());
    rec->SetServiceName(("OracleService" + inst).c_str());
    rec->SetHome(h.home.c_str());
    rec->SetVersion("10.1");
    rec->SetErrorLog((h.base + "\\admin\\" + inst + "\\bdump\\alert_" + inst + ".LOG").c_str());
    list.Add(rec, kDbKindOracle);
  }
}

void DiscoverOracleHomes(CDbServerList& list) {
  // Without the Oracle key, no Oracle record is added at all.
  if (!KeyOpens("Software\\Oracle")) return;
  long homes = 0;
  EnumValues("Software\\Oracle\\ALL_HOMES", kRoom256, [&](const std::string& n, const std::string& d, const std::string&) {
    // The counter is read as a decimal number; text that is not a number gives 0, so no numbered
    // home is read, and 3 reads HOME0, HOME1 and HOME2.
    if (EqualsNoCase(n, "HOME_COUNTER")) homes = std::strtol(d.c_str(), nullptr, 10);
    return true;
  });
  // Each counted home is read from its own key, once (HOME4 and above are not HOME3 again).
  for (long i = 0; i < homes; ++i) {
    std::string key = "Software\\Oracle\\HOME" + std::to_string(i);
    DiscoverOracleInstances(list, key.c_str());
  }
  // The three fixed 10g keys are checked after the counted homes, each only if it opens.
  for (const char* key : {"Software\\Oracle\\KEY_OraDb10g_home1", "Software\\Oracle\\KEY_OraDb10g_home2",
                          "Software\\Oracle\\KEY_OraDb10g_home3"}) {
    if (KeyOpens(key)) DiscoverOracle10Instances(list, key);
  }
}

void DiscoverSqlServerInstances(CDbServerList& list) {
  std::vector<std::string> names;
  // If the key does not open, only the default instance is tried; if it opens without
  // InstalledInstances, no SQL Server record is made.
  if (!EnumValues("Software\\Microsoft\\Microsoft SQL Server", kRoom256,
                  [&](const std::string& n, const std::string&, const std::string& raw) {
                    if (EqualsNoCase(n, "InstalledInstances")) {
                      size_t at = 0;
                      while (at < raw.size() && names.size() < kMaxInstances) {
                        size_t nul = raw.find('\0', at);
                        // The multi-string "A\0B\0\0" gives "A" and "B", and the empty name after
                        // them stops the loop.
                        std::string name = raw.substr(at, nul == std::string::npos ? std::string::npos : nul - at);
                        if (name.empty()) break;
                        names.push_back(name);
                        if (nul == std::string::npos) break;
                        at = nul + 1;
                      }
                    }
                    return true;
                  }))
    names = {"MSSQLSERVER"};
  // True whenever the key opens, even when the value is absent, in which case out keeps what it
  // had.
  auto value = [](const std::string& path, const char* wanted, std::string& out) {
    return EnumValues(path, kRoom256, [&](const std::string& n, const std::string& d, const std::string&) {
      if (EqualsNoCase(n, wanted)) out = d;
      return true;
    });
  };
  // Every instance starts with empty values, and one that fails skips only itself.
  for (const std::string& name : names) {
    std::string home, version, cluster, master, errorLog;
    auto params = [&](const std::string& path) {
      // Every value's data is checked, whatever its name: "-dC:\\data\\master.mdf" sets the master
      // file to "C:\\data\\master.mdf", and later matches overwrite earlier ones.
      return EnumValues(path, kRoom256, [&](const std::string&, const std::string& d, const std::string&) {
        std::string t = Trim(d);
        if (t.rfind("-d", 0) == 0) master = t.substr(2);
        else if (t.rfind("-e", 0) == 0) errorLog = t.substr(2);
        return true;
      });
    };
    std::string serverName;
    bool ok = false;
    if (name == "MSSQLSERVER") {
      // The && chain stops at the first key that fails to open, and the instance is then skipped.
      ok = value("Software\\Microsoft\\MSSQLServer\\Setup", "SQLPath", home) &&
           value("Software\\Microsoft\\MSSQLServer\\MSSQLServer\\CurrentVersion", "CurrentVersion", version) &&
           params("Software\\Microsoft\\MSSQLServer\\MSSQLServer\\Parameters");
      serverName = cluster = ComputerName();
    } else {
      std::string base = "Software\\Microsoft\\Microsoft SQL Server\\" + name;
      // The computer name is used only when the Cluster key fails to open; if it opens without
      // ClusterName, the cluster stays empty.
      if (!value(base + "\\Cluster", "ClusterName", cluster)) cluster = ComputerName();
      ok = value(base + "\\Setup", "SQLPath", home) &&
           value(base + "\\MSSQLServer\\CurrentVersion", "CurrentVersion", version) &&
           params(base + "\\MSSQLServer\\Parameters");
      serverName = name;
    }
    if (!ok) continue;
    auto* rec = new CSqlServerRec;
    rec->SetServerName(serverName.c_str());
    rec->SetHome(home.c_str());
    rec->SetVersion(version.c_str());
    // Every instance gets the same service name.
    rec->SetServiceName("MSSQLServer");
    rec->SetMasterDataFile(master.c_str());
    rec->SetErrorLog(errorLog.c_str());
    rec->SetClusterServer(cluster.c_str());
    list.Add(rec, kDbKindSqlServer);
  }
}

void DiscoverSybaseServers(CDbServerList& list) {
  std::string home, version;
  // Without this key no Sybase record is made; the home and version read here are shared by every
  // server.
  if (!EnumValues("Software\\Sybase\\SQLServer", kRoom500, [&](const std::string& n, const std::string& d, const std::string&) {
        if (EqualsNoCase(n, "RootDir")) home = d;
        else if (EqualsNoCase(n, "CurrentVersion")) version = d;
        return true;
      }))
    return;
  std::vector<std::string> subs, servers;
  if (!SubKeys("Software\\Sybase\\Server", subs)) return;
  for (const std::string& s : subs) {
    std::string type;
    EnumValues("Software\\Sybase\\Server\\" + s, kSubKeyRoom, [&](const std::string& n, const std::string& d, const std::string&) {
      if (EqualsNoCase(n, "ServerType")) type = d;
      return true;
    });
    // Only an exact, case-sensitive "SQLServer" type is kept.
    if (type == "SQLServer") servers.push_back(s);
  }
  for (const std::string& s : servers) {
    std::string arg0, name, errorLog;  // nothing carries over from the previous server
    // A server whose Parameters key does not open is skipped; Arg1 "-sSYB1" gives the name "SYB1"
    // and the service "Sybase SQLServer_SYB1".
    if (!EnumValues("Software\\Sybase\\Server\\" + s + "\\Parameters", kRoom80,
                    [&](const std::string& n, const std::string& d, const std::string&) {
                      if (EqualsNoCase(n, "Arg0")) arg0 = WithoutOption(d);
                      else if (EqualsNoCase(n, "Arg1")) name = WithoutOption(d);
                      else if (EqualsNoCase(n, "Arg2")) errorLog = WithoutOption(d);
                      return true;
                    }))
      continue;
    auto* rec = new CSybaseServerRec;
    rec->SetServerName(name.c_str());
    rec->SetHome(home.c_str());
    rec->SetVersion(version.c_str());
    rec->SetServiceName(("Sybase SQLServer_" + name).c_str());
    rec->SetStartArg0(arg0.c_str());
    rec->SetErrorLog(errorLog.c_str());
    list.Add(rec, kDbKindSybase);
  }
}

void DiscoverInformixServers(CDbServerList& list) {
  // The server name defaults to the computer name until an INFORMIXSERVER value overrides it.
  std::string server = ComputerName(), dir, config, version;
  auto readEnv = [&](const std::string& path) {
    return EnumValues(path, kRoom80, [&](const std::string& n, const std::string& d, const std::string&) {
      if (EqualsNoCase(n, "INFORMIXDIR")) dir = d;
      else if (EqualsNoCase(n, "INFORMIXSERVER")) server = d;
      else if (EqualsNoCase(n, "ONCONFIG")) config = d;
      return true;
    });
  };
  auto readVersion = [&](const std::string& path) {
    return EnumValues(path, kRoom80, [&](const std::string& n, const std::string& d, const std::string&) {
      if (EqualsNoCase(n, "Version")) version = d;
      return true;
    });
  };
  // A null service gives "ol_" plus the server name; the log and config paths are built under the
  // INFORMIXDIR value.
  auto add = [&](const char* service) {
    auto* rec = new CInformixServerRec;
    rec->SetServerName(server.c_str());
    rec->SetHome(dir.c_str());
    rec->SetVersion(version.c_str());
    rec->SetServiceName(service ? CString(service) : CString(("ol_" + server).c_str()));
    rec->SetErrorLog((dir + "\\online.log").c_str());
    rec->SetConfigFile((dir + "\\etc\\" + config).c_str());
    list.Add(rec, kDbKindInformix);
  };
  std::vector<std::string> subs;
  // Sub-keys are tried until one's Environment key opens. A record is added whenever the sub-keys
  // can be listed, even if no Environment key opened and the version read failed.
  if (SubKeys("Software\\Informix\\Online\\", subs)) {
    for (const std::string& s : subs) {
      if (readEnv("Software\\Informix\\Online\\" + s + "\\Environment")) break;
    }
    readVersion("Software\\Informix\\DBMS\\7.30\\Setup");
    add(nullptr);
  }
  // The second layout's record starts from the starting values, not from the first record's.
  server = ComputerName();
  dir.clear();
  config.clear();
  version.clear();
  // The second layout adds a record only when both its keys open.
  if (!readEnv("Software\\Informix\\Online\\CurrentVersion\\Environment")) return;
  if (!readVersion("Software\\Informix\\Online\\CurrentVersion\\Setup")) return;
  add("OnLine");
}
