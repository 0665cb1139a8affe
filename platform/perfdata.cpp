#include "platform/perfdata.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/perfdata_fixture.h"
#include "platform/perfdata_proc.h"
#include "platform/processor_keys.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace platform {

namespace {

size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 6 && i + 1 < s.size()) {
      cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      len = 2;
    } else if ((c >> 4) == 14 && i + 2 < s.size()) {
      cp = ((c & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      len = 3;
    } else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(cp > 0xFFFF ? u'\xFFFD' : char16_t(cp));
    }
  }
  return out;
}

// Every field of the layout is little-endian, as is this machine; memcpy keeps alignment safe.
template <typename T>
void Put(std::string& buf, size_t offset, const T& value) {
  std::memcpy(buf.data() + offset, &value, sizeof value);
}

void PutCounterValues(std::string& buf, size_t at, const std::vector<PerfCounterSpec>& counters,
                      const std::vector<DWORD>& offsets, const std::vector<uint64_t>& values, DWORD length) {
  Put(buf, at, PERF_COUNTER_BLOCK{length});
  for (size_t c = 0; c < counters.size(); ++c) {
    uint64_t v = c < values.size() ? values[c] : 0;
    if (counters[c].size == 8) Put(buf, at + offsets[c], v);
    else Put(buf, at + offsets[c], uint32_t(v));
  }
}

struct Installed {
  std::mutex mutex;
  PerfDataProvider* override = nullptr;
  uint64_t serial = 1;  // changes with every installation, so the keys are synced again
  std::shared_ptr<PerfDataProvider> proc;
  // The last answer, for the retry that follows ERROR_MORE_DATA.
  std::string lastQuery;
  std::string lastBlock;
  bool lastShort = false;
  std::string syncedFor;
};

Installed& I() {
  static Installed* i = new Installed;  // used by registry calls of static destructors
  return *i;
}

// A provider installed by SetPerfDataProvider, without ownership.
class Borrowed : public PerfDataProvider {
 public:
  explicit Borrowed(PerfDataProvider* p) : m_p(p) {}
  std::vector<std::pair<DWORD, std::string>> Titles() override { return m_p->Titles(); }
  DWORD ProcessorCount() override { return m_p->ProcessorCount(); }
  DWORD Collect(const std::vector<DWORD>& indexes, bool all, std::string& block) override {
    return m_p->Collect(indexes, all, block);
  }

 private:
  PerfDataProvider* m_p;
};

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

thread_local bool t_syncing = false;

