/*
 * Keeps the export-progress file, which is a header followed by fixed-size records, each keyed by
 * type and name and carrying up to 24 data bytes. The constructor takes the path from
 * VXAGF_HIST_DIR and loads the records into an in-memory list. It then reconciles type 1 and type
 * 2 records so each key has both, with the newer start time, and writes the file if anything
 * changed. Lookups, inserts and replacements run under m_lock, and lockHeld tells nested calls the
 * caller already holds it; saveConfiguration rewrites the whole file from the list.
 * initConfigurationMgr builds the one shared instance once, and termConfigurationMgr deletes it
 * and resets the gate.
 */
#include "warehouse/foundation/ywpxcnfg.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/file.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpxcnfg");

// The single manager built by initConfigurationMgr; it is null before that and after
// termConfigurationMgr.
VXExporterConfiguration* TheConfigurationMgr = nullptr;
// Makes CreateOnce run once per init cycle, and termConfigurationMgr resets it.
static BSS1_OnceGate s_gate = BSS1_ONCE_INIT;
// Holds the first creation's result, which every initConfigurationMgr call returns until the next
// reset.
static int s_status = 0;

// memcpy lets fields sit at any byte offset, and values use host byte order.
static uint32_t Get32(const unsigned char* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
static void Put32(unsigned char* p, uint32_t v) { memcpy(p, &v, 4); }

// The record layout used throughout is: length at 0, type at 12, a 68-byte key at 16, data length
// at 84, and up to 24 data bytes at 88.
int VXExporterConfiguration::Record::type() const { return static_cast<int>(Get32(bytes + 12)); }

VXExporterConfiguration::VXExporterConfiguration() {
  RAS1_ENTRY("VXExporterConfiguration::VXExporterConfiguration");
  const char* dir = BSS1_GetEnv("VXAGF_HIST_DIR", nullptr);
  // An unset or empty VXAGF_HIST_DIR leaves a bare relative name. Otherwise VXNativePath later
  // turns the backslash join into a native path.
  m_path = dir && *dir ? std::string(dir) + "\\ywpexp.cfg" : std::string("ywpexp.cfg");
  RAS1_LINE(RAS1_DETAIL, "Using configuration file:\"%s\".", m_path.c_str());
  // Reconciling runs only after a clean load, and a nonzero result from yrs::Protect makes the
  // status VXX_InternalError.
  unsigned raised = yrs::Protect([&] {
    m_loadStatus = loadConfiguration();
    if (m_loadStatus == 0) m_loadStatus = reconcileConfiguration();
  });
  if (raised) m_loadStatus = VXX_InternalError;
}

VXExporterConfiguration::~VXExporterConfiguration() {}

int VXExporterConfiguration::loadConfiguration() {
  RAS1_ENTRY("VXExporterConfiguration::loadConfiguration");
  std::string data;
  // A file that can't be read is treated as no progress yet, giving status 0 and no records.
  if (platform::ReadFileBytes(VXNativePath(m_path), data) != 0) return 0;  // no file: nothing exported yet
  if (data.size() < VXCFG_HEADER_SIZE) {
    RAS1_ALWAYS("Export progress file %s has a short header", m_path.c_str());
    return VXX_ConfigIOError;
  }
  memcpy(m_header, data.data(), VXCFG_HEADER_SIZE);
  size_t pos = VXCFG_HEADER_SIZE;
  while (pos < data.size()) {
    // Fewer than 4 remaining bytes can't hold a length field.
    if (data.size() - pos < 4) return VXX_ConfigIOError;
    uint32_t length = Get32(reinterpret_cast<const unsigned char*>(data.data() + pos));
    RAS1_LINE(RAS1_STATE, "Found record length of %u for read.", length);
    // A record must hold every field at its offset and lie inside the file.
    if (length < VXCFG_RECORD_SIZE || length > data.size() - pos) {
      RAS1_ALWAYS("Export progress file %s: record at offset %zu has a bad length %u", m_path.c_str(), pos, length);
      return VXX_ConfigIOError;
    }
    const unsigned char* r = reinterpret_cast<const unsigned char*>(data.data() + pos);
    // Advancing by the stored length skips any bytes past the fields that are read.
    pos += length;
    int type = static_cast<int>(Get32(r + 12));
    const char* key = reinterpret_cast<const char*>(r + 16);
    uint32_t subLength = Get32(r + 84);
    // A key without a NUL in its 68 bytes, or data over 24 bytes, drops only this record, and
    // loading goes on.
    if (memchr(key, '\0', 68) == nullptr || subLength > 24) {
      RAS1_ALWAYS("Export progress record of type %d dropped: key or sub-record out of bounds", type);
      continue;
    }
    // A later record with the same type and key is ignored, so the first one in the file wins.
    int rc = saveConfigRecord(type, key, r + 88, static_cast<int>(subLength));
    if (rc) return rc;
  }
  return 0;
}

// A linear search on type and exact key; callers must hold m_lock.
std::list<VXExporterConfiguration::Record>::iterator VXExporterConfiguration::find(int type, const char* key) {
  return std::find_if(m_records.begin(), m_records.end(),
                      [&](const Record& r) { return r.type() == type && !strcmp(r.key(), key); });
}

// Invalid input is traced and ignored with result 0, and so is a type and key that already exists.
// Because an existing record is never overwritten here, changes go through replaceConfigRecord.
// lockHeld true means the caller already holds m_lock.
int VXExporterConfiguration::saveConfigRecord(int type, const char* key, const void* data, int length, bool lockHeld) {
  RAS1_ENTRY("VXExporterConfiguration::saveConfigRecord");
  if (!key || !*key) {
    RAS1_ALWAYS("Input key is invalid, ignoring save request, type %d", type);
    return 0;
  }
  if (!data || length <= 0) {
    RAS1_ALWAYS("Input data is invalid, ignoring save request, key %s, type %d", key, type);
    return 0;
  }
  if (strlen(key) > 67 || length > 24) {
    RAS1_ALWAYS("Key %s or data length %d too long, ignoring save request, type %d", key, length, type);
    return 0;
  }
  if (!lockHeld) VXMutexLock(&m_lock);
  int rc = 0;
  if (find(type, key) != m_records.end()) {
    RAS1_LINE(RAS1_DETAIL, "Duplicate key %s, type %d found, ignoring save request", key, type);
  } else {
    // The record is zero-filled, so a key of up to 67 characters stays terminated and unused data
    // bytes are 0.
    Record r{};
    // Every stored record gets the fixed size, whatever length it was read with.
    Put32(r.bytes, VXCFG_RECORD_SIZE);
    Put32(r.bytes + 12, static_cast<uint32_t>(type));
    memcpy(r.bytes + 16, key, strlen(key));
    Put32(r.bytes + 84, static_cast<uint32_t>(length));
    memcpy(r.bytes + 88, data, length);
    m_records.push_back(r);
    if (RAS1__flags & RAS1_STATE) printConfigRecord(r.bytes);
  }
  if (!lockHeld) VXMutexUnlock(&m_lock);
  return rc;
}

int VXExporterConfiguration::insertConfigRecord(int type, const char* key, const void* data, int length, bool lockHeld) {
  return saveConfigRecord(type, key, data, length, lockHeld);
}

const void* VXExporterConfiguration::locateConfigRecord(int type, const char* key, int* status) {
  RAS1_ENTRY("VXExporterConfiguration::locateConfigRecord");
  // After a failed load, every lookup fails with that load status.
  if (m_loadStatus) {
    RAS1_ALWAYS("Error %d in VXExporterConfiguration object, unable to warehouse.", m_loadStatus);
    if (status) *status = m_loadStatus;
    return nullptr;
  }
  if (status) *status = 0;
  if (!key) return nullptr;
  VXMutexLock(&m_lock);
  auto it = find(type, key);
  // The pointer refers into the list element's data. std::list keeps it valid until that record is
  // erased or the manager deleted, even though the lock is released first.
  const void* out = it == m_records.end() ? nullptr : it->bytes + 88;
  VXMutexUnlock(&m_lock);
  return out;
}

// Removes any record with this type and key, then saves the new one with the lock held. A missing
// record is added only with addIfMissing, otherwise the result is VXX_ConfigRecordNotFound. With
// saveNow the file is written afterwards.
int VXExporterConfiguration::replaceConfigRecord(int type, const char* key, const void* data, int length,
                                                 bool addIfMissing, bool saveNow, bool lockHeld) {
  if (!lockHeld) VXMutexLock(&m_lock);
  bool removed = false;
  if (key) {
    auto it = find(type, key);
    if (it != m_records.end()) {
      m_records.erase(it);
      removed = true;
    }
  }
  int rc = 0;
  if (removed || addIfMissing) {
    rc = saveConfigRecord(type, key, data, length, true);
    if (rc == 0 && saveNow) rc = saveConfiguration(true);
  } else {
    rc = VXX_ConfigRecordNotFound;
  }
  if (!lockHeld) VXMutexUnlock(&m_lock);
  return rc;
}

int VXExporterConfiguration::saveConfiguration(bool lockHeld) {
  RAS1_ENTRY("VXExporterConfiguration::saveConfiguration");
  if (!lockHeld) VXMutexLock(&m_lock);
  // The header bytes are zero except for 101 at offset 4 and the record count at offset 8.
  std::string out(VXCFG_HEADER_SIZE, '\0');
  Put32(reinterpret_cast<unsigned char*>(out.data()) + 4, 101);
  Put32(reinterpret_cast<unsigned char*>(out.data()) + 8, static_cast<uint32_t>(m_records.size()));
  for (const Record& r : m_records) {
    RAS1_LINE(RAS1_STATE, "Using record length of %d for %s", VXCFG_RECORD_SIZE, r.key());
    out.append(reinterpret_cast<const char*>(r.bytes), VXCFG_RECORD_SIZE);
  }
  // Written aside and renamed over the old file: a failed save keeps the previous progress.
  DWORD rc = platform::RewriteFileBytes(VXNativePath(m_path), out);
  // The lock is released before the write result is checked.
  if (!lockHeld) VXMutexUnlock(&m_lock);
  if (rc) {
    RAS1_ALWAYS("Unable to write Configuration File %s, error %u", m_path.c_str(), static_cast<unsigned>(rc));
    return VXX_ConfigIOError;
  }
  return 0;
}

// Makes each key present as both type 1 and type 2, both carrying the newer of its two start
// times. Type 2 data keep their time 4 bytes in, after a number.
int VXExporterConfiguration::reconcileConfiguration() {
  RAS1_ENTRY("VXExporterConfiguration::reconcileConfiguration");
  if (m_records.empty()) {
    RAS1_LINE(RAS1_DETAIL, "No config records to process");
    return 0;
  }
  VXMutexLock(&m_lock);
  // Key order, bytewise; each side's time as it stands before any change.
  std::map<std::string, std::string> type1, type2;
  for (const Record& r : m_records) {
    std::string time(reinterpret_cast<const char*>(r.bytes + 88 + (r.type() == 2 ? 4 : 0)), 16);
    if (r.type() == 1) type1[r.key()] = time;
    else if (r.type() == 2) type2[r.key()] = time;
    else RAS1_LINE(RAS1_DETAIL, "Unknown config record type %d", r.type());
  }
  int rc = 0;
  auto i1 = type1.begin();
  auto i2 = type2.begin();
  // A merge walk over both maps in key order, which stops after the first failing save.
  while (rc == 0 && (i1 != type1.end() || i2 != type2.end())) {
    // A key found only in type 1 gets a type 2 record with that time and its other bytes zeroed.
    if (i2 == type2.end() || (i1 != type1.end() && i1->first < i2->first)) {
      HistoryConfig2 d{};
      memcpy(d.startTime, i1->second.data(), 16);
      RAS1_LINE(RAS1_DETAIL, "Creating new HISTORYCONFIG2 record for %s, timestamp %s", i1->first.c_str(), i1->second.c_str());
      rc = saveConfigRecord(2, i1->first.c_str(), &d, 24, true);
      m_changed = true;
      ++i1;
    } else if (i1 == type1.end() || i2->first < i1->first) {
      HistoryConfig1 d{};
      memcpy(d.startTime, i2->second.data(), 16);
      RAS1_LINE(RAS1_DETAIL, "Creating new HISTORYCONFIG1 record for %s, timestamp %s", i2->first.c_str(), i2->second.c_str());
      rc = saveConfigRecord(1, i2->first.c_str(), &d, 17, true);
      m_changed = true;
      ++i2;
    } else {
      // Times compare bytewise. For example, type 1 at 1231114100000000 against type 2 at
      // 1231114090000000 gives c > 0, so the type 2 record is replaced with the type 1 time. Equal
      // times change nothing.
      int c = memcmp(i1->second.data(), i2->second.data(), 16);
      if (c > 0) {
        HistoryConfig2 d{};
        memcpy(d.startTime, i1->second.data(), 16);
        RAS1_LINE(RAS1_DETAIL, "Replacing older HISTORYCONFIG2 record with newer HISTORYCONFIG1 for %s, timestamp %s",
                  i1->first.c_str(), i1->second.c_str());
        rc = replaceConfigRecord(2, i1->first.c_str(), &d, 24, true, false, true);
        m_changed = true;
      } else if (c < 0) {
        HistoryConfig1 d{};
        memcpy(d.startTime, i2->second.data(), 16);
        RAS1_LINE(RAS1_DETAIL, "Replacing older HISTORYCONFIG1 record with newer HISTORYCONFIG2 for %s, timestamp %s",
                  i2->first.c_str(), i2->second.c_str());
        rc = replaceConfigRecord(1, i2->first.c_str(), &d, 17, true, false, true);
        m_changed = true;
      }
      ++i1;
      ++i2;
    }
  }
  // Any failure is reported as VXX_InternalError, while a failed save is only traced.
  if (rc) rc = VXX_InternalError;
  if (m_changed) {
    int s = saveConfiguration(true);
    if (s) RAS1_ALWAYS("saveConfiguration returned error %d, config file may not be correct.", s);
    m_changed = false;
  }
  VXMutexUnlock(&m_lock);
  return rc;
}

void VXExporterConfiguration::printConfigRecord(const unsigned char* r) {
  RAS1_ENTRY("VXExporterConfiguration::printConfigRecord");
  if (!r) {
    RAS1_ALWAYS("Input ConfigRec is NULL");
    return;
  }
  int type = static_cast<int>(Get32(r + 12));
  RAS1_ALWAYS("Config Record: type=%d, length=%u, key=\"%s\", subreclen=%u", type, Get32(r),
              reinterpret_cast<const char*>(r + 16), Get32(r + 84));
  // For type 2 the number sits at data offset 0 and the time at offset 4.
  if (type == 1)
    RAS1_ALWAYS("Config1 Record: startTime=\"%.16s\"", reinterpret_cast<const char*>(r + 88));
  else if (type == 2)
    RAS1_ALWAYS("Config2 Record: startTime=\"%.16s\", startNum=%u", reinterpret_cast<const char*>(r + 92), Get32(r + 88));
}

static void CreateOnce(void*) {
  // With nothrow, a failed allocation leaves the pointer null and the status VXX_NoMemory.
  TheConfigurationMgr = new (std::nothrow) VXExporterConfiguration();
  s_status = TheConfigurationMgr ? TheConfigurationMgr->loadStatus() : VXX_NoMemory;
}

// Only the first call in each cycle builds the manager, and every call returns its status.
int initConfigurationMgr() {
  BSS1_INITIALIZE_ONCE(s_gate, CreateOnce, nullptr);
  return s_status;
}

int termConfigurationMgr() {
  // Deleting the manager writes nothing; only earlier saveConfiguration calls reach the file.
  delete TheConfigurationMgr;
  TheConfigurationMgr = nullptr;
  s_gate = BSS1_ONCE_INIT;  // a later init loads the file again
  return 0;
}
