// Character classification: one field of a character's 32-bit type word, for code-page
// characters from the code page's data, for UCS-2 units from the built-in tables.
#include "nls/text/internal/tcctype_data.h"
#include "nls/text/internal/tctext.h"

using namespace tctext;

namespace {

constexpr uint32_t kClass = 0x80000010u, kDirection = 0x80000011u, kScript = 0x80000012u;

struct Fixed {
  uint16_t first, last;
  uint32_t word;
};
// The units between and after the tables, in ascending order.
constexpr Fixed kFixed[] = {
    {0x06FA, 0x0900, tcUnassigned}, {0x0EDE, 0x109F, tcUnassigned}, {0x11FA, 0x1DFF, tcUnassigned},
    {0x27BF, 0x2FFF, tcUnassigned}, {0x33FF, 0x4DFF, tcUnassigned}, {0x4E00, 0x9FA5, 0x40000801},
    {0x9FA6, 0xABFF, tcUnassigned}, {0xAC00, 0xD7A3, 0x801},        {0xD7A4, 0xF8FF, tcUnassigned},
    {0xF900, 0xFA2D, 0x40000801},   {0xFA2E, 0xFAFF, tcUnassigned},
};

// Mathematical operators: symbols of neutral direction, the minus signs European terminators.
uint32_t Operator(char16_t u) {
  if (u == 0x2212 || u == 0x2213) return 0x2008020;
  if (u == 0x221E) return 0x200020;
  return 0x2200020;
}

// Arabic presentation forms, right to left, except two unassigned units.
uint32_t Presentation(char16_t u) { return u == 0xFBE9 || u == 0xFCE1 ? tcUnassigned : 0x1001; }

uint32_t UnitWord(char16_t u) {
  for (int k = 0; k < tcTypeRangeCount; ++k) {
    const TCTypeRange& r = tcTypeRanges[k];
    if (u < r.first) break;
    if (u <= r.last) return tcTypeTables[k][u - r.first];
  }
  if (u >= 0x2200 && u <= 0x22F1) return Operator(u);
  if (u >= 0xFBD3 && u <= 0xFD3D) return Presentation(u);
  for (const Fixed& f : kFixed)
    if (u >= f.first && u <= f.last) return f.word;
  return tcUnassigned;
}

uint32_t Field(TCLocale* loc, uint32_t word, uint32_t selector) {
  loc->lastError = 0;
  switch (selector) {
    case kClass: return word & 0x3FF;
    case kDirection: return (word & 0x3FFC00) >> 10;
    case kScript: return word >> 22;
    default: loc->lastError = TCE_BADARG; return word & 0x3FF;
  }
}

// The word of a multi-byte character from its attribute record; 0 when it has none.
inline uint32_t RecordWord(const uint8_t* record) { return record ? TCGet32(record) : 0; }

}  // namespace

extern "C" {

uint32_t TCGetCharType(TCLocale* locale, const char* position, uint32_t selector) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  const auto* p = reinterpret_cast<const uint8_t*>(position);
  if ((loc->flags & TCLF_SINGLE_BYTE) || TCCpLen(cp, *p) <= 1) return Field(loc, TCCpClassWord(cp, *p), selector);
  return Field(loc, RecordWord(TCCharTypeEntry(cp, p)), selector);
}

uint32_t TCGetCharTypeEx(TCLocale* locale, const char* position, TCState state, uint32_t selector) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  if (!(loc->flags & TCLF_SHIFT)) return TCGetCharType(loc, position, selector);
  const auto* p = reinterpret_cast<const uint8_t*>(position);
  if (IsShift(cp, *p)) state = *p++ == TCCpSO(cp);
  if (state == 1) return Field(loc, RecordWord(TCCharTypeEntry(cp, p)), selector);
  return Field(loc, TCCpClassWord(cp, *p), selector);
}

uint32_t TCGetCharTypeU(TCLocale* locale, uint32_t unit, uint32_t selector) {
  return Field(TCResolve(locale), UnitWord(char16_t(unit)), selector);
}

uint32_t TCGetCharTypeW(TCLocale* locale, uint32_t value, uint32_t selector) {
  TCLocale* loc = TCResolve(locale);
  const TCObject* cp = loc->codePage;
  if (value > 0xFF) return Field(loc, RecordWord(TCCharTypeEntryPacked(cp, value)), selector);
  return Field(loc, TCCpClassWord(cp, uint8_t(value)), selector);
}

}  // extern "C"
