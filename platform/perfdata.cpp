/*
 * Answers HKEY_PERFORMANCE_DATA queries and keeps the perflib and processor registry keys in line
 * with a performance-data provider. A process-wide Installed record, reached through I() and
 * guarded by its mutex, holds the installed provider and a serial bumped by each installation. It
 * also holds the lazily created /proc provider, the last short answer kept for ERROR_MORE_DATA
 * retries, and the tag of the last key sync. QueryPerformanceValue picks a provider, parses the
 * value name, collects or reuses a block and copies it out through Copy. SyncPerformanceKeys runs
 * SyncKeys once per root and serial.
 */
#include "platform/perfdata.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/internal/perfdata_block_writer.h"
#include "platform/perfdata_fixture.h"
#include "platform/perfdata_proc.h"
#include "platform/processor_keys.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace platform {

namespace {

struct Installed {
  std::mutex mutex;
  // Not owned: Borrowed wraps it on each use.
  PerfDataProvider* override = nullptr;
  uint64_t serial = 1;  // changes with every installation, so the keys are synced again
  // Created on first need, then shared by every caller for the life of the process.
  std::shared_ptr<PerfDataProvider> proc;
  // The last answer, for the retry that follows ERROR_MORE_DATA.
  std::string lastQuery;
  std::string lastBlock;
  // True when the last answer was too small or only asked for the size. Only then do lastQuery and
  // lastBlock hold anything.
  bool lastShort = false;
  // The "root|serial" tag of the last completed sync.
  std::string syncedFor;
};

Installed& I() {
  static Installed* i = new Installed;  // used by registry calls of static destructors
  return *i;
}

// A provider installed by SetPerfDataProvider, without ownership.
class Borrowed : public PerfDataProvider {
 public:
  // Lets an installed raw pointer be handed out as a shared_ptr like the owned providers.
  // Destroying the wrapper leaves the provider alone.
  explicit Borrowed(PerfDataProvider* p) : m_p(p) {}
  std::vector<std::pair<DWORD, std::string>> Titles() override { return m_p->Titles(); }
  DWORD ProcessorCount() override { return m_p->ProcessorCount(); }
  DWORD Collect(const std::vector<DWORD>& indexes, bool all, std::string& block) override {
    return m_p->Collect(indexes, all, block);
  }

 private:
  PerfDataProvider* m_p;
};

// An empty query or "Global" means every object. "Costly" succeeds with no indexes and all false.
// Otherwise the query is space-separated decimal words, for example "230 232" gives {230, 232}.
// Words are capped at 9 digits, so n cannot overflow a DWORD. Any other word fails the parse.
bool ParseQuery(std::string_view q, std::vector<DWORD>& indexes, bool& all) {
  std::string_view t = TrimBlanks(q);
  all = t.empty() || EqualsNoCase(t, "Global");
  if (all) return true;
  if (EqualsNoCase(t, "Costly")) return true;  // nothing here is costly to collect
  while (!t.empty()) {
    size_t end = t.find(' ');
    std::string_view word = t.substr(0, end);
    if (word.empty() || word.size() > 9) return false;
    DWORD n = 0;
    for (char c : word) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + DWORD(c - '0');
    }
    indexes.push_back(n);
    if (end == std::string_view::npos) break;
    t = TrimBlanks(t.substr(end));
  }
  return true;
}

