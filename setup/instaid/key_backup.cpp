// Key backup files: writing one from a key definition file, and putting its content back.
#include <cstdio>
#include <vector>

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "platform/strings.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "setup/instaid/key_definition.h"
#include "setup/instaid/key_entries.h"

namespace instaid {

namespace {

class Key {
 public:
  Key() = default;
  ~Key() {
    if (m_h) RegCloseKey(m_h);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  LONG Open(HKEY root, const CString& path, REGSAM access) { return RegOpenKeyEx(root, path, 0, access, &m_h); }
  LONG Create(HKEY root, const CString& path) {
    DWORD disposition = 0;
    return RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &m_h, &disposition);
  }
  HKEY get() const { return m_h; }

 private:
  HKEY m_h = nullptr;
};

std::vector<std::string> SubkeyNames(HKEY key) {
  std::vector<std::string> names;
  char name[256];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    if (RegEnumKeyEx(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name, size);
  }
  return names;
}

std::vector<std::string> ValueNames(HKEY key) {
  std::vector<std::string> names;
  std::vector<char> name(16384);
  for (DWORD i = 0;; ++i) {
    DWORD size = DWORD(name.size());
    if (RegEnumValue(key, i, name.data(), &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name.data(), size);
  }
  return names;
}

bool BeginsWithNoCase(const std::string& name, const CString& prefix) {
  return platform::ToUpper(name).rfind(platform::ToUpper(prefix.str()), 0) == 0;
}

// The backup file's value line for one value; nothing for the types the format does not hold.
bool ValueLine(HKEY key, const std::string& name, std::string& line) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (!ReadValue(key, name, type, data)) return false;
  std::string quoted = "\"" + name + "\"=";
  if (type == REG_SZ) {
    std::string text(data.begin(), data.end());
    line = quoted + "\"" + text.substr(0, text.find('\0')) + "\"";
    return true;
  }
  if (type == REG_EXPAND_SZ) {
    line = quoted + "hex(2):";
    char hex[4];
    for (size_t i = 0; i < data.size(); ++i) {
      std::snprintf(hex, sizeof hex, "%02x", data[i]);
      line += (i ? "," : "") + std::string(hex);
    }
    return true;
  }
  if (type == REG_DWORD && data.size() >= 4) {
    DWORD v = DWORD(data[0]) | DWORD(data[1]) << 8 | DWORD(data[2]) << 16 | DWORD(data[3]) << 24;
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", v);
    line = quoted + text;
    return true;
  }
  return false;
}

// A key section and those of everything below it, depth first.
void WriteKeyTree(std::vector<std::string>& out, HKEY root, const CString& path, const CString& header) {
  Key key;
  if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS) return;
  out.emplace_back();
  out.push_back("[" + header.str() + "]");
  for (const std::string& name : ValueNames(key.get())) {
    std::string line;
    if (ValueLine(key.get(), name, line)) out.push_back(line);
  }
  for (const std::string& sub : SubkeyNames(key.get()))
    WriteKeyTree(out, root, path + "\\" + CString(sub), header + "\\" + CString(sub));
}

void BackupRegistryLine(std::vector<std::string>& out, const CString& text) {
  RegistryLine reg;
  if (!ParseRegistryLine(text, reg)) return;
  if (reg.form == RegistryLine::kKey) {
    WriteKeyTree(out, reg.root, reg.keyPath, text);
    return;
  }
  Key key;
  if (key.Open(reg.root, reg.keyPath, KEY_READ) != ERROR_SUCCESS) return;
  if (reg.form == RegistryLine::kKeyPrefix) {
    CString rootName = reg.root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    for (const std::string& sub : SubkeyNames(key.get()))
      if (BeginsWithNoCase(sub, reg.prefix))
        WriteKeyTree(out, reg.root, reg.keyPath + "\\" + CString(sub), rootName + "\\" + reg.keyPath + "\\" + CString(sub));
    return;
  }
  out.emplace_back();
  out.push_back("[" + reg.KeyLineText().str() + "]");
  if (reg.form == RegistryLine::kValue) {
    std::string line;
    if (!reg.wildcard) {
      if (ValueLine(key.get(), reg.valueName.str(), line)) out.push_back(line);
      return;
    }
    for (const std::string& name : ValueNames(key.get()))
      if (BeginsWithNoCase(name, reg.valueName) && ValueLine(key.get(), name, line)) out.push_back(line);
    return;
  }
  CString current;
  if (ReadStringValue(key.get(), reg.valueName, current) && ListHoldsElement(current, reg.element))
    out.push_back("{\"" + reg.valueName.str() + "\"=\"" + reg.element.str() + "\"}");
}

void SetString(HKEY key, const CString& name, const CString& text, DWORD type) {
  RegDeleteValue(key, name);
  RegSetValueEx(key, name, 0, type, reinterpret_cast<const BYTE*>(text.GetString()), DWORD(text.GetLength() + 1));
}

void RestoreValue(HKEY key, const ValueItem& item) {
  switch (item.kind) {
    case ValueItem::kString: SetString(key, item.name, item.text, REG_SZ); break;
    case ValueItem::kExpand: SetString(key, item.name, item.text, REG_EXPAND_SZ); break;
    case ValueItem::kDword: {
      DWORD v = item.number;
      RegSetValueEx(key, item.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
      break;
    }
    case ValueItem::kListElement: {
      CString current;
      bool readable = ReadStringValue(key, item.name, current);
      CString next;
      if (readable && ListHoldsElement(current, item.text)) next = current;
      else if (!readable || current.IsEmpty()) next = item.text;
      else next = current + ";" + item.text;
      SetString(key, item.name, next, REG_EXPAND_SZ);
      break;
    }
  }
}

// A block ends at an empty line, a line without "=", or a list element line without "="
// between its braces; that line is consumed.
bool EndsBlock(const CString& line) {
  if (line.IsEmpty() || line.Find('=') < 0) return true;
  if (line[0] == '{') return line.Mid(1, line.GetLength() - 2).Find('=') < 0;
  return false;
}

}  // namespace

int Backup(const char* definitionFile, const char* backupFile) {
  AdfHeader header = ReadAdfHeader(definitionFile);
  CString dir = header.hasProduct && !header.product.IsEmpty() ? header.directory : CString();
  std::vector<std::string> lines;
  if (!ReadLines(definitionFile, lines) || !backupFile) return 0;
  std::vector<std::string> out;
  out.push_back(std::string(";;;; BackupSystem=") + (IsWindows9x() ? "95" : "NT"));
  for (const std::string& raw : lines) {
    KeyLine line = ClassifyLine(raw);
    switch (line.kind) {
      case LineKind::kBlank: break;
      case LineKind::kComment: out.push_back(line.text.str()); break;
      case LineKind::kCom:
        out.emplace_back();
        out.push_back(line.text.str());
        break;
      case LineKind::kEnvironment: {
        CString name;
        std::optional<CString> value;
        SplitEnvironmentArgument(line.argument, name, value);
        if (auto found = BackupEnvironmentValue(name, value)) {
          out.emplace_back();
          out.push_back("[ENV=" + name.str() + "=" + found->str() + "]");
        }
        break;
      }
      case LineKind::kFolder:
        out.emplace_back();
        out.push_back(line.text.str());
        BackupFolderEntry(line.argument, dir);
        break;
      case LineKind::kFile:
      case LineKind::kKeptFile:
        out.emplace_back();
        out.push_back(line.text.str());
        BackupFileEntry(line.argument, dir);
        break;
      case LineKind::kConfirmable: BackupRegistryLine(out, line.entry); break;
      case LineKind::kRegistry: BackupRegistryLine(out, line.text); break;
    }
  }
  return platform::RewriteTextFile(backupFile, out) == ERROR_SUCCESS ? 1 : 0;
}

int Restore(const char* backupFile) {
  SC_HANDLE scm = OpenSCManager(nullptr, SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS);
  SC_LOCK lock = scm ? LockServiceDatabase(scm) : nullptr;
  struct Release {
    SC_HANDLE scm;
    SC_LOCK lock;
    ~Release() {
      if (lock) UnlockServiceDatabase(lock);
      if (scm) CloseServiceHandle(scm);
    }
  } release{scm, lock};

  AdfHeader header = ReadAdfHeader(backupFile);
  CString dir = header.hasProduct && !header.product.IsEmpty() ? header.directory : CString();
  std::vector<std::string> lines;
  if (!ReadLines(backupFile, lines)) return 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    CString line(lines[i]);
    line.Trim();
    if (line.IsEmpty()) continue;
    switch (EntryKind(line)) {
      case LineKind::kCom: RegisterComServer(EntryArgument(line), dir, false); continue;
      case LineKind::kEnvironment: {
        CString name;
        std::optional<CString> value;
        SplitEnvironmentArgument(EntryArgument(line), name, value);
        RestoreEnvironmentValue(name, value.value_or(CString()));
        continue;
      }
      case LineKind::kFolder: RestoreFolderEntry(dir, EntryArgument(line)); continue;
      case LineKind::kFile: RestoreFileEntry(EntryArgument(line), dir); continue;
      case LineKind::kKeptFile:
        if (IsBackupCopyNewer(EntryArgument(line), dir)) RestoreFileEntry(EntryArgument(line), dir);
        continue;
      default: break;
    }
    if (line[0] != '[') continue;
    HKEY root = nullptr;
    CString path;
    Key key;
    bool open = line.GetLength() >= 2 && SplitRootKey(line.Mid(1, line.GetLength() - 2), root, path) &&
                !path.IsEmpty() && key.Create(root, path) == ERROR_SUCCESS;
    for (++i; i < lines.size(); ++i) {
      CString value(lines[i]);
      value.Trim();
      // Comments inside a block are passed over before the end test: "; note" has no "=".
      if (!value.IsEmpty() && value[0] == ';') continue;
      if (EndsBlock(value)) break;
      if (!open) continue;
      ValueItem item;
      if (ParseValueLine(value, item)) RestoreValue(key.get(), item);
    }
  }
  BroadcastEnvironmentUpdate();
  return 1;
}

}  // namespace instaid

using namespace instaid;

extern "C" int BackupRegistryKeys(const char* definitionFile, const char* backupFile) {
  return Backup(definitionFile, backupFile);
}

extern "C" int RestoreRegistryKeys(const char* backupFile) { return Restore(backupFile); }

extern "C" int IsBackupCompatible(const char* backupFile) {
  std::vector<std::string> lines;
  if (!ReadLines(backupFile, lines)) return 0;
  bool win9x = IsWindows9x();
  for (const std::string& raw : lines) {
    if (raw.rfind(";;;;", 0) != 0) continue;
    CString rest(raw.substr(4));
    int eq = rest.Find('=');
    if (eq < 0) continue;
    CString key = rest.Left(eq), value = rest.Mid(eq + 1);
    key.Trim();
    value.Trim();
    if (key.CompareNoCase("BACKUPSYSTEM") != 0) continue;
    if ((win9x && value == "NT") || (!win9x && value == "95")) return 0;
  }
  return 1;
}
