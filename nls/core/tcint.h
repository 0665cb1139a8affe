// The library's internal records and routines: global area, hooks, file layer, object
// manager, built-in objects and the code-page core. One header for all of YLG's parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "nls/ylg.h"
#include "runtime/yrs/bss1.h"

// ---- error codes -------------------------------------------------------------------------
enum : int {
  TCE_OK = 0,
  TCE_SYSTEM = 1,
  TCE_BADARG = 2,
  TCE_DIRWARN = 10,
  TCE_OBJMGR = 11,
  TCE_NOMEM = 20,
  TCE_RELEASE = 21,
  TCE_NOCODEPAGE = 30,
  TCE_NOLANGUAGE = 31,
  TCE_NOLCID = 32,
  TCE_NOSORT = 33,
  TCE_NOTERRITORY = 34,
  TCE_BADITEM = 35,
  TCE_NOSBCS = 36,
  TCE_NOTFOUND = 37,
  TCE_TOOSMALL = 40,
  TCE_FILENOTFOUND = 1000,
  TCE_ACCESS = 1001,
  TCE_WRITEMODE = 1002,
  TCE_READ = 1003,
  TCE_UNMAP = 1005,
  TCE_BADMAGIC = 2000,
};

constexpr uint32_t TC_NO_FALLBACK = 0x80000001u;
constexpr uint32_t TC_MAGIC = 0x476CF462u;
constexpr int TC_MAX_PATH = 260;
constexpr uint16_t TC_UTF8_ID = 57352;
constexpr uint16_t TC_ASCII_ID = 367;

enum TCObjType : uint8_t { TCT_LANGUAGE = 0, TCT_TERRITORY = 1, TCT_CODEPAGE = 2, TCT_SORT = 3 };

