// The machine-wide environment, the search-path append, the settings-change broadcast, the
// line-by-line replacement copy and the lower-casing of folder names.
#include <algorithm>
#include <vector>

#include "framework/afxwin.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/volume.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"

namespace instaid {

namespace {

// Each window gets at most 5000 ms, and SMTO_ABORTIFHUNG skips hung windows.
constexpr DWORD kBroadcastTimeoutMs = 5000;

// Matched anywhere in a line and with letter case counting, so "set path=C:\DOS" is neither read
// nor removed.
CString EnvironmentPrefix(const CString& name) { return "SET " + name + "="; }

void SendEnvironmentChange(DWORD_PTR* result) {
  // WM_SETTINGCHANGE goes to all top-level windows with "Environment" as its text. When result is
  // given, it receives the reply value.
  SendMessageTimeout(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>("Environment"), SMTO_ABORTIFHUNG,
                     kBroadcastTimeoutMs, result);
}

// The ";"-separated entries of a list; a surrounding pair of quotes is not part of an entry.
std::vector<std::string> Entries(const std::string& list) {
  // "" gives one empty entry and "A;;B" gives three. A trailing ";" gives a final empty entry,
  // which AppendPath relies on.
  std::vector<std::string> out;
  size_t at = 0;
  for (;;) {
    size_t semi = list.find(';', at);
    out.push_back(list.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
    if (semi == std::string::npos) return out;
    at = semi + 1;
  }
}

std::string Unquoted(std::string_view entry) {
  entry = platform::TrimBlanks(entry);
  // Blanks are trimmed first, then one pair of enclosing quotes: "\"C:\X\"" gives C:\X.
  if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"') entry = entry.substr(1, entry.size() - 2);
  return std::string(entry);
}

// The lists of the last DirectoriesToLowerCase call, kept until the next one.
CStringArray g_foundDirectories;
// Parallel to g_foundDirectories: entry i is the same path with only its last component
// lower-cased.
CStringArray g_targetDirectories;

// Adds each direct subfolder of path, skipping "." and "..", then descends into them. All of one
// level is listed before the next, so a parent always precedes its children in the lists.
void CollectDirectories(const CString& path, bool recurse) {
  DWORD err = ERROR_SUCCESS;
  std::vector<platform::FileInfo> entries = platform::ListFiles((path + "\\*.*").str(), &err);
  std::vector<CString> subdirectories;
  for (const platform::FileInfo& e : entries) {
    if (!(e.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) || e.name == "." || e.name == "..") continue;
    CString name(e.name);
    CString lower = name;
    lower.MakeLower();
    g_foundDirectories.Add(path + "\\" + name);
    g_targetDirectories.Add(path + "\\" + lower);
    subdirectories.push_back(path + "\\" + name);
  }
  if (!recurse) return;
  for (const CString& sub : subdirectories) CollectDirectories(sub, recurse);
}

}  // namespace

// The source depends on the family. On the 9x family it is the text after the first "SET NAME=" in
// the batch file; elsewhere it is the value under the machine environment key. An unreadable file,
// unopenable key or missing value gives defaultValue.
CString ReadPathVariable(const CString& name, const CString& defaultValue) {
  if (IsWindows9x()) {
    std::vector<std::string> lines;
    if (platform::ReadTextLines(kAutoexecBat, lines) != ERROR_SUCCESS) return defaultValue;
    CString prefix = EnvironmentPrefix(name);
    for (const std::string& line : lines) {
      size_t at = line.find(prefix.str());
      if (at != std::string::npos) return CString(line.substr(at + prefix.str().size()));
    }
    return defaultValue;
  }
  platform::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kEnvironmentKey, KEY_READ) != ERROR_SUCCESS) return defaultValue;
  // Read whole, whatever its length; the text ends at its first terminator.
  std::vector<BYTE> data;
  if (key.QueryValue(name.str(), data) != ERROR_SUCCESS) return defaultValue;
  std::string text(data.begin(), data.end());
  text = text.substr(0, text.find('\0'));
  return CString(text);
}

bool WritePathVariable(const CString& name, const CString& value, DWORD type) {
  if (IsWindows9x()) {
    CString prefix = EnvironmentPrefix(name);
    // Every line holding the prefix is dropped and one new line is added; the result is
    // RewriteAutoexec's.
    return RewriteAutoexec([&](const std::string& line) { return line.find(prefix.str()) == std::string::npos; },
                           (prefix + value).str());
  }
  platform::RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, kEnvironmentKey, KEY_SET_VALUE) != ERROR_SUCCESS) return false;
  bool stored = key.SetString(name.str(), value.str(), type) == ERROR_SUCCESS;
  key.Close();
  // The broadcast goes out even when the store failed; only the store decides the result.
  SendEnvironmentChange(nullptr);
  return stored;
}

}  // namespace instaid

using namespace instaid;

