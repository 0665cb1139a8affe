#include "platform/registry.h"

#include <pthread.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/perfdata.h"
#include "platform/internal/registry_store.h"
#include "platform/root.h"
#include "platform/strings.h"

using namespace platform::registry;

namespace {

// Rights a deny rule can refuse; READ_CONTROL and SYNCHRONIZE are part of both KEY_READ and
// KEY_WRITE and would make any rule refuse everything.
constexpr REGSAM kCheckedRights = 0x3F | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr REGSAM kAllRights = KEY_ALL_ACCESS;
// Windows limits a value's name to 16,383 characters (a key name component to 255).
constexpr size_t kMaxValueNameLength = 16383;

struct SubKeyEntry {
  std::string name;
  uint64_t written;
};
struct ValueEntry {
  std::string name;
  DWORD type;
  std::string data;
};

// One enumeration list of a handle and the state of the store it was read in.
template <class Entry>
struct Snapshot {
  Store::Stamp stamp;
  bool valid = false;
  std::vector<Entry> entries;
};

// What an open handle stands for. Its enumeration lists are snapshots, refreshed when the
// store changes, so walking N entries by index costs N look-ups, not N^2.
struct KeyObj {
  std::shared_ptr<Store> store;
  int64_t id = 0;
  REGSAM granted = 0;
  Snapshot<SubKeyEntry> keys;
  Snapshot<ValueEntry> values;
};

struct Slot {
  uint32_t serial = 0;
  std::shared_ptr<KeyObj> obj;
};

struct Globals {
  std::mutex mutex;
  std::vector<Slot> slots;
  std::vector<uint32_t> freeSlots;
  uint32_t serial = 0;
  std::map<std::string, std::weak_ptr<Store>> stores;
  std::shared_ptr<Store> local;  // keeps the local computer's store open between calls
};

Globals& G();

void ForkPrepare() { G().mutex.lock(); }
void ForkParent() { G().mutex.unlock(); }
void ForkChild() {
  // The parent's connections must not be used here: each store is opened anew on first use.
  NewGenerationAfterFork();
  G().local.reset();
  G().mutex.unlock();
}

Globals& G() {
  // Never destroyed: handles may be closed by static destructors of other modules.
  static Globals* g = [] {
    auto* made = new Globals;
    pthread_atfork(ForkPrepare, ForkParent, ForkChild);
    return made;
  }();
  return *g;
}

// Caller holds G().mutex.
std::shared_ptr<Store> StoreForRoot(const std::string& root, DWORD& error) {
  Globals& g = G();
  auto it = g.stores.find(root);
  if (it != g.stores.end()) {
    if (auto s = it->second.lock(); s && s->generation() == CurrentGeneration()) return s;
  }
  auto s = Store::Open(root, error);
  if (!s) return s;
  std::erase_if(g.stores, [](const auto& entry) { return entry.second.expired(); });
  g.stores[root] = s;
  return s;
}

std::shared_ptr<Store> LocalStore(DWORD& error) {
  std::string root = platform::LocalRoot().lexically_normal().string();
  Globals& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  if (g.local && g.local->root() == root && g.local->generation() == CurrentGeneration()) return g.local;
  g.local = StoreForRoot(root, error);
  return g.local;
}

bool IsPredefined(HKEY h) {
  return h == HKEY_CLASSES_ROOT || h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE || h == HKEY_USERS ||
         h == HKEY_PERFORMANCE_DATA;
}

REGSAM MapAccess(REGSAM sam) {
  REGSAM out = sam & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | KEY_WOW64_32KEY |
                       KEY_WOW64_64KEY);
  if (sam & GENERIC_READ) out |= KEY_READ;
  if (sam & GENERIC_WRITE) out |= KEY_WRITE;
  if (sam & GENERIC_EXECUTE) out |= KEY_EXECUTE;
  if (sam & GENERIC_ALL) out |= KEY_ALL_ACCESS;
  return out;
}

