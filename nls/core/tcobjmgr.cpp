// Locale object manager: the locale directory, its control file, object files and aliases.
#include <cctype>
#include <cstdio>
#include <string>

#include "nls/core/tcint.h"
#include "platform/path.h"

namespace {

// File-name prefixes, indexed by object type 0 to 3 as TCObjectFileName uses them.
const char* const kPrefix[4] = {"la", "te", "cp", "so"};

// Compares exactly n bytes ignoring case and does not stop at a terminator, so both sides must
// hold n bytes; the uint8_t cast keeps negative chars out of toupper.
bool SameNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
  return true;
}

// The default directory: "\Marvessa\locale" on the current drive of this computer.
std::string DefaultDirectory() { return platform::MapPath("\\Marvessa\\locale").string(); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads and checks the 76-byte header of an open file; returns the view or null.
const uint8_t* MapHeader(TCFile* file, int* error) {
  // A failed load that set no code reports TCE_READ, and a bad magic unloads the view, so only a
  // returned header needs TCUnloadFile.
  const uint8_t* h = TCLoadFile(file, 0, TC_HEADER_SIZE, error);
  if (!h) {
    if (!*error) *error = TCE_READ;
    return nullptr;
  }
  if (TCGet32(h) != TC_MAGIC) {
    TCUnloadFile(h);
    *error = TCE_BADMAGIC;
    return nullptr;
  }
  return h;
}

// Minimum sizes of a first part that the readers rely on.
uint32_t MinPart1(const TCObject* obj, bool firstGeneration) {
  // The codepage minimum depends on the header generation because first-generation parts are
  // converted before use.
  switch (obj->type) {
    case TCT_LANGUAGE: return 102;
    case TCT_TERRITORY: return 46;
    case TCT_CODEPAGE: return firstGeneration ? tccp::G1_HEADER : tccp::HEADER;
    default: return 1036;
  }
}

// Offsets inside language and territory data must stay inside the part.
bool OffsetsSound(const TCObject* obj) {
  // Language data begins with 46 16-bit offsets at byte 10, territory data with 12 at byte 22;
  // other types pass unchecked.
  const uint8_t* p = obj->part[0];
  uint32_t size = obj->partSize[0];
  int first = obj->type == TCT_LANGUAGE ? 10 : 22;
  int count = obj->type == TCT_LANGUAGE ? 46 : 12;
  if (obj->type != TCT_LANGUAGE && obj->type != TCT_TERRITORY) return true;
  uint32_t prev = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t off = TCGet16(p + first + 2 * i);
    // Offsets must be even, within the part and non-decreasing, so each range [prev, off) is well
    // formed.
    if (off > size || off < prev || (off & 1)) return false;
    // Every text ends with its terminator inside its range.
    bool text = obj->type == TCT_TERRITORY || i <= 44;
    // The 16-bit unit just below a non-empty range's end must be zero: prev 20 and off 30 require
    // zero at bytes 28-29. For language data only ranges ending at entries up to 44 are texts.
    if (i > 0 && text && off > prev && TCGet16(p + off - 2) != 0) return false;
    prev = off;
  }
  // The special upper- and lower-case tables (8 bytes an entry) lie whole inside the part.
  if (obj->type == TCT_LANGUAGE)
    for (int k = 0; k < 2; ++k)
      if (TCGet16(p + first + 2 * (44 + k)) + 8ull * TCGet16(p + 6 + 2 * k) > size) return false;
  return true;
}

}  // namespace

