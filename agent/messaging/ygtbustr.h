// Key comparison and case functions of the agent framework. Case is mapped as the "C"
// locale maps it (a to z only), whatever locale the process runs in.
//
//   OrderedArray byName(VXAGF_strcmp, 50);
//   if (AGF_CaseCompare(a, b) == 0) ...            // abc equals ABC
//   AGF_ConvertToUpper(name);                       // in place, returns name
#pragma once

// Byte-wise comparison of two zero-terminated strings (the compare function of string keys).
int VXAGF_strcmp(const void* a, const void* b);

extern "C" {
int AGF_CaseCompare(const char* a, const char* b);
char* AGF_ConvertToUpper(char* s);
char* AGF_ConvertToLower(char* s);
}