// The rights a handle opened with `desired` gets under `deny`; ERROR_ACCESS_DENIED when a
// requested right is refused.
DWORD Grant(REGSAM desired, REGSAM deny, REGSAM& granted) {
  REGSAM want = MapAccess(desired);
  if (want & MAXIMUM_ALLOWED) {
    granted = (kAllRights | (want & ~MAXIMUM_ALLOWED)) & ~deny;
    return ERROR_SUCCESS;
  }
  if (want & kCheckedRights & deny) return ERROR_ACCESS_DENIED;
  granted = want;
  return ERROR_SUCCESS;
}

struct KeyRow {
  int64_t parent = 0;  // 0 for a root of the store
  REGSAM deny = 0;
  uint64_t written = 0;
};

// The row of key `id`; ERROR_KEY_DELETED when the key is gone.
DWORD ReadKeyRow(Store& store, int64_t id, KeyRow& row) {
  Query q(store, kKeyRow);
  q.Bind(1, id);
  int rc = q.Step();
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return ErrorFromSqlite(rc, false);
  row = {q.Int(0), REGSAM(q.Int(1)), uint64_t(q.Int(2))};
  return ERROR_SUCCESS;
}

// The deny rules on `id` and all its ancestors; ERROR_KEY_DELETED when the key is gone.
DWORD EffectiveDeny(Store& store, int64_t id, REGSAM& deny) {
  deny = 0;
  for (int depth = 0; id != 0; ++depth) {
    KeyRow row;
    if (DWORD err = ReadKeyRow(store, id, row)) return err;
    deny |= row.deny;
    id = row.parent;
    if (depth > 10000) return ERROR_REGISTRY_CORRUPT;
  }
  return ERROR_SUCCESS;
}

// Splits a subkey path. A leading backslash is a syntax error, as on Windows; empty
// components (a trailing backslash) are skipped.
DWORD SplitPath(LPCSTR sub, std::vector<std::string_view>& parts) {
  parts.clear();
  if (!sub || !*sub) return ERROR_SUCCESS;
  std::string_view rest(sub);
  if (rest.front() == '\\') return ERROR_BAD_PATHNAME;
  while (!rest.empty()) {
    size_t bs = rest.find('\\');
    std::string_view part = rest.substr(0, bs);
    if (!part.empty()) {
      if (part.size() > 255) return ERROR_INVALID_PARAMETER;
      parts.push_back(part);
    }
    if (bs == std::string_view::npos) break;
    rest.remove_prefix(bs + 1);
  }
  return ERROR_SUCCESS;
}

// Follows `parts` from `id` as far as they exist; `found` is how many did.
DWORD Walk(Store& store, const std::vector<std::string_view>& parts, int64_t& id, REGSAM& deny, size_t& found) {
  found = 0;
  for (std::string_view part : parts) {
    std::string fold = platform::ToUpper(part);
    Query q(store, kFindKey);
    q.Bind(1, id).Bind(2, fold);
    int rc = q.Step();
    if (rc == SQLITE_DONE) return ERROR_SUCCESS;
    if (rc != SQLITE_ROW) return ErrorFromSqlite(rc, false);
    id = q.Int(0);
    deny |= REGSAM(q.Int(1));
    ++found;
  }
  return ERROR_SUCCESS;
}

// Runs a statement that changes the store: SQLITE_DONE is success.
DWORD Change(Query& q) {
  int rc = q.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(rc, true);
}

// Stamps key `id` as written at `now`.
DWORD Touch(Store& store, int64_t id, uint64_t now) {
  Query touch(store, kTouchKey);
  touch.Bind(1, id).Bind(2, int64_t(now));
  return Change(touch);
}

DWORD InsertKey(Store& store, int64_t parent, std::string_view name, uint64_t now, int64_t& id) {
  std::string fold = platform::ToUpper(name);
  {
    Query q(store, kInsertKey);
    q.Bind(1, parent).Bind(2, name).Bind(3, fold).Bind(4, int64_t(now));
    if (DWORD err = Change(q)) return err;
  }
  id = sqlite3_last_insert_rowid(store.db());
  return Touch(store, parent, now);
}

