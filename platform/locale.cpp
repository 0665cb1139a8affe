/*
 * Answers Windows locale queries. LocaleValue resolves the default LCIDs and checks that the LCID
 * is known, then takes code pages from CodePageValue, the United States values from a fixed table,
 * and other LCIDs' values from internal::LocaleDefault. For the user's own LCID, the user's
 * International registry values then override them. GetLocaleInfoA converts the UTF-8 result to
 * the LCID's ANSI code page with iconv and GetLocaleInfoW converts it to UTF-16; the thread locale
 * is a per-thread cache of the user default.
 */
#include "platform/locale.h"

#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "platform/internal/locale_defaults.h"
#include "platform/internal/locale_text.h"
#include "platform/registry.h"
#include "platform/root.h"

namespace platform {

namespace {

constexpr LCID kEnglishUnitedStates = 0x0409;

constexpr const char* kInternational = "Control Panel\\International";

// A value of the user's International key; empty when absent.
std::string UserValue(const char* name) {
  HKEY key;
  // A key that will not open, a failed read or a value that is not REG_SZ gives "", so the caller
  // keeps its default.
  if (RegOpenKeyEx(HKEY_CURRENT_USER, kInternational, 0, KEY_READ, &key) != ERROR_SUCCESS) return "";
  char data[128] = {};
  // One byte is held back, so the zero-filled buffer still ends in a NUL after a 127-byte value.
  DWORD size = sizeof data - 1, type = 0;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "";
  return std::string(data);
}

// The United States values, as Windows gives them (ICU would differ in the negative currency
// form and the long date); other LCIDs take their values from ICU.
struct Item {
  LCTYPE type;
  // Null where the registry has no override for the type.
  const char* userName;  // the override's value name
  const char* value;
};
const Item kUnitedStates[] = {
    {LOCALE_SLIST, "sList", ","},           {LOCALE_SDECIMAL, "sDecimal", "."},
    {LOCALE_STHOUSAND, "sThousand", ","},   {LOCALE_SGROUPING, "sGrouping", "3;0"},
    {LOCALE_IDIGITS, "iDigits", "2"},       {LOCALE_SCURRENCY, "sCurrency", "$"},
    {LOCALE_SMONDECIMALSEP, "sMonDecimalSep", "."}, {LOCALE_SMONTHOUSANDSEP, "sMonThousandSep", ","},
    {LOCALE_SMONGROUPING, "sMonGrouping", "3;0"}, {LOCALE_ICURRDIGITS, "iCurrDigits", "2"},
    {LOCALE_IINTLCURRDIGITS, nullptr, "2"}, {LOCALE_SSHORTDATE, "sShortDate", "M/d/yy"},
    {LOCALE_SLONGDATE, "sLongDate", "dddd, MMMM dd, yyyy"}, {LOCALE_STIMEFORMAT, "sTimeFormat", "h:mm:ss tt"},
    {LOCALE_SPOSITIVESIGN, "sPositiveSign", ""}, {LOCALE_SNEGATIVESIGN, "sNegativeSign", "-"},
    {LOCALE_IPOSSIGNPOSN, nullptr, "3"},     {LOCALE_INEGSIGNPOSN, nullptr, "0"},
    {LOCALE_IPOSSYMPRECEDES, nullptr, "1"},  {LOCALE_IPOSSEPBYSPACE, nullptr, "0"},
    {LOCALE_INEGSYMPRECEDES, nullptr, "1"},  {LOCALE_INEGSEPBYSPACE, nullptr, "0"},
};

// The LCID a query stands for.
LCID Resolve(LCID lcid) {
  if (lcid == LOCALE_USER_DEFAULT) return GetUserDefaultLCID();
  if (lcid == LOCALE_SYSTEM_DEFAULT) return GetSystemDefaultLCID();
  return lcid;
}

bool Known(LCID lcid) {
  // Rejects an LCID whose low ten bits are zero or that has any bit set from bit 20 up, then
  // requires the United States LCID or one with an ICU locale name.
  if ((lcid & 0x3FF) == 0 || (lcid >> 20) != 0) return false;
  return lcid == kEnglishUnitedStates || !internal::IcuLocaleName(lcid).empty();
}

// The override's value name of a type; null for a type without one.
const char* OverrideName(LCTYPE type) {
  for (const Item& item : kUnitedStates)
    if (item.type == type) return item.userName;
  return nullptr;
}

// The code pages of the system's LCID are the root's; another LCID's are Windows's defaults.
bool CodePageValue(LCID lcid, LCTYPE type, std::string* out) {
  // For the system LCID the value is read back through GetLocaleInfo; a result of zero or less
  // means none.
  if (lcid == GetSystemDefaultLCID()) {
    char data[16];
    if (GetLocaleInfo(lcid, type, data, sizeof data) <= 0) return false;
    *out = data;
    return true;
  }
  if (lcid == kEnglishUnitedStates) {
    *out = type == LOCALE_IDEFAULTANSICODEPAGE ? "1252" : "437";
    return true;
  }
  return internal::LocaleDefault(lcid, type, out);
}

// The value as UTF-8 text; false with the last error set when there is none.
bool LocaleValue(LCID lcid, LCTYPE type, std::string* out) {
  // The flag comes off type before any lookup, so it matches the same table entries and only skips
  // the registry override.
  bool useOverride = !(type & LOCALE_NOUSEROVERRIDE);
  type &= ~LOCALE_NOUSEROVERRIDE;
  lcid = Resolve(lcid);
  bool found = false;
  // Checked after Resolve, so the user and system defaults are tested as real LCIDs.
  if (!Known(lcid)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (type == LOCALE_IDEFAULTCODEPAGE || type == LOCALE_IDEFAULTANSICODEPAGE) {
    found = CodePageValue(lcid, type, out);
  } else if (lcid == kEnglishUnitedStates) {
    // A type missing from the table leaves found false, and the call fails with
    // ERROR_INVALID_FLAGS.
    for (const Item& item : kUnitedStates) {
      if (item.type != type) continue;
      *out = item.value;
      found = true;
    }
  } else {
    found = internal::LocaleDefault(lcid, type, out);
  }
  if (!found) {
    SetLastError(ERROR_INVALID_FLAGS);
    return false;
  }
  const char* name = OverrideName(type);
  // Overrides apply only when the LCID is the user's; an empty registry value keeps the default.
  if (useOverride && name && lcid == GetUserDefaultLCID()) {
    std::string user = UserValue(name);
    if (!user.empty()) *out = user;
  }
  return true;
}

std::string IconvName(UINT codePage) {
  // Example: 1252 becomes "CP1252", and 65001 becomes "UTF-8".
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

UINT AnsiCodePage() {
  char acp[16];
  // 1252 when the system default gives no ANSI code page.
  return GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, acp, sizeof acp) > 0
             ? UINT(std::atoi(acp)) : 1252;
}

// The code page of an LCID's A text: its ANSI code page, the system's for a locale Windows
// gives only as Unicode.
UINT TextCodePage(LCID lcid) {
  std::string acp;
  UINT cp = 0;
  // atoi gives 0 for non-numeric text, which falls back to the system's ANSI code page.
  if (CodePageValue(Resolve(lcid), LOCALE_IDEFAULTANSICODEPAGE, &acp)) cp = UINT(std::atoi(acp.c_str()));
  return cp ? cp : AnsiCodePage();
}

// UTF-8 text in a Windows code page; a character it cannot hold becomes '?', as Windows's
// default character.
std::string ToCodePage(const std::string& text, UINT codePage) {
  iconv_t cd = iconv_open(IconvName(codePage).c_str(), "UTF-8");
  // A code page that iconv does not know leaves the UTF-8 text unchanged.
  if (cd == iconv_t(-1)) return text;
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* o = out.data();
  size_t outLeft = out.size();
  while (inLeft > 0) {
    // A full conversion ends the loop; a failure other than an invalid or incomplete sequence
    // stops with what was converted so far.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;
    // Skip the one UTF-8 character.
    size_t skip = 1;
    while (skip < inLeft && (uint8_t(in[skip]) & 0xC0) == 0x80) ++skip;
    in += skip;
    // Example: an unconvertible two-byte character skips its lead byte and the one continuation
    // byte (top bits 10) after it, then writes a single '?'.
    inLeft -= skip;
    // With no room left the '?' is dropped and the text ends there.
    if (outLeft == 0) break;
    *o++ = '?';
    --outLeft;
  }
  iconv_close(cd);
  // Trims the buffer to the bytes written.
  out.resize(out.size() - outLeft);
  return out;
}

// 0 means unset: GetThreadLocale fills it from the user default on first use in each thread.
thread_local LCID threadLocale = 0;
constexpr DWORD kNoUnicodeTranslation = 1113;

}  // namespace

LCID GetUserDefaultLCID() {
  std::string v = UserValue("Locale");
  if (v.empty()) return GetSystemDefaultLCID();
  char* end = nullptr;
  // The Locale value is hex text, so "00000409" parses to 0x0409; trailing junk or zero gives the
  // United States LCID, and only an absent or empty value gives the system default.
  unsigned long lcid = std::strtoul(v.c_str(), &end, 16);
  return (end && *end == 0 && lcid) ? LCID(lcid) : kEnglishUnitedStates;
}

LCID GetThreadLocale() {
  if (!threadLocale) threadLocale = GetUserDefaultLCID();
  return threadLocale;
}

BOOL SetThreadLocale(LCID locale) {
  // An unknown LCID leaves the thread locale unchanged.
  if (!Known(locale)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  threadLocale = locale;
  return TRUE;
}

int GetLocaleInfoA(LCID locale, LCTYPE type, char* data, int size) {
  std::string value;
  if (!LocaleValue(locale, type, &value)) return 0;
  // TextCodePage gets the unresolved locale and resolves it itself.
  value = ToCodePage(value, TextCodePage(locale));
  return internal::CopyLocaleText(value, data, size);
}

int GetLocaleInfoW(LCID locale, LCTYPE type, char16_t* data, int size) {
  std::string value;
  if (!LocaleValue(locale, type, &value)) return 0;
  // Length -1 converts the NUL too, so n counts the terminator, and so does the value returned.
  int n = MultiByteToWideChar(65001, 0, value.c_str(), -1, nullptr, 0);
  if (n <= 0) return 0;
  std::u16string wide(size_t(n), u'\0');
  MultiByteToWideChar(65001, 0, value.c_str(), -1, wide.data(), n);
  // Size 0 asks only for the count needed, terminator included.
  if (size == 0) return n;
  if (!data || size < n) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, wide.data(), size_t(n) * sizeof(char16_t));
  return n;
}

int MultiByteToWideChar(UINT codePage, DWORD, const char* text, int length, char16_t* out, int size) {
  if (!text || length < -1 || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Code page 0 stands for the system's ANSI code page.
  if (codePage == 0) codePage = AnsiCodePage();
  iconv_t cd = iconv_open("UTF-16LE", IconvName(codePage).c_str());
  if (cd == iconv_t(-1)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With length -1 the text runs through its NUL, which is converted too.
  size_t inLeft = length < 0 ? std::strlen(text) + 1 : size_t(length);
  std::string wide(inLeft * 4 + 4, '\0');
  char* in = const_cast<char*>(text);
  char* o = wide.data();
  size_t outLeft = wide.size();
  // A single iconv call: any invalid byte fails the whole conversion with kNoUnicodeTranslation,
  // with no '?' as in ToCodePage.
  size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == size_t(-1)) {
    SetLastError(kNoUnicodeTranslation);
    return 0;
  }
  // Two bytes per UTF-16 unit, so a surrogate pair counts as two units.
  int units = int((wide.size() - outLeft) / 2);
  if (size == 0) return units;
  if (!out || size < units) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (int i = 0; i < units; ++i)
    out[i] = char16_t(uint8_t(wide[2 * i]) | (uint8_t(wide[2 * i + 1]) << 8));
  return units;
}

}  // namespace platform
