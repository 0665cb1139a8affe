// The bridge from Windows locales to the library's: the user's locale name, LCID to native
// locale name, Windows locale values into a locale, and Windows date and time pictures.
#include <cstdlib>
#include <cstring>

#include "nls/core/tcint.h"
#include "nls/nls1/nls1.h"
#include "platform/locale.h"
#include "platform/system.h"

namespace {

// name is a fixed 132 bytes, the same size as the buffer TCConvertNativeLocale passes to
// TCMapNativeLocale.
struct NativeName {
  uint16_t lcid;
  char name[132];
};

// Sorted by LCID; the names stand as the locale files spell them.
const NativeName kNativeTable[] = {
    {0x0401, "Arabic_SaudiArabia.MS1256"},
    {0x0402, "Bulgarian_Bulgaria.MS1251"},
    {0x0403, "Catalan_Catalonia.MS1252"},
    {0x0404, "TraditionalChinese_Taiwan.MS950"},
    {0x0405, "Czech_CzechRepublic.MS1250"},
    {0x0406, "Danish_Denmark.MS1252"},
    {0x0407, "German_Germany.MS1252"},
    {0x0408, "Greek_Greece.MS1253"},
    {0x0409, "English_UnitedStates.MS1252"},
    {0x040A, "Spanish_Spain.MS1252@TraditionalSpanish"},
    {0x040B, "Finnish_Finland.MS1252"},
    {0x040C, "French_France.MS1252"},
    {0x040D, "Hebrew_Israel.MS1255"},
    {0x040E, "Hungarian_Hungary.MS1250"},
    {0x040F, "Icelandic_Iceland.MS1252"},
    {0x0410, "Italian_Italy.MS1252"},
    {0x0411, "Japanese_Japan.MS932"},
    {0x0412, "Korean_Korea.MS949"},
    {0x0413, "Dutch_Netherlands.MS1252"},
    {0x0414, "Norwegian_Norway.MS1252"},
    {0x0415, "Polish_Poland.MS1250"},
    {0x0416, "Portuguese_Brazil.MS1252"},
    {0x0417, "Rhaeto-Romanic"},
    {0x0418, "Romanian_Romania.MS1250"},
    {0x0419, "Russian_Russia.MS1251"},
    {0x041A, "Croatian_Croatia.MS1250"},
    {0x041B, "Slovak_Slovakia.MS1250"},
    {0x041C, "Albanian_Albania.MS1250"},
    {0x041D, "Swedish_Sweden.MS1252"},
    {0x041E, "Thai_Thailand.MS874"},
    {0x041F, "Turkish_Turkey.MS1254"},
    {0x0420, "Urdu_Pakistan.MS1256"},
    {0x0421, "Indonesian_Indonesia.MS1252"},
    {0x0422, "Ukrainian_Ukraine.MS1251"},
    {0x0423, "Byelorussian_Belarus.MS1251"},
    {0x0424, "Slovenian_Slovenia.MS1250"},
    {0x0425, "Estonian_Estonia.MS1257"},
    {0x0426, "Latvian_Latvia.MS1257"},
    {0x0427, "Lithuanian_Lithuania.MS1257"},
    {0x0428, "Maori"},
    {0x0429, "Farsi_Iran.MS1256"},
    {0x042A, "Vietnamese_VietNam.MS1258"},
    {0x042B, "Laotian"},
    {0x042C, "Kampuchean"},
    {0x042D, "Basque.MS1252"},
    {0x042E, "Sorbian_Germany"},
    {0x042F, "Macedonian_Macedonia.MS1251"},
    {0x0430, "Sutu"},
    {0x0431, "Tsonga"},
    {0x0432, "Tswana"},
    {0x0433, "Venda"},
    {0x0434, "Xhosa"},
    {0x0435, "Zulu"},
    {0x0436, "Afrikaans_SouthAfrica.MS1252"},
    {0x0438, "Faeroese.MS1250"},
    {0x0439, "Hindi_India"},
    {0x043A, "Maltese"},
    {0x043B, "Sami"},
    {0x043C, "ScotsGaelic"},
    {0x0801, "Arabic_Iraq.MS1256"},
    {0x0804, "SimplifiedChinese_China.MS936"},
    {0x0807, "German_German-Switzerland.MS1252"},
    {0x0809, "English_UnitedKingdom.MS1252"},
    {0x080A, "Spanish_Mexico.MS1252"},
    {0x080C, "French_French-Belgium.MS1252"},
    {0x0810, "Italian_Italian-Switzerland.MS1252"},
    {0x0812, "Korean_Korea.MS1361"},
    {0x0813, "Dutch_Dutch-Belgium.MS1252"},
    {0x0814, "Norwegian(Nynorsk)_Norway.MS1252"},
    {0x0816, "Portuguese_Portugal.MS1252"},
    {0x0818, "Romanian_Moldavia"},
    {0x0819, "Russian_Moldavia"},
    {0x081A, "Serbian_Yugoslavia.MS1250"},
    {0x0C01, "Arabic_Egypt.MS1256"},
    {0x0C04, "TraditionalChinese_HongKong.MS950"},
    {0x0C09, "English_Australia.MS1252"},
    {0x0C0A, "Spanish_Spain.MS1252@Spanish"},
    {0x0C0C, "CanadianFrench_French-Canada.MS1252"},
    {0x1001, "Arabic_Libya.MS1256"},
    {0x1004, "SimplifiedChinese_Singapore.MS936"},
    {0x1007, "German_Luxembourg.MS1252"},
    {0x1009, "English_Canada.MS1252"},
    {0x100A, "Spanish_Guatemala.MS1252"},
    {0x100C, "French_French-Switzerland.MS1252"},
    {0x1401, "Arabic_Algeria.MS1256"},
    {0x1409, "English_NewZealand.MS1252"},
    {0x140A, "Spanish_CostaRica.MS1252"},
    {0x140C, "French_Luxembourg.MS1252"},
    {0x1801, "Arabic_Morocco.MS1256"},
    {0x1809, "English_Ireland.MS1252"},
    {0x180A, "Spanish_Panama.MS1252"},
    {0x1C01, "Arabic_Tunisia.MS1256"},
    {0x1C09, "English_SouthAfrica.MS1252"},
    {0x1C0A, "Spanish_DominicanRepublic.MS1252"},
    {0x2001, "Arabic_Oman.MS1256"},
    {0x2009, "English_Jamaica.MS1252"},
    {0x200A, "Spanish_Venezuela.MS1252"},
    {0x2401, "Arabic_Yemen.MS1256"},
    {0x2409, "English_TheCarribean.MS1252"},
    {0x240A, "Spanish_Columbia.MS1252"},
    {0x2801, "Arabic_Syria.MS1256"},
    {0x280A, "Spanish_Peru.MS1252"},
    {0x2C01, "Arabic_Jordan.MS1256"},
    {0x2C0A, "Spanish_Argentina.MS1252"},
    {0x3001, "Arabic_Lebanon.MS1256"},
    {0x300A, "Spanish_Ecuador.MS1252"},
    {0x3401, "Arabic_Kuwait.MS1256"},
    {0x340A, "Spanish_Chile.MS1252"},
    {0x3801, "Arabic_UnitedArabEmirates.MS1256"},
    {0x380A, "Spanish_Uruguay.MS1252"},
    {0x3C01, "Arabic_Bahrain.MS1256"},
    {0x3C0A, "Spanish_Paraguay.MS1252"},
    {0x4001, "Arabic_Qatar.MS1256"},
    {0x400A, "Spanish_Boliva.MS1252"},
};
constexpr int kNativeRows = int(sizeof kNativeTable / sizeof kNativeTable[0]);
// The row count is fixed at 114; tcnative_test expects the same number from an exhaustive scan, so
// adding or removing a row means changing both.
static_assert(kNativeRows == 114);

// Size of every Windows query buffer, in UTF-16 units or bytes. TCConvertNativeFormat writes at
// most 31 units and a terminator, so its output fits an array of this size.
constexpr int kQueryUnits = 32;

// One picture element: the run of a letter and its output.
struct PictureRun {
  // letter must repeat exactly run times in a row to match; out replaces the whole run and may be
  // empty.
  char16_t letter;
  int run;
  const char16_t* out;
};
// For each letter the longer runs come first, and matching takes the first row that fits, so the
// longest run wins. "yyy" has no row of 3, so it becomes yy then y: "%y%#y". Both t runs give %p;
// gg gives nothing.
const PictureRun kPictures[] = {
    {u'd', 4, u"%A"}, {u'd', 3, u"%a"}, {u'd', 2, u"%d"}, {u'd', 1, u"%#d"},
    {u'M', 4, u"%B"}, {u'M', 3, u"%b"}, {u'M', 2, u"%m"}, {u'M', 1, u"%#m"},
    {u'y', 4, u"%Y"}, {u'y', 2, u"%y"}, {u'y', 1, u"%#y"},
    {u'h', 2, u"%I"}, {u'h', 1, u"%#I"}, {u'H', 2, u"%H"}, {u'H', 1, u"%#H"},
    {u'm', 2, u"%M"}, {u'm', 1, u"%#M"}, {u's', 2, u"%S"}, {u's', 1, u"%#S"},
    {u't', 2, u"%p"}, {u't', 1, u"%p"}, {u'g', 2, u""}, {u'g', 1, u"g"},
};

// A Windows value as UTF-16, from the W form on the NT family, else from the A form widened
// from the ANSI code page. False when Windows cannot supply it.
bool QueryText(uint32_t lcid, platform::LCTYPE type, platform::LCTYPE override, bool nt, unsigned ansi,
               char16_t* out) {
  // The caller passes a zeroed buffer, so a value shorter than it stays terminated. On the A path,
  // the n bytes returned are widened with the ANSI code page the caller looked up.
  if (nt) return platform::GetLocaleInfoW(lcid, type | override, out, kQueryUnits) > 0;
  char bytes[kQueryUnits];
  int n = platform::GetLocaleInfoA(lcid, type | override, bytes, kQueryUnits);
  if (n <= 0) return false;
  return platform::MultiByteToWideChar(ansi, 0, bytes, n, out, kQueryUnits) > 0;
}

}  // namespace

