/*
 * Derives Windows locale values for an LCID from ICU data. IcuLocaleName maps the LCID to an ICU
 * locale name, and an empty name means the LCID is unknown. LocaleDefault answers the code-page
 * types from a table indexed by primary language. It answers the date and time types by turning an
 * ICU date pattern into a Windows picture. It answers the number and currency types from an ICU
 * decimal formatter and an ICU currency formatter, both opened on each call. Results are UTF-8
 * text; false means no ICU locale, no formatter, or an unhandled type.
 */
#include "platform/internal/locale_defaults.h"

#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cstring>
#include <memory>

namespace platform::internal {

namespace {

// Sizes the buffer at three bytes per UTF-16 unit plus one, which covers every unit, since a
// surrogate pair's two units need four bytes. Any conversion error gives an empty string.
std::string Utf8(const UChar* text, int32_t length) {
  std::string out(size_t(length) * 3 + 1, '\0');
  int32_t n = 0;
  UErrorCode e = U_ZERO_ERROR;
  u_strToUTF8(out.data(), int32_t(out.size()), &n, text, length, &e);
  if (U_FAILURE(e)) return "";
  out.resize(size_t(n));
  return out;
}

// Lets a NumberFormat own its UNumberFormat, so the formatter is closed on every return path of
// LocaleDefault.
struct NumberFormatCloser {
  void operator()(UNumberFormat* f) const { unum_close(f); }
};
using NumberFormat = std::unique_ptr<UNumberFormat, NumberFormatCloser>;

// Returns null whenever ICU reports failure, first closing any formatter ICU still handed back.
// Callers therefore test only the pointer.
NumberFormat OpenNumberFormat(const std::string& locale, UNumberFormatStyle style) {
  UErrorCode e = U_ZERO_ERROR;
  UNumberFormat* f = unum_open(style, nullptr, 0, locale.c_str(), nullptr, &e);
  if (U_FAILURE(e)) {
    if (f) unum_close(f);
    return nullptr;
  }
  return NumberFormat(f);
}

// A symbol longer than 64 units makes ICU report an error, which becomes an empty string like any
// other failure.
std::string Symbol(UNumberFormat* f, UNumberFormatSymbol symbol) {
  UChar buf[64];
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = unum_getSymbol(f, symbol, buf, 64, &e);
  return U_FAILURE(e) ? std::string() : Utf8(buf, n);
}

// Asks for the unlocalized pattern, so it keeps the placeholder U+00A4 that Place searches for. A
// failure, or a pattern over 128 units, gives an empty string.
std::u16string Pattern(UNumberFormat* f) {
  UChar buf[128];
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = unum_toPattern(f, false, buf, 128, &e);
  return U_FAILURE(e) ? std::u16string() : std::u16string(reinterpret_cast<char16_t*>(buf), size_t(n));
}

// Windows's grouping text: the group sizes from the decimal point, ";0" when the last one
// repeats ("3;0", the Indian "3;2;0"), "0" without grouping.
std::string Grouping(UNumberFormat* f) {
  int primary = unum_getAttribute(f, UNUM_GROUPING_SIZE);
  int secondary = unum_getAttribute(f, UNUM_SECONDARY_GROUPING_SIZE);
  if (primary <= 0 || !unum_getAttribute(f, UNUM_GROUPING_USED)) return "0";
  std::string out = std::to_string(primary);
  // A secondary size equal to the primary adds nothing. So sizes 3 and 3 give "3;0", not "3;3;0".
  if (secondary > 0 && secondary != primary) out += ";" + std::to_string(secondary);
  return out + ";0";
}

// Where the currency symbol and the sign stand in one subpattern of ICU's currency pattern.
struct Placement {
  // Set when U+00A4 lies in the prefix, before the number body.
  bool symbolPrecedes = false;
  // For a prefix symbol, checks the unit right after it; for a suffix symbol, the unit right
  // before it.
  bool separatedBySpace = false;
  // 0 means parentheses, 1 sign before all, 2 sign after all, 3 sign directly before the symbol,
  // and 4 sign after the symbol.
  int signPosition = 1;  // Windows's LOCALE_INEGSIGNPOSN numbering
};

// Ordinary, no-break and narrow no-break spaces all count as the gap between symbol and number.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\u00A0' || c == u'\u202F'; }
// The prefix is everything before the first of these characters. The suffix is everything after
// their first unbroken run.
bool IsNumberBody(char16_t c) { return (c >= u'0' && c <= u'9') || c == u'#' || c == u',' || c == u'.' || c == u'@'; }
// Bare drops these directional marks, so symbol and sign positions are measured without them.
bool IsMark(char16_t c) { return c == u'\u200E' || c == u'\u200F' || c == u'\u061C'; }

// The affix without directional marks.
std::u16string Bare(const std::u16string& s) {
  std::u16string out;
  for (char16_t c : s)
    if (!IsMark(c)) out += c;
  return out;
}

// Trace of "-#,##0.00 ¤": the prefix is "-" and the suffix is " ¤". The symbol sits in the suffix
// after a space, so symbolPrecedes is false and separatedBySpace is true. The minus at prefix
// index 0 gives 1.
Placement Place(const std::u16string& sub) {
  Placement p;
  size_t begin = 0;
  while (begin < sub.size() && !IsNumberBody(sub[begin])) ++begin;
  size_t end = begin;
  while (end < sub.size() && IsNumberBody(sub[end])) ++end;
  std::u16string prefix = Bare(sub.substr(0, begin)), suffix = Bare(sub.substr(end));
  size_t sym = prefix.find(u'\u00A4');
  p.symbolPrecedes = sym != std::u16string::npos;
  if (p.symbolPrecedes) {
    // When the symbol is the last unit of the prefix, as in "¤#,##0.00", there is no unit after
    // it, and the result is false.
    p.separatedBySpace = sym + 1 < prefix.size() && IsSpace(prefix[sym + 1]);
  } else {
    sym = suffix.find(u'\u00A4');
    p.separatedBySpace = sym != std::u16string::npos && sym > 0 && IsSpace(suffix[sym - 1]);
  }
  // A '(' anywhere in the prefix selects form 0, wherever the minus stands.
  if (prefix.find(u'(') != std::u16string::npos) {
    p.signPosition = 0;
    return p;
  }
  // Skips back over spaces from at and checks for the symbol. In "¤ -#,##0.00" the minus is at 2;
  // stepping back over the space reaches the symbol at 0, giving 4.
  auto after = [](const std::u16string& s, size_t at) {  // at is directly after s's symbol
    while (at > 0 && IsSpace(s[at - 1])) --at;
    return at > 0 && s[at - 1] == u'\u00A4';
  };
  size_t sign = prefix.find(u'-');
  if (sign != std::u16string::npos) {
    // A minus elsewhere in the prefix that neither touches nor follows the symbol also counts as
    // 1.
    if (sign == 0) p.signPosition = 1;
    else if (sign + 1 < prefix.size() && prefix[sign + 1] == u'\u00A4') p.signPosition = 3;
    else if (after(prefix, sign)) p.signPosition = 4;
    else p.signPosition = 1;
    return p;
  }
  // A prefix minus wins, so the suffix is searched only when the prefix has none.
  sign = suffix.find(u'-');
  if (sign != std::u16string::npos) {
    if (sign + 1 == suffix.size()) p.signPosition = 2;
    else if (suffix[sign + 1] == u'\u00A4') p.signPosition = 3;
    else if (after(suffix, sign)) p.signPosition = 4;
    else p.signPosition = 2;
  }
  // With no minus anywhere, the default 1 stays.
  return p;
}

// The positive and negative placements of a currency pattern; a pattern without its own
// negative part shows the minus sign before the positive one.
void CurrencyPlacement(const std::u16string& pattern, Placement* positive, Placement* negative) {
  // Without ';', npos makes substr take the whole pattern as the positive part. The negative part
  // becomes "-" plus that part, and Place reads it as position 1.
  size_t semi = pattern.find(u';');
  std::u16string pos = pattern.substr(0, semi);
  *positive = Place(pos);
  *negative = Place(semi == std::u16string::npos ? u"-" + pos : pattern.substr(semi + 1));
  // The positive sign is not shown; Windows places it where the negative one goes.
  positive->signPosition = negative->signPosition == 0 ? 3 : negative->signPosition;
}

// udat_open takes the time style before the date style. UDAT_NONE for one of them gives a pattern
// with only the other. Any failure gives an empty pattern, which WindowsPicture turns into an
// empty picture.
std::string DatePattern(const std::string& locale, UDateFormatStyle date, UDateFormatStyle time) {
  UErrorCode e = U_ZERO_ERROR;
  UDateFormat* f = udat_open(time, date, locale.c_str(), nullptr, 0, nullptr, 0, &e);
  if (U_FAILURE(e)) {
    if (f) udat_close(f);
    return "";
  }
  UChar buf[128];
  int32_t n = udat_toPattern(f, false, buf, 128, &e);
  udat_close(f);
  return U_FAILURE(e) ? std::string() : Utf8(buf, n);
}

std::string Run(char letter, int count) { return std::string(size_t(count), letter); }

// The Windows picture letters for a run of one ICU pattern letter; empty for a field Windows
// pictures do not show (time zones, fractions of a second ...).
std::string PictureField(char letter, int n) {
  switch (letter) {
    // Only a run of exactly two stays two-digit. y, yyy and yyyy all become "yyyy".
    case 'y': case 'u': case 'Y': return n == 2 ? "yy" : "yyyy";
    // The five-letter narrow form falls back to MMM. Runs of one to four keep their length.
    case 'M': case 'L': return Run('M', n > 4 ? 3 : n);
    case 'd': return n == 1 ? "d" : "dd";
    // Only the four-letter full weekday becomes dddd. Every other run, including narrow forms,
    // becomes ddd.
    case 'E': case 'e': case 'c': return n == 4 ? "dddd" : "ddd";
    // ICU's K and k hour fields fold into Windows's h and H.
    case 'h': case 'K': return n == 1 ? "h" : "hh";
    case 'H': case 'k': return n == 1 ? "H" : "HH";
    case 'm': return n == 1 ? "m" : "mm";
    case 's': return n == 1 ? "s" : "ss";
    case 'a': case 'b': case 'B': return "tt";
    case 'G': return "gg";
    default: return "";
  }
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct CodePages {
  uint16_t language;
  uint16_t ansi;
  uint16_t oem;
};
// Windows's default code pages by primary language.
const CodePages kCodePages[] = {
    {0x01, 1256, 720}, {0x02, 1251, 866}, {0x03, 1252, 850}, {0x05, 1250, 852}, {0x06, 1252, 850},
    {0x07, 1252, 850}, {0x08, 1253, 737}, {0x09, 1252, 850}, {0x0A, 1252, 850}, {0x0B, 1252, 850},
    {0x0C, 1252, 850}, {0x0D, 1255, 862}, {0x0E, 1250, 852}, {0x0F, 1252, 850}, {0x10, 1252, 850},
    {0x11, 932, 932},  {0x12, 949, 949},  {0x13, 1252, 850}, {0x14, 1252, 850}, {0x15, 1250, 852},
    {0x16, 1252, 850}, {0x18, 1250, 852}, {0x19, 1251, 866}, {0x1A, 1250, 852}, {0x1B, 1250, 852},
    {0x1C, 1250, 852}, {0x1D, 1252, 850}, {0x1E, 874, 874},  {0x1F, 1254, 857}, {0x20, 1256, 720},
    {0x21, 1252, 850}, {0x22, 1251, 866}, {0x23, 1251, 866}, {0x24, 1250, 852}, {0x25, 1257, 775},
    {0x26, 1257, 775}, {0x27, 1257, 775}, {0x29, 1256, 720}, {0x2A, 1258, 1258}, {0x2D, 1252, 850},
    {0x2F, 1251, 866}, {0x36, 1252, 850}, {0x38, 1252, 850}, {0x3E, 1252, 850}, {0x41, 1252, 437},
    {0x56, 1252, 850},
};

// Compares the low ten bits of the LCID, its primary language, so every sublanguage of a language
// shares one row.
const CodePages* FindCodePages(LCID lcid) {
  for (const CodePages& row : kCodePages)
    if (row.language == (lcid & 0x3FF)) return &row;
  return nullptr;
}

}  // namespace

// Returns empty when ICU fails, leaves the name unterminated, returns nothing, or resolves only to
// "root". Every caller treats an empty name as an unknown LCID.
std::string IcuLocaleName(LCID lcid) {
  char name[ULOC_FULLNAME_CAPACITY];
  UErrorCode e = U_ZERO_ERROR;
  int32_t n = uloc_getLocaleForLCID(lcid, name, sizeof name, &e);
  if (U_FAILURE(e) || e == U_STRING_NOT_TERMINATED_WARNING || n <= 0) return "";
  if (std::strcmp(name, "root") == 0) return "";
  return std::string(name, size_t(n));
}

UINT DefaultAnsiCodePage(LCID lcid) {
  // Bits 10 to 15 of the low word are the sublanguage. 0x0404 gives 1 and code page 950; 0x0804
  // gives 2 and 936.
  if ((lcid & 0x3FF) == 0x04) {  // Chinese: traditional in Taiwan, Hong Kong and Macao
    LCID region = (lcid & 0xFFFF) >> 10;
    return region == 1 || region == 3 || region == 5 ? 950 : 936;
  }
  const CodePages* row = FindCodePages(lcid);
  // A language with no table row gets 0, as Hindi does in the tests.
  return row ? row->ansi : 0;
}

UINT DefaultOemCodePage(LCID lcid) {
  // For Chinese the OEM number repeats the ANSI one.
  if ((lcid & 0x3FF) == 0x04) return DefaultAnsiCodePage(lcid);
  // Only the exact 0x0409 gets 437. Other LCIDs with language 0x09 take the table's 850.
  if ((lcid & 0xFFFF) == 0x0409) return 437;
  const CodePages* row = FindCodePages(lcid);
  // A language with no table row gets 1.
  return row ? row->oem : 1;
}

// Converts a UTF-8 ICU date pattern one letter run at a time. Every other byte, including each
// byte of non-ASCII text, is copied as it is.
std::string WindowsPicture(const std::string& pattern) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    char c = pattern[i];
    if (c == '\'') {
      // A quoted literal stays quoted (a doubled quote is a quote in both forms).
      size_t j = i + 1;
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // An unclosed quote leaves j at the end. min() keeps the append inside the string, and i
      // passes the end, which stops the loop.
      out.append(pattern, i, std::min(j + 1, pattern.size()) - i);
      i = j + 1;
      continue;
    }
    if (IsAsciiLetter(c)) {
      size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      // Example: "MMMMM" is a run of 5 and becomes "MMM", while "zzzz" becomes nothing.
      out += PictureField(c, int(j - i));
      i = j;
      continue;
    }
    // ICU's no-break spaces are plain spaces in Windows pictures.
    if (pattern.compare(i, 2, "\xC2\xA0") == 0) {
      out += ' ';
      i += 2;
    } else if (pattern.compare(i, 3, "\xE2\x80\xAF") == 0) {
      out += ' ';
      i += 3;
    } else {
      out += c;
      ++i;
    }
  }
  // A field left out may leave a space at either end.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  size_t lead = out.find_first_not_of(' ');
  // Only spaces are trimmed, so "HH:mm:ss.SSS" keeps its dot and becomes "HH:mm:ss.".
  return lead == std::string::npos ? std::string() : out.substr(lead);
}

