/*
 * Keeps records on disk in a data file of slots handled by RWFileManager, with an index from keys
 * to slot offsets reached through the yszcb functions and a cache of recently used slots. Each
 * slot starts with two little-endian 2-byte sizes, slot then record, followed by the record's
 * bytes. Writers put a record into the data file before a key names it, and remove a key from the
 * index file before freeing its slot. On opening, _checkIndex can then drop keys that name no
 * record, restore keys from the labels the data file keeps, and finish or discard copies an
 * interrupted rewrite left. Each store operation takes the store's mutex through StoreLock, and
 * iterators also share one process-wide mutex.
 */
#include "pkgstore/vxbtree.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pkgstore/internal/slot_cache.h"
#include "pkgstore/vxtrace.h"
#include "runtime/daduva/iexception.h"
#include "runtime/rwtools/rwfilemgr.h"
#include "runtime/vxio/file.h"
#include "runtime/ysz01p2/yszcb.h"

RAS1_UNIT("VXBTREE");

extern "C" {
// When nonzero, a presentation record failing its check raises IAccessError instead of only
// returning false.
int _Fpers = 0;
const int MOD_READ = 0x100;
const int MOD_WRITE = 0x80;

// Gives -1 for a null or empty path, otherwise the result of vxio's ChangeMode.
int ChangeFileMode(const char* path, int mode) {
  if (!path || !*path) return -1;
  // On Windows these are the _S_IREAD / _S_IWRITE bits; here they mean read-only and
  // writable, so a closed store's files stay readable.
  return vxio::Current().ChangeMode(path, (mode & MOD_WRITE) != 0);
}
}

namespace {

// Atomic, so a check set while stores are in use on other threads is read whole; null means the
// default VXPPresentationNode check.
std::atomic<vxbtree_internal::PresentationCheck> g_presentationCheck{nullptr};

int KeyLength(const char* key) { return int(std::strlen(key)); }

// Memory for the slots a store keeps (a million 100-byte records take about 170 MB).
constexpr size_t kCacheBytes = 64u << 20;

// Index entries gathered before they are written, when the data file labels each record
// with its key (what a killed writer loses of them is rebuilt from the labels).
constexpr long kIndexBlock = 64 << 10;

}  // namespace

namespace vxbtree_internal {
void SetPresentationCheck(PresentationCheck check) { g_presentationCheck.store(check); }
}  // namespace vxbtree_internal

bool VXPPresentationNode::isValidPresentationRec(const char*) { return true; }

// One mutex for all iterators of all stores, held by each from construction to destruction.
VXMutexSem VXBTreeOnDiskIterator::_mutexSem;

// ---------------------------------------------------------------------------------------
// Opening and closing

VXBTreeOnDisk::VXBTreeOnDisk(const char* baseName, int keyLength, const char* separator)
    : _dataFile(nullptr), _index(nullptr), _separator(separator), _baseName(""), _mutex(nullptr),
      _cache(nullptr) {
  VX_FLOW("VXBTreeOnDisk::VXBTreeOnDisk");
  // A null base name, or one of kMaxBase characters or more, leaves both files unopened.
  if (!baseName || std::strlen(baseName) >= size_t(kMaxBase)) return;
  _baseName = baseName;
  // Both files are made writable first, since closing a store leaves them read-only.
  ChangeFileMode(dataFileName(), MOD_WRITE);
  ChangeFileMode(keyFileName(), MOD_WRITE);
  try {
    // An exception while opening the data file is traced and rethrown before the mutex, cache or
    // index exist.
    _dataFile = new RWFileManager(dataFileName(), nullptr);
  } catch (const std::exception& e) {
    RAS1_LINE(pkgstore::kTraceError, "Exception from FileManager ... for file (%s): %s", dataFileName().data(),
              e.what());
    throw;
  }
  _mutex = new VXMutexSem;
  _cache = new pkgstore_internal::SlotCache(kCacheBytes);
  // The key length is raised to at least 10 before the index is set up.
  yszcbini(std::max(keyLength, 10), 4096);
  _index = yszcbopn(keyFileName(), 2, 0);
  bool created = false;
  if (!_index) {
    RAS1_LINE(pkgstore::kTraceDetail, "BTree doesn't exist ... Creating ...");
    // A missing index is created and flushed at once; created goes into the open report and makes
    // even one unnamed record count as a lost key.
    _index = yszcbcrt(keyFileName(), 0, 512);
    if (_index) yszcbfls(_index);
    created = _index != nullptr;
  }
  if (!_index) RAS1_LINE(pkgstore::kTraceError, "BTree (%s) Could not be opened ...", keyFileName().data());
  if (!_index) return;
  // A data file of the earlier format holds no keys: its index is written entry by entry.
  if (_dataFile->labelled()) yszcbdly(_index, kIndexBlock);
  _checkIndex(created);
}

