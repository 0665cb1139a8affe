// Locale information, read side, and the setters of single values.
#include <cstdio>

#include "nls/core/tcint.h"

namespace {

// The items that are a single separator character. The index of an item here is its slot in
// sepChar and sepCharU, its UCS-2 unit at the start of the territory data, bit 0x800 shifted by
// the index in modifiedMask and bit index in textSetterMarks.
constexpr int kSepItems[5] = {59, 60, 61, 66, 67};
// The string items. The index x is the slot in text and textU, bit 0x10000 shifted by x in
// modifiedMask and bit 5+x in textSetterMarks.
constexpr int kTextItems[8] = {62, 64, 68, 71, 72, 79, 80, 81};
// Offset fields of the territory data for the text items above.
constexpr int kTerritoryTextField[8] = {26, 30, 28, 34, 36, 38, 40, 42};

// Linear lookups that give -1 for an item outside the table.
int SepIndex(int item) {
  for (int i = 0; i < 5; ++i)
    if (kSepItems[i] == item) return i;
  return -1;
}
int TextIndex(int item) {
  for (int i = 0; i < 8; ++i)
    if (kTextItems[i] == item) return i;
  return -1;
}

const char* const kBinary = "Binary";

const char* ObjectName(TCObject* obj, const char* none) { return obj ? obj->name : none; }

// Name of a default object of the language (items 13 to 15).
const char* DefaultName(TCLocale* loc, int type) {
  // The word index is type minus 1, so the territory, code page and sort read words 0, 1 and 2,
  // the same words Build falls back to. A sort id of 0 is "Binary", and an object that cannot be
  // found gives "".
  const uint8_t* lang = loc->language->part[0];
  uint16_t id = TCGet16(lang + 2 * (type - 1));  // words 0 to 2: territory, code page, sort
  if (type == TCT_SORT && id == 0) return kBinary;
  int err;
  TCObject* obj = TCGetObjFromID(tcGlobals->objManager, type, id, 1, &err);
  return obj ? obj->name : "";
}

// The word holds a byte offset from the start of the language data to a UCS-2 string. Word 5 sits
// at bytes 10 and 11.
const char16_t* LanguageText(TCLocale* loc, int word) {
  const uint8_t* lang = loc->language->part[0];
  return reinterpret_cast<const char16_t*>(lang + TCGet16(lang + 2 * word));
}

// field is the byte position of a 16-bit offset within the territory data, and the text starts at
// that offset.
const char16_t* TerritoryAt(TCLocale* loc, int field) {
  const uint8_t* t = loc->territory->part[0];
  return reinterpret_cast<const char16_t*>(t + TCGet16(t + field));
}

// Separator items are limited to a single character by the readers.
bool SingleChar(int item) { return SepIndex(item) >= 0; }

const TCObject* Ascii() {
  int err;
  return TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, TC_ASCII_ID, 0, &err);
}

// The flags the text-info readers take: 1 (the default value, not the current one) and
// 0x4000 (sizes in characters). Anything else fails with TCE_BADARG; else the last error
// is cleared.
bool TextFlagsAccepted(TCLocale* loc, int flags) {
  if (flags & ~0x4001) {
    loc->lastError = TCE_BADARG;
    return false;
  }
  loc->lastError = 0;
  return true;
}

// Where a text-info reader takes the text of an item from.
struct TextSource {
  const void* text = nullptr;
  int cls = 0;                      // as TCLocaleGetTextItem says
  const TCObject* ascii = nullptr;  // set when class-3 text must be read through ASCII
  char fullName[140];               // the text of item 88
};

