// ylgmkdata: ICU helpers and the language and territory objects built from ICU's conventions.
#include "nls/tools/mkdata.h"

#include <iconv.h>
#include <unicode/ucal.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>
#include <unicode/uregion.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file.h"

namespace mkdata {

void Check(UErrorCode status, const char* what) {
  // U_FAILURE ignores ICU warnings; only errors stop the run.
  if (U_FAILURE(status)) Fail(std::string(what) + ": " + u_errorName(status));
}

U16 Icu(const UChar* s, int32_t n) { return U16(reinterpret_cast<const char16_t*>(s), size_t(n)); }

// Reads into a 64-unit buffer; a longer symbol makes ICU report a buffer overflow, which Check
// turns into a failure.
U16 NumberSymbol(UNumberFormat* f, UNumberFormatSymbol which) {
  UChar buf[64];
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = unum_getSymbol(f, which, buf, 64, &st);
  Check(st, "unum_getSymbol");
  return Icu(buf, n);
}

U16 TextAttr(UNumberFormat* f, UNumberFormatTextAttribute which) {
  UChar buf[64];
  UErrorCode st = U_ZERO_ERROR;
  int32_t n = unum_getTextAttribute(f, which, buf, 64, &st);
  Check(st, "unum_getTextAttribute");
  return Icu(buf, n);
}

U16 Ascii(const std::string& s) { return U16(s.begin(), s.end()); }

// ICU date pattern to the library's %-format.
U16 DatePattern(const U16& p) {
  U16 out;
  for (size_t i = 0; i < p.size();) {
    char16_t c = p[i];
    if (c == '\'') {
      size_t j = i + 1;
      // A doubled quote is a literal quote; any other quoted text is copied through up to the
      // closing quote.
      if (j < p.size() && p[j] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      for (; j < p.size() && p[j] != '\''; ++j) out += p[j];
      i = j + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    i += n;
    auto put = [&](const char* s) { out += Ascii(s); };
    switch (c) {
      case 'y': put(n == 2 ? "%y" : "%Y"); break;
      case 'M':
      case 'L': put(n >= 4 ? "%B" : n == 3 ? "%b" : n == 2 ? "%m" : "%#m"); break;
      case 'd': put(n == 2 ? "%d" : "%#d"); break;
      case 'E':
      case 'c': put(n >= 4 ? "%A" : "%a"); break;
      case 'h': put(n == 2 ? "%I" : "%#I"); break;
      case 'H': put(n == 2 ? "%H" : "%#H"); break;
      case 'm': put("%M"); break;
      case 's': put("%S"); break;
      case 'a': put("%p"); break;
      case 'G': break;
      // A literal percent sign is doubled so that the %-format keeps it as text.
      case '%': put("%%"); break;
      case 0x202F:  // the narrow no-break space of newer patterns: a blank in the library's formats
        out.append(n, u' ');
        break;
      default:
        // Letters with no mapping, and the era letter G above, are dropped; every other character
        // is kept as many times as it repeats.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) break;  // fields the format has none for
        out.append(n, c);
    }
  }
  return out;
}

// Builds a pattern from the time style first and the date style second, following udat_open's
// order, and converts it with DatePattern.
U16 DateFormatPattern(const char* locale, UDateFormatStyle time, UDateFormatStyle date) {
  UErrorCode st = U_ZERO_ERROR;
  UDateFormat* f = udat_open(time, date, locale, nullptr, 0, nullptr, 0, &st);
  Check(st, "udat_open");
  UChar buf[128];
  int32_t n = udat_toPattern(f, false, buf, 128, &st);
  Check(st, "udat_toPattern");
  udat_close(f);
  return DatePattern(Icu(buf, n));
}

// Returns every symbol of the given type in ICU's order, which may include empty entries.
std::vector<U16> DateSymbols(const char* locale, UDateFormatSymbolType type) {
  UErrorCode st = U_ZERO_ERROR;
  UDateFormat* f = udat_open(UDAT_DEFAULT, UDAT_DEFAULT, locale, nullptr, 0, nullptr, 0, &st);
  Check(st, "udat_open");
  std::vector<U16> out;
  int32_t count = udat_countSymbols(f, type);
  for (int32_t i = 0; i < count; ++i) {
    UChar buf[64];
    int32_t n = udat_getSymbols(f, type, i, buf, 64, &st);
    Check(st, "udat_getSymbols");
    out.push_back(Icu(buf, n));
  }
  udat_close(f);
  return out;
}

// Each unit is cut to one char, so the result is meaningful only for ASCII text.
std::string Narrow(const U16& s) { return std::string(s.begin(), s.end()); }


// Writes each unit through Append16 and ends with a zero unit.
void AppendUcs(Bytes& v, const U16& s) {
  for (char16_t c : s) Append16(v, c);
  Append16(v, 0);
}

// The 102-byte header holds territory, code page and sort at 0, 2 and 4, and the upper and lower
// rule counts at 6 and 8. Then come 44 string offsets from 10 to 97, and the offsets of the upper
// and lower rule lists at 98 and 100.
Bytes LanguageData(const LanguageDef& def, const Ucd& ucd) {
  char lang[16];
  UErrorCode st = U_ZERO_ERROR;
  uloc_getLanguage(def.icu, lang, sizeof lang, &st);
  Check(st, "uloc_getLanguage");
  std::vector<U16> items;
  std::string code = lang;
  for (auto& ch : code) ch = char(std::toupper(uint8_t(ch)));
  items.push_back(Ascii(code));
  UChar buf[64];
  int32_t n = uloc_getDisplayLanguage(def.icu, def.icu, buf, 64, &st);
  Check(st, "uloc_getDisplayLanguage");
  items.push_back(Icu(buf, n));
  auto days = DateSymbols(def.icu, UDAT_STANDALONE_WEEKDAYS), sdays = DateSymbols(def.icu, UDAT_STANDALONE_SHORT_WEEKDAYS);
  auto months = DateSymbols(def.icu, UDAT_STANDALONE_MONTHS), smonths = DateSymbols(def.icu, UDAT_STANDALONE_SHORT_MONTHS);
  auto ampm = DateSymbols(def.icu, UDAT_AM_PMS);
  // The 44 items are: code, display name, 7 weekdays, 7 short weekdays, 13 months, 13 short
  // months, and the two day-period markers.
  for (int i = 1; i <= 7; ++i) items.push_back(days.at(size_t(i)));  // ICU's index 0 is empty
  for (int i = 1; i <= 7; ++i) items.push_back(sdays.at(size_t(i)));
  // Months that ICU does not supply become empty strings, keeping 13 slots each.
  for (int i = 0; i < 13; ++i) items.push_back(size_t(i) < months.size() ? months[size_t(i)] : U16());
  for (int i = 0; i < 13; ++i) items.push_back(size_t(i) < smonths.size() ? smonths[size_t(i)] : U16());
  items.push_back(ampm.at(0));
  items.push_back(ampm.at(1));
  Bytes v(102, 0);
  Put16(v, 0, def.territory);
  Put16(v, 2, def.codePage);
  Put16(v, 4, def.sort);
  auto upper = ucd.specialUpper.count(lang) ? ucd.specialUpper.at(lang) : std::vector<std::pair<U16, U16>>{};
  auto lower = ucd.specialLower.count(lang) ? ucd.specialLower.at(lang) : std::vector<std::pair<U16, U16>>{};
  Put16(v, 6, uint32_t(upper.size()));
  Put16(v, 8, uint32_t(lower.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    Put16(v, 10 + 2 * i, uint32_t(v.size()));
    AppendUcs(v, items[i]);
  }
  // Each rule takes 8 bytes: two source units and two target units, with a second unit of 0 when
  // the text has only one.
  auto rules = [&](const std::vector<std::pair<U16, U16>>& rs) {
    for (auto& [src, dst] : rs) {
      Append16(v, src[0]);
      Append16(v, src.size() > 1 ? src[1] : 0);
      Append16(v, dst[0]);
      Append16(v, dst.size() > 1 ? dst[1] : 0);
    }
  };
  Put16(v, 10 + 88, uint32_t(v.size()));
  rules(upper);
  Put16(v, 10 + 90, uint32_t(v.size()));
  rules(lower);
  return v;
}

// Where the sign and the currency symbol stand in an ICU affix pair.
struct Affix {
  bool symbolBefore, spaced;
  int signPosition;
};
// The sign position is 0 for parentheses and 1 or 2 when the sign is in the prefix or suffix
// without the symbol there. It is 3 or 4 when the sign comes before or after the symbol; with no
// sign found, it is 3 if the symbol is before and 1 otherwise.
Affix ReadAffix(const U16& prefix, const U16& suffix, const U16& symbol, const U16& sign) {
  Affix a{};
  auto isSpace = [](char16_t c) { return c == ' ' || c == 0xA0 || c == 0x202F; };
  size_t sp = prefix.find(symbol), ss = suffix.find(symbol);
  a.symbolBefore = sp != U16::npos;
  if (a.symbolBefore)
    a.spaced = sp + symbol.size() < prefix.size() && isSpace(prefix[sp + symbol.size()]);
  else
    a.spaced = ss != U16::npos && ss > 0 && isSpace(suffix[ss - 1]);
  // A parenthesis anywhere in the prefix gives position 0 whatever the sign.
  if (prefix.find(u'(') != U16::npos) {
    a.signPosition = 0;
    return a;
  }
  // An empty sign skips the search, since finding an empty string would match at position 0. For
  // example, prefix "-$" with sign "-" gives gp 0 < sp 1, so position 3.
  size_t gp = sign.empty() ? U16::npos : prefix.find(sign), gs = sign.empty() ? U16::npos : suffix.find(sign);
  if (gp != U16::npos)
    a.signPosition = sp == U16::npos ? 1 : gp < sp ? 3 : 4;
  else if (gs != U16::npos)
    a.signPosition = ss == U16::npos ? 2 : gs < ss ? 3 : 4;
  else
    a.signPosition = a.symbolBefore ? 3 : 1;
  return a;
}

// Emits the primary size, the secondary one when it is positive and different, then ";0". So 3
// alone gives "3;0", while 3 with a secondary of 2 gives "3;2;0".
U16 Grouping(UNumberFormat* f) {
  int32_t g = unum_getAttribute(f, UNUM_GROUPING_SIZE), g2 = unum_getAttribute(f, UNUM_SECONDARY_GROUPING_SIZE);
  std::string s = std::to_string(g);
  if (g2 > 0 && g2 != g) s += ";" + std::to_string(g2);
  s += ";0";
  return Ascii(s);
}

// The 46-byte header holds five separators, three digit counts, the two sign positions, a flag
// word, 11 string offsets from 22, and the end offset at 44. The territory's English name, with
// its spaces removed, is appended to *name.
Bytes TerritoryData(const char* icu, std::string* name) {
  UErrorCode st = U_ZERO_ERROR;
  UNumberFormat* num = unum_open(UNUM_DECIMAL, nullptr, 0, icu, nullptr, &st);
  // Both opens share one status, so the single Check after them catches a failure of either.
  UNumberFormat* cur = unum_open(UNUM_CURRENCY, nullptr, 0, icu, nullptr, &st);
  Check(st, "unum_open");
  U16 dec = NumberSymbol(num, UNUM_DECIMAL_SEPARATOR_SYMBOL), thou = NumberSymbol(num, UNUM_GROUPING_SEPARATOR_SYMBOL);
  U16 mdec = NumberSymbol(cur, UNUM_MONETARY_SEPARATOR_SYMBOL);
  U16 mthou = NumberSymbol(cur, UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL);
  // The list separator is ';' where the decimal separator is ',' and ',' otherwise.
  U16 list = dec == u"," ? u";" : u",";
  U16 symbol = NumberSymbol(cur, UNUM_CURRENCY_SYMBOL), intl = NumberSymbol(cur, UNUM_INTL_CURRENCY_SYMBOL);
  U16 minus = NumberSymbol(num, UNUM_MINUS_SIGN_SYMBOL);
  int32_t digits = unum_getAttribute(cur, UNUM_MAX_FRACTION_DIGITS);
  // The positive affix is read with an empty sign, so its sign position depends only on where the
  // symbol stands.
  Affix pos = ReadAffix(TextAttr(cur, UNUM_POSITIVE_PREFIX), TextAttr(cur, UNUM_POSITIVE_SUFFIX), symbol, u"");
  Affix neg = ReadAffix(TextAttr(cur, UNUM_NEGATIVE_PREFIX), TextAttr(cur, UNUM_NEGATIVE_SUFFIX), symbol, minus);
  U16 grouping = Grouping(num), mgrouping = Grouping(cur);
  unum_close(num);
  unum_close(cur);

  char country[8], iso3[8];
  uloc_getCountry(icu, country, sizeof country, &st);
  std::snprintf(iso3, sizeof iso3, "%s", uloc_getISO3Country(icu));
  UChar buf[64];
  int32_t n = uloc_getDisplayCountry(icu, icu, buf, 64, &st);
  U16 full = Icu(buf, n);
  n = uloc_getDisplayCountry(icu, "en", buf, 64, &st);
  Check(st, "uloc_getDisplayCountry");
  for (char16_t c : Icu(buf, n))
    if (c != ' ') *name += char(c);
  UMeasurementSystem ms = ulocdata_getMeasurementSystem(icu, &st);
  UCalendar* cal = ucal_open(nullptr, 0, icu, UCAL_GREGORIAN, &st);
  Check(st, "ucal_open");
  bool sundayFirst = ucal_getAttribute(cal, UCAL_FIRST_DAY_OF_WEEK) == UCAL_SUNDAY;
  ucal_close(cal);
  int32_t height = 0, width = 0;
  ulocdata_getPaperSize(icu, &height, &width, &st);

  Bytes v(46, 0);
  // ICU's no-break spaces as separators (French groups digits with U+202F) are blanks here:
  // most code pages have no form for them, and a separator that became the substitution
  // character would spoil every grouped number of the byte forms.
  auto blank = [](char16_t c) -> char16_t { return c == 0xA0 || c == 0x202F ? u' ' : c; };
  const U16 seps[5] = {dec, thou, list, mdec, mthou};
  // Only the first unit of each separator is kept, and an empty separator is stored as 0.
  for (int i = 0; i < 5; ++i) Put16(v, 2 * size_t(i), seps[i].empty() ? 0 : blank(seps[i][0]));
  Put16(v, 10, uint32_t(digits));
  Put16(v, 12, uint32_t(digits));
  Put16(v, 14, uint32_t(digits));
  v[16] = uint8_t(pos.signPosition);
  v[17] = uint8_t(neg.signPosition);
  Put16(v, 18, 0);
  // Items 58, 82 and 83 carry the measurement system, the first day of the week and the
  // paper size for callers; the library itself does not read them.
  uint32_t flags = (ms == UMS_US ? 0x1 : 0) | (pos.symbolBefore ? 0x2 : 0) | (pos.spaced ? 0x4 : 0) |
                   (neg.symbolBefore ? 0x8 : 0) | (neg.spaced ? 0x10 : 0) | (sundayFirst ? 0x20 : 0) |
                   (height == 279 ? 0x40 : 0);
  Put16(v, 20, flags);
  // The strings are, in order: the ISO 3-letter code, the native name, both groupings, both
  // currency symbols, an empty slot, the minus sign, then the patterns for medium time, short date
  // and full date.
  const U16 texts[11] = {Ascii(iso3), full, grouping, mgrouping, symbol, intl, u"", minus,
                         DateFormatPattern(icu, UDAT_MEDIUM, UDAT_NONE),
                         DateFormatPattern(icu, UDAT_NONE, UDAT_SHORT),
                         DateFormatPattern(icu, UDAT_NONE, UDAT_FULL)};
  for (int i = 0; i < 11; ++i) {
    Put16(v, 22 + 2 * size_t(i), uint32_t(v.size()));
    AppendUcs(v, texts[i]);
  }
  // The last offset marks where the string area ends.
  Put16(v, 44, uint32_t(v.size()));
  return v;
}

// Returns ICU's numeric region code for the locale's country; a code that ICU does not know stops
// the run through Check.
uint16_t TerritoryId(const char* icu) {
  char country[8];
  UErrorCode st = U_ZERO_ERROR;
  uloc_getCountry(icu, country, sizeof country, &st);
  const URegion* r = uregion_getRegionFromCode(country, &st);
  Check(st, "uregion_getRegionFromCode");
  return uint16_t(uregion_getNumericCode(r));
}

}  // namespace mkdata