// Holds the index against the data file after opening.
void VXBTreeOnDisk::_checkIndex(bool created) {
  // Runs in three passes: keys that name no matching record are removed, records no key names get
  // their key back or are freed, and what was done is traced and kept in _openReport.
  RAS1_ENTRY("VXBTreeOnDisk::_checkIndex");
  YszcbDamage damage;
  yszcbdmg(_index, &damage);
  _openReport.damagedRegions = damage.damagedRegions;
  _openReport.indexRecreated = created;
  if (damage.damagedRegions)
    RAS1_LINE(pkgstore::kTraceError,
              "BTree (%s) is damaged: %ld damaged stretch(es), %llu bytes from offset %llu; the keys there are lost",
              keyFileName().data(), damage.damagedRegions, (unsigned long long)damage.damagedBytes,
              (unsigned long long)damage.firstDamage);

  // A key on space the data file does not hold as its record (a delete lost with damaged
  // entries brings one back) would read whatever comes to lie there: it goes.
  std::unordered_set<uint32_t> named, torn;
  std::vector<std::pair<std::string, uint32_t>> stale;
  uint32_t at = 0;
  char key[256];
  // A key is kept when its offset starts a block in use whose label is absent (0) or equals the
  // key's hash; kept records that fail their check are also noted as torn.
  for (int r = yszcbhd(_index, &at); r == YSZCB_OK; r = yszcbnxt(_index, &at)) {
    if (yszcbkey(_index, key, sizeof key) != YSZCB_OK) continue;
    uint32_t label = _dataFile->labelHash(RWoffset(at));
    if (_dataFile->blockSize(RWoffset(at)) != 0 && (label == 0 || label == RWFileManager::LabelHash(key))) {
      named.insert(at);
      if (!_dataFile->whole(RWoffset(at))) torn.insert(at);
    } else
      stale.emplace_back(key, at);
  }
  // Removed after the walk, so yszcbnxt steps through an index that does not change under it.
  for (const auto& [k, offset] : stale) {
    RAS1_LINE(pkgstore::kTraceError, "Key(%s) names no record (offset %lu) and is removed", k.c_str(),
              (unsigned long)offset);
    if (yszcbdel(_index, k.data(), int(k.size()), offset) == YSZCB_OK) ++_openReport.keysOnFreeSpace;
  }

  // Records no key names: a whole record labelled with a key the index lacks gets its key
  // back (entries a killed writer had not written yet, or entries lost with damage); one
  // whose key names another record is the other copy of a move that did not finish, and its
  // slot is freed. Records without a label (the earlier format) or whose last write was cut
  // short stay unnamed.
  long unnamed = 0, copies = 0;
  std::vector<RWoffset> replaced;  // records cut short, freed once their keys name the copies
  // Only when the data file uses more blocks than the keys name is there anything left to find.
  if (named.size() < _dataFile->usedBlocks()) {
    std::string label;
    for (RWoffset offset : _dataFile->usedOffsets()) {
      if (named.count(uint32_t(offset))) continue;
      bool whole = false;
      // A record without a label, or whose last write was not whole, cannot show its key.
      if (!_dataFile->label(offset, &label, &whole) || !whole) {
        ++unnamed;
        continue;
      }
      uint32_t other = 0;
      // Example: a rewrite of key K cut short leaves K on a torn slot and a whole copy labelled K
      // elsewhere; K is moved to the copy and the torn slot freed later. If K's slot is not torn,
      // the copy is a leftover and is freed now.
      if (yszcbfnd(_index, label.data(), int(label.size()), &other) == YSZCB_FOUND) {
        // The copy an in-place rewrite made first: when the rewrite was cut short, the copy
        // takes its place; otherwise it is a leftover.
        if (torn.count(other) &&
            yszcbmod(_index, label.data(), int(label.size()), other, label.data(), int(label.size()),
                     uint32_t(offset), 0) == YSZCB_OK) {
          torn.erase(other);
          replaced.push_back(RWoffset(other));
          named.insert(uint32_t(offset));
          ++_openReport.recordsCompleted;
        } else if (_dataFile->deallocate(offset)) {
          ++copies;
        }
      } else if (yszcbins(_index, label.data(), int(label.size()), uint32_t(offset), 0) == YSZCB_OK) {
        named.insert(uint32_t(offset));
        ++_openReport.keysRebuilt;
      } else {
        ++unnamed;
      }
    }
  }
  // The torn slots wait until the repointed keys are written, so the index file never names a
  // freed slot.
  if (yszcbfls(_index) != YSZCB_OK) {
    RAS1_LINE(pkgstore::kTraceError, "BTree (%s): the keys put right could not be written", keyFileName().data());
    replaced.clear();  // still named in the file
  }
  for (RWoffset offset : replaced) _dataFile->deallocate(offset);
  _openReport.recordsDamaged = long(torn.size());
  if (!torn.empty())
    RAS1_LINE(pkgstore::kTraceError, "%ld records of (%s) named by BTree (%s) fail their check: they may be damaged",
              long(torn.size()), dataFileName().data(), keyFileName().data());
  if (_openReport.recordsCompleted)
    RAS1_LINE(pkgstore::kTraceDetail, "%ld records whose rewrite was cut short are taken from their copies",
              _openReport.recordsCompleted);
  if (_openReport.keysRebuilt)
    RAS1_LINE(pkgstore::kTraceError, "%ld keys of BTree (%s) were missing and are rebuilt from the data file (%s)",
              _openReport.keysRebuilt, keyFileName().data(), dataFileName().data());
  if (copies)
    RAS1_LINE(pkgstore::kTraceDetail, "%ld copies of records left by an unfinished move are freed", copies);
  // Example: one unnamed record after an ordinary open is traced as an interrupted write; one
  // after damage or a recreated index, or two at any time, is counted in keysLost.
  _openReport.unnamedRecords = unnamed;
  // One writer that died between a record and its key leaves one; more, or any after
  // damage, mean keys the index lost.
  if (unnamed > 1 || (unnamed > 0 && (damage.damagedRegions || created))) {
    _openReport.keysLost = unnamed;
    RAS1_LINE(pkgstore::kTraceError,
              "%ld records of (%s) are named by no key of BTree (%s): their keys cannot be recovered from the "
              "index, and the data file does not hold them whole",
              unnamed, dataFileName().data(), keyFileName().data());
  } else if (unnamed == 1) {
    RAS1_LINE(pkgstore::kTraceDetail, "One record of (%s) is named by no key (left by an interrupted write)",
              dataFileName().data());
  }
}