// Finds the text of `item` for the text-info readers: item 88 is the full name, any other
// the item's text (through TCLocaleGetTextItemU when `unicode`). Class-3 text (object names)
// is ASCII, and under a code page that is not ASCII it is read through the ASCII code page.
// False with TCE_BADITEM for an unknown item, TCE_NOCODEPAGE when ASCII is not to be had.
bool FindText(TCLocale* loc, int item, int flags, bool unicode, TextSource& src) {
  if (item == 88) {
    TCLocaleFullName(loc, src.fullName);
    src.text = src.fullName;
    src.cls = 3;
  } else {
    // Flag 1 asks for the default value, so current is 0.
    int current = !(flags & 1);
    src.text = unicode ? TCLocaleGetTextItemU(loc, item, current, &src.cls)
                       : TCLocaleGetTextItem(loc, item, current, &src.cls);
    if (!src.text) {
      loc->lastError = TCE_BADITEM;
      return false;
    }
  }
  // Class-3 text is read through the ASCII code page only when the handle's own code page is not
  // ASCII.
  if (src.cls == 3 && !TCCpAscii(loc->codePage) && !(src.ascii = Ascii())) {
    loc->lastError = TCE_NOCODEPAGE;
    return false;
  }
  return true;
}

// A missing object of `type`, found with `err`, fails but for the sort, which may be none
// (binary order): TCE_NOTFOUND, or TCE_NOMEM when memory ran out.
bool ObjectMissing(TCLocale* loc, int type, const TCObject* obj, int err) {
  // A null sort with no error is accepted, so the sort becomes none.
  if (obj || (type == TCT_SORT && !err)) return false;
  loc->lastError = err == TCE_NOMEM ? TCE_NOMEM : TCE_NOTFOUND;
  return true;
}

// Makes `obj` the locale's object of `type` (a new territory or code page brings its own
// values). 1, or 0 with the error set.
int UseObject(TCLocale* loc, int type, TCObject* obj) {
  int rc = 0;
  // The language is only a pointer swap. A new territory or code page goes through its setter,
  // which brings that object's values.
  if (type == TCT_LANGUAGE) loc->language = obj;
  if (type == TCT_TERRITORY && obj != loc->territory) rc = TCLocaleSetTerritory(loc, obj);
  if (type == TCT_CODEPAGE && obj != loc->codePage) rc = TCLocaleSetCodepage(loc, obj);
  if (type == TCT_SORT) {
    loc->sort = obj;
    loc->flags = uint16_t(obj ? loc->flags & ~TCLF_NO_SORT : loc->flags | TCLF_NO_SORT);
  }
  // The setter's code, 0 on success, always becomes the last error.
  loc->lastError = rc;
  return rc ? 0 : 1;
}

}  // namespace

const char16_t* TCTerritoryText(const TCObject* territory, int offsetField, int* units) {
  // The length comes from the next offset field: offsets 100 and 110 give 5 units. A next offset
  // not above this one gives 0.
  const uint8_t* t = territory->part[0];
  uint16_t off = TCGet16(t + offsetField), next = TCGet16(t + offsetField + 2);
  *units = next > off ? (next - off) / 2 : 0;
  return reinterpret_cast<const char16_t*>(t + off);
}

