// Settings sections of the template, the task's registry Environment key and the
// regeneration of the environment files below their marker line.
#include <string>
#include <vector>

#include "framework/file.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/strings.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/service_config_object.h"

RAS1_UNIT("environment_files");

namespace {

// Clears the vector first, so a failed read leaves it empty. An empty path counts as a failure,
// and no file is opened for it.
BOOL ReadLines(const CString& path, std::vector<std::string>& lines) {
  lines.clear();
  return !path.IsEmpty() && platform::ReadTextLines(path.str(), lines) == ERROR_SUCCESS;
}

bool StartsWith(const std::string& s, char c) { return !s.empty() && s[0] == c; }

// A setting line NAME=VALUE: NAME before the first "=", neither part trimmed.
bool SplitSetting(const std::string& line, std::string& name, std::string& value) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  name = line.substr(0, eq);
  value = line.substr(eq + 1);
  return true;
}

}  // namespace

// Only overrides is cleared; locals keeps what the caller put in and gains the local entries. The
// local section ends at its first empty line or header. The override section skips empty lines and
// ends only at a header. The first override section ends the scan, so later sections are never
// read. Lines without "=" are ignored in both.
void CServiceConfigObject::ReadSettingsSections(CMapStringToString& overrides, CMapStringToString& locals) {
  overrides.RemoveAll();
  std::vector<std::string> lines;
  if (!ReadLines(m_strTemplatePath, lines)) return;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    if (platform::EqualsNoCase(line, "[Local Settings]")) {
      ++i;
      while (i < lines.size() && !lines[i].empty() && !StartsWith(lines[i], '[')) {
        std::string n, v;
        if (SplitSetting(lines[i], n, v)) locals.SetAt(n.c_str(), CString(v));
        ++i;
      }
      continue;  // the ending line is tested as a header
    }
    if (platform::EqualsNoCase(line, "[Override Local Settings]")) {
      ++i;
      while (i < lines.size() && !StartsWith(lines[i], '[')) {
        std::string n, v;
        if (!lines[i].empty() && SplitSetting(lines[i], n, v)) overrides.SetAt(n.c_str(), CString(v));
        ++i;
      }
      return;
    }
    ++i;
  }
}

// Deletes from the task's registry Environment key each name listed in the template's override
// section. Names of the local section are left in place.
void CServiceConfigObject::ApplyOverrides() {
  std::vector<std::string> lines;
  if (!ReadLines(m_strTemplatePath, lines)) return;
  size_t i = 0;
  while (i < lines.size() && !platform::EqualsNoCase(lines[i], "[Override Local Settings]")) ++i;
  // With no override section, i equals the line count here, so the ++i makes the loop end at once.
  for (++i; i < lines.size() && !StartsWith(lines[i], '['); ++i) {
    std::string n, v;
    if (!lines[i].empty() && SplitSetting(lines[i], n, v)) DeleteEnvironmentValue(CString(n));
  }
}