VXBTreeOnDisk::~VXBTreeOnDisk() {
  VX_FLOW("VXBTreeOnDisk::~VXBTreeOnDisk");
  if (_dataFile) _dataFile->Flush();  // records before the keys that name them
  if (_index) {
    yszcbfls(_index);
    yszcbclo(_index);
    _index = nullptr;
  }
  delete _dataFile;
  _dataFile = nullptr;
  if (!_baseName.isNull()) {
    ChangeFileMode(dataFileName(), MOD_READ);
    ChangeFileMode(keyFileName(), MOD_READ);
  }
  delete _mutex;
  delete _cache;
}

RWCString VXBTreeOnDisk::keyFileName() const { return _baseName + ".idx"; }
RWCString VXBTreeOnDisk::dataFileName() const { return _baseName + ".dat"; }

int VXBTreeOnDisk::flushBuffer() {
  if (!_index) return 1;
  StoreLock lock(this);
  if (_dataFile) _dataFile->Flush();  // records before the keys that name them
  return yszcbfls(_index) == YSZCB_OK ? 1 : 0;
}

void VXBTreeOnDisk::_lock() {
  if (_mutex) _mutex->request();
}

void VXBTreeOnDisk::_unlock() {
  if (_mutex) _mutex->release();
}

// ---------------------------------------------------------------------------------------
// Keys and slot headers

RWCString VXBTreeOnDisk::buildKey(const char* top, const char* app) const {
  // Null parts count as empty and the separator always goes between them: top A, app x and
  // separator " give A"x; a null top gives "x.
  RWCString key;
  if (top) key += top;
  key += _separator.str();
  if (app) key += app;
  return key;
}

void VXBTreeOnDisk::breakKey(const char* key, RWCString& top, RWCString& app) const {
  std::string_view k = key ? key : "";
  // Splits at the first separator: TOP/003"record.0003757 gives TOP/003 and record.0003757.
  // Without a separator, or with a null one, the whole key is the top part and the application
  // part is empty.
  size_t at = _separator.isNull() ? std::string_view::npos : k.find(_separator.str());
  if (at == std::string_view::npos) {
    top = RWCString(std::string(k));
    app = RWCString("");
    return;
  }
  top = RWCString(std::string(k.substr(0, at)));
  app = RWCString(std::string(k.substr(at + _separator.length())));
}

int VXBTreeOnDisk::_sizeToInt(const unsigned char* bytes) {
  if (!bytes) return 0;
  // Two bytes, low byte first, so 0..65535; _intToSize keeps only the low 16 bits of its value.
  return int(bytes[0]) | int(bytes[1]) << 8;
}

void VXBTreeOnDisk::_intToSize(int value, unsigned char* bytes) {
  if (!bytes) return;
  bytes[0] = uint8_t(value);
  bytes[1] = uint8_t(value >> 8);
}

int VXBTreeOnDisk::_slotSize(int n) {
  if (n < 0 || n > kMaxRecord) return 0;
  // The record plus its 4-byte header, rounded down to 16 and one 16 added, capped at kMaxSlot; 0
  // outside 0..kMaxRecord. For 100 bytes: 104 / 16 * 16 = 96, plus 16 = 112; for 0 bytes, 16.
  return std::min((n + 4) / 16 * 16 + 16, kMaxSlot);
}