extern "C" {

// A lower-bound binary search: low ends at the first row whose lcid is not less than the one
// sought, or at the last row. For 0x0437 it stops at 0x0438, which differs, so the result is
// "Unknown". The uint16_t row ids never equal a value above 0xFFFF.
char* TCMapNativeLocale(const uint32_t* lcid, char* buffer, unsigned size) {
  int low = 0, high = kNativeRows - 1;
  // The sought row, if present, always lies in [low, high]; the loop ends with low == high,
  // leaving one comparison to make.
  while (low < high) {
    int mid = (low + high) / 2;
    if (kNativeTable[mid].lcid < *lcid)
      low = mid + 1;
    else
      high = mid;
  }
  if (kNativeTable[low].lcid == *lcid) {
    size_t n = std::strlen(kNativeTable[low].name);
    // Truncates to size - 1 bytes and terminates: with size 10, "English_UnitedStates…" becomes
    // "English_U".
    if (n > size - 1) n = size - 1;
    std::memcpy(buffer, kNativeTable[low].name, n);
    buffer[n] = 0;
  } else {
    // The fallback copies the 8 bytes of "Unknown" together with its terminator.
    std::memcpy(buffer, "Unknown", 8);
  }
  return buffer;
}

// Returns 1 when the name came from TC_LANG and 2 when it came from the user's Windows LCID
// through the table; an LCID not in the table gives "Unknown" with 2.
int TCGetUserLocale(char* buffer, unsigned size) {
  int n = TCGetEnv("TC_LANG", buffer, int(size));
  if (n <= 0) {
    uint32_t lcid = platform::GetUserDefaultLCID();
    TCMapNativeLocale(&lcid, buffer, size);
    return 2;
  }
  // n larger than size means TC_LANG did not fit. The value is read whole into a block of n bytes
  // and its first size - 1 bytes are kept: "Japanese_Japan.MS932" in 10 bytes becomes "Japanese_".
  if (unsigned(n) > size) {
    // Too long for the buffer: read it whole, keep its head.
    char* block = static_cast<char*>(TCMemAlloc(size_t(n)));
    if (block && TCGetEnv("TC_LANG", block, n) > 0) {
      std::memcpy(buffer, block, size - 1);
    } else {
      // Used when the block could not be allocated or read.
      const char* value = BSS1_GetEnv("TC_LANG", nullptr);
      if (value) std::memcpy(buffer, value, size - 1);
    }
    buffer[size - 1] = 0;
    if (block) TCMemFree(block);
  }
  return 1;
}

// Turns a Windows date or time picture into the library's %-format. out must hold 32 units: put
// drops anything past 31, and the terminator goes at out[w]. For example, "M/d/yy" becomes
// "%#m/%#d/%y".
void TCConvertNativeFormat(const char16_t* picture, char16_t* out) {
  constexpr int kMax = 31;
  int w = 0;
  auto put = [&](char16_t c) {
    if (w < kMax) out[w++] = c;
  };
  for (const char16_t* p = picture; *p;) {
    // Text between quotes is copied without its quotes. An unclosed quote runs to the end, and
    // "''" yields nothing, not a quote.
    if (*p == u'\'') {
      ++p;
      while (*p && *p != u'\'') put(*p++);
      if (*p) ++p;
      continue;
    }
    const PictureRun* match = nullptr;
    for (const PictureRun& r : kPictures) {
      if (r.letter != *p) continue;
      // k counts how many of the next run characters are this letter. For "dd" the 4 and 3 rows
      // fail, with k at 2, and the 2 row matches.
      int k = 0;
      while (k < r.run && p[k] == r.letter) ++k;
      if (k == r.run) {
        match = &r;
        break;
      }
    }
    // Characters that are not picture letters, like the w in "ww", are copied as they are.
    if (!match) {
      put(*p++);
      continue;
    }
    for (const char16_t* o = match->out; *o; ++o) put(*o);
    // Only run characters are consumed, so a longer run is matched again from the next one: 30 d's
    // give seven %A and then %d.
    p += match->run;
  }
  out[w] = 0;
}

// Each item is changed only when its Windows query succeeds, so an LCID Windows cannot resolve
// leaves the locale as it was. Numbers are read first, then the separators, then the texts.
void TCSetNativeValues(const uint32_t* lcidIn, TCLocale* locale, int noOverride) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return;
  const uint32_t lcid = *lcidIn;
  // A nonzero noOverride ORs LOCALE_NOUSEROVERRIDE into each query, which reads Windows' defaults
  // for the LCID instead of the values set under Control Panel\International.
  const platform::LCTYPE override = noOverride ? platform::LOCALE_NOUSEROVERRIDE : 0;
  auto number = [&](platform::LCTYPE type, int* value) {
    char text[kQueryUnits];
    if (platform::GetLocaleInfoA(lcid, type | override, text, kQueryUnits) <= 0) return false;
    *value = std::atoi(text);
    return true;
  };
  int v;
  if (number(platform::LOCALE_IDIGITS, &v)) loc->digits = uint16_t(v);
  if (number(platform::LOCALE_ICURRDIGITS, &v)) loc->currencyDigits = uint16_t(v);
  if (number(platform::LOCALE_IINTLCURRDIGITS, &v)) loc->intlCurrencyDigits = uint16_t(v);
  const platform::LCTYPE flagTypes[4] = {platform::LOCALE_IPOSSYMPRECEDES, platform::LOCALE_IPOSSEPBYSPACE,
                                         platform::LOCALE_INEGSYMPRECEDES, platform::LOCALE_INEGSEPBYSPACE};
  for (int i = 0; i < 4; ++i) {
    if (!number(flagTypes[i], &v)) continue;
    // The i-th query sets or clears bit i. IPOSSYMPRECEDES "1" sets bit 0, and INEGSEPBYSPACE "0"
    // clears bit 3.
    if (v) loc->flags = uint16_t(loc->flags | (1u << i));
    else loc->flags = uint16_t(loc->flags & ~(1u << i));
  }
  if (number(platform::LOCALE_IPOSSIGNPOSN, &v)) loc->positiveSignPosition = uint8_t(v);
  if (number(platform::LOCALE_INEGSIGNPOSN, &v)) loc->negativeSignPosition = uint8_t(v);

  // A set high bit in the version marks the 9x family, whose text is read through the A form and
  // widened from the ANSI code page.
  const bool nt = platform::GetVersion() < 0x80000000u;
  unsigned ansi = 0;
  if (!nt) {
    char text[kQueryUnits];
    // If the ANSI code page cannot be read, the numbers above are already stored, but every
    // separator and text keeps its old value.
    if (platform::GetLocaleInfoA(lcid, platform::LOCALE_IDEFAULTANSICODEPAGE, text, kQueryUnits) <= 0) return;
    ansi = unsigned(std::atoi(text));
  }
  const platform::LCTYPE sepTypes[5] = {platform::LOCALE_SDECIMAL, platform::LOCALE_STHOUSAND, platform::LOCALE_SLIST,
                                        platform::LOCALE_SMONDECIMALSEP, platform::LOCALE_SMONTHOUSANDSEP};
  for (int i = 0; i < 5; ++i) {
    char16_t text[kQueryUnits] = {};
    if (!QueryText(lcid, sepTypes[i], override, nt, ansi, text)) continue;
    uint8_t bytes[4];
    // A separator the code page cannot hold in one byte, or holds only as its substitution
    // byte, keeps its old value.
    if (TCUcs2ToMbchar(loc->codePage, text[0], bytes) != 1) continue;
    // A byte equal to the code page's substitution byte counts as a real character only when it
    // maps back to the same unit. U+00A0 in US-ASCII is refused here, and U+2022 in MS932 was
    // already refused as two bytes.
    if (bytes[0] == TCCp(loc->codePage)[tccp::SUBST] && TCCpToUcs(loc->codePage, bytes[0]) != text[0]) continue;
    // The byte and the UCS-2 form are set together, so they always name the same character. Index
    // i follows sepTypes: decimal, thousands, list, monetary decimal, monetary thousands.
    loc->sepChar[i] = char(bytes[0]);
    loc->sepCharU[i] = text[0];
  }
  struct TextItem {
    platform::LCTYPE type;
    int item;
    bool picture;
  };
  // These numbers are the locale item numbers given to TCSetLocaleTextInfo. Only the three
  // formats, 79, 80 and 81, pass through TCConvertNativeFormat first; grouping is stored as
  // Windows gives it, for example "3;0".
  const TextItem texts[] = {
      {platform::LOCALE_SGROUPING, 62, false},    {platform::LOCALE_SCURRENCY, 64, false},
      {platform::LOCALE_SMONGROUPING, 68, false}, {platform::LOCALE_SPOSITIVESIGN, 71, false},
      {platform::LOCALE_SNEGATIVESIGN, 72, false}, {platform::LOCALE_STIMEFORMAT, 79, true},
      {platform::LOCALE_SSHORTDATE, 80, true},    {platform::LOCALE_SLONGDATE, 81, true},
  };
  for (const TextItem& t : texts) {
    char16_t text[kQueryUnits] = {};
    if (!QueryText(lcid, t.type, override, nt, ansi, text)) continue;
    char16_t converted[kQueryUnits];
    const char16_t* source = text;
    if (t.picture) {
      TCConvertNativeFormat(text, converted);
      source = converted;
    }
    char bytes[kQueryUnits];
    int used = 0;
    for (const char16_t* p = source; *p; ++p) {
      uint8_t one[4];
      int n = TCUcs2ToMbchar(loc->codePage, *p, one);
      // Conversion stops at the first unit the code page cannot encode, keeping what came before
      // it, or when the next character would leave no byte for the terminator. The euro becomes
      // MS1252's single 0x80.
      if (n <= 0 || used + n > kQueryUnits - 1) break;
      std::memcpy(bytes + used, one, size_t(n));
      used += n;
    }
    bytes[used] = 0;
    TCSetLocaleTextInfo(loc, t.item, bytes, used, 0);
  }
}

// rc may be null. Only flag bits 1 and 4 are accepted: bit 4 goes to TCGetLocale, and bit 1
// becomes noOverride. Flags of 2 therefore give TCE_BADARG.
TCLocale* TCConvertNativeLocale(uint32_t* lcid, int flags, int* rc) {
  int privateRc;
  if (!rc) rc = &privateRc;
  if (flags & ~5) {
    *rc = TCE_BADARG;
    return nullptr;
  }
  char name[132];
  TCMapNativeLocale(lcid, name, sizeof name);
  // When TCGetLocale cannot load the mapped name, such as "Unknown", this returns null with
  // TCGetLocale's rc and changes nothing.
  TCLocale* loc = TCGetLocale(name, flags & 4, rc);
  if (!loc) return nullptr;
  TCSetNativeValues(lcid, loc, flags & 1);
  return loc;
}

}  // extern "C"