// Does nothing if the key cannot be opened, and the result of the delete is not checked.
void CServiceConfigObject::DeleteEnvironmentValue(const CString& name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, GetEnvironmentKeyPath(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  RegDeleteValue(key, name);
  RegCloseKey(key);
}

// Drops every "[Override Local Settings]" section of the template. Each name listed in a dropped
// section is deleted from the Environment key, even if the new map lists it again. The new
// section, one NAME=VALUE per entry, is appended at the end only when overrides is non-empty. An
// unreadable template ends the call before any file or key is touched.
void CServiceConfigObject::WriteOverrideSection(const CMapStringToString& overrides) {
  std::vector<std::string> lines;
  if (!ReadLines(m_strTemplatePath, lines)) return;
  std::vector<std::string> out;
  bool skipping = false;
  for (const std::string& line : lines) {
    // The skip flag is reset before the header test, so an override section that directly follows
    // another one is dropped as well.
    if (skipping && StartsWith(line, '[')) skipping = false;
    if (!skipping && platform::EqualsNoCase(line, "[Override Local Settings]")) {
      skipping = true;
      continue;
    }
    if (skipping) {
      std::string n, v;
      // Empty lines of a dropped section have no "=" and simply disappear with it.
      if (SplitSetting(line, n, v)) DeleteEnvironmentValue(CString(n));
      continue;
    }
    out.push_back(line);
  }
  if (!overrides.IsEmpty()) {
    out.push_back("[Override Local Settings]");
    CString name, value;
    for (POSITION pos = overrides.GetStartPosition(); pos;) {
      overrides.GetNextAssoc(pos, name, value);
      out.push_back(name.str() + "=" + value.str());
    }
  }
  // All or nothing: a template that cannot be rewritten keeps its old text.
  platform::RewriteTextFile(m_strTemplatePath.str(), out);
}

// Buffers are sized from the key's longest name and data, plus 2. Only REG_SZ and REG_EXPAND_SZ
// values are kept; expandable ones are expanded. The map is not cleared, and a key that cannot be
// opened leaves it as it was.
void CServiceConfigObject::ReadRegistryValues(HKEY root, const CString& subkey, CMapStringToString& values) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  DWORD count = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData, nullptr,
                      nullptr) == ERROR_SUCCESS) {
    std::vector<char> name(maxName + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD i = 0; i < count; ++i) {
      // Both lengths are reset on each pass, because RegEnumValue overwrites them with the sizes
      // it read.
      DWORD nameLen = DWORD(name.size());
      DWORD dataLen = DWORD(data.size());
      DWORD type = 0;
      if (RegEnumValue(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen) != ERROR_SUCCESS) continue;
      if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
      // dataLen counts the terminator: "ERROR" stored as 6 bytes loses its trailing NUL in the
      // loop below and gives 5 characters.
      std::string text(reinterpret_cast<const char*>(data.data()), dataLen);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      if (type == REG_EXPAND_SZ) text = platform::ExpandEnvironment(text);
      values.SetAt(std::string(name.data(), nameLen).c_str(), CString(text));
    }
  }
  RegCloseKey(key);
}

// Recursive: index 0 is always enumerated, because each deleted subkey shifts the others down. The
// subkey count before and after each step shows whether any progress was made.
void CServiceConfigObject::DeleteRegistryTree(HKEY root, const CString& subkey) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, subkey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  char child[256];
  while (RegEnumKey(key, 0, child, sizeof child) == ERROR_SUCCESS) {
    DWORD before = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, &before, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    DeleteRegistryTree(key, child);
    DWORD after = 0;
    RegQueryInfoKey(key, nullptr, nullptr, nullptr, &after, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr);
    if (after >= before) break;  // a subkey that cannot go would loop for ever
  }
  RegCloseKey(key);
  // The key itself goes last, after it is closed, since RegDeleteKey does not remove a key that
  // still has subkeys.
  RegDeleteKey(root, subkey);
}

// Out-of-range indexes give an empty name. Otherwise the text before the first "|" is taken and
// trimmed, so " yoeenv | Windows agent " gives "yoeenv", and an entry without "|" is used whole.
CString CServiceConfigObject::GetEnvFileName(int index) {
  if (index < 0 || index >= m_envFiles.GetSize()) return CString();
  CStringTokenizer tok(m_envFiles[index], "|", TRUE);
  CString name = tok.NextToken();
  return name.Trim();
}