namespace {

// A header read back is believed only if the slot is within kMaxSlot and the record fits in it.
bool ValidHeader(int slotSize, int recSize) { return slotSize <= VXBTreeOnDisk::kMaxSlot && recSize <= slotSize; }

}  // namespace

namespace {

// A slot's header and data as they are written: 4 + size bytes.
void SlotBytes(unsigned char* buf, int slotSize, const char* data, int size) {
  VXBTreeOnDisk::_intToSize(slotSize, buf);
  VXBTreeOnDisk::_intToSize(size, buf + 2);
  // Stored as text: a bounded string copy, so whatever follows the first NUL becomes NULs.
  std::strncpy(reinterpret_cast<char*>(buf + 4), data, size_t(size));
}

}  // namespace

// Rewrites a slot in place, with the key as its label. The cache gets the new bytes on success and
// loses the handle on failure, so no read is answered from bytes the file may not hold.
int VXBTreeOnDisk::_writeSlot(VXRecHandle handle, const char* key, int slotSize, const char* data, int size) {
  unsigned char buf[4 + kMaxRecord];
  SlotBytes(buf, slotSize, data, size);
  if (!_dataFile->rewrite(RWoffset(handle), buf, size_t(size) + 4, key)) {
    _cache->Drop(handle);
    return 0;
  }
  _cache->Update(handle, buf, size_t(size) + 4);
  return 1;
}

// The header comes from the cache when the slot is there, else from the first 4 bytes at the
// handle; both sizes are 0 and the result 0 unless the header passes ValidHeader.
int VXBTreeOnDisk::_getRecInfo(VXRecHandle handle, int& slotSize, int& recSize) {
  RAS1_ENTRY("VXBTreeOnDisk::_getRecInfo");
  slotSize = recSize = 0;
  if (!isOpen()) return 0;
  StoreLock lock(this);
  unsigned char h[4];
  int result = 0;
  const std::string* cached = _cache->Find(handle);
  if (cached) std::memcpy(h, cached->data(), sizeof h);
  if (cached || (_dataFile->SeekTo(RWoffset(handle)) && _dataFile->Read(h, sizeof h))) {
    int slot = _sizeToInt(h), rec = _sizeToInt(h + 2);
    if (ValidHeader(slot, rec)) {
      slotSize = slot;
      recSize = rec;
      result = 1;
    }
  }
  RAS1_LINE(pkgstore::kTraceDetail, "Result = %d, Record Size = maxSize(%d), recSize(%d)", result, slotSize,
            recSize);
  return result;
}

// ---------------------------------------------------------------------------------------
// Presentation-record guard

bool VXBTreeOnDisk::_presentationOk(const char* key, const char* data, int size, bool reading,
                                    const char* signature, int line) {
  // Only records whose application part is exactly Presentation or DefPresentation and whose top
  // part holds /5/ with /24 after it are checked, such as top X/5/Y/24 with app Presentation; all
  // others pass.
  RAS1_ENTRY("VXBTreeOnDisk::_presentationOk");
  // Most keys are no presentation record: told apart without building the key's parts.
  {
    std::string_view k = key ? key : "";
    size_t at = _separator.isNull() ? std::string_view::npos : k.find(_separator.str());
    std::string_view app = at == std::string_view::npos ? std::string_view() : k.substr(at + _separator.length());
    if (app != "Presentation" && app != "DefPresentation") return true;
  }
  RWCString top, app;
  breakKey(key, top, app);
  size_t at = top.index("/5/");
  if (at == RW_NPOS || top.index("/24", at) == RW_NPOS) return true;

  vxbtree_internal::PresentationCheck check = g_presentationCheck.load();
  if (check ? check(data) : VXPPresentationNode::isValidPresentationRec(data)) return true;

  // Writing a bad record is refused and reading one returns false too; both throw instead when
  // _Fpers is set.
  if (!reading) {
    RAS1_LINE(pkgstore::kTraceError, "***TEMPLATE STATE PRESENTATION RECORD CORRUPTED *** ... NOT SAVED");
    RAS1_LINE(pkgstore::kTraceError, "Result = %d, key(%s), data(%.*s), recSize(%d)", 0, key, size, data, size);
    if (_Fpers) {
      IAccessError err(
          "Bad persistence detected. Stop all activities of the data server, save a copy of the persistence "
          "files and call support.");
      err.addLocation(IExceptionLocation(__FILE__, signature, (unsigned long)line));
      err.logExceptionData();
      throw err;
    }
    return false;
  }
  RAS1_LINE(pkgstore::kTraceError, "Result = %d, key(%s), data(%.*s), recSize(%d)", 0, key, size, data, size);
  if (_Fpers) {
    IAccessError err("Bad Persistence record detected by ReadRec. throwing exception ... This may be handled and corrected");
    err.addLocation(IExceptionLocation(__FILE__, signature, (unsigned long)line));
    err.logExceptionData();
    throw err;
  }
  return false;
}