// Follows the RegQueryValueEx size contract. With no size, a buffer is an error but a type-only
// query succeeds. With no buffer, the size is reported with success. A buffer that is too small
// gets the size and ERROR_MORE_DATA; for example, 100 bytes of data against *size 64 sets *size to
// 100.
LONG Copy(std::string_view data, DWORD valueType, LPDWORD type, LPBYTE out, LPDWORD size) {
  if (type) *type = valueType;
  if (!size) return out ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  if (!out || *size < data.size()) {
    bool sizing = !out;
    *size = DWORD(data.size());
    return sizing ? ERROR_SUCCESS : ERROR_MORE_DATA;
  }
  std::memcpy(out, data.data(), data.size());
  *size = DWORD(data.size());
  return ERROR_SUCCESS;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

constexpr const char* kPerflibKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Perflib";
constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor";

// Set while SyncKeys runs, so any call back into SyncPerformanceKeys on this thread returns at
// once instead of syncing again.
thread_local bool t_syncing = false;

// Reads first and writes only when the value is missing, has another type, or differs.
void WriteDwordIfChanged(HKEY key, const char* name, DWORD value) {
  DWORD old = 0, type = 0, size = sizeof old;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && old == value)
    return;
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Last Counter becomes the highest title index and Last Help that value plus one; for example,
// titles up to 804 give 804 and 805, and no titles give 0 and 1. Processor subkeys whose names are
// not decimal or are at least the count are deleted, then subkeys 0 to count-1 are created.
void SyncKeys(PerfDataProvider& p) {
  DWORD last = 0;
  for (const auto& t : p.Titles()) last = std::max(last, t.first);
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPerflibKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    WriteDwordIfChanged(key, "Last Counter", last);
    WriteDwordIfChanged(key, "Last Help", last + 1);
    RegCloseKey(key);
  }
  DWORD count = p.ProcessorCount();
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProcessorKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  std::vector<std::string> extra;
  char name[256];
  for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
    char* end = nullptr;
    unsigned long n = std::strtoul(name, &end, 10);
    if (*end || end == name || n >= count) extra.push_back(name);
  }
  // Deletion waits until enumeration ends, so removing keys cannot shift the indexes RegEnumKey
  // walks.
  for (const auto& e : extra) RegDeleteKey(key, e.c_str());
  for (DWORD i = 0; i < count; ++i) {
    HKEY sub = nullptr;
    DWORD disposition = 0;
    // Keys that already exist keep their values; only a newly created key is filled.
    if (RegCreateKeyEx(key, std::to_string(i).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition) ==
        ERROR_SUCCESS) {
      // A new processor key gets the values Windows keeps there.
      if (disposition == REG_CREATED_NEW_KEY) WriteProcessorValues(sub, i);
      RegCloseKey(sub);
    }
  }
  RegCloseKey(key);
}

}  // namespace

// The writer is driven in a fixed order: Begin, then BeginObject to EndObject for each object in
// input order, then Finish with the times. An object without instances gets one counter block, and
// any other object gets one block per instance.
std::string BuildPerfDataBlock(const std::vector<PerfObjectData>& objects, const PerfBlockTimes& times) {
  std::string buf;
  internal::PerfBlockWriter w;
  w.Begin(buf, times.systemName);
  for (const PerfObjectData& obj : objects) {
    w.BeginObject(obj.titleIndex, obj.perfTime, obj.perfFreq, obj.counters);
    if (obj.noInstances) {
      w.SetNoInstanceValues(obj.values);
    } else {
      for (const PerfInstanceData& inst : obj.instances)
        w.AddInstance(inst.name, inst.uniqueId, inst.parentObject, inst.parentInstance, inst.values);
    }
    w.EndObject();
  }
  w.Finish(times);
  return buf;
}

void SetPerfDataProvider(PerfDataProvider* provider) {
  Installed& i = I();
  std::lock_guard<std::mutex> lock(i.mutex);
  i.override = provider;
  // The new serial makes the next SyncPerformanceKeys run again. Clearing the saved answer keeps a
  // retry from receiving the previous provider's block.
  ++i.serial;
  i.lastQuery.clear();
  i.lastBlock.clear();
  i.lastShort = false;
}

// Precedence is the installed provider, then a fixture saved in the local root, then /proc. The
// lock is dropped while the saved fixture is loaded, and that lookup repeats on every call.
std::shared_ptr<PerfDataProvider> CurrentPerfDataProvider() {
  Installed& i = I();
  {
    std::lock_guard<std::mutex> lock(i.mutex);
    if (i.override) return std::make_shared<Borrowed>(i.override);
  }
  if (auto saved = LoadSavedPerfProvider(LocalRoot())) return saved;
  std::lock_guard<std::mutex> lock(i.mutex);
  if (!i.proc) i.proc = std::make_shared<ProcPerfProvider>();
  return i.proc;
}

