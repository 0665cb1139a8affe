// The built-in UCS-2 type data: the ranges that hold a table of words, generated from the
// Unicode data by ylgmkdata into tcTypeTables; every other unit has a fixed word.
//
//   const uint32_t* words = tcTypeTables[k];   // words of tcTypeRanges[k].first ... .last
#pragma once

#include <cstdint>

struct TCTypeRange {
  uint16_t first, last;
};

inline constexpr TCTypeRange tcTypeRanges[] = {
    {0x0000, 0x06F9}, {0x0901, 0x0EDD}, {0x10A0, 0x11F9}, {0x1E00, 0x21FF},
    {0x22F2, 0x27BE}, {0x3000, 0x33FE}, {0xFB00, 0xFBD2}, {0xFD3E, 0xFFFF},
};
inline constexpr int tcTypeRangeCount = sizeof tcTypeRanges / sizeof tcTypeRanges[0];

// The word of an unassigned unit: class 0, direction "not applicable", script 0.
inline constexpr uint32_t tcUnassigned = 0x400;

extern const uint32_t* const tcTypeTables[tcTypeRangeCount];
extern const char tcTypeUnicodeVersion[];
