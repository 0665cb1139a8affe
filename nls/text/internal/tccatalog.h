// Message catalogs: the file format, the handle and the loader's internal functions.
//
//   TCCatalog* cat = TCLoadCatalog(file, locale, TC_CATALOG_WHOLE);   // 71 in lastError on a bad file
//   if (TCFindSet(cat, 3, &set, &record))
//     text = TCFindSetMessage(cat, set, &record, 40, &owned);
#pragma once

#include "nls/core/tcint.h"

constexpr uint32_t TC_CATALOG_MAGIC = 0x476CF463u;
constexpr uint32_t TC_CATALOG_VERSION = 0x10000000u;
constexpr uint32_t TC_CATALOG_ONE_PASS = 0x80000060u;
constexpr uint32_t TC_CATALOG_WHOLE = 0x80000061u;
constexpr int TC_CATALOG_HEADER = 152;
constexpr int TC_CATALOG_SET = 28;
constexpr int TC_CATALOG_MESSAGE = 12;
constexpr int TC_CATALOG_LOCALE_NAME = 132;

enum : int { TCE_CATALOG_NOHANDLE = 70, TCE_CATALOG = 71, TCE_NOMESSAGE = 72 };

// The header as it lies in the file, in the byte order it names (the reader's own).
struct TCCatalogHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t byteOrder;
  uint32_t setCount;
  uint32_t firstSet;
  char localeName[TC_CATALOG_LOCALE_NAME];
};
static_assert(sizeof(TCCatalogHeader) == TC_CATALOG_HEADER);

struct TCCatalogSet {
  uint32_t number;
  uint32_t next;
  uint32_t count;
  uint32_t index;
  uint32_t texts;
  uint32_t textSize;
  uint32_t reserved;
};
static_assert(sizeof(TCCatalogSet) == TC_CATALOG_SET);

struct TCCatalogMessage {
  uint32_t number;
  uint32_t length;
  uint32_t offset;
};
static_assert(sizeof(TCCatalogMessage) == TC_CATALOG_MESSAGE);

// A message record of a whole-loaded set: its text is a pointer into the set's copy.
struct TCCatalogMessageMem {
  uint32_t number;
  uint32_t length;
  const char* text;
};

// A set record of a whole-loaded catalog, with its index and texts copied into memory.
struct TCCatalogSetMem {
  uint32_t number;
  uint32_t next;
  uint32_t count;
  TCCatalogMessageMem* index;
  uint8_t* texts;
  uint32_t textSize;
};

struct TCCatalog {
  const uint8_t* view;
  uint32_t fileSize;
  TCCatalogSetMem* sets;
  uint32_t setCount;
  uint32_t firstSet;
  TCLocale* locale;         // the caller's: errors and the code page of the results
  TCLocale* catalogLocale;  // from the header; owned
  TCFile* file;
  uint8_t wholeLoad;
};

extern "C" {
// Makes the handle over an open catalog file (closed again when the load fails).
TCCatalog* TCLoadCatalog(TCFile* file, TCLocale* locale, uint32_t options);
// Frees a whole-loaded catalog's set table with every set's copies.
void TCFreeCatalogSets(TCCatalog* catalog);
// Copies one set's texts and index (whole load); 0 or 20 / 71.
int TCLoadCatalogSet(TCCatalog* catalog, const TCCatalogSet* record, TCCatalogSetMem* set);
// 1 when the set is there: whole load *set is its table entry, on disk `record` its copy.
int TCFindSet(TCCatalog* catalog, uint32_t number, const TCCatalogSetMem** set, TCCatalogSet* record);
// The text of a message of the set found, NUL-terminated; *owned says it must be freed.
const char* TCFindSetMessage(TCCatalog* catalog, const TCCatalogSetMem* set, const TCCatalogSet* record,
                             uint32_t number, int* owned);
}
