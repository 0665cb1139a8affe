// Built-in English language, United States territory and US-ASCII code page: the objects
// the library serves when its locale directory or an object file cannot be read.
#include <array>
#include <string>
#include <vector>

#include "nls/core/tcint.h"

namespace {

// Both helpers write little-endian values at a fixed offset into space that already exists.
void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}
// Each char becomes a 16-bit little-endian unit with a zero high byte, followed by a zero unit.
// For example, "EN" takes 6 bytes.
void AppendText(std::vector<uint8_t>& v, const char* s) {
  for (; *s; ++s) {
    v.push_back(uint8_t(*s));
    v.push_back(0);
  }
  v.push_back(0);
  v.push_back(0);
}

std::vector<uint8_t> MakeLanguage() {
  static const char* const items[] = {
      "EN", "English", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday",
      "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "January", "February", "March", "April", "May",
      "June", "July", "August", "September", "October", "November", "December", "", "Jan", "Feb", "Mar",
      "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "", "AM", "PM"};
  // The header is 102 bytes: two words set to 1 at offsets 0 and 2, with the word at 6 left zero,
  // then 44 text offsets from byte 10 and two more at 98 and 100.
  std::vector<uint8_t> v(102, 0);
  Put16(v, 0, 1);
  Put16(v, 2, 1);
  for (int i = 0; i < 44; ++i) {
    // Each offset points to where its text is about to be appended. "EN" lands at 102 and
    // "English" at 108.
    Put16(v, 10 + 2 * size_t(i), uint16_t(v.size()));
    AppendText(v, items[i]);
  }
  // Both trailing offsets point to the end of the image, where nothing follows.
  Put16(v, 10 + 88, uint16_t(v.size()));
  Put16(v, 10 + 90, uint16_t(v.size()));
  return v;
}

std::vector<uint8_t> MakeTerritory() {
  // The header is 46 bytes: five separator characters as 16-bit values at 0 to 8, numeric fields
  // from 10 to 21, eleven text offsets from 22 to 42, and a final offset at 44.
  std::vector<uint8_t> v(46, 0);
  const char seps[] = ".,,.,";
  for (int i = 0; i < 5; ++i) Put16(v, 2 * size_t(i), uint16_t(seps[i]));
  Put16(v, 10, 2);
  Put16(v, 12, 2);
  Put16(v, 14, 2);
  v[16] = 3;
  v[17] = 0;
  Put16(v, 18, 0);
  Put16(v, 20, 0x6B);
  static const char* const texts[] = {"USA", "United States", "3;0", "3;0", "$", "USD", "", "-",
                                      "%#I:%M:%S %p", "%#m/%#d/%y", "%A, %B %d, %Y"};
  for (int i = 0; i < 11; ++i) {
    // The texts follow the header in order. "USA" sits at 46 and "United States" at 54.
    Put16(v, 22 + 2 * size_t(i), uint16_t(v.size()));
    AppendText(v, texts[i]);
  }
  Put16(v, 44, uint16_t(v.size()));
  return v;
}

// Gives the class word from inclusive byte ranges that cover 0x00 to 0x7F; bytes from 0x80 up
// match no range and get 0.
uint32_t AsciiClass(int b) {
  struct Range {
    int lo, hi;
    uint32_t word;
  };
  static const Range ranges[] = {
      {0x00, 0x08, 0x10000700}, {0x09, 0x09, 0x120803C0}, {0x0A, 0x0D, 0x12000740}, {0x0E, 0x1F, 0x10000700},
      {0x20, 0x20, 0x121002C0}, {0x21, 0x22, 0x12200220}, {0x23, 0x25, 0x12008220}, {0x26, 0x26, 0x12000A20},
      {0x27, 0x27, 0x10200220}, {0x28, 0x2A, 0x12200220}, {0x2B, 0x2B, 0x12008220}, {0x2C, 0x2C, 0x12020220},
      {0x2D, 0x2D, 0x10008220}, {0x2E, 0x2F, 0x12004220}, {0x30, 0x39, 0x10002218}, {0x3A, 0x3A, 0x12020220},
      {0x3B, 0x3F, 0x12200220}, {0x40, 0x40, 0x12000A20}, {0x41, 0x46, 0x10000A13}, {0x47, 0x5A, 0x10000A03},
      {0x5B, 0x60, 0x12200220}, {0x61, 0x66, 0x10000A15}, {0x67, 0x7A, 0x10000A05}, {0x7B, 0x7E, 0x12200220},
      {0x7F, 0x7F, 0x10000700}};
  for (const auto& r : ranges)
    if (b >= r.lo && b <= r.hi) return r.word;
  return 0;
}

std::vector<uint8_t> MakeCodepage() {
  using namespace tccp;
  std::vector<uint8_t> v(HEADER, 0);
  v[SUBST] = '?';
  v[LF] = 0x0A;
  v[CR] = 0x0D;
  v[LS] = 0x0A;
  v[PS] = 0x0A;
  v[MAXW] = 1;
  for (int b = 0; b < 256; ++b) {
    v[LENGTH + b] = 1;
    // Only ASCII letters change case, by 32; bytes from 0x80 up map to U+FFFD.
    v[UPPER + b] = uint8_t(b >= 'a' && b <= 'z' ? b - 32 : b);
    v[LOWER + b] = uint8_t(b >= 'A' && b <= 'Z' ? b + 32 : b);
    Put16(v, TOUCS + 2 * size_t(b), uint16_t(b < 0x80 ? b : 0xFFFD));
    Put32(v, CLASS + 4 * size_t(b), AsciiClass(b));
    // Each UCS-2 high byte has an 8-byte index entry: kind, mask, low-byte range and table offset.
    // The kind byte stays 0, a one-byte table.
    size_t e = INDEX + 8 * size_t(b);
    // High byte 0x00 indexes the from-Unicode table directly by the low byte. For example, U+0041
    // reads byte 0x41, while U+00E9 reads entry 0xE9, which holds '?'.
    if (b == 0x00) {
      v[e + 1] = 0xFF;
      v[e + 2] = 0x00;
      v[e + 3] = 0xFF;
      Put16(v, e + 4, 0);
    } else if (b == 0x20) {
      v[e + 1] = 0x01;
      v[e + 2] = 0x28;
      v[e + 3] = 0x29;
      Put16(v, e + 4, 256);
    } else {
      // The zeroed range admits only low byte 0, which reads slot 258, '?'. Every other low byte
      // fails the range check and gets the substitution byte.
      Put16(v, e + 4, 258);
    }
  }
  Put16(v, FLAGS, F_ASCII);
  return v;
}

std::vector<uint8_t> MakeFromUnicode() {
  std::vector<uint8_t> v(TC_BUILTIN_FROMU_SIZE, '?');
  // Slots from 128 up keep '?', except the two line-separator slots at 256 and 257.
  for (int i = 0; i < 128; ++i) v[size_t(i)] = uint8_t(i);
  v[256] = 0x0A;
  v[257] = 0x0A;
  return v;
}

// Each image is built once, on its first call, and is then shared for the life of the process.
const std::vector<uint8_t>& Language() {
  static const std::vector<uint8_t> v = MakeLanguage();
  return v;
}
const std::vector<uint8_t>& Territory() {
  static const std::vector<uint8_t> v = MakeTerritory();
  return v;
}
const std::vector<uint8_t>& Codepage() {
  static const std::vector<uint8_t> v = MakeCodepage();
  return v;
}
const std::vector<uint8_t>& FromUnicode() {
  static const std::vector<uint8_t> v = MakeFromUnicode();
  return v;
}

// With copy 0, the caller gets a pointer into the shared image and must not write to or free it.
// Otherwise it gets a block from TCObjMemAlloc, or null when allocation fails.
const uint8_t* Give(const std::vector<uint8_t>& v, int copy) {
  if (!copy) return v.data();
  auto* block = static_cast<uint8_t*>(TCObjMemAlloc(v.size()));
  if (block) std::memcpy(block, v.data(), v.size());
  return block;
}

}  // namespace

