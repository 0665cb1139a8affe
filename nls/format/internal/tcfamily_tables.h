// The character families of the time and number routines: which format character is which
// time directive, and which byte is which digit, in the ASCII family, in EBCDIC (code page 037)
// and in code page 930. ylgmkdata generates the tables from iconv's code pages.
//
//   const uint8_t* classes = tcDirectiveClasses[TCFamilyOf(isAscii, codePageId)];
//   if (classes[c] == tcDirPercent) ...            // c is '%' of that family
//   int v = tcDigitValues[family][b];              // 0..35, or negative: no digit
#pragma once

#include <cstdint>

enum TCFamily : int { tcFamilyAscii = 0, tcFamilyEbcdic = 1, tcFamily930 = 2, tcFamilyCount = 3 };

// The directive classes, in the order of tcDirectiveLetters after the percent sign and the #.
enum TCDirectiveClass : uint8_t {
  tcDirNone = 0,
  tcDirPercent,
  tcDirHash,
  tcDir_a, tcDir_A, tcDir_b, tcDir_B, tcDir_c, tcDir_d, tcDir_H, tcDir_I, tcDir_j, tcDir_m, tcDir_M,
  tcDir_p, tcDir_S, tcDir_U, tcDir_w, tcDir_W, tcDir_x, tcDir_X, tcDir_y, tcDir_Y, tcDir_z, tcDir_Z,
};
inline constexpr char tcDirectiveLetters[] = "aAbBcdHIjmMpSUwWxXyYzZ";

// The code page 930 family is its own only where a routine honours code page 930; the others
// pass honour930 = false and get the EBCDIC tables for it.
inline constexpr int tcCodePage930 = 930;
inline TCFamily TCFamilyOf(bool asciiFamily, int codePageId, bool honour930 = true) {
  if (asciiFamily) return tcFamilyAscii;
  return honour930 && codePageId == tcCodePage930 ? tcFamily930 : tcFamilyEbcdic;
}

extern const uint8_t tcDirectiveClasses[tcFamilyCount][256];
// Digit values 0 to 9 for the digits, 10 to 35 for the letters of either case, -1 otherwise.
extern const int8_t tcDigitValues[tcFamilyCount][256];