// Creates parts[found...] below `id` (caller holds a write scope and checked the rights).
DWORD CreateRest(Store& store, const std::vector<std::string_view>& parts, size_t found, int64_t& id) {
  uint64_t now = NowFileTime();
  for (size_t i = found; i < parts.size(); ++i) {
    if (DWORD err = InsertKey(store, id, parts[i], now, id)) return err;
  }
  return ERROR_SUCCESS;
}

struct Target {
  std::shared_ptr<Store> store;
  int64_t id = 0;
  REGSAM granted = 0;
  std::shared_ptr<KeyObj> obj;  // null for a predefined key
};

// A predefined key of the local computer; the aliases are created on first use, as they
// exist on every installation.
DWORD ResolvePredefined(HKEY h, Target& t) {
  if (h == HKEY_PERFORMANCE_DATA) return ERROR_NOT_SUPPORTED;
  DWORD err = ERROR_SUCCESS;
  t.store = LocalStore(err);
  if (!t.store) return err;
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  std::vector<std::string_view> alias;
  if (h == HKEY_LOCAL_MACHINE || h == HKEY_CLASSES_ROOT) t.id = kMachineRootId;
  if (h == HKEY_USERS || h == HKEY_CURRENT_USER) t.id = kUsersRootId;
  if (h == HKEY_CLASSES_ROOT) alias = {"SOFTWARE", "Classes"};
  if (h == HKEY_CURRENT_USER) alias = {".DEFAULT"};
  REGSAM deny = 0;
  if (!alias.empty()) {
    int64_t id = t.id;
    size_t found = 0;
    {
      ReadScope read(store);
      if ((err = Walk(store, alias, id, deny, found))) return err;
    }
    if (found < alias.size()) {
      WriteScope write(store);
      if ((err = write.status())) return err;
      id = t.id;
      deny = 0;
      if ((err = Walk(store, alias, id, deny, found))) return err;
      if ((err = CreateRest(store, alias, found, id))) return write.Fail(err);
      if ((err = write.Commit())) return err;
    }
    t.id = id;
  }
  if ((err = EffectiveDeny(store, t.id, deny))) return err;
  t.granted = kAllRights & ~deny;
  return ERROR_SUCCESS;
}

uintptr_t HandleValue(uint32_t serial, uint32_t slot) {
  return (uintptr_t(serial) << 32) | (uintptr_t(slot + 1) << 2);
}

// The slot of an open handle that is not a predefined key; null when it is no open handle.
// Caller holds G().mutex.
Slot* OpenSlot(HKEY h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  uint32_t serial = uint32_t(v >> 32);
  uintptr_t low = v & 0xFFFFFFFFu;
  if ((low & 3) != 0 || low == 0) return nullptr;
  uint32_t slot = uint32_t(low >> 2) - 1;
  Globals& g = G();
  if (slot >= g.slots.size() || g.slots[slot].serial != serial || !g.slots[slot].obj) return nullptr;
  return &g.slots[slot];
}

DWORD Resolve(HKEY h, Target& t) {
  if (!h) return ERROR_INVALID_HANDLE;
  if (IsPredefined(h)) return ResolvePredefined(h, t);
  std::lock_guard<std::mutex> lock(G().mutex);
  Slot* slot = OpenSlot(h);
  if (!slot) return ERROR_INVALID_HANDLE;
  auto& obj = slot->obj;
  if (obj->store->generation() != CurrentGeneration()) {
    // A handle inherited across fork: same store, this process's own connection.
    DWORD err = ERROR_SUCCESS;
    auto fresh = StoreForRoot(obj->store->root(), err);
    if (!fresh) return err;
    obj->store = fresh;
    obj->keys.valid = obj->values.valid = false;
  }
  t.obj = obj;
  t.store = obj->store;
  t.id = obj->id;
  t.granted = obj->granted;
  return ERROR_SUCCESS;
}

// A handle and the subkey path below it, for the calls that take both.
DWORD ResolvePath(HKEY h, LPCSTR sub, Target& t, std::vector<std::string_view>& parts) {
  if (DWORD err = Resolve(h, t)) return err;
  return SplitPath(sub, parts);
}