// On true, out holds the UTF-8 value. On false the LCID has no ICU name, a formatter failed to
// open, or the type is unhandled, and out is left unchanged.
bool LocaleDefault(LCID lcid, LCTYPE type, std::string* out) {
  if (type == LOCALE_IDEFAULTANSICODEPAGE || type == LOCALE_IDEFAULTCODEPAGE) {
    // The ICU name is checked only so that an unknown LCID fails; the numbers themselves come from
    // the table.
    if (IcuLocaleName(lcid).empty()) return false;
    *out = std::to_string(type == LOCALE_IDEFAULTANSICODEPAGE ? DefaultAnsiCodePage(lcid) : DefaultOemCodePage(lcid));
    return true;
  }
  std::string locale = IcuLocaleName(lcid);
  if (locale.empty()) return false;
  switch (type) {
    case LOCALE_SSHORTDATE: *out = WindowsPicture(DatePattern(locale, UDAT_SHORT, UDAT_NONE)); return true;
    case LOCALE_SLONGDATE: *out = WindowsPicture(DatePattern(locale, UDAT_FULL, UDAT_NONE)); return true;
    case LOCALE_STIMEFORMAT: *out = WindowsPicture(DatePattern(locale, UDAT_NONE, UDAT_MEDIUM)); return true;
    case LOCALE_SPOSITIVESIGN: *out = ""; return true;  // Windows shows no positive sign
    case LOCALE_IDIGITS: *out = "2"; return true;
    default: break;
  }
  // Both formatters are opened for every number or currency type, so a failure of either one fails
  // all of these types.
  NumberFormat decimal = OpenNumberFormat(locale, UNUM_DECIMAL);
  NumberFormat currency = OpenNumberFormat(locale, UNUM_CURRENCY);
  if (!decimal || !currency) return false;
  Placement positive, negative;
  CurrencyPlacement(Pattern(currency.get()), &positive, &negative);
  switch (type) {
    case LOCALE_SDECIMAL: *out = Symbol(decimal.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL); return true;
    case LOCALE_STHOUSAND: *out = Symbol(decimal.get(), UNUM_GROUPING_SEPARATOR_SYMBOL); return true;
    case LOCALE_SGROUPING: *out = Grouping(decimal.get()); return true;
    // Windows separates list items by a semicolon where the comma is the decimal separator.
    case LOCALE_SLIST: *out = Symbol(decimal.get(), UNUM_DECIMAL_SEPARATOR_SYMBOL) == "," ? ";" : ","; return true;
    case LOCALE_SNEGATIVESIGN: *out = Symbol(decimal.get(), UNUM_MINUS_SIGN_SYMBOL); return true;
    case LOCALE_SCURRENCY: *out = Symbol(currency.get(), UNUM_CURRENCY_SYMBOL); return true;
    case LOCALE_SMONDECIMALSEP: *out = Symbol(currency.get(), UNUM_MONETARY_SEPARATOR_SYMBOL); return true;
    case LOCALE_SMONTHOUSANDSEP: *out = Symbol(currency.get(), UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL); return true;
    case LOCALE_SMONGROUPING: *out = Grouping(currency.get()); return true;
    case LOCALE_ICURRDIGITS:
    // Both digit types read the currency formatter's maximum fraction digits, so they always
    // agree; for Japanese yen this is 0.
    case LOCALE_IINTLCURRDIGITS: *out = std::to_string(unum_getAttribute(currency.get(), UNUM_MAX_FRACTION_DIGITS)); return true;
    case LOCALE_IPOSSIGNPOSN: *out = std::to_string(positive.signPosition); return true;
    case LOCALE_INEGSIGNPOSN: *out = std::to_string(negative.signPosition); return true;
    case LOCALE_IPOSSYMPRECEDES: *out = positive.symbolPrecedes ? "1" : "0"; return true;
    case LOCALE_IPOSSEPBYSPACE: *out = positive.separatedBySpace ? "1" : "0"; return true;
    case LOCALE_INEGSYMPRECEDES: *out = negative.symbolPrecedes ? "1" : "0"; return true;
    case LOCALE_INEGSEPBYSPACE: *out = negative.separatedBySpace ? "1" : "0"; return true;
    default: return false;
  }
}

}  // namespace platform::internal