// Returns the new value's length, the present length when the directory is already listed, or 0
// for null arguments, an unusable short name or a failed store.
extern "C" int AppendPath(const char* variable, const char* directory) {
  if (!variable || !directory) return 0;
  CString value = ReadPathVariable(variable, "");
  value.TrimRight();
  // The ";" added here is counted when the directory is found present. "C:\WINNT;C:\BIN" is 15
  // characters, but the call returns 16.
  if (!value.IsEmpty()) value += ";";
  std::string shortForm = platform::ShortPathName(directory);
  // An empty short form, as for a directory that does not exist, or one longer than MAX_PATH ends
  // the call before any write.
  if (shortForm.empty() || shortForm.size() > MAX_PATH) return 0;

  // Entries are compared whole: C:\TOOLS is not present because C:\TOOLS2 is.
  std::vector<std::string> entries = Entries(value.str());
  for (const std::string& e : entries)
    if (platform::EqualsNoCase(Unquoted(e), shortForm)) return value.GetLength();

  // The caller's own spelling goes, with its quotes and its separator.
  for (size_t i = 0; i + 1 < entries.size(); ++i) {
    if (platform::EqualsNoCase(Unquoted(entries[i]), directory)) {
      entries.erase(entries.begin() + long(i));
      break;
    }
  }
  std::string joined;
  // The last entry is empty when the value had text, so joined ends in ";" before the short form.
  // For example, "C:\WINNT;C:\Program Files\App;" loses its long entry and becomes "C:\WINNT;" +
  // "C:\PROGRA~1\App", 24 characters. An empty value gives just the short form.
  for (size_t i = 0; i < entries.size(); ++i) joined += (i ? ";" : "") + entries[i];
  joined += shortForm;
  if (!WritePathVariable(variable, CString(joined), REG_EXPAND_SZ)) return 0;
  return int(joined.size());
}

extern "C" int BroadcastEnvironmentUpdate() {
  DWORD_PTR result = 0;
  SendEnvironmentChange(&result);
  // 1 only when the reply value is nonzero; with no window answering the result is 0.
  return result != 0 ? 1 : 0;
}

extern "C" int UpdateString(const char* source, const char* target, const char* search1, const char* replace1,
                            const char* search2, const char* replace2, const char* search3, const char* replace3,
                            const char* search4, const char* replace4) {
  if (!source || !target) return 0;
  std::vector<std::string> lines;
  if (platform::ReadTextLines(source, lines) != ERROR_SUCCESS) return 0;
  // Pairs apply in order, each to the output of the one before, so A→B then B→C turns every A into
  // C. A null or empty search is skipped, and a null replacement deletes the text.
  const char* pairs[4][2] = {{search1, replace1}, {search2, replace2}, {search3, replace3}, {search4, replace4}};
  for (std::string& line : lines) {
    CString text(line);
    for (auto& pair : pairs)
      if (pair[0] && *pair[0]) text.Replace(pair[0], pair[1] ? pair[1] : "");
    line = text.str();
  }
  // Returns 1 when the target was written, and 0 for null names or an unreadable source.
  return platform::RewriteTextFile(target, lines) == ERROR_SUCCESS ? 1 : 0;
}

extern "C" int DirectoriesToLowerCase(const char* directory, int recurse, int includeItself) {
  // Only the low byte counts: 0x100 is false, 0x101 true.
  bool recurseFlag = (recurse & 0xFF) != 0;
  bool itself = (includeItself & 0xFF) != 0;
  g_foundDirectories.RemoveAll();
  g_targetDirectories.RemoveAll();
  if (!directory || !platform::DirectoryExists(directory)) return 1;  // nothing entered, nothing renamed
  CString top(directory);
  while (top.GetLength() > 3 && (top.Right(1) == "\\" || top.Right(1) == "/")) top = top.Left(top.GetLength() - 1);
  // Trailing separators are stripped while more than three characters remain, so "C:\" stays.
  // "C:\Other\" becomes "C:\Other" and marks the path as ending in a separator.
  bool endsInSeparator = top.GetLength() < int(std::string_view(directory).size());

  CollectDirectories(top, recurseFlag);
  bool failed = false;
  // Renames run in collection order. A failed rename marks the result but the rest are still
  // tried.
  for (INT_PTR i = 0; i < g_foundDirectories.GetSize(); ++i)
    if (platform::MoveFile(g_foundDirectories[i].str(), g_targetDirectories[i].str(), 0) != ERROR_SUCCESS) failed = true;

  // A path ending in a separator names no last folder to lower-case.
  int cut = top.ReverseFind('\\');
  // cut keeps the backslash with the last part. "C:\Prod" gives "\Prod", lowered to "\prod", and
  // renames to "C:\prod". This rename's own result does not affect the return value.
  if (itself && !endsInSeparator && cut >= 0) {
    CString last = top.Mid(cut);
    last.MakeLower();
    CString renamed = top.Left(cut) + last;
    platform::MoveFile(top.str(), renamed.str(), 0);
  }
  return failed ? 1 : 0;
}