HKEY NewHandle(const std::shared_ptr<Store>& store, int64_t id, REGSAM granted) {
  auto obj = std::make_shared<KeyObj>();
  obj->store = store;
  obj->id = id;
  obj->granted = granted;
  Globals& g = G();
  std::lock_guard<std::mutex> lock(g.mutex);
  uint32_t slot;
  if (!g.freeSlots.empty()) {
    slot = g.freeSlots.back();
    g.freeSlots.pop_back();
  } else {
    slot = uint32_t(g.slots.size());
    g.slots.emplace_back();
  }
  if (++g.serial == 0 || g.serial == 0xFFFFFFFFu) g.serial = 1;
  g.slots[slot].serial = g.serial;
  g.slots[slot].obj = std::move(obj);
  return reinterpret_cast<HKEY>(HandleValue(g.serial, slot));
}

DWORD Need(const Target& t, REGSAM rights) { return (t.granted & rights) == rights ? ERROR_SUCCESS : ERROR_ACCESS_DENIED; }

DWORD KeyGone(Store& store, int64_t id) {
  KeyRow row;
  return ReadKeyRow(store, id, row);
}

// Strings are kept terminated, so a reader never runs past a value that a caller stored
// without its NUL (a REG_MULTI_SZ always ends with its empty string).
std::string NormalizedData(DWORD type, const BYTE* data, DWORD size) {
  std::string out(reinterpret_cast<const char*>(data), size);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    if (out.empty() || out.back() != '\0') out.push_back('\0');
  } else if (type == REG_MULTI_SZ) {
    while (out.size() < 2 || out[out.size() - 1] != '\0' || out[out.size() - 2] != '\0') out.push_back('\0');
  }
  return out;
}

// Copies `data` out under the Windows size rules.
LONG CopyData(std::string_view data, LPBYTE out, LPDWORD size) {
  if (!out) {
    if (size) *size = DWORD(data.size());
    return ERROR_SUCCESS;
  }
  if (*size < data.size()) {
    *size = DWORD(data.size());
    return ERROR_MORE_DATA;
  }
  if (!data.empty()) std::memcpy(out, data.data(), data.size());
  *size = DWORD(data.size());
  return ERROR_SUCCESS;
}

// Copies a name into a buffer of *count characters (NUL included); ERROR_MORE_DATA leaves
// the count as it was, as Windows does.
LONG CopyName(const std::string& name, LPSTR out, LPDWORD count) {
  if (name.size() + 1 > *count) return ERROR_MORE_DATA;
  std::memcpy(out, name.c_str(), name.size() + 1);
  *count = DWORD(name.size());
  return ERROR_SUCCESS;
}

// Reads the list statement `s` gives for key `id` into `out`, an entry a row made by `entry`.
template <class Entry, class MakeEntry>
DWORD LoadList(Store& store, int64_t id, Stmt s, std::vector<Entry>& out, MakeEntry entry) {
  out.clear();
  ReadScope read(store);
  if (DWORD err = KeyGone(store, id)) return err;
  Query q(store, s);
  q.Bind(1, id);
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) out.push_back(entry(q));
  return rc == SQLITE_DONE ? ERROR_SUCCESS : ErrorFromSqlite(rc, false);
}

DWORD Load(Store& store, int64_t id, std::vector<SubKeyEntry>& out) {
  return LoadList(store, id, kListKeys, out,
                  [](const Query& q) { return SubKeyEntry{std::string(q.Text(0)), uint64_t(q.Int(1))}; });
}

DWORD Load(Store& store, int64_t id, std::vector<ValueEntry>& out) {
  return LoadList(store, id, kListValues, out, [](const Query& q) {
    return ValueEntry{std::string(q.Text(0)), DWORD(q.Int(1)), std::string(q.Blob(2))};
  });
}

