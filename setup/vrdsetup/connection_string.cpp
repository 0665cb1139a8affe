/*
 * Reads and edits ODBC-style "key=value;key=value" connection strings, and keeps one in a registry
 * value next to the internal-store word. Split turns a string into pairs that record whether an
 * '=' was present, and Join rebuilds the text, so strings without '=' items round-trip. Get and
 * Set find pairs by trimmed, case-blind key. LoadStoredCredentials and StoreConnectionString start
 * from the stored string unless it is missing or the internal-store word. ResetConnectionString
 * writes that word back.
 */
#include "setup/vrdsetup/connection_string.h"
#include "setup/vrdsetup/data_source_setup.h"

#include <cstdio>
#include <vector>

#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/strings.h"

namespace {

struct Pair {
  std::string key, value;
  bool hasValue = false;
};

// An empty string gives no pairs. A trailing ';' gives an empty last pair, so "a=1;" splits into
// "a=1" and "" and joins back as "a=1;".
std::vector<Pair> Split(const CString& connection) {
  std::vector<Pair> pairs;
  const std::string& s = connection.str();
  size_t at = 0;
  while (at <= s.size() && !s.empty()) {
    size_t semi = s.find(';', at);
    std::string item = s.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    Pair p;
    // Only the first '=' splits, so "k=a=b" has key "k" and value "a=b".
    size_t eq = item.find('=');
    p.key = item.substr(0, eq);
    if (eq != std::string::npos) {
      p.value = item.substr(eq + 1);
      p.hasValue = true;
    }
    pairs.push_back(p);
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return pairs;
}

CString Join(const std::vector<Pair>& pairs) {
  std::string out;
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i) out += ';';
    out += pairs[i].key;
    if (pairs[i].hasValue) out += "=" + pairs[i].value;
  }
  return CString(out);
}

bool ReadStored(CString& text) {
  platform::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kConnectionKey, KEY_QUERY_VALUE) != ERROR_SUCCESS) return false;
  std::vector<BYTE> data;
  DWORD type = 0;
  // Only a REG_SZ value counts, cut at its first NUL, which drops the stored terminator.
  if (key.QueryValue(kConnectionValue, data, &type) != ERROR_SUCCESS || type != REG_SZ) return false;
  std::string s(data.begin(), data.end());
  text = CString(s.substr(0, s.find('\0')));
  return true;
}

}  // namespace

// Pairs without '=' are skipped, and the value is returned untrimmed.
CString GetConnectionValue(const CString& key, const CString& connection) {
  for (const Pair& p : Split(connection))
    if (p.hasValue && platform::EqualsNoCase(platform::TrimBlanks(p.key), key.str())) return CString(p.value);
  return CString();
}

// The ';' check comes before any change. A found pair keeps its own key spelling, so "uid=old"
// becomes "uid=new".
BOOL SetConnectionValue(const CString& key, const CString& value, CString& connection) {
  if (value.Find(';') >= 0) return FALSE;
  std::vector<Pair> pairs = Split(connection);
  bool found = false;
  for (Pair& p : pairs) {
    if (!platform::EqualsNoCase(platform::TrimBlanks(p.key), key.str())) continue;
    p.value = value.str();
    p.hasValue = true;
    found = true;
    break;
  }
  if (!found) pairs.push_back({key.str(), value.str(), true});
  connection = Join(pairs);
  return TRUE;
}

void LoadStoredCredentials(CString& userId, CString& password) {
  userId = SetupSetting("DatabaseUserId", kDefaultDatabaseUser);
  password = SetupSetting("DatabasePassword", kDefaultDatabaseUser);
  CString stored;
  // A stored pair string replaces both settings, even when it lacks UID or PWD, in which case that
  // value becomes empty.
  if (!ReadStored(stored) || stored == kInternalStore) return;
  userId = GetConnectionValue("UID", stored);
  password = GetConnectionValue("PWD", stored);
}

namespace {

// Asks for full access. A key that cannot be opened that way fails here and is logged with its
// return code.
bool CreateKey(platform::RegKey& key, CDataSourceLog& log) {
  DWORD rc = key.Create(HKEY_LOCAL_MACHINE, kConnectionKey, KEY_ALL_ACCESS);
  if (rc == ERROR_SUCCESS) return true;
  CString line;
  line.Format("Error: Problem with RegCreateKeyEx(%s), rc = %d\n", kConnectionKey, int(rc));
  log.WriteLine(line);
  return false;
}

bool SetValue(platform::RegKey& key, const CString& text, CDataSourceLog& log) {
  DWORD rc = key.SetString(kConnectionValue, text.str(), REG_SZ);
  if (rc == ERROR_SUCCESS) return true;
  CString line;
  // Only the key and value names reach the log, never the text, which can hold a password.
  line.Format("Error: Problem with RegSetValueEx(%s\\%s), rc = %d\n", kConnectionKey, kConnectionValue, int(rc));
  log.WriteLine(line);
  return false;
}

}  // namespace

BOOL StoreConnectionString(const CString& userId, const CString& password, CDataSourceLog& log) {
  platform::RegKey key;
  if (!CreateKey(key, log)) return FALSE;
  CString connection = kBuiltInConnectionString;
  CString stored;
  // When nothing or the internal-store word is stored, the built-in string is the base, so "KEY1"
  // is never edited into pairs.
  if (ReadStored(stored) && stored != kInternalStore) connection = stored;
  // Both values are checked before anything is written, so a ';' in either leaves the registry
  // unchanged.
  if (!SetConnectionValue("UID", userId, connection) || !SetConnectionValue("PWD", password, connection)) {
    log.WriteLine("Error: a user id or password may not hold \";\"\n");
    return FALSE;
  }
  return SetValue(key, connection, log) ? TRUE : FALSE;
}

BOOL ResetConnectionString(CDataSourceLog& log) {
  log.WriteLine("Attempting to reset the Registry entry to KEY1\n");
  platform::RegKey key;
  if (!CreateKey(key, log)) return FALSE;
  // The success and failure lines are logged only after a successful key creation.
  if (!SetValue(key, kInternalStore, log)) {
    log.WriteLine("YTVDataSource: Operation completed with errors.\n\n");
    return FALSE;
  }
  log.WriteLine("YTVDataSource: Operation completed successfully.\n\n");
  return TRUE;
}
