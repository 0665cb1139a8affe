// A locale's own values, before the user's overrides: what ICU knows of an LCID, put in the
// forms Windows gives them (grouping "3;0", pictures such as "dddd, MMMM dd, yyyy", sign
// positions and currency placement as LOCALE_I... numbers), and the LCID's default code pages.
//
//   std::string decimal;
//   if (platform::internal::LocaleDefault(0x040C, LOCALE_SDECIMAL, &decimal)) ...  // ","
#pragma once

#include <string>

#include "platform/locale.h"

namespace platform::internal {

// The ICU locale of an LCID ("fr_FR", "de_DE@collation=phonebook"); empty when ICU does not
// resolve it to a language of its own.
std::string IcuLocaleName(LCID lcid);

// The LCID's value of a LOCALE_ type as UTF-8; false for a type without a value or an LCID ICU
// does not resolve.
bool LocaleDefault(LCID lcid, LCTYPE type, std::string* out);

// The LCID's default ANSI and OEM code pages (0 and 1 for a locale Windows gives only as
// Unicode).
UINT DefaultAnsiCodePage(LCID lcid);
UINT DefaultOemCodePage(LCID lcid);

// An ICU date or time pattern (UTF-8) as a Windows picture (UTF-8).
std::string WindowsPicture(const std::string& pattern);

}  // namespace platform::internal