// The list an enumeration reads entry `index` of: the handle's snapshot, read again at index
// 0 and whenever the store changed; a predefined key has no handle object and reads `local`.
template <class Entry>
DWORD Listed(Store& store, int64_t id, Snapshot<Entry>* snap, DWORD index, std::vector<Entry>& local,
             const std::vector<Entry>*& list) {
  list = &local;
  if (!snap) return Load(store, id, local);
  Store::Stamp now = store.ChangeStamp();
  if (index == 0 || !snap->valid || !(snap->stamp == now)) {
    snap->valid = false;
    if (DWORD err = Load(store, id, snap->entries)) return err;
    snap->stamp = now;
    snap->valid = true;
  }
  list = &snap->entries;
  return ERROR_SUCCESS;
}

// RegEnumValue and RegEnumKeyEx: hands entry `index` of the key's values or subkeys (the
// handle's snapshot `member`) to `use`, under the store's lock, once the handle proved it
// has `rights`. ERROR_NO_MORE_ITEMS past the end.
template <class Entry, class Use>
LONG WithEntry(HKEY hKey, DWORD index, REGSAM rights, Snapshot<Entry> KeyObj::*member, Use use) {
  Target t;
  if (DWORD err = Resolve(hKey, t)) return LONG(err);
  if (DWORD err = Need(t, rights)) return LONG(err);
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  std::vector<Entry> local;
  const std::vector<Entry>* list = nullptr;
  if (DWORD err = Listed(store, t.id, t.obj ? &(*t.obj.*member) : nullptr, index, local, list)) return LONG(err);
  if (index >= list->size()) return ERROR_NO_MORE_ITEMS;
  return use((*list)[index]);
}

// The class of a key, which this registry does not keep: always empty.
void NoClass(LPSTR lpClass, LPDWORD lpcchClass) {
  if (!lpcchClass) return;
  if (lpClass && *lpcchClass > 0) lpClass[0] = '\0';
  *lpcchClass = 0;
}

// Finds the key `parts` names below `t`: `id` and `deny` are its id and rules, as far as the
// path exists (`found` parts of it).
DWORD Locate(Store& store, const Target& t, const std::vector<std::string_view>& parts, int64_t& id, REGSAM& deny,
             size_t& found) {
  id = t.id;
  found = 0;
  if (DWORD err = EffectiveDeny(store, id, deny)) return err;
  return Walk(store, parts, id, deny, found);
}

FILETIME ToFileTime(uint64_t t) { return FILETIME{DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32)}; }

}  // namespace

LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  if (hKey == HKEY_LOCAL_MACHINE) platform::SyncPerformanceKeys(lpSubKey);
  *phkResult = nullptr;
  Target t;
  std::vector<std::string_view> parts;
  if (DWORD err = ResolvePath(hKey, lpSubKey, t, parts)) return LONG(err);
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  ReadScope read(store);
  int64_t id = 0;
  REGSAM deny = 0;
  size_t found = 0;
  if (DWORD err = Locate(store, t, parts, id, deny, found)) return LONG(err);
  if (found < parts.size()) return ERROR_FILE_NOT_FOUND;
  REGSAM granted = 0;
  if (DWORD err = Grant(samDesired, deny, granted)) return LONG(err);
  *phkResult = NewHandle(t.store, id, granted);
  return ERROR_SUCCESS;
}

LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegOpenKeyEx(hKey, lpSubKey, 0, MAXIMUM_ALLOWED, phkResult);
}

LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                    const _SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  Target t;
  std::vector<std::string_view> parts;
  if (DWORD err = ResolvePath(hKey, lpSubKey, t, parts)) return LONG(err);
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  int64_t id = 0;
  REGSAM deny = 0;
  REGSAM granted = 0;
  size_t found = 0;
  {
    // Most calls open a key that exists: no write lock for them.
    ReadScope read(store);
    if (DWORD err = Locate(store, t, parts, id, deny, found)) return LONG(err);
    if (DWORD err = Grant(samDesired, deny, granted)) return LONG(err);
    if (found == parts.size()) {
      *phkResult = NewHandle(t.store, id, granted);
      if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
      return ERROR_SUCCESS;
    }
  }
  WriteScope write(store);
  if (DWORD err = write.status()) return LONG(err);
  if (DWORD err = Locate(store, t, parts, id, deny, found)) return LONG(err);
  // New keys inherit the rules of the deepest existing one.
  if (DWORD err = Grant(samDesired, deny, granted)) return LONG(err);
  bool created = found < parts.size();
  if (created) {
    if (deny & KEY_CREATE_SUB_KEY) return ERROR_ACCESS_DENIED;
    if (DWORD err = CreateRest(store, parts, found, id)) return LONG(write.Fail(err));
  }
  if (DWORD err = write.Commit()) return LONG(err);
  *phkResult = NewHandle(t.store, id, granted);
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  return RegCreateKeyEx(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, MAXIMUM_ALLOWED, nullptr, phkResult,
                        nullptr);
}