// Reads the Environment values first, then rewrites each target file, and deletes the registry key
// only after every file has succeeded. Any early FALSE therefore keeps the key, so the run can be
// repeated.
BOOL CServiceConfigObject::WriteEnvironmentFiles(const CString& prefix) {
  RAS1_ENTRY("CServiceConfigObject::WriteEnvironmentFiles");
  RAS1_ENTER();
  CMapStringToString values;
  ReadRegistryValues(HKEY_LOCAL_MACHINE, GetEnvironmentKeyPath(), values);

  // The listed files live in the env file's folder: "C:\E\.\yoeenv" gives "C:\E\." and then
  // "C:\E\" once the dot is cut, while "C:\H\yrsenv" gives "C:\H", and the backslash is added.
  // With no backslash, folder stays empty and names are used as given.
  int slash = m_strEnvFilePath.ReverseFind('\\');
  CString folder;
  if (slash >= 0) {
    folder = m_strEnvFilePath.Left(slash);
    if (folder.Right(1) == ".") folder = folder.Left(folder.GetLength() - 1);
    if (folder.Right(1) != "\\") folder += "\\";
  }
  std::vector<CString> files;
  // Without an [ENV_Files] list, only the env file path itself is regenerated.
  if (m_envFiles.IsEmpty()) {
    files.push_back(m_strEnvFilePath);
  } else {
    for (int i = 0; i < m_envFiles.GetSize(); ++i) {
      // The template names files of its own folder: a name that is not a plain file name
      // ("..", a folder, a drive) is refused before any file is touched.
      CString name = GetEnvFileName(i);
      if (!platform::IsPlainComponent(name.str())) {
        RAS1_LINE(RAS1_ERROR, "environment file name %s is not a plain file name", name.GetString());
        platform::SetLastError(ERROR_BAD_PATHNAME);
        RAS1_EXIT(FALSE);
        return FALSE;
      }
      files.push_back(folder + name);
    }
  }

  const std::string marker = prefix.str() + kEnvMarkerText;
  const std::string frame = prefix.str() + kEnvFrameText;
  for (const CString& file : files) {
    // A missing file is created empty and then skipped, so it gets no marker and no generated
    // values on this run.
    if (!platform::FileExists(file.str())) {
      platform::File made;
      if (made.Create(file.str()) != ERROR_SUCCESS) {
        RAS1_LINE(RAS1_ERROR, "cannot create %s", file.GetString());
        RAS1_EXIT(FALSE);
        return FALSE;
      }
      continue;
    }
    std::vector<std::string> lines;
    if (platform::ReadTextLines(file.str(), lines) != ERROR_SUCCESS) {
      RAS1_EXIT(FALSE);
      return FALSE;
    }
    std::vector<std::string> out;
    bool sawMarker = false;
    // Lines are copied up to, but not including, the marker, and everything from the marker on is
    // discarded. Above the marker, a NAME=VALUE line not starting with "*" is dropped when the
    // registry has that exact untrimmed name, so the generated block supersedes it.
    for (const std::string& line : lines) {
      if (line == marker) {
        sawMarker = true;
        break;
      }
      std::string n, v;
      if (!StartsWith(line, '*') && SplitSetting(line, n, v)) {
        CString dummy;
        if (values.Lookup(n.c_str(), dummy)) continue;
      }
      out.push_back(line);
    }
    // On the first run there is no marker, so three empty lines and two frame lines are added
    // first. Later runs keep those lines, since they now stand above the marker.
    if (!sawMarker) {
      out.insert(out.end(), {"", "", "", frame, frame});
    }
    // The generated block is the marker and two frame lines, then one NAME=VALUE line per registry
    // value, in the map's order. With no key it is just these three lines.
    out.insert(out.end(), {marker, frame, frame});
    CString name, value;
    for (POSITION pos = values.GetStartPosition(); pos;) {
      values.GetNextAssoc(pos, name, value);
      out.push_back(name.str() + "=" + value.str());
    }
    // Rewritten whole through a temporary file: a failure keeps the old file intact.
    if (platform::RewriteTextFile(file.str(), out) != ERROR_SUCCESS) {
      RAS1_LINE(RAS1_ERROR, "cannot rewrite %s", file.GetString());
      RAS1_EXIT(FALSE);
      return FALSE;
    }
  }
  // Reached only when every file was rewritten or created; the key and all its subkeys are
  // removed.
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, GetEnvironmentKeyPath());
  RAS1_EXIT(TRUE);
  return TRUE;
}

// Throws CFileException when the template cannot be read. Each "[CompareSystemVar]" section,
// matched without case, runs to its first empty line. The first space-separated token of each line
// is a variable name, and only names set in the environment are recorded, with their current
// value. The arrays are appended to, so a name in two sections is recorded twice.
void CServiceConfigObject::ReadCompareSystemVars() {
  std::vector<std::string> lines;
  if (!ReadLines(m_strTemplatePath, lines)) {
    CFileException e;
    e.m_cause = CFileException::fileNotFound;
    e.m_strFileName = m_strTemplatePath;
    throw e;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!platform::EqualsNoCase(lines[i], "[CompareSystemVar]")) continue;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      CStringTokenizer tok(CString(lines[i]), " ", TRUE);
      CString name = tok.NextToken();
      if (name.IsEmpty()) continue;
      auto value = platform::GetEnvironmentValue(name.str());
      if (!value) continue;
      m_compareVarNames.Add(name);
      m_compareVarValues.Add(CString(*value));
    }
    if (i < lines.size()) --i;  // the empty line may precede another section
  }
}

