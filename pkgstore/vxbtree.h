// Keyed record store on disk: an index file (<base>.idx) mapping each key to a record
// offset, and a data file (<base>.dat) whose space holds the records.
//
//   VXBTreeOnDisk store("C:\\portal\\pres", 10, "\"");
//   store.addRec("A", "x", "hello", 6);          // key A"x
//   char buf[1024]; int n = sizeof buf;
//   if (store.readRec("A", "x", buf, n)) ...     // n bytes, not terminated by the store
//   for (VXBTreeOnDiskIterator it(&store, "A\""); it(); ) use(it.key());
//
// A key is top key + separator + application key. Records hold at most 1020 bytes, in
// slots of 16 to 1024 bytes. Record data is stored as text: bytes after the first NUL are
// stored as NULs, because the dump tools and the portal's own readers take records up to
// their first NUL.
//
// Each record's slot is labelled with its key in the data file (one write: space, label,
// header and data under one checksum), and the index gathers its entries and writes them in
// blocks. A moved record's new slot is written and its key repointed in the index file
// before the old slot is freed, and a deleted key leaves the index file before its slot is
// freed. A record rewritten in place is first written whole to a spare slot. A process that
// dies at any point (a write it was inside may be cut short) leaves every finished record
// readable and no key on freed space: opening gives back their keys to whole records the
// index lacks, completes a rewrite cut short from its spare copy, and frees the leftover
// copies of moves and rewrites.
//
// Damage: opening reads past damaged index entries and cuts nothing away; it removes keys
// that name no record (or another key's record), and rebuilds from the labels the keys the
// index lost (openReport().keysRebuilt, and an error line of the trace). Records it cannot
// name (a data file of the earlier format holds no keys) are counted: more than one (or any,
// after damage or with an index made anew) is reported as lost keys.
//
// Stores of the earlier format (a data file without labels) open and work as before, with
// each index entry written as it comes.
//
// Every operation runs under the store's re-entrant mutex. Iterators also share one
// class-wide mutex for their whole life: one iterator at a time per process.
#pragma once

#include <cstdint>

#include "pkgstore/pkgstore_api.h"
#include "runtime/rwtools/rwcstring.h"
#include "runtime/vovev/vxmutexsem.h"

class RWFileManager;
struct YszcbIndex;
namespace pkgstore_internal {
class SlotCache;
}

using VXRecHandle = uint32_t;

extern "C" {
// Non-zero: a corrupted presentation record raises IAccessError instead of being refused.
PKGSTORE_API extern int _Fpers;
// Modes of ChangeFileMode: read-only and writable (not the POSIX bits of the same values).
PKGSTORE_API extern const int MOD_READ;   // 0x100
PKGSTORE_API extern const int MOD_WRITE;  // 0x80
// stat() then chmod(): 0 on success, else -1.
PKGSTORE_API int ChangeFileMode(const char* path, int mode);
}

class PKGSTORE_API VXPPresentationNode {
 public:
  static bool isValidPresentationRec(const char* data);
};

// What opening a store found wrong with its index (all 0 for a sound one).
struct VXBTreeOpenReport {
  long damagedRegions = 0;   // stretches of the index that failed their checks; read past
  long unnamedRecords = 0;   // records of the data file that no key names
  long keysLost = 0;         // of those, the ones counted as lost keys (not one interrupted write)
  long keysOnFreeSpace = 0;  // keys that named no record (removed)
  long keysRebuilt = 0;      // keys the index lacked, put back from the data file's labels
  long recordsCompleted = 0;  // in-place rewrites cut short, completed from their copies
  long recordsDamaged = 0;   // records named by a key that fail their check (left as they are)
  bool indexRecreated = false;  // the index was missing or emptied and was made anew
  // Lost or wrong keys; a killed writer's missing last entries, rebuilt, are not damage.
  bool damaged() const {
    return damagedRegions || keysLost || keysOnFreeSpace || recordsDamaged || (indexRecreated && keysRebuilt);
  }
};

class PKGSTORE_API VXBTreeOnDisk {
 public:
  static constexpr int kMaxRecord = 1020;
  static constexpr int kMaxSlot = 1024;
  static constexpr int kMaxBase = 252;  // base names are shorter

  // Opens or creates the store; raises the file-space manager's error when the data file
  // cannot be opened. A base name that is null or too long leaves the store closed.
  VXBTreeOnDisk(const char* baseName, int keyLength, const char* separator);
  virtual ~VXBTreeOnDisk();
  VXBTreeOnDisk(const VXBTreeOnDisk&) = delete;
  VXBTreeOnDisk& operator=(const VXBTreeOnDisk&) = delete;