LONG QueryPerformanceValue(LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD size) {
  // A buffer without a size is refused before any provider is chosen.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::string_view query = name ? name : "";
  auto provider = CurrentPerfDataProvider();
  if (EqualsNoCase(query, "Counter 009") || EqualsNoCase(query, "Counter")) {
    return Copy(PerfTitlesToMultiSz(provider->Titles()), REG_MULTI_SZ, type, data, size);
  }
  if (EqualsNoCase(query, "Help 009") || EqualsNoCase(query, "Help")) {
    // Help text is served as an empty multi-string of two NULs.
    return Copy(std::string(2, '\0'), REG_MULTI_SZ, type, data, size);
  }
  std::vector<DWORD> indexes;
  bool all = false;
  if (!ParseQuery(query, indexes, all)) return ERROR_FILE_NOT_FOUND;

  Installed& i = I();
  // Each thread collects into a block it keeps, so a sampling loop allocates nothing once
  // the block has grown to its size.
  thread_local std::string t_block;
  std::string& block = t_block;
  block.clear();
  {
    std::lock_guard<std::mutex> lock(i.mutex);
    // A retry of the same query string after a short answer reuses the saved block, so the caller
    // gets exactly the bytes whose size it was given.
    if (i.lastShort && i.lastQuery == query) block = i.lastBlock;
  }
  if (block.empty()) {
    // A nonzero provider error is returned as the registry result.
    if (DWORD err = provider->Collect(indexes, all, block)) return LONG(err);
  }
  LONG rc = Copy(block, REG_BINARY, type, data, size);
  std::lock_guard<std::mutex> lock(i.mutex);
  // A size-only call (data null) or a too-small buffer saves the block. For example, a null-buffer
  // call reports N and saves the block, the retry with N bytes copies it and succeeds, and the
  // saved block is cleared.
  i.lastShort = rc == ERROR_MORE_DATA || !data;
  i.lastQuery = i.lastShort ? std::string(query) : std::string();
  i.lastBlock = i.lastShort ? block : std::string();
  return rc;
}

void SyncPerformanceKeys(LPCSTR subKey) {
  // A null subKey, or a call made during this thread's own sync, does nothing.
  if (t_syncing || !subKey) return;
  std::string_view sub(subKey);
  if (!StartsWithNoCase(sub, kPerflibKey) && !StartsWithNoCase(sub, kProcessorKey)) return;
  Installed& i = I();
  std::string tag;
  {
    std::lock_guard<std::mutex> lock(i.mutex);
    // The tag changes when the local root changes or a provider is installed, for example from
    // "<root>|1" to "<root>|2", and either change forces a new sync.
    tag = LocalRoot().string() + "|" + std::to_string(i.serial);
    if (i.syncedFor == tag) return;
  }
  t_syncing = true;
  auto provider = CurrentPerfDataProvider();
  SyncKeys(*provider);
  t_syncing = false;
  std::lock_guard<std::mutex> lock(i.mutex);
  i.syncedFor = tag;
}

// Each pair is written as "index\0name\0", followed by one closing NUL; for example,
// {(2,"System")} gives "2\0System\0\0". An empty table still ends in two NULs.
std::string PerfTitlesToMultiSz(const std::vector<std::pair<DWORD, std::string>>& titles) {
  std::string out;
  for (const auto& [index, name] : titles) {
    out += std::to_string(index);
    out.push_back('\0');
    out += name;
    out.push_back('\0');
  }
  out.push_back('\0');
  if (titles.empty()) out.push_back('\0');
  return out;
}

std::vector<std::pair<DWORD, std::string>> PerfTitlesFromMultiSz(std::string_view text) {
  std::vector<std::pair<DWORD, std::string>> out;
  std::vector<std::string_view> words;
  while (!text.empty()) {
    size_t nul = text.find('\0');
    std::string_view w = text.substr(0, nul);
    // The first empty word (a double NUL) ends the list.
    if (w.empty()) break;
    words.push_back(w);
    if (nul == std::string_view::npos) break;
    text.remove_prefix(nul + 1);
  }
  // A trailing word without a partner is dropped. An index longer than 9 characters or with a
  // non-digit skips its pair.
  for (size_t k = 0; k + 1 < words.size(); k += 2) {
    std::string_view idx = words[k];
    if (idx.size() > 9) continue;
    DWORD n = 0;
    bool ok = true;
    for (char c : idx) {
      if (c < '0' || c > '9') ok = false;
      else n = n * 10 + DWORD(c - '0');
    }
    if (ok) out.emplace_back(n, std::string(words[k + 1]));
  }
  return out;
}

}  // namespace platform