// ---------------------------------------------------------------------------------------
// Adding and updating

int VXBTreeOnDisk::addRec(const char* key, const char* data, int size) {
  VX_FLOW("VXBTreeOnDisk::addRec");
  // A record may be 0 to kMaxRecord bytes; the guard rejects before any lock is taken.
  if (!isOpen() || !key || !data || size < 0 || size > kMaxRecord) return VX_RET(0);
  if (!_presentationOk(key, data, size, false, "VXBTreeOnDisk::addRec(const char*,const char*,int)", __LINE__))
    return VX_RET(0);
  StoreLock lock(this);
  int slot = _slotSize(size);
  int result = 0;
  // The slot is allocated and written in one write; its key follows.
  unsigned char buf[4 + kMaxRecord];
  SlotBytes(buf, slot, data, size);
  // allocate gives 0 on failure. A record whose key cannot be added is freed again, so a failed
  // add leaves no slot behind.
  RWoffset at = _dataFile->allocate(size_t(slot), buf, size_t(size) + 4, key);
  if (at != 0) {
    result = _addKey(key, VXRecHandle(at));
    if (!result) _dataFile->deallocate(at);
  }
  RAS1_LINE(pkgstore::kTraceDetail, "Result = %d, key(%s), maxSize(%d), recSize(%d)", result, key, slot, size);
  return VX_RET(result);
}

int VXBTreeOnDisk::addRec(const char* top, const char* app, const char* data, int size) {
  return addRec(buildKey(top, app), data, size);
}

int VXBTreeOnDisk::updateRec(const char* key, const char* data, int size) {
  VX_FLOW("VXBTreeOnDisk::updateRec");
  if (!isOpen() || !key || !data || size < 0 || size > kMaxRecord) return VX_RET(0);
  RAS1_LINE(pkgstore::kTraceDetail, "Update Record Key(%s), Size(%d), Data(%.*s)", key, size, size, data);
  if (!_presentationOk(key, data, size, false, "VXBTreeOnDisk::updateRec(const char*,const char*,int)", __LINE__))
    return VX_RET(0);
  StoreLock lock(this);
  VXRecHandle old = 0;
  // A key not yet present makes the update an add.
  if (!findRec(key, old)) return VX_RET(addRec(key, data, size));

  int newSlot = _slotSize(size);
  int oldSlot = 0, oldSize = 0;
  // The new record stays in the old slot when it fits with its header: a 112-byte slot takes up to
  // 108 bytes, and 109 must move. The slot keeps its old size in the header.
  if (_getRecInfo(old, oldSlot, oldSize) && oldSlot >= size + 4) {
    // For a data file without labels the slot is rewritten directly, with no copy first.
    if (!_dataFile->labelled()) return VX_RET(_writeSlot(old, key, oldSlot, data, size));
    // A writer killed inside a write may leave part of it (the kernel stops between pages):
    // a whole copy of the new version goes first, and a rewrite cut short is completed from
    // it when the store next opens.
    unsigned char buf[4 + kMaxRecord];
    SlotBytes(buf, newSlot, data, size);
    RWoffset copy = _dataFile->allocate(size_t(newSlot), buf, size_t(size) + 4, key);
    if (copy == 0) return VX_RET(0);
    int result = _writeSlot(old, key, oldSlot, data, size);
    // The copy is freed whether the rewrite worked or not.
    _dataFile->deallocate(copy);
    return VX_RET(result);
  }

  // Moving: the new slot is written and the key repointed in the index file before the old
  // slot is given up, so a failure at any step leaves the key on a complete record.
  unsigned char buf[4 + kMaxRecord];
  SlotBytes(buf, newSlot, data, size);
  RWoffset at = _dataFile->allocate(size_t(newSlot), buf, size_t(size) + 4, key);
  if (at == 0) return VX_RET(0);
  // _updateKey repoints the key, or inserts it if it is gone; on failure the new slot is freed and
  // the old record stays as it was.
  if (!_updateKey(key, VXRecHandle(at))) {
    _dataFile->deallocate(at);
    return VX_RET(0);
  }
  if (yszcbwrt(_index) != YSZCB_OK) return VX_RET(0);  // the old slot stays: the file still names it
  // The old slot's cache entry is dropped because allocate may hand the same offset to another
  // record.
  _dataFile->deallocate(RWoffset(old));
  _cache->Drop(old);
  return VX_RET(1);
}

int VXBTreeOnDisk::updateRec(const char* top, const char* app, const char* data, int size) {
  return updateRec(buildKey(top, app), data, size);
}