LONG RegCloseKey(HKEY hKey) {
  if (!hKey) return ERROR_INVALID_HANDLE;
  if (IsPredefined(hKey)) return ERROR_SUCCESS;
  std::shared_ptr<KeyObj> obj;  // released outside the lock: it may close a store
  Globals& g = G();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    Slot* slot = OpenSlot(hKey);
    if (!slot) return ERROR_INVALID_HANDLE;
    obj = std::move(slot->obj);
    slot->serial = 0;
    g.freeSlots.push_back(uint32_t(slot - g.slots.data()));
  }
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
  if (hKey == HKEY_PERFORMANCE_DATA) return platform::QueryPerformanceValue(lpValueName, lpType, lpData, lpcbData);
  Target t;
  if (DWORD err = Resolve(hKey, t)) return LONG(err);
  if (DWORD err = Need(t, KEY_QUERY_VALUE)) return LONG(err);
  std::string fold = platform::ToUpper(lpValueName ? lpValueName : "");
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  Query q(store, kGetValue);
  q.Bind(1, t.id).Bind(2, fold);
  int rc = q.Step();
  if (rc == SQLITE_ROW) {
    if (lpType) *lpType = DWORD(q.Int(0));
    return CopyData(q.Blob(1), lpData, lpcbData);
  }
  if (rc != SQLITE_DONE) return LONG(ErrorFromSqlite(rc, false));
  if (DWORD err = KeyGone(store, t.id)) return LONG(err);
  return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
  Target t;
  if (DWORD err = Resolve(hKey, t)) return LONG(err);
  if (DWORD err = Need(t, KEY_SET_VALUE)) return LONG(err);
  std::string name = lpValueName ? lpValueName : "";
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  std::string fold = platform::ToUpper(name);
  std::string data = NormalizedData(dwType, lpData, cbData);
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  WriteScope write(store);
  if (DWORD err = write.status()) return LONG(err);
  if (DWORD err = Touch(store, t.id, NowFileTime())) return LONG(write.Fail(err));
  if (sqlite3_changes(store.db()) == 0) return ERROR_KEY_DELETED;
  {
    Query put(store, kPutValue);
    put.Bind(1, t.id).Bind(2, name).Bind(3, fold).Bind(4, int64_t(dwType)).BindBlob(5, data.data(), data.size());
    if (DWORD err = Change(put)) return LONG(write.Fail(err));
  }
  return LONG(write.Commit());
}

LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName) {
  Target t;
  if (DWORD err = Resolve(hKey, t)) return LONG(err);
  if (DWORD err = Need(t, KEY_SET_VALUE)) return LONG(err);
  std::string fold = platform::ToUpper(lpValueName ? lpValueName : "");
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  WriteScope write(store);
  if (DWORD err = write.status()) return LONG(err);
  {
    Query del(store, kDeleteValue);
    del.Bind(1, t.id).Bind(2, fold);
    if (DWORD err = Change(del)) return LONG(write.Fail(err));
  }
  if (sqlite3_changes(store.db()) == 0) {
    if (DWORD err = KeyGone(store, t.id)) return LONG(err);
    return ERROR_FILE_NOT_FOUND;
  }
  if (DWORD err = Touch(store, t.id, NowFileTime())) return LONG(write.Fail(err));
  return LONG(write.Commit());
}

LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  Target t;
  std::vector<std::string_view> parts;
  if (DWORD err = ResolvePath(hKey, lpSubKey, t, parts)) return LONG(err);
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  WriteScope write(store);
  if (DWORD err = write.status()) return LONG(err);
  int64_t id = 0;
  REGSAM deny = 0;
  size_t found = 0;
  if (DWORD err = Locate(store, t, parts, id, deny, found)) return LONG(err);
  if (found < parts.size()) return ERROR_FILE_NOT_FOUND;
  if (deny & DELETE) return ERROR_ACCESS_DENIED;
  KeyRow row;
  if (DWORD err = ReadKeyRow(store, id, row)) return LONG(err);
  if (row.parent == 0) return ERROR_ACCESS_DENIED;  // a root of the store
  {
    // Windows NT refuses a key that still has subkeys with "access denied".
    Query sub(store, kHasSubKey);
    sub.Bind(1, id);
    int rc = sub.Step();
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
    if (rc != SQLITE_DONE) return LONG(ErrorFromSqlite(rc, false));
  }
  for (Stmt s : {kDeleteKeyValues, kDeleteKeyRow}) {
    Query del(store, s);
    del.Bind(1, id);
    if (DWORD err = Change(del)) return LONG(write.Fail(err));
  }
  if (DWORD err = Touch(store, row.parent, NowFileTime())) return LONG(write.Fail(err));
  return LONG(write.Commit());
}

LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD, LPDWORD lpType,
                  LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  return WithEntry(hKey, dwIndex, KEY_QUERY_VALUE, &KeyObj::values, [&](const ValueEntry& v) {
    if (LONG err = CopyName(v.name, lpValueName, lpcchValueName)) return err;
    if (lpType) *lpType = v.type;
    return CopyData(v.data, lpData, lpcbData);
  });
}

LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                  LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
  return WithEntry(hKey, dwIndex, KEY_ENUMERATE_SUB_KEYS, &KeyObj::keys, [&](const SubKeyEntry& k) {
    if (LONG err = CopyName(k.name, lpName, lpcchName)) return err;
    NoClass(lpClass, lpcchClass);
    if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(k.written);
    return LONG(ERROR_SUCCESS);
  });
}

LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
  DWORD count = cchName;
  return RegEnumKeyEx(hKey, dwIndex, lpName, &count, nullptr, nullptr, nullptr, nullptr);
}

LONG RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                     LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                     PFILETIME lpftLastWriteTime) {
  Target t;
  if (DWORD err = Resolve(hKey, t)) return LONG(err);
  if (DWORD err = Need(t, KEY_QUERY_VALUE)) return LONG(err);
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  ReadScope read(store);
  KeyRow row;
  if (DWORD err = ReadKeyRow(store, t.id, row)) return LONG(err);
  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  {
    Query q(store, kSubKeyInfo);
    q.Bind(1, t.id);
    int rc = q.Step();
    if (rc != SQLITE_ROW) return LONG(ErrorFromSqlite(rc, false));
    subKeys = DWORD(q.Int(0));
    maxSubKey = DWORD(q.Int(1));
  }
  {
    Query q(store, kValueInfo);
    q.Bind(1, t.id);
    int rc = q.Step();
    if (rc != SQLITE_ROW) return LONG(ErrorFromSqlite(rc, false));
    values = DWORD(q.Int(0));
    maxValueName = DWORD(q.Int(1));
    maxValue = DWORD(q.Int(2));
  }
  NoClass(lpClass, lpcchClass);
  if (lpcSubKeys) *lpcSubKeys = subKeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSubKey;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
  if (lpcValues) *lpcValues = values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(row.written);
  return ERROR_SUCCESS;
}