void WriteDwordIfChanged(HKEY key, const char* name, DWORD value) {
  DWORD old = 0, type = 0, size = sizeof old;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&old), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && old == value)
    return;
  RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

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
  for (const auto& e : extra) RegDeleteKey(key, e.c_str());
  for (DWORD i = 0; i < count; ++i) {
    HKEY sub = nullptr;
    DWORD disposition = 0;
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

std::string BuildPerfDataBlock(const std::vector<PerfObjectData>& objects, const PerfBlockTimes& times) {
  std::u16string sysName = Utf8ToUtf16(times.systemName);
  size_t nameBytes = (sysName.size() + 1) * 2;
  size_t header = Align8(sizeof(PERF_DATA_BLOCK) + nameBytes);
  std::string buf(header, '\0');

  for (const PerfObjectData& obj : objects) {
    // Counter values sit after the block's length, each aligned to its size.
    std::vector<DWORD> offsets;
    size_t at = sizeof(PERF_COUNTER_BLOCK);
    for (const auto& c : obj.counters) {
      DWORD size = c.size == 8 ? 8 : 4;
      at = (at + size - 1) / size * size;
      offsets.push_back(DWORD(at));
      at += size;
    }
    DWORD blockLen = DWORD(Align8(at));
    size_t start = buf.size();
    size_t definition = sizeof(PERF_OBJECT_TYPE) + obj.counters.size() * sizeof(PERF_COUNTER_DEFINITION);
    buf.resize(start + definition);
    for (size_t c = 0; c < obj.counters.size(); ++c) {
      PERF_COUNTER_DEFINITION d{};
      d.ByteLength = sizeof d;
      d.CounterNameTitleIndex = obj.counters[c].titleIndex;
      d.CounterHelpTitleIndex = obj.counters[c].titleIndex + 1;
      d.DetailLevel = PERF_DETAIL_NOVICE;
      d.CounterType = obj.counters[c].type;
      d.CounterSize = obj.counters[c].size == 8 ? 8 : 4;
      d.CounterOffset = offsets[c];
      Put(buf, start + sizeof(PERF_OBJECT_TYPE) + c * sizeof d, d);
    }
    if (obj.noInstances) {
      size_t cb = buf.size();
      buf.resize(cb + blockLen);
      PutCounterValues(buf, cb, obj.counters, offsets, obj.values, blockLen);
    } else {
      for (const PerfInstanceData& inst : obj.instances) {
        std::u16string name = Utf8ToUtf16(inst.name);
        DWORD nameLen = DWORD((name.size() + 1) * 2);
        DWORD instLen = DWORD(Align8(sizeof(PERF_INSTANCE_DEFINITION) + nameLen));
        size_t ib = buf.size();
        buf.resize(ib + instLen + blockLen);
        PERF_INSTANCE_DEFINITION d{instLen, inst.parentObject, inst.parentInstance, inst.uniqueId,
                                   DWORD(sizeof(PERF_INSTANCE_DEFINITION)), nameLen};
        Put(buf, ib, d);
        std::memcpy(buf.data() + ib + sizeof d, name.data(), name.size() * 2);
        PutCounterValues(buf, ib + instLen, obj.counters, offsets, inst.values, blockLen);
      }
    }
    PERF_OBJECT_TYPE o{};
    o.TotalByteLength = DWORD(buf.size() - start);
    o.DefinitionLength = DWORD(definition);
    o.HeaderLength = sizeof o;
    o.ObjectNameTitleIndex = obj.titleIndex;
    o.ObjectHelpTitleIndex = obj.titleIndex + 1;
    o.DetailLevel = PERF_DETAIL_NOVICE;
    o.NumCounters = DWORD(obj.counters.size());
    o.DefaultCounter = 0;
    o.NumInstances = obj.noInstances ? PERF_NO_INSTANCES : LONG(obj.instances.size());
    o.PerfTime = obj.perfTime;
    o.PerfFreq = obj.perfFreq;
    Put(buf, start, o);
  }

  PERF_DATA_BLOCK b{};
  b.Signature[0] = u'P';
  b.Signature[1] = u'E';
  b.Signature[2] = u'R';
  b.Signature[3] = u'F';
  b.LittleEndian = 1;
  b.Version = 1;
  b.Revision = 1;
  b.TotalByteLength = DWORD(buf.size());
  b.HeaderLength = DWORD(header);
  b.NumObjectTypes = DWORD(objects.size());
  b.DefaultObject = objects.empty() ? 0 : LONG(objects.front().titleIndex);
  std::time_t secs = std::time_t((times.perfTime100nSec - 116444736000000000LL) / 10000000);
  std::tm tm{};
  if (times.perfTime100nSec > 0 && gmtime_r(&secs, &tm)) {
    b.SystemTime = {WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), WORD(tm.tm_wday), WORD(tm.tm_mday),
                    WORD(tm.tm_hour), WORD(tm.tm_min), WORD(tm.tm_sec), 0};
  }
  b.PerfTime = times.perfTime;
  b.PerfFreq = times.perfFreq;
  b.PerfTime100nSec = times.perfTime100nSec;
  b.SystemNameLength = DWORD(nameBytes);
  b.SystemNameOffset = sizeof b;
  Put(buf, 0, b);
  std::memcpy(buf.data() + sizeof b, sysName.data(), sysName.size() * 2);
  return buf;
}

void SetPerfDataProvider(PerfDataProvider* provider) {
  Installed& i = I();
  std::lock_guard<std::mutex> lock(i.mutex);
  i.override = provider;
  ++i.serial;
  i.lastQuery.clear();
  i.lastBlock.clear();
  i.lastShort = false;
}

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
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::string_view query = name ? name : "";
  auto provider = CurrentPerfDataProvider();
  if (EqualsNoCase(query, "Counter 009") || EqualsNoCase(query, "Counter")) {
    return Copy(PerfTitlesToMultiSz(provider->Titles()), REG_MULTI_SZ, type, data, size);
  }
  if (EqualsNoCase(query, "Help 009") || EqualsNoCase(query, "Help")) {
    return Copy(std::string(2, '\0'), REG_MULTI_SZ, type, data, size);
  }
  std::vector<DWORD> indexes;
  bool all = false;
  if (!ParseQuery(query, indexes, all)) return ERROR_FILE_NOT_FOUND;

  Installed& i = I();
  std::string block;
  {
    std::lock_guard<std::mutex> lock(i.mutex);
    if (i.lastShort && i.lastQuery == query) block = i.lastBlock;
  }
  if (block.empty()) {
    if (DWORD err = provider->Collect(indexes, all, block)) return LONG(err);
  }
  LONG rc = Copy(block, REG_BINARY, type, data, size);
  std::lock_guard<std::mutex> lock(i.mutex);
  i.lastShort = rc == ERROR_MORE_DATA || !data;
  i.lastQuery = i.lastShort ? std::string(query) : std::string();
  i.lastBlock = i.lastShort ? std::move(block) : std::string();
  return rc;
}

void SyncPerformanceKeys(LPCSTR subKey) {
  if (t_syncing || !subKey) return;
  std::string_view sub(subKey);
  if (!StartsWithNoCase(sub, kPerflibKey) && !StartsWithNoCase(sub, kProcessorKey)) return;
  Installed& i = I();
  std::string tag;
  {
    std::lock_guard<std::mutex> lock(i.mutex);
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
    if (w.empty()) break;
    words.push_back(w);
    if (nul == std::string_view::npos) break;
    text.remove_prefix(nul + 1);
  }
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
