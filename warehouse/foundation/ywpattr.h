// The attribute catalogue: the product's "*.atr" files, read once per process, answering
// table -> group, group -> application and table, and table.column -> attribute look-ups.
// Comparisons ignore case. Settings: ATTRLIB (the folder), YWP_EXPORT_HIDDEN.
#pragma once

#include <stdint.h>

int ATTR1_Initialize();
// 1 and the group (and 44 affinity bytes when asked), or 0.
int ATTR1_GetAttributeTableName(const char* table, char* group /*65*/, char* affinity /*44 or null*/);
int ATTR1_GetApplTable(const char* group, char* application /*11*/, char* table /*11*/);
int ATTR1_GetAttributeName(const char* tableColumnKey, char* attribute /*65*/, int16_t* scale, int16_t* precision);

// Tests: forget the catalogue so that the next initialisation reads the files again.
void ATTR1_ResetForTest();