extern "C" {

// The result is what snprintf returns, so it can exceed 139 if the names are longer.
int TCLocaleFullName(TCLocale* loc, char* buffer) {
  // 4 names of up to 33 characters and 3 separators: the buffer holds 140 bytes.
  return std::snprintf(buffer, 140, "%s_%s.%s@%s", loc->language->name, loc->territory->name, loc->codePage->name,
                       ObjectName(loc->sort, kBinary));
}

// Flags 0 and 1 ask for the current value and the default from the territory data. Items 1, 5, 9,
// 11, 58 and 84 to 87 give the same value either way. An unknown item or an unresolved handle
// gives -1.
int TCGetLocaleNumInfo(TCLocale* locale, int item, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (flags != 0 && flags != 1) {
    loc->lastError = TCE_BADARG;
    return -1;
  }
  loc->lastError = 0;
  const uint8_t* t = loc->territory->part[0];
  // Bytes 20 and 21 of the territory data are its flag word. Bit 0x1 is item 58, and bits 0x2 to
  // 0x40 are the defaults of handle bits 0x1 to 0x20, one place lower.
  uint16_t tflags = TCGet16(t + 20);
  bool def = flags == 1;
  auto bit = [&](int handleBit, int territoryBit) {
    return def ? int((tflags & territoryBit) != 0) : int((loc->flags & handleBit) != 0);
  };
  switch (item) {
    case 1: return loc->language->id;
    case 5: return loc->territory->id;
    case 9: return loc->codePage->id;
    case 11: return loc->sort ? loc->sort->id : 0;
    case 58: return tflags & 1;
    // The defaults of the digit counts are the 16-bit words at bytes 10, 12 and 14, and the sign
    // positions are single bytes 16 and 17.
    case 63: return def ? TCGet16(t + 10) : loc->digits;
    case 69: return def ? TCGet16(t + 12) : loc->currencyDigits;
    case 70: return def ? TCGet16(t + 14) : loc->intlCurrencyDigits;
    case 73: return bit(0x1, 0x2);
    case 74: return bit(0x2, 0x4);
    case 75: return bit(0x4, 0x8);
    case 76: return bit(0x8, 0x10);
    case 77: return def ? t[16] : loc->positiveSignPosition;
    case 78: return def ? t[17] : loc->negativeSignPosition;
    case 82: return bit(0x10, 0x20);
    case 83: return bit(0x20, 0x40);
    case 84: return TCGet16(t + 18);
    case 85: return TCCpMaxWidth(loc->codePage);
    case 86: return TCCpAscii(loc->codePage) ? 1 : 0;
    case 87: return (loc->flags & TCLF_SHIFT) ? 1 : 0;
    default: loc->lastError = TCE_BADITEM; return -1;
  }
}

// Class 3 is an 8-bit object name, class 1 UCS-2 from the language or territory data, and class 2
// the handle's current 8-bit value. The result is null for an unknown item.
const void* TCLocaleGetTextItem(TCLocale* loc, int item, int current, int* textClass) {
  *textClass = 3;
  switch (item) {
    case 2: return loc->language->name;
    case 6: return loc->territory->name;
    case 10: return loc->codePage->name;
    case 12: return ObjectName(loc->sort, kBinary);
    case 13: return DefaultName(loc, TCT_TERRITORY);
    case 14: return DefaultName(loc, TCT_CODEPAGE);
    case 15: return DefaultName(loc, TCT_SORT);
    default: break;
  }
  *textClass = 1;
  if (item == 3) return LanguageText(loc, 5);
  if (item == 4) return LanguageText(loc, 6);
  // Items 16 to 57 are language words 7 to 48: item 16 reads word 7.
  if (item >= 16 && item <= 57) return LanguageText(loc, item - 9);
  if (item == 7) return TerritoryAt(loc, 22);
  if (item == 8) return TerritoryAt(loc, 24);
  if (item == 65) return TerritoryAt(loc, 32);
  int s = SepIndex(item), x = TextIndex(item);
  if (s >= 0) {
    if (current) {
      *textClass = 2;
      return &loc->sepChar[s];
    }
    // The default separator is read as the s-th UCS-2 unit at the start of the territory data,
    // since the class stays 1.
    return loc->territory->part[0] + 2 * s;
  }
  if (x >= 0) {
    if (current) {
      *textClass = 2;
      return loc->text[x];
    }
    return TerritoryAt(loc, kTerritoryTextField[x]);
  }
  return nullptr;
}

// Current separators and texts come from the UCS-2 copies the setters keep. Everything else is the
// same as in the 8-bit lookup.
const void* TCLocaleGetTextItemU(TCLocale* loc, int item, int current, int* textClass) {
  if (current) {
    int s = SepIndex(item), x = TextIndex(item);
    if (s >= 0) {
      *textClass = 1;
      return &loc->sepCharU[s];
    }
    if (x >= 0) {
      *textClass = 1;
      return loc->textU[x];
    }
  }
  return TCLocaleGetTextItem(loc, item, current, textClass);
}

// The result is the stored length plus the terminator, in bytes, or in characters under flag
// 0x4000. A size of 0 or less writes nothing and returns 0.
int TCGetLocaleTextInfo(TCLocale* locale, int item, char* buffer, int size, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (!TextFlagsAccepted(loc, flags)) return -1;
  if (size <= 0) return 0;
  TextSource src;
  if (!FindText(loc, item, flags, false, src)) return -1;
  // A separator gets room for one character and the terminator.
  if (SingleChar(item) && size > 2) size = 2;
  const TCObject* cp = loc->codePage;
  const TCObject* ascii = src.ascii;
  int cls = src.cls;
  bool chars = flags & 0x4000;
  int left = size, stored = 0, count = 0;
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  const auto* bytes = static_cast<const uint8_t*>(src.text);
  const auto* units = static_cast<const char16_t*>(src.text);
  bool single = SingleChar(item);
  // Stopping while left is 1 or less keeps room for the terminator.
  for (int i = 0; left > 1; ++i) {
    uint8_t tmp[8];
    int n;
    if (cls == 1) {
      // Class-1 units are converted into the code page, and a separator stops after its first
      // unit.
      if (!units[i] || (single && i > 0)) break;
      n = TCUcs2ToMbchar(cp, units[i], tmp);
    } else if (ascii) {
      if (!bytes[i]) break;
      n = TCUcs2ToMbchar(cp, TCCpToUcs(ascii, bytes[i]), tmp);
    } else {
      // Code-page bytes are copied one whole character at a time, with the width taken from the
      // lead byte and at least 1.
      if (!*bytes || (single && count > 0)) break;
      n = TCCpLen(cp, *bytes);
      if (n < 1) n = 1;
      int k = 0;
      while (k < n && bytes[k]) ++k;
      if (k < n) break;  // a character cut by the terminator
      std::memcpy(tmp, bytes, size_t(n));
      bytes += n;
    }
    if (!chars) {
      // In byte mode a character that does not fit stops the copy and is never split. With size 4
      // and two-byte characters, the first one leaves 2, the second stops, and the result is 3.
      if (n >= left) break;
      left -= n;
    } else {
      // In character mode size limits the count of characters, not bytes, and each character
      // stored may take several bytes.
      left -= 1;
    }
    std::memcpy(out + stored, tmp, size_t(n));
    stored += n;
    ++count;
  }
  out[stored] = 0;
  return chars ? count + 1 : stored + 1;
}

int TCGetLocaleTextInfoEx(TCLocale* locale, int item, char* buffer, TCState state, int size, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  // Code pages without shift bytes use the plain reader.
  if (!(loc->flags & TCLF_SHIFT)) return TCGetLocaleTextInfo(loc, item, buffer, size, flags);
  if (!TextFlagsAccepted(loc, flags)) return -1;
  if (size <= 0) return 0;
  TextSource src;
  if (!FindText(loc, item, flags, false, src)) return -1;
  bool single = SingleChar(item);
  if (single) {
    // A state of 1 means the output starts in double-byte mode, so a separator may need one more
    // byte for its SI.
    int cap = 2 + (state == 1 ? 1 : 0);
    if (size > cap) size = cap;
  }
  const TCObject* cp = loc->codePage;
  const TCObject* ascii = src.ascii;
  int cls = src.cls;
  bool chars = flags & 0x4000;
  uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  // mode is the output's shift mode, and srcMode is the source's.
  int mode = state ? 1 : 0, srcMode = 0;
  int left = size, stored = 0, count = 0;
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  const auto* bytes = static_cast<const uint8_t*>(src.text);
  const auto* units = static_cast<const char16_t*>(src.text);
  int w = TCCpMaxWidth(cp);
  for (int i = 0;; ++i) {
    uint8_t tmp[8];
    int n;
    if (cls == 1) {
      if (!units[i] || (single && i > 0)) break;
      n = TCUcs2ToMbchar(cp, units[i], tmp);
    } else if (ascii) {
      if (!bytes[i]) break;
      n = TCUcs2ToMbchar(cp, TCCpToUcs(ascii, bytes[i]), tmp);
    } else {
      while (*bytes == so || *bytes == si) srcMode = *bytes++ == so;
      if (!*bytes || (single && count > 0)) break;
      // Shift bytes in the source only switch srcMode. A character takes the full width in
      // double-byte mode and 1 byte otherwise.
      n = srcMode ? w : 1;
      int k = 0;
      while (k < n && bytes[k]) ++k;
      if (k < n) break;  // a double-byte character cut by the terminator
      std::memcpy(tmp, bytes, size_t(n));
      bytes += n;
    }
    // An SO or SI is emitted whenever the character's width disagrees with the output mode.
    bool shift = (n == 1 && mode == 1) || (n > 1 && mode == 0);
    if (!chars) {
      // Room is kept for the shift byte and, for a double-byte character, for the closing SI. With
      // left 5 in single-byte mode, a two-byte character needs 4, takes 3 and leaves 2; the next
      // one needs 3 and stops. The output is then SO, two bytes, SI and NUL, and the result is 5.
      int need = n + (shift ? 1 : 0) + (n > 1 ? 1 : 0);
      if (need >= left) break;
      left -= n + (shift ? 1 : 0);
    } else {
      // Character mode counts characters and leaves room for the terminator.
      if (left <= 1) break;
      left -= 1;
    }
    if (shift) {
      out[stored++] = n > 1 ? so : si;
      mode = n > 1;
    }
    std::memcpy(out + stored, tmp, size_t(n));
    stored += n;
    ++count;
  }
  // Output that ends in double-byte mode is closed with SI, even when the state passed in was 1
  // and nothing was written.
  if (mode == 1) out[stored++] = si;
  out[stored] = 0;
  return chars ? count + 1 : stored + 1;
}

// Fills UCS-2 units and returns their count plus the terminator. Non-class-1 text is single-byte
// here and is mapped byte by byte through the ASCII or handle code page.
int TCGetLocaleTextInfoU(TCLocale* locale, int item, char16_t* buffer, int size, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (!TextFlagsAccepted(loc, flags)) return -1;
  if (size <= 0) return 0;
  TextSource src;
  if (!FindText(loc, item, flags, true, src)) return -1;
  bool single = SingleChar(item);
  // A separator gets one unit and the terminator.
  if (single && size > 2) size = 2;
  const TCObject* table = src.ascii ? src.ascii : loc->codePage;
  int n = 0;
  if (src.cls == 1) {
    const auto* units = static_cast<const char16_t*>(src.text);
    while (n < size - 1 && units[n] && !(single && n > 0)) {
      buffer[n] = units[n];
      ++n;
    }
  } else {
    const auto* bytes = static_cast<const uint8_t*>(src.text);
    while (n < size - 1 && bytes[n]) {
      buffer[n] = TCCpToUcs(table, bytes[n]);
      ++n;
    }
  }
  buffer[n] = 0;
  return n + 1;
}

// Each character becomes one packed 32-bit value from the code page. Current 8-bit text is decoded
// by shift state or by lead-byte width.
int TCGetLocaleTextInfoW(TCLocale* locale, int item, uint32_t* buffer, int size, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  if (!TextFlagsAccepted(loc, flags)) return -1;
  if (size <= 0) return 0;
  TextSource src;
  if (!FindText(loc, item, flags, false, src)) return -1;
  bool single = SingleChar(item);
  if (single && size > 2) size = 2;
  const TCObject* cp = loc->codePage;
  int n = 0;
  if (src.cls == 1) {
    const auto* units = static_cast<const char16_t*>(src.text);
    for (; n < size - 1 && units[n] && !(single && n > 0); ++n) buffer[n] = TCUcs2ToPacked(cp, units[n]);
  } else if (src.ascii) {
    const auto* bytes = static_cast<const uint8_t*>(src.text);
    for (; n < size - 1 && bytes[n]; ++n) buffer[n] = TCUcs2ToPacked(cp, TCCpToUcs(src.ascii, bytes[n]));
  } else {
    const auto* bytes = static_cast<const uint8_t*>(src.text);
    bool shift = loc->flags & TCLF_SHIFT;
    uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
    int mode = 0;
    while (n < size - 1) {
      // Shift bytes are consumed and not stored. The mode starts single-byte at the start of each
      // text.
      if (shift)
        while (*bytes == so || *bytes == si) mode = *bytes++ == so;
      if (!*bytes || (single && n > 0)) break;
      int len = shift ? (mode ? TCCpMaxWidth(cp) : 1) : TCCpLen(cp, *bytes);
      if (len < 1) len = 1;
      int k = 0;
      while (k < len && bytes[k]) ++k;
      // A character cut by the terminator is dropped.
      if (k < len) break;
      buffer[n++] = shift ? TCPackShiftedChar(cp, bytes, mode) : TCPackChar(cp, bytes);
      bytes += len;
    }
  }
  buffer[n] = 0;
  return n + 1;
}

// Returns 1 on success, or 0 with the handle's last error set; the last error is cleared first.
int TCSetLocaleNumInfo(TCLocale* locale, int item, int value) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0;
  loc->lastError = 0;
  TCObjManager* mgr = tcGlobals->objManager;
  // The value is taken as an object id truncated to 16 bits. The current object gives 1 with no
  // change.
  auto replace = [&](int type, TCObject** slot) {
    int err = 0;
    TCObject* obj = TCGetObjFromID(mgr, type, uint16_t(value), 0, &err);
    if (ObjectMissing(loc, type, obj, err)) return 0;
    if (obj == *slot) return 1;
    return UseObject(loc, type, obj);
  };
  // Only 0 and 1 are accepted. They set or clear the same handle bit that TCGetLocaleNumInfo reads
  // for the item and mark the item in modifiedMask.
  auto flagItem = [&](uint16_t bit, uint32_t mask) {
    if (value != 0 && value != 1) {
      loc->lastError = TCE_NOTFOUND;
      return 0;
    }
    loc->flags = uint16_t(value ? loc->flags | bit : loc->flags & ~bit);
    loc->modifiedMask |= mask;
    return 1;
  };
  switch (item) {
    case 1: return replace(TCT_LANGUAGE, &loc->language);
    case 5: return replace(TCT_TERRITORY, &loc->territory);
    case 9: return replace(TCT_CODEPAGE, &loc->codePage);
    case 11: return replace(TCT_SORT, &loc->sort);
    // The digit counts accept any value and keep its low 16 bits: 70000 becomes 4464.
    case 63: loc->digits = uint16_t(value); loc->modifiedMask |= 0x1; return 1;
    case 69: loc->currencyDigits = uint16_t(value); loc->modifiedMask |= 0x2; return 1;
    case 70: loc->intlCurrencyDigits = uint16_t(value); loc->modifiedMask |= 0x4; return 1;
    case 73: return flagItem(0x1, 0x8);
    case 74: return flagItem(0x2, 0x10);
    case 75: return flagItem(0x4, 0x20);
    case 76: return flagItem(0x8, 0x40);
    case 82: return flagItem(0x10, 0x80);
    case 83: return flagItem(0x20, 0x100);
    case 77:
    case 78:
      // Sign positions must be 0 to 4.
      if (value < 0 || value > 4) {
        loc->lastError = TCE_NOTFOUND;
        return 0;
      }
      if (item == 77) {
        loc->positiveSignPosition = uint8_t(value);
        loc->modifiedMask |= 0x200;
      } else {
        loc->negativeSignPosition = uint8_t(value);
        loc->modifiedMask |= 0x400;
      }
      return 1;
    default: loc->lastError = TCE_BADITEM; return 0;
  }
}

