// Password scrambling of the global services, shared by the configuration program (which
// stores scrambled credentials) and the export server (which reads them back).
//
// Both work in place on a NUL-terminated text of at most length bytes (length counts the
// buffer; the text ends at its NUL or at length). The scrambled text has the same length and
// is printable whenever the clear text is: printable ASCII (0x20..0x7E) maps onto printable
// ASCII and any other byte stays as it is. UnScramble gives back exactly what Scramble was
// given. mode is 1. Result 0, or 22 for a null text, a negative length or another mode.
//
// The library is also built as libyszbase.so, so LoadLibrary("yszbase.dll") finds both entries
// by name.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define EGG1_MODE 1

int EGG1_Scramble(char* text, int length, int mode);
int EGG1_UnScramble(char* text, int length, int mode);

#ifdef __cplusplus
}
#endif