// Sets m_bSystemVarsChanged when a variable's value now differs, ignoring case, from the recorded
// one. Variables that are no longer set are skipped, and the flag is never cleared here.
void CServiceConfigObject::CompareSystemVars() {
  for (int i = 0; i < m_compareVarNames.GetSize(); ++i) {
    auto value = platform::GetEnvironmentValue(m_compareVarNames[i].str());
    if (!value) continue;
    if (!platform::EqualsNoCase(*value, m_compareVarValues[i].str())) m_bSystemVarsChanged = TRUE;
  }
}

// Collects the quoted text of each line in each "[CompareSystemVar]" section whose first token
// equals name. The rest keeps its leading blanks. A text without a closing quote runs to the end
// of the line, and an empty text is not added. out is not cleared, so the result is TRUE whenever
// out ends non-empty.
BOOL CServiceConfigObject::GetCompareVarMessages(const CString& name, CStringArray& out) {
  std::vector<std::string> lines;
  if (!ReadLines(m_strTemplatePath, lines)) {
    CFileException e;
    e.m_cause = CFileException::fileNotFound;
    e.m_strFileName = m_strTemplatePath;
    throw e;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!platform::EqualsNoCase(lines[i], "[CompareSystemVar]")) continue;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) {
      CStringTokenizer words(CString(lines[i]), " ", TRUE);
      if (words.NextToken() != name) continue;
      std::string rest = words.GetRest().str();
      size_t open = rest.find('"');
      if (open == std::string::npos || open == 0) continue;
      size_t close = rest.find('"', open + 1);
      std::string text = rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
      if (!text.empty()) out.Add(CString(text));
    }
    if (i < lines.size()) --i;
  }
  return out.GetSize() > 0;
}

// --- small utilities ----------------------------------------------------------

BOOL IsDottedAddress(const CString& text) {
  // Only digits and dots are allowed, with exactly three dots. Part lengths and values are not
  // checked, so "..." passes and "10.0.0" fails.
  int dots = 0;
  for (char c : text.str()) {
    if (c == '.') ++dots;
    else if (c < '0' || c > '9') return FALSE;
  }
  return dots == 3;
}

BOOL IsNumericDottedText(const CString& text) {
  int dots = 0;
  for (char c : text.str()) {
    if (c == '.') ++dots;
    else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return FALSE;
  }
  return dots == 3;
}

// Creates parents first by recursion and stops at the first path that exists. slash > 0 keeps a
// leading backslash from recursing into an empty path. Creation failures are not reported.
void MakeDirectoryPath(const CString& path) {
  if (path.IsEmpty() || platform::FileExists(path.str())) return;
  int slash = path.ReverseFind('\\');
  if (slash > 0) MakeDirectoryPath(path.Left(slash));
  platform::CreateDirectory(path.str());
}

// Mode 1 gives bare names, mode 2 cuts each name at its last dot, and any other mode gives folder
// + "\" + name. Directories are skipped, and the guard restores the current directory on return.
// FALSE when the folder cannot be entered or nothing matches.
BOOL ListFolderFiles(int mode, const CString& folder, CStringArray& out, const CString& pattern) {
  out.RemoveAll();
  CCurrentDirectoryGuard back;
  if (!SetCurrentDirectoryPath(folder)) return FALSE;
  for (const platform::FileInfo& f : platform::ListFiles(pattern.str())) {
    if (f.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) continue;
    CString name(f.name);
    if (mode == 1) {
      out.Add(name);
    } else if (mode == 2) {
      int dot = name.ReverseFind('.');
      out.Add(dot < 0 ? name : name.Left(dot));
    } else {
      out.Add(folder + "\\" + name);
    }
  }
  return out.GetSize() > 0;
}
