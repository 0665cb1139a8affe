// The section writers of the settings report: each appends its lines to one open report
// file and leaves out what it cannot open.
#include <cstring>
#include <ctime>

#include "framework/file.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "svcdesk/core/service_config_object.h"

namespace {

// Printed in place of any value whose name IsSecretSettingName accepts, whether it comes from a
// file, the environment or the registry.
constexpr const char* kMaskedValue = "********";
constexpr const char* kVarnixKey = "SOFTWARE\\Varnix";
constexpr const char* kEnvPathKey = "SOFTWARE\\Varnix\\YRS_ENVPATH";
constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char* kDefaultGlobalSiteFile = "glb_site.txt";
// Buffer size in chars for an expanded REG_EXPAND_SZ value, plus one for its terminator; a longer
// expansion leaves the unexpanded text in place.
constexpr DWORD kExpandedMax = 260;
// Largest byte count read for the program's value; the buffer has one more zeroed byte, so the
// text always ends in a terminator.
constexpr DWORD kEnvPathValueMax = 520;

void Put(CStdioFile& file, const CString& text) { file.WriteString(text); }

// "NAME=value" with the value masked when the name is a secret's.
CString MaskAssignment(const CString& line) {
  // eq <= 0 returns lines with no '=' or with an empty name unchanged; for "YDB_PWD=abc" eq is 7,
  // the name holds "PWD", and the result is "YDB_PWD=********".
  int eq = line.Find('=');
  if (eq <= 0 || !IsSecretSettingName(line.Left(eq))) return line;
  return line.Left(eq + 1) + kMaskedValue;
}

// Every non-empty line of a file, each with "\n"; false when the file cannot be opened.
bool CopyLines(CStdioFile& file, const CString& path, bool skipComments) {
  CStdioFile in;
  // shareDenyNone lets the copy read a file that another process holds open for writing.
  if (!in.Open(path, CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) return false;
  CString line;
  while (in.ReadString(line)) {
    // Lines starting with '*' are dropped only when skipComments is set, as for the environment
    // file; edit files keep them.
    if (line.IsEmpty() || (skipComments && line[0] == '*')) continue;
    Put(file, MaskAssignment(line) + "\n");
  }
  return true;
}

// "agent.exe" gives "agent"; only the last dot is cut, so "a.b.exe" gives "a.b", and a name with
// no dot comes back whole.
CString BaseNameWithoutExtension(CString name) {
  int dot = name.ReverseFind('.');
  return dot < 0 ? name : name.Left(dot);
}

}  // namespace

// Matches substrings after upper-casing, so "db_pwd", "ClientSecret" and "password2" count as
// secret while "PW" does not; an empty name never does.
bool IsSecretSettingName(const CString& name) {
  CString upper = name;
  upper.MakeUpper();
  for (const char* word : {"PASSWORD", "PWD", "SECRET", "KEY"})
    if (upper.Find(word) >= 0) return true;
  return false;
}

// The stamp is local time from the platform clock, formatted as weekday, month name, two-digit
// day, year and 24-hour time.
void CServiceConfigObject::WriteReportHeader(CStdioFile& file) {
  Put(file, "Note: The data shown is for browsing purposes only.\n\n");
  std::time_t now = platform::Time();
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[128] = {};
  std::strftime(stamp, sizeof stamp, "%A, %B %d, %Y, %H:%M", &local);
  Put(file, "Configuration Information for:\n \"" + m_strDescription + "\" as of " + stamp + "\n");
}

void CServiceConfigObject::WriteServiceSection(CStdioFile& file) {
  // Without a service handle nothing is written, not even the heading.
  if (!m_pServiceHandle) return;
  CString name = m_pServiceHandle->GetServiceName();
  Put(file, "\n[Service Information]\n");
  Put(file, "ServiceName: " + name + "\n");
  Put(file, "DisplayName: " + m_pServiceHandle->GetDisplayName() + "\n");
  Put(file, "ImagePath:   " + m_pServiceHandle->GetExecutablePath() + "\n");
  Put(file, "StartupType: " + GetStartTypeText() + "\n");
  // Written only when the loaded settings carried startup parameters.
  if (m_bHasStartupParms) Put(file, "Startup Parms: " + m_strStartupParms + "\n");
  // kServicesKey already ends in a backslash, so the service name is appended directly.
  CString key = CString(kServicesKey) + name;
  // The key is read on the handle's machine, so a handle opened for another computer reports that
  // computer's registry.
  WriteRegistryValues(HKEY_LOCAL_MACHINE, key, "\n[Service Registry: HKEY_LOCAL_MACHINE\\" + key + "]\n", file,
                      m_pServiceHandle->GetMachineName());
}

void CServiceConfigObject::WriteConfigurationKeySection(CStdioFile& file) {
  CString key;
  // The path is built from the loaded product code, version and task; a heading appears only if
  // that key exists and has values.
  key.Format("%s\\%s\\%s\\%s\\Configuration", kVarnixKey, m_strProductCode.GetString(), m_strVersion.GetString(),
             m_strTask.GetString());
  WriteRegistryValues(HKEY_LOCAL_MACHINE, key, "\n[Configuration Information: HKEY_LOCAL_MACHINE\\" + key + "]\n",
                      file, "");
}

void CServiceConfigObject::WriteEnvironmentKeySection(CStdioFile& file) {
  CString key = GetEnvironmentKeyPath();
  WriteRegistryValues(HKEY_LOCAL_MACHINE, key, "\n[Environment Information: HKEY_LOCAL_MACHINE\\" + key + "]\n", file,
                      "");
}

void CServiceConfigObject::WriteEnvPathSection(CStdioFile& file) {
  HKEY key = nullptr;
  // Without this key the whole section, heading included, is left out.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kEnvPathKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // GetExecutableName returns the name upper-cased, and registry value names match in any case, so
  // a value stored in lower case is still found.
  CString program = m_pServiceHandle ? BaseNameWithoutExtension(m_pServiceHandle->GetExecutableName()) : CString();
  char value[kEnvPathValueMax + 1] = {};
  DWORD size = kEnvPathValueMax, type = 0;
  // A missing value, or one that is not text, leaves the value empty, but the heading and the
  // "NAME:  " line are still written.
  if (RegQueryValueEx(key, program, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    value[0] = '\0';
  RegCloseKey(key);
  Put(file, CString("\n[YRS_ENVPATH Information: HKEY_LOCAL_MACHINE\\") + kEnvPathKey + "]\n");
  Put(file, program + ":  " + value + "\n");
}

// An environment file that cannot be opened adds nothing.
void CServiceConfigObject::AppendFileLines(CStdioFile& file) { CopyLines(file, m_strEnvFilePath, true); }

void CServiceConfigObject::WriteEditFilesSection(CStdioFile& file) {
  CStringArray names;
  CStdioFile tmpl;
  // Without the template there are no names, and nothing is written.
  if (!tmpl.Open(m_strTemplatePath, CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) return;
  CString line;
  bool inList = false;
  while (tmpl.ReadString(line)) {
    // The list starts after the line holding "[EditFiles]" and ends at the next line whose trimmed
    // text starts with '['; blank lines and ';' comments inside it are skipped.
    if (line.Find("[EditFiles]") >= 0) {
      inList = true;
      continue;
    }
    if (!inList) continue;
    CString name = line;
    name.Trim();
    if (!name.IsEmpty() && name[0] == '[') {
      inList = false;
      continue;
    }
    if (name.IsEmpty() || name[0] == ';') continue;
    // Names are kept as written, so a relative name is resolved against the current directory.
    names.Add(name);
  }
  tmpl.Close();
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    CStdioFile probe;
    // Each file is first opened only as a test, so an unreadable name yields neither a heading nor
    // lines.
    if (!probe.Open(names[i], CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) continue;
    probe.Close();
    Put(file, "\n[Edit File: " + names[i] + "]\n");
    CopyLines(file, names[i], false);
  }
}

void CServiceConfigObject::WriteEnvironmentVariablesSection(CStdioFile& file) {
  Put(file, "\n[Environment Variables]\n");
  // Each "NAME=value" entry of the process environment is masked the same way as the environment
  // file's lines.
  for (const std::string& entry : platform::EnvironmentBlock()) Put(file, MaskAssignment(CString(entry)) + "\n");
}

void CServiceConfigObject::WriteGlobalSitesSection(const CString& path, CStdioFile& file) {
  CString use;
  // The first existing candidate wins: the argument, then m_strGlobalSiteFilePath, then the
  // default name relative to the current directory; empty candidates are skipped.
  for (const CString& candidate : {path, m_strGlobalSiteFilePath, CString(kDefaultGlobalSiteFile)}) {
    if (!candidate.IsEmpty() && platform::FileExists(candidate.str())) {
      use = candidate;
      break;
    }
  }
  if (use.IsEmpty()) return;
  Put(file, "\n[Global Site Text Information]\n");
  // The chosen path is printed as given, so the default shows as "glb_site.txt"; the lines that
  // follow are copied whole, with blanks kept and nothing masked.
  Put(file, "YNW_GLBSITES: " + use + "\n");
  CStdioFile in;
  if (!in.Open(use, CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) return;
  CString line;
  while (in.ReadString(line)) Put(file, line + "\n");
}

void CServiceConfigObject::WriteBuildLevelSection(const CString& levelFile, CStdioFile& file) {
  // The heading comes before the file is checked, so an empty or unopenable level file still
  // leaves it; unlike CopyLines, this copy keeps blank lines.
  Put(file, "\n[Service Build Level Information]\n");
  CStdioFile in;
  if (levelFile.IsEmpty() || !in.Open(levelFile, CFile::modeRead | CFile::typeText | CFile::shareDenyNone)) return;
  CString line;
  while (in.ReadString(line)) Put(file, line + "\n");
}

// Lists the REG_SZ, REG_EXPAND_SZ and REG_DWORD values of one key, each as "name: value", and
// skips other types. The heading is written only when the key opens and holds at least one value.
void CServiceConfigObject::WriteRegistryValues(HKEY root, const CString& subkey, const CString& heading,
                                               CStdioFile& file, const CString& computer) {
  HKEY remote = nullptr;
  // An empty computer name connects to the local registry; a computer that cannot be reached ends
  // here, with nothing written.
  if (RegConnectRegistry(computer.IsEmpty() ? nullptr : computer.GetString(), root, &remote) != ERROR_SUCCESS) return;
  HKEY key = nullptr;
  if (RegOpenKeyEx(remote, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    RegCloseKey(remote);
    return;
  }
  DWORD values = 0, maxName = 0, maxData = 0;
  if (RegQueryInfoKey(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, &maxName, &maxData, nullptr,
                      nullptr) == ERROR_SUCCESS &&
      values > 0) {
    Put(file, heading);
    // Sized from the key's longest name and data plus one, so every value fits and text data can
    // end in a terminator.
    std::string name(maxName + 1, '\0');
    std::string data(maxData + 1, '\0');
    for (DWORD i = 0; i < values; ++i) {
      // nameLen is reset for each value because RegEnumValue overwrites it; dataLen leaves the
      // last byte free, so text stored without a terminator still ends.
      DWORD nameLen = DWORD(name.size()), dataLen = DWORD(data.size() - 1), type = 0;
      if (RegEnumValue(key, i, name.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                       &dataLen) != ERROR_SUCCESS)
        continue;
      CString valueName(std::string(name.data(), nameLen));
      CString line;
      if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // strnlen stops at the first terminator inside the data, so a stored trailing null is not
        // printed.
        CString text(std::string(data.data(), strnlen(data.data(), dataLen)));
        if (type == REG_EXPAND_SZ) {
          char expanded[kExpandedMax + 1] = {};
          DWORD n = platform::ExpandEnvironmentStrings(text, expanded, sizeof expanded);
          // n counts the terminator; an expansion longer than kExpandedMax returns more than the
          // buffer holds, and the raw "%VAR%" text is kept.
          if (n > 0 && n <= sizeof expanded) text = expanded;
        }
        // Masking comes after expansion, so a secret stays hidden whatever it expands to.
        if (IsSecretSettingName(valueName)) text = kMaskedValue;
        line.Format("%s: %s\n", valueName.GetString(), text.GetString());
      } else if (type == REG_DWORD && dataLen >= sizeof(DWORD)) {
        DWORD number = 0;
        memcpy(&number, data.data(), sizeof number);
        if (IsSecretSettingName(valueName)) line.Format("%s: %s\n", valueName.GetString(), kMaskedValue);
        else line.Format("%s: %d\n", valueName.GetString(), int(number));
      } else {
        continue;
      }
      Put(file, line);
    }
  }
  RegCloseKey(key);
  RegCloseKey(remote);
}

void CServiceConfigObject::WriteConfigurationReport(const CString& reportFile) {
  CStdioFile file;
  // An unopenable report path returns without writing; the report holds only the header and the
  // service section.
  if (!file.Open(reportFile, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return;
  WriteReportHeader(file);
  WriteServiceSection(file);
  file.Close();
}