int VXBTreeOnDisk::_addKey(const char* key, VXRecHandle handle) {
  RAS1_ENTRY("VXBTreeOnDisk::_addKey");
  if (!isOpen() || !key) return 0;
  StoreLock lock(this);
  if (yszcbins(_index, key, KeyLength(key), handle, 0) == YSZCB_OK) return 1;
  RAS1_LINE(pkgstore::kTraceError, "Failed to addKey(%s), recHandle(%ld)", key, long(handle));
  return 0;
}

int VXBTreeOnDisk::_updateKey(const char* key, VXRecHandle handle) {
  RAS1_ENTRY("VXBTreeOnDisk::_updateKey");
  if (!isOpen() || !key) return 0;
  StoreLock lock(this);
  uint32_t current = 0;
  int len = KeyLength(key);
  int found = yszcbfnd(_index, key, len, &current);
  int result = 0;
  if (found == YSZCB_FOUND) {
    if (current == handle) return 1;
    result = yszcbmod(_index, key, len, current, key, len, handle, 0) == YSZCB_OK;
    if (result) yszcbfls(_index);
  } else if (found == YSZCB_NOTFOUND || found == YSZCB_EOI) {
    result = yszcbins(_index, key, len, handle, 0) == YSZCB_OK;
  }
  if (!result) RAS1_LINE(pkgstore::kTraceError, "Failed to updateKey(%s), recHandle(%ld)", key, long(handle));
  return result;
}

// ---------------------------------------------------------------------------------------
// Reading and finding

int VXBTreeOnDisk::readRec(VXRecHandle handle, char* buffer, int& size) {
  RAS1_ENTRY("VXBTreeOnDisk::readRec");
  // size is the buffer's capacity on entry, clamped to 0..kMaxRecord, and the bytes copied on
  // return. A longer record is cut to fit and still succeeds: a 100-byte record read with size 50
  // gives 50 bytes and 1.
  int capacity = std::clamp(size, 0, kMaxRecord);
  size = 0;
  if (!isOpen() || !buffer) return 0;
  StoreLock lock(this);
  if (const std::string* cached = _cache->Find(handle)) {
    int slot = _sizeToInt(reinterpret_cast<const unsigned char*>(cached->data()));
    int rec = _sizeToInt(reinterpret_cast<const unsigned char*>(cached->data()) + 2);
    int count = std::min(capacity, rec);
    // A cached slot is used only if its header is valid and it holds the whole record; otherwise
    // it is dropped and the file is read.
    if (ValidHeader(slot, rec) && cached->size() >= size_t(rec) + 4) {
      std::memcpy(buffer, cached->data() + 4, size_t(count));
      size = count;
      return 1;
    }
    _cache->Drop(handle);
  }
  // Header and data in one read; the slot's unwritten tail may lie past the end of file.
  unsigned char buf[4 + kMaxRecord];
  if (!_dataFile->SeekTo(RWoffset(handle))) {
    RAS1_LINE(pkgstore::kTraceError, "Failed to seek file position for Record pointed by handle(%d), size(%d)",
              int(handle), capacity);
    return 0;
  }
  // ReadSome may return fewer bytes than asked near the end of the file, which is allowed as long
  // as the part asked for arrived.
  long got = _dataFile->ReadSome(buf, size_t(capacity) + 4);
  int slot = got >= 4 ? _sizeToInt(buf) : 0, rec = got >= 4 ? _sizeToInt(buf + 2) : 0;
  if (got < 4 || !ValidHeader(slot, rec)) {
    RAS1_LINE(pkgstore::kTraceError, "Failed to Read Record pointed by handle(%d)", int(handle));
    if (capacity > 0) buffer[0] = '\0';
    return 0;
  }
  int count = std::min(capacity, rec);
  if (got < long(count) + 4) {
    RAS1_LINE(pkgstore::kTraceError, "Failed to Read Record pointed by handle(%d), size(%d)", int(handle), count);
    return 0;
  }
  std::memcpy(buffer, buf + 4, size_t(count));
  size = count;
  // Only a read that covered the whole record fills the cache: reading a 100-byte record with size
  // 50 gets at most 54 bytes and caches nothing.
  if (got >= long(rec) + 4) _cache->Put(handle, buf, size_t(rec) + 4);
  return 1;
}

int VXBTreeOnDisk::readRec(const char* key, char* buffer, int& size) {
  VX_FLOW("VXBTreeOnDisk::readRec");
  if (!isOpen() || !key || !buffer) {
    size = 0;
    return VX_RET(0);
  }
  StoreLock lock(this);
  VXRecHandle handle = 0;
  // Finding and reading happen under the same lock, so no other thread using the store can change
  // the key between them.
  int result = findRec(key, handle) ? readRec(handle, buffer, size) : 0;
  if (!result) {
    size = 0;
    RAS1_LINE(pkgstore::kTraceDetail, "Failed to Read Record for Key(%s)", key);
    return VX_RET(0);
  }
  // The check runs on the data read: a failing presentation record returns 0 with buffer and size
  // already filled.
  if (!_presentationOk(key, buffer, size, true, "VXBTreeOnDisk::readRec(const char*,char*,int&)", __LINE__))
    return VX_RET(0);
  RAS1_LINE(pkgstore::kTraceDetail, "Key(%s), Size(%d), Data(%.*s)", key, size, size, buffer);
  return VX_RET(result);
}

