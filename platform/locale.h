// The system's locale: the default locale identifier and its code-page settings, from the
// computer root.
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

}  // namespace platform