extern "C" {

const uint8_t* TCBuiltinLanguage(int copy) { return Give(Language(), copy); }
const uint8_t* TCBuiltinTerritory(int copy) { return Give(Territory(), copy); }
const uint8_t* TCBuiltinCodepage(int copy) { return Give(Codepage(), copy); }
const uint8_t* TCBuiltinFromUnicode(int copy) { return Give(FromUnicode(), copy); }

// All four parts are cleared first. A code page gets only part 0, the tables, and part 2, the
// from-Unicode bytes; parts 1 and 3 stay null, which its width of 1 never reads. An unknown type
// returns 1 with the parts cleared and flags untouched.
int TCBuiltinObject(TCObjManager*, TCObject* obj) {
  for (int i = 0; i < 4; ++i) {
    obj->part[i] = nullptr;
    obj->partSize[i] = 0;
  }
  switch (obj->type) {
    case TCT_LANGUAGE:
      obj->partSize[0] = uint32_t(Language().size());
      obj->part[0] = Language().data();
      break;
    case TCT_TERRITORY:
      obj->partSize[0] = uint32_t(Territory().size());
      obj->part[0] = Territory().data();
      break;
    case TCT_CODEPAGE:
      obj->part[2] = FromUnicode().data();
      obj->partSize[2] = uint32_t(FromUnicode().size());
      obj->partSize[0] = uint32_t(Codepage().size());
      obj->part[0] = Codepage().data();
      break;
    default:
      return 1;
  }
  obj->flags = TCOF_BUILTIN;
  return 0;
}

int TCBuiltinTable(TCObjManager* mgr) {
  // On allocation failure, 0 is returned and the manager keeps its current entries.
  auto* table = static_cast<TCObject*>(TCObjMemAlloc(3 * sizeof(TCObject)));
  if (!table) return 0;
  TCMemZero(table, 3 * sizeof(TCObject));
  static const char* const names[3] = {"English", "UnitedStates", "US-ASCII"};
  for (int i = 0; i < 3; ++i) {
    table[i].id = 1;
    // The type is the loop index, so each name's object is built from the switch case with that
    // value.
    table[i].type = uint8_t(i);
    std::snprintf(table[i].name, sizeof table[i].name, "%s", names[i]);
    TCBuiltinObject(mgr, &table[i]);
  }
  // The old entry table is freed before the three built-in entries replace it. first[k] is set to
  // k, and the locale directory is emptied.
  if (mgr->entries) TCObjMemFree(mgr->entries);
  mgr->entries = table;
  mgr->first[0] = 0;
  mgr->first[1] = 1;
  mgr->first[2] = 2;
  mgr->first[3] = 3;
  mgr->count = 3;
  mgr->noFallback = 1;
  mgr->localeDir[0] = 0;
  return 1;
}

}  // extern "C"