int VXBTreeOnDisk::readRec(const char* top, const char* app, char* buffer, int& size) {
  return readRec(buildKey(top, app), buffer, size);
}

int VXBTreeOnDisk::findRec(const char* key, VXRecHandle& handle) {
  RAS1_ENTRY("VXBTreeOnDisk::findRec");
  if (!isOpen() || !key) return 0;
  StoreLock lock(this);
  uint32_t at = 0;
  int r = yszcbfnd(_index, key, KeyLength(key), &at);
  RAS1_LINE(pkgstore::kTraceDetail, "find Record Key(%s), Size(%d)", key, KeyLength(key));
  RAS1_LINE(pkgstore::kTraceDetail, "find Record result =  %d", r);
  if (r != YSZCB_FOUND) return 0;
  handle = at;
  return 1;
}

int VXBTreeOnDisk::findRec(const char* top, const char* app, VXRecHandle& handle) {
  return findRec(buildKey(top, app), handle);
}

// size is the record's length, not its slot's; it comes back 0 with result 0 when the key is
// missing.
int VXBTreeOnDisk::getRecInfo(const char* key, VXRecHandle& handle, int& size) {
  StoreLock lock(this);
  int slot = 0;
  size = 0;
  if (!findRec(key, handle)) return 0;
  return _getRecInfo(handle, slot, size);
}

int VXBTreeOnDisk::getRecInfo(const char* top, const char* app, VXRecHandle& handle, int& size) {
  return getRecInfo(buildKey(top, app), handle, size);
}

// ---------------------------------------------------------------------------------------
// Deleting

int VXBTreeOnDisk::deleteRec(const char* key) {
  VX_FLOW("VXBTreeOnDisk::deleteRec");
  if (!isOpen() || !key) return VX_RET(0);
  StoreLock lock(this);
  VXRecHandle handle = 0;
  if (!findRec(key, handle)) return VX_RET(0);
  // The key goes first, from the index file too: a slot is never free while a key names it.
  if (yszcbdel(_index, key, KeyLength(key), handle) != YSZCB_OK) return VX_RET(0);
  // The deleted key must reach the index file before the slot is freed; if that write fails the
  // slot stays allocated.
  if (yszcbwrt(_index) != YSZCB_OK) return VX_RET(0);
  _dataFile->deallocate(RWoffset(handle));
  _cache->Drop(handle);
  return VX_RET(1);
}

int VXBTreeOnDisk::deleteRec(const char* top, const char* app) { return deleteRec(buildKey(top, app)); }

// Accepts FOUND and NOTFOUND from yszcbfnd, then reads the key at the index's position; the result
// is 1, with key set, only when that key begins with prefix.
int VXBTreeOnDisk::findTopKey(const char* prefix, RWCString& key) {
  if (!isOpen() || !prefix) return 0;
  StoreLock lock(this);
  uint32_t at = 0;
  int len = KeyLength(prefix);
  int r = yszcbfnd(_index, prefix, len, &at);
  if (r != YSZCB_FOUND && r != YSZCB_NOTFOUND) return 0;
  char buf[256];
  if (yszcbkey(_index, buf, sizeof buf) != YSZCB_OK || std::strncmp(buf, prefix, size_t(len)) != 0) return 0;
  key = buf;
  return 1;
}

int VXBTreeOnDisk::deleteAllRec(const char* prefix) {
  VX_FLOW("VXBTreeOnDisk::deleteAllRec");
  if (!isOpen() || !prefix) return VX_RET(0);
  StoreLock lock(this);
  // Each round finds the first key with the prefix and deletes it, until none is left or a delete
  // fails; the result is 1 whatever the count, even zero.
  int count = 0;
  RWCString key;
  while (findTopKey(prefix, key) && deleteRec(key)) ++count;
  RAS1_LINE(pkgstore::kTraceDetail, "Total of %d Records deleted.", count);
  return VX_RET(1);
}

// ---------------------------------------------------------------------------------------
// Iterating

VXBTreeOnDiskIterator::VXBTreeOnDiskIterator(VXBTreeOnDisk* store, const char* from, const char* to)
    : _store(store), _from(from), _to(to ? to : from), _valueLen(0), _position(0), _firstStep(true),
      _atEnd(false), _holdsMutex(false) {
  // _to defaults to _from, so an iterator given only from visits keys that begin with it: from A
  // stops at the first key starting with B. With neither, every key is visited.
  RAS1_ENTRY("VXBTreeOnDiskIterator::VXBTreeOnDiskIterator");
  std::memset(_key, 0, sizeof _key);
  std::memset(_value, 0, sizeof _value);
  if (!_store) {
    RAS1_LINE(pkgstore::kTraceError, "NULL VXBTreeOnDisk ... Can not Iterate.");
    _atEnd = true;
    return;
  }
  // The shared iterator mutex is held until the destructor, even when the store is closed and
  // nothing is visited.
  _mutexSem.request();
  _holdsMutex = true;
  reset();
}

