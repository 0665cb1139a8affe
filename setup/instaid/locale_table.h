// The built-in locale table: 114 rows of locale identifier, descriptive locale name and, for
// 40 of them, the short identifier the product's message catalogs are named by.
//
//   const LocaleRow* row = FindLocaleRow(0x0814);   // "Norwegian(Nynorsk)_Norway.MS1252", "NO_NO"
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wintypes.h"

struct LocaleRow {
  uint16_t lcid;
  const char* name;
  const char* shortId;  // nullptr for the rows without one
};

std::span<const LocaleRow> LocaleTable();
// The first row whose identifier equals the whole 32-bit LCID, or nullptr.
const LocaleRow* FindLocaleRow(DWORD lcid);