// ---- little-endian readers (all file data is little-endian) --------------------------------
inline uint16_t TCGet16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t TCGet32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// ---- system services: lock, environment, trace --------------------------------------------
using TCSysLock = BSS1_Lock;
void TCSysLockInit(TCSysLock* lock);
void TCSysLockGet(TCSysLock* lock);
void TCSysLockRelease(TCSysLock* lock);
void TCSysLockDestroy(TCSysLock* lock);
// Trace classes: 0x80 error, 0x40 entry/exit, 0x10 state, 0x08 detail, 0x04 alias hits.
void TCTrace(int cls, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// ---- global area and hooks ------------------------------------------------------------------
struct TCObjManager;

struct TCGlobals {
  uintptr_t hookData;
  uint16_t initCount;
  TCSysLock lock;
  TCObjManager* objManager;
  uint32_t alignment;
  char dirSeparator[2];
  char nameSeparator[2];
};

extern TCGlobals* tcGlobals;
extern TCAllocFn tcAllocFn;
extern TCFreeFn tcFreeFn;
extern TCAllocFn tcObjAllocFn;
extern TCFreeFn tcObjFreeFn;
extern TCLocale* tcGlobalLocale;

extern "C" {
void* TCDefaultAlloc(uintptr_t hookData, size_t size);
int TCDefaultFree(uintptr_t hookData, void* block);

void* TCMemAlloc(size_t size);
int TCMemFree(void* block);  // non-zero when the hook freed it
void* TCMemRealloc(void* old, size_t size, size_t copy);
void* TCObjMemAlloc(size_t size);
int TCObjMemFree(void* block);
void TCMemZero(void* block, size_t size);
void TCMemCopy(void* dst, const void* src, size_t size);
int TCGetEnv(const char* name, char* buffer, int size);
int TCByteOrder();
}

// ---- file layer ------------------------------------------------------------------------------
struct TCFile {
  int handle;    // descriptor
  int mapping;   // 1 once a view was made
  uint8_t mode;  // 0 read, 1 write, 2 update
  uint8_t temporary;
  uint8_t endOfFile;
  char targetStem[TC_MAX_PATH + 1];
  char targetExt[TC_MAX_PATH];
  void* writer;  // write mode: the platform file the bytes go through (handle is -1 then)
};

enum { TC_SEEK_SET = 10, TC_SEEK_CUR = 11, TC_SEEK_END = 12 };

extern "C" {
TCFile* TCOpenFile(const char* path, int mode, int noTemporary, int* error);
int TCCloseFile(TCFile* file, int discard);
uint32_t TCReadFile(TCFile* file, void* buffer, uint32_t count, int* error);
// Write mode: writes all `count` bytes (the count, or 0 with the error word set).
uint32_t TCWriteFile(TCFile* file, const void* buffer, uint32_t count, int* error);
int TCSeekFile(TCFile* file, int32_t offset, int origin);
const uint8_t* TCLoadFile(TCFile* file, uint32_t offset, uint32_t length, int* error);
int TCUnloadFile(const void* address);
// Size of the file (for checking header offsets against it); -1 on failure.
int64_t TCFileSize(TCFile* file);
}

// ---- object manager -------------------------------------------------------------------------
struct TCObject {
  uint16_t id;
  uint8_t type;
  uint8_t flags;  // 0x1 built-in data, 0x2..0x10 object part 1..4 is an allocated block
  char name[34];
  TCFile* file;
  const uint8_t* part[4];
  uint32_t partSize[4];  // checked sizes of the parts (the readers validate against them)
  // Sort objects with TCOF_START_FILTER: a bit per hashed character that may begin a contraction.
  uint64_t contractionStarts[4];
  // Sort objects: the elements of U+0000 to U+00FF made at load (a long-lived block), or null.
  const struct TCQuickElement* quick;
};

enum : uint8_t { TCOF_BUILTIN = 0x1, TCOF_ALLOC1 = 0x2, TCOF_ALLOC2 = 0x4, TCOF_ALLOC3 = 0x8, TCOF_ALLOC4 = 0x10 };
// A sort object whose expansion entries stand in character order (found at load): searched by halves.
constexpr uint8_t TCOF_SORTED_EXPANSIONS = 0x20;
// A sort object whose contractionStarts filter was filled at load.
constexpr uint8_t TCOF_START_FILTER = 0x40;
// A sort object whose every element keeps in string order each level it has a weight at (found at load).
constexpr uint8_t TCOF_ALL_FORWARD = 0x80;

struct TCAliasRecord {
  TCAliasRecord* next;
  char codePage[33];
  char alias[65];
};

struct TCObjManager {
  TCObject* entries;
  uint16_t first[4];
  uint16_t count;
  uint8_t noFallback;
  char localeDir[TC_MAX_PATH];
  TCAliasRecord* aliases;
};

constexpr int TC_HEADER_SIZE = 76;
constexpr int TC_OBJDISK_SIZE = 38;

extern "C" {
TCObjManager* TCInitObjManager(const char* dir, uint32_t options, int* error);
int TCTermObjManager(TCObjManager* mgr);
TCObject* TCGetObjFromID(TCObjManager* mgr, int type, uint16_t id, int noLoad, int* error);
TCObject* TCGetObjFromName(TCObjManager* mgr, int type, const char* name, int length, int noLoad, int* error);
TCObject* TCGetObjFromNameW(TCObjManager* mgr, int type, const uint32_t* name, int length, int noLoad, int* error);
TCObject* TCFetchObject(TCObjManager* mgr, TCObject* obj, int* error);
int TCUnloadObject(TCObjManager* mgr, TCObject* obj);
const char* TCGetCodepageFromAlias(TCObjManager* mgr, const char* alias);
int TCBuildAliasList(TCObjManager* mgr);
int TCDestroyAliasList(TCObjManager* mgr);
char* TCControlFileName(const char* dir, char* buffer, int size);
char* TCObjectFileName(const char* dir, int type, uint16_t id, char* buffer, int size);
char* TCAliasFileName(const char* dir, char* buffer, int size);
int TCLocaleDirectory(char* buffer, int size, int which);

// Built-in objects.
int TCBuiltinTable(TCObjManager* mgr);
int TCBuiltinObject(TCObjManager* mgr, TCObject* obj);
const uint8_t* TCBuiltinLanguage(int copy);
const uint8_t* TCBuiltinTerritory(int copy);
const uint8_t* TCBuiltinCodepage(int copy);
const uint8_t* TCBuiltinFromUnicode(int copy);
}
constexpr uint32_t TC_BUILTIN_LANGUAGE_SIZE = 578;
constexpr uint32_t TC_BUILTIN_TERRITORY_SIZE = 192;
constexpr uint32_t TC_BUILTIN_FROMU_SIZE = 259;

// ---- code pages ------------------------------------------------------------------------------
// The first object part of a code page: its header (current layout).
namespace tccp {
constexpr int SUBST = 0, LF = 1, CR = 2, LS = 3, PS = 4, MAXW = 5, PAIRS = 6, SO = 8, SI = 9;
constexpr int LENGTH = 10, UPPER = 266, LOWER = 522, TOUCS = 778, CLASS = 1292, INDEX = 2316;
constexpr int FLAGS = 4364, OFF_WIDTH = 4366, OFF_PAIRS = 4368, OFF_CTREE = 4370, OFF_CREC = 4372;
constexpr int OFF_LEAVES = 4374, HEADER = 4376;
constexpr uint16_t F_ASCII = 0x1, F_SHIFT = 0x2;
// The same header in the first-generation layout.
constexpr int G1_LENGTH = 8, G1_UPPER = 264, G1_LOWER = 520, G1_TOUCS = 776, G1_CLASS = 1288;
constexpr int G1_INDEX = 2312, G1_FLAGS = 4360, G1_OFFS = 4362, G1_HEADER = 4372;
}  // namespace tccp

inline const uint8_t* TCCp(const TCObject* cp) { return cp->part[0]; }
inline int TCCpMaxWidth(const TCObject* cp) { return cp->part[0][tccp::MAXW]; }
inline int TCCpLen(const TCObject* cp, uint8_t b) { return cp->part[0][tccp::LENGTH + b]; }
inline char16_t TCCpToUcs(const TCObject* cp, uint8_t b) {
  return char16_t(TCGet16(cp->part[0] + tccp::TOUCS + 2 * b));
}
inline uint16_t TCCpFlags(const TCObject* cp) { return TCGet16(cp->part[0] + tccp::FLAGS); }
inline bool TCCpShift(const TCObject* cp) { return (TCCpFlags(cp) & tccp::F_SHIFT) != 0; }
inline bool TCCpAscii(const TCObject* cp) { return (TCCpFlags(cp) & tccp::F_ASCII) != 0; }
inline uint8_t TCCpSO(const TCObject* cp) { return cp->part[0][tccp::SO]; }
inline uint8_t TCCpSI(const TCObject* cp) { return cp->part[0][tccp::SI]; }
inline uint32_t TCCpClassWord(const TCObject* cp, uint8_t b) { return TCGet32(cp->part[0] + tccp::CLASS + 4 * b); }

extern "C" {
char16_t TCMbcharToUcs2(const TCObject* cp, const uint8_t* bytes);
char16_t TCPackedToUcs2(const TCObject* cp, uint32_t packed);
int TCUcs2ToMbchar(const TCObject* cp, char16_t c, uint8_t* out);
uint32_t TCUcs2ToPacked(const TCObject* cp, char16_t c);
uint8_t* TCFixupCodepage(const uint8_t* part1, uint32_t size1, const uint8_t* part2, uint32_t size2,
                         uint8_t** newPart2, uint32_t* newSize1, uint32_t* newSize2);
uint32_t TCPackChar(const TCObject* cp, const uint8_t* bytes);
uint32_t TCPackShiftedChar(const TCObject* cp, const uint8_t* bytes, TCState state);
int TCUnpackChar(uint8_t* out, uint32_t packed);
int TCPackedLength(uint32_t packed);
const uint8_t* TCCharTypeEntry(const TCObject* cp, const uint8_t* bytes);
const uint8_t* TCCharTypeEntryPacked(const TCObject* cp, uint32_t packed);
void TCMapChar(const TCObject* cp, const uint8_t* src, uint8_t* out, uint32_t mask);
uint32_t TCMapPacked(const TCObject* cp, uint32_t packed, uint32_t mask);
int TCMapShiftedChar(const TCObject* cp, const uint8_t* src, uint8_t* out, uint32_t mask);
int TCNameToUcs2(const char* bytes, int length, char16_t* out);
int TCUcs2ToName(const char16_t* units, int length, char* out);
int TCStringToUcs2(const TCObject* cp, const uint8_t* bytes, int length, char16_t* out);
int TCUcs2ToString(const TCObject* cp, const char16_t* units, TCState state, int length, uint8_t* out);
int TCCharsToBytes(const TCObject* cp, const uint8_t* bytes, TCState state, int n);
// Full-width form of a packed character from the width pairs; 0 when it has none.
uint32_t TCWidenPacked(const TCObject* cp, uint32_t packed);
// Narrow form of a full-width character: the byte whose width entry it is, else the pair key; 0 for none.
uint32_t TCNarrowPacked(const TCObject* cp, uint32_t packed);
int TCBytesToChars(const TCObject* cp, const uint8_t* bytes, TCState state, int n);
// Checks a code page's tables against its part sizes; 0 when sound.
int TCValidateCodepage(const TCObject* cp);
}

// ---- case and width of UCS-2 characters ------------------------------------------------------
extern "C" {
char16_t TCToLowerUcs(TCLocale* locale, char16_t c);
char16_t TCToUpperUcs(TCLocale* locale, char16_t c);
char16_t TCToFullWidthUcs(TCLocale* locale, char16_t c);
char16_t TCToHalfWidthUcs(TCLocale* locale, char16_t c);
// A language's special mapping (item 44 upper case, 45 lower case): 0 none, 1 or 2 result units.
int TCLookupSpecialMapping(const TCObject* language, char16_t first, char16_t second, char16_t* result1,
                           char16_t* result2, int item);
}

// The largest byte length up to len that ends on a character boundary (shift-state walk).
extern "C" int AdjustLength(TCLocale* locale, const char* str, TCState state, int len);

// ---- locales ---------------------------------------------------------------------------------
inline TCLocale* TCResolve(TCLocale* loc) { return loc ? loc : tcGlobalLocale; }
// Returns the value of a UCS-2 item of the territory data (texts run to the next offset).
const char16_t* TCTerritoryText(const TCObject* territory, int offsetField, int* units);

extern "C" {
int TCLocaleSetModifiable(TCLocale* loc);
int TCLocaleSetTerritory(TCLocale* loc, TCObject* territory);
int TCLocaleSetCodepage(TCLocale* loc, TCObject* codePage);
void TCLocaleFreeReplaced(const TCLocale* kept, const TCLocale* givenUp);
int TCConvertCodepageText(const TCObject* src, const TCObject* dst, const uint8_t* text, uint8_t* out);
int TCLocaleFullName(TCLocale* loc, char* buffer);
}

// ---- sort objects and collation elements ----------------------------------------------------
namespace tcsort {
constexpr int DEF_SECONDARY = 0, DEF_TERTIARY = 1, EXPANSIONS = 2, CONTRACTIONS = 4, PAGES = 6;
constexpr int OFF_WEIGHTS = 0x406, OFF_EXPANSIONS = 0x408, OFF_CONTRACTIONS = 0x40A, HEADER = 0x40C;
constexpr uint8_t PAGE_EMPTY = 0x1, PAGE_PRIMARY = 0x2, PAGE_FOURTH = 0x4;
constexpr uint16_t W_FOURTH = 0x8000, W_EXPANDS = 0x4000, W_DIRECTION = 0x3C00;
constexpr int WEIGHT_SIZE = 6, EXPANSION_SIZE = 14, CONTRACTION_SIZE = 10;
// Direction bits: a set bit keeps the level in string order.
constexpr unsigned D_PRIMARY = 8, D_SECONDARY = 4, D_TERTIARY = 2, D_FOURTH = 1;
}  // namespace tcsort

struct TCCollElement {
  uint16_t primary;
  uint8_t secondary;
  uint8_t tertiary;
  uint16_t fourth;
};

// The four level runs of one string: primary weights and (position, weight) pairs are kept
// most significant byte first, so that a run compares as bytes.
struct TCLevelRuns {
  uint8_t* start[4];
  uint8_t* end[4];
};

inline uint16_t TCSortContractionCount(const TCObject* sort) { return TCGet16(sort->part[0] + tcsort::CONTRACTIONS); }

// The bit of the contraction-start filter that stands for c.
inline unsigned TCContractionStartBit(char16_t c) { return (c ^ (c >> 8)) & 0xFF; }
// False only when no contraction of the sort begins with c (without a filter: always true).
inline bool TCMayStartContraction(const TCObject* sort, char16_t c) {
  if (!(sort->flags & TCOF_START_FILTER)) return true;
  const unsigned bit = TCContractionStartBit(c);
  return (sort->contractionStarts[bit >> 6] >> (bit & 63)) & 1;
}

// A character's elements as the compares' inner loops take them from a sort object's quick table.
struct TCQuickElement {
  TCCollElement first, second;
  uint8_t kind;  // TCQ_NONE, TCQ_ONE, TCQ_TWO or TCQ_LOOKUP
  uint8_t mask;
};
// Kinds of quick-table entries. One or two elements are listed only when they keep every level
// in string order and no contraction begins with the character.
enum : uint8_t { TCQ_NONE = 0, TCQ_ONE = 1, TCQ_TWO = 2, TCQ_LOOKUP = 3 };
constexpr int TC_QUICK_CHARS = 256;

// True when the element keeps every level it has a weight at in string order.
inline bool TCElementForward(const TCCollElement& e, unsigned mask) {
  using namespace tcsort;
  const unsigned needs = (e.primary ? D_PRIMARY : 0) | (e.secondary ? D_SECONDARY : 0) |
                         (e.tertiary ? D_TERTIARY : 0) | (e.fourth ? D_FOURTH : 0);
  return (mask & needs) == needs;
}

// The lookups inline, for the compares' inner loops.
inline int TCLookupElements(const TCObject* sort, char16_t c, TCCollElement* first, TCCollElement* second,
                            unsigned* mask) {
  using namespace tcsort;
  const uint8_t* d = sort->part[0];
  const uint8_t* page = d + PAGES + 4 * (c >> 8);
  const uint8_t type = page[0];
  const uint16_t base = TCGet16(page + 2);
  if (type & PAGE_EMPTY) return 0;
  if (type & (PAGE_PRIMARY | PAGE_FOURTH)) {
    const uint16_t w = uint16_t(base + (c & 0xFF));
    *first = (type & PAGE_PRIMARY) ? TCCollElement{w, 0, 0, 0} : TCCollElement{0, 0, 0, w};
    *mask = page[1];
    return 1;
  }
  const uint8_t* e = d + TCGet16(d + OFF_WEIGHTS) + WEIGHT_SIZE * (size_t(base) + (c & 0xFF));
  const uint16_t flags = TCGet16(e + 4);
  *mask = (flags & W_DIRECTION) >> 10;
  if (flags & W_EXPANDS) {
    const uint8_t* x = d + TCGet16(d + OFF_EXPANSIONS);
    unsigned n = TCGet16(d + EXPANSIONS);
    if (sort->flags & TCOF_SORTED_EXPANSIONS) {
      while (n > 1) {  // to the last entry not above c
        const unsigned half = n / 2;
        if (TCGet16(x + EXPANSION_SIZE * half) <= c) x += EXPANSION_SIZE * half;
        n -= half;
      }
    }
    for (unsigned i = 0; i < n; ++i, x += EXPANSION_SIZE) {
      if (TCGet16(x) != c) continue;
      *first = {TCGet16(x + 2), x[4], x[5], 0};
      *second = {TCGet16(x + 6), x[8], x[9], 0};
      return 2;
    }
    return 0;
  }
  const uint16_t w = TCGet16(e);
  *first = (flags & W_FOURTH) ? TCCollElement{0, 0, 0, w} : TCCollElement{w, e[2], e[3], 0};
  return 1;
}

inline int TCLookupPair(const TCObject* sort, char16_t c1, char16_t c2, TCCollElement* element, unsigned* mask) {
  using namespace tcsort;
  const uint8_t* d = sort->part[0];
  const uint8_t* x = d + TCGet16(d + OFF_CONTRACTIONS);
  for (unsigned i = 0, n = TCGet16(d + CONTRACTIONS); i < n; ++i, x += CONTRACTION_SIZE) {
    if (TCGet16(x) != c1 || TCGet16(x + 2) != c2) continue;
    const uint16_t w = TCGet16(x + 4), flags = TCGet16(x + 8);
    *element = flags < W_FOURTH ? TCCollElement{w, x[6], x[7], 0} : TCCollElement{0, 0, 0, w};
    *mask = (flags & W_DIRECTION) >> 10;
    return 1;
  }
  return 0;
}

extern "C" {
int TCLookupCollationElements(const TCObject* sort, char16_t c, TCCollElement* first, TCCollElement* second,
                              unsigned* mask);
int TCLookupContraction(const TCObject* sort, char16_t c1, char16_t c2, TCCollElement* element, unsigned* mask);
void TCAddCollationElement(const TCCollElement* element, uint16_t position, unsigned mask, TCLevelRuns* runs);
int TCBuildSortKey(TCLocale* locale, uint8_t* output, int outputSize, const char16_t* units, int count);
// Checks a sort object's tables against its size; 0 when sound.
int TCValidateSort(const TCObject* sort);
// True when the expansion entries of a sound sort object stand in ascending character order.
int TCSortExpansionsSorted(const TCObject* sort);
// What a sound sort object gets at load for the compares: the flags TCOF_SORTED_EXPANSIONS,
// TCOF_ALL_FORWARD and TCOF_START_FILTER with its filter, and the quick table when `quick`
// (TC_QUICK_CHARS entries, owned by the caller) is not null.
void TCSortPrepare(TCObject* sort, TCQuickElement* quick);
}
