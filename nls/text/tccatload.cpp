// Message catalogs: loading a catalog file whole or reading it on demand, with every record,
// offset and length checked against the file, and the look-ups of sets and messages.
#include "nls/text/internal/tccatalog.h"

namespace {

// Tests the offset first and then compares the length with the remaining room, so offset plus
// length is never formed. For example, offset 0xFFFFFFF0, length 0x20 and size 1000 fail at the
// first test.
inline bool Within(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Refuses any other magic, version or byte order, and any header with no sets. The set count times
// the record size is computed in 64 bits, and the locale name must contain a NUL so that
// TCGetLocale reads a terminated string.
bool HeaderValid(const TCCatalogHeader& h, uint32_t fileSize) {
  if (h.magic != TC_CATALOG_MAGIC || h.version != TC_CATALOG_VERSION) return false;
  if (h.byteOrder != uint32_t(TCByteOrder()) || h.setCount == 0) return false;
  if (uint64_t(h.setCount) * TC_CATALOG_SET > fileSize) return false;  // more sets than the file can hold
  return std::memchr(h.localeName, 0, sizeof h.localeName) != nullptr;
}

// Index of the wanted number in an ascending table, probing the dense position first.
template <typename NumberAt>
int64_t Probe(uint32_t n, uint32_t wanted, NumberAt numberAt) {
  // Set and message numbers start at 1, so a wanted number of 0, or an empty table, finds nothing.
  if (wanted < 1 || n == 0) return -1;
  uint64_t low = 0, high, probe;
  // In an ascending table of distinct numbers from 1, index i holds at least i + 1, so number w
  // can sit no further than index w - 1. In a dense table it sits exactly there.
  if (wanted - 1 < n) {
    probe = wanted - 1;
    high = wanted;
  } else {
    probe = n / 2;
    high = n;
  }
  for (;;) {
    uint32_t m = numberAt(probe);
    if (m == wanted) return int64_t(probe);
    bool up = m < wanted;
    if (up) {
      low = probe + 1;
      // Numbers rise by at least 1 per index, so a smaller number m at the probe puts wanted at
      // most wanted - m places further on. For {1,2,5,9} and wanted 3: probe 2 reads 5, high
      // becomes 2, probe 1 reads 2, the bound stays 2, the range is empty, and the result is -1.
      uint64_t bound = probe + 1 + (wanted - m);
      if (bound < high) high = bound;
    } else {
      high = probe;
    }
    if (low >= high) return -1;
    // The step halves the open range, and the clamps keep the probe inside [low, high).
    uint64_t step = high - low == 1 ? 1 : (high - low) / 2;
    probe = up ? probe + step : probe - step;
    if (probe < low) probe = low;
    if (probe >= high) probe = high - 1;
  }
}

// Callers bound offsets by fileSize, which TCLoadCatalog keeps at or below INT32_MAX, so the
// int32_t cast keeps the value. A short read or an error counts as failure.
bool ReadAt(TCFile* file, uint32_t offset, void* buffer, uint32_t count) {
  int err = 0;
  if (TCSeekFile(file, int32_t(offset), TC_SEEK_SET) != 0) return false;
  return TCReadFile(file, buffer, count, &err) == count && err == 0;
}

// Undoes whatever TCLoadCatalog had acquired, including the file it took over, and returns nullptr
// so that callers can return its result directly.
TCCatalog* Refuse(TCCatalog* c, int code) {
  c->locale->lastError = code;
  TCFreeCatalogSets(c);
  if (c->view) TCUnloadFile(c->view);
  if (c->catalogLocale) TCReleaseLocale(c->catalogLocale, 0);
  TCCloseFile(c->file, 0);
  TCMemFree(c);
  return nullptr;
}

// On disk: reads and checks the header at the first look-up.
bool ReadHeader(TCCatalog* c) {
  // A non-null catalogLocale marks the header as already read and checked. On any failure it stays
  // null, so the next look-up checks again.
  if (c->catalogLocale) return true;
  TCCatalogHeader h;
  if (c->fileSize < uint32_t(TC_CATALOG_HEADER) || !ReadAt(c->file, 0, &h, sizeof h) || !HeaderValid(h, c->fileSize))
    return false;
  int rc;
  c->catalogLocale = TCGetLocale(h.localeName, 0, &rc);
  if (!c->catalogLocale) return false;
  c->firstSet = h.firstSet;
  c->setCount = h.setCount;
  return true;
}

}  // namespace

extern "C" {

// Walks setCount entries. TCLoadCatalog zeroes the array before filling it, so entries not yet
// loaded hold null pointers.
void TCFreeCatalogSets(TCCatalog* c) {
  if (!c->sets) return;
  for (uint32_t i = 0; i < c->setCount; ++i) {
    TCMemFree(c->sets[i].index);
    TCMemFree(c->sets[i].texts);
  }
  TCMemFree(c->sets);
  c->sets = nullptr;
}

// Takes over the file: every failing path closes it. On demand, the catalog is returned after only
// the size is recorded.
TCCatalog* TCLoadCatalog(TCFile* file, TCLocale* locale, uint32_t options) {
  int64_t size = TCFileSize(file);
  if (size < 0 || size > int64_t(INT32_MAX)) {  // offsets are read and sought as 32-bit values
    locale->lastError = TCE_CATALOG;
    TCCloseFile(file, 0);
    return nullptr;
  }
  auto* c = static_cast<TCCatalog*>(TCMemAlloc(sizeof(TCCatalog)));
  if (!c) {
    locale->lastError = TCE_NOMEM;
    TCCloseFile(file, 0);
    return nullptr;
  }
  TCMemZero(c, sizeof *c);
  c->fileSize = uint32_t(size);
  c->file = file;
  c->locale = locale;
  c->wholeLoad = (options & TC_CATALOG_WHOLE) == TC_CATALOG_WHOLE;
  if (!c->wholeLoad) return c;
  if (c->fileSize < uint32_t(TC_CATALOG_HEADER)) return Refuse(c, TCE_CATALOG);
  int err = 0;
  c->view = TCLoadFile(file, 0, c->fileSize, &err);
  if (!c->view) return Refuse(c, err ? err : TCE_CATALOG);
  TCCatalogHeader h;
  std::memcpy(&h, c->view, sizeof h);
  if (!HeaderValid(h, c->fileSize)) return Refuse(c, TCE_CATALOG);
  int rc;
  c->catalogLocale = TCGetLocale(h.localeName, 0, &rc);
  if (!c->catalogLocale) return Refuse(c, TCE_CATALOG);
  c->firstSet = h.firstSet;
  // HeaderValid has already bounded setCount by fileSize divided by the record size, so a damaged
  // count cannot request a huge array.
  c->sets = static_cast<TCCatalogSetMem*>(TCMemAlloc(sizeof(TCCatalogSetMem) * h.setCount));
  if (!c->sets) return Refuse(c, TCE_NOMEM);
  TCMemZero(c->sets, sizeof(TCCatalogSetMem) * h.setCount);
  // setCount is set only after the array is zeroed, so Refuse frees only zeroed or filled entries.
  c->setCount = h.setCount;
  uint32_t at = h.firstSet;
  // The chain is followed exactly setCount times, so a next link that loops back ends the loop
  // instead of hanging it.
  for (uint32_t i = 0; i < h.setCount; ++i) {
    if (!Within(at, TC_CATALOG_SET, c->fileSize)) return Refuse(c, TCE_CATALOG);
    TCCatalogSet record;
    std::memcpy(&record, c->view + at, sizeof record);
    if (int rc2 = TCLoadCatalogSet(c, &record, &c->sets[i])) return Refuse(c, rc2);
    at = record.next;
  }
  return c;
}

// Copies the set's texts out of the view, and points each index entry into that copy, so the set
// owns both allocations. count grows one entry at a time, so only checked entries count.
int TCLoadCatalogSet(TCCatalog* c, const TCCatalogSet* record, TCCatalogSetMem* set) {
  set->number = record->number;
  set->next = record->next;
  set->count = 0;
  set->textSize = record->textSize;
  if (!Within(record->texts, record->textSize, c->fileSize)) return TCE_CATALOG;
  if (!Within(record->index, uint64_t(record->count) * TC_CATALOG_MESSAGE, c->fileSize)) return TCE_CATALOG;
  // A zero-size text area still gets a 1-byte allocation, so a null result means only that memory
  // ran out.
  set->texts = static_cast<uint8_t*>(TCMemAlloc(record->textSize ? record->textSize : 1));
  if (!set->texts) return TCE_NOMEM;
  std::memcpy(set->texts, c->view + record->texts, record->textSize);
  set->index = static_cast<TCCatalogMessageMem*>(TCMemAlloc(sizeof(TCCatalogMessageMem) * (record->count ? record->count : 1)));
  if (!set->index) return TCE_NOMEM;
  for (uint32_t i = 0; i < record->count; ++i) {
    TCCatalogMessage m;
    std::memcpy(&m, c->view + record->index + uint64_t(i) * TC_CATALOG_MESSAGE, sizeof m);
    // The text and its NUL lie inside the set's text area.
    if (m.offset >= record->textSize || !std::memchr(set->texts + m.offset, 0, record->textSize - m.offset))
      return TCE_CATALOG;
    set->index[i] = {m.number, m.length, reinterpret_cast<const char*>(set->texts + m.offset)};
    set->count = i + 1;
  }
  return 0;
}

// Returns 1 when the set is found. On disk, *set stays null and the caller uses the record read
// into *record instead. A missing set leaves lastError alone; only a bad header or record sets
// TCE_CATALOG.
int TCFindSet(TCCatalog* c, uint32_t number, const TCCatalogSetMem** set, TCCatalogSet* record) {
  *set = nullptr;
  if (c->wholeLoad) {
    int64_t i = Probe(c->setCount, number, [&](uint64_t k) { return c->sets[k].number; });
    if (i < 0) return 0;
    *set = &c->sets[i];
    return 1;
  }
  if (!ReadHeader(c)) {
    c->locale->lastError = TCE_CATALOG;
    return 0;
  }
  uint32_t at = c->firstSet;
  // The chain is followed at most as many records as the header counts, so a loop ends.
  for (uint32_t walked = 0; walked < c->setCount; ++walked) {
    if (!Within(at, TC_CATALOG_SET, c->fileSize) || !ReadAt(c->file, at, record, sizeof *record)) {
      c->locale->lastError = TCE_CATALOG;
      return 0;
    }
    if (record->number == number) return 1;
    if (record->next == 0) return 0;
    at = record->next;
  }
  return 0;
}

// A whole-loaded catalog returns a pointer into the set's texts, with *owned 0. On disk, a copy is
// allocated and *owned is 1, so the caller must free it. The on-disk path scans the index in file
// order, so it does not need numbers sorted.
const char* TCFindSetMessage(TCCatalog* c, const TCCatalogSetMem* set, const TCCatalogSet* record, uint32_t number,
                             int* owned) {
  *owned = 0;
  if (c->wholeLoad) {
    int64_t i = Probe(set->count, number, [&](uint64_t k) { return set->index[k].number; });
    return i < 0 ? nullptr : set->index[i].text;
  }
  if (record->textSize == 0) return nullptr;
  if (!Within(record->index, uint64_t(record->count) * TC_CATALOG_MESSAGE, c->fileSize)) return nullptr;
  if (!Within(record->texts, record->textSize, c->fileSize)) return nullptr;
  for (uint32_t i = 0; i < record->count; ++i) {
    TCCatalogMessage m;
    // The product i * TC_CATALOG_MESSAGE cannot overflow 32 bits, because the whole index was
    // checked against fileSize above.
    if (!ReadAt(c->file, record->index + i * uint32_t(TC_CATALOG_MESSAGE), &m, sizeof m)) return nullptr;
    if (m.number != number) continue;
    // A length beyond the text area is refused before anything is allocated.
    if (!Within(m.offset, m.length, record->textSize)) return nullptr;
    auto* text = static_cast<char*>(TCMemAlloc(size_t(m.length) + 1));
    if (!text) return nullptr;
    if (!ReadAt(c->file, record->texts + m.offset, text, m.length)) {
      TCMemFree(text);
      return nullptr;
    }
    // The stored length excludes the NUL, so it is added here.
    text[m.length] = 0;
    *owned = 1;
    return text;
  }
  return nullptr;
}

}  // extern "C"