LONG RegConnectRegistry(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if (hKey != HKEY_LOCAL_MACHINE && hKey != HKEY_USERS) return ERROR_INVALID_HANDLE;
  int64_t id = hKey == HKEY_LOCAL_MACHINE ? kMachineRootId : kUsersRootId;
  std::shared_ptr<Store> store;
  DWORD err = ERROR_SUCCESS;
  std::string_view machine = lpMachineName ? lpMachineName : "";
  if (platform::IsLocalComputer(machine)) {
    store = LocalStore(err);
  } else {
    std::filesystem::path root;
    if ((err = platform::ComputerRoot(machine, root))) return LONG(err);
    std::lock_guard<std::mutex> lock(G().mutex);
    store = StoreForRoot(root.lexically_normal().string(), err);
  }
  if (!store) return LONG(err);
  REGSAM deny = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(store->mutex());
    if ((err = EffectiveDeny(*store, id, deny))) return LONG(err);
  }
  // A computer whose root refuses all reading refuses the connection, as a Windows computer
  // does to a caller it does not let into its registry.
  if ((deny & (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS)) == (KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS))
    return ERROR_ACCESS_DENIED;
  *phkResult = NewHandle(store, id, kAllRights & ~deny);
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  Target t;
  if (DWORD err = Resolve(hKey, t)) return LONG(err);
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  if (store.txDepth > 0) return ERROR_SUCCESS;  // flushed when the transaction commits
  // The checkpoint syncs the log to disk before copying it into the database.
  int rc = sqlite3_wal_checkpoint_v2(store.db(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) return LONG(ErrorFromSqlite(rc, true));
  return ERROR_SUCCESS;
}

namespace platform {

DWORD RegDenyAccess(HKEY key, LPCSTR subKey, REGSAM denied) {
  Target t;
  std::vector<std::string_view> parts;
  if (DWORD err = ResolvePath(key, subKey, t, parts)) return err;
  Store& store = *t.store;
  std::lock_guard<std::recursive_mutex> lock(store.mutex());
  WriteScope write(store);
  if (DWORD err = write.status()) return err;
  int64_t id = t.id;
  REGSAM deny = 0;
  size_t found = 0;
  if (DWORD err = Walk(store, parts, id, deny, found)) return err;
  if (found < parts.size()) return ERROR_FILE_NOT_FOUND;
  Query q(store, kSetDeny);
  q.Bind(1, id).Bind(2, int64_t(MapAccess(denied) & kCheckedRights));
  if (DWORD err = Change(q)) return write.Fail(err);
  return write.Commit();
}

RegTransaction::RegTransaction(HKEY key) {
  Target t;
  if ((m_status = Resolve(key, t))) return;
  Store& store = *t.store;
  store.mutex().lock();
  if (store.txDepth == 0) {
    Query q(store, kBegin);
    int rc = q.Step();
    if (rc != SQLITE_DONE) {
      m_status = ErrorFromSqlite(rc, true);
      store.mutex().unlock();
      return;
    }
    store.txFailed = false;
  }
  ++store.txDepth;
  m_store = new std::shared_ptr<Store>(t.store);
  m_open = true;
}

RegTransaction::~RegTransaction() {
  Rollback();
  delete static_cast<std::shared_ptr<Store>*>(m_store);
}

DWORD RegTransaction::Commit() {
  if (!m_open) return m_status == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : m_status;
  Store& store = **static_cast<std::shared_ptr<Store>*>(m_store);
  m_open = false;
  DWORD result = ERROR_SUCCESS;
  if (--store.txDepth == 0) {
    int rc = SQLITE_DONE;
    if (!store.txFailed) {
      Query q(store, kCommit);
      rc = q.Step();
    }
    if (store.txFailed || rc != SQLITE_DONE) {
      if (!sqlite3_get_autocommit(store.db())) {
        Query q(store, kRollback);
        q.Step();
      }
      store.NoteRollback();
      result = store.txFailed ? ERROR_CANTWRITE : ErrorFromSqlite(rc, true);
    }
  } else if (store.txFailed) {
    result = ERROR_CANTWRITE;
  }
  store.mutex().unlock();
  return m_status = result;
}

void RegTransaction::Rollback() {
  if (!m_open) return;
  Store& store = **static_cast<std::shared_ptr<Store>*>(m_store);
  m_open = false;
  if (--store.txDepth == 0) {
    if (!sqlite3_get_autocommit(store.db())) {
      Query q(store, kRollback);
      q.Step();
    }
    store.NoteRollback();
  } else {
    store.txFailed = true;  // an inner rollback undoes the whole transaction
  }
  store.mutex().unlock();
}

}  // namespace platform