// Only flag 0x4000 is accepted, and it means length counts characters, which are turned into
// bytes. A negative length takes the string's length.
int TCSetLocaleTextInfo(TCLocale* locale, int item, const char* text, int length, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0;
  if (flags & ~0x4000) {
    loc->lastError = TCE_BADARG;
    return 0;
  }
  loc->lastError = 0;
  const TCObject* cp = loc->codePage;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  if (length < 0) length = int(std::strlen(text));
  if (flags & 0x4000) length = TCCharsToBytes(cp, bytes, 0, length);
  int s = SepIndex(item), x = TextIndex(item);
  // A zero length returns 1 and changes nothing, even for an unknown item.
  if (length == 0) return 1;  // whatever the item
  // The name items replace the handle's object with the one found by name, as TCSetLocaleNumInfo
  // does by id.
  if (item == 2 || item == 6 || item == 10 || item == 12) {
    if (length == 0) return 1;
    int type = item == 2 ? TCT_LANGUAGE : item == 6 ? TCT_TERRITORY : item == 10 ? TCT_CODEPAGE : TCT_SORT;
    int err = 0;
    TCObject* obj = TCGetObjFromName(tcGlobals->objManager, type, text, length, 0, &err);
    if (ObjectMissing(loc, type, obj, err)) return 0;
    return UseObject(loc, type, obj);
  }
  if (s < 0 && x < 0) {
    loc->lastError = TCE_BADITEM;
    return 0;
  }
  if (length == 0) return 1;
  if (s >= 0) {
    // A separator is one character of one byte. The decimal points must not be NUL; the
    // number separators must not be digits nor equal to their partner.
    uint8_t b = bytes[0];
    // Under a code page that is not ASCII, the bytes 0xF0 to 0xF9 count as digits.
    bool digit = TCCpAscii(cp) ? (b >= '0' && b <= '9') : (b >= 0xF0 && b <= 0xF9);
    int partner = s == TC_DECIMAL_POINT ? TC_THOUSANDS_SEP : s == TC_THOUSANDS_SEP ? TC_DECIMAL_POINT
                  : s == TC_MON_DECIMAL_POINT ? TC_MON_THOUSANDS_SEP : s == TC_MON_THOUSANDS_SEP ? TC_MON_DECIMAL_POINT
                  : -1;
    // A separator must be exactly one byte that is a whole character. Only separators with a
    // partner face the checks below, so a decimal point equal to the thousands separator fails.
    bool bad = length != 1 || (b && TCCpLen(cp, b) != 1);
    if (partner >= 0) {
      bool point = s == TC_DECIMAL_POINT || s == TC_MON_DECIMAL_POINT;
      bad = bad || digit || (point && b == 0) || char(b) == loc->sepChar[partner];
    }
    if (bad) {
      loc->lastError = TCE_NOTFOUND;
      return 0;
    }
    loc->sepChar[s] = text[0];
    // The UCS-2 copy of a NUL separator is 0.
    loc->sepCharU[s] = bytes[0] ? TCCpToUcs(cp, bytes[0]) : 0;
    // The separator's bits in modifiedMask start at 0x800, and its marks take bits 0 to 4.
    loc->modifiedMask |= 0x800u << s;
    loc->textSetterMarks |= uint16_t(1u << s);
    return 1;
  }
  // For a multibyte code page without shift bytes, a trailing part of a character is cut: with a
  // two-byte character and then a lone lead byte in 3 bytes, length becomes 2.
  if (!(loc->flags & TCLF_SINGLE_BYTE) && !(loc->flags & TCLF_SHIFT)) {
    // Only whole characters are kept.
    int whole = 0;
    while (whole < length) {
      int n = TCCpLen(cp, bytes[whole]) ? TCCpLen(cp, bytes[whole]) : 1;
      if (whole + n > length) break;
      whole += n;
    }
    length = whole;
    if (length == 0) return 1;
  }
  // Both copies are made before the old ones are freed, so a lack of memory keeps the old text.
  auto* copy = static_cast<char*>(TCMemAlloc(size_t(length) + 1));
  auto* copyU = static_cast<char16_t*>(TCMemAlloc(2 * (size_t(length) + 1)));
  if (!copy || !copyU) {
    TCMemFree(copy);
    TCMemFree(copyU);
    loc->lastError = TCE_NOMEM;
    return 0;
  }
  std::memcpy(copy, text, size_t(length));
  copy[length] = 0;
  int units = TCStringToUcs2(cp, bytes, length, copyU);
  // A failed conversion stores an empty UCS-2 copy.
  copyU[units < 0 ? 0 : units] = 0;
  TCMemFree(loc->text[x]);
  TCMemFree(loc->textU[x]);
  loc->text[x] = copy;
  loc->textU[x] = copyU;
  // kMask[x] is 0x10000 shifted by x, and the marks put texts after the 5 separator bits.
  static const uint32_t kMask[8] = {0x10000, 0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000, 0x800000};
  loc->modifiedMask |= kMask[x];
  loc->textSetterMarks |= uint16_t(1u << (5 + x));
  return 1;
}

}  // extern "C"