VXBTreeOnDiskIterator::~VXBTreeOnDiskIterator() {
  if (_holdsMutex) _mutexSem.release();
}

void VXBTreeOnDiskIterator::reset() {
  RAS1_ENTRY("VXBTreeOnDiskIterator::reset");
  if (!_store) return;
  if (!_store->isOpen()) {
    _atEnd = true;
    return;
  }
  VXBTreeOnDisk::StoreLock lock(_store);
  uint32_t at = 0;
  // Without from the walk starts at the first key; with it, where yszcbfnd leaves the index.
  int r = _from.isNull() ? yszcbhd(_store->_index, &at)
                         : yszcbfnd(_store->_index, _from, int(_from.length()), &at);
  if (r == YSZCB_ERROR || r == YSZCB_EOI) {
    RAS1_LINE(pkgstore::kTraceError, "EOI or CBT_ERROR in Reset ... Can not Iterate.");
    _atEnd = true;
    return;
  }
  // The position is marked, and each step returns to the mark with yszcbfmk before moving, so
  // other store operations between steps do not move the iterator.
  yszcbmrk(_store->_index);
  _firstStep = true;
  _atEnd = false;
}

bool VXBTreeOnDiskIterator::_step() {
  RAS1_ENTRY("VXBTreeOnDiskIterator::operator()");
  if (_atEnd) return false;
  VXBTreeOnDisk::StoreLock lock(_store);
  YszcbIndex* ix = _store->_index;
  uint32_t at = 0;
  if (yszcbfmk(ix, &at) == YSZCB_ERROR) return false;
  // The first step takes the key at the marked position itself; later steps move to the next key.
  if (_firstStep) {
    _firstStep = false;
  } else if (yszcbnxt(ix, &at) != YSZCB_OK) {
    _atEnd = true;
    return false;
  }
  if (yszcbkey(ix, _key, sizeof _key) != YSZCB_OK || !_checkMatch(_key)) {
    _atEnd = true;
    return false;
  }
  _position = at;
  _valueLen = sizeof _value;
  // A record that cannot be read still yields its key, with a length of 0.
  if (!_store->readRec(_position, _value, _valueLen)) {
    RAS1_LINE(pkgstore::kTraceError, "Failed to read record for Key(%s)", _key);
    _valueLen = 0;
  }
  yszcbmrk(ix);
  return true;
}

bool VXBTreeOnDiskIterator::operator()() { return _step(); }
bool VXBTreeOnDiskIterator::operator++() { return _step(); }

const char* VXBTreeOnDiskIterator::key() const { return _atEnd ? nullptr : _key; }

const char* VXBTreeOnDiskIterator::value(int& length) const {
  if (_atEnd) {
    length = 0;
    return nullptr;
  }
  length = _valueLen;
  return _value;
}

// Moves to the first key of the next top part. With separator ", after key A"x the search text A"
// gets its last byte raised to give A#. Trailing 0xFF bytes are dropped first so the raise
// carries; a text of only 0xFF ends the iteration.
bool VXBTreeOnDiskIterator::nextTop() {
  RAS1_ENTRY("VXBTreeOnDiskIterator::nextTop");
  if (_atEnd || _firstStep || !_store) return false;
  RWCString top, app;
  _store->breakKey(_key, top, app);
  // The smallest text above every key that begins with top + separator.
  std::string next = top.str() + _store->_separator.str();
  while (!next.empty() && static_cast<unsigned char>(next.back()) == 0xFF) next.pop_back();
  if (next.empty()) {
    _atEnd = true;
    return false;
  }
  next.back() = char(static_cast<unsigned char>(next.back()) + 1);

  VXBTreeOnDisk::StoreLock lock(_store);
  uint32_t at = 0;
  int r = yszcbfnd(_store->_index, next.data(), int(next.size()), &at);
  if (r != YSZCB_FOUND && r != YSZCB_NOTFOUND) {
    _atEnd = true;
    return false;
  }
  // The next call to operator() then returns the key found here rather than the one after it.
  _firstStep = true;
  yszcbmrk(_store->_index);
  return true;
}

bool VXBTreeOnDiskIterator::_checkMatch(const char* key) const {
  if (!key) return false;
  // Only the first length bytes of from and to are compared, so to bounds a prefix rather than an
  // exact key.
  if (!_from.isNull() && std::strncmp(key, _from, _from.length()) < 0) return false;
  if (!_to.isNull() && std::strncmp(key, _to, _to.length()) > 0) return false;
  return true;
}