  bool isOpen() const { return _dataFile && _index; }
  // What the open found; also traced as error lines when the index is damaged.
  const VXBTreeOpenReport& openReport() const { return _openReport; }
  RWCString keyFileName() const;
  RWCString dataFileName() const;
  const RWCString& separator() const { return _separator; }
  int flushBuffer();

  int addRec(const char* key, const char* data, int size);
  int addRec(const char* top, const char* app, const char* data, int size);
  int updateRec(const char* key, const char* data, int size);
  int updateRec(const char* top, const char* app, const char* data, int size);
  // size: capacity in, bytes read out.
  int readRec(const char* key, char* buffer, int& size);
  int readRec(const char* top, const char* app, char* buffer, int& size);
  int readRec(VXRecHandle handle, char* buffer, int& size);
  int findRec(const char* key, VXRecHandle& handle);
  int findRec(const char* top, const char* app, VXRecHandle& handle);
  int getRecInfo(const char* key, VXRecHandle& handle, int& size);
  int getRecInfo(const char* top, const char* app, VXRecHandle& handle, int& size);
  int deleteRec(const char* key);
  int deleteRec(const char* top, const char* app);
  int findTopKey(const char* prefix, RWCString& key);
  int deleteAllRec(const char* prefix);

  RWCString buildKey(const char* top, const char* app) const;
  void breakKey(const char* key, RWCString& top, RWCString& app) const;

  void _lock();
  void _unlock();
  int _addKey(const char* key, VXRecHandle handle);
  int _updateKey(const char* key, VXRecHandle handle);
  int _getRecInfo(VXRecHandle handle, int& slotSize, int& recSize);
  static int _sizeToInt(const unsigned char* bytes);
  static void _intToSize(int value, unsigned char* bytes);
  // Slot size for a record of n bytes; 0 when n is out of range.
  static int _slotSize(int n);

 private:
  friend class VXBTreeOnDiskIterator;
  // Holds the store's mutex for a scope (no effect without one).
  class StoreLock {
   public:
    explicit StoreLock(VXBTreeOnDisk* store) : m_store(store) { m_store->_lock(); }
    ~StoreLock() { m_store->_unlock(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

   private:
    VXBTreeOnDisk* m_store;
  };
  // Rewrites a record in place (its slot keeps its key label).
  int _writeSlot(VXRecHandle handle, const char* key, int slotSize, const char* data, int size);
  void _checkIndex(bool created);
  bool _presentationOk(const char* key, const char* data, int size, bool reading, const char* signature,
                       int line);

  RWFileManager* _dataFile;
  YszcbIndex* _index;
  RWCString _separator;
  RWCString _baseName;
  VXMutexSem* _mutex;
  VXBTreeOpenReport _openReport;
  pkgstore_internal::SlotCache* _cache;
};

class PKGSTORE_API VXBTreeOnDiskIterator {
 public:
  // Keys from `from` to `to`, each compared over the bound's own length; `to` null means
  // the same as `from`, so one prefix selects the keys that begin with it.
  explicit VXBTreeOnDiskIterator(VXBTreeOnDisk* store, const char* from = nullptr, const char* to = nullptr);
  ~VXBTreeOnDiskIterator();
  VXBTreeOnDiskIterator(const VXBTreeOnDiskIterator&) = delete;
  VXBTreeOnDiskIterator& operator=(const VXBTreeOnDiskIterator&) = delete;

  // Back to the first key of the range; the next step reads it.
  void reset();
  bool operator()();
  bool operator++();
  const char* key() const;
  const char* value(int& length) const;
  VXRecHandle handle() const { return _position; }
  // Skips the rest of the current top key: the next step reads the first key after it.
  bool nextTop();
  bool _checkMatch(const char* key) const;
  bool _checkMatch() const { return _checkMatch(_key); }

  // Held by every iterator for its life.
  static VXMutexSem _mutexSem;

 private:
  bool _step();

  VXBTreeOnDisk* _store;
  char _key[256];
  RWCString _from;
  RWCString _to;
  char _value[1024];
  int32_t _valueLen;
  VXRecHandle _position;
  bool _firstStep;
  bool _atEnd;
  bool _holdsMutex;
};

namespace vxbtree_internal {
// Replaces the presentation-record check (tests); null restores the built-in one.
using PresentationCheck = bool (*)(const char* data);
PKGSTORE_API void SetPresentationCheck(PresentationCheck check);
}  // namespace vxbtree_internal
