// The system's locale: the default locale identifier and its code-page settings, from the
// computer root (locale_system.cpp, in vxplatform); the locales' values, from ICU (vxlocale);
// the user's locale and its overrides under
// HKEY_CURRENT_USER\Control Panel\International (Locale, hexadecimal, default 00000409;
// sThousand, iCurrDigits ... for the user's LCID); the calling thread's locale.
//
//   [locale]
//   lcid=0x0409              the system default LCID (hexadecimal with 0x, or decimal)
//   oemcodepage=437          LOCALE_IDEFAULTCODEPAGE
//   ansicodepage=1252        LOCALE_IDEFAULTANSICODEPAGE
//
//   char cp[6];
//   platform::GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE, cp, sizeof cp);
#pragma once

#include "platform/wintypes.h"

namespace platform {

using LCID = DWORD;
using LCTYPE = DWORD;

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCTYPE LOCALE_IDEFAULTCODEPAGE = 0x000B;
constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x1004;

LCID GetSystemDefaultLCID();
LCID GetUserDefaultLCID();

// Windows's buffer rule: with size 0 the size needed (terminator included); else the
// characters copied with the terminator, or 0 with ERROR_INSUFFICIENT_BUFFER. Any other
// item gives 0 with ERROR_INVALID_FLAGS.
int GetLocaleInfo(LCID locale, LCTYPE type, char* data, int size);

constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000u;
constexpr LCTYPE LOCALE_SLIST = 0x000C;
constexpr LCTYPE LOCALE_SDECIMAL = 0x000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x000F;
constexpr LCTYPE LOCALE_SGROUPING = 0x0010;
constexpr LCTYPE LOCALE_IDIGITS = 0x0011;
constexpr LCTYPE LOCALE_SCURRENCY = 0x0014;
constexpr LCTYPE LOCALE_SMONDECIMALSEP = 0x0016;
constexpr LCTYPE LOCALE_SMONTHOUSANDSEP = 0x0017;
constexpr LCTYPE LOCALE_SMONGROUPING = 0x0018;
constexpr LCTYPE LOCALE_ICURRDIGITS = 0x0019;
constexpr LCTYPE LOCALE_IINTLCURRDIGITS = 0x001A;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x001F;
constexpr LCTYPE LOCALE_SLONGDATE = 0x0020;
constexpr LCTYPE LOCALE_STIMEFORMAT = 0x1003;
constexpr LCTYPE LOCALE_SPOSITIVESIGN = 0x0050;
constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x0051;
constexpr LCTYPE LOCALE_IPOSSIGNPOSN = 0x0052;
constexpr LCTYPE LOCALE_INEGSIGNPOSN = 0x0053;
constexpr LCTYPE LOCALE_IPOSSYMPRECEDES = 0x0054;
constexpr LCTYPE LOCALE_IPOSSEPBYSPACE = 0x0055;
constexpr LCTYPE LOCALE_INEGSYMPRECEDES = 0x0056;
constexpr LCTYPE LOCALE_INEGSEPBYSPACE = 0x0057;

// The locale values of an LCID with Windows's buffer rules: the United States ones built in,
// every other LCID's from ICU in Windows's forms. The user's overrides apply to the user's
// LCID unless LOCALE_NOUSEROVERRIDE is given. The A form gives text in the LCID's ANSI code
// page (the system's for a locale without one). An LCID ICU does not resolve fails with
// ERROR_INVALID_PARAMETER, a type without a value with ERROR_INVALID_FLAGS.
int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int size);
int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int size);

// The calling thread's locale, the user's LCID until it is set; an LCID ICU does not resolve
// is refused with ERROR_INVALID_PARAMETER.
LCID GetThreadLocale();
BOOL SetThreadLocale(LCID locale);

// Text of a Windows code page (CP_ACP is the root's ANSI code page) as UTF-16, over iconv;
// length -1 converts through the terminator. Size 0 gives the units needed.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, char16_t* out, int size);

}  // namespace platform