extern "C" {

char* TCControlFileName(const char* dir, char* buffer, int size) {
  int n = int(std::strlen(dir));
  // Needs 13 bytes beyond the directory: one separator, the 11 characters of "control.nls" and the
  // terminator.
  if (n > size || size - n < 13) return nullptr;
  std::snprintf(buffer, size_t(size), "%s%scontrol.nls", dir, tcGlobals ? tcGlobals->dirSeparator : "/");
  return buffer;
}

char* TCObjectFileName(const char* dir, int type, uint16_t id, char* buffer, int size) {
  // The 14 extra bytes are separator, prefix, name separator, five digits, ".nls" and terminator;
  // with default separators, dir "/x", type 2, id 37 gives "/x/cp_00037.nls". A 16-bit id never
  // needs more than five digits.
  int need = int(std::strlen(dir)) + 14;
  if (size < need || type < 0 || type > 3) {
    std::fprintf(stderr, "Buffer provided = %d, needed = %d\n", size, need);
    return nullptr;
  }
  std::snprintf(buffer, size_t(size), "%s%s%s%s%05d%s", dir, tcGlobals ? tcGlobals->dirSeparator : "/",
                kPrefix[type], tcGlobals ? tcGlobals->nameSeparator : "_", int(id), ".nls");
  return buffer;
}

char* TCAliasFileName(const char* dir, char* buffer, int size) {
  // The 11 extra bytes are a separator, "alias.txt" and the terminator.
  int need = int(std::strlen(dir)) + 11;
  if (size < need) {
    std::fprintf(stderr, "Buffer provided = %d, needed = %d\n", size, need);
    return nullptr;
  }
  std::snprintf(buffer, size_t(size), "%s%salias.txt", dir, tcGlobals ? tcGlobals->dirSeparator : "/");
  return buffer;
}

// which 0 reads TC_LOCALEDIR: -1 when unset, 0 when too long, else the length with terminator. Any
// other which copies the default directory, or returns 0 when it does not fit. Only positive
// results are usable.
int TCLocaleDirectory(char* buffer, int size, int which) {
  if (which == 0) {
    int n = TCGetEnv("TC_LOCALEDIR", buffer, size);
    if (n == 0) return -1;
    return n <= size ? n : 0;
  }
  std::string dir = DefaultDirectory();
  int n = int(dir.size()) + 1;
  if (n > size) return 0;
  std::memcpy(buffer, dir.c_str(), size_t(n));
  return n;
}

TCObjManager* TCInitObjManager(const char* dir, uint32_t options, int* error) {
  *error = 0;
  if (dir)
    TCTrace(0x08, "directory = %s.", dir);
  else
    TCTrace(0x08, "No directory specified");
  TCTrace(0x08, "options = %d", int(options));
  auto* mgr = static_cast<TCObjManager*>(TCObjMemAlloc(sizeof(TCObjManager)));
  if (!mgr) {
    TCTrace(0x80, "Unable to allocate %d bytes for object manager", int(sizeof(TCObjManager)));
    *error = TCE_NOMEM;
    return nullptr;
  }
  // Zeroing leaves the entries, aliases, count and type ranges empty until a control file fills
  // them.
  TCMemZero(mgr, sizeof *mgr);
  // Only an options value exactly equal to TC_NO_FALLBACK disables the built-in fallback.
  mgr->noFallback = options == TC_NO_FALLBACK;

  char name[TC_MAX_PATH];
  TCFile* file = nullptr;
  bool stop = false;
  // Directories are tried in order: the given one, TC_LOCALEDIR, then the default. The one whose
  // control file opens stays in localeDir.
  if (dir) {
    if (!TCControlFileName(dir, name, TC_MAX_PATH)) {
      *error = TCE_READ;
      TCTrace(0x80, "Unable to construct control file name in directory %s", dir);
      TCTrace(0x80, "control size = %d", TC_MAX_PATH);
      stop = true;
    } else {
      file = TCOpenFile(name, 0, 0, error);
      if (file)
        std::snprintf(mgr->localeDir, TC_MAX_PATH, "%s", dir);
      else
        TCTrace(0x80, "Unable to open %s, err = %d", name, *error);
    }
  }
  if (!file && !stop) {
    int n = TCLocaleDirectory(mgr->localeDir, TC_MAX_PATH, 0);
    // 0 means the variable is set but too long, which ends the search without trying the default;
    // -1 (unset) moves on to the default.
    if (n == 0) {
      *error = TCE_READ;
      stop = true;
    } else if (n > 0) {
      if (!TCControlFileName(mgr->localeDir, name, TC_MAX_PATH)) {
        *error = TCE_READ;
        stop = true;
      } else {
        file = TCOpenFile(name, 0, 0, error);
        if (!file) TCTrace(0x80, "Unable to open %s, err = %d", name, *error);
      }
    }
  }
  if (!file && !stop) {
    if (TCLocaleDirectory(mgr->localeDir, TC_MAX_PATH, 1) > 0 &&
        TCControlFileName(mgr->localeDir, name, TC_MAX_PATH)) {
      file = TCOpenFile(name, 0, 0, error);
      if (!file) TCTrace(0x80, "Unable to open %s, err = %d", name, *error);
    } else {
      *error = TCE_READ;
    }
  }

  if (!file) {
    TCTrace(0x80, "Unable to open control file");
  } else {
    *error = 0;
    uint8_t* buffer = nullptr;
    const uint8_t* header = MapHeader(file, error);
    if (!header) {
      if (*error == TCE_BADMAGIC) TCTrace(0x80, "Control file header is corrupted");
    } else {
      // The directory size is 16 bits at byte 10 and its offset 32 bits at byte 12; the division
      // drops a trailing partial record.
      uint32_t dirSize = TCGet16(header + 10);
      uint32_t dirOffset = TCGet32(header + 12);
      uint32_t records = dirSize / TC_OBJDISK_SIZE;
      TCTrace(0x10, "TCObjDisk size = %d", TC_OBJDISK_SIZE);
      // Zero sizes still allocate one byte or entry, so a null result can only mean lack of
      // memory.
      buffer = static_cast<uint8_t*>(TCObjMemAlloc(dirSize ? dirSize : 1));
      size_t tableSize = sizeof(TCObject) * (records ? records : 1);
      mgr->entries = static_cast<TCObject*>(TCObjMemAlloc(tableSize));
      if (!buffer || !mgr->entries) {
        TCTrace(0x80, "Unable to allocate %d bytes for control data", int(buffer ? tableSize : dirSize));
        *error = TCE_NOMEM;
      } else if (TCSeekFile(file, int32_t(dirOffset), TC_SEEK_SET) != 0) {
        TCTrace(0x80, "Seek to offset %d failed for file %p", int(dirOffset), static_cast<void*>(file));
        *error = TCE_READ;
      } else {
        TCMemZero(mgr->entries, tableSize);
        uint32_t got = TCReadFile(file, buffer, dirSize, error);
        if (got != dirSize) {
          TCTrace(0x80, "Read of %d bytes from file %p failed with error %d", int(dirSize),
                  static_cast<void*>(file), *error);
          if (!*error) *error = TCE_READ;
        } else {
          int lastType = -1;
          bool ordered = true;
          for (uint32_t i = 0; i < records; ++i) {
            // Each record holds a 16-bit id at 0, the type at byte 2 and a 33-byte name at 4,
            // which is terminated here whatever the file holds.
            const uint8_t* rec = buffer + i * TC_OBJDISK_SIZE;
            TCObject& e = mgr->entries[i];
            e.id = TCGet16(rec);
            e.type = rec[2];
            std::memcpy(e.name, rec + 4, 33);
            e.name[33] = 0;
            TCTrace(0x10, "Entry = %d, Object Type = %d, Object Id = %d, Object Name = %s", int(i), e.type,
                    e.id, e.name);
            // A record out of type or id order would break the ranges and the binary search.
            if (e.type > 3 || e.type < lastType ||
                (i > 0 && e.type == lastType && e.id <= mgr->entries[i - 1].id))
              ordered = false;
            // Every type up to this record's gets its start, so an empty type starts where the
            // next begins. Types 0, 0, 2 give first = {0, 2, 2}, and after the loop first[3] = 3.
            for (int t = lastType + 1; t <= e.type && t < 4; ++t) mgr->first[t] = uint16_t(i);
            lastType = e.type;
          }
          for (int t = lastType + 1; t < 4; ++t) mgr->first[t] = uint16_t(records);
          mgr->count = uint16_t(records);
          // An unordered table or more than 1092 records sets TCE_BADMAGIC, which discards the
          // table below.
          if (!ordered || records > 1092) {
            TCTrace(0x80, "Control file header is corrupted");
            *error = TCE_BADMAGIC;
            mgr->count = 0;
          } else if (TCBuildAliasList(mgr) != 0) {
            TCTrace(0x80, "Alias list build failed. No aliases supported");
          }
        }
      }
      TCUnloadFile(header);
    }
    if (buffer) TCObjMemFree(buffer);
    // Any error drops the table and zeroes the ranges, so every lookup finds nothing unless the
    // built-in table replaces it.
    if (*error && mgr->entries) {
      TCObjMemFree(mgr->entries);
      mgr->entries = nullptr;
      mgr->count = 0;
      for (auto& f : mgr->first) f = 0;
    }
    TCCloseFile(file, 0);
  }

  // Fallback covers every error except lack of memory, unless disabled. If the built-in table
  // fails, the manager is freed. Otherwise it may come back with *error still nonzero, so callers
  // must check it.
  if (*error && *error != TCE_NOMEM && options != TC_NO_FALLBACK) {
    if (!TCBuiltinTable(mgr)) {
      TCDestroyAliasList(mgr);
      TCObjMemFree(mgr);
      return nullptr;
    }
  }
  return mgr;
}

int TCUnloadObject(TCObjManager*, TCObject* obj) {
  int result = 0;
  // Parts with their TCOF_ALLOC1 << i flag set are freed, mapped parts are unloaded and built-in
  // parts are left alone. The result keeps the last failure, and the cleared part[0] and flags
  // mark the entry unloaded.
  for (int i = 3; i >= 0; --i) {
    if (!obj->part[i]) continue;
    if (obj->flags & (TCOF_ALLOC1 << i)) {
      if (!TCMemFree(const_cast<uint8_t*>(obj->part[i]))) result = TCE_RELEASE;
    } else if (!(obj->flags & TCOF_BUILTIN)) {
      if (TCUnloadFile(obj->part[i]) != 0) result = TCE_UNMAP;
    }
    obj->part[i] = nullptr;
    obj->partSize[i] = 0;
  }
  if (obj->file) {
    if (TCCloseFile(obj->file, 0) != 0) result = 1;
    obj->file = nullptr;
  }
  if (obj->quick) {
    if (!TCObjMemFree(const_cast<TCQuickElement*>(obj->quick))) result = TCE_RELEASE;
    obj->quick = nullptr;
  }
  obj->flags = 0;
  return result;
}

TCObject* TCFetchObject(TCObjManager* mgr, TCObject* obj, int* error) {
  // The global lock serialises loading. part[0] is tested again under it because another thread
  // may have loaded the object since the caller's unlocked check.
  TCSysLockGet(&tcGlobals->lock);
  if (obj->part[0]) {
    TCSysLockRelease(&tcGlobals->lock);
    *error = 0;
    return obj;
  }
  *error = 0;
  char name[TC_MAX_PATH];
  const uint8_t* header = nullptr;
  const uint8_t* parts[4] = {};
  uint32_t sizes[4] = {};
  bool firstGen = false;
  if (!TCObjectFileName(mgr->localeDir, obj->type, obj->id, name, TC_MAX_PATH)) {
    *error = TCE_READ;
  } else if ((obj->file = TCOpenFile(name, 0, 0, error)) != nullptr &&
             (header = MapHeader(obj->file, error)) != nullptr) {
    // The header gives the part count at byte 8, capped at 4, then a 16-bit size and a 32-bit
    // offset per part; a zero size leaves that part null.
    int count = TCGet16(header + 8);
    if (count > 4) count = 4;
    static const int kSize[4] = {10, 16, 24, 32}, kOff[4] = {12, 20, 28, 36};
    for (int i = 0; i < count && !*error; ++i) {
      sizes[i] = TCGet16(header + kSize[i]);
      if (sizes[i]) parts[i] = TCLoadFile(obj->file, TCGet32(header + kOff[i]), sizes[i], error);
    }
    // A codepage is first generation when the top four bits of the 32-bit word at byte 4 equal 1.
    firstGen = obj->type == TCT_CODEPAGE && (TCGet32(header + 4) >> 28) == 1;
    // A missing or undersized first part rejects the file, so fixed-offset reads stay inside it.
    if (!*error && (!parts[0] || sizes[0] < MinPart1(obj, firstGen))) *error = TCE_BADMAGIC;
  }
  uint8_t flags = 0;
  if (!*error && firstGen) {
    uint8_t* newPart2 = nullptr;
    uint32_t newSize1 = 0, newSize2 = 0;
    // A zero first size on failure means lack of memory, otherwise bad data. On success the mapped
    // originals are unloaded and the new copies flagged so TCUnloadObject frees them.
    uint8_t* newPart1 = TCFixupCodepage(parts[0], sizes[0], parts[1], sizes[1], &newPart2, &newSize1, &newSize2);
    if (!newPart1) {
      *error = newSize1 == 0 ? TCE_NOMEM : TCE_BADMAGIC;
    } else {
      TCUnloadFile(parts[0]);
      if (parts[1]) TCUnloadFile(parts[1]);
      parts[0] = newPart1;
      sizes[0] = newSize1;
      flags |= TCOF_ALLOC1;
      parts[1] = newPart2;
      sizes[1] = newSize2;
      if (newPart2) flags |= TCOF_ALLOC2;
    }
  }
  if (!*error) {
    // Check the tables before anyone reads them: a damaged file must not lead reads astray.
    TCObject probe = *obj;
    // The probe copy lets the validators see the new parts without publishing them in the shared
    // entry.
    for (int i = 0; i < 4; ++i) {
      probe.part[i] = parts[i];
      probe.partSize[i] = sizes[i];
    }
    bool sound = obj->type == TCT_CODEPAGE ? TCValidateCodepage(&probe) == 0
                 : obj->type == TCT_SORT   ? TCValidateSort(&probe) == 0
                                           : OffsetsSound(&probe);
    if (sound && obj->type == TCT_SORT) {
      // Without memory for the quick table the compares look every character up.
      auto* quick = static_cast<TCQuickElement*>(TCObjMemAlloc(TC_QUICK_CHARS * sizeof(TCQuickElement)));
      // Flags are cleared so that only the flags TCSortPrepare sets get merged.
      probe.flags = 0;
      TCSortPrepare(&probe, quick);
      flags |= probe.flags;
      std::memcpy(obj->contractionStarts, probe.contractionStarts, sizeof obj->contractionStarts);
      obj->quick = quick;
    }
    // Converted copies are freed and nulled so the failure path below does not unload them as
    // mapped views.
    if (!sound) {
      *error = TCE_BADMAGIC;
      if (flags & TCOF_ALLOC1) TCMemFree(const_cast<uint8_t*>(parts[0]));
      if (flags & TCOF_ALLOC2) TCMemFree(const_cast<uint8_t*>(parts[1]));
      parts[0] = parts[1] = nullptr;
      flags = 0;
    }
  }
  if (header) TCUnloadFile(header);
  if (!*error) {
    // Sizes, parts and flags are stored before part[0], so the acquire loads in the lookups see
    // them complete.
    for (int i = 3; i >= 0; --i) obj->partSize[i] = sizes[i];
    for (int i = 3; i >= 1; --i) obj->part[i] = parts[i];
    obj->flags = flags;
    __atomic_store_n(&obj->part[0], parts[0], __ATOMIC_RELEASE);  // last: readers test it without the lock
    TCSysLockRelease(&tcGlobals->lock);
    return obj;
  }
  // On failure every still-mapped part and the file are released, leaving the entry unloaded.
  for (int i = 0; i < 4; ++i)
    if (parts[i]) TCUnloadFile(parts[i]);
  if (obj->file) TCCloseFile(obj->file, 0);
  obj->file = nullptr;
  TCObject* result = nullptr;
  // Non-sort objects may fall back to a built-in copy unless fallback is off. The entry is then
  // returned while *error still holds the load failure.
  if (!mgr->noFallback && obj->type != TCT_SORT && TCBuiltinObject(mgr, obj) == 0) result = obj;
  TCSysLockRelease(&tcGlobals->lock);
  return result;
}

TCObject* TCGetObjFromID(TCObjManager* mgr, int type, uint16_t id, int noLoad, int* error) {
  *error = 0;
  TCTrace(0x08, "Searching for type %d, id %d", type, int(id));
  if (type < 0 || type > 3) {
    *error = TCE_NOTFOUND;
    return nullptr;
  }
  // Sort id 0 returns null with *error 0, unlike an id that is not found.
  if (type == TCT_SORT && id == 0) return nullptr;
  // A type's entries run from first[type] to the next type's start, or to count for type 3, and
  // are sorted by id.
  int low = mgr->first[type];
  int end = type == 3 ? mgr->count : mgr->first[type + 1];
  if (low >= end) {
    *error = TCE_NOTFOUND;
    return nullptr;
  }
  int high = end - 1;
  // Finds the lowest entry whose id is not below id. Ids 3, 7, 9 searched for 7: mid 1 sets high
  // 1, mid 0 sets low 1, stopping at 7.
  while (low < high) {
    int mid = (low + high) / 2;
    if (mgr->entries[mid].id < id)
      low = mid + 1;
    else
      high = mid;
  }
  TCObject* obj = &mgr->entries[low];
  if (obj->id != id) {
    *error = TCE_NOTFOUND;
    return nullptr;
  }
  // noLoad 1 returns even an unloaded entry; the acquire load pairs with the release store in
  // TCFetchObject.
  if (noLoad == 1 || __atomic_load_n(&obj->part[0], __ATOMIC_ACQUIRE)) return obj;
  return TCFetchObject(mgr, obj, error);
}

TCObject* TCGetObjFromName(TCObjManager* mgr, int type, const char* name, int length, int noLoad, int* error) {
  *error = 0;
  TCTrace(0x08, "Searching for type %d, name %.*s", type, length, name);
  if (type < 0 || type > 3 || length < 0) {
    *error = TCE_NOTFOUND;
    return nullptr;
  }
  // The sort name BINARY, in any case and optionally followed by one NUL, returns null with *error
  // 0.
  if (type == TCT_SORT && (length == 6 || (length == 7 && name[6] == 0)) && SameNoCase(name, "BINARY", 6))
    return nullptr;
  int end = type == 3 ? mgr->count : mgr->first[type + 1];
  // Linear, case-insensitive scan; the first matching entry of the type wins.
  for (int i = mgr->first[type]; i < end; ++i) {
    TCObject* obj = &mgr->entries[i];
    int n = int(std::strlen(obj->name));
    // Lengths must be equal, or the given name one byte longer ending in NUL: length 6 "en_US\0"
    // matches entry "en_US". Any other length gives -1.
    int cmp = n == length ? length : (n == length - 1 && name[length - 1] == 0) ? n : -1;
    if (cmp < 0 || !SameNoCase(obj->name, name, size_t(cmp))) continue;
    if (noLoad == 1 || __atomic_load_n(&obj->part[0], __ATOMIC_ACQUIRE)) return obj;
    return TCFetchObject(mgr, obj, error);
  }
  *error = TCE_NOTFOUND;
  return nullptr;
}

TCObject* TCGetObjFromNameW(TCObjManager* mgr, int type, const uint32_t* name, int length, int noLoad, int* error) {
  // A negative length finds nothing, as in the byte form; no block is made for it.
  if (length < 0) {
    *error = TCE_NOTFOUND;
    return nullptr;
  }
  auto* bytes = static_cast<char*>(TCMemAlloc(size_t(length) + 1));
  if (!bytes) {
    *error = TCE_NOMEM;
    return nullptr;
  }
  // Only the low byte of each code unit is kept, so values above 0xFF compare as other bytes.
  for (int i = 0; i < length; ++i) bytes[i] = char(name[i] & 0xFF);
  bytes[length] = 0;
  TCObject* obj = TCGetObjFromName(mgr, type, bytes, length, noLoad, error);
  TCMemFree(bytes);
  return obj;
}

int TCTermObjManager(TCObjManager* mgr) {
  int result = 0;
  TCDestroyAliasList(mgr);
  // Built-in and unloaded entries are skipped; the result is the last nonzero code, and the
  // manager must not be used afterwards.
  for (int i = 0; i < mgr->count; ++i) {
    TCObject* obj = &mgr->entries[i];
    if (obj->part[0] && !(obj->flags & TCOF_BUILTIN)) {
      int rc = TCUnloadObject(mgr, obj);
      if (rc) result = rc;
    }
  }
  if (mgr->entries && !TCObjMemFree(mgr->entries)) result = 1;
  if (!TCObjMemFree(mgr)) result = 1;
  return result;
}

// '#' lines and blank lines are skipped. A line starting in column 1 names a codepage (at most 32
// characters) and its aliases; lines starting with a blank add aliases to it. "X1 a b" then "  c"
// map A, B and C to X1.
int TCBuildAliasList(TCObjManager* mgr) {
  char name[TC_MAX_PATH];
  if (!TCAliasFileName(mgr->localeDir, name, TC_MAX_PATH)) {
    TCTrace(0x80, "Unable to generate alias file name");
    return 1;
  }
  FILE* f = std::fopen(name, "r");
  if (!f) {
    TCTrace(0x80, "Open of %s failed, err = %d", name, errno);
    return 1;
  }
  // thread_local gives each thread its own 32767-byte buffer off the stack.
  static thread_local char line[32767];
  char current[33] = "";
  bool open = false, failed = false;
  TCAliasRecord** tail = &mgr->aliases;
  while (!failed && std::fgets(line, sizeof line, f)) {
    // Text mode on the other platform drops the CR of CR LF; do the same here.
    size_t len = std::strlen(line);
    while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
    if (line[0] == '#') continue;
    bool blank = true;
    for (size_t i = 0; i < len; ++i)
      if (!IsBlank(line[i])) blank = false;
    if (blank) continue;
    bool continuation = IsBlank(line[0]);
    // A column-1 line ends the current codepage. A continuation with none open can only come
    // before the first codepage line and fails the build.
    if (open && !continuation) open = false;
    char* save = nullptr;
    char* tok = strtok_r(line, " \t\r\n", &save);
    if (!open) {
      if (continuation) {
        TCTrace(0x80, "Codepage name %s does not start in column 1", tok);
        failed = true;
        break;
      }
      if (std::strlen(tok) > 32) {
        TCTrace(0x80, "codepage name length (%d) for %s exceeds maximum of %d", int(std::strlen(tok)), tok, 32);
        failed = true;
        break;
      }
      std::snprintf(current, sizeof current, "%s", tok);
      TCTrace(0x10, "Processing codepage '%s'", current);
      open = true;
      tok = strtok_r(nullptr, " \t\r\n", &save);
    }
    for (; tok; tok = strtok_r(nullptr, " \t\r\n", &save)) {
      size_t n = std::strlen(tok);
      if (n > 64) {
        TCTrace(0x80, "Alias name length (%d) for %s exceeds maximum of %d", int(n), tok, 64);
        failed = true;
        break;
      }
      auto* rec = static_cast<TCAliasRecord*>(TCObjMemAlloc(sizeof(TCAliasRecord)));
      if (!rec) {
        TCTrace(0x80, "Unable to allocate %d bytes for codepage %s, alias %s", int(sizeof(TCAliasRecord)),
                current, tok);
        failed = true;
        break;
      }
      TCTrace(0x10, "Processing alias '%s'", tok);
      TCMemZero(rec, sizeof *rec);
      // Copies the whole 33-byte name, terminator included; the alias is stored upper-cased, its
      // terminator coming from the zeroing.
      std::memcpy(rec->codePage, current, sizeof current);
      for (size_t i = 0; i < n; ++i) rec->alias[i] = char(std::toupper(uint8_t(tok[i])));
      TCTrace(0x10, "Saved alias %s, length = %d", rec->alias, int(n));
      *tail = rec;
      tail = &rec->next;
    }
  }
  std::fclose(f);
  // A failure discards every record built so far, so the list is all or nothing.
  if (failed) {
    TCDestroyAliasList(mgr);
    return 1;
  }
  return 0;
}

int TCDestroyAliasList(TCObjManager* mgr) {
  TCAliasRecord* rec = mgr->aliases;
  while (rec) {
    TCAliasRecord* next = rec->next;
    TCObjMemFree(rec);
    rec = next;
  }
  // Resetting the head lets the list be rebuilt or destroyed again.
  mgr->aliases = nullptr;
  return 0;
}

const char* TCGetCodepageFromAlias(TCObjManager* mgr, const char* alias) {
  TCTrace(0x08, "Searching for %s.", alias);
  size_t n = std::strlen(alias);
  for (TCAliasRecord* rec = mgr->aliases; rec; rec = rec->next) {
    // Whole aliases of equal length match, ignoring case; the returned name lives in its record
    // until the list is destroyed.
    if (std::strlen(rec->alias) == n && SameNoCase(rec->alias, alias, n)) {
      TCTrace(0x04, "%s -> %s", alias, rec->codePage);
      return rec->codePage;
    }
  }
  return nullptr;
}

}  // extern "C"
