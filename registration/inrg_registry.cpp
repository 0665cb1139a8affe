// The registry pass: registry groups of a product file and the product's identity values.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "registration/exstring.h"
#include "registration/inrg_internal.h"
#include "registration/regcursor.h"

namespace inrg {
namespace {

// Writes or removes the registry values a product file lists, then records the product's identity
// under its Local Configuration key. A section maps to a key either through a table of group names
// built from the product, version, task and event source, or as "REG:" followed by a key path;
// other sections are skipped. PutTypedValue continues the section the reader has just entered,
// compares each value with what is stored and writes only those that differ. On uninstall the
// values are deleted and DeleteEmptyKeyChain removes the emptied key and each parent left empty.
// All changes go through one registry transaction, committed on return when it began without
// error.
struct TypeName {
  const char* name;
  // REG_DWORD and REG_DWORD_LITTLE_ENDIAN share code 4.
  DWORD type;
};
const TypeName kTypes[] = {
    {"REG_NONE", 0}, {"REG_SZ", 1}, {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3}, {"REG_DWORD", 4},
    {"REG_DWORD_LITTLE_ENDIAN", 4}, {"REG_DWORD_BIG_ENDIAN", 5}, {"REG_LINK", 6}, {"REG_MULTI_SZ", 7},
    {"REG_RESOURCE_LIST", 8},
};

DWORD LookUpType(const CString& name, bool& writable) {
  for (const TypeName& t : kTypes) {
    if (name == t.name) {
      // Only REG_SZ, REG_EXPAND_SZ and the two little-endian DWORD names can be written; any other
      // listed name, such as REG_BINARY, is reported as unsupported.
      writable = t.type == REG_SZ || t.type == REG_EXPAND_SZ || (t.type == REG_DWORD && name != "REG_DWORD_BIG_ENDIAN");
      return t.type;
    }
  }
  // A name not in the table is not writable, and REG_NONE is returned.
  writable = false;
  return REG_NONE;
}

using GroupTable = std::map<std::string, CString>;

void ResolveRegistryGroup(GroupTable& table, const ProductIdentity& id) {
  CString s;
  table["System Settings"] = "\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
  s.Format("\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s", id.eventSource);
  table["Event Log"] = s;
  table["Global Configuration"] = "\\SOFTWARE\\Varnix\\Configuration";
  table["Global Settings"] = "\\SOFTWARE\\Varnix\\Environment";
  s.Format("\\SOFTWARE\\Varnix\\%s\\Configuration", id.product);
  table["Product Configuration"] = s;
  s.Format("\\SOFTWARE\\Varnix\\%s\\Environment", id.product);
  table["Product Settings"] = s;
  // With product "Tools", version "2" and task "Primary", the Local Configuration entry ends in
  // "\\Tools\\2\\Primary\\Configuration".
  s.Format("\\SOFTWARE\\Varnix\\%s\\%s\\Configuration", id.product, id.version);
  table["Version Configuration"] = s;
  s.Format("\\SOFTWARE\\Varnix\\%s\\%s\\Environment", id.product, id.version);
  table["Version Settings"] = s;
  s.Format("\\SOFTWARE\\Varnix\\%s\\%s\\%s\\Configuration", id.product, id.version, id.task);
  table["Local Configuration"] = s;
  s.Format("\\SOFTWARE\\Varnix\\%s\\%s\\%s\\Environment", id.product, id.version, id.task);
  table["Local Settings"] = s;
}

// Starting at the current key, each key with no values and no subkeys is removed by moving to its
// parent and deleting it there, until a key still holds something or the root is reached; a
// failure is reported and gives 0.
int DeleteEmptyKeyChain(CRegistry& reg) {
  DWORD values = 0, subKeys = 0;
  int st = reg.QueryKey(nullptr, nullptr, &values, &subKeys);
  if (st != CRegistry::kOk) {
    FormatRunMessage(125, st);
    return 0;
  }
  // An empty current key is the root, which is never deleted.
  while (values == 0 && subKeys == 0 && *reg.CurrentKey()) {
    // The path is taken before moving up, since after Position("..") the current key names the
    // parent.
    std::string path = std::string("\\") + reg.CurrentKey();
    if (reg.Position("..", 0) != CRegistry::kOk) {
      FormatRunMessage(128, path);
      return 0;
    }
    st = reg.DeleteKey(path.c_str(), 1);
    if (st != CRegistry::kOk) {
      FormatRunMessage(124, path, st);
      return 0;
    }
    st = reg.QueryKey(nullptr, nullptr, &values, &subKeys);
    if (st != CRegistry::kOk) {
      FormatRunMessage(125, st);
      return 0;
    }
  }
  return 1;
}

// Reads a stored value whatever its size.
int ReadStored(CRegistry& reg, const char* name, std::vector<BYTE>& data, DWORD& type) {
  // A first read with 512 bytes; on kMoreData size holds the needed length and the read is made
  // once more with that size.
  data.assign(512, 0);
  DWORD size = DWORD(data.size());
  int st = reg.GetValue(name, data.data(), &type, &size);
  if (st == CRegistry::kMoreData) {
    data.assign(size, 0);
    st = reg.GetValue(name, data.data(), &type, &size);
  }
  // The buffer is cut to the bytes actually returned, so later size comparisons see the stored
  // length.
  if (st == CRegistry::kOk) data.resize(size);
  return st;
}

int PutTypedValue(CIniFile& ini, CRegistry& reg, int uninstall) {
  CString key, value, typeName;
  while (ini.EnumKeys(key, value, typeName, nullptr)) {
    // On uninstall every listed value is deleted, and an empty value deletes it on install too;
    // the result is not checked, so a value already gone is no error.
    if (uninstall || value.IsEmpty()) {
      reg.DeleteValue(key);
      continue;
    }
    if (ini.ExpandFailed()) {
      // Its text still holds marked names: a failed value, reported and not written.
      CString text;
      text.Format("Value %s could not be expanded.", key.GetString());
      FormatRunMessage(9, text);
      continue;
    }
    bool writable = false;
    DWORD type = LookUpType(typeName, writable);
    if (!writable) {
      FormatRunMessage(129, key);
      continue;
    }
    std::vector<BYTE> stored;
    DWORD storedType = 0;
    int st = ReadStored(reg, key, stored, storedType);
    // A read error other than "no value" ends the section with 0, which the caller reports as a
    // failed group.
    if (st != CRegistry::kOk && st != CRegistry::kNoValue) {
      FormatRunMessage(126, key, st);
      return 0;
    }
    bool exists = st == CRegistry::kOk;
    // A value stored under another type is reported and left as it is, not overwritten.
    if (exists && storedType != type) {
      FormatRunMessage(130, key);
      continue;
    }
    std::vector<BYTE> data;
    if (type == REG_DWORD) {
      CExString num(value);
      // The number passes through long long and is cut to 32 bits, so "-1" stores FF FF FF FF and
      // 258 stores 02 01 00 00, low byte first.
      int32_t v = int32_t(static_cast<long long>(num.Value()));
      uint32_t u = uint32_t(v);
      data = {BYTE(u), BYTE(u >> 8), BYTE(u >> 16), BYTE(u >> 24)};
    } else {
      // The terminating NUL is part of the data.
      data.assign(value.GetString(), value.GetString() + value.GetLength() + 1);
    }
    // The new data ends with its NUL, so a matching prefix means the stored text is the same;
    // equal DWORDs also match.
    bool same = exists && stored.size() >= data.size() && std::memcmp(stored.data(), data.data(), data.size()) == 0;
    if (same) {
      FormatRunMessage(132, key);
      continue;
    }
    st = reg.PutValue(key, data.data(), type, DWORD(data.size()));
    if (st != CRegistry::kOk) FormatRunMessage(127, key, st);
  }
  // On install a section counts as done even when single writes failed, since those were reported
  // one by one.
  return uninstall ? DeleteEmptyKeyChain(reg) : 1;
}

}  // namespace

int UpdateRegistryGroups(CIniFile& ini, const CString& machine, ProductIdentity& id, int uninstall) {
  GroupTable groups;
  ResolveRegistryGroup(groups, id);
  CRegistry reg;
  // An empty machine name opens the local registry.
  if (reg.Open(machine.IsEmpty() ? nullptr : machine.GetString(), HKEY_LOCAL_MACHINE, nullptr, 0) != CRegistry::kOk) {
    FormatRunMessage(26, "RegOpen");
    return 0;
  }
  // One commit for the whole pass; what the pass got to is kept either way.
  platform::RegTransaction batch(reg.RootKey());
  struct CommitOnExit {
    platform::RegTransaction& t;
    ~CommitOnExit() {
      // Early returns below pass here too, so what the pass changed before a failure is committed.
      if (t.status() == ERROR_SUCCESS) t.Commit();
    }
  } commit{batch};

  ini.SeekToBegin();
  CString section;
  while (ini.EnumGroups(section)) {
    CString keyPath;
    // A "REG:" path that begins with a backslash is taken from the root; any other first moves to
    // the home key and is taken from there.
    if (section.Left(4) == "REG:") {
      keyPath = section.Mid(4);
      if (keyPath.IsEmpty() || keyPath[0] != '\\') {
        if (reg.Position("\\SOFTWARE\\Varnix", uninstall ? 0 : 1) != CRegistry::kOk) {
          FormatRunMessage(128, "HOME");
          return 0;
        }
      }
    } else {
      auto it = groups.find(section.str());
      if (it == groups.end()) continue;
      keyPath = it->second;
    }
    if (keyPath.IsEmpty() || reg.Position(keyPath, 1) != CRegistry::kOk) {
      FormatRunMessage(128, keyPath);
      return 0;
    }
    // A failing group is reported and the next group is still processed.
    if (!PutTypedValue(ini, reg, uninstall)) FormatRunMessage(121, section);
  }

  // A product of type "GROUP" records no identity values.
  if (id.type.CompareNoCase("GROUP") != 0) {
    const CString& local = groups["Local Configuration"];
    if (reg.Position(local, 1) != CRegistry::kOk) {
      FormatRunMessage(128, local);
      return 0;
    }
    // Agents record EtcPath and other products TablesPath, in the same last slot.
    bool agent = id.type.CompareNoCase("Agent") == 0;
    if (!uninstall) {
      const std::pair<const char*, const CString*> values[] = {
          {"Type", &id.type},       {"ProdDesc", &id.description},
          {"EventSource", &id.eventSource}, {"Services", &id.services},
          {"BinPath", &id.binPath}, {"DllPath", &id.dllPath},
          {"LogPath", &id.logPath}, {agent ? "EtcPath" : "TablesPath", agent ? &id.etcPath : &id.tablesPath},
      };
      for (const auto& [name, text] : values) {
        std::vector<BYTE> stored;
        DWORD storedType = 0;
        // An identity value stored as REG_SZ with the same bytes, terminator included, is not
        // written again.
        if (ReadStored(reg, name, stored, storedType) == CRegistry::kOk && storedType == REG_SZ &&
            stored.size() == size_t(text->GetLength()) + 1 &&
            std::memcmp(stored.data(), text->GetString(), stored.size()) == 0)
          continue;
        int st = reg.PutValue(name, text->GetString(), REG_SZ, DWORD(text->GetLength() + 1));
        if (st != CRegistry::kOk) FormatRunMessage(127, name, st);
      }
    } else {
      // Both EtcPath and TablesPath are deleted, whichever of the two the install wrote.
      for (const char* name : {"Type", "ProdDesc", "EventSource", "Services", "BinPath", "DllPath", "LogPath",
                               "EtcPath", "TablesPath"}) {
        int st = reg.DeleteValue(name);
        // A value already gone is no error on uninstall.
        if (st != CRegistry::kOk && st != CRegistry::kNoValue) FormatRunMessage(131, name, st);
      }
      DeleteEmptyKeyChain(reg);
    }
  }
  return 1;
}

}  // namespace inrg
