// The NLS1_ layer of YLG: a locale per process and per thread with no set-up call, locales
// chosen by numeric ids, and object names and ids both ways.
//
//   TCLocale* mine = NLS1_PrivateFunction_GetThreadLocale();   // built on first use
//   int rc;
//   TCLocale* es = NLS1_GetLocale(0x02D40004, 0, 4, &rc);      // language 4, territory 724
//   NLS1_SetLocale(4, 0, NLS1_THREAD_SCOPE);                   // the thread goes Spanish
//   char name[34];
//   NLS1_GetCodepageName(1252, name, sizeof name);             // "MS1252"
//
// The library is started by the process resolver of runtime/yrs the first time any NLS1_
// operation runs (NLS1_LOCALEDIR names the locale directory); the process locale is the
// null handle.
#pragma once

#include <cstdint>

#include "nls/ylg.h"

constexpr unsigned NLS1_THREAD_SCOPE = 0x40000000u;
constexpr unsigned NLS1_PROCESS_SCOPE = 0x80000000u;
// Item of NLS1_GetLocaleNumInfo: the default code-page id of the locale's language.
constexpr int NLS1_ITEM_DEFAULT_CODEPAGE = 14;

extern "C" {

// Resolver routines (the layer's control blocks name them; not for direct calls).
void InitProcess(void* status);
void TermProcess(void* status);
void InitThread(void* threadLocale);
void TermThread(void* threadLocale);

TCLocale* NLS1_PrivateFunction_GetProcessLocale();
TCLocale* NLS1_PrivateFunction_GetThreadLocale();
TCLocale* NLS1_GetLocale(int combinedId, int codepageId, int flags, int* rc);
int NLS1_SetLocale(int combinedId, int codepageId, unsigned flags);

// Locale information and the Windows thread locale.
int NLS1_GetLocaleTextInfo(TCLocale* locale, int item, char* buffer, int size, int flags);
int NLS1_GetLocaleTextInfoW(TCLocale* locale, int item, uint32_t* buffer, int size, int flags);
int NLS1_GetLocaleTextInfoU(TCLocale* locale, int item, char16_t* buffer, int size, int flags);
int NLS1_GetLocaleTextInfoEx(TCLocale* locale, int item, char* buffer, TCState state, int size, int flags);
int NLS1_SetLocaleTextInfo(TCLocale* locale, int item, const char* text, int length, int flags);
int NLS1_GetLocaleNumInfo(TCLocale* locale, int item, int source);
int NLS1_SetLocaleNumInfo(TCLocale* locale, int item, int value, int flags);
TCLocale* NLS1_ConvertNativeLocale(uint32_t* lcid, int flags, int* rc);
int NLS1_SetLocaleFromNative(uint32_t* lcid, unsigned flags);
int NLS1_SetNativeLocale(int combinedId, int codepageId, int unused, int flags);
int NLS1_SetNativeFromLocale(TCLocale* locale, int unused, int flags);

// Object names and ids.
uint16_t NLS1_GetCodepageId(const char* name, int* rc);
int NLS1_GetLanguageId(const char* name, int* rc);
int NLS1_GetTerritoryId(const char* name, int* rc);
int NLS1_GetSortId(const char* name, int* rc);
int NLS1_GetObjectName(int id, char* buffer, int size, int type);
int NLS1_GetCodepageName(int id, char* buffer, int size);
int NLS1_GetLanguageName(int id, char* buffer, int size);
int NLS1_GetTerritoryName(int id, char* buffer, int size);
int NLS1_GetSortName(int id, char* buffer, int size);

// Windows native locale mapping.
int TCGetUserLocale(char* buffer, unsigned size);
char* TCMapNativeLocale(const uint32_t* lcid, char* buffer, unsigned size);
void TCSetNativeValues(const uint32_t* lcid, TCLocale* locale, int noOverride);
void TCConvertNativeFormat(const char16_t* picture, char16_t* out);
TCLocale* TCConvertNativeLocale(uint32_t* lcid, int flags, int* rc);

// One string from a code page into another (1200 = UCS-2).
int NLS1_TranslateString(int targetCp, void* target, int targetSize, int sourceCp, const void* source,
                         int sourceLength, int* count, unsigned flags, int* rc);

}  // extern "C"
