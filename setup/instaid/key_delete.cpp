// Removing what a key definition file names, the services it names, and moving or copying
// one key by way of temporary definition and backup files.
#include <memory>
#include <vector>

#include "framework/afxwin.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "setup/instaid/internal/service_list.h"
#include "setup/instaid/key_definition.h"
#include "setup/instaid/key_entries.h"
#include "svcdesk/core/svchandle/service_handle.h"
#include "svcdesk/core/svchandle/service_removal.h"
#include "svcdesk/core/svchandle/win95_service.h"

namespace instaid {

// These are declared here so MoveOrCopyKey can run a backup and a restore of a one-line definition
// file.
int Backup(const char* definitionFile, const char* backupFile);
int Restore(const char* backupFile);

namespace {

// Sent to the installer's window just before a service is stopped; the long parameter is
// the service's display name.
constexpr UINT kServiceStoppingMessage = WM_USER + 100;
// This is the most names CheckRegistryServices writes into the caller's array.
constexpr int kMaxRunningNames = 20;

// Both strings are upper-cased and the search is anchored at 0, so this is a case-blind prefix
// test; an empty prefix matches every name.
bool BeginsWithNoCase(const std::string& name, const CString& prefix) {
  return platform::ToUpper(name).rfind(platform::ToUpper(prefix.str()), 0) == 0;
}

// A name that ends in "*" matches by its beginning; a lone "*" matches nothing, since it
// would take every service of the computer.
bool ServiceMatches(const CString& pattern, const CString& name) {
  // The pattern "Net*" matches "NetLogon". A pattern without "*" must equal the whole name, apart
  // from case.
  if (pattern.Right(1) != "*") return name.CompareNoCase(pattern) == 0;
  CString prefix = pattern.Left(pattern.GetLength() - 1);
  return !prefix.IsEmpty() && BeginsWithNoCase(name.str(), prefix);
}

// The services the file's service lines name, each once, in the order the lines name them.
std::vector<CServiceHandle*> NamedServices(const std::vector<std::string>& lines, ServiceList& listed,
                                           ServiceList& opened, bool win9x) {
  // The handles in the result are owned by listed or opened, so both lists must outlive the
  // returned vector.
  std::vector<CServiceHandle*> out;
  // A service named twice, either directly or through an overlapping pattern, is kept only at its
  // first position.
  auto add = [&](CServiceHandle* s) {
    for (CServiceHandle* o : out)
      if (o->GetServiceName().CompareNoCase(s->GetServiceName()) == 0) return;
    out.push_back(s);
  };
  for (const std::string& raw : lines) {
    CString name = ServiceLineName(CString(raw), win9x);
    if (name.IsEmpty()) continue;
    if (win9x) {
      // On Windows 9x every name is opened directly, a trailing "*" included, and the handle's
      // ownership passes to opened.
      if (CWin95ServiceHandle* s = OpenWin95ServiceHandle(name)) {
        opened.emplace_back(s);
        add(s);
      }
      continue;
    }
    // Wildcards on the NT family are matched against the services found by ListServices, without
    // opening anything new.
    if (name.Right(1) == "*") {
      for (auto& s : listed)
        if (ServiceMatches(name, s->GetServiceName())) add(s.get());
      continue;
    }
    if (CNtServiceHandle* s = OpenNtServiceHandle("", name)) {
      opened.emplace_back(s);
      add(s);
    }
  }
  return out;
}

// On the NT family each named service is stopped and then deleted. On Windows 9x it is only
// stopped.
void StopDefinedServices(const std::vector<std::string>& lines, HWND window) {
  bool win9x = IsWindows9x();
  ServiceList listed, opened;
  // If the services cannot be listed on the NT family, nothing is stopped, and the function
  // returns before any name is looked at.
  if (!win9x && !ListServices(listed)) return;
  for (CServiceHandle* service : NamedServices(lines, listed, opened, win9x)) {
    if (win9x) {
      service->Stop();
      continue;
    }
    CString display = service->GetDisplayName();
    // SendMessage returns only after the window has handled the message, so display still holds
    // the text while the window reads it.
    if (window) ::SendMessage(window, kServiceStoppingMessage, 0, reinterpret_cast<LPARAM>(display.GetString()));
    StopServiceAndWait("", service->GetServiceName());
    DeleteNtService("", service->GetServiceName());
  }
}

// The empty path, a root and a root's first-level keys (SOFTWARE, SYSTEM ...) are refused.
bool DeletableKeyPath(const CString& path) {
  // Backslashes are trimmed at both ends first. "SOFTWARE" and "\SOFTWARE\" are refused, while
  // "SOFTWARE\App" passes.
  CString p = path;
  p.Trim("\\");
  return !p.IsEmpty() && p.Find('\\') > 0;
}

// The tree is removed depth first, because a key still holding subkeys cannot be deleted. The
// function returns false when the key itself remains.
bool DeleteKeyTree(HKEY root, const CString& path) {
  if (!DeletableKeyPath(path)) return false;
  HKEY key;
  if (RegOpenKeyEx(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return false;
  // What cannot be deleted is passed over, so the walk always ends.
  char name[256];
  // After a successful deletion the next subkey moves into the same index, so index advances only
  // past a subkey that stayed.
  for (DWORD index = 0;;) {
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    if (!DeleteKeyTree(root, path + "\\" + CString(std::string(name, size)))) ++index;
  }
  RegCloseKey(key);
  // The handle is closed before the key is deleted through its root and path.
  return RegDeleteKey(root, path) == ERROR_SUCCESS;
}

void RemoveListElement(HKEY root, const CString& path, const CString& valueName, const CString& element) {
  HKEY key;
  if (RegOpenKeyEx(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
  CString text;
  // The value is untouched when it is missing, not a string, or does not hold the element.
  if (ReadStringValue(key, valueName, text) && ListHoldsElement(text, element)) {
    // The first whole entry equal to the element goes with one separator; no other entry is
    // cut into.
    std::vector<std::string> entries;
    const std::string& s = text.str();
    size_t at = 0;
    for (;;) {
      size_t semi = s.find(';', at);
      entries.push_back(s.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
      if (semi == std::string::npos) break;
      at = semi + 1;
    }
    for (size_t i = 0; i < entries.size(); ++i)
      if (platform::EqualsNoCase(platform::TrimBlanks(entries[i]), platform::TrimBlanks(element.str()))) {
        entries.erase(entries.begin() + long(i));
        break;
      }
    std::string joined;
    for (size_t i = 0; i < entries.size(); ++i) joined += (i ? ";" : "") + entries[i];
    // The value is written back as REG_EXPAND_SZ whatever its type was. "A;B;C" without "b"
    // becomes "A;C"; the size counts the terminating NUL.
    RegSetValueEx(key, valueName, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(joined.c_str()),
                  DWORD(joined.size() + 1));
  }
  RegCloseKey(key);
}

// Only the key is tested, never the value or the element a line names. The one exception is the
// prefix form, which also needs a matching subkey that opens.
bool KeyExistsFor(const RegistryLine& reg) {
  HKEY key;
  if (RegOpenKeyEx(reg.root, reg.keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  bool exists = true;
  if (reg.form == RegistryLine::kKeyPrefix) {
    exists = false;
    char name[256];
    for (DWORD i = 0; !exists; ++i) {
      DWORD size = sizeof name;
      if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
      std::string n(name, size);
      HKEY sub;
      if (BeginsWithNoCase(n, reg.prefix) && RegOpenKeyEx(key, n.c_str(), 0, KEY_READ, &sub) == ERROR_SUCCESS) {
        RegCloseKey(sub);
        exists = true;
      }
    }
  }
  RegCloseKey(key);
  return exists;
}

void DeleteRegistryLine(const RegistryLine& reg) {
  switch (reg.form) {
    case RegistryLine::kKey: DeleteKeyTree(reg.root, reg.keyPath); break;
    // Checking keyPath with one more component appended lets subkeys of a first-level key such as
    // SOFTWARE go. Subkeys directly under a root are refused: an empty keyPath gives "\x", which
    // trims to "x" and is refused.
    case RegistryLine::kKeyPrefix: {
      HKEY parent;
      // A lone "*" would take every subkey of the parent with it.
      if (reg.prefix.IsEmpty() || !DeletableKeyPath(reg.keyPath + "\\x") ||
          RegOpenKeyEx(reg.root, reg.keyPath, 0, KEY_ALL_ACCESS, &parent) != ERROR_SUCCESS)
        break;
      char name[256];
      for (DWORD index = 0;;) {
        DWORD size = sizeof name;
        if (RegEnumKeyEx(parent, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        std::string n(name, size);
        // The same position is read again after a deletion; what stays is passed over.
        if (!BeginsWithNoCase(n, reg.prefix) || !DeleteKeyTree(reg.root, reg.keyPath + "\\" + CString(n))) ++index;
      }
      RegCloseKey(parent);
      break;
    }
    case RegistryLine::kValue: {
      HKEY key;
      if (RegOpenKeyEx(reg.root, reg.keyPath, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) break;
      // A wildcard line deletes every value whose name begins with valueName. As in the key walk,
      // index stays put after a deletion and advances past a value that stayed.
      if (!reg.wildcard) {
        RegDeleteValue(key, reg.valueName);
      } else {
        std::vector<char> name(16384);
        for (DWORD index = 0;;) {
          DWORD size = DWORD(name.size());
          if (RegEnumValue(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
          std::string n(name.data(), size);
          if (!BeginsWithNoCase(n, reg.valueName) || RegDeleteValue(key, n.c_str()) != ERROR_SUCCESS) ++index;
        }
      }
      RegCloseKey(key);
      break;
    }
    case RegistryLine::kListElement: RemoveListElement(reg.root, reg.keyPath, reg.valueName, reg.element); break;
  }
}

// A private, unique file in the temporary folder, removed when it goes.
class TempFile {
 public:
  // m_path stays empty when there is no temporary folder or no name could be had, and ok() reports
  // that case.
  explicit TempFile(const char* prefix) {
    std::string dir = platform::GetTempPath();
    if (!dir.empty()) platform::GetTempFileName(dir, prefix, 0, m_path);
  }
  ~TempFile() {
    if (!m_path.empty()) platform::DeleteFile(m_path);
  }
  // Copying is refused so that only one object ever deletes the file.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return !m_path.empty(); }
  const char* path() const { return m_path.c_str(); }

 private:
  std::string m_path;
};

// The values the backup file's format leaves out (binary, multi-string ...), copied from
// the old tree into the new one.
void CopyOtherValueTypes(HKEY oldRoot, const CString& oldPath, HKEY newRoot, const CString& newPath) {
  // The target key is created even when it ends up receiving no values.
  HKEY from, to;
  if (RegOpenKeyEx(oldRoot, oldPath, 0, KEY_READ, &from) != ERROR_SUCCESS) return;
  DWORD disposition;
  if (RegCreateKeyEx(newRoot, newPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &to,
                     &disposition) != ERROR_SUCCESS) {
    RegCloseKey(from);
    return;
  }
  std::vector<char> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD size = DWORD(name.size());
    if (RegEnumValue(from, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    CString n(std::string(name.data(), size));
    DWORD type = 0;
    std::vector<BYTE> data;
    // String, expandable string and DWORD values are skipped here, because the restore has already
    // written them.
    if (!ReadValue(from, n, type, data) || type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD) continue;
    RegSetValueEx(to, n, 0, type, data.empty() ? nullptr : data.data(), DWORD(data.size()));
  }
  std::vector<std::string> subs;
  char sub[256];
  // Subkey names are gathered first and both handles closed before recursing, so no handles stay
  // open across the recursion.
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof sub;
    if (RegEnumKeyEx(from, i, sub, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subs.emplace_back(sub, size);
  }
  RegCloseKey(to);
  RegCloseKey(from);
  for (const std::string& s : subs)
    CopyOtherValueTypes(oldRoot, oldPath + "\\" + CString(s), newRoot, newPath + "\\" + CString(s));
}

// The function returns 2 when both keys are the same apart from case and blanks, 0 when a step
// fails, and otherwise the restore's result.
int MoveOrCopyKey(const char* oldKey, const char* newKey, bool move) {
  if (!oldKey || !newKey) return 0;
  CString from(oldKey), to(newKey);
  from.Trim();
  to.Trim();
  if (from.CompareNoCase(to) == 0) return 2;
  TempFile definition("rpk"), backup("rpk"), renamed("nwk");
  if (!definition.ok() || !backup.ok() || !renamed.ok()) return 0;
  // The definition file holds the one line naming the old key, which the backup writes out and the
  // later delete removes.
  if (platform::RewriteTextFile(definition.path(), {from.str()}) != ERROR_SUCCESS) return 0;
  if (Backup(definition.path(), backup.path()) != 1) return 0;

  std::vector<std::string> lines;
  if (!ReadLines(backup.path(), lines)) return 0;
  // Backup lines beginning with "[" followed by the old key are renamed, without regard to case.
  // "[HKEY_CURRENT_USER\Software\A\Sub]" becomes "[HKEY_CURRENT_USER\Software\B\Sub]" when moving
  // A to B.
  CString header = "[" + from;
  for (std::string& line : lines)
    if (platform::EqualsNoCase(std::string_view(line).substr(0, std::min(line.size(), size_t(header.GetLength()))), header.str()) &&
        line.size() >= size_t(header.GetLength()))
      line = "[" + to.str() + line.substr(size_t(header.GetLength()));
  if (platform::RewriteTextFile(renamed.path(), lines) != ERROR_SUCCESS) return 0;
  int result = Restore(renamed.path());

  HKEY oldRoot, newRoot;
  CString oldPath, newPath;
  // The copy of other value types runs only when both keys parse and neither is a bare root.
  if (SplitRootKey(from, oldRoot, oldPath) && SplitRootKey(to, newRoot, newPath) && !oldPath.IsEmpty() &&
      !newPath.IsEmpty())
    CopyOtherValueTypes(oldRoot, oldPath, newRoot, newPath);
  // Only once the new key holds everything does the old one go.
  if (move) DeleteRegistryKeys(definition.path(), 0, 1, nullptr);
  // A move passes ask 0 and removeConfirmables 1, so the old key goes without a prompt. The
  // returned result is still the restore's, whatever the copy and the delete did.
  return result;
}

}  // namespace

}  // namespace instaid

using namespace instaid;

// The function returns 0 only when the file cannot be read; otherwise it returns 1, however the
// single steps went.
extern "C" int DeleteRegistryKeys(const char* definitionFile, int ask, int removeConfirmables, HWND window) {
  std::vector<std::string> lines;
  if (!ReadLines(definitionFile, lines)) return 0;
  // The services the file names are stopped, and on the NT family deleted, before any of its lines
  // is carried out.
  StopDefinedServices(lines, window);
  for (const std::string& raw : lines) {
    KeyLine line = ClassifyLine(raw);
    bool confirm = false;
    CString question;
    // A confirmable entry is skipped when neither flag is set. With ask it prompts; with only
    // removeConfirmables it is carried out without a question.
    if (line.kind == LineKind::kConfirmable) {
      if (!ask && !removeConfirmables) continue;
      confirm = ask != 0;
      question = line.question;
      line = ClassifyLine(line.entry);
    }
    CString dir;
    switch (line.kind) {
      case LineKind::kCom: {
        // The header is read again for each COM line. The directory is passed only for a file with
        // a product, and it stays empty without a DIRECTORY text.
        AdfHeader header = ReadAdfHeader(definitionFile);
        RegisterComServer(line.argument, header.hasProduct ? header.directory : CString(), true);
        break;
      }
      case LineKind::kEnvironment: {
        CString name;
        std::optional<CString> value;
        SplitEnvironmentArgument(line.argument, name, value);
        DeleteEnvironmentValue(name, value);
        break;
      }
      case LineKind::kFolder: DeleteFolderTree(line.argument); break;
      case LineKind::kFile: platform::DeleteFile(line.argument.str()); break;
      case LineKind::kRegistry: {
        RegistryLine reg;
        if (!ParseRegistryLine(line.text, reg)) break;
        if (confirm) {
          if (!KeyExistsFor(reg)) break;
          // The prompt appears only for registry lines whose key exists; confirmable entries of
          // other kinds run without one.
          if (MessageBox(nullptr, question, "Registry Utility", MB_YESNO | MB_ICONQUESTION) == IDNO) break;
        }
        DeleteRegistryLine(reg);
        break;
      }
      default: break;  // kept files stay; comments and blanks name nothing
    }
  }
  // A single broadcast at the end covers every environment value removed above.
  BroadcastEnvironmentUpdate();
  return 1;
}

extern "C" int ReplaceRegistryKey(const char* oldKey, const char* newKey) { return MoveOrCopyKey(oldKey, newKey, true); }

extern "C" int CopyRegistryKey(const char* oldKey, const char* newKey) { return MoveOrCopyKey(oldKey, newKey, false); }

extern "C" int CheckRegistryServices(const char* definitionFile, char (*names)[256]) {
  std::vector<std::string> lines;
  if (!ReadLines(definitionFile, lines)) return 0;
  bool win9x = IsWindows9x();
  ServiceList listed, opened;
  if (!win9x && !ListServices(listed)) return 0;
  // With a null array the limit is 0, so nothing is written and 0 is returned.
  int limit = names ? kMaxRunningNames : 0;
  int written = 0;
  for (CServiceHandle* service : NamedServices(lines, listed, opened, win9x)) {
    if (written >= limit) break;
    // On the NT family only started services count; on Windows 9x every named service counts.
    if (!win9x && !service->IsStarted()) continue;
    CopyOut(names[written++], service->GetDisplayName().str(), kDisplayNameMax);
  }
  return written;
}
